/*
 * Registers the handlers for the protocol's lifecycle, cancellation and document synchronisation.
 * The four textDocument notifications share TextSync, which applies the message to the server's
 * document store and drops it with a warning when that fails.
 */
#include "lsp/change_timing.h"
#include "lsp/handlers.h"
#include "lsp/log.h"
#include "lsp/marshal.h"
#include "lsp/text_sync.h"

namespace phpq::lsp {
namespace {

// The client waits for a reply to this request, so one goes out without a result value; a failed
// send is ignored.
void Shutdown(Server& server, const RequestContext&, const Message& message) {
  (void)server.conn().SendResult(message.id, std::nullopt);
}

// A notification gets no reply, so undecodable parameters or an empty id end it silently.
void CancelRequest(Server& server, const RequestContext&, const Message& message) {
  CancelParams params;
  if (DecodeParams(&message, &params) || params.id.empty()) return;
  server.CancelRequestByID(RequestKey(params.id));
}

void TextSync(Server& server, const RequestContext&, const Message& message) {
  // A change is timed when PHPQ_DIDCHANGE_TIMING is on.
  std::unique_ptr<DidChangeTiming> timing;
  if (message.method == "textDocument/didChange") timing = StartDidChangeTiming(&server, "", 0);
  base::Result<SyncedDocument> doc;
  MeasurePhase(timing.get(), "apply", [&] { doc = ApplyTextSync(server.documents(), message); });
  if (!doc) {
    Log().warn("dropping {}: {}", message.method, doc.error().message);
    return;
  }
  if (timing) {
    timing->set_uri(doc->uri);
    // Read after the change is applied, so this is the version the store now holds.
    timing->set_version(server.documents().VersionOf(doc->path));
    timing->set_mode("store");
    FinishDidChangeTiming(timing.get());
  }
}

}  // namespace

void RegisterCoreHandlers(Server& server) {
  server.SetHandler("initialize", Initialize);
  server.SetHandler("initialized", [](Server&, const RequestContext&, const Message&) {});
  server.SetHandler("shutdown", Shutdown);
  // The serve loop ends on exit; nothing to do here.
  server.SetHandler("exit", [](Server&, const RequestContext&, const Message&) {});
  server.SetHandler("$/cancelRequest", CancelRequest);
  for (const char* method : {"textDocument/didOpen", "textDocument/didChange",
                             "textDocument/didSave", "textDocument/didClose"}) {
    server.SetHandler(method, TextSync);
  }
}

}  // namespace phpq::lsp
