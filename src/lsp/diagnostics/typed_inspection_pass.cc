#include "lsp/diagnostics/typed_inspection_pass.h"

#include <optional>
#include <utility>

#include "infer/infer_context.h"
#include "inspect/run.h"
#include "inspect/views.h"
#include "lsp/diagnostics/inspect_views.h"
#include "lsp/diagnostics/language_level_diagnostics.h"
#include "lsp/lookups/symbol_views.h"
#include "lsp/versioned_cache.h"

namespace phpq::lsp::diagnostics {
namespace {

// The graphs were built against the projects the documents belong to.
VersionedCache<OpenTypeGraph>& OpenTypeGraphs() {
  static auto* cache = new VersionedCache<OpenTypeGraph>(
      CachePolicy{.drop_on_close = true, .drop_on_roots_cleared = true});
  return *cache;
}

std::shared_ptr<const infer::TypeGraph> Build(const TypeGraphBuilder& build, std::string_view path,
                                              const ast::Node* root,
                                              const infer::SymbolSource* source, bool open) {
  if (build) return build(path, root, source, open);
  return infer::BuildTypeGraph(path, root, source, /*lean=*/false);
}

DocumentDiagnostic FromInspection(const inspect::DiagnosticRecord& r, std::string_view text) {
  DocumentDiagnostic d = PositionedDiagnostic(r.Pos, text);
  d.severity = r.Severity;
  d.code = r.Code;
  d.source = std::string(kDiagnosticSource);
  d.message = r.Message;
  d.tags.assign(r.Tags.begin(), r.Tags.end());
  return d;
}

// The view over the request's workspace and the others holding the file;
// none when it spans one workspace.
std::optional<lookups::MultiWorkspaceSource> CombinedView(const TypeGraphRequest& request) {
  if (request.workspace == nullptr || request.others.empty()) return std::nullopt;
  // The request's workspace outlives the call: a handle that owns nothing.
  std::shared_ptr<workspace::Workspace> primary(std::shared_ptr<void>(), request.workspace);
  auto view = lookups::MultiWorkspaceSource::Make(std::move(primary), request.others);
  if (view.has_value() && view->Workspaces().size() < 2) return std::nullopt;
  return view;
}

// The file's graph with `source` answering its symbols; `combined`: a graph
// over several workspaces, kept nowhere.
std::shared_ptr<const infer::TypeGraph> GraphOver(const TypeGraphRequest& request,
                                                  const infer::SymbolSource* source, bool combined,
                                                  const TypeGraphBuilder& build) {
  workspace::Workspace* ws = request.workspace;
  const std::string key =
      request.documents != nullptr ? request.documents->DocumentKey(request.path) : std::string();
  if (!key.empty()) {
    const uint64_t version = request.documents->VersionOf(key);
    const bool same_tree = request.parsed != nullptr && request.parsed->root == request.root;
    if (same_tree && !combined) {
      if (auto held = KeptOpenTypeGraph(*request.documents, key);
          held != nullptr && held->version == version && held->parsed == request.parsed) {
        return held->graph;
      }
    }
    auto graph = Build(build, request.path, request.root, source, /*open=*/true);
    if (same_tree && !combined && graph != nullptr) {
      auto entry = std::make_shared<OpenTypeGraph>();
      entry->version = version;
      entry->parsed = request.parsed;
      entry->graph = graph;
      OpenTypeGraphs().Put(*request.documents, key, {version, std::move(entry)});
    }
    return graph;
  }
  if (combined) return Build(build, request.path, request.root, source, false);
  const std::string path(request.path);
  if (auto cached = ws->TypeGraphs().Get(path)) return cached;
  auto graph = Build(build, request.path, request.root, ws, /*open=*/false);
  if (graph != nullptr) ws->TypeGraphs().Put(path, graph);
  return graph;
}

}  // namespace

std::shared_ptr<const OpenTypeGraph> KeptOpenTypeGraph(const DocumentStore& documents,
                                                       std::string_view key) {
  const auto entry = OpenTypeGraphs().Find(documents, key);
  return entry ? entry->value : nullptr;
}

std::shared_ptr<const infer::TypeGraph> FileTypeGraph(const TypeGraphRequest& request,
                                                      const TypeGraphBuilder& build) {
  if (request.workspace == nullptr || request.root == nullptr) return nullptr;
  const std::optional<lookups::MultiWorkspaceSource> view = CombinedView(request);
  if (view.has_value()) return GraphOver(request, &*view, true, build);
  return GraphOver(request, request.workspace, false, build);
}

void RunTypeAwareInspections(const TypeGraphRequest& request, std::string_view text,
                             const inspect::InspectionSettings* settings,
                             std::vector<DocumentDiagnostic>* out) {
  if (request.workspace == nullptr) return;
  if (request.root != nullptr) {
    const std::optional<lookups::MultiWorkspaceSource> combined = CombinedView(request);
    const TypeGraphView types(combined.has_value()
                                  ? GraphOver(request, &*combined, true, nullptr)
                                  : GraphOver(request, request.workspace, false, nullptr));
    const WorkspaceInspectView own(request.workspace);
    std::unique_ptr<inspect::FlowView> flow = inspect::NewInferFlowView();
    inspect::RunInput input;
    input.root = request.root;
    input.workspace =
        combined.has_value() ? static_cast<const inspect::WorkspaceView*>(&*combined) : &own;
    input.file_path = request.path;
    input.types = &types;
    input.settings = settings;
    input.text = text;
    input.flow = flow.get();
    for (const inspect::DiagnosticRecord& r : inspect::RunInspections(input)) {
      out->push_back(FromInspection(r, text));
    }
  }
  DeprecatedDeclarationDiagnostics(request.workspace, text, request.path, settings, out);
}

}  // namespace phpq::lsp::diagnostics
