/*
 * Lends node stacks from a free list per thread: the constructor takes the last one or makes one,
 * the destructor empties and returns it.
 */
#include "infer/subtree_walk.h"

#include <memory>

namespace phpq::infer::internal {
namespace {

constexpr size_t kMaxKeptStack = 65536;

std::vector<std::unique_ptr<std::vector<const ast::Node*>>>& FreeStacks() {
  thread_local std::vector<std::unique_ptr<std::vector<const ast::Node*>>> free;
  return free;
}

}  // namespace

NodeStack::NodeStack() {
  auto& free = FreeStacks();
  if (free.empty()) {
    stack_ = new std::vector<const ast::Node*>();
  } else {
    stack_ = free.back().release();
    free.pop_back();
  }
}

NodeStack::~NodeStack() {
  // Capacity counts pointers, not bytes; a stack grown larger is freed, not hoarded.
  if (stack_->capacity() > kMaxKeptStack) {
    delete stack_;
    return;
  }
  stack_->clear();
  FreeStacks().emplace_back(stack_);
}

}  // namespace phpq::infer::internal
