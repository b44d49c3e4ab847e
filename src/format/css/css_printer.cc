// The streaming printer over the token list, with the PHP segments it meets.
#include <algorithm>
#include <string>
#include <string_view>

#include "format/css/css_scanner.h"
#include "format/css/css_texts.h"
#include "format/formatconfig/css_brace_style.h"

namespace phpq::format::css {
namespace {

constexpr std::string_view kWhite = " \t\r\n\f\v";

std::string_view Trim(std::string_view s) {
  const size_t b = s.find_first_not_of(kWhite);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kWhite) - b + 1);
}

constexpr int64_t kMaxIndentLevel = 64;

bool IsIndentBlank(char c) { return kIndentBlanks.find(c) != std::string_view::npos; }

size_t LeadingBlanks(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && IsIndentBlank(line[n])) ++n;
  return n;
}

}  // namespace

CssScanner::CssScanner(TextBuffer& out, int64_t level, std::string_view indent_unit,
                       const FormatSettings& settings)
    : out_(out),
      settings_(settings),
      options_(ReadCssOptions(settings)),
      expanded_(options_.BraceStyle == kCssBraceStyleExpand),
      base_indent_(std::clamp(level, -kMaxLevelNumber, kMaxLevelNumber)),
      indent_unit_(indent_unit) {
  pending_.reserve(32);
  declaration_.reserve(128);
}

int64_t CssScanner::Level() const {
  return std::max<int64_t>(0, base_indent_ + depth_ + segment_indent_);
}

void CssScanner::WriteIndentAt(int64_t level) {
  // Absurdly deep input would otherwise grow the output with the square of
  // its size.
  level = std::min(level, kMaxIndentLevel);
  for (int64_t i = 0; i < level; ++i) out_.Write(indent_unit_);
}

void CssScanner::WriteIndent() { WriteIndentAt(Level()); }

bool CssScanner::AtPhysicalLineStart() const {
  const std::string_view b = out_.Bytes();
  return b.empty() || b.back() == '\n';
}

bool CssScanner::EndsWithBlank() const {
  const std::string_view b = out_.Bytes();
  return b.empty() || b.back() == ' ' || b.back() == '\t' || b.back() == '\r' || b.back() == '\n';
}

void CssScanner::WriteSeparatingSpace() {
  if (!EndsWithBlank()) out_.WriteByte(' ');
}

void CssScanner::TrimLineEnd() {
  if (last_kind_ == CssTokenKind::String || last_kind_ == CssTokenKind::Comment ||
      last_kind_ == CssTokenKind::Segment) {
    return;
  }
  const std::string_view b = out_.Bytes();
  size_t n = b.size();
  while (n > 0 && (b[n - 1] == ' ' || b[n - 1] == '\t')) --n;
  out_.Truncate(static_cast<int64_t>(n));
}

void CssScanner::EndLine() {
  TrimLineEnd();
  out_.WriteByte('\n');
  at_line_start_ = true;
  need_indent_ = true;
}

void CssScanner::BreakLine() {
  if (!at_line_start_) EndLine();
}

void CssScanner::StartDeclaration() {
  if (in_declaration_) return;
  in_declaration_ = true;
  declaration_.clear();
}

void CssScanner::PrintTokens(std::span<const CssToken> tokens) {
  for (const CssToken& token : tokens) {
    // Only a line feed right after what armed it (blanks aside) is
    // skipped: one further on is the input's own, and skipping it would
    // make a second run lay the text out differently.
    if (token.Kind != CssTokenKind::Blank && token.Kind != CssTokenKind::Newline) {
      skip_newline_ = false;
    }
    switch (token.Kind) {
      case CssTokenKind::OpenBrace:
        OnOpenBrace();
        break;
      case CssTokenKind::CloseBrace:
        OnCloseBrace();
        break;
      case CssTokenKind::Colon:
        if (in_block_) {
          StartDeclaration();
          declaration_.push_back(':');
        } else {
          pending_.push_back(token.Text);
        }
        break;
      case CssTokenKind::Semicolon:
        OnSemicolon();
        break;
      case CssTokenKind::String:
        OnString(token);
        break;
      case CssTokenKind::Comment:
        OnComment(token);
        last_kind_ = CssTokenKind::Comment;
        break;
      case CssTokenKind::Segment:
        OnSegment(token);
        last_kind_ = CssTokenKind::Segment;
        break;
      case CssTokenKind::Blank:
        if (in_block_) {
          if (in_declaration_) declaration_.append(token.Text);
        } else if (!pending_.empty()) {
          pending_.push_back(token.Text);
        } else if (!need_indent_) {
          out_.Write(token.Text);
        }
        break;
      case CssTokenKind::Newline:
        OnNewline();
        break;
      case CssTokenKind::AtKeyword:
      case CssTokenKind::UrlRun:
      case CssTokenKind::Word:
      case CssTokenKind::Other:
        OnWord(token);
        last_kind_ = token.Kind;
        break;
      case CssTokenKind::End:
        break;
    }
  }
  FlushPending();
  FlushDeclaration();
  if (!at_line_start_) EndLine();
}

