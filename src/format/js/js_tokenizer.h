// Cuts a script into the flat token list the printer walks. Shallow and
// total: every byte ends up in exactly one token, and the PHP islands cut
// out of the script come back as region markers at their offsets.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "format/js/js_token.h"
#include "format/php/code_region.h"

namespace phpq::format::js {

// Appends the tokens of `text` to `tokens`, with a KindRegion marker for
// regions[k] at offsets[k] (non-decreasing offsets; the two lists pair up
// as far as the shorter goes). The tokens view `text` and the regions'
// texts, which must outlive them. A region beyond the end is dropped. A
// region inside a string, template, comment, regular expression, blank run
// or operator cuts it; one inside a word follows the word.
std::vector<JsToken>& TokenizeJavaScript(std::string_view text,
                                         std::span<const php::CodeRegion> regions,
                                         std::span<const int64_t> offsets,
                                         std::vector<JsToken>& tokens);

}  // namespace phpq::format::js
