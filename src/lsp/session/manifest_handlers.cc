/*
 * Answers completion, hover, code lens and code action requests whose document is a Composer
 * manifest. Each function first tests the document's URI and returns false, with nothing sent,
 * when it belongs to the ordinary handler. After that test it returns true on each path, because a
 * result, an error or a cancellation has been sent.
 */
#include "lsp/session/manifest_handlers.h"

#include "lsp/document_paths.h"
#include "lsp/formatting/composer_front.h"
#include "lsp/marshal.h"
#include "lsp/params.h"
#include "lsp/rpc_conn.h"
#include "lsp/text_positions.h"

namespace phpq::lsp::session {
namespace {

// The document of the request, read without the rest of its params.
bool IsManifestRequest(const Message& message) {
  DocumentParams params;
  // Undecodable params count as no manifest, so the ordinary handler gets the request and reports
  // the error itself.
  if (DecodeParams(&message, &params)) return false;
  return formatting::IsComposerManifest(params.text_document.uri);
}

// Unlike the test above, a failure here sends the error reply, which is why callers return true on
// it.
template <class Params>
bool Decode(Server& server, const Message& message, Params* params) {
  if (auto err = DecodeParams(&message, params)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return false;
  }
  return true;
}

}  // namespace

bool AnswerManifestCompletion(Server& server, const RequestContext& ctx, const Message& message) {
  if (!IsManifestRequest(message)) return false;
  TextDocumentPositionParams params;
  if (!Decode(server, message, &params)) return true;
  CompletionList list;
  // Makes the item list present but empty, so that a manifest with no open text is answered with
  // an empty list and not a missing one.
  list.items.emplace();
  // Reads a copy of the open document's text, which later edits cannot change while the completion
  // is worked out.
  const std::optional<std::string> text =
      server.documents().OpenTextCopy(UriToPath(params.text_document.uri));
  if (text && !text->empty()) {
    const formatting::RegistryAccess access{&formatting::ManifestRegistry(), ctx.stop};
    list = formatting::ComposerCompletion(
        access, *text, OffsetAt(*text, params.position.line, params.position.character));
  }
  // Checked after the lookup, which may take time on the registry; when it returns true the
  // cancelled reply has been sent.
  if (server.ReplyIfCancelled(ctx, message.id)) return true;
  (void)server.conn().SendResult(message.id, list);
  return true;
}

bool AnswerManifestHover(Server& server, const RequestContext& ctx, const Message& message) {
  if (!IsManifestRequest(message)) return false;
  TextDocumentPositionParams params;
  if (!Decode(server, message, &params)) return true;
  // Stays empty when the text is missing or there is nothing to show, and is sent as the result
  // all the same.
  std::optional<HoverResult> hover;
  const std::optional<std::string> text =
      server.documents().OpenTextCopy(UriToPath(params.text_document.uri));
  if (text && !text->empty()) {
    const formatting::RegistryAccess access{&formatting::ManifestRegistry(), ctx.stop};
    if (std::optional<std::string> md = formatting::ComposerHover(
            access, *text, OffsetAt(*text, params.position.line, params.position.character))) {
      hover = HoverResult{{"markdown", std::move(*md)}, std::nullopt};
    }
  }
  if (server.ReplyIfCancelled(ctx, message.id)) return true;
  (void)server.conn().SendResult(message.id, hover);
  return true;
}

// Works from the URI alone: the text is not read and no registry access is passed.
bool AnswerManifestCodeLens(Server& server, const Message& message) {
  if (!IsManifestRequest(message)) return false;
  DocumentParams params;
  if (!Decode(server, message, &params)) return true;
  (void)server.conn().SendResult(message.id,
                                 formatting::ComposerCodeLenses(params.text_document.uri));
  return true;
}

// The actions are built from the diagnostics the editor sends in the request's context, not from a
// new check of the manifest.
bool AnswerManifestCodeActions(Server& server, const Message& message) {
  if (!IsManifestRequest(message)) return false;
  CodeActionParams params;
  if (!Decode(server, message, &params)) return true;
  (void)server.conn().SendResult(
      message.id,
      formatting::ComposerCodeActions(params.text_document.uri, params.context.diagnostics));
  return true;
}

}  // namespace phpq::lsp::session
