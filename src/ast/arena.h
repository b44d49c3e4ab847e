#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "ast/node.h"
#include "ast/nodes.h"
#include "ast/pools.h"
#include "ast/tree_storage.h"

namespace phpq::ast {

// Where the records and lists of one parse come from: two list pools and one
// node pool per node type, named after it. In reuse mode (the default) a tree
// is valid until the next Reset and a repeated parse allocates nothing once
// the pools have learned their sizes. In fresh mode every record and list is
// an allocation of its own in this cycle's TreeStorage; whoever holds that
// storage (FreshStorage) keeps the tree valid after the arena moves on.
class NodeArena {
 public:
  NodeArena();
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;
  NodeArena(NodeArena&&) = default;
  NodeArena& operator=(NodeArena&&) = default;

  // Switches every pool whose mode differs; those forget what they learned.
  void SetFreshMode(bool fresh);
  bool FreshMode() const { return NodeLists.Fresh(); }

  // Rewinds all pools: NodeLists, TokenLists, then the node pools in order.
  // In fresh mode the arena lets go of the cycle's storage.
  void Reset();

  // Fresh mode: the storage of everything allocated since the last Reset
  // (records, lists, byte strings). Hold it as long as the tree is used.
  std::shared_ptr<TreeStorage> FreshStorage() { return fresh_->Share(); }

  // List operations of the grammar actions.
  NodeList CopyNodeList(NodeList list);
  // Inline: one-item lists are the most common lists of all.
  NodeList NewNodeList1(::phpq::ast::Node* n) { return NodeLists.MakeOne(n); }
  NodeList NewNodeList2(::phpq::ast::Node* a, ::phpq::ast::Node* b);
  NodeList AppendNode(NodeList list, ::phpq::ast::Node* n) { return NodeLists.Append(list, n); }
  TokenList NewTokenList1(::phpq::ast::Token* t) { return TokenLists.MakeOne(t); }
  TokenList AppendToken(TokenList list, ::phpq::ast::Token* t) {
    return TokenLists.Append(list, t);
  }

  // A byte string of a followed by b that lives as long as the tree (for the
  // rare node Value that is not a view of one token).
  std::string_view NewBytes(std::string_view a, std::string_view b);

  template <class T>
  NodePool<T>& Pool();

  ListPool<::phpq::ast::Node*> NodeLists;
  ListPool<::phpq::ast::Token*> TokenLists;

#include "ast/arena_members.inc"

 private:
  // On the heap so that the pools' pointers to it survive a move.
  std::unique_ptr<FreshArea> fresh_;
  // Byte strings of reuse mode, rewound at Reset.
  std::unique_ptr<TreeStorage> bytes_;
};

}  // namespace phpq::ast

#include "ast/arena_pool_access.inc"
