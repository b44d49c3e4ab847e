#pragma once

// The fixed words of the post-pass: region kinds (the formatting state
// records regions with these same words), the trim set and the markers its
// line scanners look for.

#include <string_view>

namespace phpq::format {

// Region kinds.
inline constexpr std::string_view kScriptKind = "script";  // JavaScript content
inline constexpr std::string_view kStyleKind = "style";    // CSS content
inline constexpr std::string_view kKeepKind = "raw";       // content copied unchanged
inline constexpr std::string_view kHostKind = "php";       // yields to every other kind
inline constexpr std::string_view kDefaultKind = "html";   // where no region covers
// Multi-line strings, heredoc and nowdoc bodies, multi-line comments: no
// step changes a line holding any of their bytes.
inline constexpr std::string_view kLiteralKind = "literal";

// Horizontal white space: indentation and trailing blanks.
inline constexpr std::string_view kTrimSet = " \t";

inline constexpr std::string_view kHeredocOperator = "<<<";
inline constexpr std::string_view kBlockCommentOpener = "/*";
inline constexpr std::string_view kBlockCommentCloser = "*/";
inline constexpr std::string_view kMarkupCommentOpener = "<!--";
inline constexpr std::string_view kMarkupCommentCloser = "-->";
inline constexpr std::string_view kLineCommentMarker = "//";

// maxConsecutiveBlankLines: keep blank lines as they are.
inline constexpr std::string_view kKeepBlankLines = "preserve";
inline constexpr std::string_view kSpacePreserve = "preserve";
inline constexpr std::string_view kSpaceNever = "never";
inline constexpr std::string_view kSpaceAlways = "always";

// PHP alignment.
inline constexpr std::string_view kArrowText = "=> ";  // after the padding, before the value
inline constexpr std::string_view kMemberAccess = "->";
inline constexpr std::string_view kConstKeyword = "const";
inline constexpr std::string_view kMatchHeaderWhole = "match";
inline constexpr std::string_view kMatchHeaderSuffix = "= match";

// CSS lines holding a PHP tag are no declarations.
inline constexpr std::string_view kCssExcludedA = "<?";
inline constexpr std::string_view kCssExcludedB = "?>";
// JavaScript lines that begin by closing a block or a list are no property
// lines, whatever follows ("}, b: 1", "]).then(...)").
inline constexpr std::string_view kJsExcludedBrace = "}";
inline constexpr std::string_view kJsExcludedBracket = "]";

}  // namespace phpq::format
