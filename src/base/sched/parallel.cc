/*
 * A shared counter spreads a loop over the caller and pool helpers. The caller drains it too, so
 * it needs no free worker. It then closes the loop to late helpers and waits for those already
 * inside.
 */
#include "base/sched/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace phpq::base {

namespace {

// Shared with helpers that may start after the loop returned: they see it
// finished and leave without touching the task.
struct Loop {
  explicit Loop(size_t n, const std::function<void(size_t)>* fn) : count(n), task(fn) {}

  void Drain() {
    for (size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
         i = next.fetch_add(1, std::memory_order_relaxed)) {
      (*task)(i);
    }
  }

  const size_t count;
  const std::function<void(size_t)>* const task;
  std::atomic<size_t> next{0};
  std::mutex mu;
  std::condition_variable cv;
  size_t inside = 0;  // helpers in Drain
  bool finished = false;
};

}  // namespace

void ParallelFor(size_t count, const std::function<void(size_t)>& task) {
  if (count == 0) return;
  Executor& executor = Executor::Current() != nullptr ? *Executor::Current() : Executor::Default();
  // The caller counts as one: 3 items with 8 workers give min(3, 8) - 1 = 2 helpers.
  const size_t helpers = std::min(count, static_cast<size_t>(executor.Workers())) - 1;
  if (helpers == 0) {
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  const auto loop = std::make_shared<Loop>(count, &task);
  const Lane lane = Executor::CurrentLane(Lane::kIndexing);
  for (size_t h = 0; h < helpers; ++h) {
    executor.Post(lane, [loop] {
      {
        std::lock_guard lock(loop->mu);
        if (loop->finished) return;
        ++loop->inside;
      }
      loop->Drain();
      std::lock_guard lock(loop->mu);
      if (--loop->inside == 0) loop->cv.notify_all();
    });
  }
  loop->Drain();
  std::unique_lock lock(loop->mu);
  // All indexes are claimed now, but helpers may still be running theirs. Setting finished under
  // the mutex that guards inside lets no further helper in, so task is not used after the return.
  loop->finished = true;
  loop->cv.wait(lock, [&] { return loop->inside == 0; });
}

}  // namespace phpq::base
