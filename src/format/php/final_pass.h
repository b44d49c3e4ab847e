#pragma once

// The final pass: joins the formatted islands and the host text into one
// document (through the HTML formatter when it is on and there is real host
// text, else by splicing) and records the language spans of the result.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/php/format_state.h"

namespace phpq::format::php {

// The joined document; fills the state's language spans.
std::string FinalPass(FormatState& state);

// A copy of the settings with their name sets: the tag caches the tokenizer
// fills and the indent fix of the re-emit pass go into it, so the caller's
// record (shared, or const) stays as it is.
FormatSettings CopyFormatSettings(const FormatSettings& from);

// Sets each region's Text to its code (empty when its bounds do not fit the
// code) and appends its host offset to *host_offsets: what the HTML
// tokenizer takes.
void FillRegionTexts(FormatState& state, std::vector<int64_t>* host_offsets);

// Appends the spans of the result: per region, from where its code begins
// in the result (`code_starts`, one per region) to where the next region's
// begins, the last to the end; with no regions one span over the whole
// result. Then a literal span per string, heredoc, nowdoc or comment of the
// result that runs over more than one line. The list is then sorted by start.
void RecordDocumentSpans(FormatState& state, std::string_view result, std::string_view host,
                         const std::vector<int64_t>& code_starts);

}  // namespace phpq::format::php
