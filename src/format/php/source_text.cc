/*
 * Answers questions about raw PHP source by scanning its bytes, with a syntax-tree node consulted
 * just for spans, block interiors and nested inline HTML. The comment, string, brace and
 * closing-tag queries drive LexScanner one step at a time: a caller looks at the state before or
 * after a step and goes on at the index that the step returns. Such a scan starts in code state,
 * so its text must begin in PHP code, not in HTML or before the opening tag. WalkPhpIslands joins
 * the two sides, finding an opening tag by its bytes and then handing the rest to the scanner.
 * Returned views point into the caller's text and live no longer than it does.
 */
#include "format/php/source_text.h"

#include <cstring>

#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "base/quote_tracker.h"
#include "base/text.h"
#include "format/php/format_state.h"
#include "format/php/php_texts.h"

namespace phpq::format::php {
namespace {

size_t At(std::string_view text, int64_t offset) {
  return static_cast<size_t>(ClampOffset(offset, text.size()));
}

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

// The bounds test lets i equal the text's size, which happens when a caller asks about a position
// clamped to the end.
bool CloseTagAt(std::string_view text, size_t i) {
  return i + 1 < text.size() && text[i] == '?' && text[i + 1] == '>';
}

bool IsAsciiLabelByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A byte of a label as PHP's lexer reads one: bytes above 0x7F included.
bool IsLabelByte(char c) { return IsAsciiLabelByte(c) || static_cast<unsigned char>(c) >= 0x80; }

// A heredoc or nowdoc opener "<<<" at i: its label (without quotes), and
// where the line break that ends the opener is; false for anything else.
bool HeredocOpenerAt(std::string_view t, size_t i, size_t limit, std::string_view* label,
                     size_t* line_break) {
  // For <<<"EOT" and a line break, the label starts at offset 4 and the quote closes at 7, so
  // label is EOT and line_break is 8. The outputs are set on different lines, so a caller may read
  // them only after a true result.
  if (t.substr(i, 3) != "<<<") return false;
  size_t j = i + 3;
  while (j < limit && (t[j] == ' ' || t[j] == '\t')) ++j;
  const char quote = j < limit && (t[j] == '"' || t[j] == '\'') ? t[j] : 0;
  if (quote != 0) ++j;
  const size_t start = j;
  // A label cannot begin with a digit, though later bytes may be digits.
  if (j >= limit || (t[j] >= '0' && t[j] <= '9')) return false;
  while (j < limit && IsLabelByte(t[j])) ++j;
  if (j == start) return false;
  *label = t.substr(start, j - start);
  // An opening quote must be matched by the same quote directly after the label.
  if (quote != 0) {
    if (j >= limit || t[j] != quote) return false;
    ++j;
  }
  // Nothing but the line break may follow the label. When limit cuts the text before that break,
  // the marker is not taken as an opener and its bytes are read as code.
  if (j >= limit || !IsLineBreak(t[j])) return false;
  *line_break = j;
  return true;
}

// The PHP lexical states that the tag and comment queries follow. One
// scanner serves them all, so that they agree on every byte.
class LexScanner {
 public:
  // kCode has to stay the first value: CommentOrStringWalk keeps its state as an int that starts
  // at 0 and casts it back to this type.
  enum State { kCode, kDouble, kSingle, kBlock, kLine, kHeredoc };

  LexScanner() = default;
  // `label`: the open heredoc's, a view into the scanned text.
  explicit LexScanner(State state, std::string_view label = {}) : state_(state), label_(label) {}

  State state() const { return state_; }
  std::string_view label() const { return label_; }

