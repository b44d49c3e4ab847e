/*
 * Prints PHP if statements and provides the header, body and clause writers they are built from.
 * PrintIfStatement chooses brace or colon syntax and first checks that a rebuild would lose no
 * source text; if it would, the statement is written as it stands. Otherwise header, body and
 * separator go to the state's code buffer clause by clause, with the extent of each body worked
 * out from token offsets so that comments at its edges stay with it. The indentation level and
 * AfterOpenTag are shared with the statement printers, so a level raised for a body has to be back
 * in place before the next clause.
 */
#include "format/php/control_flow.h"

#include <algorithm>

#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "base/text.h"
#include "format/php/brace_writers.h"
#include "format/php/clause_comment.h"
#include "format/php/expr_printer.h"
#include "format/php/list_layout.h"
#include "format/php/literal_lines.h"
#include "format/php/php_texts.h"
#include "format/php/source_text.h"
#include "format/php/statement_list.h"
#include "format/php/statement_printer.h"

namespace phpq::format::php {
namespace {

// How many if statements are being printed inside one another on this thread. PrintIfStatement
// counts it through its depth guard, and each thread has its own count, so parallel formatting
// does not add up.
thread_local int control_nesting = 0;

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

bool EndsWith(const TextBuffer& b, char c) { return b.Len() > 0 && b.Bytes().back() == c; }

// The buffer must not be empty; callers test its length or its last byte first.
void DropLast(TextBuffer& b) { b.Truncate(static_cast<int64_t>(b.Len()) - 1); }

int64_t SourceLength(std::string_view source) { return static_cast<int64_t>(source.size()); }

// The output's last line ends with a "//" or "#" comment: nothing may be
// joined to it.
bool LastLineEndsWithLineComment(std::string_view out) {
  // Only one final line break is set aside, so a buffer that has just begun a new line is judged
  // by the line above it.
  if (!out.empty() && out.back() == '\n') out.remove_suffix(1);
  const size_t lf = out.rfind('\n');
  const std::string_view line = lf == std::string_view::npos ? out : out.substr(lf + 1);
  const int64_t start = TrailingCommentStart(line);
  // A block comment ends before the line does, so text may follow it. The other kinds would
  // swallow whatever is joined to them.
  return start >= 0 &&
         line.substr(static_cast<size_t>(start), kBlockCommentOpener.size()) != kBlockCommentOpener;
}

// Removes the blanks (and the one line break with the indentation) that a
// brace separator wrote after a header, for a body that gets no brace.
void UndoBraceSeparator(TextBuffer& code) {
  while (code.Len() > 0 && base::IsBlank(code.Bytes().back())) DropLast(code);
  // A header followed by a break and indentation shrinks back to the header alone. After a line
  // comment the break stays, or the body would become part of the comment.
  if (EndsWith(code, '\n') && !LastLineEndsWithLineComment(code.Bytes())) DropLast(code);
  while (code.Len() > 0 && base::IsBlank(code.Bytes().back())) DropLast(code);
}

// The statements that PrintControlBody may leave on the header's line. Null gives false, so a list
// element can be passed unchecked.
bool IsOneLineKind(const ast::Node* s) {
  return s != nullptr && (ClassOf(s->node_type) == StatementClass::kSimple ||
                          s->node_type == ast::NodeType::StmtGoto);
}

// A simple statement whose own text has no ";" (a closing tag ended it)
// gets one inside the braces it is moved into.
void EnsureStatementEnd(TextBuffer& code, int64_t mark, const ast::Node* s) {
  // The statement must not be null, and mark is the buffer length from before it was printed.
  // Anything but a simple statement is left alone, since a block needs no semicolon after it.
  if (ClassOf(s->node_type) != StatementClass::kSimple) return;
  if (static_cast<int64_t>(code.Len()) <= mark) return;
  const std::string_view printed = code.Bytes().substr(static_cast<size_t>(mark));
  const std::string_view t = base::TrimRightBytes(printed, kTrimSet);
  // After a line comment a semicolon would belong to the comment, so none is added there.
  if (t.empty() || t.back() == ';' || t.back() == '}' || LastLineEndsWithLineComment(printed)) {
    return;
  }
  // Trailing white space is cut first, so that the semicolon lands directly behind the statement's
  // last byte.
  code.Truncate(mark + static_cast<int64_t>(t.size()));
  code.WriteByte(';');
}

// Writes a body without braces on the line below its header, one unit deeper. The separator is
// undone first because it was meant for a brace, and the level is raised before the landing line
// is set up, since that takes the current indentation.
void PrintStatementOwnLine(FormatState& state, std::string_view source, const ast::Node* s) {
  TextBuffer& code = *state.CodeBuffer;
  UndoBraceSeparator(code);
  state.AfterOpenTag = false;
  ++state.IndentLevel;
  code.WriteByte('\n');
  const int64_t mark = static_cast<int64_t>(code.Len());
  {
    LandingLine landing(s, state.Indentation(), true);
    PrintStatement(state, source, s);
  }
  EnsureStatementEnd(code, mark, s);
  --state.IndentLevel;
}

// Whether the stretch holds anything but white space outside the one
// statement: comments that only a statement list keeps.
bool StretchHoldsMore(std::string_view source, const BodyStretch* stretch, const ast::Node* s) {
  // Without a stretch there is no range to search, and the answer is that nothing else is there.
  if (stretch == nullptr) return false;
  const KeptSpan span = SpanOf(s);
  const int64_t from = ClampOffset(stretch->from, source.size());
  const int64_t to = ClampOffset(stretch->to, source.size());
  for (int64_t i = from; i < to; ++i) {
    if (i >= span.from && i < span.to) continue;
    const char c = source[static_cast<size_t>(i)];
    if (!base::IsBlank(c) && !IsLineBreak(c)) return true;
  }
  return false;
}

// A list without an opening brace has no interior to look up, so its range comes from the stretch.
// With a brace, or when no stretch was given, BlockInterior supplies both the statements and the
// range.
void FormatBodyBlock(FormatState& state, std::string_view source, const ast::StmtStmtList* block,
                     const BodyStretch* stretch) {
  if (block->OpenBraceToken == nullptr && stretch != nullptr) {
    FormatBlock(state, source, block->Statements, stretch->from, stretch->to);
    return;
  }
  const BlockInteriorResult inner = BlockInterior(source, block);
  FormatBlock(state, source, inner.statements, inner.inner_start, inner.inner_end);
}

// The header without the indentation it begins with.
std::string_view WithoutIndentation(std::string_view header, std::string_view indentation) {
  if (header.substr(0, indentation.size()) == indentation) header.remove_prefix(indentation.size());
  return header;
}

// A header line; right after an opening tag on its line, without the
// indentation.
void WriteHeaderLine(FormatState& state, std::string_view header, std::string_view indentation) {
  if (state.AfterOpenTag) {
    header = WithoutIndentation(header, indentation);
    state.AfterOpenTag = false;
  }
  state.CodeBuffer->Write(header);
}

// True for a statement list without an opening brace, which is how a colon-syntax body appears.
// Null and a single statement that is not in a list give false.
bool IsAlternativeBlock(const ast::Node* body) {
  const auto* block = ast::As<ast::StmtStmtList>(body);
  return block != nullptr && block->OpenBraceToken == nullptr;
}

// The comment lines that stand between a closing brace and the next clause
// keyword below the brace's own line, trimmed; empty without any.
std::string OwnLineClauseComments(std::string_view source, const ast::Node* previous,
                                  const lexer::Token* keyword, std::string_view indentation) {
  const ast::Position* p = previous != nullptr ? previous->GetPosition() : nullptr;
  if (p == nullptr || keyword == nullptr) return {};
  const int64_t from = p->EndPos, to = keyword->Pos.StartPos;
  if (from < 0 || to > SourceLength(source) || from >= to) return {};
  const std::string_view gap =
      source.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  // Text before the first line break shares the brace's line and is fetched separately by
  // TrailingClauseComment. A gap without a line break therefore has nothing to return here.
  const size_t lf = gap.find('\n');
  if (lf == std::string_view::npos) return {};
  const std::string_view rest = base::TrimAsciiSpace(gap.substr(lf + 1));
  if (rest.empty()) return {};
  // The offset in the whole source, needed to look up the indentation the comments have now so
  // that it can be exchanged for the statement's.
  const int64_t rest_start = from + static_cast<int64_t>(rest.data() - gap.data());
  return ReindentText(rest, LineIndentAt(source, rest_start), indentation);
}

// What stands between a brace-syntax body and the next elseif or else: the
// comment on the brace's line, the comment lines below it (each then on
// its own line at the statement's indentation), a line break by
// elseOnNewLine, or a blank.
void WriteClauseSeparator(FormatState& state, std::string_view source, const ast::Node* previous,
                          const lexer::Token* keyword, std::string_view indentation) {
  TextBuffer& code = *state.CodeBuffer;
  if (IsAlternativeBlock(previous)) {
    // Its comments belong to the body's stretch, already written.
    if (state.Options != nullptr && state.Options->elseOnNewLine) {
      code.WriteByte('\n');
      code.Write(indentation);
    } else {
      code.Write(kBlankBeforeElse);
    }
    return;
  }
  const std::string_view comment = TrailingClauseComment(source, previous, keyword);
  const std::string own_lines = OwnLineClauseComments(source, previous, keyword, indentation);
  if (!comment.empty()) {
    code.WriteByte(' ');
    code.Write(comment);
  }
  if (!own_lines.empty()) {
    code.WriteByte('\n');
    code.Write(own_lines);
  }
  // Once any comment has been written the keyword must start a new line, because a line comment
  // would swallow it. So a closing brace with a line comment, followed by else, keeps the comment
  // on the brace's line and puts else below it, even when elseOnNewLine is off.
  if (!comment.empty() || !own_lines.empty() ||
      (state.Options != nullptr && state.Options->elseOnNewLine)) {
    code.WriteByte('\n');
    code.Write(indentation);
  } else {
    code.Write(kBlankBeforeElse);
  }
}

// The keyword that ends the if's first body, an elseif's body, or the else
// body: the next clause's keyword, else the endif.
const lexer::Token* KeywordAfterBody(const ast::StmtIf* s, size_t elseif_index) {
  // Index 0 asks for what follows the if's own body, and index i + 1 for what follows elseif
  // number i. With two elseifs, 0 and 1 give their keywords and 2 falls through to the else or the
  // endif. The result is null when the last body has no endif behind it.
  if (elseif_index < s->ElseIfs.size()) {
    if (const auto* e = ast::As<ast::StmtElseIf>(s->ElseIfs[elseif_index])) return e->ElseIfToken;
    return nullptr;
  }
  if (const auto* e = ast::As<ast::StmtElse>(s->Else)) return e->ElseToken;
  return s->EndIfToken;
}

// The source spans the if printer writes again, in either syntax; what
// lies outside them must be syntax and white space only.
bool IfRebuildDropsText(std::string_view source, const ast::StmtIf* s, bool alternative) {
  std::vector<KeptSpan> kept;
  auto body_span = [&](const ast::Node* body, const lexer::Token* colon, const lexer::Token* end) {
    kept.push_back(BodyKeptSpan(body, colon, end, alternative));
  };
  // In the brace syntax the comments between a brace and the next clause
  // are written again; a closing tag there is not.
  auto clause_gap = [&](const ast::Node* previous, const lexer::Token* keyword) -> bool {
    // In colon syntax, or after a body without braces, the comments before the keyword already lie
    // in the body's kept span.
    if (alternative || IsAlternativeBlock(previous)) return false;
    const KeptSpan a = SpanOf(previous), b = SpanOf(keyword);
    if (a.to < 0 || b.from < a.to) return false;
    const std::string_view gap = source.substr(
        static_cast<size_t>(ClampOffset(a.to, source.size())),
        static_cast<size_t>(ClampOffset(b.from, source.size()) - ClampOffset(a.to, source.size())));
    if (gap.find(kCloseTag) != std::string_view::npos) return true;
    kept.push_back({a.to, b.from});
    return false;
  };
  kept.push_back(SpanOf(s->Cond));
  body_span(s->Stmt, s->ColonToken, KeywordAfterBody(s, 0));
  const ast::Node* previous = s->Stmt;
  for (size_t i = 0; i < s->ElseIfs.size(); ++i) {
    const auto* e = ast::As<ast::StmtElseIf>(s->ElseIfs[i]);
    // A clause of an unexpected kind counts as lost text. The whole statement is then written as
    // it stands, and the printers, which return early on such a clause, are not started.
    if (e == nullptr) return true;
    if (clause_gap(previous, e->ElseIfToken)) return true;
    kept.push_back(SpanOf(e->Cond));
    body_span(e->Stmt, e->ColonToken, KeywordAfterBody(s, i + 1));
    previous = e->Stmt;
  }
  if (s->Else != nullptr) {
    const auto* e = ast::As<ast::StmtElse>(s->Else);
    if (e == nullptr) return true;
    if (clause_gap(previous, e->ElseToken)) return true;
    body_span(e->Stmt, e->ColonToken, s->EndIfToken);
  }
  // The scan passes over the ending token whatever its text is. A plain semicolon would not
  // matter, but a closing tag would be taken for dropped text.
  kept.push_back(SpanOf(s->SemicolonToken));
  const KeptSpan whole = SpanOf(s);
  return RebuildDropsText(source, whole.from, whole.to, kept);
}

// The separator before each clause depends on the body just written, so previous has to move along
// with the loop. After the last elseif it still points at that body, and the else branch uses it
// for its own separator.
void PrintIfBraces(FormatState& state, std::string_view source, const ast::StmtIf* s,
                   const std::string& indentation) {
  TextBuffer& code = *state.CodeBuffer;
  WriteHeaderLine(state,
                  ControlHeader(state, source, kIfKeyword, s->IfToken, s->OpenParenToken,
                                s->CloseParenToken, s->Cond, ""),
                  indentation);
  PrintBraceSyntaxBody(state, source, s->Stmt, s->CloseParenToken, s->ColonToken,
                       KeywordAfterBody(s, 0));
  const ast::Node* previous = s->Stmt;
  for (size_t i = 0; i < s->ElseIfs.size(); ++i) {
    const auto* e = ast::As<ast::StmtElseIf>(s->ElseIfs[i]);
    if (e == nullptr) return;
    WriteClauseSeparator(state, source, previous, e->ElseIfToken, indentation);
    const std::string header = ControlHeader(state, source, kElseIfKeyword, e->ElseIfToken,
                                             e->OpenParenToken, e->CloseParenToken, e->Cond, "");
    // The separator has already put the indentation or a blank in place, so the header's own
    // indentation is taken off.
    code.Write(WithoutIndentation(header, indentation));
    PrintBraceSyntaxBody(state, source, e->Stmt, e->CloseParenToken, e->ColonToken,
                         KeywordAfterBody(s, i + 1));
    previous = e->Stmt;
  }
  if (s->Else == nullptr) return;
  const auto* e = ast::As<ast::StmtElse>(s->Else);
  if (e == nullptr) return;
  WriteClauseSeparator(state, source, previous, e->ElseToken, indentation);
  code.Write(TokenTextOr(e->ElseToken, kElseKeyword));
  PrintBraceSyntaxBody(state, source, e->Stmt, nullptr, e->ColonToken, s->EndIfToken);
}

// Each body is printed one level deeper, and afterwards the level is set back to the saved value
// instead of being counted down. Whatever a body leaves in the level therefore cannot shift the
// next clause or the endif.
void PrintIfAlternative(FormatState& state, std::string_view source, const ast::StmtIf* s,
                        const std::string& indentation) {
  const int64_t level = state.IndentLevel;
  WriteHeaderLine(state,
                  ControlHeader(state, source, kIfKeyword, s->IfToken, s->OpenParenToken,
                                s->CloseParenToken, s->Cond, kAlternativeColon),
                  indentation);
  ++state.IndentLevel;
  PrintAlternativeBody(state, source, s->Stmt,
                       AlternativeStretch(s->Stmt, s->ColonToken, KeywordAfterBody(s, 0)));
  state.IndentLevel = level;
  // Without an endif the source used braces, where else commonly follows the closing brace on the
  // same line. WriteClauseLine would read that as a wish to share a line and pull the keyword up
  // to the body's last statement, so joining is turned off.
  const bool no_join = s->EndIfToken == nullptr;
  for (size_t i = 0; i < s->ElseIfs.size(); ++i) {
    const auto* e = ast::As<ast::StmtElseIf>(s->ElseIfs[i]);
    if (e == nullptr) return;
    const std::string header =
        ControlHeader(state, source, kElseIfKeyword, e->ElseIfToken, e->OpenParenToken,
                      e->CloseParenToken, e->Cond, kAlternativeColon);
    WriteClauseLine(state, source, indentation, WithoutIndentation(header, indentation), true,
                    e->ElseIfToken != nullptr ? e->ElseIfToken->Pos.StartPos : -1, no_join);
    ++state.IndentLevel;
    PrintAlternativeBody(state, source, e->Stmt,
                         AlternativeStretch(e->Stmt, e->ColonToken, KeywordAfterBody(s, i + 1)));
    state.IndentLevel = level;
  }
  if (s->Else != nullptr) {
    const auto* e = ast::As<ast::StmtElse>(s->Else);
    if (e == nullptr) return;
    const std::string line =
        std::string(TokenTextOr(e->ElseToken, kElseKeyword)) + std::string(kAlternativeColon);
    WriteClauseLine(state, source, indentation, line, true,
                    e->ElseToken != nullptr ? e->ElseToken->Pos.StartPos : -1, no_join);
    ++state.IndentLevel;
    PrintAlternativeBody(state, source, e->Stmt,
                         AlternativeStretch(e->Stmt, e->ColonToken, s->EndIfToken));
    state.IndentLevel = level;
  }
  const std::string end =
      std::string(TokenTextOr(s->EndIfToken, kEndIfKeyword)) + std::string(kEndLineSemicolon);
  // The closing line passes false for region, so it leaves the PreDelta of an open region alone.
  WriteClauseLine(state, source, indentation, end, false,
                  s->EndIfToken != nullptr ? s->EndIfToken->Pos.StartPos : -1, no_join);
}

}  // namespace

// The separator goes out before the body is examined, as if a brace were certain to follow.
// PrintControlBody takes it back when the body stays without braces. A body without an opening
// brace also needs its stretch, or the comments around its statements could not be found.
void PrintBraceSyntaxBody(FormatState& state, std::string_view source, const ast::Node* body,
                          const lexer::Token* close_paren, const lexer::Token* colon,
                          const lexer::Token* end_token) {
  const bool has_brace = SourceHasBrace(source, close_paren, body);
  WriteControlBraceBreak(state, body);
  if (IsAlternativeBlock(body)) {
    const BodyStretch stretch = AlternativeStretch(body, colon, end_token);
    PrintControlBody(state, source, body, has_brace, close_paren, &stretch);
    return;
  }
  PrintControlBody(state, source, body, has_brace, close_paren);
}

// The part of the source that printing this body will reproduce. For a list printed from its
// stretch that is the whole range between colon and next keyword, comments at the edges included;
// for any other body it is just the node's own span.
KeptSpan BodyKeptSpan(const ast::Node* body, const lexer::Token* colon,
                      const lexer::Token* end_token, bool alternative) {
  const auto* block = ast::As<ast::StmtStmtList>(body);
  if (block != nullptr && (block->OpenBraceToken == nullptr || alternative)) {
    const BodyStretch st = AlternativeStretch(body, colon, end_token);
    return {st.from, st.to};
  }
  return SpanOf(body);
}

KeptSpan SpanOf(const ast::Node* node) {
  const ast::Position* p = node != nullptr ? node->GetPosition() : nullptr;
  if (p == nullptr) return {};
  return {p->StartPos, p->EndPos};
}

KeptSpan SpanOf(const lexer::Token* token) {
  if (token == nullptr) return {};
  return {token->Pos.StartPos, token->Pos.EndPos};
}

// Tells whether text between the kept spans would vanish in a rebuild: a comment or a closing tag.
// For a range of 0 to 30 with kept spans 4 to 6 and 20 to 30, only 0 to 4 and 6 to 20 are read.
// Other bytes there, such as parentheses and keywords, do not count, as the printer writes those
// itself.
bool RebuildDropsText(std::string_view source, int64_t from, int64_t to,
                      const std::vector<KeptSpan>& kept) {
  const int64_t a = ClampOffset(from, source.size());
  const int64_t b = ClampOffset(to, source.size());
  if (a >= b) return false;
  // Only the gaps between the kept spans are read: a body is passed over
  // whole, so that nested statements do not read their text again.
  std::vector<KeptSpan> spans;
  spans.reserve(kept.size());
  for (const KeptSpan& k : kept) {
    // Spans that are empty or have no valid start are left out, so callers can add the span of a
    // missing token without checking it.
    if (k.from >= 0 && k.to > k.from) spans.push_back(k);
  }
  std::sort(spans.begin(), spans.end(),
            [](const KeptSpan& x, const KeptSpan& y) { return x.from < y.from; });
  // A pair of bytes is looked at only when neither lies in a kept span.
  auto drops = [&](int64_t gap_from, int64_t gap_to) {
    for (int64_t i = gap_from; i < gap_to; ++i) {
      const char c = source[static_cast<size_t>(i)];
      if (c == '#') return true;
      if (i + 1 < gap_to) {
        const char d = source[static_cast<size_t>(i + 1)];
        if ((c == '/' && (d == '/' || d == '*')) || (c == '?' && d == '>')) return true;
      }
    }
    return false;
  };
  int64_t at = a;
  for (const KeptSpan& k : spans) {
    if (k.from >= b) break;
    if (k.from > at && drops(at, k.from)) return true;
    // The position never moves back, so a span nested in an earlier one or overlapping it does no
    // harm.
    at = std::max(at, std::min(k.to, b));
  }
  return at < b && drops(at, b);
}

// The two forcing options decide alone. With any other value the source decides, and colon syntax
// needs both the colon and the end keyword.
bool UseAlternativeSyntax(std::string_view option, bool has_colon, bool has_end_keyword) {
  if (option == "force-braces") return false;
  if (option == "force-alternative") return true;
  return has_colon && has_end_keyword;
}

// Writes an elseif, else or endif line of the colon syntax. Directly after an opening tag it goes
// on the tag's line without indentation; otherwise it gets a line of its own, unless it shared a
// line with earlier text in the source.
void WriteClauseLine(FormatState& state, std::string_view source, std::string_view indentation,
                     std::string_view text, bool region, int64_t keyword_pos, bool no_join) {
  TextBuffer& code = *state.CodeBuffer;
  if (state.AfterOpenTag) {
    code.Write(WithoutIndentation(text, indentation));
    state.AfterOpenTag = false;
  } else {
    bool join = false;
    if (!no_join && keyword_pos >= 0 && !source.empty()) {
      // Steps back over blanks to the nearest other byte before the keyword. In "foo(); endif;"
      // that is the semicolon, so the endif is joined; a line break there means a separate line.
      // If only blanks are found, join stays false.
      for (int64_t i = std::min(keyword_pos, SourceLength(source)); i > 0; --i) {
        const char c = source[static_cast<size_t>(i - 1)];
        if (base::IsBlank(c)) continue;
        join = !IsLineBreak(c);
        break;
      }
    }
    // Joining replaces the body's final line break with one blank. It is refused after a line
    // comment, which would otherwise take in the keyword.
    if (join && EndsWith(code, '\n') && !LastLineEndsWithLineComment(code.Bytes())) {
      DropLast(code);
      code.WriteByte(' ');
      code.Write(text);
    } else {
      if (code.Len() == 0 || !EndsWith(code, '\n')) code.WriteByte('\n');
      code.Write(indentation);
      code.Write(text);
    }
  }
  if (region && !state.Regions.empty() && state.Regions.back().CodeEnd == -1) {
    // The open island begins with this clause, which stands one level outside the body before it,
    // so its line in the host moves out by one.
    state.Regions.back().PreDelta = -1;
  }
}

// Under "preserve" any number of blanks between keyword and parenthesis becomes one, and none
// stays none. If either token is missing, or the option has another value than "never", one blank
// is used.
std::string_view SpaceBeforeControlParen(const FormatState& state, const lexer::Token* keyword,
                                         const lexer::Token* open_paren) {
  const std::string_view option =
      state.Options != nullptr ? std::string_view(state.Options->spaceBeforeCFParens) : "";
  if (option == "never") return "";
  if (option == "preserve" && keyword != nullptr && open_paren != nullptr) {
    const std::string_view source = state.Source;
    const int64_t from = std::max<int64_t>(0, keyword->Pos.EndPos);
    const int64_t to =
        std::min(std::max<int64_t>(from, open_paren->Pos.StartPos), SourceLength(source));
    for (int64_t i = from; i < to; ++i) {
      if (base::IsBlank(source[static_cast<size_t>(i)])) return " ";
    }
    return "";
  }
  return " ";
}

// Under "preserve" the two sides are judged separately: "( $a)" gets a blank on the left and none
// on the right. Without both tokens, or without content, there is no padding.
ParenPadding ControlParenPadding(const FormatState& state, const lexer::Token* open_paren,
                                 const lexer::Token* close_paren, bool content) {
  if (!content) return {};
  const std::string_view option =
      state.Options != nullptr ? std::string_view(state.Options->spacesInsideCFParens) : "";
  if (option == "always") return {" ", " "};
  if (option == "preserve" && open_paren != nullptr && close_paren != nullptr) {
    const std::string_view source = state.Source;
    const int64_t from = std::max<int64_t>(0, open_paren->Pos.EndPos);
    const int64_t to =
        std::min(std::max<int64_t>(from, close_paren->Pos.StartPos), SourceLength(source));
    if (from >= to) return {};
    ParenPadding p;
    if (base::IsBlank(source[static_cast<size_t>(from)])) p.left = " ";
    if (base::IsBlank(source[static_cast<size_t>(to - 1)])) p.right = " ";
    return p;
  }
  return {};
}

// Returns the header instead of writing it, with the indentation in front; callers that continue a
// line strip that again. The suffix follows the closing parenthesis directly, which is where colon
// syntax puts its colon. A condition that renders to several lines goes between the parentheses on
// lines of its own.
std::string ControlHeader(FormatState& state, std::string_view source, std::string_view keyword,
                          const lexer::Token* keyword_token, const lexer::Token* open_paren,
                          const lexer::Token* close_paren, const ast::Node* condition,
                          std::string_view suffix) {
  const std::string indentation = state.Indentation();
  std::string out = indentation;
  out += TokenTextOr(keyword_token, keyword);
  out += SpaceBeforeControlParen(state, keyword_token, open_paren);
  const std::string_view cond_source = base::TrimAsciiSpace(NodeSource(source, condition));
  if (cond_source.empty()) {
    out += kControlEmptyParens;
    out += suffix;
    return out;
  }
  const std::string rendered = RenderExpr(state, source, condition, indentation);
  std::string text(base::TrimAsciiSpace(rendered));
  // If the printer returns nothing for a condition that has source text, that text is used, so the
  // condition cannot disappear.
  if (text.empty()) text = std::string(cond_source);
  if (text.find('\n') == std::string::npos) {
    const ParenPadding pad = ControlParenPadding(state, open_paren, close_paren, true);
    out += '(';
    out += pad.left;
    out += text;
    out += pad.right;
    out += ')';
    out += suffix;
    return out;
  }
  // The condition lands on lines of its own one unit deeper: printed again
  // from there, its continuation lines are what a second formatting gives.
  const std::string inner = indentation + state.IndentUnit;
  std::string lines;
  {
    LandingLine landing(condition, inner, true);
    lines = RenderExpr(state, source, condition, inner);
  }
  std::string_view body = base::TrimAsciiSpace(lines);
  // At the deeper indentation the condition may come out on one line, or empty. The first
  // rendering is then shifted to the new indentation instead. The lines inside literals are passed
  // along because blanks added there would change the string.
  if (body.empty() || body.find('\n') == std::string_view::npos) {
    const ast::Position* p = condition->GetPosition();
    const std::string_view old_indent =
        p != nullptr ? LineIndentAt(source, p->StartPos) : std::string_view();
    lines = ReindentText(text, old_indent, inner, LinesInsideLiterals(text));
  } else {
    lines = inner + std::string(body);
  }
  out += kControlParenLineOpener;
  out += lines;
  out += '\n';
  out += indentation;
  out += ')';
  out += suffix;
  return out;
}

// Looks for an opening brace from the closing parenthesis to the end of the body, so one inside
// the body counts too: a call with a closure as its argument gives true. PrintControlBody then
// puts such a statement in braces instead of keeping it on the header's line.
bool SourceHasBrace(std::string_view source, const lexer::Token* close_paren,
                    const ast::Node* body) {
  const ast::Position* p = body != nullptr ? body->GetPosition() : nullptr;
  if (p == nullptr) return false;
  const int64_t start = close_paren != nullptr ? close_paren->Pos.EndPos : p->StartPos;
  const int64_t end = std::min<int64_t>(p->EndPos, SourceLength(source));
  if (start >= end) return false;
  if (start >= 0) {
    for (int64_t i = start; i < end; ++i) {
      if (source[static_cast<size_t>(i)] == '{') return true;
    }
  }
  // The body's position may begin behind its brace, so the rest of its line to the left is
  // searched as well. The first line break ends the search.
  for (int64_t i = std::min<int64_t>(p->StartPos, SourceLength(source)); i > 0; --i) {
    const char c = source[static_cast<size_t>(i - 1)];
    if (IsLineBreak(c)) return false;
    if (c == '{') return true;
  }
  return false;
}

// The range whose statements and comments make up the body. With both braces present it is what
// lies between them. Otherwise it runs from the colon to the end keyword: in "if ($a): foo();
// endif;" that is offset 8 to 16. A missing colon or end keyword is replaced by the node's own
// start or end.
BodyStretch AlternativeStretch(const ast::Node* body, const lexer::Token* colon,
                               const lexer::Token* end_token) {
  const auto* block = ast::As<ast::StmtStmtList>(body);
  if (block != nullptr && block->OpenBraceToken != nullptr && block->CloseBraceToken != nullptr) {
    return {block->OpenBraceToken->Pos.EndPos, block->CloseBraceToken->Pos.StartPos};
  }
  const ast::Position* p = body != nullptr ? body->GetPosition() : nullptr;
  BodyStretch st;
  st.from = colon != nullptr ? colon->Pos.EndPos : (p != nullptr ? p->StartPos : 0);
  st.to = end_token != nullptr ? end_token->Pos.StartPos : 0;
  if (st.to == 0 && p != nullptr) st.to = p->EndPos;
  return st;
}

// Without a token the answer is false. PrintIfBraces passes none for an else, so a single
// statement after else is not kept on the keyword's line.
bool StartsOnHeaderLine(std::string_view source, const lexer::Token* token,
                        const ast::Node* statement) {
  const ast::Position* p = statement != nullptr ? statement->GetPosition() : nullptr;
  if (p == nullptr || token == nullptr) return false;
  const int64_t start = p->StartPos;
  const int64_t scan = token->Pos.EndPos;
  if (scan < 0 || scan >= start || start > SourceLength(source)) return false;
  return source.substr(static_cast<size_t>(scan), static_cast<size_t>(start - scan)).find('\n') ==
         std::string_view::npos;
}

// The marker counts in two places: inside the statement, unless the breaking marker is there too,
// or behind it on the same line. In the second case only bytes from the trim set may stand between
// the statement and the marker.
bool KeepInlineByMarker(std::string_view source, const ast::Node* statement) {
  const ast::Position* p = statement != nullptr ? statement->GetPosition() : nullptr;
  if (p == nullptr || p->EndPos <= 0 || p->EndPos > SourceLength(source)) return false;
  const std::string_view text = NodeSource(source, statement);
  if (text.find(kInlineMarker) != std::string_view::npos &&
      text.find(kInlineMarkerBreak) == std::string_view::npos) {
    return true;
  }
  // The rest of the statement's line, up to the tag that may end it.
  std::string_view after = source.substr(static_cast<size_t>(p->EndPos));
  after = after.substr(0, after.find('\n'));
  after = base::TrimLeftBytes(after, kInlineMarkerTrim);
  return after.substr(0, kInlineMarker.size()) == kInlineMarker;
}

// Gives a body without braces its own pair. The separator in front of the brace must already be in
// the buffer, so callers do not undo it on this path. For "if ($a) foo();" the call ends up one
// unit deeper between the braces, with its semicolon ensured.
void WrapInBraces(FormatState& state, std::string_view source, const ast::Node* statement) {
  TextBuffer& code = *state.CodeBuffer;
  if (statement != nullptr && statement->node_type == ast::NodeType::StmtNop &&
      base::TrimAsciiSpace(NodeSource(source, statement)) == kStatementEnd) {
    // An empty body: the braces alone.
    code.Write(kNewBodyOpening);
    state.AfterOpenTag = false;
    state.WriteIndentation();
    code.WriteByte('}');
    return;
  }
  code.Write(kNewBodyOpening);
  state.AfterOpenTag = false;
  ++state.IndentLevel;
  const int64_t mark = static_cast<int64_t>(code.Len());
  {
    // Moved to a line of its own one level deeper: its continuation lines
    // follow it there.
    LandingLine landing(statement, state.Indentation(), true);
    PrintStatement(state, source, statement);
  }
  EnsureStatementEnd(code, mark, statement);
  // The level goes back before the closing brace is written, so that the brace lines up with the
  // header.
  --state.IndentLevel;
  code.WriteByte('\n');
  state.WriteIndentation();
  code.WriteByte('}');
}

// Writes a statement at the current position, without a line break or indentation before it. Echo,
// return and expression statements are put together here; every other kind goes through the
// statement printer.
void PrintInlineStatement(FormatState& state, std::string_view source, const ast::Node* s) {
  TextBuffer& code = *state.CodeBuffer;
  if (s == nullptr) return;
  if (const auto* echo = ast::As<ast::StmtEcho>(s)) {
    std::vector<KeptSpan> kept;
    for (const ast::Node* e : echo->Exprs) kept.push_back(SpanOf(e));
    const KeptSpan first = echo->Exprs.empty() ? KeptSpan{} : SpanOf(echo->Exprs[0]);
    const KeptSpan last =
        echo->Exprs.empty() ? KeptSpan{} : SpanOf(echo->Exprs[echo->Exprs.size() - 1]);
    // The echo is rebuilt only if no comment stands between its expressions and its token is a
    // real keyword. An echo token that is itself an opening tag takes the general path at the end.
    if (!echo->Exprs.empty() && !RebuildDropsText(source, first.from, last.to, kept) &&
        echo->EchoToken != nullptr &&
        echo->EchoToken->Value.substr(0, kEchoTag.size()) != kEchoTag) {
      code.Write(TokenTextOr(echo->EchoToken, "echo"));
      bool first_expr = true;
      for (const ast::Node* e : echo->Exprs) {
        code.Write(first_expr ? " " : kEchoSeparator);
        first_expr = false;
        PrintExpr(state, source, e);
      }
      WriteStatementEnd(state, source, s, echo->Exprs[echo->Exprs.size() - 1], ";");
      return;
    }
  } else if (const auto* ret = ast::As<ast::StmtReturn>(s)) {
    code.Write(TokenTextOr(ret->ReturnToken, "return"));
    if (ret->Expr != nullptr) {
      code.WriteByte(' ');
      PrintExpr(state, source, ret->Expr);
    }
    WriteStatementEnd(state, source, s, ret->Expr, ";");
    return;
  } else if (const auto* expr = ast::As<ast::StmtExpression>(s)) {
    PrintExpr(state, source, expr->Expr);
    WriteStatementEnd(state, source, s, expr->Expr, ";");
    return;
  }
  // Printed as the statement printer prints it, on this line.
  state.AfterOpenTag = true;
  PrintStatement(state, source, s);
  state.AfterOpenTag = false;
}

// Chooses the form of a body whose header and brace separator are already in the buffer. A list
// with braces keeps them, and a list without braces that holds one statement is treated like that
// statement. What remains is printed as a block or wrapped in new braces. A null body writes
// nothing.
void PrintControlBody(FormatState& state, std::string_view source, const ast::Node* body,
                      bool has_brace, const lexer::Token* header_end, const BodyStretch* stretch) {
  if (body == nullptr) return;
  const auto* block = ast::As<ast::StmtStmtList>(body);
  if (has_brace && block != nullptr) {
    FormatBodyBlock(state, source, block, stretch);
    return;
  }
  // Three outcomes for a single simple statement. On the header's line it stays there in tag
  // markup or with the marker; below the header in tag markup it gets its own line without braces;
  // in all other cases it is wrapped.
  auto one_line = [&](const ast::Node* s) {
    if (StartsOnHeaderLine(source, header_end, s)) {
      if (state.InTagMarkup || KeepInlineByMarker(source, s)) {
        UndoBraceSeparator(*state.CodeBuffer);
        state.CodeBuffer->WriteByte(' ');
        PrintInlineStatement(state, source, s);
      } else {
        WrapInBraces(state, source, s);
      }
    } else if (state.InTagMarkup) {
      PrintStatementOwnLine(state, source, s);
    } else {
      WrapInBraces(state, source, s);
    }
  };
  if (block != nullptr && block->OpenBraceToken == nullptr) {
    // A comment beside the only statement rules out the short forms, because they print just the
    // statement and the comment would be lost. Such a body goes on to FormatBodyBlock.
    if (block->Statements.size() == 1 && IsOneLineKind(block->Statements[0]) &&
        !StretchHoldsMore(source, stretch, block->Statements[0])) {
      one_line(block->Statements[0]);
      return;
    }
    // A single compound statement, such as a nested loop, is not kept on the header's line even if
    // it stood there.
    if (block->Statements.size() == 1 && !StretchHoldsMore(source, stretch, block->Statements[0])) {
      if (state.InTagMarkup) {
        PrintStatementOwnLine(state, source, block->Statements[0]);
      } else {
        WrapInBraces(state, source, block->Statements[0]);
      }
      return;
    }
    FormatBodyBlock(state, source, block, stretch);
    return;
  }
  if (IsOneLineKind(body) && !has_brace) {
    one_line(body);
    return;
  }
  // Reached by a list that has a brace token although the search of the source found no brace.
  if (block != nullptr) {
    FormatBodyBlock(state, source, block, stretch);
    return;
  }
  WrapInBraces(state, source, body);
}

// The caller has raised the level and written the header up to its colon; the line break after it
// is written here. A list is printed over its whole stretch to keep the comments at its edges,
// while a single statement is printed alone and given its semicolon if it lacks one.
void PrintAlternativeBody(FormatState& state, std::string_view source, const ast::Node* body,
                          const BodyStretch& stretch) {
  TextBuffer& code = *state.CodeBuffer;
  const auto* block = ast::As<ast::StmtStmtList>(body);
  code.WriteByte('\n');
  if (block == nullptr) {
    state.AfterOpenTag = false;
    const int64_t mark = static_cast<int64_t>(code.Len());
    PrintStatement(state, source, body);
    if (body != nullptr) EnsureStatementEnd(code, mark, body);
    return;
  }
  state.AfterOpenTag = false;
  FormatStatements(state, source, block->Statements, stretch.from, stretch.to);
}

// The guard stays alive until the method returns, so if statements inside the bodies count as
// nested. Both reasons for writing the source unchanged are tested before the first byte goes to
// the buffer, so no half-printed statement has to be taken back.
void PrintIfStatement(FormatState& state, std::string_view source, const ast::Node* node) {
  const auto* s = ast::As<ast::StmtIf>(node);
  if (s == nullptr) return;
  base::DepthGuard guard(control_nesting, kMaxControlNesting);
  const bool alternative =
      UseAlternativeSyntax(state.Options != nullptr ? state.Options->ifSyntax : "",
                           s->ColonToken != nullptr, s->EndIfToken != nullptr);
  if (guard.TooDeep() || IfRebuildDropsText(source, s, alternative)) {
    PrintStatementAsWritten(state, source, node);
    return;
  }
  // Taken once before printing, because the level changes while bodies are written and every
  // clause must line up with the if.
  const std::string indentation = state.Indentation();
  if (alternative) {
    PrintIfAlternative(state, source, s, indentation);
  } else {
    PrintIfBraces(state, source, s, indentation);
  }
}

}  // namespace phpq::format::php
