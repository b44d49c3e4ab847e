#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <mutex>
#include <thread>

#include "lsp/task_pool.h"

namespace phpq::lsp {
namespace {

// Past the cap tasks queue, and every queued one runs once a running one
// ends; Join runs what is queued, and a Post after it runs inline.
TEST(TaskPoolTest, RunsUpToItsCapAtOnceAndQueuesTheRest) {
  TaskPool pool(3);
  std::mutex mu;
  int running = 0;
  int most = 0;
  std::atomic<int> done = 0;
  std::latch three_started(3);
  std::latch release(1);
  for (int i = 0; i < 8; ++i) {
    pool.Post([&] {
      {
        std::lock_guard lock(mu);
        most = std::max(most, ++running);
      }
      if (done.load() == 0) three_started.count_down();
      release.wait();
      {
        std::lock_guard lock(mu);
        --running;
      }
      ++done;
    });
  }
  // Three start at once though none has ended: the pool grows to its cap.
  three_started.wait();
  release.count_down();
  pool.Join();
  EXPECT_EQ(done.load(), 8);
  EXPECT_EQ(most, 3);
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ran_on;
  pool.Post([&] { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, caller);
}

}  // namespace
}  // namespace phpq::lsp
