#pragma once

// The namespace and class imports in force at an offset of a file, and the
// two directions between names as that file writes them and full names:
// what inserted code (method stubs, completion text) needs to name a class
// the way the file sees it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/node.h"

namespace phpq::lsp::assist {

// The prefix that makes a name relative to the current namespace.
inline constexpr std::string_view kNamespaceRelativePrefix = "namespace\\";

struct ImportContext {
  std::string namespace_name;  // no leading backslash; empty in the global one
  // (alias, full name) in file order; the earlier entry wins ties.
  std::vector<std::pair<std::string, std::string>> imports;

  bool operator==(const ImportContext&) const = default;
};

// The context of the statement holding the offset: its namespace and the
// class imports written before it in that namespace. Empty when no
// statement holds the offset or the root is no file node.
ImportContext ImportContextAt(const ast::Node* root, int64_t offset);

// Appends (alias, full name) unless the pair is there already (ignoring
// case); an empty alias takes the full name's last segment.
void AddImport(ImportContext* context, std::string_view full_name, std::string_view alias);

// The full name a name written in the file means.
std::string ResolveImportedName(const ImportContext& context, std::string_view name);
// The full name through the longest matching alias; none without one.
std::optional<std::string> ResolveAlias(const ImportContext& context, std::string_view name);

struct ImportMatch {
  std::string alias;
  std::string rest;  // after the import's full name and "\"; empty on an exact match
};
// The import whose full name is the longest prefix of (or equals) the name.
std::optional<ImportMatch> FindImportFor(const ImportContext& context, std::string_view full_name);

// The shortest text that names the full name in the file.
std::string ShortenName(const ImportContext& context, std::string_view full_name);

}  // namespace phpq::lsp::assist
