/*
 * Builds a function header from left to right in one string: the words before the parenthesis, an
 * optional blank, the parameter list and the return type. The list is laid out by LayoutParenList,
 * which gets each parameter's text through ParameterRenderer and RenderParameter. Where the source
 * holds something the layout or the renderer would drop, such as a comment, the source text is
 * copied instead. The option names are compared as strings, and a missing option set reads as an
 * empty mode that falls through to the defaults.
 */
#include "format/php/function_header.h"

#include "ast/nodes.h"
#include "base/text.h"
#include "format/php/expr_printer.h"
#include "format/php/format_state.h"
#include "format/php/list_layout.h"
#include "format/php/paren_list.h"
#include "format/php/php_texts.h"

namespace phpq::format::php {
namespace {

// Clamps both ends to the source, and a range that runs backwards is empty: from 10 to 5 in 20
// bytes gives a and b of 10. The subtraction therefore never goes negative.
std::string_view Slice(std::string_view source, int64_t from, int64_t to) {
  const int64_t a = ClampOffset(from, source.size());
  const int64_t b = ClampOffset(to < a ? a : to, source.size());
  return source.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
}

// The view points into the state's options and must not outlive them.
std::string_view Option(const FormatState& state, const std::string FormatOptions::*field) {
  return state.Options != nullptr ? std::string_view(state.Options->*field) : std::string_view();
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The blank between the header's words and "(".
std::string_view BlankBeforeParen(const FormatState& state, std::string_view source,
                                  std::string_view head, int64_t header_start,
                                  const lexer::Token* open_paren) {
  // A closure gets its blank before the option is read, so "never" does not reach it.
  if (head == kClosureKeyword || EndsWith(head, kClosureKeywordTail)) return " ";
  const std::string_view mode = Option(state, &FormatOptions::spaceBeforeDeclParens);
  if (mode == "never") return {};
  if (mode == "preserve") {
    // Looks at the one byte before "(": in "function f (" that is a blank, so one blank is
    // written, and a run of several shrinks to one as well. The offset tests keep the lookup
    // within the header and the source.
    const int64_t at = open_paren->Pos.StartPos;
    if (base::TrimAsciiSpace(open_paren->Value) == "(" && header_start < at && at > 0 &&
        at <= static_cast<int64_t>(source.size()) &&
        base::IsBlank(source[static_cast<size_t>(at - 1)])) {
      return " ";
    }
    return {};
  }
  // Other modes, and a missing option set, give one blank.
  return " ";
}

}  // namespace

// An empty list stays "()" even under "always". "preserve" looks at the first byte alone and
// applies it to both sides, so "( $a)" becomes "( $a )".
DeclParens InlineDeclParens(const FormatState& state, std::string_view interior,
                            bool has_parameters) {
  if (!has_parameters) return {"(", ")"};
  const std::string_view mode = Option(state, &FormatOptions::spacesInsideDeclParens);
  if (mode == "always" ||
      (mode == "preserve" && !interior.empty() && base::IsBlank(interior.front()))) {
    return {"( ", " )"};
  }
  return {"(", ")"};
}

std::string RenderParameter(FormatState& state, std::string_view source, const ast::Node* node,
                            std::string_view indent) {
  const auto* p = ast::As<ast::Parameter>(node);
  const ast::Position* pos = node != nullptr ? node->GetPosition() : nullptr;
  if (p == nullptr || p->DefaultValue == nullptr || pos == nullptr ||
      p->DefaultValue->GetPosition() == nullptr) {
    return std::string(VerbatimText(source, node));
  }
  const int64_t value_start = p->DefaultValue->GetPosition()->StartPos;
  // Without an assign token the head runs up to the value.
  const int64_t head_end = p->AssignToken != nullptr ? p->AssignToken->Pos.StartPos : value_start;
  // A comment between "=" and the value would be lost.
  if (p->AssignToken != nullptr &&
      !base::TrimAsciiSpace(Slice(source, p->AssignToken->Pos.EndPos, value_start)).empty()) {
    return std::string(VerbatimText(source, node));
  }
  // A comment before the "=" lies within the head and so survives. For "$a=1" the head is "$a",
  // followed by the assign text and the value printed again.
  const std::string_view head = base::TrimAsciiSpace(Slice(source, pos->StartPos, head_end));
  std::string out(head);
  out += kDefaultValueAssign;
  out += RenderOrCopy(state, source, p->DefaultValue, indent);
  return out;
}

FunctionHeader PrintFunctionHeader(FormatState& state, std::string_view source,
                                   int64_t header_start, const lexer::Token* open_paren,
                                   const lexer::Token* close_paren, int64_t body_start,
                                   const ast::NodeList& parameters, std::string_view indent) {
  FunctionHeader out;
  if (open_paren == nullptr || close_paren == nullptr) return out;
  const std::string_view head =
      base::TrimAsciiSpace(Slice(source, header_start, open_paren->Pos.StartPos));
  const std::string_view blank = BlankBeforeParen(state, source, head, header_start, open_paren);
  const int64_t from = open_paren->Pos.EndPos, to = close_paren->Pos.StartPos;
  const std::string_view interior = Slice(source, from, to);
  out.text = head;
  out.text += blank;
  if (TextBetweenItems(source, from, to, parameters)) {
    // The layout writes no comment of the list: it stays as written.
    out.text += Slice(source, open_paren->Pos.StartPos, close_paren->Pos.EndPos);
    // In a copied list one line break is enough to count as expanded, even with several parameters
    // on a line.
    out.expanded = interior.find('\n') != std::string_view::npos;
  } else {
    const ItemRenderer parameter_render = ParameterRenderer(state, source);
    MemoRenderer memo(source, parameter_render);
    const ParenListLayout layout =
        LayoutParenList(state, source, from, to, parameters, indent,
                        Option(state, &FormatOptions::parameters), kLayoutPreserve, memo);
    out.expanded = layout.expanded;
    if (layout.expanded) {
      out.text += kExpandedParenOpener;
      out.text += layout.text;
      // The closing parenthesis gets a line of its own at the header's indentation. The break is
      // added here, so the layout's text has to come without one at its end.
      out.text += '\n';
      out.text += indent;
      out.text += ')';
    } else {
      const DeclParens parens = InlineDeclParens(state, interior, parameters.size() > 0);
      out.text += parens.open;
      out.text += layout.text;
      out.text += parens.close;
    }
  }
  if (body_start > 0) {
    // Only text that starts with ":" is taken as the return type. Anything else before the body,
    // such as a closure's use list, is not written here.
    const std::string_view rest =
        base::TrimAsciiSpace(Slice(source, close_paren->Pos.EndPos, body_start));
    if (!rest.empty() && rest.front() == ':') {
      if (Option(state, &FormatOptions::returnTypePosition) == "new-line") {
        out.text += '\n';
        out.text += indent;
      }
      if (state.Options != nullptr && state.Options->spaceBeforeReturnTypeColon) out.text += ' ';
      // Copied as written after the colon, so ":int" gains no blank. With the new-line position
      // the optional blank comes after the indentation.
      out.text += rest;
    }
  }
  return out;
}

FunctionHeader PrintFunctionHeader(FormatState& state, std::string_view source,
                                   int64_t header_start, const lexer::Token* open_paren,
                                   const lexer::Token* close_paren, int64_t body_start,
                                   const ast::NodeList& parameters) {
  // Kept in a local string so that the view handed on stays valid while the parameters are
  // rendered.
  const std::string indent = state.Indentation();
  return PrintFunctionHeader(state, source, header_start, open_paren, close_paren, body_start,
                             parameters, indent);
}

}  // namespace phpq::format::php
