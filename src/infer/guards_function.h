#pragma once

#include <array>
#include <string_view>

#include "ast/node.h"
#include "infer/guards_node_set.h"

namespace phpq::infer {

// Adds to result every function call of the tree under root whose callee an
// existence check (function_exists, class_exists, interface_exists,
// trait_exists, enum_exists) protects at that point: inside the checked
// branch, after an early exit on the negated check, or inside a body whose
// && condition holds the check. Guards never cross function, method or
// closure borders; calls in arrow functions are never marked. Recurses
// through the tree: run it on an analysis thread's large stack.
// text, when given, is the tree's text: scopes that name no existence
// check are not walked (nothing in them is guarded).
void CollectFunctionGuards(const ast::Node* root, GuardedNodes* result, std::string_view text = {});

// The existence checks, lower case.
inline constexpr std::array<std::string_view, 5> kExistenceCheckFunctions = {
    "function_exists", "class_exists", "interface_exists", "trait_exists", "enum_exists"};

// What a condition checks: the lower-cased short name, whether the check is
// negated once, and whether there is one at all.
struct FunctionGuard {
  std::string_view name;
  bool negated = false;
  bool found = false;
};
FunctionGuard RecognizeFunctionGuard(const ast::Node* cond);

}  // namespace phpq::infer
