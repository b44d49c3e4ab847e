/*
 * Prints PHP expressions into the state's code buffer, choosing a printer by node kind and copying
 * the source for kinds without one. PrintExprIndented is the gate: it bounds the nesting, looks
 * for comments between a node's parts and only then dispatches, and operands printed here come
 * back through it. The render functions print into the same buffer and cut the text off again, so
 * a caller can inspect it before writing. A thread-local stack of landing lines, kept by
 * LandingLine scopes, tells nested printers how the output line they start on is indented.
 */
#include "format/php/expr_printer.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "base/text.h"
#include "base/utf8.h"
#include "format/php/array_literal.h"
#include "format/php/closures.h"
#include "format/php/declarations.h"
#include "format/php/format_state.h"
#include "format/php/list_layout.h"
#include "format/php/match_printer.h"
#include "format/php/member_access.h"
#include "format/php/nested_constructs.h"
#include "format/php/operators.h"
#include "format/php/paren_list.h"
#include "format/php/part_gaps.h"
#include "format/php/php_texts.h"
#include "format/php/source_copy.h"
#include "format/php/source_text.h"
#include "format/php/ternary.h"

namespace phpq::format::php {
namespace {

using ast::NodeType;

// One formatting call runs on one thread, and nested prints of one call
// share this count.
thread_local int expr_depth = 0;

// The landing lines of the sub-expressions being printed, innermost last:
// the node's start and the landing line's indentation.
struct Landing {
  // Source offset of the node, and the lookup key. Nested nodes can share it: `$a + $b` and its
  // left operand `$a` start at the same place.
  int64_t start;
  std::string line_indent;
  // True when the node opens its output line; ChainContinuationIndent then adds no further unit to
  // the line's indentation.
  bool first_on_line;
};
// LandingLine alone pushes and pops, so the entries follow scope nesting. A pointer handed out by
// the lookups below holds only until the next push, which may move the entries.
thread_local std::vector<Landing> landings;

// Searches from the innermost entry outward, so where nested nodes begin at the same offset the
// indentation pushed last wins.
const Landing* LandingAt(int64_t start) {
  for (size_t i = landings.size(); i-- > 0;) {
    if (landings[i].start == start) return &landings[i];
  }
  return nullptr;
}

// The innermost landing line whose node starts earlier on the same source
// line as `offset`: what starts there lands on that output line too.
const Landing* LandingOnLine(std::string_view source, int64_t offset) {
  const int64_t at = ClampOffset(offset, source.size());
  for (size_t i = landings.size(); i-- > 0;) {
    const int64_t from = landings[i].start;
    // An entry starting after the offset cannot cover it, and skipping it keeps the length below
    // from going negative and wrapping in the cast to size_t.
    if (from < 0 || from > at) continue;
    // Either line-break character between the two starts rules the entry out. In `$x = foo($y)` an
    // entry at 5 (`foo`) serves offset 9 (`$y`); with a break after the bracket it would be passed
    // over and the outer entries tried.
    if (source.substr(static_cast<size_t>(from), static_cast<size_t>(at - from))
            .find_first_of("\r\n") == std::string_view::npos) {
      return &landings[i];
    }
  }
  return nullptr;
}

// Matches the node's own start exactly, without the same-line search of LandingOnLine; a null node
// or one without a position has no landing.
const Landing* LandingOf(const ast::Node* node) {
  const ast::Position* p = node != nullptr ? node->GetPosition() : nullptr;
  return p != nullptr ? LandingAt(p->StartPos) : nullptr;
}

// The two-operand kinds with their default operator text.
#define PHPQ_BINARY_KINDS(X)        \
  X(ExprBinaryIdentical, "===")     \
  X(ExprBinaryNotIdentical, "!==")  \
  X(ExprBinaryEqual, "==")          \
  X(ExprBinaryNotEqual, "!=")       \
  X(ExprBinarySmaller, "<")         \
  X(ExprBinarySmallerOrEqual, "<=") \
  X(ExprBinaryGreater, ">")         \
  X(ExprBinaryGreaterOrEqual, ">=") \
  X(ExprBinarySpaceship, "<=>")     \
  X(ExprBinaryPlus, "+")            \
  X(ExprBinaryMinus, "-")           \
  X(ExprBinaryMul, "*")             \
  X(ExprBinaryDiv, "/")             \
  X(ExprBinaryMod, "%")             \
  X(ExprBinaryPow, "**")            \
  X(ExprBinaryBitwiseAnd, "&")      \
  X(ExprBinaryBitwiseOr, "|")       \
  X(ExprBinaryBitwiseXor, "^")      \
  X(ExprBinaryShiftLeft, "<<")      \
  X(ExprBinaryShiftRight, ">>")     \
  X(ExprBinaryBooleanAnd, "&&")     \
  X(ExprBinaryBooleanOr, "||")      \
  X(ExprBinaryLogicalAnd, "and")    \
  X(ExprBinaryLogicalOr, "or")      \
  X(ExprBinaryLogicalXor, "xor")    \
  X(ExprBinaryCoalesce, "??")       \
  X(ExprBinaryPipe, "|>")           \
  X(ExprBinaryConcat, ".")

// The compound assignments (the plain one is apart: only it may break).
#define PHPQ_COMPOUND_ASSIGN_KINDS(X) \
  X(ExprAssignPlus, "+=")             \
  X(ExprAssignMinus, "-=")            \
  X(ExprAssignMul, "*=")              \
  X(ExprAssignDiv, "/=")              \
  X(ExprAssignMod, "%=")              \
  X(ExprAssignPow, "**=")             \
  X(ExprAssignConcat, ".=")           \
  X(ExprAssignBitwiseAnd, "&=")       \
  X(ExprAssignBitwiseOr, "|=")        \
  X(ExprAssignBitwiseXor, "^=")       \
  X(ExprAssignShiftLeft, "<<=")       \
  X(ExprAssignShiftRight, ">>=")      \
  X(ExprAssignCoalesce, "?\?=")

// This list feeds both switches below, so a cast kind added here gains its case in Dispatch and
// its gap check in RebuildWouldDropComment together.
#define PHPQ_CAST_KINDS(X)      \
  X(ExprCastInt, "(int)")       \
  X(ExprCastDouble, "(float)")  \
  X(ExprCastBool, "(bool)")     \
  X(ExprCastString, "(string)") \
  X(ExprCastArray, "(array)")   \
  X(ExprCastObject, "(object)") \
  X(ExprCastUnset, "(unset)")

// Prefix operators: kind, operator token field, default text.
#define PHPQ_PREFIX_KINDS(X)                     \
  X(ExprUnaryMinus, MinusToken, Expr, "-")       \
  X(ExprUnaryPlus, PlusToken, Expr, "+")         \
  X(ExprBitwiseNot, TildeToken, Expr, "~")       \
  X(ExprBooleanNot, ExclamationToken, Expr, "!") \
  X(ExprPreInc, IncToken, Var, "++")             \
  X(ExprPreDec, DecToken, Var, "--")

// No operand field is listed, unlike for the prefix kinds, because both node types keep the
// operand in `Var`.
#define PHPQ_POSTFIX_KINDS(X)    \
  X(ExprPostInc, IncToken, "++") \
  X(ExprPostDec, DecToken, "--")

// Dispatch hands the token's value on untrimmed, without TokenTextOr, so the source's spelling of
// the keyword is kept; the word listed here serves only when the token is null.
#define PHPQ_INCLUDE_KINDS(X)                          \
  X(ExprInclude, IncludeToken, "include")              \
  X(ExprIncludeOnce, IncludeOnceToken, "include_once") \
  X(ExprRequire, RequireToken, "require")              \
  X(ExprRequireOnce, RequireOnceToken, "require_once")

// One shape for all two-operand kinds, so the chain code can walk them without knowing which kind
// it holds. The pointers are borrowed from the tree; `fallback` is the operator text for a node
// whose token is missing or blank.
struct BinaryView {
  const ast::Node* left = nullptr;
  const lexer::Token* op = nullptr;
  const ast::Node* right = nullptr;
  std::string_view fallback;
};

// The parts of a two-operand node; `left` null for any other kind.
BinaryView AsBinary(const ast::Node* n) {
  // The node is dereferenced at once, so it must not be null. The cast fits because the case label
  // and the node type come from the same macro argument.
  switch (n->node_type) {
#define PHPQ_CASE(kind, text)                           \
  case NodeType::kind: {                                \
    const auto* b = static_cast<const ast::kind*>(n);   \
    return {b->Left, b->OperatorToken, b->Right, text}; \
  }
    PHPQ_BINARY_KINDS(PHPQ_CASE)
#undef PHPQ_CASE
    default:
      return {};
  }
}

// Null counts as not binary, which lets the walk in PrintBinaryChain stop at a missing left
// operand without a check of its own.
bool IsBinary(const ast::Node* n) {
  if (n == nullptr) return false;
  switch (n->node_type) {
#define PHPQ_CASE(kind, text) case NodeType::kind:
    PHPQ_BINARY_KINDS(PHPQ_CASE)
#undef PHPQ_CASE
    return true;
    default:
      return false;
  }
}

// Only `\n` counts: a CRLF line end is found through its second byte, a lone `\r` is not.
bool HasLineFeed(std::string_view text) { return text.find('\n') != std::string_view::npos; }

// Whether an operator text and what follows it would read as another token
// when written together (`-` `-$a` as `--$a`).
bool WouldJoin(std::string_view op, std::string_view operand) {
  // An empty side cannot join anything, and the check also guards back() and front(), which need
  // at least one character.
  if (op.empty() || operand.empty()) return false;
  const char last = op.back(), first = operand.front();
  return (last == '-' && first == '-') || (last == '+' && first == '+');
}

// The operand is rendered before the operator is written, because its first character decides
// whether a blank must go between: `-` and `-$a` give `- -$a`, while `!` and `!$a` give `!!$a`.
void PrintPrefix(FormatState& state, std::string_view source, const lexer::Token* op,
                 std::string_view fallback, const ast::Node* node, const ast::Node* operand,
                 std::string_view indent) {
  const std::string_view text = TokenTextOr(op, fallback);
  // The operand lands on the line that holds the operator, so it inherits that line's indentation.
  // The entry has to be in place before the rendering, since the operand's printers look it up.
  LandingLine land(operand, LineIndentOfNode(source, node));
  const std::string value = RenderOrCopy(state, source, operand, indent);
  state.CodeBuffer->Write(text);
  if (WouldJoin(text, value)) state.CodeBuffer->WriteByte(' ');
  state.CodeBuffer->Write(value);
}

void PrintNew(FormatState& state, std::string_view source, const ast::ExprNew* n,
              std::string_view indent) {
  // For an anonymous class `Class` holds the whole class declaration instead of a name, so it goes
  // to the declaration printer and the bracket checks below do not apply.
  if (n->Class != nullptr && n->Class->node_type == NodeType::StmtClass) {
    state.CodeBuffer->Write(kNewKeywordAndBlank);
    PrintAnonymousClass(state, source, n->Class, indent);
    return;
  }
  // `new Foo` without brackets has no argument range to lay out, so it is copied and no brackets
  // are added.
  if (n->OpenParenToken == nullptr || n->CloseParenToken == nullptr) {
    WriteVerbatim(state, source, n);
    return;
  }
  state.CodeBuffer->Write(kNewKeywordAndBlank);
  // The class part is copied as written, so a computed class expression keeps its own layout; only
  // the arguments are laid out anew.
  PrintArgumentList(state, source, VerbatimText(source, n->Class), n->OpenParenToken,
                    n->OpenParenToken->Pos.EndPos, n->CloseParenToken->Pos.StartPos, n->Arguments,
                    indent, ArgumentRenderer(state, source));
}

void PrintFunctionCall(FormatState& state, std::string_view source, const ast::ExprFunctionCall* n,
                       std::string_view indent) {
  // The brackets give the bounds of the argument text, and both tokens are dereferenced below, so
  // a call lacking either is copied.
  if (n->OpenParenToken == nullptr || n->CloseParenToken == nullptr) {
    WriteVerbatim(state, source, n);
    return;
  }
  // The callee is passed as source text rather than printed through the gate, so nothing inside it
  // is reformatted here.
  PrintArgumentList(state, source, VerbatimText(source, n->Function), n->OpenParenToken,
                    n->OpenParenToken->Pos.EndPos, n->CloseParenToken->Pos.StartPos, n->Arguments,
                    indent, ArgumentRenderer(state, source));
}

// A left-deep run of two-operand nodes printed as one chain; a node on the
// spine whose own gaps hold a comment ends it (it is copied as the head).
void PrintBinaryChain(FormatState& state, std::string_view source, const ast::Node* node,
                      std::string_view indent) {
  // For `$a . $b . $c` the tree is `($a . $b) . $c`, so the spine holds the outer node first and
  // the inner one second. Reading it backwards gives the links in source order: `. $b`, then `.
  // $c`, with `$a` as the head.
  std::vector<const ast::Node*> spine;
  const ast::Node* n = node;
  spine.push_back(n);
  for (;;) {
    const ast::Node* left = AsBinary(n).left;
    // The walk is a loop, so a long concatenation does not add a nesting level per operator.
    // Differing operators share one spine, as in `$a * $b + $c`, while a bracketed left operand is
    // an ExprBrackets node and ends the walk.
    if (!IsBinary(left) || RebuildWouldDropComment(source, left)) break;
    spine.push_back(left);
    n = left;
  }
  std::vector<OperatorLink> links;
  links.reserve(spine.size());
  // The last spine entry is the innermost node and stands leftmost in the source, hence the
  // countdown.
  for (size_t i = spine.size(); i-- > 0;) {
    const BinaryView b = AsBinary(spine[i]);
    links.push_back({b.left, b.op, TokenTextOr(b.op, b.fallback), b.right});
  }
  PrintOperatorChain(state, source, AsBinary(spine.back()).left, links, indent);
}

// Expects a non-null node whose gaps have already been checked, which PrintExprIndented sees to;
// entering here directly would skip both the nesting limit and the comment check.
void Dispatch(FormatState& state, std::string_view source, const ast::Node* node,
              std::string_view indent) {
  switch (node->node_type) {
#define PHPQ_CASE(kind, text) case NodeType::kind:
    PHPQ_BINARY_KINDS(PHPQ_CASE)
#undef PHPQ_CASE
    PrintBinaryChain(state, source, node, indent);
    return;
    case NodeType::ExprAssign: {
      const auto* a = static_cast<const ast::ExprAssign*>(node);
      // The token itself goes along beside its text for the plain and the reference assignment;
      // the compound ones below pass null in its place.
      PrintAssignment(state, source, a->Var, TokenTextOr(a->AssignToken, "="), a->AssignToken,
                      a->Expr, indent);
      return;
    }
#define PHPQ_CASE(kind, text)                                                                   \
  case NodeType::kind: {                                                                        \
    const auto* a = static_cast<const ast::kind*>(node);                                        \
    PrintAssignment(state, source, a->Var, TokenTextOr(a->AssignToken, text), nullptr, a->Expr, \
                    indent);                                                                    \
    return;                                                                                     \
  }
      PHPQ_COMPOUND_ASSIGN_KINDS(PHPQ_CASE)
#undef PHPQ_CASE
    case NodeType::ExprAssignReference: {
      const auto* a = static_cast<const ast::ExprAssignReference*>(node);
      // The operator consists of two tokens, each with its own fallback, so `=&` and `= &` reach
      // the printer as the same two texts.
      PrintReferenceAssignment(state, source, a->Var, TokenTextOr(a->AssignToken, "="),
                               a->AssignToken, TokenTextOr(a->AmpersandToken, "&"), a->Expr,
                               indent);
      return;
    }
#define PHPQ_CASE(kind, text)                                      \
  case NodeType::kind: {                                           \
    const auto* c = static_cast<const ast::kind*>(node);           \
    PrintCast(state, source, c->CastToken, text, c->Expr, indent); \
    return;                                                        \
  }
      PHPQ_CAST_KINDS(PHPQ_CASE)
#undef PHPQ_CASE
    case NodeType::ExprTernary:
      PrintTernary(state, source, node, indent);
      return;
#define PHPQ_CASE(kind, token, operand, text)                             \
  case NodeType::kind: {                                                  \
    const auto* u = static_cast<const ast::kind*>(node);                  \
    PrintPrefix(state, source, u->token, text, node, u->operand, indent); \
    return;                                                               \
  }
      PHPQ_PREFIX_KINDS(PHPQ_CASE)
#undef PHPQ_CASE
#define PHPQ_CASE(kind, token, text)                      \
  case NodeType::kind: {                                  \
    const auto* u = static_cast<const ast::kind*>(node);  \
    PrintOrCopy(state, source, u->Var, indent);           \
    state.CodeBuffer->Write(TokenTextOr(u->token, text)); \
    return;                                               \
  }
      PHPQ_POSTFIX_KINDS(PHPQ_CASE)
#undef PHPQ_CASE
    case NodeType::ExprBrackets: {
      const ast::Node* inner = static_cast<const ast::ExprBrackets*>(node)->Expr;
      // The inner expression starts right after `(` on the same output line, so it lands with the
      // indentation of the bracket's line. The entry lives until the case returns, past the
      // printing of the inner part.
      LandingLine land(inner, LineIndentOfNode(source, node));
      state.CodeBuffer->WriteByte('(');
      PrintOrCopy(state, source, inner, indent);
      state.CodeBuffer->WriteByte(')');
      return;
    }
    case NodeType::ExprPrint: {
      const ast::Node* operand = static_cast<const ast::ExprPrint*>(node)->Expr;
      LandingLine land(operand, LineIndentOfNode(source, node));
      // The keyword comes from a constant, so the source's spelling, such as `PRINT`, is not
      // carried over.
      state.CodeBuffer->Write(kPrintKeywordAndBlank);
      PrintOrCopy(state, source, operand, indent);
      return;
    }
#define PHPQ_CASE(kind, token, text)                                                         \
  case NodeType::kind: {                                                                     \
    const auto* i = static_cast<const ast::kind*>(node);                                     \
    PrintInclude(state, source, i->token != nullptr ? i->token->Value : text, node, i->Expr, \
                 indent);                                                                    \
    return;                                                                                  \
  }
      PHPQ_INCLUDE_KINDS(PHPQ_CASE)
#undef PHPQ_CASE
    case NodeType::ExprNew:
      PrintNew(state, source, static_cast<const ast::ExprNew*>(node), indent);
      return;
    case NodeType::ExprFunctionCall:
      PrintFunctionCall(state, source, static_cast<const ast::ExprFunctionCall*>(node), indent);
      return;
    case NodeType::ExprPropertyFetch:
      PrintPropertyFetch(state, source, node, indent);
      return;
    case NodeType::ExprMethodCall:
      PrintMethodCall(state, source, node, indent);
      return;
    case NodeType::ExprStaticPropertyFetch:
      PrintStaticPropertyFetch(state, source, node, indent);
      return;
    case NodeType::ExprStaticCall:
      PrintStaticCall(state, source, node, indent);
      return;
    case NodeType::ExprClosure:
      PrintClosure(state, source, node, indent);
      return;
    case NodeType::ExprArrowFunction:
      PrintArrowFunction(state, source, node, indent);
      return;
    case NodeType::ExprMatch:
      PrintMatch(state, source, node, indent);
      return;
    case NodeType::ExprArray:
      PrintArrayLiteral(state, source, node, indent);
      return;
    // Array items and arguments are list entries rather than expressions of their own, yet they
    // have cases here so that the gate's nesting limit and comment check reach them too.
    case NodeType::ExprArrayItem:
      PrintArrayElement(state, source, node, indent);
      return;
    case NodeType::ExprArrayDimFetch:
      PrintOffsetAccess(state, source, node, indent);
      return;
    case NodeType::Argument:
      PrintArgument(state, source, node, indent);
      return;
    case NodeType::ExprIsset:
      PrintIsset(state, source, node, indent);
      return;
    case NodeType::ExprEmpty:
      PrintEmpty(state, source, node, indent);
      return;
    case NodeType::ExprExit:
      PrintExit(state, source, node, indent);
      return;
    default:
      // Kinds without a case, plain variables and literals among them, keep their source text. A
      // kind added to the tree is therefore copied until it gets a printer.
      WriteVerbatim(state, source, node);
      return;
  }
}

}  // namespace

bool RebuildWouldDropComment(std::string_view source, const ast::Node* node) {
  if (node == nullptr) return false;
  PartGaps parts(source);
  switch (node->node_type) {
#define PHPQ_CASE(kind, text)                            \
  case NodeType::kind: {                                 \
    const auto* b = static_cast<const ast::kind*>(node); \
    parts.Add(b->Left);                                  \
    parts.Add(b->OperatorToken);                         \
    parts.Add(b->Right);                                 \
    break;                                               \
  }
    PHPQ_BINARY_KINDS(PHPQ_CASE)
#undef PHPQ_CASE
#define PHPQ_CASE(kind, text)                            \
  case NodeType::kind: {                                 \
    const auto* a = static_cast<const ast::kind*>(node); \
    parts.Add(a->Var);                                   \
    parts.Add(a->AssignToken);                           \
    parts.Add(a->Expr);                                  \
    break;                                               \
  }
    PHPQ_COMPOUND_ASSIGN_KINDS(PHPQ_CASE)
    PHPQ_CASE(ExprAssign, "=")
#undef PHPQ_CASE
    case NodeType::ExprAssignReference: {
      const auto* a = static_cast<const ast::ExprAssignReference*>(node);
      parts.Add(a->Var);
      parts.Add(a->AssignToken);
      // The `&` has to be a part of its own: left out, it would be non-blank text between `=` and
      // the expression, and every reference assignment would be copied instead of printed.
      parts.Add(a->AmpersandToken);
      parts.Add(a->Expr);
      break;
    }
#define PHPQ_CASE(kind, text)                            \
  case NodeType::kind: {                                 \
    const auto* c = static_cast<const ast::kind*>(node); \
    parts.Add(c->CastToken);                             \
    parts.Add(c->Expr);                                  \
    break;                                               \
  }
      PHPQ_CAST_KINDS(PHPQ_CASE)
#undef PHPQ_CASE
#define PHPQ_CASE(kind, token, operand, text)            \
  case NodeType::kind: {                                 \
    const auto* u = static_cast<const ast::kind*>(node); \
    parts.Add(u->token);                                 \
    parts.Add(u->operand);                               \
    break;                                               \
  }
      PHPQ_PREFIX_KINDS(PHPQ_CASE)
#undef PHPQ_CASE
#define PHPQ_CASE(kind, token, text)                     \
  case NodeType::kind: {                                 \
    const auto* u = static_cast<const ast::kind*>(node); \
    parts.Add(u->Var);                                   \
    parts.Add(u->token);                                 \
    break;                                               \
  }
      PHPQ_POSTFIX_KINDS(PHPQ_CASE)
#undef PHPQ_CASE
#define PHPQ_CASE(kind, token, text)                     \
  case NodeType::kind: {                                 \
    const auto* i = static_cast<const ast::kind*>(node); \
    parts.Add(i->token);                                 \
    parts.Add(i->Expr);                                  \
    break;                                               \
  }
      PHPQ_INCLUDE_KINDS(PHPQ_CASE)
#undef PHPQ_CASE
    case NodeType::ExprBrackets: {
      const auto* b = static_cast<const ast::ExprBrackets*>(node);
      parts.Add(b->OpenParenToken);
      parts.Add(b->Expr);
      parts.Add(b->CloseParenToken);
      break;
    }
    case NodeType::ExprPrint: {
      const auto* p = static_cast<const ast::ExprPrint*>(node);
      parts.Add(p->PrintToken);
      parts.Add(p->Expr);
      break;
    }
    case NodeType::ExprNew: {
      // The argument list keeps its own rules from "(" on.
      const auto* n = static_cast<const ast::ExprNew*>(node);
      parts.Add(n->NewToken);
      parts.Add(n->Class);
      parts.Add(n->OpenParenToken);
      break;
    }
    case NodeType::ExprFunctionCall: {
      const auto* c = static_cast<const ast::ExprFunctionCall*>(node);
      parts.Add(c->Function);
      parts.Add(c->OpenParenToken);
      break;
    }
    case NodeType::ExprTernary: {
      // A ternary spread over lines keeps one comment after its then branch
      // itself.
      if (HasLineFeed(NodeSource(source, node)) && TernaryKeepsTrailingComment(source, node)) {
        // This sends the node on to PrintTernary with its comment still to be written, so the two
        // must agree on which comments TernaryKeepsTrailingComment accepts.
        return false;
      }
      const auto* t = static_cast<const ast::ExprTernary*>(node);
      parts.Add(t->Cond);
      parts.Add(t->QuestionToken);
      parts.Add(t->TrueExpr);
      parts.Add(t->ColonToken);
      parts.Add(t->FalseExpr);
      break;
    }
    case NodeType::ExprArrayItem: {
      const auto* i = static_cast<const ast::ExprArrayItem*>(node);
      // The order follows the longest forms: `'k' => &$v` uses key, arrow, ampersand and value,
      // `...$v` the spread and the value.
      parts.Add(i->SpreadToken);
      parts.Add(i->Key);
      parts.Add(i->DoubleArrowToken);
      parts.Add(i->AmpersandToken);
      parts.Add(i->Val);
      break;
    }
    case NodeType::ExprArrayDimFetch: {
      const auto* d = static_cast<const ast::ExprArrayDimFetch*>(node);
      parts.Add(d->Var);
      parts.Add(d->OpenBracketToken);
      parts.Add(d->Dim);
      parts.Add(d->CloseBracketToken);
      break;
    }
    case NodeType::Argument: {
      // A label is copied from the source up to the value, comments and all.
      const auto* a = static_cast<const ast::Argument*>(node);
      if (a->ParameterNameToken != nullptr) return false;
      parts.Add(a->EllipsisToken);
      parts.Add(a->AmpersandToken);
      parts.Add(a->Expr);
      break;
    }
    case NodeType::ExprIsset: {
      const auto* i = static_cast<const ast::ExprIsset*>(node);
      parts.Add(i->IssetToken);
      parts.Add(i->OpenParenToken);
      // The commas are parts too, woven in between the variables; otherwise each would count as
      // non-blank text and `isset($a, $b)` would be copied every time.
      parts.AddInterleaved(i->Vars, i->SeparatorTokens);
      parts.Add(i->CloseParenToken);
      break;
    }
    case NodeType::ExprEmpty: {
      const auto* e = static_cast<const ast::ExprEmpty*>(node);
      parts.Add(e->EmptyToken);
      parts.Add(e->OpenParenToken);
      parts.Add(e->Expr);
      parts.Add(e->CloseParenToken);
      break;
    }
    case NodeType::ExprExit: {
      const auto* e = static_cast<const ast::ExprExit*>(node);
      parts.Add(e->ExitToken);
      parts.Add(e->OpenParenToken);
      parts.Add(e->Expr);
      parts.Add(e->CloseParenToken);
      break;
    }
    default:
      // Method calls, closures, match and array literals are among the kinds that reach their
      // printers without this check. A kind that gains a rebuilding printer and relies on the
      // check needs its parts listed above.
      return false;
  }
  return parts.GapHoldsNonBlank();
}

// Starts from the state's current indentation. The local string keeps the view handed down valid
// for the whole print, even if the state's indentation changes meanwhile.
void PrintExpr(FormatState& state, std::string_view source, const ast::Node* node) {
  const std::string indent = state.Indentation();
  PrintExprIndented(state, source, node, indent);
}

void PrintExprIndented(FormatState& state, std::string_view source, const ast::Node* node,
                       std::string_view indent) {
  // Nothing is written for null; PrintOrCopy and RenderOrCopy recognise this by the unchanged
  // length or the empty text.
  if (node == nullptr) return;
  base::DepthGuard guard(expr_depth, kMaxExprDepth);
  // Either condition copies the whole node, operands included, so nothing below it is formatted.
  // For nesting beyond kMaxExprDepth this also ends the recursion.
  if (guard.TooDeep() || RebuildWouldDropComment(source, node)) {
    WriteVerbatim(state, source, node);
    return;
  }
  Dispatch(state, source, node, indent);
}

// Prints at the end of the live buffer and takes that tail off again. With 10 bytes present and 5
// printed, the mark is 10, the result is the last 5 bytes and the buffer returns to 10. Only the
// buffer is rolled back: other changes a printer makes to the state remain.
std::string RenderExpr(FormatState& state, std::string_view source, const ast::Node* node,
                       std::string_view indent) {
  TextBuffer& buffer = *state.CodeBuffer;
  const size_t mark = buffer.Len();
  PrintExprIndented(state, source, node, indent);
  // A printer that swapped in a scratch buffer has put this one back.
  std::string text(buffer.Bytes().substr(mark));
  buffer.Truncate(static_cast<int64_t>(mark));
  return text;
}

// Without a node or position nothing is pushed, and `pushed_` tells the destructor so.
LandingLine::LandingLine(const ast::Node* node, std::string line_indent, bool first_on_line) {
  const ast::Position* p = node != nullptr ? node->GetPosition() : nullptr;
  if (p == nullptr) return;
  landings.push_back({p->StartPos, std::move(line_indent), first_on_line});
  pushed_ = true;
}

// Removes the last entry, whichever it is, so these objects must end in the reverse order of their
// creation, as plain locals do.
LandingLine::~LandingLine() {
  if (pushed_) landings.pop_back();
}

// Yields an empty indentation for a null node or one without a position.
std::string LineIndentOfNode(std::string_view source, const ast::Node* node) {
  const ast::Position* p = node != nullptr ? node->GetPosition() : nullptr;
  return p != nullptr ? LineIndentOfStart(source, p->StartPos) : std::string();
}

// The output line's indentation takes precedence over the source line's. A node indented by 8 in
// the source whose landing line has 4 answers 4, so text nested in it is placed relative to where
// it is printed.
std::string LineIndentOfStart(std::string_view source, int64_t offset) {
  std::string indent;
  if (LandingIndentAt(source, offset, &indent)) return indent;
  return std::string(LineIndentAt(source, offset));
}

// Leaves `indent` untouched when it returns false, so the caller must test the result first.
bool LandingIndentAt(std::string_view source, int64_t offset, std::string* indent) {
  const Landing* l = LandingAt(offset);
  // An exact start wins over any same-line match, even one pushed later; the line search runs only
  // when no entry has this start.
  if (l == nullptr) l = LandingOnLine(source, offset);
  if (l == nullptr) return false;
  *indent = l->line_indent;
  return true;
}

std::string ChainContinuationIndent(const FormatState& state, std::string_view source,
                                    const ast::Node* left, std::string_view indent) {
  const Landing* l = LandingOf(left);
  // Read before the same-line lookup below, on purpose of the result: a node found only further
  // along a landing line has other text before it and counts as not first, whatever that entry's
  // own flag says.
  bool first_on_line = l != nullptr && l->first_on_line;
  if (l == nullptr && left != nullptr && left->GetPosition() != nullptr) {
    // Further along a landing line: after other text on it.
    l = LandingOnLine(source, left->GetPosition()->StartPos);
  }
  // With no landing line known, the continuation is worked out by ContinuationIndent instead.
  if (l == nullptr) return ContinuationIndent(state, source, left, indent);
  // The longer of the two indentations is the base, measured in bytes. With a line indentation of
  // 4, an `indent` of 8 and a unit of four blanks, the base is 8; the result is 8 for a node
  // opening its line and 12 otherwise.
  std::string base(l->line_indent.size() >= indent.size() ? l->line_indent : indent);
  // At the left margin one unit is added even for a node that opens its line, so continuation
  // lines never start in column zero with a non-empty unit.
  if (base.empty()) return state.IndentUnit;
  if (!first_on_line) base += state.IndentUnit;
  return base;
}

// Returns a view into `source`, valid as long as that text lives; blanks around the node are cut
// off.
std::string_view VerbatimText(std::string_view source, const ast::Node* node) {
  return base::TrimSpace(NodeSource(source, node));
}

void WriteVerbatim(FormatState& state, std::string_view source, const ast::Node* node) {
  WriteSourceCopy(state, source, VerbatimText(source, node));
}

// Compares the buffer length before and after, so a node whose printer wrote nothing still gets
// its source text instead of vanishing from the output.
void PrintOrCopy(FormatState& state, std::string_view source, const ast::Node* node,
                 std::string_view indent) {
  const size_t mark = state.CodeBuffer->Len();
  PrintExprIndented(state, source, node, indent);
  if (state.CodeBuffer->Len() == mark) WriteVerbatim(state, source, node);
}

// The string counterpart of PrintOrCopy, for callers such as PrintPrefix that must see the text
// before they write it.
std::string RenderOrCopy(FormatState& state, std::string_view source, const ast::Node* node,
                         std::string_view indent) {
  std::string text = RenderExpr(state, source, node, indent);
  if (text.empty()) text = std::string(VerbatimText(source, node));
  return text;
}

// A token holding only blanks counts as missing. Otherwise the source's spelling stays: `AND` is
// returned as `AND`, and the fallback `and` is used only without a usable token. The result is a
// view into the token or the fallback.
std::string_view TokenTextOr(const lexer::Token* token, std::string_view fallback) {
  if (token == nullptr) return fallback;
  const std::string_view text = base::TrimAsciiSpace(token->Value);
  return text.empty() ? fallback : text;
}

}  // namespace phpq::format::php
