#pragma once

// The fixed pieces of hover Markdown, in one place so that every hover card
// reads alike.

#include <string_view>

namespace phpq::lsp::hover {

inline constexpr std::string_view kMarkdownKind = "markdown";
// A fenced block of PHP around a declaration or a type.
inline constexpr std::string_view kFenceOpen = "```php\n";
inline constexpr std::string_view kFenceClose = "\n```";
// Between the code block, the deprecation note and the doc text.
inline constexpr std::string_view kSectionSeparator = "\n\n";
// A numbered list of candidates: "**1.**", the item, and a rule between.
inline constexpr std::string_view kListLead = "**";
inline constexpr std::string_view kListNumberEnd = ".**";
inline constexpr std::string_view kParagraphBreak = "\n\n";
inline constexpr std::string_view kItemSeparator = "---\n\n";
inline constexpr std::string_view kListTrailer = "";
// Between a class and its constructor after `new`.
inline constexpr std::string_view kConstructorSeparator = "\n\n---\n\n";

// The diagnostics at the cursor: "**Error** `code` _source_", the message,
// and a rule after every entry.
inline constexpr std::string_view kSeverityEmphasis = "**";
inline constexpr std::string_view kDiagnosticEntrySeparator = "\n\n---\n\n";

// A type alone: a fenced block holding the printed type.
inline constexpr std::string_view kTypeOnlyOpen = "```php\n";
inline constexpr std::string_view kTypeOnlyClose = "\n```";
// Printed for a type that says nothing, and for an array too deep or too
// long to read.
inline constexpr std::string_view kDefaultTypeWord = "mixed";
inline constexpr std::string_view kLongArrayWord = "array";
inline constexpr std::string_view kPlaceholderTypeWord = "unknown";

// Variables: "```php\nType &$name\n```"; a parameter tag line shows the tag.
inline constexpr std::string_view kVariableTypeEnd = " ";
inline constexpr std::string_view kByRefMark = "&";
inline constexpr std::string_view kParamTagLead = "@param ";
// The tags that type a variable on a doc line.
inline constexpr std::string_view kVariableTagPrefixes[] = {"@var", "@phpstan-var", "@psalm-var"};

// Language constructs: "```php\nisset(mixed ...$values): bool\n```", the
// description, then "Related: `array`, `declare`, ...`".
inline constexpr std::string_view kReturnTypeSeparator = ": ";
inline constexpr std::string_view kRelatedKeywordsLead = "Related: `";
inline constexpr std::string_view kRelatedKeywordsSeparator = "`, `";

// Includes: "**Include** `label` → `path` (exists)", or unresolved with the
// resolver's reason below.
inline constexpr std::string_view kIncludeLead = "**Include** `";
inline constexpr std::string_view kIncludeLabelEnd = "`";
inline constexpr std::string_view kIncludeResolvedArrow = " → `";
inline constexpr std::string_view kIncludePathEnd = "`";
inline constexpr std::string_view kIncludeUnresolved = " (unresolved)";
inline constexpr std::string_view kIncludeExists = " (exists)";
inline constexpr std::string_view kIncludeMissing = " (missing)";
inline constexpr std::string_view kIncludeDefaultLabel = "include";

}  // namespace phpq::lsp::hover
