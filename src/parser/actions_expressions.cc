/*
 * Turns the tokens and nodes on the parser's stack into expression nodes, allocated from the parse
 * state's arena with a position spanning their source text. List, argument-list and braced-member
 * records built by earlier actions are taken apart by the small unpack helpers, and their parts
 * are stored straight in the final node. Closures and match arms are built in stages instead: an
 * early action returns a partly filled node and a later one completes the same object, so
 * positions must be set in that order. Function calls, closures, arrow functions and anonymous
 * classes also report themselves to the parse state.
 */
#include "parser/actions_expressions.h"

#include <cstdint>
#include <type_traits>

#include "ast/local_pools.h"
#include "parser/actions_declarations.h"
#include "parser/signature.h"

namespace phpq::parser::expr {
namespace {

using PB = PositionBuilder;
using lexer::TokenList;

// The four parts of an argument-list record (an empty record when absent).
struct Arguments {
  Token* open = nullptr;
  NodeList items;
  TokenList separators;
  Token* close = nullptr;
  // The unpacked record itself, kept for its end position; null tells New that there was no
  // argument list.
  const Node* end = nullptr;
};

// Any node other than an EnclosedSeparatedList gives the empty record. FunctionCall, MethodCall
// and StaticCall measure up to end without testing it, so they rely on args being a real argument
// list; New tests it first.
Arguments UnpackArguments(Node* args) {
  Arguments a;
  if (auto* l = ast::As<ast::EnclosedSeparatedList>(args)) {
    a = {l->OpenToken, l->Items, l->SeparatorTokens, l->CloseToken, l};
  }
  return a;
}

// The one Argument of the first-class callable form f(...).
NodeList EllipsisArgument(ParseState* p, Token* ellipsis) {
  // Only the position and the ellipsis are filled in, so f(...) differs from f() by having one
  // item, and from f(...$x) by that item having no expression.
  auto* arg = p->arena().NewArgument();
  arg->Position = PB::TokenPosition(ellipsis);
  arg->EllipsisToken = ellipsis;
  return p->arena().NewNodeList1(arg);
}

// A member name after '->' or '::': the braced record is unpacked into its
// braces and expression, any other member is the node itself.
struct Member {
  Token* open = nullptr;
  Node* node = nullptr;
  Token* close = nullptr;
};

// For $a->{$b} this yields the two braces and $b; for $a->b it yields b with null braces. Later
// code uses the null close brace to tell the forms apart.
Member UnpackMember(Node* member) {
  if (auto* w = ast::As<ast::WrappedNode>(member)) return {w->OpenToken, w->Node, w->CloseToken};
  return {nullptr, member, nullptr};
}

struct Items {
  NodeList items;
  TokenList separators;
};

// Anything that is not a SeparatedList gives two empty lists, so callers need no test of their
// own.
Items UnpackItems(Node* list) {
  if (auto* l = ast::As<ast::SeparatedList>(list)) return {l->Items, l->SeparatorTokens};
  return {};
}

// A trailing comma counts as one more separator: isset($a, $b,) ends up with two items and two
// separators, isset($a, $b) with two items and one.
TokenList WithComma(ParseState* p, TokenList separators, Token* comma) {
  return comma != nullptr ? p->arena().AppendToken(separators, comma) : separators;
}

// Works on any node type that has these four fields, which here includes StmtClass for constructor
// arguments. It leaves Position alone; the caller sets that.
template <class T>
void SetCallArguments(T* n, Token* open, NodeList items, TokenList separators, Token* close) {
  n->OpenParenToken = open;
  n->Arguments = items;
  n->SeparatorTokens = separators;
  n->CloseParenToken = close;
}

// Serves the two lazy-object node types, which differ in the field that holds the name token.
template <class T>
Node* LazyCall(ParseState* p, Node* class_node, Token* double_colon, Token* name,
               const Arguments& a) {
  T* n = p->arena().Pool<T>().Alloc();
  n->Position = PB::NodeNodePosition(class_node, a.end);
  n->Class = class_node;
  n->DoubleColonToken = double_colon;
  // The branch for the other type is discarded at compile time, so each node type needs just its
  // own token field; a plain if would have to compile both.
  if constexpr (std::is_same_v<T, ast::ExprLazyGhost>) {
    n->NewLazyGhostToken = name;
  } else {
    n->CreateLazyProxyToken = name;
  }
  SetCallArguments(n, a.open, a.items, a.separators, a.close);
  return n;
}

// Fills in the callee half only. StaticCall and FirstClassStaticCall must still set Position and
// the arguments, since the end of the call depends on which form it is.
ast::ExprStaticCall* StaticCallNode(ParseState* p, Node* class_node, Token* double_colon,
                                    Node* member) {
  Member m = UnpackMember(member);
  auto* n = p->arena().NewExprStaticCall();
  n->Class = class_node;
  n->DoubleColonToken = double_colon;
  n->OpenBraceToken = m.open;
  n->Call = m.node;
  n->CloseBraceToken = m.close;
  return n;
}

// Like StaticCallNode, leaves Position and the arguments to the caller.
ast::ExprMethodCall* MethodCallNode(ParseState* p, Node* var, Token* op, Node* member) {
  Member m = UnpackMember(member);
  auto* n = p->arena().NewExprMethodCall();
  n->Var = var;
  n->ObjectOperatorToken = op;
  n->OpenBraceToken = m.open;
  n->Method = m.node;
  n->CloseBraceToken = m.close;
  return n;
}

// Closures and arrow functions share the two prefix fields.
template <class T>
void SetPrefix(T* n, const NodeList* groups, Token* static_token) {
  // With neither prefix the start stays where the function node already begins. Attribute groups
  // stand before static in the source, so when both are present the groups decide the start below.
  PB::Point start = static_token != nullptr ? PB::TokenStart(static_token) : PB::NodeStart(n);
  if (groups != nullptr && !groups->empty()) {
    n->AttributeGroups = *groups;
    start = PB::ListStart(*groups);
  }
  if (static_token != nullptr) n->StaticToken = static_token;
  // The end is read from the node's old position, so the function must be complete before its
  // prefix is applied.
  n->Position = PB::Span(start, PB::NodeEnd(n));
}

}  // namespace

// The token's text is taken over unchanged, which the case-sensitive name test in StaticCall
// depends on.
ast::Identifier* Ident(ParseState* p, Token* t) {
  return p->arena().NewIdentifier(PB::TokenPosition(t), t, t->Value);
}

// The variable and the Identifier that names it cover the same token and so have equal positions.
// The dollar and brace slots stay null, unlike in the two forms below.
ast::ExprVariable* Variable(ParseState* p, Token* variable) {
  return p->arena().NewExprVariable(PB::TokenPosition(variable), nullptr, nullptr,
                                    Ident(p, variable), nullptr);
}

Node* BracedVariable(ParseState* p, Token* dollar, Token* open, Node* expr, Token* close) {
  return p->arena().NewExprVariable(PB::TokensPosition(dollar, close), dollar, open, expr, close);
}

// For $$a the outer node holds the first dollar token and has the inner variable as its name; null
// braces set it apart from ${expr}.
Node* VariableVariable(ParseState* p, Token* dollar, Node* inner) {
  return p->arena().NewExprVariable(PB::TokenNodePosition(dollar, inner), dollar, nullptr, inner,
                                    nullptr);
}

Node* ConstFetch(ParseState* p, Node* name) {
  return p->arena().NewExprConstFetch(PB::NodePosition(name), name);
}

Node* ClassConstFetch(ParseState* p, Node* class_node, Token* double_colon, Token* name) {
  return p->arena().NewExprClassConstFetch(PB::Span(PB::NodeStart(class_node), PB::TokenEnd(name)),
                                           class_node, double_colon, Ident(p, name));
}

Node* StaticPropertyFetch(ParseState* p, Node* class_node, Token* double_colon, Node* property) {
  return p->arena().NewExprStaticPropertyFetch(PB::NodeNodePosition(class_node, property),
                                               class_node, double_colon, property);
}

// The position depends on var and the closing bracket alone, so a null dim, as in $a[], needs no
// special case.
Node* DimFetch(ParseState* p, Node* var, Token* open, Node* dim, Token* close) {
  return p->arena().NewExprArrayDimFetch(PB::NodeTokenPosition(var, close), var, open, dim, close);
}

// This record comes from local(), not from arena() like the tree nodes. UnpackMember later copies
// its parts into the fetch or call node, and the record itself is not linked there.
Node* WrappedMember(ParseState* p, Token* open, Node* expr, Token* close) {
  return p->local().NewWrappedNode(PB::TokensPosition(open, close), open, expr, close);
}

Node* PropertyFetch(ParseState* p, Node* var, Token* op, Node* member) {
  Member m = UnpackMember(member);
  // In $a->{$b} the fetch must end at the closing brace, not after $b; without braces the member's
  // own end is the right one.
  PB::Point end = m.close != nullptr ? PB::TokenEnd(m.close) : PB::NodeEnd(m.node);
  return p->arena().NewExprPropertyFetch(PB::Span(PB::NodeStart(var), end), var, op, m.open, m.node,
                                         m.close);
}

Node* Brackets(ParseState* p, Token* open, Node* expr, Token* close) {
  return p->arena().NewExprBrackets(PB::TokensPosition(open, close), open, expr, close);
}

Node* FunctionCall(ParseState* p, Node* callee, Node* args) {
  // Both function-call forms report their callee to the parse state; the method and static call
  // actions do not.
  p->NoteCall(callee);
  Arguments a = UnpackArguments(args);
  return p->arena().NewExprFunctionCall(PB::NodeNodePosition(callee, a.end), callee, a.open,
                                        a.items, a.separators, a.close);
}

// There is no argument-list record in this form, so the end comes from the closing parenthesis
// token and the separators are empty.
Node* FirstClassFunctionCall(ParseState* p, Node* callee, Token* open, Token* ellipsis,
                             Token* close) {
  p->NoteCall(callee);
  return p->arena().NewExprFunctionCall(PB::NodeTokenPosition(callee, close), callee, open,
                                        EllipsisArgument(p, ellipsis), TokenList{}, close);
}

// args must be an argument-list record, since its end is the end of the call.
Node* MethodCall(ParseState* p, Node* var, Token* op, Node* member, Node* args) {
  Arguments a = UnpackArguments(args);
  auto* n = MethodCallNode(p, var, op, member);
  n->Position = PB::NodeNodePosition(var, a.end);
  SetCallArguments(n, a.open, a.items, a.separators, a.close);
  return n;
}

Node* FirstClassMethodCall(ParseState* p, Node* var, Token* op, Node* member, Token* open,
                           Token* ellipsis, Token* close) {
  auto* n = MethodCallNode(p, var, op, member);
  n->Position = PB::NodeTokenPosition(var, close);
  SetCallArguments(n, open, EllipsisArgument(p, ellipsis), TokenList{}, close);
  return n;
}

Node* StaticCall(ParseState* p, Node* class_node, Token* double_colon, Node* member, Node* args,
                 bool lazy_test) {
  Arguments a = UnpackArguments(args);
  // A member that is not an Identifier, such as a variable, fails the cast and falls through to
  // the ordinary call, as does any other name: newlazyghost stays an ExprStaticCall. The lazy
  // nodes keep the name's token rather than its Identifier node.
  if (lazy_test) {
    // The name test is exact: case and length must match.
    if (auto* id = ast::As<ast::Identifier>(UnpackMember(member).node)) {
      if (id->Value == "newLazyGhost") {
        return LazyCall<ast::ExprLazyGhost>(p, class_node, double_colon, id->IdentifierToken, a);
      }
      if (id->Value == "createLazyProxy") {
        return LazyCall<ast::ExprLazyProxy>(p, class_node, double_colon, id->IdentifierToken, a);
      }
    }
  }
  auto* n = StaticCallNode(p, class_node, double_colon, member);
  n->Position = PB::NodeNodePosition(class_node, a.end);
  SetCallArguments(n, a.open, a.items, a.separators, a.close);
  return n;
}

Node* FirstClassStaticCall(ParseState* p, Node* class_node, Token* double_colon, Node* member,
                           Token* open, Token* ellipsis, Token* close) {
  auto* n = StaticCallNode(p, class_node, double_colon, member);
  n->Position = PB::NodeTokenPosition(class_node, close);
  SetCallArguments(n, open, EllipsisArgument(p, ellipsis), TokenList{}, close);
  return n;
}

Node* New(ParseState* p, Token* new_token, Node* class_node, Node* args) {
  Arguments a = UnpackArguments(args);
  // The argument list is optional: new Foo ends with the class name, new Foo(1) with the closing
  // parenthesis.
  PB::Point end = a.end != nullptr ? PB::NodeEnd(a.end) : PB::NodeEnd(class_node);
  return p->arena().NewExprNew(PB::Span(PB::TokenStart(new_token), end), new_token, class_node,
                               a.open, a.items, a.separators, a.close);
}

// Constructor arguments of an anonymous class are stored on the class node by AnonymousClass, so
// the argument fields of this ExprNew are left unset.
Node* NewAnonymous(ParseState* p, Token* new_token, Node* anonymous_class) {
  auto* n = p->arena().NewExprNew();
  n->Position = PB::TokenNodePosition(new_token, anonymous_class);
  n->NewToken = new_token;
  n->Class = anonymous_class;
  return n;
}

Node* AnonymousClass(ParseState* p, Token* class_token, Node* args, Node* extends, Node* implements,
                     Token* open_brace, NodeList members, Token* close_brace) {
  // Closures and arrow functions make the same call; an action for another expression that opens
  // its own scope would need it too.
  p->NoteScopeInExpression();
  Arguments a = UnpackArguments(args);
  auto* n = p->arena().NewStmtClass();
  n->Position = PB::TokensPosition(class_token, close_brace);
  n->ClassToken = class_token;
  // Without constructor arguments this stores null parentheses and empty lists.
  SetCallArguments(n, a.open, a.items, a.separators, a.close);
  decl::SetClassBody(n, extends, implements, open_brace, members, close_brace);
  return n;
}

Node* AssignReference(ParseState* p, Node* var, Token* assign, Token* ampersand, Node* expr) {
  return p->arena().NewExprAssignReference(PB::NodeNodePosition(var, expr), var, assign, ampersand,
                                           expr);
}

Node* ListAssign(ParseState* p, Token* list_token, Token* open, Node* items, Token* close,
                 Token* assign, Node* expr) {
  // The target has to be built first because the assignment's position starts at it. A null
  // list_token means the short form [$a, $b] = $c.
  Node* list = List(p, list_token, open, items, close);
  return p->arena().NewExprAssign(PB::NodeNodePosition(list, expr), list, assign, expr);
}

Node* InstanceOf(ParseState* p, Node* expr, Token* instanceof_token, Node* class_node) {
  return p->arena().NewExprInstanceOf(PB::NodeNodePosition(expr, class_node), expr,
                                      instanceof_token, class_node);
}

// The position uses only the two outer operands, so if_true may be null, as in $a ?: $b.
Node* Ternary(ParseState* p, Node* cond, Token* question, Node* if_true, Token* colon,
              Node* if_false) {
  return p->arena().NewExprTernary(PB::NodeNodePosition(cond, if_false), cond, question, if_true,
                                   colon, if_false);
}

Node* Exit(ParseState* p, Token* exit, Node* brackets) {
  auto* n = p->arena().NewExprExit();
  n->ExitToken = exit;
  n->Position = PB::TokenPosition(exit);
  // Parentheses arrive as an ExprBrackets node whose parts move into the exit node, so the
  // brackets do not appear in the tree. A bare exit keeps the one-token position set above.
  if (auto* b = ast::As<ast::ExprBrackets>(brackets)) {
    n->Position = PB::TokenNodePosition(exit, b);
    n->OpenParenToken = b->OpenParenToken;
    n->Expr = b->Expr;
    n->CloseParenToken = b->CloseParenToken;
  }
  return n;
}

Node* Yield(ParseState* p, Token* yield, Node* key, Token* double_arrow, Node* value) {
  // A bare yield covers just its keyword; otherwise the value comes last, so a key never affects
  // the end.
  Position pos = value != nullptr ? PB::TokenNodePosition(yield, value) : PB::TokenPosition(yield);
  return p->arena().NewExprYield(pos, yield, key, double_arrow, value);
}

// The result is a StmtThrow even though it stands in an expression, so code that walks expressions
// must be ready for a statement type here.
Node* Throw(ParseState* p, Token* throw_token, Node* expr) {
  auto* n = p->arena().NewStmtThrow();
  n->Position = PB::TokenNodePosition(throw_token, expr);
  n->ThrowToken = throw_token;
  n->Expr = expr;
  return n;
}

Node* ShellExec(ParseState* p, Token* open, NodeList parts, Token* close) {
  return p->arena().NewExprShellExec(PB::TokensPosition(open, close), open, parts, close);
}

Node* Isset(ParseState* p, Token* isset, Token* open, Node* vars, Token* comma, Token* close) {
  Items v = UnpackItems(vars);
  return p->arena().NewExprIsset(PB::TokensPosition(isset, close), isset, open, v.items,
                                 WithComma(p, v.separators, comma), close);
}

// Returns an ExprClosure with only the use clause filled in and no position yet; Closure takes
// this same node and completes it.
Node* ClosureUses(ParseState* p, Token* use, Token* open, Node* uses, Token* comma, Token* close) {
  p->NoteScopeInExpression();
  Items u = UnpackItems(uses);
  auto* n = p->arena().NewExprClosure();
  n->UseToken = use;
  n->UseOpenParenToken = open;
  n->Uses = u.items;
  n->UseSeparatorTokens = WithComma(p, u.separators, comma);
  n->UseCloseParenToken = close;
  return n;
}

// A blank closure stands for a missing use clause, so Closure receives a node to fill either way.
// Closure reports the scope again, so one closure makes that call more than once.
Node* NoClosureUses(ParseState* p) {
  p->NoteScopeInExpression();
  return p->arena().NewExprClosure();
}

// A by-reference use starts at its ampersand, while the variable inside keeps the position of its
// own token.
Node* ClosureUse(ParseState* p, Token* ampersand, Token* variable) {
  Position pos =
      ampersand != nullptr ? PB::TokensPosition(ampersand, variable) : PB::TokenPosition(variable);
  return p->arena().NewExprClosureUse(pos, ampersand, Variable(p, variable));
}

Node* Closure(ParseState* p, Token* function, Token* ampersand, Token* open_paren, Node* params,
              Token* close_paren, Node* uses, Node* return_type, Token* open_brace,
              NodeList statements, Token* close_brace) {
  p->NoteScopeInExpression();
  // Continues with the node from ClosureUses or NoClosureUses, so the use fields already in it
  // must not be overwritten here. A fresh node is made only if uses is something else.
  auto* n = ast::As<ast::ExprClosure>(uses);
  if (n == nullptr) n = p->arena().NewExprClosure();
  Signature s = UnpackSignature(params, return_type);
  // Starts at the function keyword for now; WithPrefix moves the start back when static or
  // attribute groups come before it.
  n->Position = PB::TokensPosition(function, close_brace);
  n->FunctionToken = function;
  n->AmpersandToken = ampersand;
  n->OpenParenToken = open_paren;
  n->Parameters = s.parameters;
  n->SeparatorTokens = s.separators;
  n->CloseParenToken = close_paren;
  n->ColonToken = s.colon;
  n->ReturnType = s.return_type;
  n->OpenBraceToken = open_brace;
  n->Statements = statements;
  n->CloseBraceToken = close_brace;
  return n;
}

// Unlike Closure, this has no partly built node to pick up, and the position ends with the body
// expression as there is no closing brace.
Node* ArrowFunction(ParseState* p, Token* fn, Token* ampersand, Token* open_paren, Node* params,
                    Token* close_paren, Node* return_type, Token* double_arrow, Node* expr) {
  p->NoteScopeInExpression();
  Signature s = UnpackSignature(params, return_type);
  auto* n = p->arena().NewExprArrowFunction();
  n->Position = PB::TokenNodePosition(fn, expr);
  n->FnToken = fn;
  n->AmpersandToken = ampersand;
  n->OpenParenToken = open_paren;
  n->Parameters = s.parameters;
  n->SeparatorTokens = s.separators;
  n->CloseParenToken = close_paren;
  n->ColonToken = s.colon;
  n->ReturnType = s.return_type;
  n->DoubleArrowToken = double_arrow;
  n->Expr = expr;
  return n;
}

// Must run after Closure or ArrowFunction, because it changes the finished node in place and
// widens its position. Any other node is returned untouched, and null groups or a null
// static_token mean that prefix is absent.
Node* WithPrefix(ParseState* /*p*/, const NodeList* groups, Token* static_token, Node* function) {
  if (auto* c = ast::As<ast::ExprClosure>(function)) {
    SetPrefix(c, groups, static_token);
  } else if (auto* a = ast::As<ast::ExprArrowFunction>(function)) {
    SetPrefix(a, groups, static_token);
  }
  return function;
}

Node* Match(ParseState* p, Token* match, Token* open_paren, Node* subject, Token* close_paren,
            Token* open_brace, NodeList arms, Token* close_brace) {
  return p->arena().NewExprMatch(PB::TokensPosition(match, close_brace), match, open_paren, subject,
                                 close_paren, open_brace, arms, close_brace);
}

// The arm itself serves as the list carrier while its conditions are read. For 1, 2 => $x the
// position covers 1 here, 1, 2 after AppendMatchCondition, and the whole arm after
// CompleteMatchArm.
Node* MatchConditions(ParseState* p, Node* first) {
  auto* n = p->arena().NewExprMatchArm();
  n->Position = PB::NodePosition(first);
  n->Conditions = p->arena().NewNodeList1(first);
  return n;
}

Node* AppendMatchCondition(ParseState* p, Node* arm, Token* comma, Node* condition) {
  auto* n = ast::Cast<ast::ExprMatchArm>(arm);
  n->SeparatorTokens = p->arena().AppendToken(n->SeparatorTokens, comma);
  n->Conditions = p->arena().AppendNode(n->Conditions, condition);
  // The start is read from the arm's current position, so MatchConditions must have set one
  // before.
  n->Position = PB::NodeNodePosition(n, condition);
  return n;
}

// Takes the trailing comma before the arrow. The position is not widened, since CompleteMatchArm
// stretches it past the comma to the result.
Node* AppendMatchSeparator(ParseState* p, Node* arm, Token* comma) {
  auto* n = ast::Cast<ast::ExprMatchArm>(arm);
  n->SeparatorTokens = p->arena().AppendToken(n->SeparatorTokens, comma);
  return n;
}

Node* CompleteMatchArm(ParseState* /*p*/, Node* arm, Token* double_arrow, Node* result) {
  auto* n = ast::Cast<ast::ExprMatchArm>(arm);
  n->Position = PB::NodeNodePosition(n, result);
  n->DoubleArrowToken = double_arrow;
  n->Result = result;
  return n;
}

// The default arm is complete in one step: its conditions stay empty and DefaultToken marks it.
Node* DefaultMatchArm(ParseState* p, Token* default_token, Token* double_arrow, Node* result) {
  auto* n = p->arena().NewExprMatchArm();
  n->Position = PB::TokenNodePosition(default_token, result);
  n->DefaultToken = default_token;
  n->DoubleArrowToken = double_arrow;
  n->Result = result;
  return n;
}

// A null array_token means the short form, whose position starts at the opening bracket instead of
// the keyword.
Node* Array(ParseState* p, Token* array_token, Token* open, Node* items, Token* close) {
  Items i = UnpackItems(items);
  return p->arena().NewExprArray(PB::TokensPosition(array_token ? array_token : open, close),
                                 array_token, open, i.items, i.separators, close);
}

// Also used by ListAssign; as with arrays, the short form has no keyword and starts at its
// bracket.
Node* List(ParseState* p, Token* list_token, Token* open, Node* items, Token* close) {
  Items i = UnpackItems(items);
  return p->arena().NewExprList(PB::TokensPosition(list_token ? list_token : open, close),
                                list_token, open, i.items, i.separators, close);
}

// Clears the single placeholder from EmptyArrayPair that an empty list such as [] leaves behind,
// taking the item count from one to zero. Longer lists keep their empty items, because in list(,
// $b) the gap decides which element $b receives.
Node* EndArrayPairList(Node* items) {
  auto* l = ast::As<ast::SeparatedList>(items);
  if (l != nullptr && l->Items.size() == 1) {
    auto* item = ast::As<ast::ExprArrayItem>(l->Items.front());
    // Both key and value must be null: a lone real item, as in [$a], has a value and is kept.
    if (item != nullptr && item->Key == nullptr && item->Val == nullptr) l->Items = NodeList{};
  }
  return items;
}

Node* ArrayPair(ParseState* p, Token* spread, Node* key, Token* double_arrow, Token* ampersand,
                Node* value) {
  // The tests follow source order, so the first part present gives the start: 'k' => &$v starts at
  // 'k' and &$v at the ampersand. Testing the ampersand before the key would cut the key out of
  // the range.
  PB::Point start = spread      ? PB::TokenStart(spread)
                    : key       ? PB::NodeStart(key)
                    : ampersand ? PB::TokenStart(ampersand)
                                : PB::NodeStart(value);
  return p->arena().NewExprArrayItem(PB::Span(start, PB::NodeEnd(value)), spread, key, double_arrow,
                                     ampersand, value);
}

// The placeholder has no position, key or value; EndArrayPairList recognises it by the last two.
Node* EmptyArrayPair(ParseState* p) { return p->arena().NewExprArrayItem(); }

// The null argument is the slot for a minus token, which NumericOffset fills for a negative offset
// kept as a string.
Node* String(ParseState* p, Token* t) {
  return p->arena().NewScalarString(PB::TokenPosition(t), nullptr, t, t->Value);
}

ast::ScalarEncapsedStringPart* StringPart(ParseState* p, Token* t) {
  return p->arena().NewScalarEncapsedStringPart(PB::TokenPosition(t), t, t->Value);
}

Node* Heredoc(ParseState* p, Token* open, NodeList parts, Token* close) {
  return p->arena().NewScalarHeredoc(PB::TokensPosition(open, close), open, parts, close);
}

Node* Encapsed(ParseState* p, Token* open, NodeList parts, Token* close) {
  return p->arena().NewScalarEncapsed(PB::TokensPosition(open, close), open, parts, close);
}

// Here the variable is still a bare token, so it is wrapped first; the result is the same node
// type that DimFetch builds outside strings.
Node* EncapsedDimFetch(ParseState* p, Token* variable, Token* open, Node* offset, Token* close) {
  return p->arena().NewExprArrayDimFetch(PB::TokensPosition(variable, close), Variable(p, variable),
                                         open, offset, close);
}

// The member name is a bare token too and becomes an Identifier; the brace slots are null.
Node* EncapsedPropertyFetch(ParseState* p, Token* variable, Token* op, Token* name) {
  return p->arena().NewExprPropertyFetch(PB::TokensPosition(variable, name), Variable(p, variable),
                                         op, nullptr, Ident(p, name), nullptr);
}

// For ${name} the bracket tokens and dim are null; for ${name[1]} all three are set. The position
// runs between the outer tokens in both cases.
Node* EncapsedVar(ParseState* p, Token* open, Node* name, Token* open_bracket, Node* dim,
                  Token* close_bracket, Token* close) {
  return p->arena().NewScalarEncapsedStringVar(PB::TokensPosition(open, close), open, name,
                                               open_bracket, dim, close_bracket, close);
}

Node* EncapsedBrackets(ParseState* p, Token* open, Node* var, Token* close) {
  return p->arena().NewScalarEncapsedStringBrackets(PB::TokensPosition(open, close), open, var,
                                                    close);
}

// Chooses between an integer and a string key for an offset inside a string, as PHP does: "$a[5]"
// gives a number, "$a[-5]" a unary minus around 5, while "$a[01]" gives the string 01 and
// "$a[-01]" the string -01.
Node* NumericOffset(ParseState* p, Token* minus, Token* number) {
  auto& a = p->arena();
  if (IsCanonicalDecimal(number->Value)) {
    Node* n = a.NewScalarLnumber(PB::TokenPosition(number), number, number->Value);
    if (minus == nullptr) return n;
    return a.NewExprUnaryMinus(PB::TokensPosition(minus, number), minus, n);
  }
  if (minus == nullptr) return String(p, number);
  // No single token holds the sign together with the digits, so the joined text is made in the
  // arena, while both tokens are kept on the node.
  return a.NewScalarString(PB::TokensPosition(minus, number), minus, number,
                           a.NewBytes("-", number->Value));
}

// Accepts 0, or digits without a leading zero whose value fits in a signed 64-bit integer. A sign
// is not accepted, so the caller handles the minus separately.
bool IsCanonicalDecimal(std::string_view digits) {
  if (digits.empty()) return false;
  // Zero has to pass here, as the next test turns away everything that starts with 0, such as 007
  // or 0x1F.
  if (digits == "0") return true;
  if (digits[0] < '1' || digits[0] > '9') return false;
  constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. With value 922337203685477580, a last digit 7 gives a
    // limit of 922337203685477580 and passes, reaching exactly INT64_MAX; a last digit 8 lowers
    // the limit to 922337203685477579 and the number is refused.
    if (value > (kMax - d) / 10) return false;
    value = value * 10 + d;
  }
  return true;
}

}  // namespace phpq::parser::expr
