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

}  // namespace phpq::lsp::hover
