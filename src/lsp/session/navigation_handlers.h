#pragma once

// The navigation requests: each decodes its params, runs the navigation
// library over the projects and answers through the server's connection.

#include "lsp/projects/projects.h"
#include "lsp/server.h"

namespace phpq::lsp::session {

// "textDocument/definition", "textDocument/references", "textDocument/codeLens",
// "codeLens/resolve", "phpQuenrix/codeLensReferences", "textDocument/inlayHint"
// and "inlayHint/resolve". Before Serve.
void RegisterNavigationHandlers(Server& server, projects::Projects& projects);

}  // namespace phpq::lsp::session
