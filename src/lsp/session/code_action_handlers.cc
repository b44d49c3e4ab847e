/*
 * Answers code-action requests in two stages: the manifest helper gets the message first, and only
 * when it declines are the params decoded and the code-action library asked. The projects are
 * captured by reference, so they must outlive the handler table.
 */
#include "lsp/session/code_action_handlers.h"

#include "lsp/codec.h"
#include "lsp/diagnostics/code_actions.h"
#include "lsp/rpc_conn.h"
#include "lsp/session/manifest_handlers.h"

namespace phpq::lsp::session {
namespace {

void HandleCodeAction(Server& server, projects::Projects& projects, const RequestContext& ctx,
                      const Message& message) {
  // composer.json has quick fixes of its own.
  if (AnswerManifestCodeActions(server, message)) return;
  CodeActionParams params;
  // A failed decode gets an error reply and returns at once, so the library never works on
  // half-filled params.
  if (auto err = DecodeParams(&message, &params)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return;
  }
  const lookups::LookupEnv env{&projects, &server.documents(), ctx.stop};
  const std::vector<CodeAction> actions =
      diagnostics::CodeActionsFor(env, &server.documents(), params);
  (void)server.conn().SendResultJson(message.id, diagnostics::CodeActionsJson(actions));
}

}  // namespace

void RegisterCodeActionHandlers(Server& server, projects::Projects& projects) {
  server.SetHandler("textDocument/codeAction",
                    [&projects](Server& s, const RequestContext& ctx, const Message& message) {
                      HandleCodeAction(s, projects, ctx, message);
                    });
}

}  // namespace phpq::lsp::session
