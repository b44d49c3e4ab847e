#include "base/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>
#include <thread>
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

// Counts the objects alive, to see when a thread's front frees its own.
struct Counted {
  static inline std::atomic<int> alive{0};
  int value = 0;
  Counted() { ++alive; }
  ~Counted() { --alive; }
};

TEST(PoolTest, ThreadFrontKeepsAThreadsObjectsForItAndFreesThemWhenItEnds) {
  static auto* pool = new Pool<Counted>([] { return std::make_unique<Counted>(); },
                                        [](Counted& c) {
                                          const bool keep =
                                              c.value >= 0;  // a negative value is refused
                                          c.value = 0;
                                          return keep;
                                        },
                                        std::numeric_limits<size_t>::max(), /*thread_front=*/2);
  const int before = Counted::alive.load();
  const Counted* mine = nullptr;
  {
    auto lease = pool->Take();
    lease->value = 7;
    mine = lease.get();
  }
  EXPECT_EQ(pool->IdleCount(), 0u);  // in this thread's front, not the shared list
  {
    auto again = pool->Take();
    EXPECT_EQ(again.get(), mine);
    EXPECT_EQ(again->value, 0);  // recycled on the way back
  }
  // Another thread does not see this thread's front: it makes its own, and
  // its front's objects go when it ends.
  std::thread other([&] {
    auto a = pool->Take();
    EXPECT_NE(a.get(), mine);
  });
  other.join();
  EXPECT_EQ(Counted::alive.load(), before + 1);
  // Past the front's room, objects go to the shared list; a refused one is
  // dropped.
  {
    auto a = pool->Take(), b = pool->Take(), c = pool->Take(), d = pool->Take();
    d->value = -1;
  }
  EXPECT_EQ(pool->IdleCount(), 1u);
  EXPECT_EQ(Counted::alive.load(), before + 3);
  // A thread that finds its front empty takes from the shared list.
  std::thread taker([&] {
    auto a = pool->Take();
    EXPECT_EQ(pool->IdleCount(), 0u);
  });
  taker.join();
  EXPECT_EQ(Counted::alive.load(), before + 2);
}

}  // namespace
}  // namespace phpq::base
