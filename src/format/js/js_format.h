#pragma once

// The JavaScript formatter: lays out the content of one script element at a
// given indentation level. The PHP islands that stood inside the script
// arrive cut out, as regions with their offsets in the content.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "format/formatconfig/format_settings.h"
#include "format/js/js_token.h"
#include "format/php/code_region.h"
#include "format/textbuf/pools.h"

namespace phpq::format {

// Tokenizes, prints and runs the brace and continuation passes; never
// fails, so the flag is always true. `offsets[k]` is where `regions[k]`
// stood in `content` (non-decreasing).
std::pair<std::string, bool> FormatJavaScript(std::string_view content, int64_t level,
                                              std::string_view indent_unit,
                                              const FormatSettings& settings,
                                              std::span<const php::CodeRegion> regions,
                                              std::span<const int64_t> offsets);

namespace js {

// Token lists made for 128 tokens, kept while at most 65,536 long.
TypedPool<JsToken>& JsTokenListPool();

}  // namespace js
}  // namespace phpq::format
