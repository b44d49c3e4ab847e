#pragma once

// Types of `get` hooks with an expression body, from type inference, so
// that reading a hooked property has a type.

#include <string_view>

#include "ast/node.h"
#include "types/type.h"

namespace phpq::symbols {

class SymbolIndex;

// The inferred type of an expression; type inference implements it over
// its graph. The unknown type (or none) when it has nothing for the node.
class VertexTyper {
 public:
  virtual ~VertexTyper() = default;
  virtual types::Type TypeOfVertex(const ast::Node* expression) const = 0;
};

// The property's variable name without its "$"; empty when it has no
// plain variable.
std::string_view PropertyVarName(const ast::Node* property);

// Fills body_type of the file's `get` hooks with an expression body. The
// indexed Symbols are never written: typed copies replace them.
void TypePropertyHookBodies(std::string_view file, const ast::Node* root, const VertexTyper* typer,
                            SymbolIndex* index);

}  // namespace phpq::symbols
