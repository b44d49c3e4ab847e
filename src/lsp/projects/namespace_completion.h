#pragma once

// Completion items about namespaces: the namespace a file should declare
// by its project's PSR-4 map, a class name taken from the file name, and
// the names of existing namespaces while a qualified name is typed, with
// the typed prefix resolved against the file's namespace and imports.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "symbols/scope_tree.h"
#include "workspace/workspace.h"

namespace phpq::lsp::projects {

inline constexpr int64_t kCompletionKindClass = 7;
inline constexpr int64_t kCompletionKindModule = 9;

struct CompletionPosition {
  int64_t line = 0;
  int64_t character = 0;  // UTF-16 units
  bool operator==(const CompletionPosition&) const = default;
};

struct NamespaceItem {
  std::string label;
  int64_t kind = kCompletionKindModule;
  std::string detail;
  std::string label_description;  // label details, when the editor shows them
  std::string insert_text;
  std::string filter_text;
  int64_t score = 0;
  // The replaced range of the text edit; none for a plain insertion.
  std::optional<std::pair<CompletionPosition, CompletionPosition>> range;
};

using Psr4Map = std::map<std::string, std::vector<std::string>>;

// The namespace PSR-4 gives a file below `root`; the longest matching
// directory wins, a root directory only while no other matched.
std::string PsrNamespaceForPath(std::string_view root, std::string_view path, const Psr4Map& map);
std::optional<NamespaceItem> SuggestNamespaceDeclaration(const workspace::Workspace* project,
                                                         std::string_view path);
// `keyword` is the declaration keyword typed before the cursor.
std::optional<NamespaceItem> SuggestClassNameFromFile(std::string_view keyword,
                                                      std::string_view path);

// The innermost named namespace of a scope chain (innermost first).
std::string CurrentNamespaceName(const symbols::Scope* innermost);
// A typed namespace name as the file means it at the offset, without
// leading or trailing backslashes.
std::string ResolveNamespacePrefix(const workspace::Workspace* project, std::string_view path,
                                   std::string_view text, int64_t offset, std::string_view name,
                                   bool fully_qualified);

// Existing namespaces that complete the typed name (it starts at
// `start`), scored.
std::vector<NamespaceItem> CompleteNamespaceNames(const workspace::Workspace* project,
                                                  std::string_view path, std::string_view text,
                                                  int64_t offset, std::string_view typed,
                                                  int64_t start, bool label_details);

}  // namespace phpq::lsp::projects
