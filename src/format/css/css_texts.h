#pragma once

// The fixed texts of the CSS formatter, in one place.

#include <string_view>

namespace phpq::format::css {

// Written after the last selector of a collapsed rule head.
inline constexpr std::string_view kBlockOpener = " {";
// Between selectors kept on one line.
inline constexpr std::string_view kSelectorJoiner = ", ";
// Between a property name and its value.
inline constexpr std::string_view kPropertySeparator = ": ";
// A head or declaration holding either is embedded code or template syntax,
// so it is not rearranged.
inline constexpr std::string_view kVerbatimPhp = "<?";
inline constexpr std::string_view kVerbatimTemplate = "{{";
// The blanks that make up indentation.
inline constexpr std::string_view kIndentBlanks = " \t";
// The CSS URL function with its parenthesis, lower case.
inline constexpr std::string_view kUrlOpener = "url(";
// A statement segment starts with the long PHP open tag ...
inline constexpr std::string_view kPhpOpenPrefix = "<?php";
// ... and its first word ends at one of these bytes ...
inline constexpr std::string_view kWordEnd = " \t\r\n;(";
// ... and is not one of the words that print a value inline.
inline constexpr std::string_view kInlineKeywordEcho = "echo";
inline constexpr std::string_view kInlineKeywordPrint = "print";

}  // namespace phpq::format::css
