/*
 * Visits the direct children of a node by reading its field layout, without descending further.
 * The variant with pairs is built on the plain one and so shares its order and its skipping of
 * nulls. The cast failure report for node.h is here as well.
 */
#include "ast/walk.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/internal_fault.h"

namespace phpq::ast {

void ForEachChildWithLayout(const Node* n, const FieldLayout& layout, VisitFn visit) {
  for (const FieldRef& f : layout.Fields) {
    switch (f.Kind) {
      case ChildKind::NodeField:
        if (Node* c = NodeAt(n, f.Offset)) visit(c);
        break;
      case ChildKind::NodeListField:
        for (Node* c : NodeListAt(n, f.Offset)) {
          if (c != nullptr) visit(c);
        }
        break;
      case ChildKind::TokenField:
      case ChildKind::TokenListField:
        break;
    }
  }
}

void ForEachChild(const Node* n, VisitFn visit) {
  if (n == nullptr) return;
  ForEachChildWithLayout(n, ChildFieldLayout(n->node_type), visit);
}

// For children a, b, c the calls run visit(a), pair(a, b), visit(b), pair(b, c), visit(c). Null
// list elements never arrive, so a pair can span a gap.
void ForEachChildWithPrevious(const Node* n, VisitFn visit, PairFn pair) {
  if (n == nullptr || !visit) return;
  Node* previous = nullptr;
  ForEachChild(n, [&](Node* c) {
    if (pair && previous != nullptr) pair(previous, c);
    visit(c);
    previous = c;
  });
}

namespace internal {

// A StmtWhile cast to Identifier reads "node of type StmtWhile used as Identifier".
void BadCast(NodeType want, NodeType have) {
  std::string what = "node of type ";
  what += NodeTypeName(have);
  what += " used as ";
  what += NodeTypeName(want);
  base::RaiseInternalFault(what);
}

}  // namespace internal

}  // namespace phpq::ast
