#pragma once

#include <algorithm>
#include <vector>

#include "ast/child_slots.h"
#include "ast/node.h"
#include "ast/walk.h"

namespace phpq::infer::internal {

// A node stack for one iterative walk, taken from this thread's free list
// and given back when the walk ends, so walks allocate nothing once warm.
class NodeStack {
 public:
  NodeStack();
  ~NodeStack();
  NodeStack(const NodeStack&) = delete;
  NodeStack& operator=(const NodeStack&) = delete;
  std::vector<const ast::Node*>& operator*() { return *stack_; }
  std::vector<const ast::Node*>* operator->() { return stack_; }

 private:
  std::vector<const ast::Node*>* stack_;
};

// Pushes the children of n so that they pop in field order.
inline void PushChildren(std::vector<const ast::Node*>& stack, const ast::Node* n) {
  const size_t first = stack.size();
  ast::ForEachChildInline(n, [&stack](ast::Node* c) { stack.push_back(c); });
  std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
}

// Visits root and its descendants in pre-order, children in field order,
// without recursion; fn(node) answers whether to enter node's children.
template <typename Fn>
void WalkPreOrder(const ast::Node* root, Fn fn) {
  if (root == nullptr) return;
  NodeStack stack;
  stack->push_back(root);
  while (!stack->empty()) {
    const ast::Node* n = stack->back();
    stack->pop_back();
    if (fn(n)) PushChildren(*stack, n);
  }
}

}  // namespace phpq::infer::internal
