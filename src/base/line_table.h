#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace phpq::base {

// Where an offset stands on its line: the line from 1, the column in bytes
// and in UTF-16 code units (as editors count), both from 0.
struct LineColumn {
  int32_t line = 1;
  int32_t column = 0;
  int32_t utf16_column = 0;

  bool operator==(const LineColumn&) const = default;
};

// Offsets at which lines begin: entry i is where line i + 2 begins (line 1
// begins at 0 and has no entry). A line ends after "\n", "\r\n" or a lone
// "\r". Kept ascending; storage survives Clear.
struct LineTable {
  std::vector<int32_t> Data;

  void Clear() {
    if (Data.capacity() == 0) Data.reserve(128);
    Data.clear();
  }
  // 1 plus the number of entries at or below `offset`; the lexer asks near
  // the end of the table, so the walk goes backwards.
  int32_t LineOf(int32_t offset) const {
    size_t n = Data.size();
    while (n > 0 && Data[n - 1] > offset) --n;
    return static_cast<int32_t>(n) + 1;
  }

  int32_t LineCount() const { return static_cast<int32_t>(Data.size()) + 1; }
  // The offset line `line` (from 1) begins at; lines past the end begin at
  // the last line's start, lines before the first at 0.
  int32_t LineStart(int32_t line) const;
  // The line holding `offset` by binary search, for random access.
  int32_t LineAt(int32_t offset) const;
  // Line and columns of `offset` in `text` (the text the table was made of);
  // an offset past the end counts as the end. A column counts the bytes (or
  // UTF-16 units) between the line's start and the offset; an invalid UTF-8
  // byte counts one unit.
  LineColumn Locate(std::string_view text, int32_t offset) const;
  // The offset of a line (from 1) and UTF-16 column; a column past the end
  // of the line gives the line's end (before its line break), one inside a
  // surrogate pair rounds down (AdvanceUtf16).
  int32_t OffsetAt(std::string_view text, int32_t line, int32_t utf16_column) const;
};

// The line table of `text` by a plain byte walk, for texts that no lexer
// reads.
LineTable LineTableOf(std::string_view text);

// The same rule for one-off conversions without a table, as the editor
// counts: a line ends after "\n", "\r\n" or a lone "\r"; a character takes
// the UTF-16 units of its code point, and a byte that starts no valid UTF-8
// sequence (a stray continuation byte, a truncated sequence) is one
// character of one unit. Offsets are clamped to the text.

// Whether a line break ends just before `offset`.
bool LineBreakBefore(std::string_view text, int64_t offset);
// Where the line holding `offset` begins; an offset between the "\r" and
// the "\n" of a pair stands on the pair's line.
int64_t LineStartAt(std::string_view text, int64_t offset);
// The number of line breaks before `offset` (its line, from 0).
int64_t LineIndexAt(std::string_view text, int64_t offset);
// Where line `line` (from 0) begins; the text's length for a line past the
// last, 0 for a negative one.
int64_t LineStartOfIndex(std::string_view text, int64_t line);
// UTF-16 units from the start of its line to `offset`; an offset inside a
// character counts its bytes there as characters of their own.
int64_t Utf16ColumnAt(std::string_view text, int64_t offset);
// The offset `units` UTF-16 units after `start`, stopping before the line's
// break; a count that ends inside a surrogate pair rounds down.
int64_t AdvanceUtf16(std::string_view text, int64_t start, int64_t units);

}  // namespace phpq::base