void CssScanner::OnNewline() {
  if (skip_newline_) {
    skip_newline_ = false;
    return;
  }
  const bool preserve = options_.PreserveNewLines;
  const int64_t max = options_.MaxPreserveNewLines;
  if (in_block_) {
    block_on_one_line_ = false;
    // A line feed inside a declaration is one of its blanks.
    if (in_declaration_ && !declaration_.empty()) {
      declaration_.push_back(' ');
      return;
    }
    if (at_line_start_) {
      ++blank_lines_in_block_;
      if (!block_has_content_ || !preserve || (max > 0 && blank_lines_in_block_ > max)) return;
    }
    EndLine();
    return;
  }
  // A line feed inside a rule head or statement is one of its blanks.
  if (!pending_.empty()) {
    pending_.push_back(" ");
    return;
  }
  if (after_rule_ && at_line_start_) {
    ++blank_lines_after_rule_;
    if (!preserve || (max > 0 && blank_lines_after_rule_ > max)) return;
    ++blank_lines_written_after_rule_;
  }
  EndLine();
}

void CssScanner::OnOpenBrace() {
  std::string head;
  if (in_declaration_ && !declaration_.empty()) {
    // A nested rule: what was collected as a declaration is its head.
    head = Trim(declaration_);
  }
  declaration_.clear();
  in_declaration_ = false;
  if (head.empty()) {
    head = TakePendingText();
  } else {
    pending_.clear();
  }
  WriteRuleHead(head, depth_);
  ++depth_;
  in_block_ = true;
  block_has_content_ = false;
  blank_lines_in_block_ = 0;
  block_on_one_line_ = true;
  at_line_start_ = false;
  need_indent_ = true;
}

void CssScanner::OnCloseBrace() {
  FlushDeclaration();
  // A stray "}" outside any block must not reorder what came before it.
  if (!in_block_) FlushPending();
  if (depth_ > 0) --depth_;
  in_block_ = depth_ > 0;
  if (block_has_content_) {
    if (block_on_one_line_) {
      WriteSeparatingSpace();
    } else {
      BreakLine();
    }
  }
  // Indentation only where a line starts: after other text (an empty
  // block, an outer block closing behind an inner one) one blank, so deep
  // closing runs do not write their indentation again and again.
  if (need_indent_) {
    if (AtPhysicalLineStart()) {
      WriteIndent();
    } else {
      WriteSeparatingSpace();
    }
    need_indent_ = false;
  }
  out_.WriteByte('}');
  at_line_start_ = false;
  need_indent_ = true;
  block_has_content_ = false;
  block_on_one_line_ = false;
  blank_lines_in_block_ = 0;
  if (depth_ == 0) {
    after_rule_ = true;
    blank_lines_after_rule_ = 0;
    blank_lines_written_after_rule_ = 0;
  }
}

void CssScanner::OnWord(const CssToken& token) {
  if (in_block_) {
    StartDeclaration();
    declaration_.append(token.Text);
    return;
  }
  if (pending_.empty()) {
    if (after_rule_) {
      after_rule_ = false;
      if (options_.NewlineBetweenRules && blank_lines_written_after_rule_ < 1) {
        if (!at_line_start_) out_.WriteByte('\n');
        out_.WriteByte('\n');
        at_line_start_ = true;
        need_indent_ = true;
      }
    }
    blank_lines_after_rule_ = 0;
  }
  pending_.push_back(token.Text);
}

