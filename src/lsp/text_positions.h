#pragma once

// Protocol positions (line from 0, character in UTF-16 code units) against
// byte offsets of a document text, and the editor's incremental changes. The
// rule is the analysis's own (base/line_table.h): lines end at "\n", "\r\n"
// and a lone "\r", and a byte that is no character counts one unit.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/records.h"

namespace phpq::lsp {

// The protocol column of `offset` on its line. Offsets past the end count
// as the end.
int64_t Utf16Column(std::string_view text, int64_t offset);

// The byte offset of a protocol position: a line past the last gives the
// text's length; a character past its line's end stops at the line break
// (line feed or carriage return); inside a surrogate pair rounds down.
// AdvanceColumns walks `units` from `start` by the same rule.
int64_t OffsetAt(std::string_view text, int64_t line, int64_t character);
int64_t AdvanceColumns(std::string_view text, int64_t start, int64_t units);

// The number of line breaks before `offset`.
int64_t LineOf(std::string_view text, int64_t offset);

// The text after every change in order: a ranged change replaces its range
// (ends swapped when reversed), one without a range the whole text.
std::string ApplyContentChanges(std::string_view text,
                                const std::vector<TextDocumentContentChangeEvent>& changes);

}  // namespace phpq::lsp
