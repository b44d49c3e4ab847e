#pragma once

#include <cstdint>
#include <span>

#include "ast/nodes.h"
#include "ast/walk.h"

namespace phpq::ast {

namespace internal {
// Generated with the node structs: the node and node-list fields of every
// type, type after type; those of type t are
// kChildSlotFields[kChildSlotBegin[t], kChildSlotBegin[t + 1]).
extern const FieldRef kChildSlotFields[];
extern const uint32_t kChildSlotBegin[];
}  // namespace internal

// The node and node-list fields of a type, in declaration order: the
// fields ForEachChild reads, without the token fields it passes over. Empty
// for a value outside the enum. Constant tables, never fails.
inline std::span<const FieldRef> ChildSlots(NodeType t) {
  const auto i = static_cast<size_t>(t);
  if (i >= static_cast<size_t>(kAllTypeCount)) return {};
  const uint32_t begin = internal::kChildSlotBegin[i];
  return {internal::kChildSlotFields + begin, internal::kChildSlotBegin[i + 1] - begin};
}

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
