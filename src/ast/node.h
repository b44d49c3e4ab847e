#pragma once

#include <cstdint>

#include "lexer/list_view.h"
#include "lexer/token.h"

namespace phpq::ast {

using lexer::Position;
using lexer::Token;
using lexer::TokenList;

// The node types, in the order of the Visitor operations, followed by the
// parser's intermediate records; generated into ast/nodes.h.
enum class NodeType : uint16_t;

// Common head of every syntax-tree node and parser intermediate record. Node
// records are trivially destructible and live in the blocks of a NodeArena.
struct Node {
  // Named so that it cannot clash with a node field (several nodes have a `Type`).
  NodeType node_type;
  ::phpq::ast::Position Position;

  // Null when the node has no position (all four numbers 0).
  const ::phpq::ast::Position* GetPosition() const {
    const auto& p = Position;
    if (p.StartLine == 0 && p.EndLine == 0 && p.StartPos == 0 && p.EndPos == 0) return nullptr;
    return &Position;
  }
  ::phpq::ast::Position* GetPosition() {
    return const_cast<::phpq::ast::Position*>(static_cast<const Node*>(this)->GetPosition());
  }
};

using NodeList = lexer::ListView<Node*>;

}  // namespace phpq::ast
