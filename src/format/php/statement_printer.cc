/*
 * Turns one PHP statement node into formatted text appended to the state's CodeBuffer.
 * PrintStatement counts the nesting and hands the node to Dispatch, which picks a printer by node
 * type. The printers that rebuild a statement from tokens and operands first record those parts in
 * a PartGaps, give up and call PrintStatementAsWritten if a needed part is missing or a gap holds
 * other text, and only then call StartStatement and write. That order must hold, because the
 * fallback calls StartStatement itself and would otherwise follow a half-written statement.
 */
#include "format/php/statement_printer.h"

#include <string>

#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "base/text.h"
#include "format/php/brace_writers.h"
#include "format/php/control_flow.h"
#include "format/php/declarations.h"
#include "format/php/expr_printer.h"
#include "format/php/inline_html.h"
#include "format/php/loops.h"
#include "format/php/part_gaps.h"
#include "format/php/php_texts.h"
#include "format/php/property_declaration.h"
#include "format/php/source_copy.h"
#include "format/php/source_text.h"
#include "format/php/statement_list.h"

namespace phpq::format::php {
namespace {

using T = ast::NodeType;

// Statements nested deeper than this (do-while bodies print through here
// again) are copied as written.
constexpr int kMaxStatementNesting = 2048;
// Shared by the nested PrintStatement calls of one thread; being thread_local, it is not raised by
// formatting that runs on another thread.
thread_local int statement_depth = 0;

// The statement's source without the closing tag that may end it, nor the
// comment before that tag: the statement-list printer writes both.
std::string_view WithoutClosingTag(std::string_view source, const ast::Node* s) {
  // Trimmed first, so that a closing tag followed by blanks or a line feed still stands at the
  // very end for the test below.
  std::string_view text = base::TrimAsciiSpace(NodeSource(source, s));
  // The length is tested before the subtraction, which would wrap around for a text shorter than
  // the tag and make substr throw.
  if (text.size() < kCloseTag.size() || text.substr(text.size() - kCloseTag.size()) != kCloseTag) {
    return text;
  }
  // Blanks before the tag go too: `return $a ?>` leaves `return $a`.
  const std::string_view before =
      base::TrimRightBytes(text.substr(0, text.size() - kCloseTag.size()), kTrimSet);
  // Both the comment and the tag's full text are needed for the choice below, since the comment
  // may be cut only together with a tag longer than the same-line form.
  const std::string comment = TrailingComment(before);
  const std::string tag =
      TrailingCloseTag(source, s->GetPosition()->StartPos, s->GetPosition()->EndPos);
  // Only a comment the tail writes again is cut.
  if (!comment.empty() && tag.size() > kSameLineCloseTag.size()) {
    // The comment is the tail of `before`, so it is cut by its length: 20 bytes ending in a 6-byte
    // comment leave the first 14, less the blanks at their end.
    return base::TrimRightBytes(before.substr(0, before.size() - comment.size()), kTrimSet);
  }
  // Here a comment, if there is one, stays in the statement's text; cutting it would lose it.
  return before;
}

// Reads through the token without a test, so callers must have turned a null token away before
// they ask for its end.
int64_t EndOf(const lexer::Token* t) { return t->Pos.EndPos; }

// An expression of the statement at the state's indentation. It continues
// from the statement's output line, not from the source line it stood on,
// so that a second formatting indents it the same; `begins_line`: it is the
// first thing on that line.
void PrintPart(FormatState& state, std::string_view source, const ast::Node* expr,
               bool begins_line = false) {
  // A named local whose scope takes in the PrintExpr call; as a temporary it would be gone before
  // the expression is printed.
  LandingLine land(expr, state.Indentation(), begins_line);
  PrintExpr(state, source, expr);
}

void WriteKeyword(FormatState& state, const lexer::Token* token, std::string_view word) {
  state.CodeBuffer->Write(TokenTextOr(token, word));
}

// Rebuilds `return;` and `return <expr>;`. The two differ in what the statement end is measured
// from: the keyword's end offset when there is no operand, the operand node otherwise.
void PrintReturn(FormatState& state, std::string_view source, const ast::StmtReturn* s) {
  PartGaps parts(source);
  parts.Add(s->ReturnToken);
  // Null for a bare `return;`, which is ordinary input and no reason to fall back.
  parts.Add(s->Expr);
  if (s->ReturnToken == nullptr || parts.GapHoldsNonBlank()) {
    PrintStatementAsWritten(state, source, s);
    return;
  }
  StartStatement(state);
  WriteKeyword(state, s->ReturnToken, kReturnKeyword);
  if (s->Expr == nullptr) {
    WriteStatementEndAfter(state, source, s, EndOf(s->ReturnToken), kStatementEnd);
    return;
  }
  state.CodeBuffer->Write(kKeywordBlank);
  PrintPart(state, source, s->Expr);
  WriteStatementEnd(state, source, s, s->Expr, kStatementEnd);
}

// Whether the source between the first expression's start and the last
// one's end holds a line feed.
bool SpansLines(std::string_view source, const ast::NodeList& list) {
  // A lone item has no neighbour to be broken from, so a line feed inside it, as in a string over
  // two lines, does not count. With two or more items any line feed in the range does, even one
  // inside an item.
  if (list.size() < 2) return false;
  const ast::Position* a = list[0]->GetPosition();
  const ast::Position* b = list[list.size() - 1]->GetPosition();
  // Refusing an empty or reversed range keeps `to - from` from going negative, which would turn
  // into a huge length as size_t.
  if (a == nullptr || b == nullptr || a->StartPos >= b->EndPos) return false;
  const int64_t from = ClampOffset(a->StartPos, source.size());
  const int64_t to = ClampOffset(b->EndPos, source.size());
  return source.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)).find('\n') !=
         std::string_view::npos;
}

