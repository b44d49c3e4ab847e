#pragma once

#include <span>

#include "ast/nodes.h"
#include "ast/walk.h"

namespace phpq::ast {

// The node and node-list fields of a type, in declaration order: the
// fields ForEachChild reads, without the token fields it passes over. Empty
// for a value outside the enum. Built once, never fails.
std::span<const FieldRef> ChildSlots(NodeType t);

// ForEachChild with the visitor inlined, for the hot walks of the analyses:
// the same children in the same order, without a call per child.
template <typename Fn>
inline void ForEachChildInline(const Node* n, Fn&& visit) {
  if (n == nullptr) return;
  for (const FieldRef& f : ChildSlots(n->node_type)) {
    if (f.Kind == ChildKind::NodeField) {
      if (Node* c = NodeAt(n, f.Offset)) visit(c);
    } else {
      for (Node* c : NodeListAt(n, f.Offset)) {
        if (c != nullptr) visit(c);
      }
    }
  }
}

}  // namespace phpq::ast
