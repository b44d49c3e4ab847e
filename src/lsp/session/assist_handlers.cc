/*
 * Turns two editor requests about one document, for its symbols and for the signature at a
 * position, into lookups and sends back what they find. Each handler decodes its params, answers
 * kInvalidParams and stops if that fails, and otherwise builds a LookupEnv from the projects, the
 * open documents and the request's stop token. The registered lambdas hold the projects by
 * reference, so the projects must outlive the server's handler table.
 */
#include "lsp/session/assist_handlers.h"

#include "lsp/document_paths.h"
#include "lsp/marshal.h"
#include "lsp/navigation/document_symbols.h"
#include "lsp/navigation/signature_help.h"
#include "lsp/params.h"
#include "lsp/rpc_conn.h"

namespace phpq::lsp::session {
namespace {

void HandleDocumentSymbol(Server& server, projects::Projects& projects, const RequestContext& ctx,
                          const Message& message) {
  DocumentParams params;
  if (auto err = DecodeParams(&message, &params)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return;
  }
  const lookups::LookupEnv env{&projects, &server.documents(), ctx.stop};
  const navigation::DocumentSymbolsAnswer answer =
      navigation::DocumentSymbolsOf(env, server.documents(), params.text_document.uri);
  (void)server.conn().SendResult(message.id, answer.symbols);
}

void HandleSignatureHelp(Server& server, projects::Projects& projects, const RequestContext& ctx,
                         const Message& message) {
  SignatureHelpParams params;
  if (auto err = DecodeParams(&message, &params)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return;
  }
  const lookups::LookupEnv env{&projects, &server.documents(), ctx.stop};
  const navigation::SignatureHelpAnswer answer = navigation::FindSignatureHelp(
      env, UriToPath(params.text_document.uri), params.position.line, params.position.character);
  // Both tests are needed: the lookup may report that it gave up, or the token may be stopped
  // after the lookup had finished. Either way the request gets one reply, the cancelled one, and
  // no result.
  if (answer.cancelled || ctx.stop.stop_requested()) {
    server.SendRequestCancelled(message.id);
    return;
  }
  (void)server.conn().SendResultJson(message.id, navigation::SignatureHelpJson(answer));
}

}  // namespace

void RegisterAssistHandlers(Server& server, projects::Projects& projects) {
  server.SetHandler("textDocument/documentSymbol",
                    [&projects](Server& s, const RequestContext& ctx, const Message& message) {
                      HandleDocumentSymbol(s, projects, ctx, message);
                    });
  server.SetHandler("textDocument/signatureHelp",
                    [&projects](Server& s, const RequestContext& ctx, const Message& message) {
                      HandleSignatureHelp(s, projects, ctx, message);
                    });
}

}  // namespace phpq::lsp::session
