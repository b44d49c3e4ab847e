/*
 * Answers definition, references, code lens and inlay hint requests over the projects. Most
 * handlers follow one path: decode the params, bundle projects, open documents and stop token into
 * a lookup environment, run the navigation library and send its answer or a cancellation.
 * References and code lenses first offer the request to the template and manifest handlers. The
 * two resolve requests work from the item the editor sends back and touch no project. The inlay
 * hint requests also share a set of document states for the session.
 */
#include "lsp/session/navigation_handlers.h"

#include "lsp/document_paths.h"
#include "lsp/marshal.h"
#include "lsp/navigation/code_lenses.h"
#include "lsp/navigation/definition.h"
#include "lsp/navigation/inlay_hints.h"
#include "lsp/navigation/lens_references.h"
#include "lsp/navigation/references.h"
#include "lsp/rpc_conn.h"
#include "lsp/session/manifest_handlers.h"
#include "lsp/session/template_handlers.h"

namespace phpq::lsp::session {
namespace {

void HandleDefinition(Server& server, projects::Projects& projects, const RequestContext& ctx,
                      const Message& message) {
  TextDocumentPositionParams params;
  // A true value is the error. The reply goes out here, so the handler must return at once.
  if (auto err = DecodeParams(&message, &params)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return;
  }
  // The environment only borrows the projects and the documents; the stop token lets the lookup
  // see a cancellation while it runs.
  const lookups::LookupEnv env{&projects, &server.documents(), ctx.stop};
  const navigation::DefinitionAnswer answer = navigation::FindDefinition(
      env, UriToPath(params.text_document.uri), params.position.line, params.position.character);
  // Covers a lookup that reports itself cancelled as well as a stop requested after it returned.
  // Only one reply may be sent for an id, so the result is dropped.
  if (answer.cancelled || ctx.stop.stop_requested()) {
    server.SendRequestCancelled(message.id);
    return;
  }
  (void)server.conn().SendResultJson(message.id, answer.json);
}

void HandleReferences(Server& server, projects::Projects& projects, const RequestContext& ctx,
                      const Message& message) {
  // Asked before the params are decoded here. True means the request was answered there, and going
  // on would send a second reply.
  if (AnswerTemplateReferences(server, projects, message)) return;
  ReferenceParams params;
  if (auto err = DecodeParams(&message, &params)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return;
  }
  const lookups::LookupEnv env{&projects, &server.documents(), ctx.stop};
  // The editor's includeDeclaration flag is passed on, so the lookup decides whether the
  // declaration itself is listed.
  const navigation::ReferencesAnswer answer =
      navigation::FindReferences(env, UriToPath(params.text_document.uri), params.position.line,
                                 params.position.character, params.context.include_declaration);
  if (answer.cancelled || ctx.stop.stop_requested()) {
    server.SendRequestCancelled(message.id);
    return;
  }
  (void)server.conn().SendResultJson(message.id, answer.json);
}

// Code lenses.

void HandleCodeLens(Server& server, projects::Projects& projects, const RequestContext& ctx,
                    const Message& message) {
  // A manifest's lenses are built from its URI, so such a request never reaches the project lookup
  // below.
  if (AnswerManifestCodeLens(server, message)) return;
  DocumentParams params;
  if (auto err = DecodeParams(&message, &params)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return;
  }
  const lookups::LookupEnv env{&projects, &server.documents(), ctx.stop};
  // Takes the URI as it came, where the definition and references lookups take a path made from
  // it.
  navigation::CodeLensAnswer answer =
      navigation::DocumentCodeLenses(env, server.documents(), params.text_document.uri);
  if (answer.cancelled || ctx.stop.stop_requested()) {
    server.SendRequestCancelled(message.id);
    return;
  }
  (void)server.conn().SendResult(message.id, answer.lenses);
}

// Lenses are sent complete: the lens comes back as it was sent.
void HandleResolveCodeLens(Server& server, const Message& message) {
  // The round trip goes through the CodeLens record, so what returns is what that record can hold
  // of the incoming lens.
  CodeLens lens;
  if (auto err = DecodeParams(&message, &lens)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return;
  }
  (void)server.conn().SendResult(message.id, lens);
}

// A lens click: the declaration's place and what the lens counted.
void HandleCodeLensReferences(Server& server, projects::Projects& projects,
                              const RequestContext& ctx, const Message& message) {
  CodeLensReferencesParams params;
  if (auto err = DecodeParams(&message, &params)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return;
  }
  const lookups::LookupEnv env{&projects, &server.documents(), ctx.stop};
  // The lens is identified by the document, the declaration's name and the badge clicked, with no
  // cursor position, so these three must match what the lens carried when it was sent.
  const navigation::LensReferences answer =
      navigation::LensReferencesFor(env, params.uri, params.fqcn, params.badge);
  (void)server.conn().SendResultJson(message.id, navigation::LensReferencesJson(answer));
}

// Inlay hints.

void HandleInlayHint(Server& server, projects::Projects& projects,
                     navigation::DocumentStates& states, const RequestContext& ctx,
                     const Message& message) {
  InlayHintParams params;
  if (auto err = DecodeParams(&message, &params)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return;
  }
  // A request cancelled while it waited is answered here, before any work on the hints starts.
  if (server.ReplyIfCancelled(ctx, message.id)) return;
  const lookups::LookupEnv env{&projects, &server.documents(), ctx.stop};
  // Only the requested range is asked for. The states are passed by pointer and are common to the
  // inlay hint requests, so work on an edited document can be carried from one request to the
  // next.
  const navigation::InlayHintAnswer answer = navigation::InlayHintsFor(
      env, server.documents(), &states, params.text_document.uri, params.range);
  // The order matters for sending a single reply. When the answer is cancelled, the short circuit
  // skips ReplyIfCancelled and the line below replies. Otherwise ReplyIfCancelled replies itself
  // if a stop was requested, and the inner test stays false.
  if (answer.cancelled || server.ReplyIfCancelled(ctx, message.id)) {
    if (answer.cancelled) server.SendRequestCancelled(message.id);
    return;
  }
  (void)server.conn().SendResult(message.id, answer.hints);
}

// Needs neither projects nor states: the resolved hint is built from the incoming one alone.
void ResolveInlayHint(Server& server, const RequestContext& ctx, const Message& message) {
  InlayHint hint;
  if (auto err = DecodeParams(&message, &hint)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return;
  }
  // The only cancellation check of this handler; once it has passed, the result is sent.
  if (server.ReplyIfCancelled(ctx, message.id)) return;
  (void)server.conn().SendResult(message.id, navigation::BuildResolvedInlayHint(std::move(hint)));
}

}  // namespace

// The handlers capture projects by reference, so it must outlive them.
void RegisterNavigationHandlers(Server& server, projects::Projects& projects) {
  server.SetHandler("textDocument/definition",
                    [&projects](Server& s, const RequestContext& ctx, const Message& message) {
                      HandleDefinition(s, projects, ctx, message);
                    });
  server.SetHandler("textDocument/references",
                    [&projects](Server& s, const RequestContext& ctx, const Message& message) {
                      HandleReferences(s, projects, ctx, message);
                    });
  // Code lenses and their clicks.
  server.SetHandler("textDocument/codeLens",
                    [&projects](Server& s, const RequestContext& ctx, const Message& message) {
                      HandleCodeLens(s, projects, ctx, message);
                    });
  // Captures nothing, since the lens in the request is all the handler needs.
  server.SetHandler("codeLens/resolve",
                    [](Server& s, const RequestContext&, const Message& message) {
                      HandleResolveCodeLens(s, message);
                    });
  server.SetHandler("phpQuenrix/codeLensReferences",
                    [&projects](Server& s, const RequestContext& ctx, const Message& message) {
                      HandleCodeLensReferences(s, projects, ctx, message);
                    });
  // The graphs of edited documents, shared by the requests of the session.
  auto states = std::make_shared<navigation::DocumentStates>();
  // The handler holds its own copy of the states pointer, which keeps them alive after this
  // function returns and lets successive requests see the same object.
  server.SetHandler(
      std::string(kInlayHintMethod),
      [&projects, states](Server& s, const RequestContext& ctx, const Message& message) {
        HandleInlayHint(s, projects, *states, ctx, message);
      });
  server.SetHandler("inlayHint/resolve",
                    [](Server& s, const RequestContext& ctx, const Message& message) {
                      ResolveInlayHint(s, ctx, message);
                    });
}

}  // namespace phpq::lsp::session
