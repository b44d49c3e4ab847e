#pragma once

// One deep recursion on a thread of its own: a tool's analysis of a single
// file may walk a tree far deeper than a pool worker's stack holds. Defined
// beside the thread counters (executor.cc).

#include <cstddef>
#include <functional>

namespace phpq::base {

// Runs `fn` on a new thread with a stack of `stack_bytes`, counted in
// SchedulerThreads(), and waits for it; on the calling thread when no such
// thread can start.
void RunOnLargeStack(size_t stack_bytes, const std::function<void()>& fn);

}  // namespace phpq::base