  // Takes the byte at i, with the byte after it when the two belong together
  // and both lie before `limit`; returns where the next byte is.
  size_t Step(std::string_view t, size_t i, size_t limit) {
    const char c = t[i];
    switch (state_) {
      case kLine:
        if (IsLineBreak(c)) {
          state_ = kCode;
        } else if (CloseTagAt(t, i)) {
          // Just the "?" is taken here, so the ">" is read as code in the next step. TagCounts
          // must therefore be asked before the step, at the "?" itself.
          state_ = kCode;  // PHP leaves a line comment at a closing tag
        }
        return i + 1;
      case kDouble:
      case kSingle:
        // A backslash takes the next byte with it, so an escaped quote does not close the string,
        // while in 'a\\' the second backslash is used up and the last quote does close it.
        if (c == '\\') return i + 1 < limit ? i + 2 : i + 1;
        if (c == (state_ == kDouble ? '"' : '\'')) state_ = kCode;
        return i + 1;
      case kBlock:
        if (c == '*' && i + 1 < limit && t[i + 1] == '/') {
          state_ = kCode;
          return i + 2;
        }
        return i + 1;
      case kHeredoc: {
        // Its body ends at a line holding the label first (after blanks); a
        // "?>" inside it is text.
        if (!IsLineBreak(c)) return i + 1;
        size_t j = i + 1;
        // A carriage return and line feed count as one break, so the label test below starts at
        // the first byte of the next line.
        if (c == '\r' && j < limit && t[j] == '\n') ++j;
        size_t k = j;
        while (k < limit && (t[k] == ' ' || t[k] == '\t')) ++k;
        const size_t end = k + label_.size();
        // The label must not run on into a longer word: with label EOT, a line starting with EOTX
        // is still body text, and one starting with EOT; ends it.
        if (end <= limit && t.substr(k, label_.size()) == label_ &&
            (end >= t.size() || !IsLabelByte(t[end]))) {
          state_ = kCode;
          return end;
        }
        // Goes back to the start of the line, not past its blanks. If that line is empty, the next
        // step sees its line break and tests the line after it.
        return j;
      }
      case kCode:
        if (c == '/' && i + 1 < limit && (t[i + 1] == '*' || t[i + 1] == '/')) {
          state_ = t[i + 1] == '*' ? kBlock : kLine;
          return i + 2;
        }
        if (c == '<') {
          std::string_view label;
          size_t line_break = 0;
          if (HeredocOpenerAt(t, i, limit, &label, &line_break)) {
            state_ = kHeredoc;
            label_ = label;
            // Stops on the line break instead of after it, since the heredoc state tests for the
            // closing label only at a break. Skipping it would miss a label on the first body
            // line, as in an empty heredoc.
            return line_break;
          }
        } else if (c == '#') {
          if (i + 1 >= t.size() || t[i + 1] != '[') state_ = kLine;  // "#[": an attribute
        } else if (c == '"') {
          state_ = kDouble;
        } else if (c == '\'') {
          state_ = kSingle;
        }
        return i + 1;
    }
    return i + 1;
  }

  // Whether a closing tag at i is one: outside strings and block comments
  // (a line comment ends there).
  bool TagCounts(std::string_view t, size_t i) const {
    return (state_ == kCode || state_ == kLine) && CloseTagAt(t, i);
  }

