#pragma once

// The texts and lookups that hover, completion, rename and definition share:
// the word and qualified name at a cursor, the declaration whose name is
// under it, where a declaration's name stands on its line, the target of an
// import, a name looked up everywhere a declaration can come from, the
// built-in lookups and the inline-HTML test.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lsp/lookups/lookup_env.h"

namespace phpq::lsp::lookups {

// A byte range, end exclusive.
struct ByteSpan {
  int64_t start = 0;
  int64_t end = 0;
  bool operator==(const ByteSpan&) const = default;
};

// The word at the offset: letters, digits, _, backslashes and bytes from
// 0x80; on a `$` followed by a word the word after it; just after a word
// that word. None when there is no word.
std::optional<ByteSpan> WordSpanAt(std::string_view text, int64_t offset);
std::string_view WordAt(std::string_view text, int64_t offset);
// The word at the offset when it holds a backslash, one leading backslash
// dropped, when it then starts like a PHP name; else empty.
std::string QualifiedNameAt(std::string_view text, int64_t offset);

// Line `line` (from 0) of the text, without its line break.
std::optional<ByteSpan> LineBounds(std::string_view text, int64_t line);
std::optional<std::string_view> LineText(std::string_view text, int64_t line);

std::string DeclarationSearchName(const symbols::Symbol& symbol);
bool IsWholeWordAt(std::string_view line, int64_t pos, int64_t length, bool dollar_name,
                   bool import_kind);
bool SymbolNameMatches(const symbols::Symbol& symbol, std::string_view word);
// The byte range of the declared name on the declaration's first line.
std::optional<ByteSpan> DeclarationNameRange(std::string_view text, const symbols::Symbol& symbol);
// After the last `::` (one leading `$` of the rest dropped), else after the
// last backslash, else the name.
std::string_view ShortName(std::string_view name);

// The project's symbols of the file, else every symbol whose file is the
// path without regard to case.
SymbolList SymbolsOfFile(const Project* project, const std::string& path);
// The declaration of the file whose name covers the offset; the smallest
// declaration wins.
SymbolPtr DeclarationAtCursor(const Project* project, const std::string& path,
                              std::string_view text, int64_t offset);

// The function or method of the file whose declaration holds the offset
// (both ends inclusive); the smallest wins, the first of equal ones.
SymbolPtr EnclosingFunctionAt(const Project* project, const std::string& path, int64_t offset);

bool IsImportKind(symbols::SymbolKind kind);
// The first class-like of the full name, else the first non-import, else
// the first import.
SymbolPtr FindByFullName(const SymbolList& list, std::string_view name);
SymbolPtr FindByFullNameInProjects(const LookupEnv& env, std::string_view name);
SymbolPtr FindByFullNameAnywhere(const LookupEnv& env, std::string_view name);

// What an import names (the declaration, when one is found); any other
// symbol as it is.
SymbolPtr ResolveImportTarget(const LookupEnv& env, const ProjectPtr& project,
                              const std::string& path, const SymbolPtr& symbol);
inline SymbolPtr FollowImport(const LookupEnv& env, const ProjectPtr& project,
                              const std::string& path, const SymbolPtr& symbol) {
  return ResolveImportTarget(env, project, path, symbol);
}

// A full name looked up in the file's projects, the built-ins, every open
// project, then ranked across projects.
SymbolPtr LookupSymbolEverywhere(const LookupEnv& env, const ProjectPtr& project,
                                 const std::string& path, std::string_view name,
                                 SymbolList& scratch);
inline SymbolPtr LookupNamedSymbol(const LookupEnv& env, const ProjectPtr& project,
                                   const std::string& path, std::string_view name,
                                   SymbolList& scratch) {
  return LookupSymbolEverywhere(env, project, path, name, scratch);
}
// A full name (variables with `$`, members as class::member) in the
// project's search scope, then the built-ins.
SymbolPtr LookupVariableSymbol(const LookupEnv& env, const ProjectPtr& project,
                               std::string_view name);

// Built-in lookups of the project's PHP version.
SymbolPtr LookupBuiltin(const LookupEnv& env, const Project* project, std::string_view name);
SymbolPtr LookupBuiltinByShortName(const LookupEnv& env, const Project* project,
                                   std::string_view name);
SymbolPtr LookupBuiltinFunction(const LookupEnv& env, const Project* project,
                                std::string_view name);
SymbolPtr LookupBuiltinConstant(const LookupEnv& env, const Project* project,
                                std::string_view name);

// Whether the offset lies in inline HTML (outside the PHP tags).
bool IsInlineHTMLAt(std::string_view text, int64_t offset);

}  // namespace phpq::lsp::lookups
