#pragma once

#include <stdexcept>

#include "ast/node.h"

namespace phpq::parser {

// The value a grammar action receives from a symbol that always yields a T
// (an intermediate record or a node completed in steps). A null or a node of
// another type means the grammar and its actions disagree: the parse is
// ended by the driver, which catches this, instead of writing through a bad
// pointer.
template <class T>
T* Carrier(ast::Node* n) {
  if (n == nullptr || n->node_type != T::kType)
    throw std::logic_error("grammar action received an unexpected value");
  return static_cast<T*>(n);
}

}  // namespace phpq::parser