void CssScanner::OnSemicolon() {
  if (in_block_) {
    FlushDeclaration();
    if (at_line_start_ && need_indent_) WriteIndent();
    out_.WriteByte(';');
    at_line_start_ = false;
    need_indent_ = false;
    if (block_on_one_line_) return;
  } else {
    // A statement outside any block (@charset, @import) gets a line of its
    // own.
    const std::string text = TakePendingText();
    BreakLine();
    if (need_indent_) WriteIndent();
    out_.Write(text);
    out_.WriteByte(';');
  }
  out_.WriteByte('\n');
  at_line_start_ = true;
  need_indent_ = true;
  skip_newline_ = true;
}

void CssScanner::OnString(const CssToken& token) {
  if (in_block_) {
    StartDeclaration();
    declaration_.append(token.Text);
    return;
  }
  if (!pending_.empty()) {
    pending_.push_back(token.Text);
    return;
  }
  if (need_indent_) {
    WriteIndent();
    need_indent_ = false;
  }
  out_.Write(token.Text);
  at_line_start_ = false;
}

void CssScanner::OnComment(const CssToken& token) {
  // Inside a rule head the comment stays where it stands.
  if (!in_block_ && !pending_.empty()) {
    pending_.push_back(token.Text);
    return;
  }
  if (!token.Rest) FlushDeclaration();
  if (after_rule_) {
    blank_lines_after_rule_ = 0;
    blank_lines_written_after_rule_ = 0;
  }
  if (at_line_start_) {
    if (need_indent_) {
      WriteIndent();
      need_indent_ = false;
    }
  } else if (!token.Rest) {
    // The rest of a comment that a segment cut goes on right after it.
    WriteSeparatingSpace();
  }
  // Behind other text too the continuation lines get the indentation:
  // every line of the result carries it.
  std::string indent;
  for (int64_t i = std::min(Level(), kMaxIndentLevel); i > 0; --i) indent.append(indent_unit_);
  WriteReindentedComment(out_, token.Text, indent);
  at_line_start_ = false;
  need_indent_ = false;
  if (in_block_) {
    block_has_content_ = true;
    blank_lines_in_block_ = 0;
  }
}

std::string CssScanner::TakePendingText() {
  size_t size = 0;
  for (std::string_view t : pending_) size += t.size();
  std::string joined;
  joined.reserve(size);
  for (std::string_view t : pending_) joined.append(t);
  pending_.clear();
  return std::string(Trim(joined));
}

void CssScanner::FlushPending() {
  if (pending_.empty()) return;
  const std::string text = TakePendingText();
  if (text.empty()) return;
  if (need_indent_) {
    WriteIndent();
    need_indent_ = false;
  }
  out_.Write(text);
  at_line_start_ = false;
}

void CssScanner::FlushDeclaration() {
  if (in_declaration_ && !declaration_.empty()) {
    const std::string_view text = Trim(declaration_);
    if (!text.empty()) {
      if (in_block_) {
        if (block_on_one_line_) {
          WriteSeparatingSpace();
        } else {
          BreakLine();
        }
      }
      if (!block_on_one_line_ && need_indent_) WriteIndent();
      out_.Write(NormalizeDeclaration(text));
      at_line_start_ = false;
      need_indent_ = false;
      if (in_block_) {
        block_has_content_ = true;
        blank_lines_in_block_ = 0;
      }
    }
  }
  declaration_.clear();
  in_declaration_ = false;
}

void WriteReindentedComment(TextBuffer& out, std::string_view text, std::string_view indent) {
  const size_t first = text.find('\n');
  if (first == std::string_view::npos) {
    out.Write(text);
    return;
  }
  out.Write(text.substr(0, first + 1));
  const std::string_view rest = text.substr(first + 1);
  // The smallest lead of the lines with text: what the comment's own
  // indentation was. Deeper leads stay as written.
  size_t m = std::string_view::npos;
  for (size_t start = 0;;) {
    const size_t nl = rest.find('\n', start);
    const std::string_view line =
        rest.substr(start, nl == std::string_view::npos ? rest.size() - start : nl - start);
    const size_t lead = LeadingBlanks(line);
    if (lead < line.size()) m = std::min(m, lead);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  if (m == std::string_view::npos) m = 0;
  bool first_line = true;
  for (size_t start = 0;;) {
    const size_t nl = rest.find('\n', start);
    const std::string_view line =
        rest.substr(start, nl == std::string_view::npos ? rest.size() - start : nl - start);
    if (!first_line) out.WriteByte('\n');
    first_line = false;
    if (LeadingBlanks(line) < line.size()) {
      out.Write(indent);
      out.Write(line.substr(m));
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

}  // namespace phpq::format::css
