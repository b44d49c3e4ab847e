#pragma once

#include <memory>

#include "ast/node.h"
#include "ast/nodes.h"
#include "ast/pools.h"
#include "ast/tree_storage.h"

namespace phpq::ast {

// Pools of the parser's intermediate records, one per record type, named
// after it (WrappedNode, SeparatedList, EnclosedList, EnclosedSeparatedList,
// TokenNode, NodeTokenNode). A record is dead once the rule that used it is
// reduced, so its storage is let go at the next Reset in both modes.
class LocalNodePools {
 public:
  LocalNodePools();
  LocalNodePools(const LocalNodePools&) = delete;
  LocalNodePools& operator=(const LocalNodePools&) = delete;
  LocalNodePools(LocalNodePools&&) = default;
  LocalNodePools& operator=(LocalNodePools&&) = default;

  void SetFreshMode(bool fresh);
  void Reset();

  template <class T>
  NodePool<T>& Pool();

#include "ast/local_pools_members.inc"

 private:
  std::unique_ptr<FreshArea> fresh_;
};

}  // namespace phpq::ast

#include "ast/local_pools_access.inc"
