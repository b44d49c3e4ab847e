#pragma once

#include "ast/node.h"
#include "base/internal_fault.h"

namespace phpq::parser {

// The value a grammar action receives from a symbol that always yields a T
// (an intermediate record or a node completed in steps). A null or a node of
// another type means the grammar and its actions disagree: an internal
// fault under the one policy of base/internal_fault.h, which ends the parse
// with an "internal parser error" (or aborts in fuzz and sanitizer builds)
// instead of writing through a bad pointer.
template <class T>
T* Carrier(ast::Node* n) {
  if (n == nullptr || n->node_type != T::kType)
    base::RaiseInternalFault("grammar action received an unexpected value");
  return static_cast<T*>(n);
}

}  // namespace phpq::parser
