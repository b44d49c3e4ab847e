#pragma once

// What stands before an opening brace, and an empty body, where the layout
// options leave the choice to the user: "same-line", "new-line" (any value
// but the two others) or "preserve" (as the source has it).

#include <cstdint>
#include <string_view>

#include "ast/node.h"

namespace phpq::format::php {

class FormatState;

// The spaces, tabs and line breaks directly before `offset`; empty when the
// offset is 0 or less or past the end.
std::string_view WhiteSpaceBefore(std::string_view source, int64_t offset);
bool HoldsLineBreak(std::string_view white_space);

// Between a header and the "{" of an empty body at `brace_offset`, and the
// body itself, by emptyBodyPosition.
void WriteEmptyBodyBreak(FormatState& state, int64_t brace_offset);
void WriteEmptyBody(FormatState& state, int64_t brace_offset);

// Before an opening brace by a brace-position `value`: a blank, or a line
// feed and `indentation`; "preserve" breaks when `white_space` does.
void WriteBraceBreak(FormatState& state, std::string_view value, std::string_view white_space,
                     std::string_view indentation);

// Before a control structure's body by controlFlowBracePosition (empty
// reads as "same-line"); "preserve" breaks where the body is a braced block
// whose "{" begins a line in the source.
void WriteControlBraceBreak(FormatState& state, const ast::Node* body);

}  // namespace phpq::format::php
