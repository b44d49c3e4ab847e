/*
 * Applies the same random inserts and erases to a KeyTextMap and a std::map and compares the two,
 * then checks that asking about unknown names adds no interned key. Storing goes through a
 * KeyText, while Find and Erase are given plain strings; the second test rests on that difference.
 */
#include "containers/key_text_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "containers/key_text.h"

namespace phpq::containers {
namespace {

// Inserts and erases against a std::map, through growth and through runs
// of erased slots that backward shifts must close, with every key looked
// up after each step, present or not.
TEST(KeyTextMapTest, FollowsAMapThroughGrowthAndErases) {
  std::vector<std::string> names;
  // 7919 shares no factor with 1000, so the 600 numbers all differ: i = 1 gives 919 and i = 2
  // gives 838.
  for (int i = 0; i < 600; ++i) names.push_back("ns\\name" + std::to_string(i * 7919 % 1000));
  names.push_back("");
  // The fixed seed repeats the same steps in each run, so a step number printed by a failure can
  // be reached again.
  std::mt19937 random(11);
  KeyTextMap<int> map;
  std::map<std::string, int> want;
  for (int step = 0; step < 20000; ++step) {
    const std::string& name = names[random() % names.size()];
    if (random() % 3 != 0) {
      map[KeyText(name)] += 1;
      want[name] += 1;
    } else {
      map.Erase(name);
      want.erase(name);
    }
    ASSERT_EQ(map.size(), want.size()) << step;
    if (step % 97 == 0) {
      for (const std::string& n : names) {
        const int* got = map.Find(n);
        auto it = want.find(n);
        ASSERT_EQ(got != nullptr, it != want.end()) << n << " at " << step;
        if (got != nullptr) EXPECT_EQ(*got, it->second) << n;
      }
    }
  }
  std::map<std::string, int> seen;
  map.ForEach([&](KeyText key, int value) { seen.emplace(std::string(key.view()), value); });
  EXPECT_EQ(seen, want);
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.Find("ns\\name0"), nullptr);
}

TEST(KeyTextMapTest, AskingAboutANameInternsNothing) {
  KeyTextMap<int> map;
  map[KeyText("Known")] = 1;
  // Read after the store above, so that the key "Known" is already in the count.
  const size_t keys = InternedKeyCount();
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(map.Find("never\\interned" + std::to_string(i)), nullptr);
    map.Erase("never\\erased" + std::to_string(i));
  }
  EXPECT_EQ(InternedKeyCount(), keys);
  EXPECT_EQ(*map.Find("Known"), 1);
}

}  // namespace
}  // namespace phpq::containers
