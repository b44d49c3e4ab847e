#pragma once

// "textDocument/hover": decodes its params, runs the hover library over the
// projects with the session's hover settings and answers through the
// server's connection.

#include "lsp/projects/projects.h"
#include "lsp/server.h"
#include "lsp/settings/session_settings.h"

namespace phpq::lsp::session {

// `store` may be null: the default settings. Before Serve.
void RegisterHoverHandlers(Server& server, projects::Projects& projects,
                           settings::SettingsStore* store);

}  // namespace phpq::lsp::session
