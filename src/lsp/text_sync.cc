/*
 * Turns one document notification into calls on the document store. Each branch decodes the
 * params, derives the path from the URI, updates the store under that path and returns both names
 * to the caller. Decoding comes before any store call, so params that fail to decode leave the
 * store untouched.
 */
#include "lsp/text_sync.h"

#include "lsp/document_paths.h"
#include "lsp/marshal.h"
#include "lsp/text_positions.h"

namespace phpq::lsp {
namespace {

constexpr std::string_view kDidOpen = "textDocument/didOpen";
constexpr std::string_view kDidChange = "textDocument/didChange";
constexpr std::string_view kDidSave = "textDocument/didSave";
constexpr std::string_view kDidClose = "textDocument/didClose";

// Adds the method name to the decoding error, so the caller can tell which notification was
// dropped.
template <class Params>
base::Result<Params> Decode(const Message& message) {
  Params params;
  if (auto err = DecodeParams(&message, &params)) {
    return base::Fail(base::Wrap(*err, "decoding " + message.method + " params"));
  }
  return params;
}

SyncedDocument Named(std::string uri) {
  // The path must be computed before the URI is moved into the result.
  std::string path = UriToPath(uri);
  return {std::move(uri), std::move(path)};
}

}  // namespace

bool IsTextSyncMethod(std::string_view method) {
  return method == kDidOpen || method == kDidChange || method == kDidSave || method == kDidClose;
}

base::Result<SyncedDocument> ApplyTextSync(DocumentStore& store, const Message& message) {
  if (message.method == kDidOpen) {
    auto params = Decode<DidOpenTextDocumentParams>(message);
    if (!params) return base::Fail(params.error());
    TextDocumentItem& item = params->text_document;
    SyncedDocument doc = Named(std::move(item.uri));
    store.SetLanguageId(doc.path, std::move(item.language_id));
    store.StoreOpenText(doc.path, std::move(item.text));
    return doc;
  }
  if (message.method == kDidChange) {
    auto params = Decode<DidChangeTextDocumentParams>(message);
    if (!params) return base::Fail(params.error());
    SyncedDocument doc = Named(std::move(params->text_document.uri));
    // With no changes the store is not touched, yet the document is still returned as a success.
    if (!params->content_changes || params->content_changes->empty()) return doc;
    // Every change applies in order to what the store (or the disk) holds;
    // a change without a range replaces all before it.
    Text base = store.ReadDocumentText(doc.path).value_or(nullptr);
    // A null base counts as an empty text. The view borrows from base, which therefore has to stay
    // alive until the new text is built.
    std::string text =
        ApplyContentChanges(base ? std::string_view(*base) : "", *params->content_changes);
    store.StoreOpenText(doc.path, std::move(text));
    return doc;
  }
  if (message.method == kDidSave) {
    auto params = Decode<DidSaveTextDocumentParams>(message);
    if (!params) return base::Fail(params.error());
    SyncedDocument doc = Named(std::move(params->text_document.uri));
    // The saved text is not taken from the message; only the waiting work for this path is
    // cancelled.
    store.StopChangeTimer(doc.path);
    store.StopSaveTimer(doc.path);
    store.ClearPending(doc.path);
    return doc;
  }
  if (message.method == kDidClose) {
    auto params = Decode<DocumentParams>(message);
    if (!params) return base::Fail(params.error());
    SyncedDocument doc = Named(std::move(params->text_document.uri));
    // The language id goes first: once closed, the key is no longer found.
    store.ForgetLanguageId(doc.path);
    store.CloseDocument(doc.path);
    return doc;
  }
  // Reached only for methods that IsTextSyncMethod rejects.
  return base::Fail("not a document notification: " + message.method,
                    base::ErrorKind::kInvalidInput);
}

}  // namespace phpq::lsp
