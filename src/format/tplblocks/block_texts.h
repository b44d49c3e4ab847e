#pragma once

// The fixed words of the template block classifiers: the classifier names
// (each a region language of its own) and the keyword slots the ERB,
// generic and Tessary classifiers share.

#include <string_view>

namespace phpq::format::tplblocks {

inline constexpr std::string_view kErbName = "erb";
inline constexpr std::string_view kHandlebarsName = "handlebars";
inline constexpr std::string_view kGenericName = "template";
inline constexpr std::string_view kTessaryName = "tessary";

// Closing: equal (ERB) or prefix (generic, Tessary): "end", "endif", ...
inline constexpr std::string_view kCloseWord = "end";
// ERB alone, as a prefix: the brace that closes a block of scriptlet code.
inline constexpr std::string_view kSecondCloseWord = "}";
// The middle slots; which classifier tests which, and how, is in
// classifiers.cc.
inline constexpr std::string_view kMiddle1 = "else";
inline constexpr std::string_view kMiddle2 = "else ";
inline constexpr std::string_view kMiddle3 = "elseif";
inline constexpr std::string_view kMiddle4 = "elif";
inline constexpr std::string_view kMiddle5 = "empty";
inline constexpr std::string_view kMiddle6 = "elsif";
inline constexpr std::string_view kMiddle7 = "plural";
inline constexpr std::string_view kMiddle8 = "when ";
inline constexpr std::string_view kMiddle9 = "rescue";
inline constexpr std::string_view kMiddle10 = "ensure";

// Handlebars' own marks.
inline constexpr char kHandlebarsClose = '/';
inline constexpr char kHandlebarsOpen = '#';
inline constexpr char kHandlebarsPartial = '>';
inline constexpr char kHandlebarsInverse = '^';
inline constexpr std::string_view kHandlebarsElse = "else";
inline constexpr std::string_view kHandlebarsElseAndBlank = "else ";
// The ERB and generic white-space control mark; Tessary's first-word mark
// of a directive that opens nothing.
inline constexpr char kTrimMark = '-';
inline constexpr char kTessaryAtMark = '@';
// A tag's comment forms after the opener.
inline constexpr char kErbCommentMark = '#';
inline constexpr char kHandlebarsCommentMark = '!';

}  // namespace phpq::format::tplblocks
