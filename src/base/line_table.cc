/*
 * Converts between byte offsets, lines and UTF-16 columns in two ways: LineTable searches stored
 * line starts and counts lines from 1, while the free functions scan the text on each call and
 * count from 0. Locate and OffsetAt find the line in the table, then leave the column to the
 * UTF-16 helpers.
 */
#include "base/line_table.h"

#include <string.h>

#include <algorithm>

#include "base/utf8.h"

namespace phpq::base {

int32_t LineTable::LineStart(int32_t line) const {
  if (line <= 1 || Data.empty()) return 0;
  const size_t i = std::min(static_cast<size_t>(line - 2), Data.size() - 1);
  return Data[i];
}

int32_t LineTable::LineAt(int32_t offset) const {
  const auto it = std::upper_bound(Data.begin(), Data.end(), offset);
  return static_cast<int32_t>(it - Data.begin()) + 1;
}

LineColumn LineTable::Locate(std::string_view text, int32_t offset) const {
  offset = std::clamp<int32_t>(offset, 0, static_cast<int32_t>(text.size()));
  LineColumn at;
  at.line = LineAt(offset);
  // LineAt picks a line that begins at or before the offset, so the column is not negative.
  const int32_t start = LineStart(at.line);
  at.column = offset - start;
  at.utf16_column = Utf16Length(text.substr(start, offset - start));
  return at;
}

int32_t LineTable::OffsetAt(std::string_view text, int32_t line, int32_t utf16_column) const {
  const int32_t size = static_cast<int32_t>(text.size());
  // Tested first, because LineStart would turn such a line into the last one.
  if (line > LineCount()) return size;
  const int32_t start = std::min(LineStart(line), size);
  return static_cast<int32_t>(AdvanceUtf16(text, start, utf16_column));
}

LineTable LineTableOf(std::string_view text) {
  LineTable table;
  for (size_t i = 0; i < text.size(); ++i) {
    // Asking after each byte in turn keeps the entries ascending, as the binary search in LineAt
    // needs.
    if (LineBreakBefore(text, static_cast<int64_t>(i + 1))) {
      table.Data.push_back(static_cast<int32_t>(i + 1));
    }
  }
  return table;
}

namespace {

int64_t Clamp(std::string_view text, int64_t offset) {
  return std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text.size()));
}

bool IsBreakByte(char c) { return c == '\n' || c == '\r'; }

}  // namespace

bool LineBreakBefore(std::string_view text, int64_t offset) {
  if (offset <= 0 || offset > static_cast<int64_t>(text.size())) return false;
  const char c = text[offset - 1];
  if (c == '\n') return true;
  // In "a\r\nb" the break is before offset 3, not 2; a "\r" that ends the text counts as a break.
  return c == '\r' && (offset == static_cast<int64_t>(text.size()) || text[offset] != '\n');
}

int64_t LineStartAt(std::string_view text, int64_t offset) {
  offset = Clamp(text, offset);
  // Diagnostics ask this of every finding, so the walk back looks for the
  // nearest "\n" and the nearest "\r" with memrchr rather than byte by byte.
  const char* data = text.data();
  int64_t end = offset;  // the break, if any, ends at or before `end`
  while (end > 0) {
    const auto* lf = static_cast<const char*>(memrchr(data, '\n', static_cast<size_t>(end)));
    const int64_t after_lf = lf == nullptr ? 0 : lf - data + 1;
    // Only the bytes after the "\n" are searched, as an earlier "\r" could not be the nearer
    // break.
    const auto* cr = static_cast<const char*>(
        memrchr(data + after_lf, '\r', static_cast<size_t>(end - after_lf)));
    if (cr == nullptr) return after_lf;
    const int64_t after_cr = cr - data + 1;
    if (LineBreakBefore(text, after_cr)) return after_cr;
    // A "\r" whose "\n" follows at `offset`: the pair's line starts before it.
    end = after_cr - 1;
  }
  return 0;
}

int64_t LineIndexAt(std::string_view text, int64_t offset) {
  offset = Clamp(text, offset);
  int64_t lines = 0;
  for (int64_t i = 1; i <= offset; ++i) {
    if (IsBreakByte(text[i - 1]) && LineBreakBefore(text, i)) ++lines;
  }
  return lines;
}

int64_t LineStartOfIndex(std::string_view text, int64_t line) {
  const auto size = static_cast<int64_t>(text.size());
  int64_t pos = 0;
  for (int64_t seen = 0; seen < line; ++seen) {
    while (pos < size && !IsBreakByte(text[pos])) ++pos;
    if (pos == size) return size;
    // A "\r\n" pair is stepped over whole, so it counts as one line.
    pos += text[pos] == '\r' && pos + 1 < size && text[pos + 1] == '\n' ? 2 : 1;
  }
  return pos;
}

int64_t Utf16ColumnAt(std::string_view text, int64_t offset) {
  offset = Clamp(text, offset);
  const int64_t start = LineStartAt(text, offset);
  return Utf16Length(text.substr(static_cast<size_t>(start), static_cast<size_t>(offset - start)));
}

int64_t AdvanceUtf16(std::string_view text, int64_t start, int64_t units) {
  const auto size = static_cast<int64_t>(text.size());
  int64_t pos = Clamp(text, start);
  while (units > 0 && pos < size && !IsBreakByte(text[pos])) {
    size_t length = 1;
    const char32_t cp = static_cast<unsigned char>(text[pos]) < 0x80
                            ? static_cast<unsigned char>(text[pos])
                            : DecodeRune(text.substr(static_cast<size_t>(pos)), &length);
    const int64_t need = cp >= 0x10000 ? 2 : 1;
    // With one unit left before a character that needs two, the walk stops in front of it.
    if (units < need) break;
    units -= need;
    pos += static_cast<int64_t>(length);
  }
  return pos;
}

}  // namespace phpq::base
