#pragma once

// The tag patterns of the doc-comment reader, compiled once per process and
// shared read-only. RE2 runs in linear time, so a hostile comment cannot
// make a pattern take long.

#include <array>
#include <optional>
#include <string_view>

namespace re2 {
class RE2;
}

namespace phpq::phpdoc {

enum class Pattern {
  kMethod = 1,
  kMixin,
  kTypeAlias,
  kImportType,
  kTemplate,
  kExtends,
  kImplements,
  kUse,
  kSince,
  kRemoved,
  kThrows,
  kAssert,
  kAssertIfTrue,
  kAssertIfFalse,
  kIfIs,
  kIfIsNot,
  kVersionNumber,
  kTaintSource,
  kTaintSink,
  kTaintEscape,
};

inline constexpr int kMaxGroups = 4;

// Groups of one match; a group that took no part is empty.
using Groups = std::array<std::string_view, kMaxGroups>;

// Matches `text` against the pattern; nothing when it does not match.
std::optional<Groups> Match(Pattern pattern, std::string_view text);

// The pattern's source text (for tests).
std::string_view PatternText(Pattern pattern);

}  // namespace phpq::phpdoc
