#pragma once

// Whether control can pass a statement or an expression, for the
// fall-through, unreachable-code and return checks. The fall-through rule
// (EndsCaseBody) and the unreachable-code rule (EndsPath) differ on
// purpose: goto ends a path but not a switch clause, a break ends a clause
// but not a path.

#include <cstdint>

#include "ast/function_ref.h"
#include "ast/node.h"
#include "symbols/symbol.h"

namespace phpq::inspect {

class InspectionWalker;

// The symbol's declared return type, less one leading "\", is never.
bool ReturnsNeverType(const symbols::Symbol* symbol);
// The narrowest inferred type at the expression's end is never.
bool InferredNeverAt(InspectionWalker* walker, const ast::Node* expr);
// exit or die by syntax, also as a call and inside parentheses.
bool IsExitExpression(const ast::Node* expr);
bool FunctionCallNeverReturns(InspectionWalker* walker, const ast::Node* call);
bool StaticCallNeverReturns(InspectionWalker* walker, const ast::Node* call);
// Every class the receiver can be declares the method never-returning.
bool MethodCallNeverReturns(InspectionWalker* walker, const ast::Node* call);
// The unreachable-code flavour; also the flow build's termination rule.
bool ExpressionNeverReturns(InspectionWalker* walker, const ast::Node* expr);
// The fall-through flavour: method calls only through their inferred type.
bool ExpressionEndsCase(InspectionWalker* walker, const ast::Node* expr);

// The list ends every path of a switch clause; depth counts the loops
// entered inside the clause. A null walker reads exits by syntax only.
bool EndsCaseBody(InspectionWalker* walker, const ast::NodeList& statements, int64_t depth);
bool EndsCaseStatement(InspectionWalker* walker, const ast::Node* statement, int64_t depth);
// A break or continue level written as a positive decimal literal; else 1.
int64_t LiteralBreakLevel(const ast::Node* expr);
// The statement ends the path: nothing after it in its list runs.
bool EndsPath(InspectionWalker* walker, const ast::Node* statement);
// Some statement of the list always returns a value, throws or ends.
bool AnyStatementAlwaysExits(InspectionWalker* walker, const ast::NodeList& statements);
// Every return statement, in source order, through statements only.
void ForEachReturnStatement(const ast::Node* statement,
                            ast::FunctionRef<void(const ast::Node*)> callback);
// A yield outside nested functions.
bool ContainsYield(const ast::Node* node);

}  // namespace phpq::inspect
