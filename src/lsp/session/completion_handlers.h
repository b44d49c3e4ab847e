#pragma once

// "textDocument/completion": decodes its params, runs completion over the
// projects with the client's label-details capability and answers through
// the server's connection; "completionItem/resolve": the item sent back,
// with its documentation and import.

#include "lsp/projects/projects.h"
#include "lsp/server.h"

namespace phpq::lsp::session {

// Before Serve.
void RegisterCompletionHandlers(Server& server, projects::Projects& projects);

}  // namespace phpq::lsp::session
