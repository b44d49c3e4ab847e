/*
 * Checks that pooled lists and maps are reused by comparing the raw pointer of an object before it
 * is put back with that of the next one taken. Objects must come back empty but with their
 * storage, and a returned list must drop its references to symbols.
 */
#include "symbols/pools.h"

#include <gtest/gtest.h>

namespace phpq::symbols {
namespace {

TEST(SymbolPoolsTest, ListsComeEmptyWithTheirCapacityAndPinNothing) {
  auto small = SmallSymbolLists().Get();
  EXPECT_TRUE(small->empty());
  EXPECT_GE(small->capacity(), 16u);
  EXPECT_GE(LargeSymbolLists().Get()->capacity(), 8192u);

  SymbolPtr s = Share(Symbol{});
  small->push_back(s);
  SymbolList* kept = small.get();
  SmallSymbolLists().Put(std::move(small));
  EXPECT_EQ(s.use_count(), 1);  // the pooled list let go of it
  auto again = SmallSymbolLists().Get();
  EXPECT_EQ(again.get(), kept);
  EXPECT_TRUE(again->empty());
  SmallSymbolLists().Put(std::move(again));
  SmallSymbolLists().Put(nullptr);
}

TEST(SymbolPoolsTest, ParamMapsAreTakenBackOnlyWhileSmall) {
  EXPECT_EQ(ParamMaps().MaxTableLength(), 128);
  auto m = ParamMaps().Get();
  ParamInfo a;
  a.name = "$a";
  m->Set("$a", a, true);
  ParamMap* kept = m.get();
  ParamMaps().Put(std::move(m));
  auto again = ParamMaps().Get();
  EXPECT_EQ(again.get(), kept);
  EXPECT_EQ(again->Len(), 0);

  // A hundred entries push the table past the limit of 128, so Put discards it and the next Get
  // starts at 32.
  for (int i = 0; i < 100; ++i) again->Set("$p" + std::to_string(i), ParamInfo{}, true);
  ASSERT_GT(again->TableLength(), 128u);
  ParamMaps().Put(std::move(again));
  auto fresh = ParamMaps().Get();  // the grown one was dropped
  EXPECT_EQ(fresh->TableLength(), 32u);
  ParamMaps().Put(std::move(fresh));
}

}  // namespace
}  // namespace phpq::symbols
