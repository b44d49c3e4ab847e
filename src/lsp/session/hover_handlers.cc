/*
 * Answers hover requests, first as a Composer manifest and otherwise by a lookup over the
 * projects. The lookup runs under the current session settings, and each request gets one reply:
 * an error, a cancellation or the hover.
 */
#include "lsp/session/hover_handlers.h"

#include "lsp/document_paths.h"
#include "lsp/hover/hover.h"
#include "lsp/marshal.h"
#include "lsp/rpc_conn.h"
#include "lsp/session/manifest_handlers.h"

namespace phpq::lsp::session {
namespace {

void HandleHover(Server& server, projects::Projects& projects, settings::SettingsStore* store,
                 const RequestContext& ctx, const Message& message) {
  // True means a reply has already gone out, so carrying on would answer the same id twice.
  if (AnswerManifestHover(server, ctx, message)) return;
  TextDocumentPositionParams params;
  if (auto err = DecodeParams(&message, &params)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return;
  }
  hover::HoverOptions options;
  if (store != nullptr) {
    // The default options stand when there is no store or it has no current settings.
    if (const settings::SettingsPtr current = store->Current())
      options.diagnostic_fallback = current->hover_diagnostic_fallback;
  }
  const lookups::LookupEnv env{&projects, &server.documents(), ctx.stop};
  const hover::HoverAnswer answer =
      hover::FindHover(env, UriToPath(params.text_document.uri), params.position.line,
                       params.position.character, options);
  // A stop requested after the lookup returned still turns the reply into a cancellation.
  if (answer.cancelled || ctx.stop.stop_requested()) {
    server.SendRequestCancelled(message.id);
    return;
  }
  (void)server.conn().SendResultJson(message.id, hover::HoverAnswerJson(answer));
}

}  // namespace

void RegisterHoverHandlers(Server& server, projects::Projects& projects,
                           settings::SettingsStore* store) {
  // Projects are captured by reference and the store as a plain pointer, so both must outlive the
  // handler.
  server.SetHandler("textDocument/hover", [&projects, store](Server& s, const RequestContext& ctx,
                                                             const Message& message) {
    HandleHover(s, projects, store, ctx, message);
  });
}

}  // namespace phpq::lsp::session
