/*
 * Connects the editor's document notifications to the stored texts, the projects' lifecycle and
 * the diagnostics sent back. An open, change, save or close is applied to the document store and
 * then goes either to the template steps or to the project lifecycle, according to the document's
 * kind. One SessionDocumentSteps object, shared by the handlers, the publisher and the workspace
 * jobs, does the diagnosing and publishing. Registration must come before serving, because the
 * handler table is read without a lock.
 */
#include "lsp/session/document_handlers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "base/paths.h"
#include "json/writer.h"
#include "lsp/change_timing.h"
#include "lsp/diagnostics/composer_diagnostics.h"
#include "lsp/diagnostics/workspace_diagnostics_host.h"
#include "lsp/diagnostics/workspace_diagnostics_timing.h"
#include "lsp/document_paths.h"
#include "lsp/formatting/front_texts.h"
#include "lsp/log.h"
#include "lsp/marshal.h"
#include "lsp/navigation/code_lenses.h"
#include "lsp/params.h"
#include "lsp/projects/document_fingerprints.h"
#include "lsp/projects/project_rules.h"
#include "lsp/session/semantic_tokens_handlers.h"
#include "lsp/session/workspace_tool_handlers.h"
#include "lsp/text_sync.h"
#include "parsecache/parse_text.h"

