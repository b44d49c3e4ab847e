#pragma once

// The template documents' share of completion, prepareRename and rename:
// the ordinary handlers ask first and stop when a template was answered
// here.

#include "lsp/projects/projects.h"
#include "lsp/server.h"

namespace phpq::lsp::session {

// The code prepareRename answers with when a template holds no name there.
inline constexpr int64_t kRenameRefused = -32803;

// Only a document the editor opened as a Tessary template (the suffix
// alone does not count for completion).
bool AnswerTemplateCompletion(Server& server, projects::Projects& projects,
                              const RequestContext& ctx, const Message& message);
bool AnswerTemplatePrepareRename(Server& server, projects::Projects& projects,
                                 const Message& message);
bool AnswerTemplateRename(Server& server, projects::Projects& projects, const Message& message);
// Asked by the references request before its own search.
bool AnswerTemplateReferences(Server& server, projects::Projects& projects, const Message& message);

}  // namespace phpq::lsp::session