// An empty list passes. Printers that index the last item must therefore test for emptiness
// themselves, as PrintEcho, PrintStatic and PrintGlobal do; PrintUnset never takes the last item
// and does not need to.
bool AllPositioned(const ast::NodeList& list) {
  for (const ast::Node* n : list) {
    if (n == nullptr || n->GetPosition() == nullptr) return false;
  }
  return true;
}

// Prints `echo $a, $b;` on one line, or each item after the first on its own line one unit deeper
// when the source list was broken.
void PrintEcho(FormatState& state, std::string_view source, const ast::StmtEcho* s) {
  PartGaps parts(source);
  parts.Add(s->EchoToken);
  // The commas are recorded along with the items, because a comma left out would itself be
  // non-blank text in a gap.
  parts.AddInterleaved(s->Exprs, s->SeparatorTokens);
  // An echo written with the short tag is the statement list's to print.
  if (s->EchoToken == nullptr || s->Exprs.empty() || !AllPositioned(s->Exprs) ||
      base::TrimAsciiSpace(s->EchoToken->Value).substr(0, 2) == "<?" || parts.GapHoldsNonBlank()) {
    PrintStatementAsWritten(state, source, s);
    return;
  }
  StartStatement(state);
  TextBuffer& code = *state.CodeBuffer;
  WriteKeyword(state, s->EchoToken, kEchoWord);
  code.Write(kKeywordBlank);
  // One line feed anywhere in the list breaks all of it: `echo $a, $b,` with `$c` on the next line
  // comes out as three lines, `$a` staying beside the keyword.
  const bool broken = SpansLines(source, s->Exprs);
  // With an indentation of four blanks and a unit of four, the later items of a broken list stand
  // at eight.
  const std::string deeper = state.Indentation() + state.IndentUnit;
  for (size_t i = 0; i < s->Exprs.size(); ++i) {
    if (i == 0) {
      PrintPart(state, source, s->Exprs[i]);
    } else if (broken) {
      code.Write(kEchoLineSeparator);
      code.Write(deeper);
      // PrintPart is not used here because it lands an expression at the statement's own
      // indentation, while this item begins a line at the deeper one.
      LandingLine land(s->Exprs[i], deeper, true);
      PrintExprIndented(state, source, s->Exprs[i], deeper);
    } else {
      code.Write(kInlineItemSeparator);
      PrintPart(state, source, s->Exprs[i]);
    }
  }
  // The index is valid because an empty list has already gone to the fallback.
  WriteStatementEnd(state, source, s, s->Exprs[s->Exprs.size() - 1], kStatementEnd);
}

