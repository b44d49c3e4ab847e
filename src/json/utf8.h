#pragma once

#include <cstddef>
#include <string_view>

namespace phpq::json {

// Length of the well-formed UTF-8 sequence that starts at text[pos] (1 to 4),
// or 0 when the bytes there are not one: overlong forms, surrogates, code
// points above U+10FFFF, stray continuation bytes and cut-off sequences.
size_t Utf8SequenceLength(std::string_view text, size_t pos);

}  // namespace phpq::json
