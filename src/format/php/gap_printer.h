#pragma once

// The text between statements (blank lines, comments, PHP's tags and host
// text no statement covers), which the syntax tree does not hold: host text
// goes to the host stream, tags and comments to the code stream, and the
// islands' regions open and close at the tags.

#include <cstdint>
#include <string_view>

#include "format/php/format_state.h"

namespace phpq::format::php {

// Prints the source between the two offsets (clamped into the source);
// `indent` is the indentation of the comments written.
void PrintGap(FormatState& state, std::string_view source, int64_t from, int64_t to,
              std::string_view indent);

// The PHP part of a gap: a comment trailing the code before it, comment
// lines, line breaks.
void PrintPhpGap(FormatState& state, std::string_view gap_text, std::string_view indent);

// The indentation change of an island whose code opens and closes inside
// one gap: its opening braces minus its closing ones outside strings and
// comments (a final "{" counts once like any other).
int64_t IslandNetDelta(std::string_view code);

}  // namespace phpq::format::php
