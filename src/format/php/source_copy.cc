#include "format/php/source_copy.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"
#include "format/php/expr_printer.h"
#include "format/php/literal_lines.h"
#include "format/php/php_texts.h"
#include "format/php/source_text.h"

namespace phpq::format::php {

namespace {

constexpr bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }

// The indentation of the current line of the buffer written to, when that
// line holds only this island's code; else the state's own. A scratch
// buffer knows its line only once it holds a line break: false before.
bool OutputLineIndent(const FormatState& state, std::string* indent) {
  const std::string_view out = state.CodeBuffer->Bytes();
  const size_t lf = out.rfind('\n');
  if (lf != std::string_view::npos) {
    const std::string_view line = out.substr(lf + 1);
    size_t n = 0;
    while (n < line.size() && IsBlankByte(line[n])) ++n;
    if (n == line.size() || line[n] != '<') {
      indent->assign(line.substr(0, n));
      return true;
    }
  }
  if (!state.WritesCodeStream()) return false;
  *indent = state.Indentation();
  return true;
}

}  // namespace

void WriteSourceCopy(FormatState& state, std::string_view source, std::string_view text) {
  TextBuffer& out = *state.CodeBuffer;
  size_t lf = text.find('\n');
  const bool inside_source =
      text.data() >= source.data() && text.data() + text.size() <= source.data() + source.size();
  // Only islands between markup are re-indented by the page around them.
  const bool between_markup = state.Settings != nullptr && state.Settings->HtmlEnabled &&
                              !base::TrimAsciiSpace(state.HostBuffer->Bytes()).empty();
  if (lf == std::string_view::npos || !inside_source || !between_markup ||
      text.find(kCloseTag) != std::string_view::npos) {
    out.Write(text);
    return;
  }
  const int64_t at = static_cast<int64_t>(text.data() - source.data());
  const std::string_view from = LineIndentAt(source, at);
  // A copy rendered apart (a list item, a scratch buffer) lands on the line
  // its landing names, not on the buffer's last line; without a landing the
  // buffer's line is the one.
  std::string to;
  if (!LandingIndentAt(source, at, &to) && !OutputLineIndent(state, &to)) {
    out.Write(text);
    return;
  }
  if (from == to) {
    out.Write(text);
    return;
  }
  std::vector<bool> in_literal;
  if (text.find_first_of("'\"`") != std::string_view::npos ||
      text.find(kHeredocMarker) != std::string_view::npos) {
    in_literal = LinesInsideLiterals(text);
  }
  out.Write(text.substr(0, lf));
  for (size_t line_no = 1; lf != std::string_view::npos; ++line_no) {
    const size_t start = lf + 1;
    lf = text.find('\n', start);
    std::string_view line =
        text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    out.WriteByte('\n');
    size_t lead = 0;
    while (lead < line.size() && IsBlankByte(line[lead])) ++lead;
    // A blank last line is the indentation of what follows the copy.
    const bool blank = lead == line.size() && lf != std::string_view::npos;
    if ((line_no < in_literal.size() && in_literal[line_no]) || blank) {
      out.Write(line);
      continue;
    }
    // A line indented less than the first loses only what it has.
    line.remove_prefix(line.starts_with(from) ? from.size() : std::min(lead, from.size()));
    out.Write(to);
    out.Write(line);
  }
}

}  // namespace phpq::format::php
