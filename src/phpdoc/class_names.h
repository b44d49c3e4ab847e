#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "containers/fold_map.h"
#include "types/type.h"

namespace phpq::phpdoc {

// Names that a caller knows are no classes (template parameters, type
// aliases in scope); the caller's set decides case-insensitively.
using SkipNames = std::function<bool(std::string_view)>;

// The trimmed, lower-cased name is one of the built-in PHPDoc type words.
bool IsTypeKeyword(std::string_view name);

// Whether a name read from a doc type can name a class: not empty, not
// skipped, no type word, not "$this" or "this", no "::" and no literal.
bool IsClassLikeName(std::string_view name, const SkipNames& skip = {});

// Appends every class-like name that `type` mentions, in walk order;
// duplicates stay.
void CollectClassNames(std::vector<std::string>& names, const types::Type& type,
                       const SkipNames& skip = {});

// The same with the names to skip held in a case-insensitive map (template
// parameters, type aliases); none skips nothing.
template <typename V, typename K>
SkipNames SkipIn(const containers::FoldMap<V, K>* names) {
  if (names == nullptr) return {};
  return [names](std::string_view n) { return names->Contains(n); };
}
template <typename V, typename K>
bool IsClassLikeName(std::string_view name, const containers::FoldMap<V, K>* skip) {
  return IsClassLikeName(name, SkipIn(skip));
}
template <typename V, typename K>
void CollectClassNames(std::vector<std::string>& names, const types::Type& type,
                       const containers::FoldMap<V, K>* skip) {
  CollectClassNames(names, type, SkipIn(skip));
}

}  // namespace phpq::phpdoc
