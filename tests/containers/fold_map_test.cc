#include "containers/fold_map.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace phpq::containers {
namespace {

TEST(FoldMapTest, TableLengthsAndGrowthPoint) {
  for (int64_t capacity : {-1, 0, 1, 8}) EXPECT_EQ(FoldMap<int>(capacity).TableLength(), 16u);
  EXPECT_EQ(FoldMap<int>(9).TableLength(), 32u);

  FoldMap<int> m(8);
  for (int i = 0; i < 9; ++i) m.Set(std::string("k").append(std::to_string(i)), i, false);
  EXPECT_EQ(m.TableLength(), 16u);  // 8 of 16 is not past one half
  // The insertion that finds 9 entries grows, even when it only overwrites.
  m.Set("K0", 100, true);
  EXPECT_EQ(m.TableLength(), 32u);
  EXPECT_EQ(m.Len(), 9);
  EXPECT_EQ(*m.Get("k0"), 100);
}

TEST(FoldMapTest, KeysMatchWithoutRegardToCase) {
  FoldMap<int> m(4);
  EXPECT_TRUE(m.Set("Foo", 1, false));
  EXPECT_FALSE(m.Set("FOO", 2, false));
  EXPECT_FALSE(m.Set("foo", 3, true));
  EXPECT_EQ(m.Len(), 1);
  EXPECT_EQ(*m.Get("fOO"), 3);
  m.ForEach([](const std::string& key, int) { EXPECT_EQ(key, "Foo"); });  // first spelling kept

  const struct {
    const char* stored;
    const char* looked_up;
    bool found;
  } cases[] = {
      {"Straße", "STRASSE", false},  // simple folding does not expand ß
      {"ÉCOLE", "école", true},
      {"ſ", "s", true},  // long s folds to s though it lower-cases to itself
      {"ſ", "S", true},
      {"K", "k", true},                  // Kelvin sign
      {"Ω", "ω", true},                  // ohm sign
      {"ﬀ", "ff", false},                // only full folding expands ligatures
      {"a\xffz", "A\xfez", true},        // invalid bytes both read as U+FFFD
      {"a\xff", "a\xef\xbf\xbd", true},  // ... which is the encoded U+FFFD too
      {"ab", "abc", false},
      {"", "", true},
  };
  for (const auto& c : cases) {
    FoldMap<int> f(1);
    f.Set(c.stored, 1, false);
    EXPECT_EQ(f.Contains(c.looked_up), c.found) << c.stored << " / " << c.looked_up;
    if (c.found) {
      EXPECT_EQ(FoldHash(c.stored), FoldHash(c.looked_up)) << c.stored;
    }
  }
}

// Keys that fold equal must share their hash, or they would land in different
// slots and be stored twice.
TEST(FoldMapTest, KeysThatFoldEqualNeverDuplicate) {
  FoldMap<int> m(1);
  for (const char* k : {"s", "S", "ſ", "ſſ", "ss", "SS", "sſ"}) m.Set(k, 0, false);
  EXPECT_EQ(m.Len(), 2);
  EXPECT_TRUE(m.Delete("Sſ"));
  EXPECT_FALSE(m.Contains("ss"));
  EXPECT_TRUE(m.Contains("ſ"));
}

TEST(FoldMapTest, DeleteAddAllToCloneReset) {
  FoldMap<int> m(8);
  std::vector<std::string> keys;
  for (int i = 0; i < 12; ++i) keys.push_back(std::string("Name").append(std::to_string(i)));
  for (size_t i = 0; i < keys.size(); ++i) m.Set(keys[i], static_cast<int>(i), false);
  for (size_t i = 0; i < keys.size(); i += 2) EXPECT_TRUE(m.Delete(keys[i]));
  EXPECT_FALSE(m.Delete("name0"));
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(m.Contains(keys[i]), i % 2 == 1) << keys[i];

  FoldMap<int> other(2);
  other.Set("NAME1", -1, false);
  m.AddAllTo(&other, false);
  EXPECT_EQ(other.Len(), 6);
  EXPECT_EQ(*other.Get("name1"), -1);  // kept: no overwrite
  m.AddAllTo(&other, true);
  EXPECT_EQ(*other.Get("name1"), 1);
  FoldMap<int> absent;
  m.AddAllTo(&absent, true);
  EXPECT_TRUE(absent.IsAbsent());
  absent.AddAllTo(&other, true);
  EXPECT_EQ(other.Len(), 6);

  const FoldMap<int> copy = m.Clone();
  m.Reset();
  EXPECT_EQ(m.Len(), 0);
  EXPECT_EQ(m.TableLength(), 32u);
  EXPECT_FALSE(m.Contains("name1"));
  EXPECT_EQ(*copy.Get("name11"), 11);
}

TEST(FoldMapTest, AbsentMapReadsAsEmptyAndRefusesWrites) {
  const FoldMap<int> absent;
  EXPECT_EQ(absent.Len(), 0);
  EXPECT_FALSE(absent.Contains("a"));
  EXPECT_EQ(absent.Get("a"), nullptr);
  EXPECT_TRUE(absent.Clone().IsAbsent());
  EXPECT_DEATH(FoldMap<int>().Set("a", 1, false), "write into a FoldMap");
}

TEST(FoldMapTest, FromPlainMap) {
  const std::map<std::string, int> plain = {{"Alpha", 1}, {"ALPHA", 2}, {"beta", 3}};
  const FoldMap<int> m = FoldMapFrom<int>(plain);
  EXPECT_EQ(m.TableLength(), 16u);
  EXPECT_EQ(m.Len(), 2);
  const int alpha = *m.Get("alpha");
  EXPECT_TRUE(alpha == 1 || alpha == 2);
  EXPECT_EQ(*m.Get("BETA"), 3);
}

}  // namespace
}  // namespace phpq::containers
