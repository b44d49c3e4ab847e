/*
 * Converts between editor positions and byte offsets by delegating to the line table, and applies
 * an editor's changes to a text by means of those conversions.
 */
#include "lsp/text_positions.h"

#include <algorithm>

#include "base/line_table.h"

namespace phpq::lsp {

int64_t Utf16Column(std::string_view text, int64_t offset) {
  return base::Utf16ColumnAt(text, offset);
}

int64_t AdvanceColumns(std::string_view text, int64_t start, int64_t units) {
  return base::AdvanceUtf16(text, start, units);
}

int64_t OffsetAt(std::string_view text, int64_t line, int64_t character) {
  return base::AdvanceUtf16(text, base::LineStartOfIndex(text, line), character);
}

int64_t LineOf(std::string_view text, int64_t offset) { return base::LineIndexAt(text, offset); }

std::string ApplyContentChanges(std::string_view text,
                                const std::vector<TextDocumentContentChangeEvent>& changes) {
  // Each change's positions refer to the text the previous changes left, so offsets are computed
  // against current, not the original.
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
    // Keeps the unsigned lengths below from wrapping. Replacing characters 1 to 3 of "abcd" with
    // "X" then reserves 4 - 2 + 1 = 3 bytes and builds "aXd".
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
