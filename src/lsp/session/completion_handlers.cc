/*
 * Answers completion requests and fills in single completion items. A completion message is
 * offered first to the manifest helper, then to the template helper, and only if both decline does
 * completion over the projects run. Resolving takes back an item the editor was given and returns
 * it completed. The handlers keep no state between requests; they work on the projects captured by
 * reference at registration, which must outlive the handler table.
 */
#include "lsp/session/completion_handlers.h"

#include "lsp/completion/completion.h"
#include "lsp/completion/completion_resolve.h"
#include "lsp/document_paths.h"
#include "lsp/marshal.h"
#include "lsp/rpc_conn.h"
#include "lsp/session/manifest_handlers.h"
#include "lsp/session/template_handlers.h"

namespace phpq::lsp::session {
namespace {

void HandleCompletion(Server& server, projects::Projects& projects, const RequestContext& ctx,
                      const Message& message) {
  // The order decides who answers: the first helper to return true ends the request here, so the
  // general path below never adds a second reply.
  if (AnswerManifestCompletion(server, ctx, message)) return;
  if (AnswerTemplateCompletion(server, projects, ctx, message)) return;
  CompletionParams params;
  if (auto err = DecodeParams(&message, &params)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return;
  }
  const lookups::LookupEnv env{&projects, &server.documents(), ctx.stop};
  const completion::CompletionAnswer answer = completion::FindCompletion(
      env, params.text_document.uri, UriToPath(params.text_document.uri), params.position.line,
      params.position.character, params.context, server.client().label_details_support);
  // A cancelled search is answered as cancelled, not with whatever part of the list it had
  // gathered.
  if (answer.cancelled) {
    server.SendRequestCancelled(message.id);
    return;
  }
  (void)server.conn().SendResultJson(message.id, completion::CompletionListJson(answer.list));
}

// The item as sent, with its documentation and import; no params give the
// zero item.
void HandleCompletionResolve(Server& server, projects::Projects& projects,
                             const RequestContext& ctx, const Message& message) {
  CompletionItem item;
  if (auto err = DecodeParams(&message, &item)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return;
  }
  const lookups::LookupEnv env{&projects, &server.documents(), ctx.stop};
  (void)server.conn().SendResult(message.id,
                                 completion::ResolveCompletionItem(env, std::move(item)));
}

}  // namespace

void RegisterCompletionHandlers(Server& server, projects::Projects& projects) {
  server.SetHandler("textDocument/completion",
                    [&projects](Server& s, const RequestContext& ctx, const Message& message) {
                      HandleCompletion(s, projects, ctx, message);
                    });
  server.SetHandler("completionItem/resolve",
                    [&projects](Server& s, const RequestContext& ctx, const Message& message) {
                      HandleCompletionResolve(s, projects, ctx, message);
                    });
}

}  // namespace phpq::lsp::session
