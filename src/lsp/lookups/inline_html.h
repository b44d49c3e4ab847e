#pragma once

// Whether an offset lies in inline HTML (outside the PHP tags). For the
// open document's own buffer the ranges are kept per document version in
// a cache of this module, so an unchanged buffer is lexed once.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/document_store.h"
#include "lsp/lookups/lookup_env.h"

namespace phpq::lsp::lookups {

// Byte offsets of one token, end exclusive.
struct OffsetRange {
  int64_t start = 0;
  int64_t end = 0;
  bool operator==(const OffsetRange&) const = default;
};

// The inline-HTML tokens of the text, in text order, appended to `out`.
void CollectInlineHTMLRanges(std::string_view text, std::vector<OffsetRange>& out);

// The cached inline-HTML ranges of an open document's current version;
// dropped when the document closes or is analysed again. A store only lands
// while its version is current.
CacheLookup<std::shared_ptr<const std::vector<OffsetRange>>> GetTokenRanges(
    const DocumentStore& documents, std::string_view uri);
void PutTokenRanges(const DocumentStore& documents, std::string_view uri, uint64_t version,
                    std::vector<OffsetRange> ranges);

// From the cached ranges when `text` is the very buffer the store holds
// for the path (same bytes in memory, not merely equal ones); any other
// text is lexed.
bool IsInInlineHTML(const LookupEnv& env, const std::string& path, std::string_view text,
                    int64_t offset);

}  // namespace phpq::lsp::lookups
