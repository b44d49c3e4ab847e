/*
 * Checks how the map pools take maps back, clear them and hand them out again, and at which table
 * size they drop one. A map leaves a pool as a unique_ptr from Get and returns through Put, so
 * reuse shows as the same address or the same grown table. The last tests cover maps passing from
 * one thread to another and the sizes of the shared pools.
 */
#include "containers/pools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace phpq::containers {
namespace {

TEST(MapPoolTest, ReusesClearedMapsAndDropsOversizeOnes) {
  MapPool<int64_t, int> pool(4);  // tables of 8, kept up to 32 slots
  EXPECT_EQ(pool.MaxTableLength(), 32);
  auto m = pool.Get();
  EXPECT_EQ(m->TableLength(), 8u);
  m->Set(1, 1, false);
  HashMap<int64_t, int>* const first = m.get();
  pool.Put(std::move(m));
  auto again = pool.Get();
  EXPECT_EQ(again.get(), first);  // reused ...
  EXPECT_EQ(again->Len(), 0);     // ... and cleared
  // Sixteen entries fill half of 32 slots, the most this table takes before it grows.
  for (int i = 0; i < 16; ++i) again->Set(i, i, false);
  EXPECT_EQ(again->TableLength(), 32u);
  pool.Put(std::move(again));  // exactly at the limit: kept
  auto kept = pool.Get();
  EXPECT_EQ(kept.get(), first);
  // The seventeenth entry doubles the table to 64 slots, which is over the limit of 32.
  for (int i = 0; i < 17; ++i) kept->Set(i, i, false);
  EXPECT_EQ(kept->TableLength(), 64u);
  pool.Put(std::move(kept));  // past the limit: dropped
  // Judged by its table length and not by its address, because the allocator may give a freed
  // address out again.
  auto fresh = pool.Get();
  EXPECT_EQ(fresh->TableLength(), 8u);
  pool.Put(nullptr);
}

TEST(MapPoolTest, CapacityZeroKeepsMapsOfAnySize) {
  MapPool<int64_t, int> pool(0);
  EXPECT_EQ(pool.MaxTableLength(), 0);
  EXPECT_EQ((MapPool<int64_t, int>(-5).MaxTableLength()), 0);
  EXPECT_EQ((MapPool<int64_t, int>(16).MaxTableLength()), 128);
  // The limit is eight times the capacity, as 16 gives 128. Here that product would not fit in an
  // int64_t, so the limit stops at INT64_MAX.
  EXPECT_EQ((MapPool<int64_t, int>(INT64_MAX).MaxTableLength()), INT64_MAX);
  auto m = pool.Get();
  EXPECT_EQ(m->TableLength(), 2u);
  for (int i = 0; i < 1000; ++i) m->Set(i, i, false);
  const size_t big = m->TableLength();
  pool.Put(std::move(m));
  auto again = pool.Get();
  EXPECT_EQ(again->TableLength(), big);
  EXPECT_EQ(again->Len(), 0);
}

TEST(FoldMapPoolTest, KeepsEverySize) {
  FoldMapPool<int> pool(8);
  auto m = pool.Get();
  for (int i = 0; i < 500; ++i) m->Set(std::string("k").append(std::to_string(i)), i, false);
  const size_t big = m->TableLength();
  pool.Put(std::move(m));
  auto again = pool.Get();
  EXPECT_EQ(again->TableLength(), big);
  EXPECT_EQ(again->Len(), 0);

  PointerSetPool<int> sets(1);
  auto s = sets.Get();
  std::vector<int> objects(100);
  for (int& o : objects) s->Add(&o);
  sets.Put(std::move(s));
  EXPECT_EQ(sets.Get()->Len(), 0);
}

TEST(MapPoolTest, ThreadsShareWhatTheirFrontsCannotKeep) {
  MapPool<int64_t, int> pool(4);
  std::vector<std::unique_ptr<HashMap<int64_t, int>>> taken;
  std::vector<const HashMap<int64_t, int>*> addresses;
  // All 64 maps are held at once, so the pool has to make 64 different ones.
  for (int i = 0; i < 64; ++i) {
    taken.push_back(pool.Get());
    taken.back()->Set(i, i, false);
    addresses.push_back(taken.back().get());
  }
  for (auto& m : taken) pool.Put(std::move(m));
  // This thread keeps a few of them; another thread gets the rest back,
  // cleared, before the pool makes any new one.
  std::thread([&] {
    int reused = 0;
    for (int i = 0; i < 32; ++i) {
      auto m = pool.Get();
      EXPECT_EQ(m->Len(), 0);
      if (std::find(addresses.begin(), addresses.end(), m.get()) != addresses.end()) ++reused;
      // Held, not put back, so that each later Get has to find another map and the count means 32
      // different ones.
      taken.push_back(std::move(m));
    }
    EXPECT_EQ(reused, 32);
  }).join();
  // And this thread's own front hands its maps back first.
  auto own = pool.Get();
  EXPECT_NE(std::find(addresses.begin(), addresses.end(), own.get()), addresses.end());
  EXPECT_EQ(own->Len(), 0);
}

TEST(SharedPoolsTest, SizesOfTheFourPools) {
  const struct {
    MapPool<std::string_view, Empty>* pool;
    size_t table;
    int64_t max;
  } cases[] = {{&SmallStringSets(), 32, 128}, {&LargeStringSets(), 256, 1024}};
  for (const auto& c : cases) {
    // Each map is put back after the check, because these pools are shared by the whole process.
    auto m = c.pool->Get();
    EXPECT_EQ(m->TableLength(), c.table);
    EXPECT_EQ(c.pool->MaxTableLength(), c.max);
    c.pool->Put(std::move(m));
  }
  auto counter = StringCounters().Get();
  EXPECT_EQ(counter->TableLength(), 16u);
  EXPECT_EQ(StringCounters().MaxTableLength(), 64);
  StringCounters().Put(std::move(counter));
  auto fold = FoldStringSets().Get();
  EXPECT_EQ(fold->TableLength(), 16u);
  FoldStringSets().Put(std::move(fold));
}

}  // namespace
}  // namespace phpq::containers
