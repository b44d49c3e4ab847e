/*
 * Rebuilds the four kinds of member access through one shared path. Each public printer casts its
 * node, copies the parts into an Access and hands it to PrintAccess, which checks the gaps between
 * the parts, renders object and member, and joins them with the operator. A property fetch is
 * written straight to the code buffer, while a call passes its text on to PrintArgumentList as the
 * start of the call. Chains work by recursion, since the object on the left is rendered first and
 * may itself be such an access.
 */
#include "format/php/member_access.h"

#include <string>

#include "ast/nodes.h"
#include "base/text.h"
#include "format/php/expr_printer.h"
#include "format/php/format_state.h"
#include "format/php/paren_list.h"
#include "format/php/php_texts.h"
#include "format/php/source_text.h"

namespace phpq::format::php {
namespace {

// The parts a member access is rebuilt from, in source order.
struct Access {
  // A null pointer means that the node has no such part. `object` and `member` are required, as
  // GapsHoldText reports true without them.
  const ast::Node* object = nullptr;
  const lexer::Token* op = nullptr;
  // The operator's spelling for a node whose operator token is null.
  std::string_view default_op;
  const lexer::Token* open_brace = nullptr;
  const ast::Node* member = nullptr;
  const lexer::Token* close_brace = nullptr;
  const lexer::Token* open_paren = nullptr;
  const lexer::Token* close_paren = nullptr;
  // Being non-null is what marks a call; an empty list still counts, so `$a->b()` keeps its
  // parentheses.
  const ast::NodeList* arguments = nullptr;
};

// Gives -1 for a node that is null or has no position, which GapsHoldText takes as a reason to
// copy the source.
int64_t StartOf(const ast::Node* n) {
  const ast::Position* p = n != nullptr ? n->GetPosition() : nullptr;
  return p != nullptr ? p->StartPos : -1;
}
int64_t EndOf(const ast::Node* n) {
  const ast::Position* p = n != nullptr ? n->GetPosition() : nullptr;
  return p != nullptr ? p->EndPos : -1;
}

// Whether the source between the parts holds anything but white space (a
// comment the rebuilt text would lose), or a part cannot be placed.
bool GapsHoldText(std::string_view source, const Access& a) {
  int64_t last = EndOf(a.object);
  if (last < 0) return true;
  const auto next = [&](int64_t start, int64_t end) {
    if (start < 0) return true;
    const int64_t from = ClampOffset(last, source.size()), to = ClampOffset(start, source.size());
    if (from < to && !base::TrimAsciiSpace(
                          source.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)))
                          .empty()) {
      return true;
    }
    // `last` only moves forward, so a part that ends inside an earlier one does not reopen text
    // already passed.
    if (end > last) last = end;
    return false;
  };
  // Absent tokens are skipped, and the gap then runs on to the next part that exists.
  const auto token = [&](const lexer::Token* t) {
    return t != nullptr && next(t->Pos.StartPos, t->Pos.EndPos);
  };
  if (token(a.op) || token(a.open_brace)) return true;
  if (a.member == nullptr || next(StartOf(a.member), EndOf(a.member))) return true;
  // The walk stops at the opening parenthesis: what follows belongs to the arguments, which
  // PrintArgumentList receives with their own source span.
  return token(a.close_brace) || token(a.open_paren);
}

std::string Render(FormatState& state, std::string_view source, const ast::Node* node,
                   std::string_view indent) {
  return RenderOrCopy(state, source, node, indent);
}

