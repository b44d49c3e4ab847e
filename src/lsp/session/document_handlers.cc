#include "lsp/session/document_handlers.h"

#include "lsp/log.h"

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

}  // namespace phpq::lsp::session