 private:
  State state_ = kCode;
  std::string_view label_;
};

bool ContainsInlineHtmlAt(const ast::Node* n, int& depth);

bool AnyContainsInlineHtml(const ast::NodeList& list, int& depth) {
  for (const ast::Node* s : list) {
    if (ContainsInlineHtmlAt(s, depth)) return true;
  }
  return false;
}

// Limits the recursion on deeply nested statements; below this depth the search gives up and
// answers false.
constexpr int kMaxNesting = 2048;

// The depth counter is passed by reference through the whole recursion, including the list helper,
// so that both count against the same limit. Null children, such as an absent else branch, answer
// false.
bool ContainsInlineHtmlAt(const ast::Node* n, int& depth) {
  if (n == nullptr) return false;
  base::DepthGuard guard(depth, kMaxNesting);
  if (guard.TooDeep()) return false;
  switch (n->node_type) {
    case ast::NodeType::StmtInlineHtml:
      return true;
    case ast::NodeType::StmtIf: {
      const auto* s = ast::Cast<ast::StmtIf>(n);
      return ContainsInlineHtmlAt(s->Stmt, depth) || AnyContainsInlineHtml(s->ElseIfs, depth) ||
             ContainsInlineHtmlAt(s->Else, depth);
    }
    case ast::NodeType::StmtElseIf:
      return ContainsInlineHtmlAt(ast::Cast<ast::StmtElseIf>(n)->Stmt, depth);
    case ast::NodeType::StmtElse:
      return ContainsInlineHtmlAt(ast::Cast<ast::StmtElse>(n)->Stmt, depth);
    case ast::NodeType::StmtWhile:
      return ContainsInlineHtmlAt(ast::Cast<ast::StmtWhile>(n)->Stmt, depth);
    case ast::NodeType::StmtFor:
      return ContainsInlineHtmlAt(ast::Cast<ast::StmtFor>(n)->Stmt, depth);
    case ast::NodeType::StmtForeach:
      return ContainsInlineHtmlAt(ast::Cast<ast::StmtForeach>(n)->Stmt, depth);
    case ast::NodeType::StmtSwitch:
      return AnyContainsInlineHtml(ast::Cast<ast::StmtSwitch>(n)->Cases, depth);
    case ast::NodeType::StmtCase:
      return AnyContainsInlineHtml(ast::Cast<ast::StmtCase>(n)->Statements, depth);
    case ast::NodeType::StmtDefault:
      return AnyContainsInlineHtml(ast::Cast<ast::StmtDefault>(n)->Statements, depth);
    case ast::NodeType::StmtStmtList:
      return AnyContainsInlineHtml(ast::Cast<ast::StmtStmtList>(n)->Statements, depth);
    // Other node kinds answer false without a look at their children, so a further statement kind
    // with a body needs its own case to be searched.
    default:
      return false;
  }
}

// Whether the byte at i follows an odd run of backslashes.
bool EscapedAt(std::string_view t, size_t i) {
  // Counts the backslashes directly before i. One escapes the byte; two are an escaped backslash
  // and leave the byte plain.
  size_t n = 0;
  while (i > n && t[i - n - 1] == '\\') ++n;
  return n % 2 == 1;
}

}  // namespace

std::string_view NodeSource(std::string_view source, const ast::Node* node) {
  const ast::Position* p = node != nullptr ? node->GetPosition() : nullptr;
  if (p == nullptr) return {};
  const size_t start = At(source, p->StartPos);
  size_t end = At(source, p->EndPos);
  // A reversed span becomes empty; without this the subtraction below would wrap around.
  if (end < start) end = start;
  return source.substr(start, end - start);
}

std::string_view LineIndentAt(std::string_view text, int64_t offset) {
  const size_t at = At(text, offset);
  // The search starts before the offset, so a line break at the offset belongs to the line it
  // ends. At offset 0 there is nothing before, and at - 1 would wrap. In "a", a line break, two
  // spaces and "b", offset 4 gives both spaces and offset 3 just one.
  const size_t nl = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  const size_t line = nl == std::string_view::npos ? 0 : nl + 1;
  size_t i = line;
  while (i < at && base::IsBlank(text[i])) ++i;
  return text.substr(line, i - line);
}

bool HasBlankLineInside(std::string_view text, int64_t start, int64_t end) {
  if (start >= end) return false;
  const size_t from = At(text, start), to = At(text, end);
  // Two offsets past the end are clamped to the same place and leave nothing to look at.
  if (from >= to) return false;
  std::string span(text.substr(from, to - from));
  // The held line break first, then every lone carriage return.
  std::string folded;
  folded.reserve(span.size());
  for (size_t i = 0; i < span.size();) {
    if (span.compare(i, kHeldLineBreak.size(), kHeldLineBreak) == 0) {
      folded += '\n';
      i += kHeldLineBreak.size();
    } else {
      folded += span[i] == '\r' ? '\n' : span[i];
      ++i;
    }
  }
  std::vector<std::string_view> lines;
  std::string_view rest = folded;
  for (;;) {
    const size_t nl = rest.find('\n');
    lines.push_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  // The first and last pieces are just the parts of lines that the span cuts through, so they do
  // not count. Two breaks between "a" and "b" give the pieces "a", "" and "b", and the middle one
  // is blank; "a" with one break after it has no middle piece.
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    if (base::TrimAsciiSpace(lines[i]).empty()) return true;
  }
  return false;
}

bool ContainsCommentStart(std::string_view text, int64_t start, int64_t end) {
  // A range that does not fit the text answers false here instead of being clamped.
  if (start < 0 || end > static_cast<int64_t>(text.size()) || start >= end) return false;
  base::QuoteTracker quotes;
  const size_t to = static_cast<size_t>(end);
  for (size_t i = static_cast<size_t>(start); i < to; ++i) {
    // The tracker carries its state from byte to byte and begins fresh at start, so it must be
    // given the bytes in order, and start should lie outside a string.
    if (quotes.Inside(text[i])) continue;
    if (text[i] == '/' && i + 1 < to && (text[i + 1] == '/' || text[i + 1] == '*')) return true;
  }
  return false;
}

BlockInteriorResult BlockInterior(std::string_view source, const ast::Node* statement) {
  BlockInteriorResult r;
  const auto* block = ast::As<ast::StmtStmtList>(statement);
  if (block == nullptr) return r;
  (void)source;
  r.statements = block->Statements;
  r.is_block = true;
  if (block->OpenBraceToken != nullptr && block->CloseBraceToken != nullptr) {
    // For "{ a; }" at offset 10 the interior runs from 11 to 15, with the blanks beside the braces
    // included. With neither braces nor a position both ends stay 0, though is_block is true.
    r.inner_start = block->OpenBraceToken->Pos.EndPos;
    r.inner_end = block->CloseBraceToken->Pos.StartPos;
  } else if (const ast::Position* p = block->GetPosition()) {
    r.inner_start = p->StartPos;
    r.inner_end = p->EndPos;
  }
  return r;
}

bool ContainsInlineHtml(const ast::Node* statement) {
  int depth = 0;
  return ContainsInlineHtmlAt(statement, depth);
}

OpenTag OpenTagAt(std::string_view text, int64_t position) {
  if (position < 0) return {};
  const size_t i = static_cast<size_t>(position);
  if (i + 1 >= text.size() || text[i] != '<' || text[i + 1] != '?') return {};
  if (i + 2 < text.size() && text[i + 2] == '=') return {OpenTagKind::kEcho, 3};
  if (i + 5 > text.size()) return {};
  if (!base::EqualsAsciiFold(text.substr(i + 2, 3), kLongTagWord)) return {};
  // The word must end here, so "<?phpx" is no tag. The blank or line break after it is not part of
  // the length of 5.
  if (i + 5 == text.size() || base::IsBlank(text[i + 5]) || IsLineBreak(text[i + 5])) {
    return {OpenTagKind::kLong, 5};
  }
  return {};
}

int64_t FindOpenTag(std::string_view text) {
  for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
    if (OpenTagAt(text, static_cast<int64_t>(i)).kind != OpenTagKind::kNone) {
      return static_cast<int64_t>(i);
    }
  }
  return -1;
}

