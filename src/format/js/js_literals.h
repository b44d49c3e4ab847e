// Text helpers of the printer's literal, comment and island handlers: each
// works on a view of one token's text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace phpq::format::js {

// Whether the text holds both a block comment's opener and its closer.
bool IsClosedBlockComment(std::string_view text);

// A block comment moved from `old_indent` to `new_indent`: every later line
// that holds more than blanks moves by as many steps of `unit` as the first,
// keeping the alignment blanks after its whole steps; the closing line
// starts at the new indentation.
std::string ReindentBlockComment(std::string_view text, std::string_view old_indent,
                                 std::string_view new_indent, std::string_view unit);

// The position of the "}" that closes the substitution whose content starts
// at `pos`, or -1 when the text ends first.
int64_t FindSubstitutionEnd(std::string_view text, int64_t pos);

// A template literal with exactly one blank inside the braces of each
// substitution (one holding a line break or a backquote is left as it is;
// an empty one loses its blanks).
std::string SpaceTemplateSubstitutions(std::string_view text);

// Whether an island opened with the long tag begins with a statement other
// than an output one, and so gets lines of its own.
bool IsStatementRegion(std::string_view bytes);

}  // namespace phpq::format::js