// Handles `static $a, $b = 1;`. Names are copied from the source and only the default values go
// through the expression printer.
void PrintStatic(FormatState& state, std::string_view source, const ast::StmtStatic* s) {
  PartGaps parts(source);
  parts.Add(s->StaticToken);
  bool whole = s->StaticToken != nullptr && !s->Vars.empty() && AllPositioned(s->Vars);
  // Stops at the first unusable variable. The parts recorded so far are then incomplete, which
  // does no harm since `whole` alone forces the fallback.
  for (size_t i = 0; i < s->Vars.size() && whole; ++i) {
    if (const auto* v = ast::As<ast::StmtStaticVar>(s->Vars[i])) {
      parts.Add(v->Var);
      parts.Add(v->AssignToken);
      parts.Add(v->Expr);
      // `static $a` has neither "=" nor value and passes, `static $a = 1` has both and passes; a
      // value without its "=" token fails.
      whole = v->Var != nullptr && (v->Expr == nullptr || v->AssignToken != nullptr);
    } else {
      parts.Add(s->Vars[i]);
    }
    // There may be fewer separators than variables, as with one comma between two, hence the
    // bound.
    if (i < s->SeparatorTokens.size()) parts.Add(s->SeparatorTokens[i]);
  }
  if (!whole || parts.GapHoldsNonBlank()) {
    PrintStatementAsWritten(state, source, s);
    return;
  }
  StartStatement(state);
  TextBuffer& code = *state.CodeBuffer;
  WriteKeyword(state, s->StaticToken, kStaticKeyword);
  code.Write(kKeywordBlank);
  for (size_t i = 0; i < s->Vars.size(); ++i) {
    if (i > 0) code.Write(kInlineItemSeparator);
    const auto* v = ast::As<ast::StmtStaticVar>(s->Vars[i]);
    // The same entries that were recorded as a single part above are copied as a single piece
    // here.
    if (v == nullptr) {
      code.Write(base::TrimAsciiSpace(NodeSource(source, s->Vars[i])));
      continue;
    }
    code.Write(base::TrimAsciiSpace(NodeSource(source, v->Var)));
    if (v->Expr != nullptr) {
      code.Write(kAssignText);
      PrintPart(state, source, v->Expr);
    }
  }
  WriteStatementEnd(state, source, s, s->Vars[s->Vars.size() - 1], kStatementEnd);
}

// Rebuilds `unset($a, $b);`. The statement ends at the closing parenthesis rather than at the last
// variable, so the end is measured from that token.
void PrintUnset(FormatState& state, std::string_view source, const ast::StmtUnset* s) {
  PartGaps parts(source);
  parts.Add(s->UnsetToken);
  parts.Add(s->OpenParenToken);
  parts.AddInterleaved(s->Vars, s->SeparatorTokens);
  parts.Add(s->CloseParenToken);
  if (s->UnsetToken == nullptr || s->OpenParenToken == nullptr || s->CloseParenToken == nullptr ||
      !AllPositioned(s->Vars) || parts.GapHoldsNonBlank()) {
    PrintStatementAsWritten(state, source, s);
    return;
  }
  StartStatement(state);
  TextBuffer& code = *state.CodeBuffer;
  WriteKeyword(state, s->UnsetToken, kUnsetKeyword);
  code.Write(kOpenParen);
  for (size_t i = 0; i < s->Vars.size(); ++i) {
    // Commas follow the item count and not SeparatorTokens, so the trailing comma of `unset($a,
    // $b,)` is not written again.
    if (i > 0) code.Write(kInlineItemSeparator);
    PrintPart(state, source, s->Vars[i]);
  }
  code.Write(kCloseParen);
  WriteStatementEndAfter(state, source, s, EndOf(s->CloseParenToken), kStatementEnd);
}

