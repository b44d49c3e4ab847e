/*
 * Prints PHP functions, methods, class-like declarations, anonymous classes, braced namespaces and
 * try statements: the header and the gap before the brace are written here, and the statements
 * between the braces go to FormatBlock. A printer first checks that the node has the tokens and
 * positions it needs, and that nothing it would drop stands between the parts it rebuilds;
 * otherwise the node is copied as written. StartStatement comes after these checks, so a statement
 * is either rebuilt whole or copied whole. Functions and methods are reduced to one set of parts
 * and share a printer, while class and namespace headers are taken over from the source text.
 * Output goes to the CodeBuffer of the shared FormatState, whose options and indentation decide
 * the line breaks.
 */
#include "format/php/declarations.h"

#include <string>

#include "ast/nodes.h"
#include "base/text.h"
#include "format/php/brace_writers.h"
#include "format/php/expr_printer.h"
#include "format/php/format_state.h"
#include "format/php/function_header.h"
#include "format/php/list_layout.h"
#include "format/php/literal_lines.h"
#include "format/php/part_gaps.h"
#include "format/php/php_texts.h"
#include "format/php/source_text.h"
#include "format/php/statement_list.h"
#include "format/php/statement_printer.h"

namespace phpq::format::php {
namespace {

// Tolerates bounds in the wrong order: the end is raised to the clamped start, so from 8 and to 5
// in a source of 10 bytes gives an empty view at 8. The result points into `source` and copies
// nothing.
std::string_view Slice(std::string_view source, int64_t from, int64_t to) {
  const int64_t a = ClampOffset(from, source.size());
  const int64_t b = ClampOffset(to < a ? a : to, source.size());
  return source.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
}

// Takes a pointer to member, so one helper reads any string option. The view borrows the string
// held by the options, and is empty when the state has none.
std::string_view Option(const FormatState& state, const std::string FormatOptions::*field) {
  return state.Options != nullptr ? std::string_view(state.Options->*field) : std::string_view();
}

bool Blank(std::string_view text) { return base::TrimAsciiSpace(text).empty(); }

// Whether the stretch holds the start of a comment ("#" included: no
// attribute stands where this is asked).
bool HoldsComment(std::string_view source, int64_t from, int64_t to) {
  return ContainsCommentStart(source, from, to) ||
         Slice(source, from, to).find(kHashCommentOpener) != std::string_view::npos;
}

// Whether a body holds a closing tag: its islands cannot be spliced out of
// an expression that is rendered on its own, so such a body stays as
// written there.
bool HoldsCloseTag(std::string_view source, int64_t from, int64_t to) {
  return FindCloseTag(Slice(source, from, to)) >= 0;
}

// A braced body: the statements at the next level, the source's comments and
// blank lines between them kept.
void WriteBody(FormatState& state, std::string_view source, const lexer::Token* open,
               const ast::NodeList& statements, const lexer::Token* close) {
  // The bounds are the end of "{" and the start of "}", so the stretch covers just the inside of
  // the braces. Callers write no more than what stands before the "{"; the braces themselves come
  // from FormatBlock.
  FormatBlock(state, source, statements, open->Pos.EndPos, close->Pos.StartPos);
}

bool EmptyBody(std::string_view source, const lexer::Token* open, const ast::NodeList& statements,
               const lexer::Token* close) {
  return statements.empty() && Blank(Slice(source, open->Pos.EndPos, close->Pos.StartPos));
}

// Where a function's words begin: after its attribute groups, which are
// written apart.
int64_t WordsStart(const ast::Node* node, const ast::NodeList& groups) {
  // The last group inside the node wins, which relies on the list being in source order. For "#[A]
  // function f()" at offset 0 the group ends at 4, so the words start at 4, on the blank;
  // PrintFunctionLike trims that blank from the header text later.
  const int64_t node_start = node->GetPosition()->StartPos;
  int64_t start = node_start;
  for (const ast::Node* g : groups) {
    if (GroupInside(g, node_start)) start = g->GetPosition()->EndPos;
  }
  return start;
}

// True when nothing but white space separates the groups. A comment between two groups makes it
// false, because WriteAttributeGroups writes the groups themselves and a line break or blank after
// them, never the text in between.
bool GroupsApart(std::string_view source, const ast::Node* node, const ast::NodeList& groups) {
  PartGaps parts(source);
  for (const ast::Node* g : groups) {
    if (GroupInside(g, node->GetPosition()->StartPos)) parts.Add(g);
  }
  return !parts.GapHoldsNonBlank();
}

// A function or method with a header and a braced body (or, with no braces,
// the ";" of a method without body at `body_start`).
struct FunctionParts {
  // The pointers borrow from the node, which has to outlive the printing.
  const ast::Node* node = nullptr;
  const ast::NodeList* groups = nullptr;
  const lexer::Token* open_paren = nullptr;
  const lexer::Token* close_paren = nullptr;
  const ast::NodeList* parameters = nullptr;
  // Null means a method without body; `statements` and `close_brace` are then not read and may
  // stay null.
  const lexer::Token* open_brace = nullptr;
  const ast::NodeList* statements = nullptr;
  const lexer::Token* close_brace = nullptr;
  // Start of the "{", or of the ";" when there is no body. The stretch from ")" to here is where a
  // return type may stand.
  int64_t body_start = 0;
};

// Tests run from cheap to costly, and each failure copies the whole declaration. The parentheses
// are checked here because the callers pass them on untested, whereas the callers vouch for the
// braces.
void PrintFunctionLike(FormatState& state, std::string_view source, const FunctionParts& f) {
  const ast::Node* node = f.node;
  if (f.open_paren == nullptr || f.close_paren == nullptr ||
      !GroupsApart(source, node, *f.groups)) {
    PrintStatementAsWritten(state, source, node);
    return;
  }
  // Between ")" and the body only a return type is written again: anything
  // else there keeps the declaration as written.
  const std::string_view rest =
      base::TrimAsciiSpace(Slice(source, f.close_paren->Pos.EndPos, f.body_start));
  if ((!rest.empty() && rest.front() != ':') ||
      HoldsComment(source, f.close_paren->Pos.EndPos, f.body_start)) {
    PrintStatementAsWritten(state, source, node);
    return;
  }
  const int64_t words = WordsStart(node, *f.groups);
  if (HoldsComment(source, words, f.open_paren->Pos.StartPos)) {
    PrintStatementAsWritten(state, source, node);
    return;
  }
  // The header's own lines (a broken parameter list) are at this indentation.
  const FunctionHeader header = PrintFunctionHeader(state, source, words, f.open_paren,
                                                    f.close_paren, f.body_start, *f.parameters);
  const std::string_view text = base::TrimAsciiSpace(header.text);
  // An empty header means there is nothing to print from, so the source text is used. This has to
  // be known before StartStatement touches the output.
  if (text.empty()) {
    PrintStatementAsWritten(state, source, node);
    return;
  }
  StartStatement(state);
  // Groups go first because the header text starts after them; each one ends with a line break or
  // a blank, so the header can follow directly.
  WriteAttributeGroups(state, source, *f.groups, node->GetPosition()->StartPos);
  TextBuffer& code = *state.CodeBuffer;
  code.Write(text);
  // An abstract or interface method ends here: the header, then ";", and no brace option applies.
  if (f.open_brace == nullptr) {
    code.Write(kStatementEnd);
    return;
  }
  const int64_t brace = f.open_brace->Pos.StartPos;
  // Empty bodies are split off before functionBracePosition is looked at, as they have their own
  // writers. The break must come before the braces, since both append to the same buffer.
  if (EmptyBody(source, f.open_brace, *f.statements, f.close_brace)) {
    WriteEmptyBodyBreak(state, brace);
    WriteEmptyBody(state, brace);
    return;
  }
  // When the parameter list was broken over several lines, ")" already stands on a line near the
  // margin, so this option keeps "{" beside it whatever functionBracePosition says. With the list
  // on one line the option has no effect.
  if (state.Options != nullptr && state.Options->functionKeepBraceWithClosingParen &&
      header.expanded) {
    code.WriteByte(' ');
  } else {
    WriteBraceBreak(state, Option(state, &FormatOptions::functionBracePosition),
                    WhiteSpaceBefore(source, brace), state.Indentation());
  }
  WriteBody(state, source, f.open_brace, *f.statements, f.close_brace);
}

// The body of a try, catch or finally: " {}" or a line of its own when
// empty, else by tryCatchBracePosition.
void WriteTryBody(FormatState& state, std::string_view source, const lexer::Token* open,
                  const ast::NodeList& statements, const lexer::Token* close) {
  const std::string_view value = Option(state, &FormatOptions::tryCatchBracePosition);
  if (EmptyBody(source, open, statements, close)) {
    // The source's own gap is not consulted here, so for an empty body "preserve" acts like "same
    // line" and gives " {}". Any other value puts the braces on the next line at the statement's
    // indentation.
    if (value == kPositionPreserve || value == kPositionSameLine) {
      state.CodeBuffer->Write(kBlankAndEmptyBraces);
    } else {
      state.CodeBuffer->WriteByte('\n');
      state.WriteIndentation();
      state.CodeBuffer->Write(kEmptyBraces);
    }
    return;
  }
  WriteBraceBreak(state, value, WhiteSpaceBefore(source, open->Pos.StartPos), state.Indentation());
  WriteBody(state, source, open, statements, close);
}

// What stands between a "}" and the catch or finally after it.
void WriteClauseBreak(FormatState& state) {
  // Either setting is enough: catchFinallyOnNewLine, or a try brace position of "new line".
  // Otherwise the clause follows as in "} catch". The caller writes the keyword straight after
  // this call.
  if ((state.Options != nullptr && state.Options->catchFinallyOnNewLine) ||
      Option(state, &FormatOptions::tryCatchBracePosition) == kPositionNewLine) {
    state.CodeBuffer->WriteByte('\n');
    state.WriteIndentation();
  } else {
    state.CodeBuffer->WriteByte(' ');
  }
}

struct ClassLikeParts {
  // All three stay null for a node that is not class-like; a caller has to test `open` and `close`
  // before it follows `statements`.
  const lexer::Token* open = nullptr;
  const ast::NodeList* statements = nullptr;
  const lexer::Token* close = nullptr;
};

// Brings four node types to one shape, so that a single printer serves them. The Cast in a case
// rests on the node_type that the switch has just matched.
ClassLikeParts ClassLikeOf(const ast::Node* node) {
  switch (node->node_type) {
    case ast::NodeType::StmtClass: {
      const auto* c = ast::Cast<ast::StmtClass>(node);
      return {c->OpenBraceToken, &c->Statements, c->CloseBraceToken};
    }
    case ast::NodeType::StmtInterface: {
      const auto* c = ast::Cast<ast::StmtInterface>(node);
      return {c->OpenBraceToken, &c->Statements, c->CloseBraceToken};
    }
    case ast::NodeType::StmtTrait: {
      const auto* c = ast::Cast<ast::StmtTrait>(node);
      return {c->OpenBraceToken, &c->Statements, c->CloseBraceToken};
    }
    case ast::NodeType::StmtEnum: {
      const auto* c = ast::Cast<ast::StmtEnum>(node);
      return {c->OpenBraceToken, &c->Statements, c->CloseBraceToken};
    }
    default:
      // A null result makes PrintClassLikeDeclaration copy the node as written.
      return {};
  }
}

}  // namespace

void WriteReindented(FormatState& state, std::string_view text, std::string_view old_indent) {
  // Text on one line has no later lines to move and continues the current output line as it is.
  if (text.find('\n') == std::string_view::npos) {
    state.CodeBuffer->Write(text);
    return;
  }
  const std::string indent = state.Indentation();
  // Lines inside literals are found first and passed along, because leading blanks in a multi-line
  // string are part of its value and must not shift with the code.
  const std::string moved = ReindentText(text, old_indent, indent, LinesInsideLiterals(text));
  // ReindentText indents the first line too; it continues the output's line.
  std::string_view out = moved;
  // With an indentation of four blanks, the moved text begins with four blanks too, although the
  // output line already has them; they are cut once here and later lines keep theirs. `out` is a
  // view into `moved`, which therefore has to live until the write.
  if (out.substr(0, indent.size()) == indent) out.remove_prefix(indent.size());
  state.CodeBuffer->Write(out);
}

bool GroupInside(const ast::Node* group, int64_t node_start) {
  // A missing group or position counts as not inside. A group that starts before the node, say at
  // 5 for a node at 20, lies outside the span being printed, so the callers pass over it.
  const ast::Position* p = group != nullptr ? group->GetPosition() : nullptr;
  return p != nullptr && p->StartPos >= node_start;
}

void WriteAttributeGroups(FormatState& state, std::string_view source, const ast::NodeList& groups,
                          int64_t node_start) {
  for (size_t i = 0; i < groups.size(); ++i) {
    if (!GroupInside(groups[i], node_start)) continue;
    const ast::Position* p = groups[i]->GetPosition();
    // The old indentation is that of the source line the group starts on, so the later lines of a
    // long group keep their place relative to its first line.
    WriteReindented(state, base::TrimAsciiSpace(NodeSource(source, groups[i])),
                    LineIndentAt(source, p->StartPos));
    // The source's choice of a line of its own, up to the next word.
    size_t k = static_cast<size_t>(ClampOffset(p->EndPos, source.size()));
    while (k < source.size() && base::IsBlank(source[k])) ++k;
    // For "#[A] #[B]" the scan stops at "#" and a blank is written; for "#[A]" at the end of a
    // line it stops at the line end and the next part gets its own indented line. Several line
    // ends in a row become one. At the end of the source a blank is written.
    if (k < source.size() && (source[k] == '\n' || source[k] == '\r')) {
      state.CodeBuffer->WriteByte('\n');
      state.WriteIndentation();
    } else {
      state.CodeBuffer->WriteByte(' ');
    }
  }
}

void PrintFunctionDeclaration(FormatState& state, std::string_view source, const ast::Node* node) {
  const auto* f = ast::As<ast::StmtFunction>(node);
  // A function always has a braced body, so missing braces mean an incomplete node, which is
  // copied. PrintFunctionLike depends on this, because it takes a null brace to mean a method
  // without body.
  if (f == nullptr || f->GetPosition() == nullptr || f->OpenBraceToken == nullptr ||
      f->CloseBraceToken == nullptr) {
    PrintStatementAsWritten(state, source, node);
    return;
  }
  FunctionParts parts;
  parts.node = f;
  parts.groups = &f->AttributeGroups;
  parts.open_paren = f->OpenParenToken;
  parts.close_paren = f->CloseParenToken;
  parts.parameters = &f->Parameters;
  parts.open_brace = f->OpenBraceToken;
  parts.statements = &f->Statements;
  parts.close_brace = f->CloseBraceToken;
  parts.body_start = f->OpenBraceToken->Pos.StartPos;
  PrintFunctionLike(state, source, parts);
}

void PrintMethodDeclaration(FormatState& state, std::string_view source, const ast::Node* node) {
  const auto* m = ast::As<ast::StmtClassMethod>(node);
  // The body of a method is a node of its own: a statement list with braces, or an empty statement
  // for the ";". Without its position there is no end for the stretch that holds the return type.
  const ast::Position* body = m != nullptr && m->Stmt != nullptr ? m->Stmt->GetPosition() : nullptr;
  if (m == nullptr || m->GetPosition() == nullptr || body == nullptr) {
    PrintStatementAsWritten(state, source, node);
    return;
  }
  FunctionParts parts;
  parts.node = m;
  parts.groups = &m->AttributeGroups;
  parts.open_paren = m->OpenParenToken;
  parts.close_paren = m->CloseParenToken;
  parts.parameters = &m->Parameters;
  // Holds for the ";" case; a braced body replaces it below with the position of its "{".
  parts.body_start = body->StartPos;
  if (const auto* block = ast::As<ast::StmtStmtList>(m->Stmt)) {
    // A null brace passed on would read as "no body" and the statements would be lost, so the
    // method is copied instead.
    if (block->OpenBraceToken == nullptr || block->CloseBraceToken == nullptr) {
      PrintStatementAsWritten(state, source, node);
      return;
    }
    parts.open_brace = block->OpenBraceToken;
    parts.statements = &block->Statements;
    parts.close_brace = block->CloseBraceToken;
    parts.body_start = block->OpenBraceToken->Pos.StartPos;
  } else if (m->Stmt->node_type != ast::NodeType::StmtNop ||
             base::TrimAsciiSpace(NodeSource(source, m->Stmt)) != kStatementEnd) {
    // PrintFunctionLike writes kStatementEnd for a method without body, so a body that is any
    // other kind of node, or an empty statement spelled differently, would lose its text.
    PrintStatementAsWritten(state, source, node);
    return;
  }
  PrintFunctionLike(state, source, parts);
}

void PrintClassLikeDeclaration(FormatState& state, std::string_view source, const ast::Node* node) {
  const ast::Position* p = node != nullptr ? node->GetPosition() : nullptr;
  const ClassLikeParts c = p != nullptr ? ClassLikeOf(node) : ClassLikeParts{};
  if (c.open == nullptr || c.close == nullptr) {
    PrintStatementAsWritten(state, source, node);
    return;
  }
  const int64_t brace = c.open->Pos.StartPos;
  // The header is everything from the node's start to "{", for example "final class A extends B",
  // trimmed at both ends. It is not rebuilt from parts, so modifiers and the lists after the name
  // keep their spelling.
  const std::string_view header = base::TrimAsciiSpace(Slice(source, p->StartPos, brace));
  if (header.empty()) {
    PrintStatementAsWritten(state, source, node);
    return;
  }
  StartStatement(state);
  // Header lines after the first, such as a broken "implements" list, move by the same amount as
  // the first.
  WriteReindented(state, header, LineIndentAt(source, p->StartPos));
  WriteBraceBreak(state, Option(state, &FormatOptions::classBracePosition),
                  WhiteSpaceBefore(source, brace), state.Indentation());
  WriteBody(state, source, c.open, *c.statements, c.close);
}

void PrintAnonymousClass(FormatState& state, std::string_view source, const ast::Node* node,
                         std::string_view line_indent) {
  const auto* c = ast::As<ast::StmtClass>(node);
  const ast::Position* p = c != nullptr ? c->GetPosition() : nullptr;
  // As this is part of an expression, the fallback is WriteVerbatim, not the statement copy, and
  // StartStatement is never called: the output continues the line the expression stands on.
  if (p == nullptr || c->OpenBraceToken == nullptr || c->CloseBraceToken == nullptr ||
      HoldsCloseTag(source, c->OpenBraceToken->Pos.EndPos, c->CloseBraceToken->Pos.StartPos)) {
    WriteVerbatim(state, source, node);
    return;
  }
  const int64_t brace = c->OpenBraceToken->Pos.StartPos;
  const std::string_view header = base::TrimAsciiSpace(Slice(source, p->StartPos, brace));
  if (header.empty()) {
    WriteVerbatim(state, source, node);
    return;
  }
  state.CodeBuffer->Write(header);
  // `line_indent` is the indentation of the line that holds the expression. The level derived from
  // it has to be in place before the body is printed, and the same indentation is given to the
  // brace below, so the two line up.
  LevelFromLineIndent level(state, line_indent);
  // An expression is PHP code: the gaps in its body are too.
  const bool after_open_tag = state.AfterOpenTag, in_php = state.InPhp;
  state.AfterOpenTag = false;
  state.InPhp = true;
  WriteBraceBreak(state, Option(state, &FormatOptions::classBracePosition),
                  WhiteSpaceBefore(source, brace), line_indent);
  WriteBody(state, source, c->OpenBraceToken, c->Statements, c->CloseBraceToken);
  // The flags belong to the code around the expression, so they are put back once the body is
  // done; otherwise the statements that follow would be printed with the state of this body.
  state.AfterOpenTag = after_open_tag;
  state.InPhp = in_php;
}

void PrintNamespaceDeclaration(FormatState& state, std::string_view source, const ast::Node* node) {
  const auto* n = ast::As<ast::StmtNamespace>(node);
  const ast::Position* p = n != nullptr ? n->GetPosition() : nullptr;
  // A namespace without braces, "namespace A;", has no brace tokens and is copied here.
  if (p == nullptr || n->OpenBraceToken == nullptr || n->CloseBraceToken == nullptr) {
    PrintStatementAsWritten(state, source, node);
    return;
  }
  const int64_t brace = n->OpenBraceToken->Pos.StartPos;
  const std::string_view header = base::TrimAsciiSpace(Slice(source, p->StartPos, brace));
  if (header.empty()) {
    PrintStatementAsWritten(state, source, node);
    return;
  }
  StartStatement(state);
  WriteReindented(state, header, LineIndentAt(source, p->StartPos));
  WriteBraceBreak(state, Option(state, &FormatOptions::namespaceBracePosition),
                  WhiteSpaceBefore(source, brace), state.Indentation());
  WriteBody(state, source, n->OpenBraceToken, n->Statements, n->CloseBraceToken);
}

void PrintTryStatement(FormatState& state, std::string_view source, const ast::Node* node) {
  const auto* t = ast::As<ast::StmtTry>(node);
  if (t == nullptr || t->GetPosition() == nullptr || t->TryToken == nullptr ||
      t->OpenBraceToken == nullptr || t->CloseBraceToken == nullptr) {
    PrintStatementAsWritten(state, source, node);
    return;
  }
  // Every clause needs its tokens, and the gaps between the parts written
  // again may hold nothing but white space.
  PartGaps parts(source);
  // Parts are added in source order, since a gap is what lies between one part and the next.
  // SkipTo jumps over a body: its text is no gap, because FormatBlock prints it along with its
  // comments.
  parts.Add(t->TryToken);
  parts.Add(t->OpenBraceToken);
  parts.SkipTo(t->CloseBraceToken->Pos.StartPos);
  parts.Add(t->CloseBraceToken);
  bool whole = true;
  for (const ast::Node* n : t->Catches) {
    const auto* c = ast::As<ast::StmtCatch>(n);
    if (c == nullptr || c->CatchToken == nullptr || c->OpenParenToken == nullptr ||
        c->CloseParenToken == nullptr || c->OpenBraceToken == nullptr ||
        c->CloseBraceToken == nullptr || c->Types.empty()) {
      whole = false;
      // Later clauses need not be looked at: `whole` alone already forces the copy.
      break;
    }
    // A type is printed from its source text, so each one needs a position.
    for (const ast::Node* type : c->Types) whole = whole && type != nullptr && type->GetPosition();
    // The variable may be absent, as in "catch (E)", but one that is there must have a position.
    if (c->Var != nullptr && c->Var->GetPosition() == nullptr) whole = false;
    parts.Add(c->CatchToken);
    parts.Add(c->OpenParenToken);
    parts.AddInterleaved(c->Types, c->SeparatorTokens);
    parts.Add(c->Var);
    parts.Add(c->CloseParenToken);
    parts.Add(c->OpenBraceToken);
    parts.SkipTo(c->CloseBraceToken->Pos.StartPos);
    parts.Add(c->CloseBraceToken);
  }
  const auto* f = ast::As<ast::StmtFinally>(t->Finally);
  // `f` is null both without a finally clause and with a node of another type. Testing
  // `t->Finally` tells the two apart, so an unexpected node leads to the copy and is not silently
  // left out.
  if (t->Finally != nullptr) {
    if (f == nullptr || f->FinallyToken == nullptr || f->OpenBraceToken == nullptr ||
        f->CloseBraceToken == nullptr) {
      whole = false;
    } else {
      parts.Add(f->FinallyToken);
      parts.Add(f->OpenBraceToken);
      parts.SkipTo(f->CloseBraceToken->Pos.StartPos);
      parts.Add(f->CloseBraceToken);
    }
  }
  if (!whole || parts.GapHoldsNonBlank()) {
    PrintStatementAsWritten(state, source, node);
    return;
  }
  StartStatement(state);
  TextBuffer& code = *state.CodeBuffer;
  code.Write(TokenTextOr(t->TryToken, kTryKeyword));
  WriteTryBody(state, source, t->OpenBraceToken, t->Statements, t->CloseBraceToken);
  for (const ast::Node* n : t->Catches) {
    // The first pass has checked the type and tokens of each clause, so a plain Cast and direct
    // use of the tokens are enough here.
    const auto* c = ast::Cast<ast::StmtCatch>(n);
    WriteClauseBreak(state);
    code.Write(TokenTextOr(c->CatchToken, kCatchKeyword));
    // Blanks inside the clause are not taken from the source: "catch(  E  $e )" is put together
    // from fixed pieces, with the types and the variable trimmed.
    code.Write(kBlankAndOpenParen);
    for (size_t i = 0; i < c->Types.size(); ++i) {
      if (i > 0) code.Write(kCaughtTypeSeparator);
      code.Write(base::TrimAsciiSpace(NodeSource(source, c->Types[i])));
    }
    if (c->Var != nullptr) {
      code.Write(kKeywordBlank);
      code.Write(base::TrimAsciiSpace(NodeSource(source, c->Var)));
    }
    code.Write(kCloseParen);
    WriteTryBody(state, source, c->OpenBraceToken, c->Statements, c->CloseBraceToken);
  }
  // Non-null here also means its tokens are present, since a clause lacking one has already led to
  // the copy.
  if (f != nullptr) {
    WriteClauseBreak(state);
    code.Write(TokenTextOr(f->FinallyToken, kFinallyKeyword));
    WriteTryBody(state, source, f->OpenBraceToken, f->Statements, f->CloseBraceToken);
  }
}

}  // namespace phpq::format::php
