#pragma once

#include <cstdint>
#include <string_view>

#include "lexer/list_view.h"
#include "lexer/token.h"

namespace phpq::ast {

using lexer::Position;
using lexer::Token;
using lexer::TokenList;

// The node types, in the order of the Visitor operations, followed by the
// parser's intermediate records; generated into ast/nodes.h.
enum class NodeType : uint16_t;

class Visitor;

// Common head of every syntax-tree node and parser intermediate record. Node
// records are trivially destructible and live in the blocks of a NodeArena.
struct Node {
  // Named so that it cannot clash with a node field (several nodes have a `Type`).
  NodeType node_type;
  // TreeFacts bits the parser records on a Root about its whole tree; zero
  // (every other node, and a Root made elsewhere) claims nothing. It sits in
  // the head's padding and costs no room.
  uint8_t tree_facts;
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

  // Calls the Visitor operation of this node's type; nothing for an
  // intermediate record of the parser.
  void Accept(Visitor& v);
};

using NodeList = lexer::ListView<Node*>;

// Bits of Node::tree_facts.
enum TreeFacts : uint8_t {
  // No closure, arrow function or anonymous class anywhere in the tree, so
  // no expression holds a scope: walks after declarations and scopes may
  // pass expressions over.
  kNoScopeInExpressions = 1,
  // No call of a function named `define` or `class_alias` (as the last part
  // of its name, in any ASCII case) anywhere in the tree.
  kNoDefineOrAliasCall = 2,
};

// The type's name ("StmtWhile"); "?" for a value outside the enum.
std::string_view NodeTypeName(NodeType t);

namespace internal {
[[noreturn]] void BadCast(NodeType want, NodeType have);
}  // namespace internal

// The node as a T, or null when it is null or of another type.
template <class T>
T* As(Node* n) {
  return n != nullptr && n->node_type == T::kType ? static_cast<T*>(n) : nullptr;
}
template <class T>
const T* As(const Node* n) {
  return n != nullptr && n->node_type == T::kType ? static_cast<const T*>(n) : nullptr;
}

// The node as a T for a caller that knows its type: a node of another type
// is an internal fault (base/internal_fault.h: reported or aborting, as the
// build's policy says). Null stays null.
template <class T>
T* Cast(Node* n) {
  if (n != nullptr && n->node_type != T::kType) internal::BadCast(T::kType, n->node_type);
  return static_cast<T*>(n);
}
template <class T>
const T* Cast(const Node* n) {
  if (n != nullptr && n->node_type != T::kType) internal::BadCast(T::kType, n->node_type);
  return static_cast<const T*>(n);
}

}  // namespace phpq::ast
