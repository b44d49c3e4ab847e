// The fixed texts of the JavaScript formatter: the keyword set, the kinds
// whose trailing blanks are kept, the multi-character operators and the
// keywords by the role the printer gives them.
#pragma once

#include <array>
#include <string_view>

#include "format/js/js_token.h"

namespace phpq::format::js {

// Written where the source had an arrow.
inline constexpr std::string_view kArrowText = "=>";

// The words the tokenizer makes keywords; any other word is an identifier.
inline constexpr std::array<std::string_view, 24> kJsKeywords = {
    "if",    "else",  "for",     "while",      "do",     "switch", "case",   "default",
    "try",   "catch", "finally", "function",   "class",  "return", "break",  "continue",
    "throw", "in",    "of",      "instanceof", "typeof", "new",    "delete", "void"};

bool IsJsKeyword(std::string_view word);

// After these kinds the printer leaves the blanks at a line end: they belong
// to the literal, comment or island just written.
inline constexpr bool IsVerbatimKind(JsTokenKind kind) {
  return kind == KindString || kind == KindTemplate || kind == KindRegExp ||
         kind == KindLineComment || kind == KindBlockComment || kind == KindRegion;
}

// The language's multi-character binary and assignment operators (the arrow
// is none of them). Some cannot come out of the tokenizer as one run ("/=",
// "**", "??"); they are listed so the set is the language's. ("?\?=" is
// written so that no compiler reads a trigraph.)
inline constexpr std::array<std::string_view, 28> kMultiCharBinaryOperators = {
    "==", "===", "!=", "!==", "<=", ">=", "&&", "||",  "??",  "<<",   ">>",  ">>>", "**",   "+=",
    "-=", "*=",  "/=", "%=",  "&=", "|=", "^=", "<<=", ">>=", ">>>=", "&&=", "||=", "?\?=", "**="};

// One of the single operator characters that stand between two operands,
// or one of the operators above.
bool IsBinaryOperatorText(std::string_view text);

// Keyword roles.
inline constexpr std::string_view kFunctionKeyword = "function";
inline constexpr std::string_view kSwitchKeyword = "switch";
inline constexpr std::string_view kCaseKeyword = "case";
inline constexpr std::string_view kDefaultKeyword = "default";
inline constexpr std::string_view kElseKeyword = "else";
inline constexpr std::string_view kForKeyword = "for";
// Keywords that stand between two operands like a binary operator.
inline constexpr std::array<std::string_view, 2> kOperatorKeywords = {"in", "instanceof"};
// Keywords followed by a parenthesised header after which a body comes.
inline constexpr std::array<std::string_view, 4> kHeaderKeywords = {"for", "if", "while", "switch"};
// Keywords whose "(" takes the control-flow blank.
inline constexpr std::array<std::string_view, 5> kControlKeywords = {"if", "for", "catch", "while",
                                                                     "switch"};
// The constructor-method name.
inline constexpr std::string_view kConstructorName = "constructor";

// Comment markers.
inline constexpr std::string_view kBlockCommentOpen = "/*";
inline constexpr std::string_view kBlockCommentClose = "*/";
inline constexpr std::string_view kLineCommentMark = "//";

// Template substitutions: the opener written back, the characters that leave
// a substitution as written (line breaks and nested templates: re-spacing
// them could move code across a line or into another literal) and the blanks
// trimmed around its content.
inline constexpr std::string_view kSubstitutionOpen = "${";
inline constexpr std::string_view kSubstitutionKeep = "\n\r`";
inline constexpr std::string_view kSubstitutionTrim = " \t";

// PHP islands: only an island opened with the long tag can be a statement
// block of lines of its own, unless its first word is one of the two output
// words (such an island stays inline like a short echo one).
inline constexpr std::string_view kIslandLongOpen = "<?php";
inline constexpr std::string_view kIslandBlanks = " \t\r\n";
inline constexpr std::string_view kIslandWordEnd = " \t\r\n(;'\"$";
inline constexpr std::array<std::string_view, 2> kIslandOutputWords = {"echo", "print"};

// The line passes' texts, compared with a trimmed, lower-cased line.
inline constexpr std::string_view kLineBlanks = " \t";
inline constexpr std::string_view kFunctionHeaderPrefix = "function";
inline constexpr std::array<std::string_view, 11> kControlHeaderPrefixes = {
    "if ",     "if(",     "for ",   "for(",   "while ", "while(",
    "switch ", "switch(", "catch ", "catch(", "else if"};
// Only the first two count for pulling a lone brace up.
inline constexpr std::array<std::string_view, 4> kControlHeaderWords = {"else", "try", "do",
                                                                        "finally"};
inline constexpr std::array<std::string_view, 2> kSwitchHeaderPrefixes = {"switch ", "switch("};
inline constexpr std::string_view kDefaultLabelWord = "default";
inline constexpr std::string_view kCaseLabelWord = "case";
inline constexpr std::string_view kBraceSuffix = " {";
// "${" ends a template line, never a block header.
inline constexpr std::string_view kExemptSuffix = "${";

}  // namespace phpq::format::js
