#pragma once

// Find references: the declarations the cursor names, the recorded uses of
// them across the project (those of an open document taken from its
// current text), then, when asked, the declarations themselves. Goto
// labels and variables have paths of their own.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "lsp/lookups/lookup_env.h"
#include "lsp/records.h"
#include "symbols/ref_edge.h"

namespace phpq::lsp::navigation {

struct ReferencesAnswer {
  // A list of Locations, or null (no project, unreadable document).
  std::string json = "null";
  bool null = true;
  std::vector<Location> locations;
  bool cancelled = false;
};

ReferencesAnswer FindReferences(const lookups::LookupEnv& env, const std::string& path,
                                int64_t line, int64_t character, bool include_declaration);

// The declarations the name at `offset` of the document stands for, as
// find references reads them (goto labels and variables have none).
void DeclarationsAtCursor(const lookups::Document& doc, int64_t offset, lookups::SymbolList& out);

// The recorded edges of one declaration: the member key's edges for a
// method, property or class constant, the target's edges otherwise.
std::vector<symbols::RefEdge> ReferencesOfSymbol(const lookups::Project* project,
                                                 const lookups::SymbolPtr& symbol);
// Every symbol's edges in order, each (file, line, offset, kind) once.
std::vector<symbols::RefEdge> CollectReferences(const lookups::Project* project,
                                                const lookups::SymbolList& symbols);
// The lower-cased target of an edge.
std::string EdgeTargetKey(const symbols::RefEdge& edge);
std::unordered_set<std::string> TargetKeySet(const lookups::SymbolList& symbols,
                                             const std::vector<symbols::RefEdge>& edges);
// The edges the index pass would file for `text` of `path`, limited to the
// targets in `keys`; false without a project, path or keys.
bool FreshEdgesOfOpenFile(lookups::Project* project, const std::string& path, std::string_view text,
                          const std::unordered_set<std::string>& keys,
                          std::vector<symbols::RefEdge>& out);
// `indexed` without the edges of `path`, then `fresh`.
std::vector<symbols::RefEdge> ReplaceFileEdges(const std::vector<symbols::RefEdge>& indexed,
                                               const std::vector<symbols::RefEdge>& fresh,
                                               const std::string& path);

}  // namespace phpq::lsp::navigation
