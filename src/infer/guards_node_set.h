#pragma once

#include <cstddef>
#include <vector>

#include "ast/node.h"
#include "containers/pointer_set.h"

namespace phpq::infer {

// The nodes an existence check protects, each once, in the order the walk
// added them (the order tools print). The nodes live as long as their tree.
// The storage comes from this thread's free list and goes back to it,
// cleared, so warm runs allocate nothing.
class GuardedNodes {
 public:
  GuardedNodes();
  ~GuardedNodes();
  GuardedNodes(const GuardedNodes&) = delete;
  GuardedNodes& operator=(const GuardedNodes&) = delete;

  // True when the node was new; null is ignored.
  bool Add(const ast::Node* node) {
    if (node == nullptr || !storage_->members.Add(node)) return false;
    storage_->order.push_back(node);
    return true;
  }
  bool Contains(const ast::Node* node) const { return storage_->members.Contains(node); }
  const std::vector<const ast::Node*>& InOrder() const { return storage_->order; }
  size_t size() const { return storage_->order.size(); }
  bool empty() const { return storage_->order.empty(); }

  struct Storage {
    containers::PointerSet<const ast::Node> members{16};
    std::vector<const ast::Node*> order;
  };

 private:
  Storage* storage_;
};

}  // namespace phpq::infer
