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
#include "lsp/diagnostics/document_diagnostic.h"
#include "lsp/document_store.h"
#include "parsecache/parse_text.h"
#include "workspace/workspace.h"

namespace phpq::lsp::diagnostics {

// An open document's type graph with the version and the parse it was
// built from. The parse is held, not only its root's address: a later tree
// may be given the same address, and a graph of the old one must not pass
// for the new one's.
struct OpenTypeGraph {
  uint64_t version = 0;
  parsecache::ParsedFilePtr parsed = nullptr;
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
  // The other workspaces that hold the file. With any, the file sees the
  // symbols of all of them, `workspace` first: its graph is built over
  // that view on every pass and kept nowhere, and the inspections ask it.
  std::vector<std::shared_ptr<workspace::Workspace>> others;
};

// The file's graph: an open document's is kept by version and parse, a closed file's in the
// workspace's graph cache. Null without a workspace or tree. `build` null: the inference's own
// builder.
std::shared_ptr<const infer::TypeGraph> FileTypeGraph(const TypeGraphRequest& request,
                                                      const TypeGraphBuilder& build = nullptr);

// Appends the type-aware inspections of the file over its graph, then its
// deprecated declarations; nothing without a workspace.
void RunTypeAwareInspections(const TypeGraphRequest& request, std::string_view text,
                             const inspect::InspectionSettings* settings,
                             std::vector<DocumentDiagnostic>* out);

}  // namespace phpq::lsp::diagnostics