namespace phpq::lsp::session {

// Copies the same data that PublishDiagnosticsMessage writes directly as JSON, so a field added to
// one belongs in the other too.
Diagnostic ToProtocol(const diagnostics::DocumentDiagnostic& d) {
  Diagnostic out;
  out.range.start = {d.start.line, d.start.character};
  out.range.end = {d.end.line, d.end.character};
  out.severity = d.severity;
  out.code.text = d.code;
  out.source = d.source;
  out.message = d.message;
  out.tags = d.tags;
  return out;
}

namespace {

void AppendInt(int64_t value, std::string* out) {
  // 24 bytes hold any int64_t: the longest, -9223372036854775808, takes 20 characters. So to_chars
  // cannot run out of room and ec needs no test.
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out->append(buf, end);
}

void AppendPosition(const diagnostics::DocumentPosition& p, std::string* out) {
  out->append(R"({"line":)");
  AppendInt(p.line, out);
  out->append(R"(,"character":)");
  AppendInt(p.character, out);
  out->push_back('}');
}

}  // namespace

std::string PublishDiagnosticsMessage(std::string_view uri,
                                      const std::vector<diagnostics::DocumentDiagnostic>& list) {
  // The members in the records' order, and only those they write: code,
  // source and tags when set.
  std::string out;
  // An estimate that saves regrowing the string, not a limit: escaping can make a text longer than
  // its size, and append then grows the buffer. A 20-byte uri with one diagnostic of a 10-byte
  // code, 4-byte source, 30-byte message and one tag reserves 148 + 176 = 324 bytes.
  size_t room = 128 + uri.size();
  for (const diagnostics::DocumentDiagnostic& d : list) {
    room += 128 + d.code.size() + d.source.size() + d.message.size() + 4 * d.tags.size();
  }
  out.reserve(room);
  out.append(R"({"jsonrpc":"2.0","method":)");
  json::AppendQuoted(kPublishDiagnosticsMethod, &out);
  out.append(R"(,"params":{"uri":)");
  json::AppendQuoted(uri, &out);
  out.append(R"(,"diagnostics":[)");
  // The comma goes before each item but the first, so an empty list gives "diagnostics":[], which
  // tells the editor to clear what it shows for the uri.
  bool first = true;
  for (const diagnostics::DocumentDiagnostic& d : list) {
    if (!first) out.push_back(',');
    first = false;
    out.append(R"({"range":{"start":)");
    AppendPosition(d.start, &out);
    out.append(R"(,"end":)");
    AppendPosition(d.end, &out);
    out.append(R"(},"severity":)");
    AppendInt(d.severity, &out);
    if (!d.code.empty()) {
      out.append(R"(,"code":)");
      json::AppendQuoted(d.code, &out);
    }
    if (!d.source.empty()) {
      out.append(R"(,"source":)");
      json::AppendQuoted(d.source, &out);
    }
    out.append(R"(,"message":)");
    json::AppendQuoted(d.message, &out);
    if (!d.tags.empty()) {
      out.append(R"(,"tags":[)");
      for (size_t i = 0; i < d.tags.size(); ++i) {
        if (i > 0) out.push_back(',');
        AppendInt(d.tags[i], &out);
      }
      out.push_back(']');
    }
    out.push_back('}');
  }
  // Closes the diagnostics array, then params, then the envelope.
  out.append("]}}");
  return out;
}

void PublishDiagnostics(Server& server, std::string_view uri,
                        const std::vector<diagnostics::DocumentDiagnostic>& list) {
  // Written straight into the frame's body: the same bytes as the records'
  // marshal of the params and then of the envelope around them.
  if (auto failed = server.conn().WriteFrame(PublishDiagnosticsMessage(uri, list))) {
    // A failed write is logged and goes no further: callers get no result and carry on.
    Log().warn("publishing the diagnostics of {}: {}", uri, failed->message);
  }
}

// The callback given with the projects' stop token stops template_timers_, so delayed template
// publishing ends with the projects. It uses that member, which must therefore exist before the
// callback can run. The store may be null; the settings methods then give null or default answers.
SessionDocumentSteps::SessionDocumentSteps(Server& server, projects::Projects& projects,
                                           settings::SettingsStore* store)
    : server_(server),
      projects_(projects),
      store_(store),
      template_timers_(server.timers()),
      stop_timers_(projects.stop_token(), [this] { template_timers_.Stop(); }) {
  Log().info("{}", formatting::kTemplateHandlerReady);
}

// The answer depends on the language id the store holds for the path, so it can differ once the
// document is closed. DidClose asks before closing for that reason.
bool SessionDocumentSteps::IsTemplate(std::string_view path) const {
  return formatting::IsTemplateDocument(server_.documents().LanguageIdOf(path), path);
}

// Serves both opening and changing a template. The semantic tokens are stored at once in both
// cases; the diagnostics go out at once on opening, but through the timers, under the path, after
// a change.
void SessionDocumentSteps::TemplateOpened(const std::string& uri, const std::string& path,
                                          bool changed) {
  const Text text = server_.documents().OpenText(path);
  if (!text) return;
  PutSemanticTokens(server_.documents(), uri, server_.documents().VersionOf(path),
                    formatting::EncodeTemplateSemanticTokens(*text));
  // This may run later from a timer, so it holds its own copies of the uri, the path and the text
  // handle. The project is looked up when it runs, not when it is scheduled.
  auto publish = [this, uri, path, text] {
    const projects::ProjectPtr project = projects_.ProjectFor(path);
    formatting::PublishTemplateDiagnostics(
        project.get(), uri, base::AbsoluteCleanPath(path), *text, nullptr,
        [this](std::string_view u, const auto& list) { PublishDiagnostics(server_, u, list); });
  };
  if (changed) {
    template_timers_.Schedule(path, std::move(publish));
  } else {
    publish();
  }
}

void SessionDocumentSteps::TemplateSaved(const std::string& uri, const std::string& path) {
  // The project may be null. The index step is then skipped, while the diagnostics are still
  // published without a project.
  const projects::ProjectPtr project = projects_.ProjectFor(path);
  // The index reads template files from disk: the saved text is news to it.
  if (project) project->InvalidateTemplateIndex();
  auto text = server_.documents().ReadDocumentText(path);
  // Two cases end here: the read failed, or it succeeded without a text. Nothing is published, so
  // the list sent before stays.
  if (!text || !*text) return;
  formatting::PublishTemplateDiagnostics(
      project.get(), uri, base::AbsoluteCleanPath(path), **text, nullptr,
      [this](std::string_view u, const auto& list) { PublishDiagnostics(server_, u, list); });
}

void SessionDocumentSteps::DiagnoseAndPublish(const projects::ProjectPtr& project,
                                              const projects::DocumentToPublish& doc,
                                              bool syntax_only) {
  // The projects re-diagnose every open document: a template keeps its own.
  if (IsTemplate(doc.key)) {
    if (const Text text = server_.documents().OpenText(doc.key)) {
      formatting::PublishTemplateDiagnostics(
          project.get(), doc.uri, base::AbsoluteCleanPath(doc.key), *text, nullptr,
          [this](std::string_view u, const auto& list) { PublishDiagnostics(server_, u, list); });
    }
    return;
  }
  Diagnose(project, doc, syntax_only);
  // A new parse of a document: its TODO list too.
  if (doc.parsed) projects_.todos().RefreshFileTodos(project, doc.key, doc.uri, doc.parsed);
}

// Builds the diagnosis input from a finished parse. The text and the error list are borrowed from
// doc.parsed, and d.parsed carries the shared parse along with them.
void SessionDocumentSteps::Diagnose(const projects::ProjectPtr& project,
                                    const projects::DocumentToPublish& doc, bool syntax_only) {
  // Without a parse there is nothing to diagnose, and an empty list replaces the one the editor
  // may still show.
  if (!doc.parsed) {
    PublishDiagnostics(server_, doc.uri, {});
    return;
  }
  diagnostics::DocumentToDiagnose d;
  d.uri = doc.uri;
  d.path = base::AbsoluteCleanPath(doc.key);
  d.text = doc.parsed->text ? std::string_view(*doc.parsed->text) : std::string_view{};
  d.tree = doc.parsed->root;
  d.syntax_errors = &doc.parsed->errors;
  d.syntax_only = syntax_only;
  d.timing = doc.timing;
  d.parsed = doc.parsed;
  // Asked only when the parse has errors and there is a project, since a broken text can lack
  // declarations the project still holds for the file. A true answer sets skip_deep for this
  // diagnosis.
  if (project && !doc.parsed->errors.empty()) {
    d.skip_deep =
        projects::WouldDropDeclarations(d.path, *doc.parsed, project->SymbolsForFile(d.path));
  }
  diagnostics::PublishDocumentDiagnostics(*this, project, d);
}

// The caller owns the timing and must be ready for null, as DidChange is.
std::unique_ptr<DidChangeTiming> SessionDocumentSteps::StartChangeTiming(std::string_view uri,
                                                                         uint64_t version) {
  std::unique_ptr<DidChangeTiming> timing =
      StartDidChangeTiming(&server_, std::string(uri), version);
  return timing;
}

void SessionDocumentSteps::PublishEmptyDiagnostics(std::string_view uri) {
  PublishDiagnostics(server_, uri, {});
}

// Gets the text from the store's reader, parses it and runs the same Diagnose as for an open
// document. A file that is not this project's to diagnose, cannot be read or gives no parse keeps
// its present list; an excluded one gets an empty list.
void SessionDocumentSteps::RediagnoseFromDisk(const projects::ProjectPtr& project,
                                              std::string_view uri, std::string_view path) {
  const std::string file = base::AbsoluteCleanPath(path);
  if (!diagnostics::OwnsFileDiagnostics(*this, project.get(), file)) return;
  if (IsDiagnosticsExcluded(file)) {
    // The empty list is recorded in the project only when its index and dependencies are no longer
    // pending, but it is sent to the editor either way.
    if (project && !diagnostics::IndexPendingWithDependencies(project.get())) {
      project->SetDiagnostics(file, {});
    }
    PublishDiagnostics(server_, uri, {});
    return;
  }
  // Null when this file is not being timed; the clock is then never created and the spans below
  // are skipped. Each emplace starts a new clock, so reading, parsing and diagnosing are counted
  // apart.
  diagnostics::FileTiming* timing = diagnostics::CurrentFileTiming();
  std::optional<diagnostics::SpanClock> clock;
  if (timing) clock.emplace();
  auto text = server_.documents().ReadDocumentText(path);
  if (timing) timing->read += clock->Elapsed();
  if (!text || !*text) return;
  if (timing) clock.emplace();
  parsecache::ParseOptions options;
  // Without a project the parser keeps its default version.
  if (project) options.version = project->LexerPHPVersion();
  const parsecache::ParsedFilePtr parsed = parsecache::ParseText(**text, options);
  if (timing) timing->parse += clock->Elapsed();
  if (!parsed) return;
  if (timing) clock.emplace();
  // A closed file's TODO list is the workspace's (or the watched change's)
  // to send.
  Diagnose(project, {file, std::string(uri), parsed->text, parsed, 0}, false);
  if (timing) timing->diagnose += clock->Elapsed();
}

bool SessionDocumentSteps::InWorkspaceFolders(std::string_view path) {
  const std::vector<std::string> folders = projects_.WorkspaceFolders();
  // No folders means no restriction, so each path counts as inside.
  if (folders.empty()) return true;
  // The path and the folders both go through FolderKey, so they are compared in the same form.
  const std::string cleaned = settings::FolderKey(path);
  for (const std::string& folder : folders) {
    const std::string key = settings::FolderKey(folder);
    if (projects::SameOrUnder(cleaned, key)) return true;
  }
  // The stub directory counts as inside even when no workspace folder holds it. An empty name
  // means there is none, and the answer is then false.
  const std::string stubs = projects_.StubDirectory();
  return !stubs.empty() && projects::SameOrUnder(cleaned, settings::FolderKey(stubs));
}

std::string SessionDocumentSteps::OpenDocumentRoot(std::string_view path) {
  // The root is asked for only when the store has a key for the path; otherwise the answer is the
  // empty string.
  if (server_.documents().DocumentKey(path).empty()) return {};
  return server_.documents().ProjectRootOf(path);
}

DocumentStore* SessionDocumentSteps::OpenDocuments() { return &server_.documents(); }

// The caller has a bare pointer, so the registry is walked to find the shared project behind it.
// If it is found, that project's search scope is the result; if not, the projects containing the
// path are. The given workspace is removed at the end, leaving only the others.
std::vector<std::shared_ptr<workspace::Workspace>> SessionDocumentSteps::RelatedWorkspaces(
    std::string_view path, const workspace::Workspace* workspace) {
  projects::ProjectPtr project;
  projects_.registry().ForEach([&](const projects::ProjectPtr& p) {
    if (p.get() == workspace) project = p;
  });
  std::vector<std::shared_ptr<workspace::Workspace>> out =
      project ? projects_.SearchScope(path, project) : projects_.ProjectsContaining(path);
  std::erase_if(out, [&](const auto& p) { return p.get() == workspace; });
  return out;
}

const projects::Registry* SessionDocumentSteps::OpenWorkspaces() { return &projects_.registry(); }

bool SessionDocumentSteps::IsDiagnosticsExcluded(std::string_view path) {
  return projects_.IsExcludedLibraryFile(path);
}

std::shared_ptr<const inspect::InspectionSettings> SessionDocumentSteps::InspectionConfigFor(
    std::string_view root) {
  // Null when the session has no settings store.
  return store_ ? store_->InspectionConfigFor(root) : nullptr;
}

diagnostics::CodeFixSwitch SessionDocumentSteps::CodeFixSettingsFor(std::string_view root) {
  if (!store_) return {};
  settings::CodeFixSettings fixes = store_->CodeFixSettingsFor(root);
  // An unset switch counts as false, so with a store the fixes need an explicit yes. The list is
  // moved out of a local value that is not used again.
  return {fixes.enabled.value_or(false), std::move(fixes.disabled_fixes)};
}

void SessionDocumentSteps::Send(std::string_view uri,
                                const std::vector<diagnostics::DocumentDiagnostic>& list) {
  // If this runs while RediagnoseFromDisk is timing Diagnose, the time spent here is counted in
  // both the publish and the diagnose span, so the two must not be added up.
  diagnostics::FileTiming* timing = diagnostics::CurrentFileTiming();
  std::optional<diagnostics::SpanClock> clock;
  if (timing) clock.emplace();
  PublishDiagnostics(server_, uri, list);
  if (timing) timing->publish += clock->Elapsed();
}

inline constexpr std::string_view kCodeLensRefreshMethod = "workspace/codeLens/refresh";

void SessionDocumentSteps::RefreshCodeLenses() {
  // The request goes only to an editor that announced support for it.
  if (!server_.client().code_lens_refresh_support) return;
  if (auto failed = server_.SendRequestToClient(std::string(kCodeLensRefreshMethod))) {
    Log().warn("asking the editor to refresh its code lenses: {}", failed->message);
  }
}

void SessionDocumentSteps::PrecomputeCodeLenses(const projects::ProjectPtr& project,
                                                const std::string& path, const std::string& uri) {
  // The empty stop token can never be stopped: this work belongs to no request that could be
  // cancelled.
  const lookups::LookupEnv env{&projects_, &server_.documents(), {}};
  navigation::PrecomputeCodeLenses(env, server_.documents(), project, path, uri);
}

void SessionDocumentSteps::PublishComposerDiagnostics(std::string_view uri, std::string_view path,
                                                      std::string_view text, bool saved) {
  // An unsaved edit is checked at once without the registry. Only a save goes on to the registry
  // checks, which run as a task in checks_.
  if (!saved) {
    PublishDiagnostics(server_, uri,
                       diagnostics::ComposerDiagnostics(text, false, nullptr, nullptr, {}));
    return;
  }
  // The registry is asked one package after the other; an edit meanwhile
  // publishes its own list, and this one is dropped.
  const uint64_t version = server_.documents().VersionOf(path);
  // The task can outlive this call, so the views are copied into strings; captured as views, they
  // could dangle.
  checks_.Run(
      [this, uri = std::string(uri), path = std::string(path), text = std::string(text), version] {
        auto list = diagnostics::ComposerDiagnostics(text, true, nullptr, &registry_, {});
        // Compared after the checks, not before: if the version was 7 when captured and an edit
        // made it 8 meanwhile, this list describes the old text.
        if (server_.documents().VersionOf(path) != version) return;
        PublishDiagnostics(server_, uri, list);
      });
}

void SessionDocumentSteps::RefreshSemanticTokens(std::string_view uri, uint64_t version,
                                                 std::string_view text, int php_version) {
  // The store is refreshed before the editor is told, because the editor reacts by asking for the
  // tokens again. The session:: prefix is needed, as the bare name would find this method itself.
  session::RefreshSemanticTokens(server_.documents(), uri, version, text, php_version);
  if (!server_.client().semantic_tokens_refresh_support) return;
  if (auto failed = server_.SendRequestToClient(std::string(kSemanticTokensRefreshMethod))) {
    Log().warn("asking the editor to refresh its semantic tokens: {}", failed->message);
  }
}

void SessionDocumentSteps::PublishFileTests(const projects::ProjectPtr& project,
                                            const projects::DocumentToPublish& doc) {
  // Without a parse no tests are sent, not even an empty list.
  if (!doc.parsed) return;
  session::PublishFileTests(server_, tests_, project.get(), doc.key, doc.uri, *doc.parsed);
}

void SessionDocumentSteps::RefreshFileTests(const projects::ProjectPtr& project,
                                            std::string_view uri, std::string_view path) {
  // The free function takes the path before the uri, the reverse of this method. Both are strings,
  // so a swap would still compile.
  session::RefreshFileTests(server_, tests_, project.get(), std::string(path), std::string(uri));
}

namespace {

void DidOpen(Server& server, projects::Projects& projects, SessionDocumentSteps& steps,
             const Message& message) {
  auto doc = ApplyTextSync(server.documents(), message);
  if (!doc) {
    // A notification has no reply that could carry the error, so a log line is all that is left of
    // a dropped one.
    Log().warn("dropping {}: {}", message.method, doc.error().message);
    return;
  }
  // A template never reaches the project lifecycle from here; the steps handle it alone.
  if (steps.IsTemplate(doc->path)) {
    steps.TemplateOpened(doc->uri, doc->path, false);
    return;
  }
  projects.lifecycle().Opened(doc->path, doc->uri);
}

void DidChange(Server& server, projects::Projects& projects, SessionDocumentSteps& steps,
               const Message& message) {
  // Decoded here only to see whether there are changes; ApplyTextSync gets the whole message
  // again.
  DidChangeTextDocumentParams params;
  if (auto failed = DecodeParams(&message, &params)) {
    Log().warn("dropping {}: {}", message.method, failed->message);
    return;
  }
  // No change changes nothing.
  if (!params.content_changes || params.content_changes->empty()) return;
  // Started before the text is applied so that this phase is measured too. The uri and version are
  // passed blank and filled in at the end, when the synced document is known.
  std::unique_ptr<DidChangeTiming> timing = StartDidChangeTiming(&server, "", 0);
  base::Result<SyncedDocument> doc;
  // The lambda sets doc, which the test below reads, so MeasurePhase has to run it even when the
  // timing is null.
  MeasurePhase(timing.get(), "apply", [&] { doc = ApplyTextSync(server.documents(), message); });
  if (!doc) {
    Log().warn("dropping {}: {}", message.method, doc.error().message);
    return;
  }
  if (steps.IsTemplate(doc->path)) {
    steps.TemplateOpened(doc->uri, doc->path, true);
    return;
  }
  MeasurePhase(timing.get(), "analyse", [&] { projects.lifecycle().Changed(doc->path, doc->uri); });
  if (timing) {
    timing->set_uri(doc->uri);
    // Read after the sync, so it is the version this change produced.
    timing->set_version(server.documents().VersionOf(doc->path));
    timing->set_mode("document");
    FinishDidChangeTiming(timing.get());
  }
}

void DidSave(Server& server, projects::Projects& projects, SessionDocumentSteps& steps,
             const Message& message) {
  DidSaveTextDocumentParams params;
  if (auto failed = DecodeParams(&message, &params)) {
    Log().warn("dropping {}: {}", message.method, failed->message);
    return;
  }
  const std::string path = UriToPath(params.text_document.uri);
  // Read before ApplyTextSync touches the store, so that Saved learns the state from before this
  // save.
  const bool had_pending = server.documents().IsPending(path);
  auto doc = ApplyTextSync(server.documents(), message);
  if (!doc) return;
  if (steps.IsTemplate(doc->path)) {
    steps.TemplateSaved(doc->uri, doc->path);
    return;
  }
  projects.lifecycle().Saved(doc->path, doc->uri, had_pending, std::move(params.text));
}

void DidClose(Server& server, projects::Projects& projects, SessionDocumentSteps& steps,
              const Message& message) {
  // Asked before the store forgets the document's language.
  DocumentParams params;
  // A failed decode is not reported here. The path stays empty, the document counts as no
  // template, and ApplyTextSync gets the same message and decides whether it is dropped.
  const bool decoded = !DecodeParams(&message, &params);
  const std::string path = decoded ? UriToPath(params.text_document.uri) : std::string();
  const bool is_template = decoded && steps.IsTemplate(path);
  auto doc = ApplyTextSync(server.documents(), message);
  if (!doc) {
    Log().warn("dropping {}: {}", message.method, doc.error().message);
    return;
  }
  if (is_template) {
    steps.TemplateClosed(doc->path);
    return;
  }
  projects.lifecycle().Closed(doc->path, doc->uri);
}

void DidChangeWatchedFiles(projects::Projects& projects, const Message& message) {
  DidChangeWatchedFilesParams params;
  if (auto failed = DecodeParams(&message, &params)) {
    Log().warn("dropping {}: {}", message.method, failed->message);
    return;
  }
  std::vector<projects::WatchedFileChange> changes;
  changes.reserve(params.changes.size());
  // The uris are moved, not copied, as params is not used again.
  for (FileEvent& event : params.changes) changes.push_back({std::move(event.uri), event.type});
  projects.lifecycle().WatchedFilesChanged(changes);
}

}  // namespace

std::shared_ptr<diagnostics::ProjectWorkspaceJobs> NewWorkspaceJobs(
    Server& server, projects::Projects& projects, std::shared_ptr<SessionDocumentSteps> steps) {
  // Moving a shared_ptr leaves its object in place, so s still refers to the steps after the
  // pointer is handed over. The jobs get s in two roles and the pointer as well, which keeps both
  // references valid.
  SessionDocumentSteps& s = *steps;
  return std::make_shared<diagnostics::ProjectWorkspaceJobs>(
      projects, server.documents(), s, s, std::move(steps),
      [&server](const projects::ProjectPtr& project, std::string_view uri, std::string_view path,
                std::string_view text) {
        formatting::PublishTemplateDiagnostics(project.get(), uri, path, text, nullptr,
                                               [&server](std::string_view u, const auto& list) {
                                                 PublishDiagnostics(server, u, list);
                                               });
      });
}

void RegisterDocumentHandlers(Server& server, projects::Projects& projects,
                              settings::SettingsStore* store) {
  auto steps = std::make_shared<SessionDocumentSteps>(server, projects, store);
  // The lifecycle gets a bare pointer and does not own the steps. The shared copies in the
  // publisher and the handlers keep the object alive for it.
  projects.lifecycle().SetSteps(steps.get());
  // After each load: the workspace diagnostics job.
  projects.SetWorkspaceJobs(NewWorkspaceJobs(server, projects, steps));
  // A refreshed document is published as a changed one.
  projects.SetPublisher(
      [steps](const projects::ProjectPtr& project, const projects::DocumentToPublish& doc) {
        // The false asks for the full diagnosis, not the syntax errors alone.
        steps->DiagnoseAndPublish(project, doc, false);
      });
  // Each handler holds the steps, so they live as long as the table.
  server.SetHandler("textDocument/didOpen",
                    [&projects, steps](Server& s, const RequestContext&, const Message& m) {
                      DidOpen(s, projects, *steps, m);
                    });
  server.SetHandler("textDocument/didChange",
                    [&projects, steps](Server& s, const RequestContext&, const Message& m) {
                      DidChange(s, projects, *steps, m);
                    });
  server.SetHandler("textDocument/didSave",
                    [&projects, steps](Server& s, const RequestContext&, const Message& m) {
                      DidSave(s, projects, *steps, m);
                    });
  server.SetHandler("textDocument/didClose",
                    [&projects, steps](Server& s, const RequestContext&, const Message& m) {
                      DidClose(s, projects, *steps, m);
                    });
  server.SetHandler("workspace/didChangeWatchedFiles",
                    [&projects, steps](Server&, const RequestContext&, const Message& m) {
                      DidChangeWatchedFiles(projects, m);
                    });
}

}  // namespace phpq::lsp::session
