#include "containers/sorted_ids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace phpq::containers {
namespace {

std::vector<uint32_t> Ids(const SortedIds& ids) { return {ids.begin(), ids.end()}; }

// Inserts and erases against a std::set, through every form the list takes
// (empty, one number in place, a block that grows and shrinks back), with
// the extreme numbers among them.
TEST(SortedIdsTest, FollowsASetThroughEveryForm) {
  std::mt19937 random(7);
  const std::vector<uint32_t> pool = {0, 1, 2, 3, 5, 8, 13, 1000, UINT32_MAX - 1, UINT32_MAX};
  SortedIds ids;
  std::set<uint32_t> want;
  for (int step = 0; step < 5000; ++step) {
    const uint32_t id = pool[random() % pool.size()];
    // Erase more often than insert once the list is long, so it goes back
    // down to one number and to none again and again.
    const bool insert = random() % (want.size() + 2) < 2;
    if (insert) {
      EXPECT_EQ(ids.Insert(id), want.insert(id).second) << step;
    } else {
      EXPECT_EQ(ids.Erase(id), want.erase(id) == 1) << step;
    }
    ASSERT_EQ(Ids(ids), std::vector<uint32_t>(want.begin(), want.end())) << step;
    ASSERT_EQ(ids.size(), want.size());
    ASSERT_EQ(ids.empty(), want.empty());
    EXPECT_EQ(ids.Contains(id), want.contains(id));
  }
}

TEST(SortedIdsTest, MovesLeaveTheSourceEmpty) {
  for (const std::vector<uint32_t>& numbers :
       {std::vector<uint32_t>{}, {0}, {UINT32_MAX}, {4, 2}, {9, 1, 5, 3, 7, 2}}) {
    SortedIds a;
    for (uint32_t n : numbers) a.Insert(n);
    const std::vector<uint32_t> held = Ids(a);
    SortedIds b(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(Ids(b), held);
    SortedIds c;
    c.Insert(42);
    c = std::move(b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(Ids(c), held);
  }
}

}  // namespace
}  // namespace phpq::containers
