#pragma once

#include "ast/node.h"

namespace phpq::infer {

// Whether an expression is a constant whose boolean value is known without
// running the program: literals, true/false/null, negation, unary minus and
// parentheses. A "no" from both means "unknown"; null gives false.
bool IsAlwaysTrue(const ast::Node* expr);
bool IsAlwaysFalse(const ast::Node* expr);

}  // namespace phpq::infer
