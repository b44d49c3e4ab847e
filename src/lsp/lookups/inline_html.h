#pragma once

// Whether an offset lies in inline HTML (outside the PHP tags). For the
// open document's own buffer the ranges are kept per document version in
// the document store, so an unchanged buffer is lexed once.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/document_store.h"
#include "lsp/lookups/lookup_env.h"

namespace phpq::lsp::lookups {

// The inline-HTML tokens of the text, in text order, appended to `out`.
void CollectInlineHTMLRanges(std::string_view text, std::vector<OffsetRange>& out);

// From the store's ranges when `text` is the very buffer the store holds
// for the path (same bytes in memory, not merely equal ones); any other
// text is lexed.
bool IsInInlineHTML(const LookupEnv& env, const std::string& path, std::string_view text,
                    int64_t offset);

}  // namespace phpq::lsp::lookups
