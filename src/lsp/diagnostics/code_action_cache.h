#pragma once

// The analyses the code-action requests of one document version share,
// kept by the caller's key (the open document's key, else the path) and
// version; dropped when the document closes or is analysed again.

#include <cstdint>
#include <memory>
#include <string_view>

#include "lsp/diagnostics/code_actions.h"
#include "lsp/document_store.h"
#include "lsp/versioned_cache.h"

namespace phpq::lsp::diagnostics {

// A hit needs the caller's version.
CacheLookup<std::shared_ptr<const CodeActionAnalysis>> GetCodeActionAnalysis(
    const DocumentStore& documents, std::string_view key, uint64_t version);
void PutCodeActionAnalysis(const DocumentStore& documents, std::string_view key, uint64_t version,
                           std::shared_ptr<const CodeActionAnalysis> analysis);

}  // namespace phpq::lsp::diagnostics
