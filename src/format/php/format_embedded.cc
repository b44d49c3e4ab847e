/*
 * Decides what replaces the content of a raw-text element and puts PHP islands back into content
 * that is not reformatted. FormatEmbedded hands scripts and styles to their formatters if the
 * settings allow it; whatever is left over or declined goes through KeptContent. From there
 * ReindentWithIslands walks content and offsets together, and WriteIsland fits each island's later
 * lines to the line it lands on.
 */
#include "format/php/format_embedded.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "format/html/attributes.h"
#include "format/html/element_sets.h"
#include "format/html/html_texts.h"
#include "format/php/embedded_formatters.h"
#include "format/php/literal_lines.h"
#include "format/textbuf/pools.h"

namespace phpq::format::php {

namespace {

constexpr std::string_view kStyleName = "style";

constexpr bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }

std::string KeptContent(std::string_view content, std::span<const CodeRegion> islands,
                        std::span<const int64_t> offsets, int64_t depth,
                        std::string_view indent_unit) {
  if (islands.empty()) return std::string(content);
  return ReindentWithIslands(content, islands, offsets, depth, indent_unit);
}

// Writes the island's code at content offset p.
void WriteIsland(TextBuffer& out, std::string_view content, int64_t p, const CodeRegion& island,
                 std::string_view indent_unit) {
  const std::string_view text = island.Text;
  size_t lf = text.find('\n');
  if (lf == std::string_view::npos) {
    out.Write(text);
    return;
  }
  // The search starts at the byte before p, so a line break at p itself is not taken for the start
  // of the island's line; p of 0 is handled apart because p - 1 would wrap around.
  const size_t line_start =
      p == 0 ? 0 : (content.rfind('\n', static_cast<size_t>(p - 1)) + 1);  // npos + 1 is 0
  size_t lead_end = line_start;
  while (lead_end < static_cast<size_t>(p) && IsBlankByte(content[lead_end])) ++lead_end;
  const std::string_view lead = content.substr(line_start, lead_end - line_start);
  // This is a width in bytes, so a tab counts as one. With a four-space unit and BaseLevel 2 it is
  // 8: a line with 12 leading blanks keeps 4 of them after the lead and the extra unit, and a line
  // with 4 keeps none.
  const int64_t base = static_cast<int64_t>(indent_unit.size()) * island.BaseLevel;
  const std::vector<bool> in_literal = LinesInsideLiterals(text);

  // The first line needs no lead, since the content copied before it already ends with it.
  out.Write(text.substr(0, lf));
  for (size_t line_no = 1; lf != std::string_view::npos; ++line_no) {
    const size_t start = lf + 1;
    lf = text.find('\n', start);
    const std::string_view line =
        text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    out.WriteByte('\n');
    // Indenting a line inside a string or heredoc would change its value.
    if (line_no < in_literal.size() && in_literal[line_no]) {
      out.Write(line);
      continue;
    }
    // The line break is already out, so a blank line ends up empty instead of carrying trailing
    // indentation.
    if (base::TrimAsciiSpace(line).empty()) continue;
    out.Write(lead);
    out.Write(indent_unit);
    size_t k = 0;
    if (base > 0) {
      size_t own = 0;
      while (own < line.size() && IsBlankByte(line[own])) ++own;
      k = std::min(static_cast<size_t>(base), own);
    }
    out.Write(line.substr(k));
  }
}

}  // namespace

std::string FormatEmbedded(FormatState& state, std::string_view tag, std::string_view start_tag,
                           std::string_view content, int64_t depth, FormatSettings& settings,
                           std::span<const CodeRegion> islands, std::span<const int64_t> offsets) {
  const std::string_view unit = state.IndentUnit;
  if (html::IsUnformattedTag(settings, tag)) {
    return KeptContent(content, islands, offsets, depth, unit);
  }
  EmbeddedText formatted;
  if (base::EqualsAsciiFold(tag, html::kScriptName)) {
    if (settings.JsEnabled && html::IsJavaScriptScriptTag(start_tag)) {
      formatted = FormatJavaScript(content, depth + 1, unit, settings, islands, offsets);
    }
  } else if (base::EqualsAsciiFold(tag, kStyleName) && settings.CssEnabled) {
    formatted = FormatCss(content, depth + 1, unit, settings, islands, offsets);
  }
  // When no formatter was called, ok still has its initial value; the fallback below relies on
  // that value being false.
  if (formatted.ok) return std::move(formatted.text);
  return KeptContent(content, islands, offsets, depth, unit);
}

std::string ReindentWithIslands(std::string_view content, std::span<const CodeRegion> islands,
                                std::span<const int64_t> offsets, int64_t,
                                std::string_view indent_unit) {
  BufferPool::Lease out = FormatterBufferPool().Take();
  const int64_t n = static_cast<int64_t>(content.size());
  int64_t cursor = 0;
  for (size_t k = 0; k < islands.size(); ++k) {
    // An offset outside the content (or missing, or going back) is held to
    // it, so no byte of the content is lost or written twice.
    int64_t p = k < offsets.size() ? offsets[k] : n;
    // With offsets 12 and then 3, the second island is moved up to 12 and lands right behind the
    // first; an island with no offset goes to the end of the content.
    p = std::clamp(p, cursor, n);
    if (cursor < p) out->Write(content.substr(cursor, p - cursor));
    WriteIsland(*out, content, p, islands[k], indent_unit);
    cursor = p;
  }
  if (cursor < n) out->Write(content.substr(cursor));
  return out->String();
}

}  // namespace phpq::format::php
