#pragma once

// "textDocument/documentSymbol", "textDocument/signatureHelp" and
// "completionItem/resolve": decode their params, run the feature libraries
// over the projects and answer through the server's connection.

#include "lsp/projects/projects.h"
#include "lsp/server.h"

namespace phpq::lsp::session {

// Before Serve.
void RegisterAssistHandlers(Server& server, projects::Projects& projects);

}  // namespace phpq::lsp::session
