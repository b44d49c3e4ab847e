/*
 * Finds or builds a file's type graph, runs the inspections over it and appends the findings as
 * positioned diagnostics. A request is first sorted by whether it spans several workspaces; that
 * gives both the symbol source of a build and the stamps a kept graph is compared by. Graphs are
 * then kept in three places: open documents in the process-wide cache here, closed files over
 * several workspaces in the combined cache, other closed files in their workspace's own cache.
 * Deprecated declarations come last and are looked for even when the request has no tree.
 */
#include "lsp/diagnostics/typed_inspection_pass.h"

#include <optional>
#include <utility>

#include "infer/infer_context.h"
#include "inspect/run.h"
#include "inspect/unused_symbols.h"
#include "inspect/views.h"
#include "lsp/diagnostics/combined_type_graphs.h"
#include "lsp/diagnostics/inspect_views.h"
#include "lsp/diagnostics/language_level_diagnostics.h"
#include "lsp/lookups/symbol_views.h"
#include "lsp/versioned_cache.h"

namespace phpq::lsp::diagnostics {
namespace {

// The graphs were built against the projects the documents belong to.
VersionedCache<OpenTypeGraph>& OpenTypeGraphs() {
  // Allocated on first use and never deleted, so no destructor runs at exit while a thread or
  // another static object may still reach the cache.
  static auto* cache = new VersionedCache<OpenTypeGraph>(
      CachePolicy{.drop_on_close = true, .drop_on_roots_cleared = true});
  return *cache;
}

std::shared_ptr<const infer::TypeGraph> Build(const TypeGraphRequest& request,
                                              const TypeGraphBuilder& build,
                                              const infer::SymbolSource* source, bool open) {
  std::shared_ptr<const infer::TypeGraph> graph;
  MeasurePhase(request.timing, kInferPhase, [&] {
    // `open` reaches only a builder the caller passed in; the inference's own builder gets the
    // same arguments for open and closed files.
    graph = build ? build(request.path, request.root, source, open)
                  : infer::BuildTypeGraph(request.path, request.root, source, /*lean=*/false);
  });
  return graph;
}

// The record's position becomes a protocol range by way of `text`, so `text` has to be what the
// tree was parsed from; with any other text the ranges shift.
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
  // The first handle does not keep its workspace alive, so the view must not be stored beyond the
  // request.
  auto view = lookups::MultiWorkspaceSource::Make(std::move(primary), request.others);
  // A list of others is not enough: the workspaces the view really holds are counted, and with
  // fewer than two the request takes the single-workspace path and its caches.
  if (view.has_value() && view->Workspaces().size() < 2) return std::nullopt;
  return view;
}

// The file's graph over `view`, or over its own workspace when null.
std::shared_ptr<const infer::TypeGraph> GraphOver(const TypeGraphRequest& request,
                                                  const lookups::MultiWorkspaceSource* view,
                                                  const TypeGraphBuilder& build) {
  workspace::Workspace* ws = request.workspace;
  const infer::SymbolSource* source =
      view != nullptr ? view : static_cast<infer::SymbolSource*>(ws);
  // Read before the build: a change during it leaves the graph stamped
  // older than what the next pass sees.
  lookups::ViewStamps stamps = view != nullptr ? view->Stamps() : lookups::ViewStamps{};
  // Keeping a graph needs the parse that owns `root`. When the two differ, an entry would hold one
  // tree alive while its graph describes another, so such a graph is built for this call alone.
  const bool same_tree = request.parsed != nullptr && request.parsed->root == request.root;
  const std::string key =
      request.documents != nullptr ? request.documents->DocumentKey(request.path) : std::string();
  if (!key.empty()) {
    const uint64_t version = request.documents->VersionOf(key);
    if (same_tree) {
      // Version, parse and stamps must all agree. A graph kept for version 7 is passed over at
      // version 8, and also at version 7 once the file was parsed again or a workspace of the view
      // changed.
      if (auto held = KeptOpenTypeGraph(*request.documents, key);
          held != nullptr && held->version == version && held->parsed == request.parsed &&
          held->view == stamps) {
        return held->graph;
      }
    }
    auto graph = Build(request, build, source, /*open=*/true);
    // A failed build is not stored, so the next request tries again.
    if (same_tree && graph != nullptr) {
      auto entry = std::make_shared<OpenTypeGraph>();
      entry->version = version;
      entry->parsed = request.parsed;
      entry->view = std::move(stamps);
      entry->graph = graph;
      OpenTypeGraphs().Put(*request.documents, key, {version, std::move(entry)});
    }
    return graph;
  }
  const std::string path(request.path);
  if (view != nullptr) {
    if (!same_tree) return Build(request, build, source, /*open=*/false);
    if (auto kept = ClosedFileCombinedGraphs().Get(path, *request.parsed, stamps)) return kept;
    auto graph = Build(request, build, source, /*open=*/false);
    ClosedFileCombinedGraphs().Put(path, request.parsed, std::move(stamps), graph);
    return graph;
  }
  // Asked by path alone, with neither parse nor stamps compared: whether the graph still fits
  // rests on the upkeep of the workspace's cache.
  if (auto cached = ws->TypeGraphs().Get(path)) return cached;
  auto graph = Build(request, build, source, /*open=*/false);
  if (graph != nullptr) ws->TypeGraphs().Put(path, graph);
  return graph;
}

}  // namespace

