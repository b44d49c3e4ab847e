#include "format/php/closures.h"

#include <string>

#include "ast/nodes.h"
#include "base/text.h"
#include "format/php/brace_writers.h"
#include "format/php/expr_printer.h"
#include "format/php/format_state.h"
#include "format/php/function_header.h"
#include "format/php/list_layout.h"
#include "format/php/paren_list.h"
#include "format/php/php_texts.h"
#include "format/php/source_text.h"
#include "format/php/statement_list.h"

namespace phpq::format::php {
namespace {

std::string_view Slice(std::string_view source, int64_t from, int64_t to) {
  const int64_t a = ClampOffset(from, source.size());
  const int64_t b = ClampOffset(to < a ? a : to, source.size());
  return source.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
}

bool Blank(std::string_view text) { return base::TrimAsciiSpace(text).empty(); }

bool HasPosition(const ast::Node* n) {
  const ast::Position* p = n != nullptr ? n->GetPosition() : nullptr;
  return p != nullptr && (p->StartPos != 0 || p->EndPos != 0);
}

// The closure's body through the statement list, one level deeper than the
// line the expression stands on; an empty one by emptyBodyPosition.
void WriteClosureBody(FormatState& state, std::string_view source, const ast::ExprClosure* closure,
                      std::string_view indent) {
  LevelFromLineIndent level(state, indent);
  // An expression is PHP code: the gaps in its body are too.
  const bool after_open_tag = state.AfterOpenTag, in_php = state.InPhp;
  state.AfterOpenTag = false;
  state.InPhp = true;
  const int64_t from = closure->OpenBraceToken->Pos.EndPos;
  const int64_t to = closure->CloseBraceToken->Pos.StartPos;
  if (closure->Statements.size() == 0 && Blank(Slice(source, from, to))) {
    WriteEmptyBodyBreak(state, closure->OpenBraceToken->Pos.StartPos);
    WriteEmptyBody(state, closure->OpenBraceToken->Pos.StartPos);
  } else {
    state.CodeBuffer->WriteByte(' ');
    FormatBlock(state, source, closure->Statements, from, to);
  }
  state.AfterOpenTag = after_open_tag;
  state.InPhp = in_php;
}

size_t FirstLineWidth(std::string_view text) {
  const size_t nl = text.find('\n');
  if (nl == std::string_view::npos) return text.size();
  return nl > 0 && text[nl - 1] == '\r' ? nl - 1 : nl;
}

bool IsNewAnonymousClass(const ast::Node* n) {
  const auto* e = ast::As<ast::ExprNew>(n);
  return e != nullptr && e->Class != nullptr && e->Class->node_type == ast::NodeType::StmtClass;
}

}  // namespace

void PrintClosure(FormatState& state, std::string_view source, const ast::Node* node,
                  std::string_view indent) {
  const auto* c = ast::As<ast::ExprClosure>(node);
  if (c == nullptr || !HasPosition(c) || c->OpenParenToken == nullptr ||
      c->CloseParenToken == nullptr || c->OpenBraceToken == nullptr ||
      c->CloseBraceToken == nullptr) {
    WriteVerbatim(state, source, node);
    return;
  }
  // A body holding islands cannot be spliced out of an expression that is
  // rendered on its own: such a closure stays as written.
  if (FindCloseTag(
          Slice(source, c->OpenBraceToken->Pos.EndPos, c->CloseBraceToken->Pos.StartPos)) >= 0) {
    WriteVerbatim(state, source, node);
    return;
  }
  const int64_t brace = c->OpenBraceToken->Pos.StartPos;
  const bool has_use = c->UseToken != nullptr && c->UseOpenParenToken != nullptr &&
                       c->UseCloseParenToken != nullptr && c->UseToken->Pos.StartPos < brace;
  const std::string_view between =
      base::TrimAsciiSpace(Slice(source, c->CloseParenToken->Pos.EndPos, brace));
  // What stands between ")" and "{" is written only as a use clause or a
  // return type: anything else (a comment) keeps the closure as written, as
  // does a comment among them, after which "{" could end up commented out.
  if ((!has_use && !between.empty() && between.front() != ':') ||
      between.find(kLineCommentOpener) != std::string_view::npos ||
      between.find(kHashCommentOpener) != std::string_view::npos ||
      between.find(kBlockCommentOpener) != std::string_view::npos) {
    WriteVerbatim(state, source, node);
    return;
  }
  FunctionHeader header =
      PrintFunctionHeader(state, source, c->GetPosition()->StartPos, c->OpenParenToken,
                          c->CloseParenToken, brace, c->Parameters, indent);
  std::string text(base::TrimAsciiSpace(header.text));
  if (text.empty()) {
    WriteVerbatim(state, source, node);
    return;
  }
  if (has_use) {
    // The use clause and a return type after it, as written.
    const std::string_view clause = Slice(source, c->CloseParenToken->Pos.EndPos, brace);
    size_t end = clause.size();
    while (end > 0 && kTrimSet.find(clause[end - 1]) != std::string_view::npos) --end;
    text += clause.substr(0, end);
  }
  state.CodeBuffer->Write(text);
  WriteClosureBody(state, source, c, indent);
}

void PrintArrowFunction(FormatState& state, std::string_view source, const ast::Node* node,
                        std::string_view indent) {
  const auto* f = ast::As<ast::ExprArrowFunction>(node);
  if (f == nullptr || !HasPosition(f) || f->OpenParenToken == nullptr ||
      f->CloseParenToken == nullptr || f->DoubleArrowToken == nullptr || !HasPosition(f->Expr)) {
    WriteVerbatim(state, source, node);
    return;
  }
  const int64_t from = f->OpenParenToken->Pos.EndPos, to = f->CloseParenToken->Pos.StartPos;
  const std::string_view interior = Slice(source, from, to);
  const bool typed = f->ColonToken != nullptr && HasPosition(f->ReturnType);
  // The parts between ")" and the body are rebuilt: a comment in them, or in
  // the never expanded parameter list, keeps the function as written.
  int64_t last = f->CloseParenToken->Pos.EndPos;
  bool gap_text = TextBetweenItems(source, from, to, f->Parameters);
  const auto step = [&](int64_t start, int64_t end) {
    gap_text = gap_text || !Blank(Slice(source, last, start));
    last = end;
  };
  if (typed) {
    step(f->ColonToken->Pos.StartPos, f->ColonToken->Pos.EndPos);
    step(f->ReturnType->GetPosition()->StartPos, f->ReturnType->GetPosition()->EndPos);
  }
  step(f->DoubleArrowToken->Pos.StartPos, f->DoubleArrowToken->Pos.EndPos);
  step(f->Expr->GetPosition()->StartPos, f->Expr->GetPosition()->EndPos);
  if (gap_text) {
    WriteVerbatim(state, source, node);
    return;
  }
  std::string head(base::TrimAsciiSpace(
      Slice(source, f->GetPosition()->StartPos, f->OpenParenToken->Pos.StartPos)));
  const DeclParens parens = InlineDeclParens(state, interior, f->Parameters.size() > 0);
  const std::string deeper = std::string(indent) + state.IndentUnit;
  const ItemRenderer parameter_render = ParameterRenderer(state, source);
  MemoRenderer memo(source, parameter_render);
  const std::vector<ListItem> params =
      RenderListItems(source, f->Parameters, deeper, memo.AsItemRenderer(false));
  head += parens.open;
  for (size_t i = 0; i < params.size(); ++i) {
    if (i > 0) head += ListSeparator(state);
    head += params[i].Text;
  }
  head += parens.close;
  if (typed) {
    if (state.Options != nullptr && state.Options->spaceBeforeReturnTypeColon) head += ' ';
    head += kReturnTypeColon;
    head += VerbatimText(source, f->ReturnType);
  }
  const bool source_broken =
      !IsNewAnonymousClass(f->Expr) &&
      Slice(source, f->DoubleArrowToken->Pos.EndPos, f->Expr->GetPosition()->StartPos).find('\n') !=
          std::string_view::npos;
  const int64_t width = state.Options != nullptr ? state.Options->maxInlineWidth : 80;
  // The body is rendered at the deeper indentation first: its first line does
  // not depend on the indentation, and a one-line body is the same text at
  // either, so a body is rendered once unless it spans lines and stays.
  std::string body;
  {
    LandingLine land(f->Expr, deeper, true);
    ++ListRenderCount();
    body = RenderOrCopy(state, source, f->Expr, deeper);
  }
  const std::string joined_first = head + std::string(kArrowInline) + body;
  const bool broken = source_broken || static_cast<int64_t>(FirstLineWidth(joined_first)) > width;
  TextBuffer& out = *state.CodeBuffer;
  out.Write(head);
  if (broken) {
    out.Write(kArrowBroken);
    out.Write(deeper);
    out.Write(body);
    return;
  }
  if (body.find('\n') != std::string::npos) {
    LandingLine land(f->Expr, std::string(indent), false);
    ++ListRenderCount();
    body = RenderOrCopy(state, source, f->Expr, indent);
  }
  out.Write(kArrowInline);
  out.Write(body);
}

}  // namespace phpq::format::php
