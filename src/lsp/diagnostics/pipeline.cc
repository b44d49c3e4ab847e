/*
 * Runs the checks over one document and decides whether the resulting list is published and
 * cached. PublishDocumentDiagnostics tests ownership, fills a DiagnosticsInput from the
 * environment and hands it to ComputeDiagnostics, where one check after another appends to a
 * single list. The undefined-symbol filter runs last there, because it has to see what the
 * inspections appended. The index-pending test behind that filter also guards both writes to the
 * workspace's cache.
 */
#include "lsp/diagnostics/pipeline.h"

#include <filesystem>
#include <set>
#include <utility>

#include "base/paths.h"
#include "includes/include_resolver.h"
#include "inspect/suppression.h"
#include "inspect/texts.h"
#include "lsp/diagnostics/file_checks.h"
#include "lsp/diagnostics/fix_hints.h"
#include "lsp/diagnostics/language_level_diagnostics.h"
#include "lsp/diagnostics/phpdoc_checks.h"
#include "lsp/diagnostics/typed_inspection_pass.h"

namespace phpq::lsp::diagnostics {
namespace {

// The texts before the first "%s" and between the first two of a message
// format.
std::pair<std::string_view, std::string_view> FormatParts(std::string_view format) {
  // A format such as "Undefined %s '%s'" gives "Undefined " and " '". Without a placeholder the
  // whole format is the first part and the second is empty. Both views point into `format`, which
  // must outlive them.
  const size_t first = format.find("%s");
  if (first == std::string_view::npos) return {format, {}};
  const size_t second = format.find("%s", first + 2);
  return {format.substr(0, first), second == std::string_view::npos
                                       ? std::string_view{}
                                       : format.substr(first + 2, second - first - 2)};
}

}  // namespace

bool IndexPendingWithDependencies(const workspace::Workspace* workspace) {
  if (workspace == nullptr || workspace->ProjectRoot().empty()) return false;
  // Tested before the marker, so a loaded index costs no file system access.
  if (workspace->IndexDone()->Fired()) return false;
  std::error_code ec;
  // The error_code overload returns false instead of throwing, so a marker that cannot be examined
  // counts as absent and the reports stay.
  return std::filesystem::exists(
      std::filesystem::path(workspace->ProjectRoot()) / kComposerMarkerPath, ec);
}

bool IsUndefinedSymbolReport(const DocumentDiagnostic& d) {
  // A diagnostic from another source stays even if its wording is the same.
  if (d.source != kDiagnosticSource) return false;
  std::string_view message = d.message;
  // "Undefined class 'X'" and its interface and trait kinds, and "Call to
  // undefined function X()", as the inspections spell them.
  const auto [kind_prefix, after_kind] = FormatParts(inspect::texts::kUndefinedClassMessage);
  if (message.starts_with(kind_prefix)) {
    // For "Undefined class 'X'" the rest is "class 'X'"; once the kind is taken off, what remains
    // must go on with the format's text between the placeholders. This keeps out messages that
    // merely share the opening words.
    const std::string_view rest = message.substr(kind_prefix.size());
    for (std::string_view kind : {"class", "interface", "trait"}) {
      if (rest.starts_with(kind) && rest.substr(kind.size()).starts_with(after_kind)) return true;
    }
  }
  return message.starts_with(FormatParts(inspect::texts::kUndefinedFunctionMessage).first);
}

void DropUnreliableUndefinedSymbols(const workspace::Workspace* workspace,
                                    std::vector<DocumentDiagnostic>* list) {
  // The empty list is tested first, which spares the marker lookup on disk.
  if (list->empty() || !IndexPendingWithDependencies(workspace)) return;
  std::erase_if(*list, [](const DocumentDiagnostic& d) { return IsUndefinedSymbolReport(d); });
}

std::vector<DocumentDiagnostic> ComputeDiagnostics(const DiagnosticsInput& in) {
  // Per call: the project's shared record with this file's suppressions.
  std::shared_ptr<const inspect::InspectionSettings> config = in.config;
  // Suppressions belong to one file while the record is shared by the project, so they go into a
  // copy. With a tree the checks below always get a record, made from defaults if the caller gave
  // none; without one they get the caller's pointer, which may be null.
  if (in.tree != nullptr) {
    auto own = std::make_shared<inspect::InspectionSettings>();
    if (in.config) *own = *in.config;
    own->Suppressions = inspect::BuildSuppressions(in.tree, in.text);
    config = std::move(own);
  }
  std::vector<DocumentDiagnostic> out;
  out.reserve(16);
  if (in.syntax_errors != nullptr) {
    for (const lexer::ParseError& e : *in.syntax_errors) {
      out.push_back(SyntaxErrorDiagnostic(e, in.text));
    }
  }
  CheckOpenTags(in.text, config.get(), &out);
  workspace::Workspace* ws = in.workspace;
  // What follows reads the project's records, so a document without a workspace gets syntax and
  // open-tag reports only.
  if (ws == nullptr) return out;

  // Stays an empty function when there is no tree to look the include up in.
  IncludeResolver resolver;
  if (in.tree != nullptr) {
    // Captures by reference, so the resolver must not outlive this call. The path constants are
    // fetched when it is invoked, not ahead of the check.
    resolver = [&](int32_t offset) {
      const includes::ConstantMap constants =
          ws->PathConstantsFor(in.path).value_or(includes::ConstantMap{});
      const includes::ExportsOf exports = [ws](const std::string& target) {
        // A new set for each lookup, so nothing visited for one target carries over to the next.
        std::set<std::string> visited;
        return ws->ExportedConstantsOf(target, visited);
      };
      auto target = includes::IncludeTargetAt(in.path, in.tree, offset, constants, exports);
      // A target with an empty path counts as unresolved.
      return target.has_value() && !target->Path.empty();
    };
  }
  // Held in a local because the check receives a pointer into it; no record becomes null.
  const std::optional<includes::IncludeInfo> record = ws->IncludeRecordFor(in.path);
  CheckDynamicIncludes(record ? &*record : nullptr, in.text, resolver, config.get(), &out);

  if (!in.skip_deep) {
    FeatureVersionDiagnostics(in.tree, *ws, in.text, config.get(), &out);
    TypeGraphRequest graph;
    graph.workspace = ws;
    graph.path = in.path;
    graph.root = in.tree;
    graph.parsed = in.parsed;
    graph.documents = in.documents;
    graph.others = in.other_workspaces;
    graph.registry = in.open_workspaces;
    graph.timing = in.timing;
    RunTypeAwareInspections(graph, in.text, config.get(), &out);
    CheckPHPDocConsistency(in.tree, ws, in.text, in.path, config.get(), &out);
    const std::set<std::string> disabled(in.code_fixes.disabled.begin(),
                                         in.code_fixes.disabled.end());
    CodeFixHints(in.tree, *ws, in.text, in.code_fixes.enabled, disabled, &out);
    DocFixHints(in.tree, ws, in.text, in.code_fixes.enabled, &out);
  }
  DropUnreliableUndefinedSymbols(ws, &out);
  return out;
}

std::vector<typecache::CachedDiagnostic> ToCached(const std::vector<DocumentDiagnostic>& list) {
  std::vector<typecache::CachedDiagnostic> out;
  out.reserve(list.size());
  for (const DocumentDiagnostic& d : list) {
    // Filled by position: the order must match CachedDiagnostic's fields, and swapping two
    // neighbours of the same type would still compile.
    out.push_back({d.start.line,
                   d.start.character,
                   d.end.line,
                   d.end.character,
                   d.severity,
                   d.code,
                   d.source,
                   d.message,
                   {d.tags.begin(), d.tags.end()}});
  }
  return out;
}

bool OwnsFileDiagnostics(PublishEnv& env, const workspace::Workspace* workspace,
                         std::string_view path) {
  // With no workspace there is no project to compete for the file, so the caller may publish.
  if (workspace == nullptr) return true;
  // A root found above the opened folder still publishes for the files
  // that lie in the folder.
  if (!env.InWorkspaceFolders(workspace->ProjectRoot()) &&
      (path.empty() || !env.InWorkspaceFolders(path))) {
    return false;
  }
  if (path.empty()) return true;
  const std::string assigned = env.OpenDocumentRoot(path);
  // A file that is not open, or has no assigned root, may be published by any workspace that
  // passed the folder test.
  if (assigned.empty()) return true;
  // Both roots are resolved first, so two spellings of one directory still match.
  return base::ResolvedCanonicalPath(assigned) ==
         base::ResolvedCanonicalPath(workspace->ProjectRoot());
}

void PublishDocumentDiagnostics(PublishEnv& env, const std::shared_ptr<workspace::Workspace>& ws,
                                const DocumentToDiagnose& doc) {
  if (!OwnsFileDiagnostics(env, ws.get(), doc.path)) return;
  if (env.IsDiagnosticsExcluded(doc.path)) {
    // Replaces what the cache held for a file that is now excluded. While the index is pending the
    // cache is left alone, but the client's list is cleared either way.
    if (ws && !IndexPendingWithDependencies(ws.get())) ws->SetDiagnostics(doc.path, {});
    env.Send(doc.uri, {});
    return;
  }
  // Text, tree and syntax errors are borrowed from `doc` and must stay alive until the computation
  // returns.
  DiagnosticsInput in;
  in.workspace = ws.get();
  in.path = doc.path;
  in.text = doc.text;
  in.tree = doc.tree;
  in.syntax_errors = doc.syntax_errors;
  // Both flags shorten the computation alike. They differ below: a `skip_deep` list may still be
  // cached, a `syntax_only` list is not.
  in.skip_deep = doc.skip_deep || doc.syntax_only;
  in.parsed = doc.parsed;
  in.documents = env.OpenDocuments();
  in.other_workspaces = env.RelatedWorkspaces(doc.path, ws.get());
  in.open_workspaces = env.OpenWorkspaces();
  in.timing = doc.timing;
  if (ws) {
    in.config = env.InspectionConfigFor(ws->ProjectRoot());
    in.code_fixes = env.CodeFixSettingsFor(ws->ProjectRoot());
  }
  std::vector<DocumentDiagnostic> list;
  MeasurePhase(doc.timing, kAnalysePhase, [&] { list = ComputeDiagnostics(in); });
  // The document may have moved to another project meanwhile.
  if (!OwnsFileDiagnostics(env, ws.get(), doc.path)) return;
  if (ws && !doc.syntax_only && !IndexPendingWithDependencies(ws.get())) {
    ws->SetDiagnostics(doc.path, ToCached(list));
  }
  MeasurePhase(doc.timing, kPublishPhase, [&] { env.Send(doc.uri, list); });
  if (doc.timing) doc.timing->add_count(static_cast<int>(list.size()));
}

}  // namespace phpq::lsp::diagnostics
