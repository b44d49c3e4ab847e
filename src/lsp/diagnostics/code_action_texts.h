#pragma once

// The fixed texts of the code actions: titles (%s as in printf, filled in
// order), commands and the scan words of the cursor test. The message
// texts the fixes match are the inspections' (inspect/texts.h).

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace phpq::lsp::diagnostics {

// Imports.
inline constexpr std::string_view kRemoveUnusedImportTitle = "Remove unused import";
inline constexpr std::string_view kOrganizeImportsTitle = "Organize Imports";
inline constexpr std::string_view kPickImportTitle = "Choose import for '%s'";
inline constexpr std::string_view kImportTitle = "Import '%s'";
inline constexpr std::string_view kPickImportCommand = "phpQuenrix.pickImport";
// A line holding one of these (or a modifier) declares something.
inline constexpr std::array<std::string_view, 6> kDeclarationKeywords = {
    "function ", "class ", "interface ", "trait ", "enum ", "const "};
inline constexpr std::array<std::string_view, 6> kDeclarationModifiers = {
    "public ", "protected ", "private ", "readonly ", "final ", "abstract "};
// A word right behind these is a member, never an importable name.
inline constexpr std::array<std::string_view, 2> kMemberOperators = {"->", "::"};

// Unused private members: member word, name.
inline constexpr std::string_view kRemoveUnusedMemberTitle = "Remove unused %s '%s'";

// Name spellings: replacement; the all-findings title: count.
inline constexpr std::string_view kNameSpellingImportTitle = "Import and write '%s'";
inline constexpr std::string_view kNameSpellingTitle = "Write '%s'";
inline constexpr std::string_view kNameSpellingAllTitle = "Fix all %s names of the file";

// Undefined variables: name; count; count.
inline constexpr std::string_view kDeclareVariableTitle = "Declare variable $%s";
inline constexpr std::string_view kDeclareVariablesTitle = "Declare %s undefined variables";
inline constexpr std::string_view kDeclareAllVariablesTitle =
    "Declare all %s undefined variables of the file";
inline constexpr std::string_view kDeclarationOpen = "/** @var ";
inline constexpr std::string_view kDeclarationMiddle = " $";
inline constexpr std::string_view kDeclarationClose = " */";
inline constexpr std::string_view kFallbackTypeText = "mixed";
inline constexpr std::string_view kNoInformationTypeText = "unknown";
inline constexpr std::string_view kOpenTagText = "<?php";
inline constexpr std::string_view kNewBlockClose = "\n?>\n";
// A first line holding this is not a plain opening line: the block goes in
// a new PHP block of its own.
inline constexpr std::string_view kFirstLineMarker = "?>";
// Lines that may follow the opening line before the header.
inline constexpr std::array<std::string_view, 2> kLeadPrefixes = {"declare(", "declare ("};
inline constexpr std::string_view kLeadLine = "declare(strict_types=1);";
// The header the block goes behind.
inline constexpr std::array<std::string_view, 2> kHeaderPrefixes = {"namespace ", "use "};

// Accessors: property name; the all-properties titles.
inline constexpr std::string_view kGetterTitlePrefix = "Generate getter for '";
inline constexpr std::string_view kSetterTitlePrefix = "Generate setter for '";
inline constexpr std::string_view kAccessorsTitlePrefix = "Generate getter and setter for '";
inline constexpr std::string_view kAllGettersTitle = "Generate all getters";
inline constexpr std::string_view kAllSettersTitle = "Generate all setters";
inline constexpr std::string_view kAllAccessorsTitle = "Generate all getters and setters";
inline constexpr std::string_view kMemberSeparator = "\n\n";
inline constexpr std::string_view kIndentChars = " \t";
inline constexpr std::string_view kDefaultIndent = "    ";

// Missing methods.
inline constexpr std::string_view kImplementMissingMethodsTitle = "Implement Missing Methods";

// Each "%s" of the format takes the next argument (none left: empty).
inline std::string FillText(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      if (next != args.end()) out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace phpq::lsp::diagnostics
