#pragma once

// Small text helpers the checks of the walker share.

#include <optional>
#include <string_view>

#include "ast/node.h"
#include "types/intern.h"

namespace phpq::inspect::util {

inline bool EqualsFold(std::string_view a, std::string_view b) {
  return types::CompareFold(a, b, 0, 0, a.size(), b.size()) == 0;
}

inline std::string_view DropLeadingBackslash(std::string_view s) {
  if (s.starts_with('\\')) s.remove_prefix(1);
  return s;
}

inline std::string_view TrimBlanks(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The part after the last backslash; the whole name without one.
inline std::string_view ShortName(std::string_view name) {
  const size_t slash = name.rfind('\\');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// A string literal's text without its quotes.
inline std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"')) return v.substr(1, v.size() - 2);
  return v;
}

// The lower-cased text is one of the words (which are lower case).
template <typename Words>
bool IsOneOfFold(std::string_view text, const Words& words) {
  for (std::string_view w : words) {
    if (EqualsFold(text, w)) return true;
  }
  return false;
}

}  // namespace phpq::inspect::util
