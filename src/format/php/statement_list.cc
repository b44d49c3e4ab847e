/*
 * Walks a statement list in source order, alternating between the gap before a statement and the
 * statement itself, and writes PHP to CodeBuffer and host text to HostBuffer. FormatRoot starts
 * the walk and FormatBlock re-enters it one level deeper. The state carries InPhp, AfterOpenTag,
 * IndentLevel and Regions from step to step, so each step must leave them matching what it wrote.
 * `gap_start` is the other thread: it marks how far the source has been consumed, and each printed
 * statement moves it to its own end. A region whose CodeEnd is -1 is an island still open, and
 * whichever step writes the closing tag has to end it.
 */
#include "format/php/statement_list.h"

#include <cstdio>
#include <string>

#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "base/text.h"
#include "format/php/expr_printer.h"
#include "format/php/gap_printer.h"
#include "format/php/inline_html.h"
#include "format/php/php_texts.h"
#include "format/php/source_text.h"
#include "format/php/statement_printer.h"
#include "format/textbuf/pools.h"

namespace phpq::format::php {
namespace {

// Opens a nested statement list; a list nested deeper is copied as written.
constexpr int kMaxNesting = 2048;
// Shared by all FormatStatements calls on this thread, so recursion through nested blocks adds up
// here whichever state is being printed.
thread_local int nesting = 0;

constexpr std::string_view kBraceOpening = "{\n";
// Texts before a statement's closing tag after which no comment trails.
constexpr std::string_view kNoCommentEndings[] = {";", "{", "}", ":", ","};

// Counts a lone carriage return as a break too, unlike the checks below that look for a line feed
// alone.
bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

bool EndsWith(const TextBuffer& b, char c) { return b.Len() > 0 && b.Bytes().back() == c; }

// Needs a non-empty buffer; callers first test the last byte with EndsWith or an equivalent suffix
// check.
void DropLast(TextBuffer& b) { b.Truncate(static_cast<int64_t>(b.Len()) - 1); }

// The code's last line, ended by a line feed, ends with a "//" or "#"
// comment: that line feed cannot go, or what follows joins the comment.
bool EndsWithLineComment(std::string_view out) {
  // Without the final line feed nothing can join a comment, so callers must ask before they trim
  // the text.
  if (out.empty() || out.back() != '\n') return false;
  out.remove_suffix(1);
  const size_t lf = out.rfind('\n');
  const std::string_view line = lf == std::string_view::npos ? out : out.substr(lf + 1);
  const int64_t start = TrailingCommentStart(line);
  return start >= 0 &&
         line.substr(static_cast<size_t>(start), kBlockCommentOpener.size()) != kBlockCommentOpener;
}

bool IsLoose(const ast::Node* n) {
  return n != nullptr && ClassOf(n->node_type) == StatementClass::kLoose;
}

// Walking back over blanks from the byte before `at`, something other than
// a line break (or the start) is found.
bool CodeBefore(std::string_view source, int64_t at) {
  // The loop reads the byte at i - 1, so `at` itself is excluded. For "<p>  <?php" and at = 5 it
  // skips two blanks and finds ">", which gives true.
  for (int64_t i = ClampOffset(at, source.size()); i > 0; --i) {
    const char c = source[static_cast<size_t>(i - 1)];
    if (base::IsBlank(c)) continue;
    return !IsLineBreak(c);
  }
  return false;
}

// Both offsets are clamped to the source and a reversed pair yields an empty view, so callers can
// pass raw node positions or a negative gap start.
std::string_view Span(std::string_view source, int64_t from, int64_t to) {
  const size_t a = static_cast<size_t>(ClampOffset(from, source.size()));
  size_t b = static_cast<size_t>(ClampOffset(to, source.size()));
  if (b < a) b = a;
  return source.substr(a, b - a);
}

// maxConsecutiveBlankLines as a count; 1 when it is no non-negative
// decimal integer.
int64_t BlankLineLimit(const FormatState& state) {
  const std::string& v =
      state.Options != nullptr ? state.Options->maxConsecutiveBlankLines : std::string();
  // At most nine digits are accepted, which keeps the sum below a billion and rules out overflow
  // in the loop; "1234567890" therefore falls back to 1.
  if (v.empty() || v.size() > 9) return 1;
  int64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return 1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The output ends with "];" after a line holding only blanks before the "]":
// the end of a multi-line array literal.
bool AfterArray(std::string_view out) {
  size_t i = out.size();
  while (i > 0 && (base::IsBlank(out[i - 1]) || IsLineBreak(out[i - 1]))) --i;
  // Both bytes are needed, and i >= 2 keeps the two reads in range.
  if (i < 2 || out[i - 1] != ';' || out[i - 2] != ']') return false;
  // Walks left from the "]". In "[\n  1,\n];" it meets the line feed at once and returns true; in
  // "[1];" it meets "1" and returns false.
  for (size_t j = i - 2; j > 0; --j) {
    const char c = out[j - 1];
    if (c == '\n') return true;
    if (!base::IsBlank(c)) return false;
  }
  return false;
}

// The comment the tail writes before a statement's closing tag, from the
// statement's text before the tag.
std::string CommentBeforeTag(std::string_view before_tag) {
  const std::string_view text = base::TrimRightBytes(before_tag, kBlankSet);
  for (std::string_view ending : kNoCommentEndings) {
    if (text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending) {
      return {};
    }
  }
  return TrailingComment(text);
}

void CloseTagStatement(FormatState& state, std::string_view source, const ast::Node* s,
                       bool island_open) {
  TextBuffer& code = *state.CodeBuffer;
  const ast::Position* p = s->GetPosition();
  bool ends_with_break = EndsWith(code, '\n');
  // Asks the source, not the output, whether the tag shared a line with code; the output may
  // already have ended that line.
  const bool tag_after_code = CodeBefore(source, p->StartPos);
  // The line feed written after the previous statement is taken back so that the tag stays on its
  // code line. The flag is read again because a second line feed may stand before the dropped one.
  if (ends_with_break && tag_after_code) {
    DropLast(code);
    ends_with_break = EndsWith(code, '\n');
  }
  // An opening tag was just written with nothing after it. Either the tag goes on a line of its
  // own, or one trailing blank is dropped so that the same-line form does not double it.
  if (state.AfterOpenTag) {
    if (ends_with_break) {
      state.WriteIndentation();
      code.Write(kCloseTag);
    } else {
      if (EndsWith(code, ' ')) DropLast(code);
      code.Write(kSameLineCloseTag);
    }
    state.AfterOpenTag = false;
  } else if (!ends_with_break || tag_after_code) {
    code.Write(kSameLineCloseTag);
  } else {
    state.WriteIndentation();
    code.Write(kCloseTag);
  }
  // Must follow the writing of the tag, so that the island's code includes it.
  if (island_open) state.CloseLastIsland();
  state.InPhp = false;
  if (p->StartPos < p->EndPos) {
    const std::string_view text = Span(source, p->StartPos, p->EndPos);
    // The tag's span can reach past the tag, since PHP counts a line break directly after it as
    // part of it. Those bytes belong to the host text and would be lost if they were not copied
    // here.
    const int64_t k = FindLastCloseTag(text);
    if (k >= 0) state.HostBuffer->Write(text.substr(static_cast<size_t>(k) + kCloseTag.size()));
  }
}

// Whether a closing tag stands inside the statement, before the one that
// may end it: its body holds islands, which a statement printed into one
// line and cut back cannot carry, so it is kept as written.
bool HoldsInnerCloseTag(std::string_view source, const ast::Node* s) {
  std::string_view text = base::TrimRightBytes(NodeSource(source, s), kTrimSet);
  // The statement's own closing tag is cut off first, otherwise each statement that ends with one
  // would seem to hold an inner tag.
  if (text.size() >= kCloseTag.size() && text.substr(text.size() - kCloseTag.size()) == kCloseTag) {
    text.remove_suffix(kCloseTag.size());
  }
  return FindCloseTag(text) >= 0;
}

}  // namespace

void WriteStatementEnd(FormatState& state, std::string_view source, const ast::Node* s,
                       const ast::Node* last, std::string_view semicolon) {
  const ast::Position* lp = last != nullptr ? last->GetPosition() : nullptr;
  // With no last part to measure from, the comments before the end cannot be located, so the
  // semicolon is written alone.
  if (lp == nullptr) {
    state.CodeBuffer->Write(semicolon);
    return;
  }
  WriteStatementEndAfter(state, source, s, lp->EndPos, semicolon);
}

void WriteStatementEndAfter(FormatState& state, std::string_view source, const ast::Node* s,
                            int64_t last_end, std::string_view semicolon) {
  TextBuffer& code = *state.CodeBuffer;
  const ast::Position* p = s != nullptr ? s->GetPosition() : nullptr;
  if (p == nullptr) {
    code.Write(semicolon);
    return;
  }
  const std::string_view text = base::TrimRightBytes(NodeSource(source, s), kTrimSet);
  const int64_t text_start = ClampOffset(p->StartPos, source.size());
  // Decides the order of the output: with a closing tag the semicolon goes before the remaining
  // comments, without one it goes after them.
  const bool closes =
      text.size() >= kCloseTag.size() && text.substr(text.size() - kCloseTag.size()) == kCloseTag;
  int64_t end = text_start + static_cast<int64_t>(text.size());
  if (closes) {
    end -= static_cast<int64_t>(kCloseTag.size());
  } else if (!text.empty() && text.back() == ';') {
    end -= 1;
  }
  const int64_t from = ClampOffset(last_end, source.size());
  std::string_view between =
      from < end ? base::TrimRightBytes(Span(source, from, end), kTrimSet) : std::string_view();
  if (closes) {
    code.Write(semicolon);
    const std::string with_tag = TrailingCloseTag(source, p->StartPos, p->EndPos);
    // Longer than a bare tag means that the tag carries a comment, which is cut from `between` or
    // it would be printed twice. For "echo $a // n ?>" the comment "// n" takes four bytes, and
    // `between` shrinks from " // n" to nothing.
    if (with_tag.size() > kCloseTag.size()) {
      const size_t comment = with_tag.size() - kSameLineCloseTag.size();
      between = base::TrimRightBytes(
          between.substr(0, between.size() >= comment ? between.size() - comment : 0), kTrimSet);
    }
  }
  if (!base::TrimAsciiSpace(between).empty()) {
    // Written as the gap after a statement is, so that the output prints
    // the same again.
    PrintPhpGap(state, between, state.Indentation());
    // Only the last line matters, as it decides whether what follows would fall into a comment.
    // The slice may begin with the line feed itself, which does no harm to the scan.
    const std::string_view last_line = between.substr(
        between.find_last_of('\n') == std::string_view::npos ? 0 : between.find_last_of('\n'));
    const int64_t comment = TrailingCommentStart(last_line);
    const bool line_comment =
        comment >= 0 && last_line.substr(static_cast<size_t>(comment),
                                         kBlockCommentOpener.size()) != kBlockCommentOpener;
    if (EndsWith(code, '\n')) {
      // After a block comment the gap's line break is not needed, and dropping it lets the
      // terminator follow on the same line.
      if (!line_comment) {
        DropLast(code);
      } else if (!closes) {
        state.WriteIndentation();  // the ";" cannot follow a line comment
      }
    }
  }
  if (!closes) code.Write(semicolon);
}

// The class steers FormatStatements: loose statements mark the edges of islands, and simple ones
// may become a one-line island by standing alone on a line.
StatementClass ClassOf(ast::NodeType type) {
  using T = ast::NodeType;
  switch (type) {
    case T::StmtInlineHtml:
    case T::StmtNop:
      return StatementClass::kLoose;
    case T::StmtEcho:
    case T::StmtReturn:
    case T::StmtExpression:
    case T::StmtUnset:
    case T::StmtGlobal:
    case T::StmtStatic:
    case T::StmtThrow:
    case T::StmtBreak:
    case T::StmtContinue:
    case T::StmtDeclare:
    case T::StmtHaltCompiler:
      return StatementClass::kSimple;
    // Such statements can still be printed as an island, but just when host text or code stands
    // before them on the line.
    default:
      return StatementClass::kOther;
  }
}

// Looks into the bodies of these four kinds; for any other statement the answer is false and
// FormatStatements treats it as plain unless it is loose.
bool BodyContainsInlineHtml(const ast::Node* s) {
  if (s == nullptr) return false;
  switch (s->node_type) {
    case ast::NodeType::StmtIf:
      return ContainsInlineHtml(ast::Cast<ast::StmtIf>(s)->Stmt);
    case ast::NodeType::StmtForeach:
      return ContainsInlineHtml(ast::Cast<ast::StmtForeach>(s)->Stmt);
    case ast::NodeType::StmtFor:
      return ContainsInlineHtml(ast::Cast<ast::StmtFor>(s)->Stmt);
    case ast::NodeType::StmtWhile:
      return ContainsInlineHtml(ast::Cast<ast::StmtWhile>(s)->Stmt);
    default:
      return false;
  }
}

bool OpenTagStartsLine(std::string_view source, int64_t from, int64_t to) {
  if (from < 0 || to > static_cast<int64_t>(source.size()) || from > to) return false;
  const std::string_view span =
      source.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  const int64_t tag = FindOpenTag(span);
  // `tag` is relative to `from`, so it is shifted back before the walk to the left. Blanks before
  // the tag do not count: an indented opening tag still starts its line.
  return !CodeBefore(source, tag < 0 ? to : from + tag);
}

bool IsOneLineIsland(std::string_view source, int64_t from, int64_t to) {
  if (from < 0 || from >= to || to > static_cast<int64_t>(source.size())) return false;
  const std::string_view span =
      source.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  const int64_t open = FindOpenTag(span);
  if (open < 0) return false;
  // Searching from the opening tag on keeps an earlier closing tag from pairing with it. The
  // result is relative to `open`.
  const int64_t close = FindLastCloseTag(span.substr(static_cast<size_t>(open)));
  if (close < 0) return false;
  // `close` already counts from `open`, so adding the tag's length gives the island's full length.
  // Line breaks outside the two tags are thereby ignored.
  const std::string_view island =
      span.substr(static_cast<size_t>(open), static_cast<size_t>(close) + kCloseTag.size());
  return island.find_first_of(kLineBreakSet) == std::string_view::npos;
}

std::string NormalizeCloseTagText(std::string_view text) {
  const std::string_view t = base::TrimAsciiSpace(text);
  if (t == "?" || t == kCloseTag) return std::string(t);
  const int64_t k = FindLastCloseTag(t);
  if (k < 0) return std::string(t);
  // Text after the last tag means that the tag does not end the text, so nothing is folded.
  if (!base::TrimAsciiSpace(t.substr(static_cast<size_t>(k) + kCloseTag.size())).empty()) {
    return std::string(t);
  }
  const std::string_view before = base::TrimAsciiSpace(t.substr(0, static_cast<size_t>(k)));
  // "; ?>" leaves ";" before the tag and becomes "?>". A lone ";" has no tag, came back unchanged
  // above, and is printed as an ordinary statement.
  if (before.find_first_not_of(';') == std::string_view::npos) return std::string(kCloseTag);
  return std::string(t);
}

std::string TrailingComment(std::string_view text) {
  text = base::TrimRightBytes(text, kBlankSet);
  const size_t lb = text.find_last_of(kLineBreakSet);
  const size_t line = lb == std::string_view::npos ? 0 : lb + 1;
  // Found by the lexical scan, so that "//" inside a string (a URL) is no
  // comment.
  const int64_t start = TrailingCommentStart(text);
  // Covers both no comment (-1) and a block comment that began on an earlier line. In "a();\nb();
  // // x" the last line starts at 5 and the comment at 10, so "// x" is returned.
  if (start < static_cast<int64_t>(line)) return {};
  return std::string(base::TrimAsciiSpace(text.substr(static_cast<size_t>(start))));
}

std::string TrailingCloseTag(std::string_view source, int64_t from, int64_t to) {
  if (from < 0 || from >= to || to > static_cast<int64_t>(source.size())) return {};
  const std::string_view span = base::TrimRightBytes(
      source.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)), kTrimSet);
  if (span.size() < kCloseTag.size() || span.substr(span.size() - kCloseTag.size()) != kCloseTag) {
    return {};
  }
  // In "<?>" the last two bytes follow a "<" and are not taken for a closing tag.
  if (span.size() >= 3 && span[span.size() - 3] == '<') return {};
  // The span ends with the statement's closing tag, so that is the last one.
  const size_t k = span.size() - kCloseTag.size();
  if (k == 0) return std::string(kCloseTag);
  const std::string comment = CommentBeforeTag(span.substr(0, k));
  if (comment.empty()) return std::string(kCloseTag);
  return comment + std::string(kSameLineCloseTag);
}