bool InCommentOrString(std::string_view text, int64_t position) {
  const size_t limit = At(text, position);
  LexScanner scan;
  for (size_t i = 0; i < limit;) i = scan.Step(text, i, limit);
  // The closing tag that ends a line comment is not itself inside the comment.
  if (scan.state() == LexScanner::kLine && CloseTagAt(text, limit)) return false;
  return scan.state() != LexScanner::kCode;
}

bool InPhpCommentOrString(std::string_view text, int64_t position, bool in_php) {
  return in_php && InCommentOrString(text, position);
}

// Resumes where the last call stopped, so positions must not decrease: for an earlier one the loop
// does nothing and the answer describes the place already reached.
bool CommentOrStringWalk::InsideAt(int64_t position) {
  const size_t limit = At(text_, position);
  LexScanner scan(static_cast<LexScanner::State>(state_), label_);
  // A pair of bytes may be taken across the limit; neither byte of such a
  // pair can begin a tag, so the answer at a tag is the same.
  while (next_ < limit) next_ = scan.Step(text_, next_, text_.size());
  state_ = scan.state();
  // The label has to be saved with the state. A scanner resumed in a heredoc with an empty label
  // could take an ordinary body line for its end.
  label_ = scan.label();
  if (scan.state() == LexScanner::kLine && CloseTagAt(text_, limit)) return false;
  return scan.state() != LexScanner::kCode;
}

int64_t BraceBalance(std::string_view code) {
  LexScanner scan;
  int64_t balance = 0;
  for (size_t i = 0; i < code.size();) {
    // Looks at the byte before it is stepped over, while the state still tells what the byte
    // belongs to. A line such as "if ($a) { // }" gives 1, as the second brace is in a comment.
    if (scan.state() == LexScanner::kCode) {
      if (code[i] == '{') ++balance;
      if (code[i] == '}') --balance;
    }
    i = scan.Step(code, i, code.size());
  }
  return balance;
}

int64_t TrailingCommentStart(std::string_view text) {
  text = base::TrimRightBytes(text, kBlankSet);
  LexScanner scan;
  int64_t comment = -1;  // where the comment last begun in code began
  for (size_t i = 0; i < text.size();) {
    const LexScanner::State before = scan.state();
    const size_t next = scan.Step(text, i, text.size());
    if (before == LexScanner::kCode &&
        (scan.state() == LexScanner::kLine || scan.state() == LexScanner::kBlock)) {
      comment = static_cast<int64_t>(i);
    }
    if (scan.state() == LexScanner::kCode && before == LexScanner::kBlock && next < text.size()) {
      comment = -1;  // code follows the block comment
    }
    // A line break or a closing tag has ended the line comment, so it can no longer be the one
    // that ends the text.
    if (before == LexScanner::kLine && scan.state() == LexScanner::kCode) comment = -1;
    i = next;
  }
  switch (scan.state()) {
    case LexScanner::kLine:
      return comment;
    case LexScanner::kCode:
      // A block comment closed by the text's last two bytes.
      return text.size() >= 2 && text.substr(text.size() - 2) == kBlockCommentCloser ? comment : -1;
    // The text ends inside a string, a heredoc or a block comment that is still open.
    default:
      return -1;
  }
}

int64_t FindCloseTag(std::string_view text) {
  LexScanner scan;
  for (size_t i = 0; i < text.size();) {
    if (scan.TagCounts(text, i)) return static_cast<int64_t>(i);
    i = scan.Step(text, i, text.size());
  }
  return -1;
}

