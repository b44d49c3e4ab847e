#pragma once

#include <cstdint>
#include <span>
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

// The children ForEachChild visits, last first: pushed on a stack in this
// order they pop in field order, with no reversal afterwards.
template <typename Fn>
inline void ForEachChildLastFirst(const ast::Node* n, Fn&& visit) {
  if (n == nullptr) return;
  const std::span<const ast::FieldRef> slots = ast::ChildSlots(n->node_type);
  for (size_t i = slots.size(); i-- > 0;) {
    const ast::FieldRef& f = slots[i];
    if (f.Kind == ast::ChildKind::NodeField) {
      if (ast::Node* c = ast::NodeAt(n, f.Offset)) visit(c);
    } else {
      const ast::NodeList& list = ast::NodeListAt(n, f.Offset);
      for (uint32_t k = list.size(); k-- > 0;) {
        if (ast::Node* c = list[k]) visit(c);
      }
    }
  }
}

// Pushes the children of n so that they pop in field order.
inline void PushChildren(std::vector<const ast::Node*>& stack, const ast::Node* n) {
  ForEachChildLastFirst(n, [&stack](ast::Node* c) { stack.push_back(c); });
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
