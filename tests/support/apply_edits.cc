/*
 * Turns line edits into byte spans of the original text, sorts them by start and builds the result
 * in one pass, copying the text between spans; a reversed or overlapping span gives no result.
 */
#include "apply_edits.h"

#include <algorithm>
#include <vector>

namespace phpq::test {
namespace {

size_t OffsetOf(std::string_view text, int32_t line, int32_t character) {
  size_t start = 0;
  for (int32_t k = 0; k < line; ++k) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) return text.size();
    start = lf + 1;
  }
  size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  // Clamping stops before the line feed, so a column that is too large never reaches the next
  // line; a negative one counts as 0.
  return std::min(start + static_cast<size_t>(std::max(character, 0)), end);
}

}  // namespace

std::optional<std::string> ApplyEdits(std::string_view text,
                                      std::span<const symbols::LineEdit> edits) {
  struct Span {
    size_t start, end;
    const std::string* text;
  };
  std::vector<Span> spans;
  for (const auto& e : edits) {
    spans.push_back({OffsetOf(text, e.start_line, e.start_character),
                     OffsetOf(text, e.end_line, e.end_character), &e.new_text});
    if (spans.back().end < spans.back().start) return std::nullopt;
  }
  // Stable, so insertions at one place come out in the order given.
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Span& a, const Span& b) { return a.start < b.start; });
  std::string out;
  size_t at = 0;
  for (const Span& s : spans) {
    // Spans may touch: 0..2 then 2..3 passes, 0..2 then 1..3 does not.
    if (s.start < at) return std::nullopt;
    out.append(text.substr(at, s.start - at));
    out += *s.text;
    at = s.end;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace phpq::test
