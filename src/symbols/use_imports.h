#pragma once

// A file's imports indexed by name and alias, merged with new ones, and
// printed back as one sorted block of use statements.

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ast/node.h"
#include "symbols/import_statements.h"

namespace phpq::symbols {

// The key of an imported name: lower case, except that a constant's last
// segment keeps its case (PHP matches constant names with case).
std::string ImportNameKey(ImportKind kind, std::string_view name);
// The key of an alias: lower case, a constant's as written.
std::string ImportAliasKey(ImportKind kind, std::string_view alias);

struct ImportSet {
  std::vector<UseImport> imports;  // in file order
  // Per kind (index kind - 1): key -> position in `imports`; the first wins.
  std::array<std::map<std::string, size_t, std::less<>>, 3> by_fqcn;
  std::array<std::map<std::string, size_t, std::less<>>, 3> by_alias;

  const UseImport* ByFqcn(ImportKind kind, std::string_view name) const;
  const UseImport* ByAlias(ImportKind kind, std::string_view alias) const;
  // The class import whose name is the longest prefix (whole segments) of
  // the name, and the rest of the name after it.
  std::optional<std::pair<const UseImport*, std::string>> LongestClassImport(
      std::string_view name) const;
};

ImportSet BuildImportSet(std::vector<UseImport> imports);

// kind "|" name key "|" alias key.
std::string ImportKey(const UseImport& imp);
// The existing imports, then each added one whose key is new.
std::vector<UseImport> MergeImports(std::span<const UseImport> existing,
                                    std::span<const UseImport> added);
// Classes, functions, constants, each sorted by name (then alias), one
// statement per line; groups apart by the group separator. No final line
// feed.
std::string RenderUseBlock(std::span<const UseImport> imports, std::string_view indent = {});

// The edit that makes the section's imports exactly `imports`: their use
// statements' lines are replaced by the printed block, comment-only lines
// between them kept above it; a section without use statements gets a new
// block at its insertion line. None when nothing changes, or when other code
// or a comment shares the lines of the use statements.
std::optional<LineEdit> ReplaceUseBlockEdit(std::string_view source, const ast::Node* root,
                                            const NamespaceSection& section,
                                            std::span<const UseImport> imports);

// The use block edit of a file with one namespace section, after merging
// `added` into `existing`; none for files of several sections.
std::optional<LineEdit> UseBlockEdit(std::string_view source, const ast::Node* root,
                                     std::span<const UseImport> existing,
                                     std::span<const UseImport> added);

}  // namespace phpq::symbols