// Rebuilds `global $a, $b;` on one line, whatever line breaks stood between the variables.
void PrintGlobal(FormatState& state, std::string_view source, const ast::StmtGlobal* s) {
  PartGaps parts(source);
  parts.Add(s->GlobalToken);
  parts.AddInterleaved(s->Vars, s->SeparatorTokens);
  if (s->GlobalToken == nullptr || s->Vars.empty() || !AllPositioned(s->Vars) ||
      parts.GapHoldsNonBlank()) {
    PrintStatementAsWritten(state, source, s);
    return;
  }
  StartStatement(state);
  TextBuffer& code = *state.CodeBuffer;
  WriteKeyword(state, s->GlobalToken, kGlobalKeyword);
  code.Write(kKeywordBlank);
  for (size_t i = 0; i < s->Vars.size(); ++i) {
    if (i > 0) code.Write(kInlineItemSeparator);
    // Copied trimmed instead of printed as an expression, so the spelling of the variable stays as
    // it is in the source.
    code.Write(base::TrimAsciiSpace(NodeSource(source, s->Vars[i])));
  }
  WriteStatementEnd(state, source, s, s->Vars[s->Vars.size() - 1], kStatementEnd);
}

// A keyword with an optional operand: break, continue, throw (whose operand
// is not optional).
void PrintKeywordStatement(FormatState& state, std::string_view source, const ast::Node* s,
                           const lexer::Token* keyword, std::string_view word,
                           const ast::Node* operand, bool operand_required) {
  PartGaps parts(source);
  parts.Add(keyword);
  parts.Add(operand);
  // A missing operand is a reason to fall back only when it is required; one that is present must
  // have a position, as its source range is needed to print it and to find the statement's end.
  if (keyword == nullptr || (operand_required && operand == nullptr) ||
      (operand != nullptr && operand->GetPosition() == nullptr) || parts.GapHoldsNonBlank()) {
    PrintStatementAsWritten(state, source, s);
    return;
  }
  StartStatement(state);
  WriteKeyword(state, keyword, word);
  if (operand == nullptr) {
    // For `break;` the keyword is the last part written, so the end is measured from it.
    WriteStatementEndAfter(state, source, s, EndOf(keyword), kStatementEnd);
    return;
  }
  state.CodeBuffer->Write(kKeywordBlank);
  PrintPart(state, source, operand);
  WriteStatementEnd(state, source, s, operand, kStatementEnd);
}

// Follows the same steps as PrintKeywordStatement, but the label is a name and not an expression,
// so it is copied from the source and never reaches the expression printer.
void PrintGoto(FormatState& state, std::string_view source, const ast::StmtGoto* s) {
  PartGaps parts(source);
  parts.Add(s->GotoToken);
  parts.Add(s->Label);
  if (s->GotoToken == nullptr || s->Label == nullptr || s->Label->GetPosition() == nullptr ||
      parts.GapHoldsNonBlank()) {
    PrintStatementAsWritten(state, source, s);
    return;
  }
  StartStatement(state);
  WriteKeyword(state, s->GotoToken, kGotoKeyword);
  state.CodeBuffer->Write(kKeywordBlank);
  state.CodeBuffer->Write(base::TrimAsciiSpace(NodeSource(source, s->Label)));
  WriteStatementEnd(state, source, s, s->Label, kStatementEnd);
}

// Drops blanks before the colon, so `retry :` and `retry:` come out alike.
void PrintLabel(FormatState& state, std::string_view source, const ast::StmtLabel* s) {
  PartGaps parts(source);
  parts.Add(s->Name);
  parts.Add(s->ColonToken);
  if (s->Name == nullptr || s->Name->GetPosition() == nullptr || s->ColonToken == nullptr ||
      parts.GapHoldsNonBlank()) {
    PrintStatementAsWritten(state, source, s);
    return;
  }
  StartStatement(state);
  state.CodeBuffer->Write(base::TrimAsciiSpace(NodeSource(source, s->Name)));
  // The colon already closes a label, so no semicolon step follows.
  state.CodeBuffer->Write(kLabelEnd);
}

