#pragma once

// The document notifications and what they send back: the projects'
// documents published to the editor ("textDocument/publishDiagnostics"),
// and the handlers of the open, change, save, close and watched-file
// notifications, which keep the store in step and hand on to the
// projects' document lifecycle.

#include <string_view>
#include <vector>

#include "lsp/diagnostics/document_diagnostic.h"
#include "lsp/projects/projects.h"
#include "lsp/server.h"

namespace phpq::lsp::session {

inline constexpr std::string_view kPublishDiagnosticsMethod = "textDocument/publishDiagnostics";

Diagnostic ToProtocol(const diagnostics::DocumentDiagnostic& d);
// Always a list, empty to clear.
void PublishDiagnostics(Server& server, std::string_view uri,
                        const std::vector<diagnostics::DocumentDiagnostic>& list);

// The diagnostics a re-analysed document gets until the inspections are
// published: its syntax errors (none without a parse).
void PublishDocument(Server& server, const projects::DocumentToPublish& doc);

// Sets the projects' publisher to PublishDocument. Before serving.
void InstallDocumentPublisher(Server& server, projects::Projects& projects);

}  // namespace phpq::lsp::session
