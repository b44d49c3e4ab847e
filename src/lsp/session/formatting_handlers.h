#pragma once

// The five formatting requests: each decodes its params, builds the
// document's settings, runs the formatting library and answers with text
// edits (a warning goes to the editor as a message).

#include "format/formatconfig/formatting_store.h"
#include "lsp/projects/projects.h"
#include "lsp/server.h"

namespace phpq::lsp::session {

inline constexpr std::string_view kShowMessageMethod = "window/showMessage";
inline constexpr int kWarningMessageType = 2;

// "textDocument/formatting", "textDocument/rangeFormatting",
// "textDocument/onTypeFormatting", "phpQuenrix/htmlFormatting" and
// "phpQuenrix/htmlRangeFormatting", reading the stored formatting
// configuration from `store`. Before Serve; both outlive serving.
void RegisterFormattingHandlers(Server& server, projects::Projects& projects,
                                format::FormattingStore& store);

}  // namespace phpq::lsp::session