std::shared_ptr<const OpenTypeGraph> KeptOpenTypeGraph(const DocumentStore& documents,
                                                       std::string_view key) {
  const auto entry = OpenTypeGraphs().Find(documents, key);
  return entry ? entry->value : nullptr;
}

// The view lives only as long as this call while the returned graph lives on, so a builder must
// not keep the source pointer it is given.
std::shared_ptr<const infer::TypeGraph> FileTypeGraph(const TypeGraphRequest& request,
                                                      const TypeGraphBuilder& build) {
  if (request.workspace == nullptr || request.root == nullptr) return nullptr;
  const std::optional<lookups::MultiWorkspaceSource> view = CombinedView(request);
  return GraphOver(request, view.has_value() ? &*view : nullptr, build);
}

void RunTypeAwareInspections(const TypeGraphRequest& request, std::string_view text,
                             const inspect::InspectionSettings* settings,
                             std::vector<DocumentDiagnostic>* out) {
  if (request.workspace == nullptr) return;
  if (request.root != nullptr) {
    const std::optional<lookups::MultiWorkspaceSource> combined = CombinedView(request);
    const lookups::MultiWorkspaceSource* view = combined.has_value() ? &*combined : nullptr;
    const TypeGraphView types(GraphOver(request, view, nullptr));
    // Made even when a combined view is used, because `lookup` may point at it and has to stay
    // valid through every check below.
    const WorkspaceInspectView own(request.workspace);
    const inspect::WorkspaceView* lookup =
        view != nullptr ? static_cast<const inspect::WorkspaceView*>(view) : &own;
    std::unique_ptr<inspect::FlowView> flow = inspect::NewInferFlowView();
    inspect::RunInput input;
    input.root = request.root;
    input.workspace = lookup;
    input.file_path = request.path;
    input.types = &types;
    input.settings = settings;
    input.text = text;
    input.flow = flow.get();
    std::vector<inspect::DiagnosticRecord> findings = inspect::RunInspections(input);
    if (!request.path.empty()) {
      // A private member can be used only from within its class, so the file's own lookup is
      // enough here, while top-level symbols need the registry-wide one. Each check takes the
      // findings gathered so far and hands them back with its own.
      findings = inspect::CheckUnusedPrivateMembers(request.root, request.path, settings, lookup,
                                                    std::move(findings));
      // A declaration used only from another open workspace is used.
      const lookups::RegistryWideSource everywhere(lookup, request.registry);
      findings = inspect::CheckUnusedTopLevelSymbols(
          request.root, request.path, settings,
          request.registry != nullptr ? static_cast<const inspect::WorkspaceView*>(&everywhere)
                                      : lookup,
          std::move(findings));
    }
    for (const inspect::DiagnosticRecord& r : findings) out->push_back(FromInspection(r, text));
  }
  DeprecatedDeclarationDiagnostics(request.workspace, text, request.path, settings, out);
}

}  // namespace phpq::lsp::diagnostics
