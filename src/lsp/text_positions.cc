#include "lsp/text_positions.h"

#include <algorithm>

namespace phpq::lsp {

int64_t Utf16Column(std::string_view text, int64_t offset) {
  if (text.empty() || offset < 1) return 0;
  const size_t end = std::min(static_cast<size_t>(offset), text.size());
  const size_t newline = text.rfind('\n', end - 1);
  size_t pos = newline == std::string_view::npos ? 0 : newline + 1;
  int64_t column = 0;
  while (pos < end) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      column += 1;
      pos += 1;
    } else if (byte < 0xC0) {
      pos += 1;
    } else if (byte < 0xE0) {
      column += 1;
      pos += 2;
    } else if (byte < 0xF0) {
      column += 1;
      pos += 3;
    } else {
      column += 2;
      pos += 4;
    }
  }
  return column;
}

int64_t AdvanceColumns(std::string_view text, int64_t start, int64_t units) {
  if (start < 0) start = 0;
  size_t pos = std::min(static_cast<size_t>(start), text.size());
  while (units > 0 && pos < text.size() && text[pos] != '\n' && text[pos] != '\r') {
    const auto byte = static_cast<unsigned char>(text[pos]);
    int64_t need = 1;
    size_t length = 1;
    if (byte >= 0xF0) {
      need = 2;
      length = 4;
    } else if (byte >= 0xE0) {
      length = 3;
    } else if (byte >= 0xC0) {
      length = 2;
    }
    if (units < need) break;
    units -= need;
    pos = std::min(pos + length, text.size());
  }
  return static_cast<int64_t>(pos);
}

int64_t OffsetAt(std::string_view text, int64_t line, int64_t character) {
  size_t start = 0;
  if (line >= 1) {
    int64_t seen = 0;
    size_t pos = 0;
    while (seen < line) {
      pos = text.find('\n', pos);
      if (pos == std::string_view::npos) return static_cast<int64_t>(text.size());
      ++seen;
      ++pos;
    }
    if (pos >= text.size()) return static_cast<int64_t>(text.size());
    start = pos;
  }
  return AdvanceColumns(text, static_cast<int64_t>(start), character);
}

int64_t LineOf(std::string_view text, int64_t offset) {
  const size_t end = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text.size()));
  return std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n');
}

std::string ApplyContentChanges(std::string_view text,
                                const std::vector<TextDocumentContentChangeEvent>& changes) {
  std::string current(text);
  for (const TextDocumentContentChangeEvent& change : changes) {
    if (!change.range) {
      current = change.text;
      continue;
    }
    // Every ranged change is an edit, also one that inserts the whole text
    // at the start (a paste of the buffer on top of itself).
    size_t start = static_cast<size_t>(
        OffsetAt(current, change.range->start.line, change.range->start.character));
    size_t end =
        static_cast<size_t>(OffsetAt(current, change.range->end.line, change.range->end.character));
    if (end < start) std::swap(start, end);
    std::string next;
    next.reserve(current.size() - (end - start) + change.text.size());
    next.append(current, 0, start);
    next += change.text;
    next.append(current, end, std::string::npos);
    current = std::move(next);
  }
  return current;
}

}  // namespace phpq::lsp
