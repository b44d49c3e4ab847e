#pragma once

// The HTML formatter's fixed texts, shared by the tag helpers, the tokenizer
// and the printers so that every pass agrees on them.

#include <string_view>

namespace phpq::format::html {

// Line breaks that make a start tag count as written over several lines.
inline constexpr std::string_view kBreakSet = "\n\r";
// Written in place of ">" at the end of a wrapped self-closing start tag.
inline constexpr std::string_view kSelfClosingCloser = " />";
// Blanks removed from the end of a tag's first line when it is re-indented.
inline constexpr std::string_view kTrailingBlanks = " \t\r";
// Blanks trimmed before and after a final "/" of a start tag.
inline constexpr std::string_view kTrimSet = " \t\r\n";

// wrapAttributes values with a meaning of their own: "preserve" keeps the
// tag's own line breaks and re-indents its continuation lines;
// "preserve-aligned" keeps the tag exactly as written.
inline constexpr std::string_view kResplitWrapMode = "preserve";
inline constexpr std::string_view kVerbatimWrapMode = "preserve-aligned";
// Modes that put every attribute, the first too, on a line of its own.
inline constexpr std::string_view kExpandWrapMode = "force-expand-multiline";
inline constexpr std::string_view kAlignedWrapMode = "force-aligned";

// A token beginning with this is embedded code, not an attribute.
inline constexpr std::string_view kCodeMarker = "<?";
inline constexpr std::string_view kPhpCloseTag = "?>";
inline constexpr std::string_view kPhpLongTagName = "php";

inline constexpr std::string_view kTypeAttribute = "type";
inline constexpr std::string_view kLanguageAttribute = "language";
// Media types beside "text/javascript", "application/javascript" and
// "module" that mark a script as JavaScript.
inline constexpr std::string_view kFurtherJavaScriptTypes[] = {
    "text/ecmascript", "application/ecmascript", "application/x-javascript", "text/x-javascript"};
inline constexpr std::string_view kJavaScriptLanguages[] = {"javascript", "ecmascript", "jscript"};

inline constexpr std::string_view kCommentOpener = "<!--";
inline constexpr std::string_view kCommentCloser = "-->";
// The eight bytes after "<" of a document-type declaration.
inline constexpr std::string_view kDoctypeKeyword = "!doctype";
inline constexpr std::string_view kEndTagOpener = "</";
inline constexpr std::string_view kScriptName = "script";

// A line of an inline element that begins with "<" but with this is no tag
// line: a PHP island's code.
inline constexpr std::string_view kNonTagLinePrefix = "<?";
// Lines beginning with this (an inner end tag) keep the content level
// whatever came before them.
inline constexpr std::string_view kExemptLinePrefix = "</";
// Blanks trimmed from the left of a text before it is judged inline.
inline constexpr std::string_view kLeadBlankSet = " \t";
// A PHP statement island begins with the long opening tag: a one-break text
// between such an island and one that opens a block becomes a blank line.
inline constexpr std::string_view kStatementIslandOpener = "<?php";

// Children of this element are not indented unless indentInnerHtml is on.
inline constexpr std::string_view kNonIndentingElement = "html";

}  // namespace phpq::format::html
