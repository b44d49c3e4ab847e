#pragma once

// The code-action request: decodes its params, asks the code-action
// library for the list and sends it as a JSON array.

#include "lsp/projects/projects.h"
#include "lsp/server.h"

namespace phpq::lsp::session {

// "textDocument/codeAction". Before Serve.
void RegisterCodeActionHandlers(Server& server, projects::Projects& projects);

}  // namespace phpq::lsp::session
