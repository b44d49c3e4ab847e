#pragma once

// The fixed texts of the formatting requests: the two warnings, the PHP
// blocks' markers and words, and the template language of Tessary
// documents (shared with the template documents of the formatting front).

#include <array>
#include <string_view>

namespace phpq::lsp::formatting {

// "Formatting skipped for a.php: syntax error on line 12: unexpected ';'
// (+2 more)".
inline constexpr std::string_view kErrorsLeadIn = "Formatting skipped for ";
inline constexpr std::string_view kErrorsText = ": syntax error";
inline constexpr std::string_view kLineLabel = " on line ";
inline constexpr std::string_view kSeparator = ": ";
inline constexpr std::string_view kMoreErrorsText = " (+";
inline constexpr std::string_view kMoreErrorsClose = " more)";
// "Formatting skipped for a.php: <reason>."
inline constexpr std::string_view kNotFormattedLeadIn = "Formatting skipped for ";
inline constexpr std::string_view kNotParsedReason =
    "its PHP blocks hold code that the parser did not see";
inline constexpr std::string_view kNotFormattedEnd = ".";

// The markers that open a PHP block, and what may follow the long one.
inline constexpr std::string_view kLongOpenTag = "<?php";
inline constexpr std::string_view kEchoOpenTag = "<?=";
inline constexpr std::string_view kCloseTag = "?>";
inline constexpr std::string_view kAfterLongTag = "\t\n\r (/";
// A block holding "$" or one of these words (lower-cased) looks like PHP.
inline constexpr std::string_view kVariableMark = "$";
inline constexpr std::array<std::string_view, 8> kPhpWords = {
    "echo", "function", "class", "return", "namespace", "foreach", "require", "include"};

// The language of Tessary template documents.
inline constexpr std::string_view kTessaryLanguageId = "tessary";

}  // namespace phpq::lsp::formatting
