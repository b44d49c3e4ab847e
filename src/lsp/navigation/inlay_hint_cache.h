#pragma once

// The inlay hints computed for a document, per version and per requested
// block (the exact range is the key). The stale list of an older version
// stays usable while an edit is pending and the line count holds.

#include <cstdint>
#include <string_view>
#include <vector>

#include "lsp/document_store.h"
#include "lsp/records.h"
#include "lsp/versioned_cache.h"

namespace phpq::lsp::navigation {

// The hints of `hints` that stand inside `range` (its end excluded).
std::vector<InlayHint> HintsInside(const std::vector<InlayHint>& hints, const Range& range);

// The hints inside `range` of the list stored for exactly `range` and the
// document's current version.
CacheLookup<std::vector<InlayHint>> GetInlayHints(const DocumentStore& documents,
                                                  std::string_view uri, const Range& range);
// Likewise of an older version, while the text's line count is the stored
// one.
CacheLookup<std::vector<InlayHint>> GetStaleInlayHints(const DocumentStore& documents,
                                                       std::string_view uri, const Range& range);
// Lands only while `version` is current. Dropped on close.
void PutInlayHints(const DocumentStore& documents, std::string_view uri, uint64_t version,
                   const Range& range, std::vector<InlayHint> hints);
void DropInlayHints(const DocumentStore& documents, std::string_view path);

}  // namespace phpq::lsp::navigation
