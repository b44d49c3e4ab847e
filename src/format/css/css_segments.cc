// PHP segments met by the printer: joined to what is being collected, or
// written on their own, with control segments shifting the indentation of
// what follows them.
#include <algorithm>
#include <string>
#include <string_view>

#include "format/css/css_scanner.h"
#include "format/css/css_texts.h"

namespace phpq::format::css {
namespace {

bool IsControl(const CssToken& t) { return t.IndentBefore != 0 || t.IndentAfter != 0; }

int64_t Bounded(int64_t n) { return std::clamp(n, -kMaxLevelNumber, kMaxLevelNumber); }

bool OnlyBlanks(std::string_view s) {
  return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

bool IsStatementSegment(std::string_view code) {
  if (!code.starts_with(kPhpOpenPrefix)) return false;
  std::string_view rest = code.substr(kPhpOpenPrefix.size());
  while (!rest.empty() && kIndentBlanks.find(rest.front()) != std::string_view::npos) {
    rest.remove_prefix(1);
  }
  if (rest.empty()) return false;
  const size_t end = rest.find_first_of(kWordEnd);
  const std::string_view word =
      end != std::string_view::npos && end != 0 ? rest.substr(0, end) : rest;
  std::string lower(word);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower != kInlineKeywordEcho && lower != kInlineKeywordPrint;
}

void CssScanner::OnSegment(const CssToken& token) {
  if (IsControl(token)) {
    // The segment takes a line of its own, so the block it stands in is no
    // longer on one line: what it flushes goes on a line of its own too.
    block_on_one_line_ = false;
    FlushPending();
    FlushDeclaration();
    WriteSegment(token);
    return;
  }
  if (in_block_) {
    if (in_declaration_ && !declaration_.empty()) {
      declaration_.append(token.Code);
      return;
    }
    WriteSegment(token);
    return;
  }
  if (!pending_.empty()) {
    pending_.push_back(token.Code);
    return;
  }
  WriteSegment(token);
}

void CssScanner::WriteSegment(const CssToken& token) {
  if (IsControl(token)) {
    WriteControlSegment(token);
  } else if (IsStatementSegment(token.Code)) {
    WriteStatementSegment(token);
  } else {
    WriteInlineSegment(token);
  }
  segment_indent_ =
      std::clamp<int64_t>(segment_indent_ + Bounded(token.IndentAfter), 0, kMaxLevelNumber);
}

void CssScanner::WriteSegmentCode(std::string_view code, int64_t level, int64_t code_indent) {
  if (code.find('\n') == std::string_view::npos) {
    WriteIndentAt(level);
    out_.Write(code);
  } else {
    WriteSegmentLines(code, level, code_indent);
  }
}

void CssScanner::WriteControlSegment(const CssToken& token) {
  BreakLine();
  // A segment on a line of its own leaves its block on one line no more.
  block_on_one_line_ = false;
  const int64_t level = std::max<int64_t>(
      0,
      base_indent_ + std::max<int64_t>(0, depth_ + segment_indent_ + Bounded(token.IndentBefore)));
  WriteSegmentCode(token.Code, level, token.CodeIndent);
  if (!token.Code.empty() && token.Code.back() != '\n') {
    out_.WriteByte('\n');
    at_line_start_ = true;
    skip_newline_ = true;
  } else {
    at_line_start_ = false;
  }
  need_indent_ = true;
}

void CssScanner::WriteStatementSegment(const CssToken& token) {
  BreakLine();
  block_on_one_line_ = false;
  WriteSegmentCode(token.Code, Level(), token.CodeIndent);
  out_.WriteByte('\n');
  at_line_start_ = true;
  need_indent_ = true;
  skip_newline_ = true;
}

void CssScanner::WriteInlineSegment(const CssToken& token) {
  if (at_line_start_ || AtPhysicalLineStart()) WriteIndent();
  out_.Write(token.Code);
  at_line_start_ = false;
  need_indent_ = false;
}

void CssScanner::WriteSegmentLines(std::string_view code, int64_t level, int64_t code_indent) {
  const int64_t width =
      std::max<int64_t>(0, Bounded(code_indent) * static_cast<int64_t>(indent_unit_.size()));
  size_t nl = code.find('\n');
  WriteIndentAt(level);
  out_.Write(code.substr(0, nl));
  while (nl != std::string_view::npos) {
    const size_t start = nl + 1;
    nl = code.find('\n', start);
    const std::string_view piece =
        code.substr(start, nl == std::string_view::npos ? code.size() - start : nl - start);
    out_.WriteByte('\n');
    if (!OnlyBlanks(piece)) WriteSegmentContinuation(piece, level, width);
  }
}

void CssScanner::WriteSegmentContinuation(std::string_view line, int64_t level, int64_t width) {
  int64_t lead = 0;
  while (lead < static_cast<int64_t>(line.size()) && (line[lead] == ' ' || line[lead] == '\t')) {
    ++lead;
  }
  const int64_t strip = std::min(lead, width);
  const auto unit = static_cast<int64_t>(indent_unit_.size());
  // A line indented less than the code's own indentation loses one level
  // for each started unit it lacks.
  const int64_t reduce = width == 0 || unit == 0 ? 0 : (width - strip + unit - 1) / unit;
  WriteIndentAt(std::max<int64_t>(0, level - reduce));
  out_.Write(line.substr(static_cast<size_t>(strip)));
}

}  // namespace phpq::format::css
