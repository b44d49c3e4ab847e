#include <gtest/gtest.h>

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

}  // namespace
}  // namespace phpq::base
