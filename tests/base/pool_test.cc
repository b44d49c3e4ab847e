#include "base/pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phpq::base {
namespace {

TEST(PoolTest, LeaseReturnsOnScopeExitAndTheObjectIsReused) {
  int made = 0;
  Pool<std::string> pool(
      [&] {
        ++made;
        return std::make_unique<std::string>();
      },
      [](std::string& s) {
        s.clear();
        return true;
      });
  const std::string* first = nullptr;
  {
    auto lease = pool.Take();
    lease->append("used");
    first = lease.get();
  }
  EXPECT_EQ(pool.IdleCount(), 1u);
  auto again = pool.Take();
  EXPECT_EQ(again.get(), first);
  EXPECT_TRUE(again->empty());  // recycled before reuse
  EXPECT_EQ(made, 1);
}

TEST(PoolTest, RecyclerMayRefuseAndIdleCountIsCapped) {
  Pool<std::vector<int>> pool([] { return std::make_unique<std::vector<int>>(); },
                              [](std::vector<int>& v) {
                                const bool keep = v.capacity() <= 16;
                                v.clear();
                                return keep;
                              },
                              /*max_idle=*/2);
  {
    auto big = pool.Take();
    big->resize(100);
  }
  EXPECT_EQ(pool.IdleCount(), 0u);  // grew too big to keep
  { auto a = pool.Take(), b = pool.Take(), c = pool.Take(); }
  EXPECT_EQ(pool.IdleCount(), 2u);
}

TEST(PoolTest, ReleaseAndMoveKeepOneOwner) {
  Pool<int> pool;
  auto lease = pool.Take();
  auto moved = std::move(lease);
  EXPECT_FALSE(lease);
  std::unique_ptr<int> kept = moved.Release();
  EXPECT_NE(kept, nullptr);
  EXPECT_FALSE(moved);
  EXPECT_EQ(pool.IdleCount(), 0u);
  pool.Put(std::move(kept));
  EXPECT_EQ(pool.IdleCount(), 1u);
}

}  // namespace
}  // namespace phpq::base
