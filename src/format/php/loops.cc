/*
 * Prints foreach, for, while and switch statements. Each printer chooses between braces and the
 * alternative syntax, then checks whether a rebuild from tokens and nodes would lose source text;
 * if so, or if nesting is too deep, PrintStatementAsWritten takes the whole statement, which is
 * why these checks come before the first write. Otherwise the header goes to state.CodeBuffer and
 * the body follows. Switch clauses are printed from the source stretch between one label and the
 * next, with state.IndentLevel and state.InPhp set for each stretch and put back afterwards.
 */
#include "format/php/loops.h"

#include <vector>

#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "base/text.h"
#include "format/php/control_flow.h"
#include "format/php/expr_printer.h"
#include "format/php/php_texts.h"
#include "format/php/source_copy.h"
#include "format/php/source_text.h"
#include "format/php/statement_list.h"
#include "format/php/statement_printer.h"

namespace phpq::format::php {
namespace {

// One count per thread, shared by the four statement printers, so a while inside a switch inside a
// for uses up three levels of the same limit.
thread_local int loop_nesting = 0;

// Without options the result is empty. Otherwise the view points into the options' own string and
// must not outlive it.
std::string_view Option(const FormatState& state, const std::string FormatOptions::*field) {
  return state.Options != nullptr ? std::string_view(state.Options->*field) : std::string_view();
}

// -1 stands for a token the source does not have, as when a loop written with braces is printed
// with an end keyword.
int64_t StartOf(const lexer::Token* t) { return t != nullptr ? t->Pos.StartPos : -1; }

// The indentation, or nothing right after an opening tag on its line.
void StartLine(FormatState& state) {
  // The flag holds for one line only and is cleared by whoever writes that line; left set, a later
  // line would lose its indentation too.
  if (state.AfterOpenTag) {
    state.AfterOpenTag = false;
  } else {
    state.WriteIndentation();
  }
}

void WriteHeader(FormatState& state, std::string_view header, std::string_view indentation) {
  if (state.AfterOpenTag) {
    // The header is expected to bring its own indentation. Right after an opening tag that prefix
    // is cut off, so with four blanks as indentation "    while ($a)" is written as "while ($a)".
    if (header.substr(0, indentation.size()) == indentation) {
      header.remove_prefix(indentation.size());
    }
    state.AfterOpenTag = false;
  }
  state.CodeBuffer->Write(header);
}

// The body in the alternative syntax one level deeper, then the end line at
// the statement's indentation.
void PrintAlternativeLoopBody(FormatState& state, std::string_view source, const ast::Node* body,
                              const lexer::Token* colon, const lexer::Token* end_token,
                              std::string_view end_keyword, std::string_view indentation) {
  // The level is put back from the saved value rather than counted down, so the end line does not
  // depend on what the body leaves in the state.
  const int64_t level = state.IndentLevel;
  ++state.IndentLevel;
  PrintAlternativeBody(state, source, body, AlternativeStretch(body, colon, end_token));
  state.IndentLevel = level;
  const std::string end =
      std::string(TokenTextOr(end_token, end_keyword)) + std::string(kEndLineSemicolon);
  WriteClauseLine(state, source, indentation, end, false, StartOf(end_token), false);
}

bool DropsText(std::string_view source, const ast::Node* node, std::vector<KeptSpan> kept,
               const ast::Node* body, const lexer::Token* colon, const lexer::Token* end_token,
               const lexer::Token* semicolon, bool alternative) {
  kept.push_back(BodyKeptSpan(body, colon, end_token, alternative));
  kept.push_back(SpanOf(semicolon));
  const KeptSpan whole = SpanOf(node);
  return RebuildDropsText(source, whole.from, whole.to, kept);
}

void JoinSources(std::string& out, std::string_view source, const ast::NodeList& list) {
  bool first = true;
  for (const ast::Node* n : list) {
    const std::string_view text = base::TrimAsciiSpace(NodeSource(source, n));
    // An empty entry is passed over before `first` changes, so it leaves neither a leading nor a
    // doubled separator.
    if (text.empty()) continue;
    if (!first) out += kCommaSeparator;
    first = false;
    out += text;
  }
}

// Blank lines and comments of an empty clause's stretch; with a comment
// the stretch goes through the statement list, which keeps it.
void PrintEmptyClause(FormatState& state, std::string_view source, int64_t from, int64_t to,
                      int64_t statement_level) {
  // The level and InPhp stay changed when this path returns; PrintSwitchClauses puts both back
  // after each clause.
  if (from >= 0 && from < to && ContainsCommentStart(source, from, to)) {
    state.IndentLevel = statement_level;
    state.InPhp = true;
    FormatStatements(state, source, ast::NodeList(), from, to);
    return;
  }
  if (from >= 0 && from < to && to <= static_cast<int64_t>(source.size())) {
    const std::string_view stretch =
        source.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    // The '#' is looked for separately from the other comment starts, and one anywhere in the
    // stretch sends it to the statement list.
    if (stretch.find('#') != std::string_view::npos) {
      state.IndentLevel = statement_level;
      state.InPhp = true;
      FormatStatements(state, source, ast::NodeList(), from, to);
      return;
    }
  }
  EmptyClauseBlankLines(state, source, from, to);
}

// Where the stretch before the first clause begins when it holds a comment
// (and no closing tag) to be printed before that clause; -1 otherwise.
int64_t SwitchLeadCommentFrom(std::string_view source, const ast::StmtSwitch* s) {
  const lexer::Token* opener = s->OpenBraceToken != nullptr ? s->OpenBraceToken : s->ColonToken;
  if (opener == nullptr || s->Cases.empty()) return -1;
  const KeptSpan first = SpanOf(s->Cases[0]);
  const int64_t from = opener->Pos.EndPos;
  // The first clause must start after the opener and within the source; otherwise there is no
  // stretch to cut out.
  if (from < 0 || first.from <= from || first.from > static_cast<int64_t>(source.size())) {
    return -1;
  }
  const std::string_view lead =
      source.substr(static_cast<size_t>(from), static_cast<size_t>(first.from - from));
  // A comment on the opener's line stays with the statement written as is.
  const size_t lf = lead.find('\n');
  // Only blanks may follow the opener on its line. For "{\n  // a\n  case 1:" the offset behind
  // the brace is returned; for "{ // a\n  case 1:" the result is -1, so SwitchDropsText does not
  // list that comment as kept.
  if (lf == std::string_view::npos ||
      lead.substr(0, lf).find_first_not_of(" \t\r") != std::string_view::npos ||
      lead.find(kCloseTag) != std::string_view::npos ||
      (!ContainsCommentStart(source, from, first.from) &&
       lead.find('#') == std::string_view::npos)) {
    return -1;
  }
  return from;
}

bool SwitchDropsText(std::string_view source, const ast::StmtSwitch* s, int64_t list_end) {
  std::vector<KeptSpan> kept{SpanOf(s->Cond), SpanOf(s->SemicolonToken)};
  // The printer passes the result of this same function to PrintSwitchClauses, so the lead is
  // counted as kept exactly when it will be printed. The two uses have to stay in step.
  if (const int64_t lead = SwitchLeadCommentFrom(source, s); lead >= 0) {
    kept.push_back({lead, SpanOf(s->Cases[0]).from});
  }
  const size_t n = s->Cases.size();
  for (size_t i = 0; i < n; ++i) {
    const ast::Node* c = s->Cases[i];
    const lexer::Token* sep = nullptr;
    if (const auto* cc = ast::As<ast::StmtCase>(c)) {
      kept.push_back(SpanOf(cc->Cond));
      sep = cc->CaseSeparatorToken;
    } else if (const auto* d = ast::As<ast::StmtDefault>(c)) {
      sep = d->CaseSeparatorToken;
    } else {
      // A clause that is neither case nor default cannot be rebuilt, so the whole switch is
      // reported as losing text and gets copied.
      return true;
    }
    if (sep == nullptr) return true;
    // Each clause keeps the stretch from behind its separator to the next clause, the last one to
    // list_end. In "switch ($x) { case 1: a(); case 2: b(); }" these are [21, 27) and [34, 40),
    // where 40 is the closing brace.
    const KeptSpan next = i + 1 < n ? SpanOf(s->Cases[i + 1]) : KeptSpan{list_end, list_end};
    kept.push_back({sep->Pos.EndPos, next.from >= 0 ? next.from : list_end});
  }
  const KeptSpan whole = SpanOf(s);
  return RebuildDropsText(source, whole.from, whole.to, kept);
}

// The label's line ends here unless a comment follows the label on its
// source line: the clause's stretch writes that one after the label.
void EndLabelLine(TextBuffer& code, std::string_view source, const lexer::Token* separator) {
  // The offset is checked first because substr throws for a start beyond the end. Only the rest of
  // the label's own line is looked at, so a comment on the next line does not hold back the line
  // feed.
  if (separator != nullptr && separator->Pos.EndPos >= 0 &&
      separator->Pos.EndPos <= static_cast<int64_t>(source.size())) {
    std::string_view rest = source.substr(static_cast<size_t>(separator->Pos.EndPos));
    rest = base::TrimLeftBytes(rest.substr(0, rest.find('\n')), kBlankSet);
    if (rest.starts_with(kLineCommentOpener) || rest.starts_with(kHashCommentOpener) ||
        rest.starts_with(kBlockCommentOpener)) {
      return;
    }
  }
  code.WriteByte('\n');
}

}  // namespace

void PrintForeachStatement(FormatState& state, std::string_view source, const ast::Node* node) {
  const auto* s = ast::As<ast::StmtForeach>(node);
  if (s == nullptr) return;
  base::DepthGuard guard(loop_nesting, kMaxControlNesting);
  const bool alternative =
      UseAlternativeSyntax(Option(state, &FormatOptions::foreachSyntax), s->ColonToken != nullptr,
                           s->EndForeachToken != nullptr);
  // Without a variable there is nothing to print after "as", so such a statement is copied too.
  if (guard.TooDeep() || s->Var == nullptr ||
      DropsText(source, node, {SpanOf(s->Expr), SpanOf(s->Key), SpanOf(s->Var)}, s->Stmt,
                s->ColonToken, s->EndForeachToken, s->SemicolonToken, alternative)) {
    PrintStatementAsWritten(state, source, node);
    return;
  }
  TextBuffer& code = *state.CodeBuffer;
  // Taken before the body is printed, because the end line of the alternative syntax needs the
  // statement's own indentation.
  const std::string indentation = state.Indentation();
  StartLine(state);
  code.Write(TokenTextOr(s->ForeachToken, kForeachKeyword));
  code.Write(SpaceBeforeControlParen(state, s->ForeachToken, s->OpenParenToken));
  code.WriteByte('(');
  // The parentheses of a foreach always have content, hence the fixed true; ForHeader has to work
  // this out from its three parts.
  const ParenPadding pad = ControlParenPadding(state, s->OpenParenToken, s->CloseParenToken, true);
  code.Write(pad.left);
  WriteSourceCopy(state, source, base::TrimAsciiSpace(NodeSource(source, s->Expr)));
  code.WriteByte(' ');
  code.Write(TokenTextOr(s->AsToken, kAsKeyword));
  code.WriteByte(' ');
  if (s->Key != nullptr) {
    WriteSourceCopy(state, source, base::TrimAsciiSpace(NodeSource(source, s->Key)));
    code.Write(kArrayKeySeparator);
  }
  // The reference sign belongs to the value and so comes after the key, as in "$k => &$v".
  if (s->AmpersandToken != nullptr) code.WriteByte('&');
  PrintOrCopy(state, source, s->Var, indentation);
  code.Write(pad.right);
  code.WriteByte(')');
  if (alternative) {
    code.Write(kAlternativeColon);
    PrintAlternativeLoopBody(state, source, s->Stmt, s->ColonToken, s->EndForeachToken,
                             kEndForeachKeyword, indentation);
    return;
  }
  PrintBraceSyntaxBody(state, source, s->Stmt, s->CloseParenToken, s->ColonToken,
                       s->EndForeachToken);
}

// Returns the header without indentation or line feed, so PrintForStatement calls StartLine before
// writing it. A node of another kind gives an empty string.
std::string ForHeader(const FormatState& state, std::string_view source, const ast::Node* node) {
  const auto* s = ast::As<ast::StmtFor>(node);
  if (s == nullptr) return {};
  std::string init, cond, loop;
  JoinSources(init, source, s->Init);
  JoinSources(cond, source, s->Cond);
  JoinSources(loop, source, s->Loop);
  const bool content = !init.empty() || !cond.empty() || !loop.empty();
  const ParenPadding pad =
      ControlParenPadding(state, s->OpenParenToken, s->CloseParenToken, content);
  std::string out(TokenTextOr(s->ForToken, kForKeyword));
  out += SpaceBeforeControlParen(state, s->ForToken, s->OpenParenToken);
  out += '(';
  out += pad.left;
  out += init;
  out += kForPartSeparator;
  // The blank is tied to the part that follows it. With an empty condition, "for ($i = 0; ; $i++)"
  // becomes "for ($i = 0;; $i++)".
  if (!cond.empty()) out += ' ';
  out += cond;
  out += kForPartSeparator;
  if (!loop.empty()) out += ' ';
  out += loop;
  out += pad.right;
  out += ')';
  return out;
}

void PrintForStatement(FormatState& state, std::string_view source, const ast::Node* node) {
  const auto* s = ast::As<ast::StmtFor>(node);
  if (s == nullptr) return;
  base::DepthGuard guard(loop_nesting, kMaxControlNesting);
  const bool alternative =
      UseAlternativeSyntax(Option(state, &FormatOptions::forSyntax), s->ColonToken != nullptr,
                           s->EndForToken != nullptr);
  std::vector<KeptSpan> kept;
  // Each expression is kept by itself rather than each list as one range, so a comment between two
  // expressions of the same part is not covered by a kept range.
  for (const ast::NodeList* list : {&s->Init, &s->Cond, &s->Loop}) {
    for (const ast::Node* n : *list) kept.push_back(SpanOf(n));
  }
  if (guard.TooDeep() || DropsText(source, node, std::move(kept), s->Stmt, s->ColonToken,
                                   s->EndForToken, s->SemicolonToken, alternative)) {
    PrintStatementAsWritten(state, source, node);
    return;
  }
  const std::string indentation = state.Indentation();
  StartLine(state);
  state.CodeBuffer->Write(ForHeader(state, source, node));
  if (alternative) {
    state.CodeBuffer->Write(kAlternativeColon);
    PrintAlternativeLoopBody(state, source, s->Stmt, s->ColonToken, s->EndForToken, kEndForKeyword,
                             indentation);
    return;
  }
  PrintBraceSyntaxBody(state, source, s->Stmt, s->CloseParenToken, s->ColonToken, s->EndForToken);
}

void PrintWhileStatement(FormatState& state, std::string_view source, const ast::Node* node) {
  const auto* s = ast::As<ast::StmtWhile>(node);
  if (s == nullptr) return;
  base::DepthGuard guard(loop_nesting, kMaxControlNesting);
  const bool alternative =
      UseAlternativeSyntax(Option(state, &FormatOptions::whileSyntax), s->ColonToken != nullptr,
                           s->EndWhileToken != nullptr);
  if (guard.TooDeep() || DropsText(source, node, {SpanOf(s->Cond)}, s->Stmt, s->ColonToken,
                                   s->EndWhileToken, s->SemicolonToken, alternative)) {
    PrintStatementAsWritten(state, source, node);
    return;
  }
  const std::string indentation = state.Indentation();
  // Unlike the for header, this one comes with its indentation, so it goes through WriteHeader and
  // StartLine must not be called as well, or the line would be indented twice.
  WriteHeader(state,
              ControlHeader(state, source, kWhileKeyword, s->WhileToken, s->OpenParenToken,
                            s->CloseParenToken, s->Cond, ""),
              indentation);
  if (alternative) {
    state.CodeBuffer->Write(kAlternativeColon);
    PrintAlternativeLoopBody(state, source, s->Stmt, s->ColonToken, s->EndWhileToken,
                             kEndWhileKeyword, indentation);
    return;
  }
  PrintBraceSyntaxBody(state, source, s->Stmt, s->CloseParenToken, s->ColonToken, s->EndWhileToken);
}

void PrintSwitchStatement(FormatState& state, std::string_view source, const ast::Node* node) {
  const auto* s = ast::As<ast::StmtSwitch>(node);
  if (s == nullptr) return;
  base::DepthGuard guard(loop_nesting, kMaxControlNesting);
  const bool alternative =
      UseAlternativeSyntax(Option(state, &FormatOptions::switchSyntax), s->ColonToken != nullptr,
                           s->EndSwitchToken != nullptr);
  // The clause list ends where the source's syntax ends it, whichever
  // syntax is printed: the closing brace or the end keyword is no clause
  // text.
  const ast::Position* p = s->GetPosition();
  // A position of 0 to 0 counts as unset and gives -1. The statement's own end is used only when
  // the source has neither a closing brace nor an end keyword.
  int64_t list_end = p == nullptr || (p->StartPos == 0 && p->EndPos == 0) ? -1 : p->EndPos;
  if (s->CloseBraceToken != nullptr) {
    list_end = s->CloseBraceToken->Pos.StartPos;
  } else if (s->EndSwitchToken != nullptr) {
    list_end = s->EndSwitchToken->Pos.StartPos;
  }
  if (guard.TooDeep() || SwitchDropsText(source, s, list_end)) {
    PrintStatementAsWritten(state, source, node);
    return;
  }
  TextBuffer& code = *state.CodeBuffer;
  const std::string indentation = state.Indentation();
  WriteHeader(state,
              ControlHeader(state, source, kSwitchKeyword, s->SwitchToken, s->OpenParenToken,
                            s->CloseParenToken, s->Cond, ""),
              indentation);
  if (alternative) {
    code.Write(kSwitchColonOpener);
    const int64_t level = state.IndentLevel;
    PrintSwitchClauses(state, source, s->Cases, indentation, list_end,
                       SwitchLeadCommentFrom(source, s));
    state.IndentLevel = level;
    const std::string end = std::string(TokenTextOr(s->EndSwitchToken, kEndSwitchKeyword)) +
                            std::string(kEndLineSemicolon);
    WriteClauseLine(state, source, indentation, end, false, StartOf(s->EndSwitchToken), false);
    return;
  }
  // Any value other than "new-line", including the empty one of missing options, keeps the brace
  // on the header's line.
  if (Option(state, &FormatOptions::controlFlowBracePosition) == "new-line") {
    code.WriteByte('\n');
    code.Write(indentation);
    code.Write(kSwitchOwnLineBraceOpener);
  } else {
    code.Write(kSwitchHeaderBraceOpener);
  }
  PrintSwitchClauses(state, source, s->Cases, indentation, list_end,
                     SwitchLeadCommentFrom(source, s));
  // The last clause may leave its line open, for example when its label is held back for a
  // comment; the closing brace still needs a line to itself.
  if (code.Len() > 0 && code.Bytes().back() != '\n') code.WriteByte('\n');
  code.Write(indentation);
  code.WriteByte('}');
}

void PrintSwitchClauses(FormatState& state, std::string_view source, const ast::NodeList& clauses,
                        std::string_view indentation, int64_t list_end, int64_t lead_from) {
  TextBuffer& code = *state.CodeBuffer;
  // Labels are indented unless the option is explicitly false; missing options and an unset value
  // both read as true.
  const bool indent_case =
      state.Options == nullptr || state.Options->indentSwitchCase.value_or(true);
  std::string label_indent(indentation);
  if (indent_case) label_indent += state.IndentUnit;
  const int64_t level = state.IndentLevel;
  const bool in_php = state.InPhp;
  // At level 1, indented labels stand at level 2 and their statements at 3; without label
  // indentation these are 1 and 2. Labels use the ready-made label_indent text, statements the
  // level in the state.
  const int64_t statement_level = level + (indent_case ? 2 : 1);
  const size_t n = clauses.size();
  // The comments before the first clause are printed at label level, as a statement list with no
  // statements in it.
  if (lead_from >= 0 && n > 0) {
    if (const int64_t first = SpanOf(clauses[0]).from; first > lead_from) {
      state.IndentLevel = level + (indent_case ? 1 : 0);
      state.InPhp = true;
      FormatStatements(state, source, ast::NodeList(), lead_from, first);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const ast::Node* c = clauses[i];
    const lexer::Token* sep = nullptr;
    const ast::NodeList* statements = nullptr;
    if (const auto* d = ast::As<ast::StmtDefault>(c)) {
      // The preceding stretch does not have to end in a line feed, so the label makes sure of its
      // own line.
      if (code.Len() > 0 && code.Bytes().back() != '\n') code.WriteByte('\n');
      code.Write(label_indent);
      code.Write(TokenTextOr(d->DefaultToken, "default"));
      code.WriteByte(':');
      sep = d->CaseSeparatorToken;
      EndLabelLine(code, source, sep);
      statements = &d->Statements;
    } else if (const auto* cc = ast::As<ast::StmtCase>(c)) {
      if (code.Len() > 0 && code.Bytes().back() != '\n') code.WriteByte('\n');
      code.Write(label_indent);
      code.Write(TokenTextOr(cc->CaseToken, "case"));
      code.WriteByte(' ');
      WriteSourceCopy(state, source, base::TrimAsciiSpace(NodeSource(source, cc->Cond)));
      // The colon is written whichever separator the source has; PHP also accepts "case 1;".
      code.WriteByte(':');
      sep = cc->CaseSeparatorToken;
      EndLabelLine(code, source, sep);
      statements = &cc->Statements;
    } else {
      // PrintSwitchStatement does not get this far with another kind of clause, as SwitchDropsText
      // has already had the statement copied. For any other caller the clause is skipped.
      continue;
    }
    int64_t from = sep != nullptr ? sep->Pos.EndPos : -1;
    int64_t to = list_end;
    if (i + 1 < n) {
      const ast::Position* np = clauses[i + 1] != nullptr ? clauses[i + 1]->GetPosition() : nullptr;
      if (np != nullptr) to = np->StartPos;
    }
    if (!statements->empty()) {
      const ast::Node* first = (*statements)[0];
      const ast::Node* last = (*statements)[statements->size() - 1];
      const KeptSpan fs = SpanOf(first), ls = SpanOf(last);
      if (from < 0) from = fs.from;
      // When separator and next clause give no usable range, the statements' own extent is taken
      // instead, from the start of the first to the end of the last.
      if (from < 0 || from >= to) {
        from = fs.from;
        to = ls.to;
      }
      state.IndentLevel = statement_level;
      state.InPhp = true;
      FormatStatements(state, source, *statements, from, to);
    } else {
      PrintEmptyClause(state, source, from, to, statement_level);
    }
    state.IndentLevel = level;
    state.InPhp = in_php;
  }
  // Needed besides the reset in the loop: if the lead was printed and every clause then skipped,
  // the loop never restores the state.
  state.IndentLevel = level;
  state.InPhp = in_php;
}

void EmptyClauseBlankLines(FormatState& state, std::string_view source, int64_t from, int64_t to) {
  if (from < 0 || from >= to || to > static_cast<int64_t>(source.size())) return;
  bool seen = false, pending = false;
  int64_t count = 0;
  for (int64_t i = from; i < to; ++i) {
    const char c = source[static_cast<size_t>(i)];
    if (c == '\n') {
      // The first line feed ends the label's line. A later one counts once a blank follows it, so
      // a run counts once: "\n\n\n    " gives one blank line, while "\n\n \n    " gives two.
      if (seen) {
        pending = true;
      } else {
        seen = true;
      }
    } else if (base::IsBlank(c)) {
      if (pending) {
        ++count;
        pending = false;
      }
    } else {
      pending = false;
    }
  }
  // EndLabelLine has already ended the label's line, so each byte written here is a blank line.
  for (int64_t k = 0; k < count; ++k) state.CodeBuffer->WriteByte('\n');
}

}  // namespace phpq::format::php
