#pragma once

#include <functional>

#include "ast/node.h"

namespace phpq::infer {

// Whether an expression ends execution; applied to the expression of each
// expression statement.
using TerminatorPredicate = std::function<bool(const ast::Node*)>;

// exit or die, with or without argument, inside any parentheses.
bool IsExitExpr(const ast::Node* expr);

// Structural tests of statements that never complete normally. They do not
// enter nested functions or loops except where a test says so; nesting
// deeper than the tests follow answers false.

// The early-exit test of the existence guards: return, throw, exit.
bool AlwaysExits(const ast::Node* stmt);

// The statement never completes normally; a return counts when
// returns_count is set. A null predicate means IsExitExpr.
bool Terminates(const ast::Node* stmt, bool returns_count, const TerminatorPredicate& predicate);

// Terminates of the last present statement; false for none.
bool LastTerminates(const ast::NodeList& stmts, bool returns_count,
                    const TerminatorPredicate& predicate);

// Every way through the statement returns a value, throws or ends.
bool AlwaysReturnsValue(const ast::Node* stmt, const TerminatorPredicate& predicate);

// A while, do-while or for loop with a constant true condition and no break
// that leaves it.
bool IsInfiniteLoop(const ast::Node* stmt);

// A break (of level 1) that leaves the enclosing loop.
bool HasLoopBreak(const ast::Node* stmt);

// A return with a value, or an exit, anywhere in the statement outside
// loops and functions.
bool ContainsValueReturnOrExit(const ast::Node* stmt);

}  // namespace phpq::infer
