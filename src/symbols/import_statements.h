#pragma once

// The use statements and namespaces of a PHP file, the texts of import
// lines, and the line arithmetic that places edits of them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ast/node.h"

namespace phpq::symbols {

// The fixed texts of import lines; every printer and parser of them uses
// these.
inline constexpr std::string_view kUseOpener = "use ";
inline constexpr std::string_view kAliasSeparator = " as ";
inline constexpr std::string_view kFunctionImportWord = "function";
inline constexpr std::string_view kConstImportWord = "const";
// Between groups of imports and around an inserted block: it begins with a
// line feed because inserting edits replace the line break before them.
inline constexpr std::string_view kGroupSeparator = "\n\n";
inline constexpr std::string_view kDefaultIndent = "    ";
inline constexpr std::string_view kIndentChars = " \t";
inline constexpr std::string_view kLineCommentOpener = "//";
inline constexpr std::string_view kBlockCommentOpener = "/*";

enum class ImportKind : uint8_t { kClass = 1, kFunction = 2, kConst = 3 };
// "class", "function" or "const"; any other value is "class".
std::string_view String(ImportKind kind);

// One imported name of a use statement (group uses give one per item).
struct UseImport {
  ImportKind kind = ImportKind::kClass;
  std::string fqcn;   // as written, no leading backslash; never empty
  std::string alias;  // never empty
  bool explicit_alias = false;
  // 0-based lines of the whole use statement; 0 and 0 for a new import.
  int32_t start_line = 0;
  int32_t end_line = 0;

  bool operator==(const UseImport&) const = default;
};
using ImportEntry = UseImport;

// One use or group use statement and what it imports.
struct UseStatement {
  const ast::Node* node = nullptr;
  std::vector<UseImport> imports;
};

// A replacement of the text between two places given as 0-based lines and
// byte columns; every edit of one list refers to the original text.
struct LineEdit {
  int32_t start_line = 0;
  int32_t start_character = 0;
  int32_t end_line = 0;
  int32_t end_character = 0;
  std::string new_text;

  bool operator==(const LineEdit&) const = default;
};

// The statements under one namespace: a braced namespace's body; for an
// unbraced one, the top-level statements from it to the next namespace
// statement; for a file without namespace statements, all of them.
struct NamespaceSection {
  const ast::Node* namespace_node = nullptr;  // null for a file without namespaces
  std::string name;
  bool braced = false;
  std::vector<const ast::Node*> statements;
  // The byte offsets the section holds: [start, end).
  int64_t start = 0;
  int64_t end = 0;
};

// The sections in file order. Top-level statements before the first
// unbraced namespace belong to none.
std::vector<NamespaceSection> NamespaceSections(const ast::Node* root);
// The section holding the offset, or null.
const NamespaceSection* SectionAt(std::span<const NamespaceSection> sections, int64_t offset);

// The use statements among a section's statements, in order.
std::vector<UseStatement> ReadUseStatements(std::span<const ast::Node* const> statements);
// Every import of the file: top-level ones and those of braced namespaces.
std::vector<UseImport> CollectUseImports(const ast::Node* root);
// The imports of the braced namespace holding the offset (negative: none),
// else of the whole file.
std::vector<UseImport> ImportsAt(const ast::Node* root, int64_t offset);
// The name of the braced namespace holding the offset, else of the first
// namespace statement, else empty.
std::string NamespaceAt(const ast::Node* root, int64_t offset);

// A name node's parts joined with "\" (no leading backslash, no namespace
// keyword); a nullable's inner name; an identifier's text unless it is a
// built-in type word. Empty for anything else.
std::string TypeNameText(const ast::Node* node);
// Names made of PHP identifiers joined by single backslashes (one leading
// backslash allowed): only such names are ever written into a use line.
bool IsQualifiedName(std::string_view name);
// Whether the lower-cased word is one of the 17 built-in type words.
bool IsBuiltinTypeWord(std::string_view lower);
std::span<const std::string_view> BuiltinTypeWords();

// The shortest run of trailing name parts, written together, whose lower
// case is not taken; the last part when all are.
std::string ChooseAlias(std::string_view fqcn, const std::unordered_set<std::string>& taken);
// One import line: indent, opener, name, the alias clause when the alias is
// not the last part, ";".
std::string UseLine(std::string_view fqcn, std::string_view alias, std::string_view indent);
std::string UseBlock(std::span<const UseImport> imports, std::string_view indent);

// The indentation of the first code line of a braced namespace's body.
std::string NamespaceBodyIndent(const ast::Node* namespace_node, std::string_view text);
// That of the braced namespace holding the offset; else empty.
std::string IndentAt(const ast::Node* root, std::string_view text, int64_t offset);

// Lines split at line feeds; a carriage return stays on its line.
int32_t LineCount(std::string_view text);
std::string_view LineAt(std::string_view text, int32_t line);
std::string LinesText(std::string_view text, int32_t first, int32_t last);
int32_t LineLength(std::string_view text, int32_t line);
// Byte offset where the line begins; the text's size past the last line.
int64_t LineStart(std::string_view text, int32_t line);
// The 0-based line of a byte offset, clamped into the text.
int32_t LineOfOffset(std::string_view text, int64_t offset);

// Whether the text ends its lines with CR LF (judged by its first line
// break), and a text of LF-separated lines with that file's line ending.
bool UsesCrlf(std::string_view text);
std::string WithLineEnding(std::string_view lf_text, bool crlf);

// The 0-based line before which a new block of imports goes, for the
// section holding the offset (negative: the file's first section); none
// where no place keeps the file valid.
std::optional<int32_t> ImportInsertionLine(const ast::Node* root, std::string_view text,
                                           int64_t offset);
// The group separator, the block, and the separator again when line `line`
// holds text, else one line feed.
std::string PadInsertedBlock(std::string_view text, int32_t line, std::string_view block);
// The edit that inserts a padded block before line `line`, replacing the
// line break ending the line above (or appending at the end of the text).
LineEdit InsertBlockEdit(std::string_view text, int32_t line, std::string_view block);

}  // namespace phpq::symbols
