#include "phpdoc/patterns.h"

#include <re2/re2.h>

#include <memory>
#include <span>
#include <vector>

namespace phpq::phpdoc {
namespace {

constexpr std::string_view kSources[] = {
    "",
    R"((?m)^@method\s+(static\s+)?(\S+)\s+(\w+)\(([^)]*)\)(?:\s+.*)?$)",
    R"((?m)^@mixin\s+(\S+)(?:\s+.*)?$)",
    R"((?m)^@(?:phpstan-type|psalm-type)\s+(\w+)\s*=\s*(.+)$)",
    R"((?m)^@(?:phpstan-import-type|psalm-import-type)\s+(\w+)\s+from\s+(\S+)(?:\s+as\s+(\w+))?(?:\s+.*)?$)",
    R"((?m)^@(?:psalm-template|phpstan-template|template)(?:-(covariant|contravariant))?\s+(\w+)(?:\s+(?:of|as)\s+(\S+))?(?:\s+.*)?$)",
    R"((?m)^@(?:extends|template-extends)\s+(\S+)(?:\s+.*)?$)",
    R"((?m)^@(?:implements|template-implements)\s+(\S+)(?:\s+.*)?$)",
    R"((?m)^@(?:use|template-use)\s+(\S+)(?:\s+.*)?$)",
    R"((?m)^@since\s+(\S+)(?:\s+.*)?$)",
    R"((?m)^@removed\s+(\S+)(?:\s+.*)?$)",
    R"((?m)^@throws\s+(\S+)(?:\s+.*)?$)",
    R"((?m)^@(?:phpstan-assert|psalm-assert)\s+(\S+)\s+\$(\w+)(?:\s+.*)?$)",
    R"((?m)^@(?:phpstan-assert-if-true|psalm-assert-if-true)\s+(\S+)\s+\$(\w+)(?:\s+.*)?$)",
    R"((?m)^@(?:phpstan-assert-if-false|psalm-assert-if-false)\s+(\S+)\s+\$(\w+)(?:\s+.*)?$)",
    R"((?m)^@(?:phpstan-if|psalm-if)\s+\$(\w+)\s+is\s+(\S+)(?:\s+.*)?$)",
    R"((?m)^@(?:phpstan-if|psalm-if)\s+\$(\w+)\s+is\s+not\s+(\S+)(?:\s+.*)?$)",
    R"(^\d+(?:\.\d+){0,2}$)",
    R"((?m)^@(?:psalm|phpstan)-taint-source\s+(\S+)(?:\s+.*)?$)",
    R"((?m)^@(?:psalm|phpstan)-taint-sink\s+(\S+?)(?:\(\$(\w+)\))?(?:\s+.*)?$)",
    R"((?m)^@(?:psalm|phpstan)-taint-escape\s+(\S+)(?:\s+.*)?$)",
};
constexpr int kPatternCount = static_cast<int>(std::size(kSources)) - 1;

class CompiledPatterns {
 public:
  CompiledPatterns() {
    RE2::Options options;
    // Every byte is one character: doc comments are untrusted and need not
    // be valid UTF-8, and the patterns only name ASCII.
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    compiled_.resize(kPatternCount + 1);
    for (int i = 1; i <= kPatternCount; ++i) {
      compiled_[i] =
          std::make_unique<RE2>(re2::StringPiece(kSources[i].data(), kSources[i].size()), options);
    }
  }
  const RE2& Get(Pattern p) const { return *compiled_[static_cast<int>(p)]; }

 private:
  std::vector<std::unique_ptr<RE2>> compiled_;
};

const CompiledPatterns& Patterns() {
  static const CompiledPatterns patterns;
  return patterns;
}

// The tags of the patterns that read "^@(?:tag|...)\s+(\S+)(?:\s+.*)?$"; none
// for the others.
std::span<const std::string_view> TagWordTags(Pattern pattern) {
  static constexpr std::string_view kMixin[] = {"mixin"};
  static constexpr std::string_view kExtends[] = {"extends", "template-extends"};
  static constexpr std::string_view kImplements[] = {"implements", "template-implements"};
  static constexpr std::string_view kUse[] = {"use", "template-use"};
  static constexpr std::string_view kSince[] = {"since"};
  static constexpr std::string_view kRemoved[] = {"removed"};
  static constexpr std::string_view kThrows[] = {"throws"};
  static constexpr std::string_view kSource[] = {"psalm-taint-source", "phpstan-taint-source"};
  static constexpr std::string_view kEscape[] = {"psalm-taint-escape", "phpstan-taint-escape"};
  switch (pattern) {
    case Pattern::kMixin:
      return kMixin;
    case Pattern::kExtends:
      return kExtends;
    case Pattern::kImplements:
      return kImplements;
    case Pattern::kUse:
      return kUse;
    case Pattern::kSince:
      return kSince;
    case Pattern::kRemoved:
      return kRemoved;
    case Pattern::kThrows:
      return kThrows;
    case Pattern::kTaintSource:
      return kSource;
    case Pattern::kTaintEscape:
      return kEscape;
    default:
      return {};
  }
}

// The regex's own white space.
bool IsRegexSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Such a pattern matches a text that starts with "@", a tag, white space and
// a word at the text's start, whatever follows, with the word as its group:
// the regex's first match is that one. Nothing when the text does not start
// so; the regex then decides.
std::optional<Groups> MatchTagWordStart(std::span<const std::string_view> tags,
                                        std::string_view text) {
  if (!text.starts_with('@')) return std::nullopt;
  for (std::string_view tag : tags) {
    std::string_view rest = text.substr(1);
    if (!rest.starts_with(tag)) continue;
    rest.remove_prefix(tag.size());
    size_t i = 0;
    while (i < rest.size() && IsRegexSpace(rest[i])) ++i;
    if (i == 0 || i == rest.size()) continue;
    size_t end = i;
    while (end < rest.size() && !IsRegexSpace(rest[end])) ++end;
    Groups groups;
    groups[0] = rest.substr(i, end - i);
    return groups;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Groups> Match(Pattern pattern, std::string_view text) {
  // Most tags are of the plain kind, and the regex costs thousands of
  // steps a tag.
  if (auto tags = TagWordTags(pattern); !tags.empty()) {
    if (auto groups = MatchTagWordStart(tags, text)) return groups;
  }
  const RE2& re = Patterns().Get(pattern);
  if (!re.ok()) return std::nullopt;
  int n = re.NumberOfCapturingGroups();
  if (n > kMaxGroups) n = kMaxGroups;
  re2::StringPiece sub[kMaxGroups + 1];
  if (!re.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED, sub,
                n + 1)) {
    return std::nullopt;
  }
  Groups groups;
  for (int i = 0; i < n; ++i) {
    groups[i] =
        std::string_view(sub[i + 1].data() == nullptr ? "" : sub[i + 1].data(), sub[i + 1].size());
  }
  return groups;
}

std::string_view PatternText(Pattern pattern) { return kSources[static_cast<int>(pattern)]; }

}  // namespace phpq::phpdoc
