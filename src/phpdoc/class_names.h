#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace phpq::phpdoc
