#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "base/pool.h"

namespace phpq::base {
namespace {

TEST(PoolConcurrencyTest, ManyThreadsTakeAndReturn) {
  Pool<std::vector<int>> pool;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&pool, t] {
      for (int i = 0; i < 2000; ++i) {
        auto lease = pool.Take();
        lease->assign(4, t);
        ASSERT_EQ((*lease)[3], t);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_LE(pool.IdleCount(), 8u);
}

// With thread fronts: threads take and return at once, and objects given
// back by another thread than the one that took them (a lease handed over)
// land in that thread's front or the shared list, never twice.
TEST(PoolConcurrencyTest, ThreadFrontsWithLeasesHandedBetweenThreads) {
  static auto* pool =
      new Pool<std::vector<int>>([] { return std::make_unique<std::vector<int>>(); },
                                 [](std::vector<int>& v) {
                                   v.clear();
                                   return true;
                                 },
                                 std::numeric_limits<size_t>::max(), /*thread_front=*/4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) {
        auto lease = pool->Take();
        ASSERT_TRUE(lease->empty());
        lease->assign(4, t);
        // Every tenth one goes back from a thread of its own.
        if (i % 10 == 0) {
          std::thread([l = std::move(lease)]() mutable { l = {}; }).join();
          continue;
        }
        ASSERT_EQ((*lease)[3], t);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_LE(pool->IdleCount(), 8u);
}

}  // namespace
}  // namespace phpq::base