// The directive and its body, if it has one, are copied as one piece; statements inside that body
// are not formatted one by one.
void PrintDeclare(FormatState& state, std::string_view source, const ast::Node* s) {
  const std::string_view text = WithoutClosingTag(source, s);
  // Leaves before StartStatement, so that no stray indentation is written, and before text.back(),
  // which needs at least one character.
  if (text.empty()) return;
  StartStatement(state);
  state.CodeBuffer->Write(text);
  // `declare(strict_types=1)` before a closing tag gets the ";" it stands
  // for; a body ends in ";" or "}" itself.
  if (text.back() != ';' && text.back() != '}') state.CodeBuffer->Write(kStatementEnd);
}

void PrintBlock(FormatState& state, std::string_view source, const ast::StmtStmtList* s) {
  // Both braces are required because their offsets mark the range given to FormatBlock.
  if (s->OpenBraceToken == nullptr || s->CloseBraceToken == nullptr) {
    PrintStatementAsWritten(state, source, s);
    return;
  }
  // A block right after an opening tag opens on the tag's line.
  if (!state.AfterOpenTag) state.WriteIndentation();
  // The range runs from just after "{" to just before "}": for `{ a(); }` at offset 10 that is 11
  // to 17.
  FormatBlock(state, source, s->Statements, s->OpenBraceToken->Pos.EndPos,
              s->CloseBraceToken->Pos.StartPos);
}

// The items of a const statement or class constant, from the space before
// the first one: `[type ]name = value`, "," after each that has one.
bool AddConstParts(PartGaps& parts, const ast::NodeList& consts,
                   const lexer::TokenList& separators) {
  // Records the parts and checks them in one pass. A false result leaves `parts` half filled, so
  // callers must test it before they ask about the gaps.
  for (size_t i = 0; i < consts.size(); ++i) {
    const auto* c = ast::As<ast::StmtConstant>(consts[i]);
    if (c == nullptr) {
      if (consts[i] == nullptr || consts[i]->GetPosition() == nullptr) return false;
      parts.Add(consts[i]);
    } else {
      // A name is required, and a value only counts with its "=" token and a position.
      if (c->Name == nullptr || c->Name->GetPosition() == nullptr ||
          (c->Expr != nullptr &&
           (c->AssignToken == nullptr || c->Expr->GetPosition() == nullptr))) {
        return false;
      }
      parts.Add(c->Type);
      parts.Add(c->Name);
      parts.Add(c->AssignToken);
      parts.Add(c->Expr);
    }
    if (i < separators.size()) parts.Add(separators[i]);
  }
  // False for an empty list, which lets the callers index the last constant without a test of
  // their own.
  return !consts.empty();
}

void WriteConstItems(FormatState& state, std::string_view source, const ast::NodeList& consts,
                     const lexer::TokenList& separators) {
  TextBuffer& code = *state.CodeBuffer;
  for (size_t i = 0; i < consts.size(); ++i) {
    // The blank comes before each item, so callers write the keyword without one: `const`, then `
    // A = 1`, `,`, ` B = 2`.
    code.Write(kKeywordBlank);
    const auto* c = ast::As<ast::StmtConstant>(consts[i]);
    if (c == nullptr) {
      code.Write(base::TrimAsciiSpace(NodeSource(source, consts[i])));
    } else {
      // A type without a position has no source to copy and is left out together with its blank.
      if (c->Type != nullptr && c->Type->GetPosition() != nullptr) {
        code.Write(base::TrimAsciiSpace(NodeSource(source, c->Type)));
        code.Write(kKeywordBlank);
      }
      code.Write(base::TrimAsciiSpace(NodeSource(source, c->Name)));
      if (c->Expr != nullptr) {
        code.Write(kAssignText);
        PrintPart(state, source, c->Expr);
      }
    }
    // Here the commas follow the separator tokens and not the item count, in step with what
    // AddConstParts recorded.
    if (i < separators.size()) code.Write(kCommaTight);
  }
}