int64_t FindLastCloseTag(std::string_view text) {
  LexScanner scan;
  int64_t last = -1;
  for (size_t i = 0; i < text.size();) {
    if (scan.TagCounts(text, i)) last = static_cast<int64_t>(i);
    i = scan.Step(text, i, text.size());
  }
  return last;
}

// Walks backwards until an angle bracket settles it: an opening one means inside a tag, a closing
// one outside. PHP tags and quoted values met on the way are stepped over. For <a href="x the
// quote has no partner, so the walk goes on to the "<" and answers true.
bool InsideHtmlTagMarkup(std::string_view text, int64_t position) {
  if (position <= 0 || position > static_cast<int64_t>(text.size())) return false;
  for (int64_t i = position - 1; i >= 0;) {
    const size_t u = static_cast<size_t>(i);
    const char c = text[u];
    if ((c == '"' || c == '\'') && !EscapedAt(text, u)) {
      int64_t j = i - 1;
      // Finds the partner of this quote, so that the whole value is jumped over and a ">" within
      // it, as in title="a>b", does not decide the answer.
      while (j >= 0 &&
             !(text[static_cast<size_t>(j)] == c && !EscapedAt(text, static_cast<size_t>(j)))) {
        --j;
      }
      // An unmatched quote is the opening one of the value the position
      // stands in (or a stray one): walk on past it.
      i = j < 0 ? i - 1 : j - 1;
      continue;
    }
    if (c == '>') {
      // The ">" of a PHP closing tag or of an arrow "->" does not end an HTML tag; both of its
      // bytes are skipped.
      if (i > 0 && (text[u - 1] == '?' || text[u - 1] == '-')) {
        i -= 2;
        continue;
      }
      return false;
    }
    if (c == '<') {
      if (u + 1 < text.size() && text[u + 1] == '?') {
        --i;
        continue;
      }
      return true;
    }
    --i;
  }
  return false;
}

std::string LabelAfterMarker(std::string_view text) {
  const std::string_view line = base::TrimAsciiSpace(text);
  const size_t at = line.find(kHeredocMarker);
  if (at == std::string_view::npos) return {};
  std::string_view rest = line.substr(at + kHeredocMarker.size());
  // PHP allows blanks between the marker and the label.
  rest = base::TrimLeftBytes(rest, kBlankSet);
  // Needs the quote and at least two bytes more. For 'EOT' the closing quote is at 4, and the
  // three bytes between are the label.
  if (rest.size() > 2 && (rest[0] == '\'' || rest[0] == '"')) {
    const size_t close = rest.find(rest[0], 1);
    if (close == std::string_view::npos) return {};
    return std::string(rest.substr(1, close - 1));
  }
  size_t n = 0;
  while (n < rest.size() && IsAsciiLabelByte(rest[n])) ++n;
  return std::string(rest.substr(0, n));
}

std::vector<PhpIsland> WalkPhpIslands(std::string_view text) {
  std::vector<PhpIsland> islands;
  size_t cursor = 0;
  while (cursor < text.size()) {
    const void* hit = std::memchr(text.data() + cursor, '<', text.size() - cursor);
    if (hit == nullptr) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    const OpenTag tag = OpenTagAt(text, static_cast<int64_t>(at));
    if (tag.kind == OpenTagKind::kNone) {
      cursor = at + 1;
      continue;
    }
    PhpIsland island{static_cast<int64_t>(at), tag.kind, -1};
    const size_t code = at + static_cast<size_t>(tag.length);
    // Each island is scanned afresh from just after its opening tag, so no state carries over from
    // the one before. The result is relative to that place, hence the addition below. In "a<?= $x
    // ?>b" the tag opens at 1, code starts at 4, the relative close is 4 and the stored one is 8.
    const int64_t close = FindCloseTag(text.substr(code));
    if (close >= 0) island.close = static_cast<int64_t>(code) + close;
    islands.push_back(island);
    // An island without a closing tag takes the rest of the text, so any "<?php" further on is
    // part of its code.
    if (close < 0) break;
    cursor = static_cast<size_t>(island.close) + kCloseTag.size();
  }
  return islands;
}

std::string PhpIslandJson(const PhpIsland& island) {
  std::string out = "{\"open\":";
  out += std::to_string(island.open);
  out += island.kind == OpenTagKind::kEcho ? ",\"tag\":\"echo\",\"close\":"
                                           : ",\"tag\":\"php\",\"close\":";
  out += std::to_string(island.close);
  out += '}';
  return out;
}

}  // namespace phpq::format::php