void PrintAccess(FormatState& state, std::string_view source, const ast::Node* node,
                 const Access& a, std::string_view indent) {
  const bool call = a.arguments != nullptr;
  // A call needs both parentheses because their offsets are read further down. The gap check also
  // turns away a null object or member, so both can be used without a test from here on.
  if ((call && (a.open_paren == nullptr || a.close_paren == nullptr)) || GapsHoldText(source, a)) {
    WriteVerbatim(state, source, node);
    return;
  }
  // The object gets the unchanged `indent`, not the deeper one. In a chain `$q`, `->a()`, `->b()`
  // over three lines, the outer call renders the inner one at the same `indent`, so both links
  // land one unit deeper instead of stepping further in each time.
  std::string text = Render(state, source, a.object, indent);
  // A name token member (a static call's name) is printed as written.
  std::string member = a.member->node_type == ast::NodeType::Identifier
                           ? std::string(VerbatimText(source, a.member))
                           : Render(state, source, a.member, indent);
  if (a.open_brace != nullptr && a.close_brace != nullptr) {
    member = std::string(kMemberOpenBrace) + member + std::string(kMemberCloseBrace);
  }
  std::string next_indent(indent);
  // Without a line feed before the operator `next_indent` stays equal to `indent`, and the
  // arguments of the call follow that depth too.
  if (a.op != nullptr && LineFeedBetween(source, EndOf(a.object), a.op->Pos.StartPos)) {
    next_indent += state.IndentUnit;
    text += '\n';
    text += next_indent;
  }
  text += TokenTextOr(a.op, a.default_op);
  text += member;
  if (!call) {
    state.CodeBuffer->Write(text);
    return;
  }
  // Nothing has been written for a call up to this point; the text built so far goes along as the
  // head, with the span strictly between the parentheses.
  PrintArgumentList(state, source, text, a.open_paren, a.open_paren->Pos.EndPos,
                    a.close_paren->Pos.StartPos, *a.arguments, next_indent,
                    ArgumentRenderer(state, source));
}

}  // namespace

// Only "\n" counts, so "\r\n" is found but a lone "\r" is not. An empty or reversed range gives
// false.
bool LineFeedBetween(std::string_view source, int64_t from, int64_t to) {
  const int64_t a = ClampOffset(from, source.size()), b = ClampOffset(to, source.size());
  return a < b && source.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)).find('\n') !=
                      std::string_view::npos;
}

void PrintPropertyFetch(FormatState& state, std::string_view source, const ast::Node* node,
                        std::string_view indent) {
  const auto* n = ast::As<ast::ExprPropertyFetch>(node);
  if (n == nullptr) return WriteVerbatim(state, source, node);
  Access a;
  a.object = n->Var;
  a.op = n->ObjectOperatorToken;
  a.default_op = kObjectOperator;
  a.open_brace = n->OpenBraceToken;
  a.member = n->Property;
  a.close_brace = n->CloseBraceToken;
  PrintAccess(state, source, node, a, indent);
}

void PrintMethodCall(FormatState& state, std::string_view source, const ast::Node* node,
                     std::string_view indent) {
  const auto* n = ast::As<ast::ExprMethodCall>(node);
  if (n == nullptr) return WriteVerbatim(state, source, node);
  Access a;
  a.object = n->Var;
  a.op = n->ObjectOperatorToken;
  a.default_op = kObjectOperator;
  a.open_brace = n->OpenBraceToken;
  a.member = n->Method;
  a.close_brace = n->CloseBraceToken;
  a.open_paren = n->OpenParenToken;
  a.close_paren = n->CloseParenToken;
  // Points into the node, so the Access must not outlive it; here it lasts just for the
  // PrintAccess call.
  a.arguments = &n->Arguments;
  PrintAccess(state, source, node, a, indent);
}

// Braces, parentheses and arguments stay null, which makes PrintAccess write the text directly as
// a plain fetch.
void PrintStaticPropertyFetch(FormatState& state, std::string_view source, const ast::Node* node,
                              std::string_view indent) {
  const auto* n = ast::As<ast::ExprStaticPropertyFetch>(node);
  if (n == nullptr) return WriteVerbatim(state, source, node);
  Access a;
  a.object = n->Class;
  a.op = n->DoubleColonToken;
  a.default_op = kScopeOperator;
  a.member = n->Property;
  PrintAccess(state, source, node, a, indent);
}

// The called name may be a bare Identifier, which PrintAccess copies from the source, or an
// expression, which it renders.
void PrintStaticCall(FormatState& state, std::string_view source, const ast::Node* node,
                     std::string_view indent) {
  const auto* n = ast::As<ast::ExprStaticCall>(node);
  if (n == nullptr) return WriteVerbatim(state, source, node);
  Access a;
  a.object = n->Class;
  a.op = n->DoubleColonToken;
  a.default_op = kScopeOperator;
  a.open_brace = n->OpenBraceToken;
  a.member = n->Call;
  a.close_brace = n->CloseBraceToken;
  a.open_paren = n->OpenParenToken;
  a.close_paren = n->CloseParenToken;
  a.arguments = &n->Arguments;
  PrintAccess(state, source, node, a, indent);
}

}  // namespace phpq::format::php