void PrintConst(FormatState& state, std::string_view source, const ast::StmtConstList* s) {
  PartGaps parts(source);
  parts.Add(s->ConstToken);
  // The order of the tests matters: AddConstParts fills `parts`, so it has to run before
  // GapHoldsNonBlank looks at them.
  if (s->ConstToken == nullptr || !AddConstParts(parts, s->Consts, s->SeparatorTokens) ||
      parts.GapHoldsNonBlank()) {
    PrintStatementAsWritten(state, source, s);
    return;
  }
  StartStatement(state);
  WriteKeyword(state, s->ConstToken, kConstKeyword);
  WriteConstItems(state, source, s->Consts, s->SeparatorTokens);
  WriteStatementEnd(state, source, s, s->Consts[s->Consts.size() - 1], kStatementEnd);
}

void PrintClassConst(FormatState& state, std::string_view source,
                     const ast::StmtClassConstList* s) {
  // Without a position there is no start offset to compare the attribute groups with; nothing is
  // written, as PrintStatementAsWritten would do for such a node.
  if (s->GetPosition() == nullptr) return;
  const int64_t start = s->GetPosition()->StartPos;
  PartGaps parts(source);
  // Groups are recorded first, then modifiers and the keyword, the order in which they are written
  // below. WriteAttributeGroups gets the same start offset, so both steps use one boundary.
  for (const ast::Node* g : s->AttributeGroups) {
    if (GroupInside(g, start)) parts.Add(g);
  }
  for (const ast::Node* m : s->Modifiers) parts.Add(m);
  parts.Add(s->ConstToken);
  if (s->ConstToken == nullptr || !AllPositioned(s->Modifiers) ||
      !AddConstParts(parts, s->Consts, s->SeparatorTokens) || parts.GapHoldsNonBlank()) {
    PrintStatementAsWritten(state, source, s);
    return;
  }
  StartStatement(state);
  TextBuffer& code = *state.CodeBuffer;
  WriteAttributeGroups(state, source, s->AttributeGroups, start);
  // Modifiers keep their order and spelling, with one blank after each, so extra blanks in `final
  // public const` shrink to one.
  for (const ast::Node* m : s->Modifiers) {
    code.Write(base::TrimAsciiSpace(NodeSource(source, m)));
    code.Write(kKeywordBlank);
  }
  WriteKeyword(state, s->ConstToken, kConstKeyword);
  WriteConstItems(state, source, s->Consts, s->SeparatorTokens);
  WriteStatementEnd(state, source, s, s->Consts[s->Consts.size() - 1], kStatementEnd);
}

