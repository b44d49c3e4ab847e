#pragma once

// The store half of the document notifications (didOpen, didChange,
// didSave, didClose), as for a document outside any project: the server's
// handlers and the phpq-dump tool share it.

#include <string>
#include <string_view>

#include "base/error.h"
#include "lsp/document_store.h"
#include "lsp/records.h"

namespace phpq::lsp {

// The document a notification named.
struct SyncedDocument {
  std::string uri;
  std::string path;  // UriToPath(uri)
};

// Whether `method` is one of the four notifications ApplyTextSync takes.
bool IsTextSyncMethod(std::string_view method);

// Applies one notification to the store: didOpen records the language id
// and stores the text; didChange stores the stored text (or the file, empty
// when unreadable) with every change applied in order; didSave stops both
// timers and clears the pending mark; didClose closes the document and drops
// its language id. Params that do not decode drop the notification (the
// error).
base::Result<SyncedDocument> ApplyTextSync(DocumentStore& store, const Message& message);

}  // namespace phpq::lsp