// What the gap printer left at the end of the code decides how much of the opening is still to be
// written. The caller sets InPhp and the regions afterwards; without `closes` no tag is written
// and the island stays open.
void PrintInlineIsland(FormatState& state, std::string_view source, const ast::Node* s,
                       bool closes) {
  // The closing tag, with a comment that stands before it in the statement.
  std::string close_tag;
  if (closes) {
    const ast::Position* p = s->GetPosition();
    const std::string tag =
        p != nullptr ? TrailingCloseTag(source, p->StartPos, p->EndPos) : std::string();
    // A tag with a comment gets a blank in front to part it from the statement, while the bare
    // form already comes as the same-line tag.
    close_tag = tag.size() > kCloseTag.size() ? " " + tag : std::string(kSameLineCloseTag);
  }
  TextBuffer& code = *state.CodeBuffer;
  const std::string_view out = code.Bytes();
  auto ends = [&](std::string_view t) {
    return out.size() >= t.size() && out.substr(out.size() - t.size()) == t;
  };
  // These suffix tests read a view taken before anything is written, so they have to stay ahead of
  // the first write.
  const bool after_echo_tag = ends(kEchoTag);
  bool after_long_tag = ends(kLongTagAndBlank);
  // An opening tag that ended its line is pulled back onto one line with the statement by turning
  // the line feed into a blank.
  if (ends(kLongTagAndLineBreak)) {
    DropLast(code);
    code.WriteByte(' ');
    after_long_tag = true;
  } else if (!after_echo_tag && !after_long_tag && state.InPhp) {
    // The gap wrote the opening tag and lines after it (blank lines,
    // comments): the statement goes on from there, with no tag of its own.
    after_long_tag = true;
    if (EndsWith(code, '\n')) state.WriteIndentation();
  }
  // After a line comment the tag starts a line of its own.
  auto write_close = [&] {
    if (!close_tag.empty() && EndsWithLineComment(code.Bytes())) {
      state.WriteIndentation();
      // The tag now begins a line behind the indentation, so its leading blank is removed.
      code.Write(base::TrimLeftBytes(close_tag, kBlankSet));
    } else {
      code.Write(close_tag);
    }
  };
  const auto* echo = ast::As<ast::StmtEcho>(s);
  if (echo == nullptr) {
    // The statement is printed behind a provisional tag, then cut out, trimmed and written again,
    // which strips the indentation and line end of a statement on its own line.
    code.Write(kLongTagAndBlank);
    const int64_t mark = static_cast<int64_t>(code.Len());
    if (HoldsInnerCloseTag(source, s)) {
      PrintStatementAsWritten(state, source, s);
    } else {
      PrintStatement(state, source, s);
    }
    const std::string_view printed = code.Bytes().substr(static_cast<size_t>(mark));
    // Has to be read before the trim, which removes the line feed that the test looks for.
    const bool line_end = EndsWithLineComment(printed);
    // An owned copy, because `printed` points into the buffer that the next step truncates.
    const std::string text(base::TrimAsciiSpace(printed));
    code.Truncate(mark - static_cast<int64_t>(kLongTagAndBlank.size()));
    if (!after_echo_tag && !after_long_tag) code.Write(kLongTagAndBlank);
    code.Write(text);
    // Puts back the line feed that the trim took, so that the closing tag does not end up inside
    // the line comment.
    if (line_end) code.WriteByte('\n');
    write_close();
    return;
  }
  auto expressions = [&] {
    // Comments between the expressions: the list is kept as written.
    const size_t n = echo->Exprs.size();
    const ast::Position* first_pos = n > 0 ? echo->Exprs[0]->GetPosition() : nullptr;
    const ast::Position* last_pos = n > 0 ? echo->Exprs[n - 1]->GetPosition() : nullptr;
    if (n > 1 && first_pos != nullptr && last_pos != nullptr) {
      for (size_t i = 0; i + 1 < n; ++i) {
        const ast::Position* a = echo->Exprs[i]->GetPosition();
        const ast::Position* b = echo->Exprs[i + 1]->GetPosition();
        if (a == nullptr || b == nullptr) continue;
        const std::string_view sep = base::TrimAsciiSpace(Span(source, a->EndPos, b->StartPos));
        if (sep != ",") {
          code.Write(base::TrimAsciiSpace(Span(source, first_pos->StartPos, last_pos->EndPos)));
          return;
        }
      }
    }
    bool first = true;
    for (const ast::Node* e : echo->Exprs) {
      if (!first) code.Write(kEchoSeparator);
      first = false;
      PrintExpr(state, source, e);
    }
  };
  const ast::Node* last = echo->Exprs.empty() ? nullptr : echo->Exprs[echo->Exprs.size() - 1];
  // The long form ends the statement before its closing tag; the short echo tag needs no
  // semicolon, so its branches pass an empty one.
  const std::string_view semicolon =
      kEchoEnding.substr(0, kEchoEnding.size() - kSameLineCloseTag.size());
  if (after_echo_tag) {
    code.WriteByte(' ');
    expressions();
    WriteStatementEnd(state, source, s, last, "");
    write_close();
  } else if (after_long_tag) {
    code.Write(kEchoKeyword);
    expressions();
    WriteStatementEnd(state, source, s, last, semicolon);
    // A statement without a token, or whose token is itself an opening tag, takes the short form;
    // one written with the keyword keeps the keyword behind a long tag.
    write_close();
  } else if (echo->EchoToken == nullptr ||
             echo->EchoToken->Value.substr(0, kEchoTokenPrefix.size()) == kEchoTokenPrefix) {
    code.Write(kEchoTag);
    code.WriteByte(' ');
    expressions();
    WriteStatementEnd(state, source, s, last, "");
    write_close();
  } else {
    code.Write(kLongTagAndEcho);
    expressions();
    WriteStatementEnd(state, source, s, last, semicolon);
    write_close();
  }
}