// Prints both `do { ... } while (...);` and the form with a single unbraced statement, which
// always puts "while" on its own line.
void PrintDoWhile(FormatState& state, std::string_view source, const ast::StmtDo* s) {
  const auto* block = ast::As<ast::StmtStmtList>(s->Stmt);
  const bool braced =
      block != nullptr && block->OpenBraceToken != nullptr && block->CloseBraceToken != nullptr;
  PartGaps parts(source);
  parts.Add(s->DoToken);
  if (braced) {
    parts.Add(block->OpenBraceToken);
    // The statements between the braces belong to FormatBlock and are not gap text; unless they
    // are skipped, a body that is not empty would send the loop to the fallback.
    parts.SkipTo(block->CloseBraceToken->Pos.StartPos);
    parts.Add(block->CloseBraceToken);
  } else {
    parts.Add(s->Stmt);
  }
  parts.Add(s->WhileToken);
  parts.Add(s->OpenParenToken);
  parts.Add(s->Cond);
  parts.Add(s->CloseParenToken);
  // A statement list that lacks one of its braces is refused as well: it is neither a braced body
  // nor a single statement.
  if (s->DoToken == nullptr || s->Stmt == nullptr || s->Stmt->GetPosition() == nullptr ||
      (block != nullptr && !braced) || s->WhileToken == nullptr || s->OpenParenToken == nullptr ||
      s->Cond == nullptr || s->CloseParenToken == nullptr || parts.GapHoldsNonBlank()) {
    PrintStatementAsWritten(state, source, s);
    return;
  }
  StartStatement(state);
  TextBuffer& code = *state.CodeBuffer;
  WriteKeyword(state, s->DoToken, kDoKeyword);
  bool while_on_own_line = true;
  if (braced) {
    WriteControlBraceBreak(state, block);
    FormatBlock(state, source, block->Statements, block->OpenBraceToken->Pos.EndPos,
                block->CloseBraceToken->Pos.StartPos);
    // Without options "while" stays on the line of the closing brace; it moves down only if braces
    // are set to open on a new line.
    while_on_own_line =
        state.Options != nullptr && state.Options->controlFlowBracePosition == kPositionNewLine;
  } else {
    // A single statement goes on a line of its own one level deeper, and
    // "while" on the line after it.
    code.WriteByte('\n');
    // Raised for the body alone. With the loop at level 1 the body prints at level 2, and the
    // level must be back at 1 before "while" is indented.
    ++state.IndentLevel;
    PrintStatement(state, source, s->Stmt);
    --state.IndentLevel;
  }
  if (while_on_own_line) {
    // Adds a line feed only if the output does not end in one, so no blank line appears before
    // "while". The length test comes first because back() needs a character.
    if (code.Len() == 0 || code.Bytes().back() != '\n') code.WriteByte('\n');
    state.WriteIndentation();
  } else {
    code.Write(kKeywordBlank);
  }
  WriteKeyword(state, s->WhileToken, kWhileKeyword);
  code.Write(kBlankAndOpenParen);
  PrintPart(state, source, s->Cond);
  code.Write(kCloseParen);
  // The condition's closing parenthesis is the last part written, so the end is measured from it
  // and not from the condition.
  WriteStatementEndAfter(state, source, s, EndOf(s->CloseParenToken), kStatementEnd);
}

// Needs no gap check, since the expression is the only part; what surrounds it is left to the
// statement end.
void PrintExpressionStatement(FormatState& state, std::string_view source,
                              const ast::StmtExpression* s) {
  if (s->Expr == nullptr || s->Expr->GetPosition() == nullptr) {
    PrintStatementAsWritten(state, source, s);
    return;
  }
  StartStatement(state);
  // True because no keyword precedes the expression: it is the first thing on its line.
  PrintPart(state, source, s->Expr, true);
  WriteStatementEnd(state, source, s, s->Expr, kStatementEnd);
}

