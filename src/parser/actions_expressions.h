#pragma once

// Helpers called by the grammar actions for expressions: operators, calls
// and accesses, closures, match, array and list literals, scalars and
// interpolated strings. Each builds the node of one rule family from the
// values on the parser's stack and unpacks the intermediate records, so the
// grammar stays readable.

#include <string_view>

#include "ast/arena.h"
#include "ast/nodes.h"
#include "lexer/token.h"
#include "parser/parse_state.h"
#include "parser/position_builder.h"

namespace phpq::parser::expr {

using ast::Node;
using ast::NodeArena;
using ast::NodeList;
using lexer::Position;
using lexer::Token;
// Short name for the arena constructors the grammar passes to the helpers.
using A = ast::NodeArena;

// Operator families, built with the arena constructor of the node type
// (&NodeArena::NewExprBinaryPlus and the like).

// Two operands around a token: binary operators (Left, OperatorToken, Right)
// and assignments (Var, AssignToken, Expr); spans the two operands.
template <class T>
T* Infix(ParseState* p, T* (NodeArena::*make)(Position, Node*, Token*, Node*), Node* left,
         Token* op, Node* right) {
  return (p->arena().*make)(PositionBuilder::NodeNodePosition(left, right), left, op, right);
}

// A token before its operand: unary operators, casts, prefix keywords and
// the prefix increments; spans from the token to the operand.
template <class T>
T* Prefix(ParseState* p, T* (NodeArena::*make)(Position, Token*, Node*), Token* op, Node* operand) {
  return (p->arena().*make)(PositionBuilder::TokenNodePosition(op, operand), op, operand);
}

// The postfix increments: the variable, then the token.
template <class T>
T* Postfix(ParseState* p, T* (NodeArena::*make)(Position, Node*, Token*), Node* var, Token* op) {
  return (p->arena().*make)(PositionBuilder::NodeTokenPosition(var, op), var, op);
}

// A single-token literal (numbers, magic constants): position, token, bytes.
template <class T>
T* Literal(ParseState* p, T* (NodeArena::*make)(Position, Token*, std::string_view), Token* t) {
  return (p->arena().*make)(PositionBuilder::TokenPosition(t), t, t->Value);
}

// Variables and names.
ast::Identifier* Ident(ParseState* p, Token* t);
// The variable pair of a lone T_VARIABLE: an Identifier inside an ExprVariable.
ast::ExprVariable* Variable(ParseState* p, Token* variable);
Node* BracedVariable(ParseState* p, Token* dollar, Token* open, Node* expr, Token* close);
Node* VariableVariable(ParseState* p, Token* dollar, Node* inner);
Node* ConstFetch(ParseState* p, Node* name);
Node* ClassConstFetch(ParseState* p, Node* class_node, Token* double_colon, Token* name);
Node* StaticPropertyFetch(ParseState* p, Node* class_node, Token* double_colon, Node* property);
Node* DimFetch(ParseState* p, Node* var, Token* open, Node* dim, Token* close);
// '{' expr '}' after '->' or '::'; unpacked by the access that uses it.
Node* WrappedMember(ParseState* p, Token* open, Node* expr, Token* close);
Node* PropertyFetch(ParseState* p, Node* var, Token* op, Node* member);
Node* Brackets(ParseState* p, Token* open, Node* expr, Token* close);

// Calls. `args` is the argument-list record; the first-class callable form
// passes its '(' '...' ')' tokens instead.
Node* FunctionCall(ParseState* p, Node* callee, Node* args);
Node* FirstClassFunctionCall(ParseState* p, Node* callee, Token* open, Token* ellipsis,
                             Token* close);
Node* MethodCall(ParseState* p, Node* var, Token* op, Node* member, Node* args);
Node* FirstClassMethodCall(ParseState* p, Node* var, Token* op, Node* member, Token* open,
                           Token* ellipsis, Token* close);
// `lazy_test`: the class is a class name (not an expression), so the two
// lazy-object factories get node types of their own.
Node* StaticCall(ParseState* p, Node* class_node, Token* double_colon, Node* member, Node* args,
                 bool lazy_test);
Node* FirstClassStaticCall(ParseState* p, Node* class_node, Token* double_colon, Node* member,
                           Token* open, Token* ellipsis, Token* close);
Node* New(ParseState* p, Token* new_token, Node* class_node, Node* args);
Node* NewAnonymous(ParseState* p, Token* new_token, Node* anonymous_class);
Node* AnonymousClass(ParseState* p, Token* class_token, Node* args, Node* extends, Node* implements,
                     Token* open_brace, NodeList members, Token* close_brace);

// Assignments and operators with more than two parts.
Node* AssignReference(ParseState* p, Node* var, Token* assign, Token* ampersand, Node* expr);
// list(...) = expr and [...] = expr; list_token is null in the short form.
Node* ListAssign(ParseState* p, Token* list_token, Token* open, Node* items, Token* close,
                 Token* assign, Node* expr);
Node* InstanceOf(ParseState* p, Node* expr, Token* instanceof_token, Node* class_node);
Node* Ternary(ParseState* p, Node* cond, Token* question, Node* if_true, Token* colon,
              Node* if_false);
Node* Exit(ParseState* p, Token* exit, Node* brackets);
Node* Yield(ParseState* p, Token* yield, Node* key, Token* double_arrow, Node* value);
Node* Throw(ParseState* p, Token* throw_token, Node* expr);
Node* ShellExec(ParseState* p, Token* open, NodeList parts, Token* close);
Node* Isset(ParseState* p, Token* isset, Token* open, Node* vars, Token* comma, Token* close);

// Closures, arrow functions and their prefixes.
Node* ClosureUses(ParseState* p, Token* use, Token* open, Node* uses, Token* comma, Token* close);
Node* NoClosureUses(ParseState* p);
Node* ClosureUse(ParseState* p, Token* ampersand, Token* variable);
Node* Closure(ParseState* p, Token* function, Token* ampersand, Token* open_paren, Node* params,
              Token* close_paren, Node* uses, Node* return_type, Token* open_brace,
              NodeList statements, Token* close_brace);
Node* ArrowFunction(ParseState* p, Token* fn, Token* ampersand, Token* open_paren, Node* params,
                    Token* close_paren, Node* return_type, Token* double_arrow, Node* expr);
// Attribute groups and/or `static` in front of a closure or arrow function
// (an absent prefix is an empty list or null).
Node* WithPrefix(ParseState* p, const NodeList* groups, Token* static_token, Node* function);

// match.
Node* Match(ParseState* p, Token* match, Token* open_paren, Node* subject, Token* close_paren,
            Token* open_brace, NodeList arms, Token* close_brace);
Node* MatchConditions(ParseState* p, Node* first);
Node* AppendMatchCondition(ParseState* p, Node* arm, Token* comma, Node* condition);
// A trailing ',' after the last condition.
Node* AppendMatchSeparator(ParseState* p, Node* arm, Token* comma);
Node* CompleteMatchArm(ParseState* p, Node* arm, Token* double_arrow, Node* result);
Node* DefaultMatchArm(ParseState* p, Token* default_token, Token* double_arrow, Node* result);

// Array and list literals.
Node* Array(ParseState* p, Token* array_token, Token* open, Node* items, Token* close);
Node* List(ParseState* p, Token* list_token, Token* open, Node* items, Token* close);
// Ends an array pair list: the lone empty item of [] or array() goes.
Node* EndArrayPairList(Node* items);
Node* ArrayPair(ParseState* p, Token* spread, Node* key, Token* double_arrow, Token* ampersand,
                Node* value);
Node* EmptyArrayPair(ParseState* p);

// Scalars and interpolated strings.
Node* String(ParseState* p, Token* t);
ast::ScalarEncapsedStringPart* StringPart(ParseState* p, Token* t);
Node* Heredoc(ParseState* p, Token* open, NodeList parts, Token* close);
Node* Encapsed(ParseState* p, Token* open, NodeList parts, Token* close);
Node* EncapsedDimFetch(ParseState* p, Token* variable, Token* open, Node* offset, Token* close);
Node* EncapsedPropertyFetch(ParseState* p, Token* variable, Token* op, Token* name);
Node* EncapsedVar(ParseState* p, Token* open, Node* name, Token* open_bracket, Node* dim,
                  Token* close_bracket, Token* close);
Node* EncapsedBrackets(ParseState* p, Token* open, Node* var, Token* close);
// A T_NUM_STRING offset inside a string, with its optional '-'.
Node* NumericOffset(ParseState* p, Token* minus, Token* number);
// PHP's canonical decimal integer form: "0", or a non-zero digit followed by
// digits, within int64.
bool IsCanonicalDecimal(std::string_view digits);

}  // namespace phpq::parser::expr
