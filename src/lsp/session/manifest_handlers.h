#pragma once

// The Composer manifest's share of completion, hover, code lenses and code
// actions: the ordinary handlers ask first and stop when a manifest was
// answered here.

#include "lsp/server.h"

namespace phpq::lsp::session {

// Each answers the request and returns true when its document is a
// Composer manifest; false leaves the request to the caller.
bool AnswerManifestCompletion(Server& server, const RequestContext& ctx, const Message& message);
bool AnswerManifestHover(Server& server, const RequestContext& ctx, const Message& message);
bool AnswerManifestCodeLens(Server& server, const Message& message);
bool AnswerManifestCodeActions(Server& server, const Message& message);

}  // namespace phpq::lsp::session
