#pragma once

// The type-aware step of a file's diagnostics: the file's type graph,
// reused while it still fits (an open document's from this module's cache,
// a closed file's from its workspace), the inspections over it, then the
// file's deprecated declarations.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "infer/symbol_source.h"
#include "infer/type_graph.h"
#include "inspect/settings.h"
#include "lsp/change_timing.h"
#include "lsp/diagnostics/document_diagnostic.h"
#include "lsp/document_store.h"
#include "lsp/lookups/symbol_views.h"
#include "lsp/projects/projects.h"
#include "parsecache/parse_text.h"
#include "workspace/workspace.h"

namespace phpq::lsp::diagnostics {

// An open document's type graph with the version and the parse it was
// built from. The parse is held, not only its root's address: a later tree
// may be given the same address, and a graph of the old one must not pass
// for the new one's. A graph built over several workspaces also holds
// their stamps, and fits only while they stay the same; one built over
// the document's own workspace holds none.
struct OpenTypeGraph {
  uint64_t version = 0;
  parsecache::ParsedFilePtr parsed = nullptr;
  lookups::ViewStamps view;
  std::shared_ptr<const infer::TypeGraph> graph;
};

// The graph kept for the open document (by its key), of whatever version
// and parse; dropped when the document closes and when the projects' roots
// are cleared.
std::shared_ptr<const OpenTypeGraph> KeptOpenTypeGraph(const DocumentStore& documents,
                                                       std::string_view key);

// Builds one file's graph; `open` tells an open document from a file on
// disk.
using TypeGraphBuilder = std::function<std::shared_ptr<const infer::TypeGraph>(
    std::string_view path, const ast::Node* root, const infer::SymbolSource* source, bool open)>;

struct TypeGraphRequest {
  workspace::Workspace* workspace = nullptr;
  std::string_view path;
  const ast::Node* root = nullptr;
  // The parse of `root`; an open document without one is built afresh and
  // not kept.
  parsecache::ParsedFilePtr parsed = nullptr;
  // The open documents; null: the file counts as closed.
  DocumentStore* documents = nullptr;
  // The other workspaces of the file's search scope (those holding it, the
  // nested ones, the ones its configuration links). With any, the file sees
  // the symbols of all of them, `workspace` first: its graph is built over
  // that view and kept with the view's stamps, and the inspections ask it.
  std::vector<std::shared_ptr<workspace::Workspace>> others;
  // Every open workspace: a top-level symbol used from any of them is used.
  // Null: the view's own counters.
  const projects::Registry* registry = nullptr;
  // Takes the graph builds' time as the inference phase; may be null.
  DidChangeTiming* timing = nullptr;
};

// The file's graph: an open document's is kept by version and parse, a closed file's in the
// workspace's graph cache; one over several workspaces also by their stamps, a closed file's in
// ClosedFileCombinedGraphs. Null without a workspace or tree. `build` null: the inference's own
// builder.
std::shared_ptr<const infer::TypeGraph> FileTypeGraph(const TypeGraphRequest& request,
                                                      const TypeGraphBuilder& build = nullptr);

// Appends the type-aware inspections of the file over its graph, then its
// deprecated declarations; nothing without a workspace.
void RunTypeAwareInspections(const TypeGraphRequest& request, std::string_view text,
                             const inspect::InspectionSettings* settings,
                             std::vector<DocumentDiagnostic>* out);

}  // namespace phpq::lsp::diagnostics
