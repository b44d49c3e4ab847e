#include "lsp/session/document_handlers.h"

#include "lsp/change_timing.h"
#include "lsp/diagnostics/composer_diagnostics.h"
#include "lsp/document_paths.h"
#include "lsp/log.h"
#include "lsp/marshal.h"
#include "lsp/text_sync.h"
#include "parsecache/parse_text.h"

namespace phpq::lsp::session {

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

void PublishDiagnostics(Server& server, std::string_view uri,
                        const std::vector<diagnostics::DocumentDiagnostic>& list) {
  PublishDiagnosticsParams params;
  params.uri = std::string(uri);
  std::vector<Diagnostic> converted;
  converted.reserve(list.size());
  for (const auto& d : list) converted.push_back(ToProtocol(d));
  params.diagnostics = std::move(converted);
  if (auto failed =
          server.conn().SendNotification(std::string(kPublishDiagnosticsMethod), params)) {
    Log().warn("publishing the diagnostics of {}: {}", uri, failed->message);
  }
}

void PublishDocument(Server& server, const projects::DocumentToPublish& doc) {
  if (!doc.parsed) {
    PublishDiagnostics(server, doc.uri, {});
    return;
  }
  const std::string_view text = doc.parsed->text ? std::string_view(*doc.parsed->text) : "";
  PublishDiagnostics(server, doc.uri,
                     diagnostics::SyntaxErrorDiagnostics(doc.parsed->errors, text));
}

void InstallDocumentPublisher(Server& server, projects::Projects& projects) {
  projects.SetPublisher(
      [&server](const projects::ProjectPtr&, const projects::DocumentToPublish& doc) {
        PublishDocument(server, doc);
      });
}

void SessionDocumentSteps::DiagnoseAndPublish(const projects::ProjectPtr&,
                                              const projects::DocumentToPublish& doc, bool) {
  PublishDocument(server_, doc);
}

void SessionDocumentSteps::PublishEmptyDiagnostics(std::string_view uri) {
  PublishDiagnostics(server_, uri, {});
}

void SessionDocumentSteps::RediagnoseFromDisk(const projects::ProjectPtr& project,
                                              std::string_view uri, std::string_view path) {
  auto text = server_.documents().ReadDocumentText(path);
  if (!text || !*text) return;
  parsecache::ParseOptions options;
  if (project) options.version = project->LexerPHPVersion();
  const parsecache::ParsedFilePtr parsed = parsecache::ParseText(*text, options);
  PublishDiagnostics(server_, uri, diagnostics::SyntaxErrorDiagnostics(parsed->errors, **text));
}

void SessionDocumentSteps::PublishComposerDiagnostics(std::string_view uri, std::string_view path,
                                                      std::string_view text, bool saved) {
  if (!saved) {
    PublishDiagnostics(server_, uri,
                       diagnostics::ComposerDiagnostics(text, false, nullptr, nullptr, {}));
    return;
  }
  // The registry is asked one package after the other; an edit meanwhile
  // publishes its own list, and this one is dropped.
  const uint64_t version = server_.documents().VersionOf(path);
  checks_.Run(
      [this, uri = std::string(uri), path = std::string(path), text = std::string(text), version] {
        auto list = diagnostics::ComposerDiagnostics(text, true, nullptr, &registry_, {});
        if (server_.documents().VersionOf(path) != version) return;
        PublishDiagnostics(server_, uri, list);
      });
}

namespace {

void DidOpen(Server& server, projects::Projects& projects, const Message& message) {
  auto doc = ApplyTextSync(server.documents(), message);
  if (!doc) {
    Log().warn("dropping {}: {}", message.method, doc.error().message);
    return;
  }
  projects.lifecycle().Opened(doc->path, doc->uri);
}

void DidChange(Server& server, projects::Projects& projects, const Message& message) {
  DidChangeTextDocumentParams params;
  if (auto failed = DecodeParams(&message, &params)) {
    Log().warn("dropping {}: {}", message.method, failed->message);
    return;
  }
  // No change changes nothing.
  if (!params.content_changes || params.content_changes->empty()) return;
  std::unique_ptr<DidChangeTiming> timing = StartDidChangeTiming(&server, "", 0);
  base::Result<SyncedDocument> doc;
  MeasurePhase(timing.get(), "apply", [&] { doc = ApplyTextSync(server.documents(), message); });
  if (!doc) {
    Log().warn("dropping {}: {}", message.method, doc.error().message);
    return;
  }
  MeasurePhase(timing.get(), "analyse", [&] { projects.lifecycle().Changed(doc->path, doc->uri); });
  if (timing) {
    timing->set_uri(doc->uri);
    timing->set_version(server.documents().VersionOf(doc->path));
    timing->set_mode("document");
    FinishDidChangeTiming(timing.get());
  }
}

void DidSave(Server& server, projects::Projects& projects, const Message& message) {
  DidSaveTextDocumentParams params;
  if (auto failed = DecodeParams(&message, &params)) {
    Log().warn("dropping {}: {}", message.method, failed->message);
    return;
  }
  const std::string path = UriToPath(params.text_document.uri);
  const bool had_pending = server.documents().IsPending(path);
  auto doc = ApplyTextSync(server.documents(), message);
  if (!doc) return;
  projects.lifecycle().Saved(doc->path, doc->uri, had_pending, std::move(params.text));
}

void DidClose(Server& server, projects::Projects& projects, const Message& message) {
  auto doc = ApplyTextSync(server.documents(), message);
  if (!doc) {
    Log().warn("dropping {}: {}", message.method, doc.error().message);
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
  for (FileEvent& event : params.changes) changes.push_back({std::move(event.uri), event.type});
  projects.lifecycle().WatchedFilesChanged(changes);
}

}  // namespace

void RegisterDocumentHandlers(Server& server, projects::Projects& projects) {
  auto steps = std::make_shared<SessionDocumentSteps>(server);
  projects.lifecycle().SetSteps(steps.get());
  InstallDocumentPublisher(server, projects);
  // Each handler holds the steps, so they live as long as the table.
  server.SetHandler("textDocument/didOpen",
                    [&projects, steps](Server& s, const RequestContext&, const Message& m) {
                      DidOpen(s, projects, m);
                    });
  server.SetHandler("textDocument/didChange",
                    [&projects, steps](Server& s, const RequestContext&, const Message& m) {
                      DidChange(s, projects, m);
                    });
  server.SetHandler("textDocument/didSave",
                    [&projects, steps](Server& s, const RequestContext&, const Message& m) {
                      DidSave(s, projects, m);
                    });
  server.SetHandler("textDocument/didClose",
                    [&projects, steps](Server& s, const RequestContext&, const Message& m) {
                      DidClose(s, projects, m);
                    });
  server.SetHandler("workspace/didChangeWatchedFiles",
                    [&projects, steps](Server&, const RequestContext&, const Message& m) {
                      DidChangeWatchedFiles(projects, m);
                    });
}

}  // namespace phpq::lsp::session
