#pragma once

// The five formatting requests: each decodes its params, builds the
// document's settings, runs the formatting library and answers with text
// edits (a warning goes to the editor as a message).

#include "lsp/projects/projects.h"
#include "lsp/server.h"

namespace phpq::lsp::session {

inline constexpr std::string_view kShowMessageMethod = "window/showMessage";
inline constexpr int kWarningMessageType = 2;

// "textDocument/formatting", "textDocument/rangeFormatting",
// "textDocument/onTypeFormatting", "phpQuenrix/htmlFormatting" and
// "phpQuenrix/htmlRangeFormatting". Before Serve.
void RegisterFormattingHandlers(Server& server, projects::Projects& projects);

}  // namespace phpq::lsp::session
