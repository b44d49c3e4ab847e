#pragma once

// The rename requests: each decodes its params, asks the rename library for
// the answer and sends it as the protocol's JSON.

#include <string>

#include "lsp/diagnostics/rename_request.h"
#include "lsp/projects/projects.h"
#include "lsp/server.h"

namespace phpq::lsp::session {

// "textDocument/prepareRename" and "textDocument/rename". Before Serve.
void RegisterRenameHandlers(Server& server, projects::Projects& projects);

// The result JSON of an answer that is no error: null, the prepare result
// {"range","placeholder"} or the workspace edit.
std::string RenameResultJson(const diagnostics::RenameAnswer& answer);

}  // namespace phpq::lsp::session
