#include "base/line_table.h"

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
  const int32_t start = LineStart(at.line);
  at.column = offset - start;
  at.utf16_column = Utf16Length(text.substr(start, offset - start));
  return at;
}

int32_t LineTable::OffsetAt(std::string_view text, int32_t line, int32_t utf16_column) const {
  const int32_t size = static_cast<int32_t>(text.size());
  if (line > LineCount()) return size;
  const int32_t start = std::min(LineStart(line), size);
  int32_t end = line < LineCount() ? LineStart(line + 1) : size;
  // The line's own bytes end before its break.
  while (end > start && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  int32_t units = 0;
  int32_t i = start;
  while (i < end && units < utf16_column) {
    size_t len;
    const char32_t cp = DecodeRune(text.substr(i, end - i), &len);
    units += cp >= 0x10000 ? 2 : 1;
    i += static_cast<int32_t>(len);
  }
  return i;
}

LineTable LineTableOf(std::string_view text) {
  LineTable table;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      table.Data.push_back(static_cast<int32_t>(i + 1));
    }
  }
  return table;
}

}  // namespace phpq::base