void FormatStatements(FormatState& state, std::string_view source, const ast::NodeList& statements,
                      int64_t gap_start, int64_t end) {
  base::DepthGuard guard(nesting, kMaxNesting);
  // Too deep a list is copied from the gap's start, so that opening tags and comments before its
  // first statement are kept as well.
  if (guard.TooDeep()) {
    state.CodeBuffer->Write(Span(source, gap_start, end));
    return;
  }
  TextBuffer& code = *state.CodeBuffer;
  TextBuffer& host = *state.HostBuffer;
  const std::string indent = state.Indentation();
  const int64_t n = static_cast<int64_t>(source.size());
  const size_t count = statements.size();
  bool last_ended_with_tag = false;
  for (size_t i = 0; i < count; ++i) {
    const ast::Node* s = statements[i];
    const ast::Position* p = s != nullptr ? s->GetPosition() : nullptr;
    // `gap_start` stays where it was, so the source text of a skipped statement falls into the
    // next gap.
    if (p == nullptr) continue;
    const bool prev_ends_with_tag = last_ended_with_tag;
    const int64_t start = ClampOffset(p->StartPos, source.size());
    int64_t stop = p->EndPos < start ? start : p->EndPos;
    if (stop > n) stop = n;
    const ast::Node* next = i + 1 < count ? statements[i + 1] : nullptr;
    const ast::Position* next_pos = next != nullptr ? next->GetPosition() : nullptr;

    const StatementClass cls = ClassOf(s->node_type);
    const bool plain = cls != StatementClass::kLoose && !BodyContainsInlineHtml(s);
    const bool prev_loose = i >= 1 && (IsLoose(statements[i - 1]) || prev_ends_with_tag);
    // A closing tag that ends a statement itself counts as a loose
    // statement after it, as it would once a ";" stands before it.
    const bool ends_with_tag =
        cls != StatementClass::kLoose && !TrailingCloseTag(source, start, stop).empty();
    const bool next_loose = IsLoose(next) || ends_with_tag;
    last_ended_with_tag = ends_with_tag;
    // Host text stands before the statement on its line, as in "<p><?php foo() ?></p>". The
    // statement must also sit between loose neighbours, where a closing tag at its own end counts
    // as one.
    const bool follows_code = plain && prev_loose && next_loose && gap_start >= 0 &&
                              CodeBefore(source, std::min(gap_start, start));
    bool one_line = false;
    if (!follows_code && plain && cls == StatementClass::kSimple && (prev_loose || i == 0) &&
        OpenTagStartsLine(source, gap_start, start)) {
      // The stretch runs up to the next statement, so that a closing tag standing there as part of
      // the gap is seen too.
      const int64_t limit = next == nullptr ? end : next_pos != nullptr ? next_pos->StartPos : stop;
      one_line = IsOneLineIsland(source, gap_start, limit);
    }
    // A statement in PHP already (no closing tag since the last one) is no
    // island, whatever stands around it.
    const bool island = (follows_code || one_line) && !state.InPhp;

    // Handled before the island logic: the host text moves on by itself, and the gap before it is
    // printed first to keep the order.
    if (s->node_type == ast::NodeType::StmtInlineHtml) {
      PrintGap(state, source, gap_start, start, indent);
      PrintInlineHtml(state, source, s);
      gap_start = stop;
      continue;
    }
    if (FormatterDebug()) {
      std::fprintf(stderr, "php stmt %zu start=%lld end=%lld gap=%lld type=%.*s island=%d\n", i,
                   static_cast<long long>(p->StartPos), static_cast<long long>(p->EndPos),
                   static_cast<long long>(gap_start),
                   static_cast<int>(ast::NodeTypeName(s->node_type).size()),
                   ast::NodeTypeName(s->node_type).data(), island ? 1 : 0);
    }
    // Read before the gap is printed, so that a region opened below is anchored ahead of any host
    // text the gap adds.
    const int64_t host_before = static_cast<int64_t>(host.Len());
    PrintGap(state, source, gap_start, start, indent);
    if (s->node_type == ast::NodeType::StmtHaltCompiler) {
      // What follows the statement is data, not PHP: it stays byte for byte.
      if (state.AfterOpenTag) {
        state.AfterOpenTag = false;
      } else {
        state.WriteIndentation();
      }
      // Runs to `end` instead of the statement's end and returns at once, so neither later
      // statements nor the closing gap touch the data.
      code.Write(Span(source, start, end));
      return;
    }
    bool island_open = !state.Regions.empty() && state.Regions.back().CodeEnd == -1;
    // The gap printer may already have opened an island for this statement; a second region would
    // cover the same code twice.
    if (island && !island_open) {
      CodeRegion region = NewOpenedIslandRegion();
      region.CodeStart = static_cast<int64_t>(code.Len());
      region.HostOffset = host_before;
      region.BaseLevel = state.IndentLevel;
      state.Regions.push_back(std::move(region));
      island_open = true;
    }
    const bool echo_tag = start + 2 < n && source.substr(static_cast<size_t>(start), 3) == kEchoTag;
    // Stays -1 when an island is open, including the one just pushed, so that a short echo tag
    // gets a region of its own just when nothing else covers it.
    const int64_t echo_start = echo_tag && !island_open ? static_cast<int64_t>(code.Len()) : -1;
    const std::string_view text = Span(source, start, stop);

    bool printed = false;  // step 12 follows
    if (island || echo_tag) {
      // Applies to this one statement, and is restored below so that later statements are not
      // printed as if inside a tag.
      const bool saved = state.InTagMarkup;
      if (island && InsideHtmlTagMarkup(source, std::min(start, gap_start))) {
        state.InTagMarkup = true;
      }
      // A statement whose closing tag stands after it (a ";" before the tag,
      // or a comment) leaves the tag and its island's end to what follows.
      // The tag that ends the statement's span; a scan for the last tag
      // would take one inside a heredoc for it.
      const int64_t k =
          ends_with_tag
              ? static_cast<int64_t>(base::TrimRightBytes(text, kTrimSet).size() - kCloseTag.size())
              : -1;
      PrintInlineIsland(state, source, s, k >= 0);
      state.InTagMarkup = saved;
      state.InPhp = true;
      // The island ended within the statement: what follows the tag goes to the host, and either a
      // closed region is added or the open one gets its end.
      if (k >= 0) {
        state.InPhp = false;
        host.Write(text.substr(static_cast<size_t>(k) + kCloseTag.size()));
        if (echo_start >= 0) {
          CodeRegion region = NewClosedIslandRegion();
          region.CodeStart = echo_start;
          region.CodeEnd = static_cast<int64_t>(code.Len());
          region.HostOffset = host_before;
          region.BaseLevel = state.IndentLevel;
          state.Regions.push_back(std::move(region));
        }
        if (island_open && state.Regions.back().CodeEnd == -1) {
          state.Regions.back().CodeEnd = static_cast<int64_t>(code.Len());
        }
      } else {
        if (echo_start >= 0) {
          // The short echo tag opened an island that the closing tag after
          // the statement ends.
          CodeRegion region = NewGapIslandRegion();
          region.CodeStart = echo_start;
          region.HostOffset = host_before;
          region.BaseLevel = state.IndentLevel;
          state.Regions.push_back(std::move(region));
          island_open = true;
        }
        printed = true;
      }
    } else {
      // The statement is PHP, whether the gap printer wrote its opening tag
      // or it begins with one itself (a short echo tag): so is the next gap.
      state.InPhp = true;
      const std::string normalized =
          s->node_type == ast::NodeType::StmtNop ? NormalizeCloseTagText(text) : std::string();
      if (normalized == "?" || normalized == kCloseTag) {
        CloseTagStatement(state, source, s, island_open);
      } else {
        PrintStatement(state, source, s);
        printed = true;
      }
    }

    if (printed) {
      // Islands that end with a tag had it written by PrintInlineIsland, and a closing tag
      // standing as a statement went through CloseTagStatement, so both are left out here.
      const std::string tag = !island && s->node_type != ast::NodeType::StmtNop
                                  ? TrailingCloseTag(source, start, stop)
                                  : std::string();
      if (!tag.empty()) {
        const std::string_view trimmed = base::TrimRightBytes(text, kTrimSet);
        const int64_t k = static_cast<int64_t>(trimmed.size() - kCloseTag.size());
        const std::string_view before_tag =
            base::TrimRightBytes(text.substr(0, static_cast<size_t>(k)), kBlankSet);
        const bool tag_on_code_line =
            k > 0 && (before_tag.empty() || !IsLineBreak(before_tag.back()));
        // A tag on a line of its own stays there, and the end of a multi-line array moves it
        // there.
        if (!tag_on_code_line || AfterArray(code.Bytes())) {
          int64_t blank = 0;
          // Lines of blanks alone count as blank lines.
          for (size_t j = before_tag.size(); j > 0; --j) {
            const char c = before_tag[j - 1];
            if (c == '\n') {
              ++blank;
            } else if (!base::IsBlank(c) && c != '\r') {
              break;
            }
          }
          // The first line feed only ends the code line. "foo()\n\n\n" holds three, so two blank
          // lines, and a limit of 1 writes one of them.
          if (blank > 0) --blank;
          const int64_t limit = BlankLineLimit(state);
          if (!EndsWith(code, '\n')) code.WriteByte('\n');
          for (int64_t j = 0; j < std::min(limit, blank); ++j) code.WriteByte('\n');
          state.WriteIndentation();
          code.Write(tag);
        } else if (EndsWithLineComment(code.Bytes())) {
          state.WriteIndentation();
          code.Write(tag);
        } else {
          // The statement printer may have ended the line; the tag goes back onto it, parted by
          // one blank if none is there yet.
          if (EndsWith(code, '\n')) DropLast(code);
          const std::string_view out = code.Bytes();
          if (!out.empty() && !base::IsBlank(out.back()) && tag[0] != ' ') code.WriteByte(' ');
          code.Write(tag);
        }
        if (island_open) state.CloseLastIsland();
        state.InPhp = false;
        host.Write(text.substr(static_cast<size_t>(k) + kCloseTag.size()));
      } else {
        if (!island) {
          // A comment on the statement's line must stay there, so the line break is left to the
          // gap that holds the comment.
          const int64_t to = next == nullptr || next_pos == nullptr ? end : next_pos->StartPos;
          const std::string_view after = base::TrimLeftBytes(Span(source, stop, to), kBlankSet);
          const bool comment_follows =
              after.substr(0, kLineCommentOpener.size()) == kLineCommentOpener ||
              after.substr(0, kHashCommentOpener.size()) == kHashCommentOpener ||
              after.substr(0, kBlockCommentOpener.size()) == kBlockCommentOpener;
          if (!comment_follows) code.WriteByte('\n');
        }
        if (island_open && island && state.Regions.back().CodeEnd == -1 && ends_with_tag) {
          state.Regions.back().CodeEnd = static_cast<int64_t>(code.Len());
        }
      }
    }
    gap_start = stop;
  }
  PrintGap(state, source, gap_start, end, indent);
}

