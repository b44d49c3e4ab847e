#pragma once

#include <cstddef>
#include <vector>

#include "ast/node.h"
#include "containers/pointer_set.h"

namespace phpq::infer {

// The nodes an existence check protects, each once, in the order the walk
// added them (the order tools print). The nodes live as long as their tree.
class GuardedNodes {
 public:
  GuardedNodes() : members_(16) {}

  // True when the node was new; null is ignored.
  bool Add(const ast::Node* node) {
    if (node == nullptr || !members_.Add(node)) return false;
    order_.push_back(node);
    return true;
  }
  bool Contains(const ast::Node* node) const { return members_.Contains(node); }
  const std::vector<const ast::Node*>& InOrder() const { return order_; }
  size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }

 private:
  containers::PointerSet<const ast::Node> members_;
  std::vector<const ast::Node*> order_;
};

}  // namespace phpq::infer
