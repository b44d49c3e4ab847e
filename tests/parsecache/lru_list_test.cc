/*
 * Drives LruList from a single thread and checks which keys Put and SetCapacity hand back as
 * pushed out, with Keys listing the newest first.
 */
#include "parsecache/lru_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phpq::parsecache {
namespace {

TEST(LruList, PutPushesOutLeastRecentlyUsed) {
  LruList<std::string> l(3);
  EXPECT_EQ(l.Put("a"), std::nullopt);
  EXPECT_EQ(l.Put("b"), std::nullopt);
  EXPECT_EQ(l.Put("c"), std::nullopt);
  // A present key moves to the front and never pushes anything out.
  EXPECT_EQ(l.Put("a"), std::nullopt);
  EXPECT_EQ(l.Len(), 3u);
  // Putting a again moved it ahead of c, so the order from the front was a, c, b and the new key
  // pushes out b, not a.
  EXPECT_EQ(l.Put("d"), "b");
  EXPECT_EQ(l.Keys(), (std::vector<std::string>{"d", "a", "c"}));
}

TEST(LruList, CapacityOneKeepsOnlyTheLastKey) {
  LruList<int> l(1);
  EXPECT_EQ(l.Put(1), std::nullopt);
  EXPECT_EQ(l.Put(2), 1);
  EXPECT_EQ(l.Put(3), 2);
  EXPECT_EQ(l.Put(3), std::nullopt);
  EXPECT_EQ(l.Len(), 1u);
}

TEST(LruList, SetCapacityReturnsOldestFirst) {
  LruList<int> l(10);
  for (int i = 1; i <= 5; ++i) l.Put(i);
  EXPECT_EQ(l.SetCapacity(2), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(l.Keys(), (std::vector<int>{5, 4}));
  // Zero counts as one.
  EXPECT_EQ(l.SetCapacity(0), (std::vector<int>{4}));
  EXPECT_EQ(l.Capacity(), 1u);
  EXPECT_EQ(LruList<int>(0).Capacity(), 1u);
}

TEST(LruList, RemoveKeepsListAndIndexTogether) {
  LruList<int> l(2);
  l.Put(1);
  l.Put(2);
  EXPECT_TRUE(l.Remove(1));
  EXPECT_FALSE(l.Remove(1));
  EXPECT_FALSE(l.Contains(1));
  // Only 2 is left, so 3 fits beside it; 4 then pushes out 2, which shows that the removed key no
  // longer takes up room.
  EXPECT_EQ(l.Put(3), std::nullopt);
  EXPECT_EQ(l.Put(4), 2);
}

}  // namespace
}  // namespace phpq::parsecache
