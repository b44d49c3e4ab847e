#pragma once

namespace phpq::base {

// One level of a recursive walk, counted for as long as it lives: a walk
// checks TooDeep on entry and goes no deeper there, so that nesting beyond
// its limit ends the walk's descent instead of the thread's stack.
class DepthGuard {
 public:
  DepthGuard(int& depth, int limit) : depth_(depth), limit_(limit) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

  bool TooDeep() const { return depth_ > limit_; }

 private:
  int& depth_;
  const int limit_;
};

}  // namespace phpq::base
