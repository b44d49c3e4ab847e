/*
 * Prints the PHP constructs that hold other expressions between fixed parts, writing those parts
 * straight to state.CodeBuffer. The operands of isset, empty, exit and include are first rendered
 * to a string of their own, so that an operand without any text is noticed and the source of the
 * whole construct is copied instead. The parenthesis helpers turn the options, and under
 * "preserve" the source around the tokens, into the text next to "(" and ")". They read
 * state.Source while the printers read the source passed to them, and token offsets have to fit
 * both.
 */
#include "format/php/nested_constructs.h"

#include "ast/nodes.h"
#include "base/text.h"
#include "base/utf8.h"
#include "format/php/expr_printer.h"
#include "format/php/format_state.h"
#include "format/php/php_texts.h"
#include "format/php/source_text.h"

namespace phpq::format::php {
namespace {

// The sub-expression printed into a scratch buffer (CodeBuffer is back in
// place when this returns), else its trimmed source.
// It lands on the line where `parent` starts.
std::string PrintApart(FormatState& state, std::string_view source, const ast::Node* parent,
                       const ast::Node* node, std::string_view indent) {
  std::string text;
  {
    LandingLine land(node, LineIndentOfNode(source, parent));
    ScratchCodeBuffer scratch(state);
    PrintExprIndented(state, source, node, indent);
    // The text has to be taken inside this block, while the scratch buffer still lives.
    text = scratch.Text();
  }
  // The result may still be empty after this. The callers take that as the sign to give up on
  // their own layout and copy the whole construct.
  if (text.empty()) text = std::string(VerbatimText(source, node));
  return text;
}

// Without options the view is empty and equals none of the named modes, so callers end in their
// default branch. Otherwise it points into state.Options and is good only while that string stays
// unchanged.
std::string_view OptionOf(const FormatState& state, const std::string FormatOptions::*field) {
  return state.Options != nullptr ? std::string_view(state.Options->*field) : std::string_view();
}

// The blank inside is decided once and used on both sides, so with both parenthesis options at
// "preserve" `empty( $a)` becomes `empty( $a )`. The operand must already be rendered and not
// empty, because nothing is taken back once the keyword is out.
void WriteParenthesised(FormatState& state, std::string_view keyword, const lexer::Token* open,
                        const lexer::Token* close, std::string_view operand) {
  TextBuffer& out = *state.CodeBuffer;
  const std::string_view inside = InsideCallParenBlank(state, open, close);
  out.Write(keyword);
  out.Write(SpaceBeforeCallParen(state, open));
  out.WriteByte('(');
  out.Write(inside);
  out.Write(operand);
  out.Write(inside);
  out.WriteByte(')');
}

}  // namespace

std::string SpaceBeforeCallParen(const FormatState& state, const lexer::Token* open_paren) {
  const std::string_view mode = OptionOf(state, &FormatOptions::spaceBeforeCallParens);
  if (mode == "never") return {};
  if (mode == "preserve") {
    if (open_paren == nullptr) return {};
    const std::string_view source = state.Source;
    int64_t start = ClampOffset(open_paren->Pos.StartPos, source.size());
    // Walks back over the blanks before the token. In `foo  (` the parenthesis is at offset 5,
    // `from` stops at 3 and the two blanks are returned.
    int64_t from = start;
    while (from > 0 && base::IsBlank(source[static_cast<size_t>(from - 1)])) --from;
    return std::string(source.substr(static_cast<size_t>(from), static_cast<size_t>(start - from)));
  }
  return " ";
}

std::string_view InsideCallParenBlank(const FormatState& state, const lexer::Token* open_paren,
                                      const lexer::Token* close_paren) {
  const std::string_view mode = OptionOf(state, &FormatOptions::spacesInsideCallParens);
  if (mode == "always") return " ";
  if (mode != "preserve" || open_paren == nullptr || close_paren == nullptr) return {};
  const std::string_view source = state.Source;
  const int64_t at = ClampOffset(open_paren->Pos.EndPos, source.size());
  // In `f()` the open token ends where the close token starts, so there is no character between
  // them to look at.
  if (at >= close_paren->Pos.StartPos || at >= static_cast<int64_t>(source.size())) return {};
  // Only the first character after "(" counts, so a longer run of blanks shrinks to one.
  return base::IsBlank(source[static_cast<size_t>(at)]) ? " " : "";
}

void PrintArrayElement(FormatState& state, std::string_view source, const ast::Node* node,
                       std::string_view indent) {
  const auto* item = ast::As<ast::ExprArrayItem>(node);
  if (item == nullptr) return;
  TextBuffer& out = *state.CodeBuffer;
  if (item->Key != nullptr) {
    // The key is copied as written. Only the value goes through the expression printer.
    out.Write(VerbatimText(source, item->Key));
    out.Write(kArrayKeySeparator);
  }
  if (item->AmpersandToken != nullptr) out.WriteByte('&');
  if (item->SpreadToken != nullptr) out.Write(kSpreadOperator);
  if (item->Val != nullptr) PrintExprIndented(state, source, item->Val, indent);
}

void PrintOffsetAccess(FormatState& state, std::string_view source, const ast::Node* node,
                       std::string_view indent) {
  const auto* fetch = ast::As<ast::ExprArrayDimFetch>(node);
  if (fetch == nullptr) return;
  // The old brace form is not PHP's bracket form: keep what was written.
  if (fetch->OpenBracketToken != nullptr && TokenTextOr(fetch->OpenBracketToken, "[") != "[") {
    WriteVerbatim(state, source, node);
    return;
  }
  // Target and index both have their text before either is written to the output.
  const std::string target = RenderOrCopy(state, source, fetch->Var, indent);
  TextBuffer& out = *state.CodeBuffer;
  if (fetch->Dim != nullptr) {
    // No break is written after "[", so the index is laid out against the line the whole access
    // starts on, even if the source had put it on a later line.
    LandingLine land(fetch->Dim, LineIndentOfNode(source, node));
    const std::string index = RenderOrCopy(state, source, fetch->Dim, indent);
    out.Write(target);
    out.WriteByte('[');
    out.Write(index);
    out.WriteByte(']');
    return;
  }
  // Without an index this is PHP's append form, as in `$a[] = 1`.
  out.Write(target);
  out.Write(kAppendBrackets);
}

void PrintIsset(FormatState& state, std::string_view source, const ast::Node* node,
                std::string_view indent) {
  const auto* isset = ast::As<ast::ExprIsset>(node);
  if (isset == nullptr) return;
  if (isset->Vars.empty()) {
    WriteVerbatim(state, source, node);
    return;
  }
  // Operands are rendered one by one after output has begun, so a failure needs a point to return
  // to. If the buffer held 40 bytes here and the second operand has no text, it is cut back to 40
  // before the source is copied.
  const size_t mark = state.CodeBuffer->Len();
  const std::string_view inside =
      InsideCallParenBlank(state, isset->OpenParenToken, isset->CloseParenToken);
  state.CodeBuffer->Write(kIssetKeyword);
  state.CodeBuffer->Write(SpaceBeforeCallParen(state, isset->OpenParenToken));
  state.CodeBuffer->WriteByte('(');
  state.CodeBuffer->Write(inside);
  const std::string_view separator =
      OptionOf(state, &FormatOptions::spaceAfterComma) == "never" ? kCommaTight : kCommaSeparator;
  // Operands that span lines are indented one unit deeper than the isset itself. PrintEmpty and
  // PrintExit pass their indentation on unchanged.
  const std::string inner = std::string(indent) + state.IndentUnit;
  bool first = true;
  for (const ast::Node* var : isset->Vars) {
    const std::string text = PrintApart(state, source, node, var, inner);
    if (text.empty()) {
      state.CodeBuffer->Truncate(static_cast<int64_t>(mark));
      WriteVerbatim(state, source, node);
      return;
    }
    if (!first) state.CodeBuffer->Write(separator);
    first = false;
    state.CodeBuffer->Write(text);
  }
  state.CodeBuffer->Write(inside);
  state.CodeBuffer->WriteByte(')');
}

void PrintEmpty(FormatState& state, std::string_view source, const ast::Node* node,
                std::string_view indent) {
  const auto* empty = ast::As<ast::ExprEmpty>(node);
  if (empty == nullptr) return;
  if (empty->Expr == nullptr) {
    WriteVerbatim(state, source, node);
    return;
  }
  // Rendered before the keyword is written, so the fallback needs no truncation as it does in
  // PrintIsset.
  const std::string text = PrintApart(state, source, node, empty->Expr, indent);
  if (text.empty()) {
    WriteVerbatim(state, source, node);
    return;
  }
  WriteParenthesised(state, kEmptyKeyword, empty->OpenParenToken, empty->CloseParenToken, text);
}

void PrintExit(FormatState& state, std::string_view source, const ast::Node* node,
               std::string_view indent) {
  const auto* exit = ast::As<ast::ExprExit>(node);
  if (exit == nullptr) return;
  // The keyword comes from the source token, so `die` stays `die`.
  const std::string_view keyword = TokenTextOr(exit->ExitToken, kDefaultExitKeyword);
  // Parentheses are written only around an operand, so an exit without one prints as the bare
  // keyword.
  if (exit->Expr == nullptr) {
    state.CodeBuffer->Write(keyword);
    return;
  }
  const std::string text = PrintApart(state, source, node, exit->Expr, indent);
  if (text.empty()) {
    WriteVerbatim(state, source, node);
    return;
  }
  WriteParenthesised(state, keyword, exit->OpenParenToken, exit->CloseParenToken, text);
}

void PrintInclude(FormatState& state, std::string_view source, std::string_view keyword,
                  const ast::Node* node, const ast::Node* operand, std::string_view indent) {
  // The caller passes the keyword's text, and a blank one is replaced so that the operand never
  // stands alone.
  if (base::TrimAsciiSpace(keyword).empty()) keyword = kDefaultIncludeKeyword;
  TextBuffer& out = *state.CodeBuffer;
  if (operand == nullptr) {
    out.Write(keyword);
    return;
  }
  const std::string text = PrintApart(state, source, node, operand, indent);
  if (text.empty()) {
    WriteVerbatim(state, source, node);
    return;
  }
  out.Write(keyword);
  if (operand->node_type == ast::NodeType::ExprBrackets) {
    // A bracketed operand prints its own parentheses, so only the gap before them is chosen here.
    // With no token to look at, "preserve" gives no blank, just as "never" does.
    out.Write(SpaceBeforeCallParen(state, nullptr));
  } else {
    // This blank is not optional: without it `require FOO` would run together into one name.
    out.WriteByte(' ');
  }
  out.Write(text);
}

void PrintArgument(FormatState& state, std::string_view source, const ast::Node* node,
                   std::string_view indent) {
  const auto* arg = ast::As<ast::Argument>(node);
  if (arg == nullptr) return;
  TextBuffer& out = *state.CodeBuffer;
  const ast::Position* at = arg->GetPosition();
  const ast::Position* value = arg->Expr != nullptr ? arg->Expr->GetPosition() : nullptr;
  if (arg->ParameterNameToken != nullptr && at != nullptr && value != nullptr) {
    const int64_t from = ClampOffset(at->StartPos, source.size());
    // A value that seems to start before its argument gives an empty label instead of a negative
    // length.
    int64_t to = value->StartPos < from ? from : value->StartPos;
    to = ClampOffset(to, source.size());
    // The label is whatever the source has between the argument's start and its value. For `name:
    // $x` with the argument at 10 and the value at 17, the slice `name:  ` is trimmed to `name:`,
    // and one blank is added below.
    const std::string_view label =
        base::TrimSpace(source.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
    out.Write(label);
    if (label.ends_with(':')) out.WriteByte(' ');
  }
  if (arg->AmpersandToken != nullptr) out.WriteByte('&');
  if (arg->EllipsisToken != nullptr) out.Write(kSpreadOperator);
  PrintExprIndented(state, source, arg->Expr, indent);
}

}  // namespace phpq::format::php