// `indent` is taken before the level rises, so the closing brace lines up with the line that
// opened the block.
void FormatBlock(FormatState& state, std::string_view source, const ast::NodeList& statements,
                 int64_t gap_start, int64_t end) {
  const std::string indent = state.Indentation();
  const int64_t level = state.IndentLevel;
  const bool before = state.AfterOpenTag;
  ++state.IndentLevel;
  // Right after an opening tag the brace is written without its line feed, leaving the line to
  // whatever the first gap brings.
  if (before) {
    state.CodeBuffer->WriteByte('{');
  } else {
    state.CodeBuffer->Write(kBraceOpening);
  }
  // The brace now follows the tag; with the flag left set, the first statement's gap would act as
  // if nothing had been written.
  state.AfterOpenTag = false;
  FormatStatements(state, source, statements, gap_start, end);
  // Restored before the deltas below, which compare the outer level with the one at which the
  // region opened.
  state.IndentLevel = level;
  const bool after = state.AfterOpenTag;
  if (after) {
    state.CodeBuffer->WriteByte('}');
    state.AfterOpenTag = false;
  } else {
    state.CodeBuffer->Write(indent);
    state.CodeBuffer->WriteByte('}');
  }
  // The open island holds this block's closing brace. If it began inside the body at level 1 and
  // the block stands at level 0, NetDelta is 0 - 1 = -1.
  if ((before || after) && !state.Regions.empty() && state.Regions.back().CodeEnd == -1) {
    CodeRegion& last = state.Regions.back();
    last.PreDelta = -1;
    last.NetDelta = state.IndentLevel - last.BaseLevel;
  }
}

void FormatRoot(FormatState& state, std::string_view source, const ast::Node* root) {
  const auto* r = ast::As<ast::Root>(root);
  if (r == nullptr) return;
  int64_t start = 0;
  if (!r->Statements.empty() && r->Statements[0] != nullptr) {
    const ast::Position* p = r->Statements[0]->GetPosition();
    if (p != nullptr && p->StartPos > 0) {
      // Printed here and then skipped by moving `start`, so the gap that FormatStatements prints
      // first is empty and nothing appears twice.
      PrintGap(state, source, 0, p->StartPos, state.Indentation());
      start = p->StartPos;
    }
  }
  FormatStatements(state, source, r->Statements, start, static_cast<int64_t>(source.size()));
  // Comes after the last gap, which may still write code into the open island or close it.
  state.EndOpenIsland();
}

}  // namespace phpq::format::php