// The casts need no check of their own, as each stands under the case label of its type. A new
// kind of statement needs a case here, or it is copied as written.
void Dispatch(FormatState& state, std::string_view source, const ast::Node* s) {
  switch (s->node_type) {
    case T::StmtInlineHtml:
      PrintInlineHtml(state, source, s);
      return;
    case T::StmtExpression:
      PrintExpressionStatement(state, source, ast::Cast<ast::StmtExpression>(s));
      return;
    case T::StmtReturn:
      PrintReturn(state, source, ast::Cast<ast::StmtReturn>(s));
      return;
    case T::StmtEcho:
      PrintEcho(state, source, ast::Cast<ast::StmtEcho>(s));
      return;
    case T::StmtStatic:
      PrintStatic(state, source, ast::Cast<ast::StmtStatic>(s));
      return;
    case T::StmtUnset:
      PrintUnset(state, source, ast::Cast<ast::StmtUnset>(s));
      return;
    case T::StmtGlobal:
      PrintGlobal(state, source, ast::Cast<ast::StmtGlobal>(s));
      return;
    case T::StmtBreak: {
      const auto* b = ast::Cast<ast::StmtBreak>(s);
      PrintKeywordStatement(state, source, s, b->BreakToken, kBreakKeyword, b->Expr, false);
      return;
    }
    case T::StmtContinue: {
      const auto* c = ast::Cast<ast::StmtContinue>(s);
      PrintKeywordStatement(state, source, s, c->ContinueToken, kContinueKeyword, c->Expr, false);
      return;
    }
    // A throw passes true, so one without an operand is copied, while break and continue may stand
    // alone.
    case T::StmtThrow: {
      const auto* t = ast::Cast<ast::StmtThrow>(s);
      PrintKeywordStatement(state, source, s, t->ThrowToken, kThrowKeyword, t->Expr, true);
      return;
    }
    case T::StmtGoto:
      PrintGoto(state, source, ast::Cast<ast::StmtGoto>(s));
      return;
    case T::StmtLabel:
      PrintLabel(state, source, ast::Cast<ast::StmtLabel>(s));
      return;
    case T::StmtDeclare:
      PrintDeclare(state, source, s);
      return;
    case T::StmtStmtList:
      PrintBlock(state, source, ast::Cast<ast::StmtStmtList>(s));
      return;
    case T::StmtConstList:
      PrintConst(state, source, ast::Cast<ast::StmtConstList>(s));
      return;
    case T::StmtClassConstList:
      PrintClassConst(state, source, ast::Cast<ast::StmtClassConstList>(s));
      return;
    case T::StmtDo:
      PrintDoWhile(state, source, ast::Cast<ast::StmtDo>(s));
      return;
    // Declarations with bodies.
    case T::StmtFunction:
      PrintFunctionDeclaration(state, source, s);
      return;
    case T::StmtClassMethod:
      PrintMethodDeclaration(state, source, s);
      return;
    // These four kinds share one printer, which gets the plain node and has to tell them apart by
    // itself.
    case T::StmtClass:
    case T::StmtInterface:
    case T::StmtTrait:
    case T::StmtEnum:
      PrintClassLikeDeclaration(state, source, s);
      return;
    case T::StmtNamespace:
      PrintNamespaceDeclaration(state, source, s);
      return;
    case T::StmtTry:
      PrintTryStatement(state, source, s);
      return;
    // Control flow and property declarations.
    case T::StmtIf:
      PrintIfStatement(state, source, s);
      return;
    case T::StmtForeach:
      PrintForeachStatement(state, source, s);
      return;
    case T::StmtFor:
      PrintForStatement(state, source, s);
      return;
    case T::StmtWhile:
      PrintWhileStatement(state, source, s);
      return;
    case T::StmtSwitch:
      PrintSwitchStatement(state, source, s);
      return;
    case T::StmtPropertyList:
      PrintPropertyDeclaration(state, source, s);
      return;
    // The halt-compiler statement, the empty statement and every kind
    // without a printer (use, trait use, enum case, ...).
    default:
      PrintStatementAsWritten(state, source, s);
      return;
  }
}

}  // namespace

void StartStatement(FormatState& state) {
  // Call it once per statement: a second call would find the flag cleared and write indentation
  // into the middle of the line.
  if (state.AfterOpenTag) {
    state.AfterOpenTag = false;
  } else {
    state.WriteIndentation();
  }
}

void PrintStatementAsWritten(FormatState& state, std::string_view source, const ast::Node* s) {
  // This and the empty-text test return before StartStatement, so a statement that prints nothing
  // leaves the buffer and AfterOpenTag untouched for the next one.
  if (s == nullptr || s->GetPosition() == nullptr) return;
  const std::string_view text = WithoutClosingTag(source, s);
  if (text.empty()) return;
  StartStatement(state);
  WriteSourceCopy(state, source, text);
}

void PrintStatement(FormatState& state, std::string_view source, const ast::Node* s) {
  if (s == nullptr) return;
  // Must stay a named local that lives until Dispatch returns, so that this level is counted while
  // nested statements print.
  base::DepthGuard guard(statement_depth, kMaxStatementNesting);
  // The copy takes the statement's text as a whole instead of going through its child statements,
  // so the recursion ends here.
  if (guard.TooDeep()) {
    PrintStatementAsWritten(state, source, s);
    return;
  }
  Dispatch(state, source, s);
}

}  // namespace phpq::format::php
