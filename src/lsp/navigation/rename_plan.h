#pragma once

// Rename planning: whether a declaration may be renamed, whether a new name
// is one, and the replacements in every file that names the declaration,
// with the file of a class-like named after it renamed too. Nothing is
// written; the rename requests turn the plan into a workspace edit and a
// failure into an error answer with its text.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "lsp/lookups/lookup_env.h"
#include "symbols/ref_edge.h"

namespace phpq::lsp::navigation {

// One replacement: a zero-based line and byte columns within it (end
// exclusive).
struct RenameEdit {
  int64_t line = 0;
  int64_t start_column = 0;
  int64_t end_column = 0;
  std::string new_text;

  bool operator==(const RenameEdit&) const = default;
};

struct FileRename {
  std::string old_path;
  std::string new_path;

  bool operator==(const FileRename&) const = default;
};

struct RenamePlan {
  // Per file, in the order found.
  std::map<std::string, std::vector<RenameEdit>> edits;
  std::vector<FileRename> renames;  // none or one
  symbols::SymbolKind kind = symbols::SymbolKind::kClass;
};

// The editor's text of an open document; none for one that is not open
// (its file is read instead).
using DocumentTextProvider = std::function<std::optional<std::string>(const std::string& path)>;

// The error text when `name` (without a leading "$") is no PHP name.
std::optional<std::string> CheckNewName(std::string_view name);

// The error text when the declaration may not be renamed.
std::optional<std::string> CheckRenameTarget(lookups::Project* project,
                                             const lookups::SymbolPtr& symbol);

// The error text when the files that name the declaration cannot all be
// told to mean it (the name is declared more than once, by the project,
// a package or PHP itself); what the plan refuses whatever the new name.
std::optional<std::string> CheckRenameReferences(lookups::Project* project,
                                                 const lookups::SymbolPtr& symbol,
                                                 const std::vector<std::string>& open_paths);

// The edits that rename `symbol` to `new_name` (as the user typed it).
base::Result<RenamePlan> ComputeRenameEdits(lookups::Project* project,
                                            const lookups::SymbolPtr& symbol,
                                            std::string_view new_name,
                                            const DocumentTextProvider& texts,
                                            const std::vector<std::string>& open_paths);

// The replacement of `old_text` at `offset` of the file, or at the nearest
// whole-word occurrence on the line that holds the offset; none when the
// line has none or the file cannot be read. `line` is the index's line of
// the offset, which the text overrules.
std::optional<RenameEdit> LocateNameInLine(const std::string& path, int64_t offset, int64_t line,
                                           std::string_view old_text, std::string_view new_text,
                                           const DocumentTextProvider& texts);

// The method of a parent class (first parents, in the project's own table)
// that `method` overrides; none when there is none.
lookups::SymbolPtr FindOverriddenMethod(lookups::Project* project,
                                        const lookups::SymbolPtr& method);

// The member with the same-named members its class's traits declare
// (recursively, each trait once); the member alone otherwise.
lookups::SymbolList RelatedDeclarations(const lookups::Project* project,
                                        const lookups::SymbolPtr& symbol);

}  // namespace phpq::lsp::navigation
