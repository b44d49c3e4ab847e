#pragma once

// Source text copied into the code stream as written (a construct the
// printers cannot rebuild without losing a comment).

#include <string_view>

#include "format/php/format_state.h"

namespace phpq::format::php {

// Writes text (a view of source) to the code stream. Its lines after the
// first keep their indentation relative to the source line the text begins
// on, placed under the output line it now begins on: copied with the
// source's own indentation, they would carry it on top of the one the page
// gives the island, once more on every run. Lines inside strings and
// heredocs, and text holding markup, are copied byte for byte.
void WriteSourceCopy(FormatState& state, std::string_view source, std::string_view text);

}  // namespace phpq::format::php
