#pragma once

// "completionItem/resolve": the item the editor sends back, found again
// through its `data`, with what was too costly for every item of the list:
// the symbol's documentation, and for a class that needs it, the import
// statement (or, on an import line, the full name). Every other member
// comes back as it was sent.

#include "lsp/lookups/lookup_env.h"
#include "lsp/records.h"

namespace phpq::lsp::completion {

// Changes only `documentation`, `textEdit`, `insertText` and
// `additionalTextEdits`; an item whose data does not lead to a symbol comes
// back as it is.
CompletionItem ResolveCompletionItem(const lookups::LookupEnv& env, CompletionItem item);

}  // namespace phpq::lsp::completion
