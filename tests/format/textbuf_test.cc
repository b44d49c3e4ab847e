/*
 * Checks the formatter's text buffers and the pools that reuse buffers, lists and name sets. The
 * pool tests hand back one small and one oversized object and read IdleCount() to see which was
 * kept. The last test covers the debug switch's value.
 */
#include <gtest/gtest.h>

#include "format/textbuf/pools.h"

namespace phpq::format {
namespace {

TEST(TextBufferTest, WritesTruncatesAndCopies) {
  TextBuffer b = NewTextBuffer(16);
  EXPECT_EQ(b.Write("abc"), 3u);
  EXPECT_EQ(b.WriteString("de"), 2u);
  b.WriteByte('f');
  EXPECT_EQ(b.Bytes(), "abcdef");
  const std::string copy = b.String();
  b.Truncate(10);  // beyond the content: unchanged
  EXPECT_EQ(b.Bytes(), "abcdef");
  b.Truncate(2);
  EXPECT_EQ(b.Bytes(), "ab");
  EXPECT_EQ(copy, "abcdef");  // a copy, not a view
  b.Truncate(-1);
  EXPECT_EQ(b.Len(), 0u);
  b.WriteString("xyz");
  b.Reset();
  EXPECT_EQ(b.Len(), 0u);
  EXPECT_GE(b.Capacity(), 16u);
}

TEST(BufferPoolTest, ReturnsEmptyBuffersAndDropsOversized) {
  BufferPool pool(1024, 65536);
  {
    // The lease returns its buffer when the scope closes, which is why one is idle below.
    auto lease = pool.Take();
    lease->WriteString("left over");
  }
  ASSERT_EQ(pool.IdleCount(), 1u);
  {
    // Taking the idle buffer brings the count to 0; 70000 bytes exceed the limit of 65536, so it
    // stays 0.
    auto lease = pool.Take();
    EXPECT_EQ(lease->Len(), 0u);
    lease->Write(std::string(70000, 'x'));
  }
  EXPECT_EQ(pool.IdleCount(), 0u);  // grew past the keep limit: dropped
  auto fresh = pool.Get();
  EXPECT_EQ(fresh->Len(), 0u);
  EXPECT_GE(fresh->Capacity(), 1024u);
  EXPECT_LT(fresh->Capacity(), 70000u);
  EXPECT_EQ(DefaultBufferPool().KeepLimit(), 65536u);
  EXPECT_EQ(FormatterBufferPool().InitialCapacity(), 8192u);
  EXPECT_EQ(FormatterBufferPool().KeepLimit(), size_t{1} << 30);
}

TEST(TypedPoolTest, KeepsListsUpTo65536Entries) {
  auto pool = NewTypedPool<int64_t>(16);
  auto small = pool->Get();
  EXPECT_GE(small->capacity(), 16u);
  small->reserve(65536);
  small->push_back(7);
  pool->Put(std::move(small));
  ASSERT_EQ(pool->IdleCount(), 1u);
  // This list is not put back, so the pool is empty again before the big one arrives.
  EXPECT_TRUE(pool->Get()->empty());
  auto big = std::make_unique<std::vector<int64_t>>();
  // The list has no entries: capacity alone, one past the limit, gets it dropped.
  big->reserve(65537);
  pool->Put(std::move(big));
  EXPECT_EQ(pool->IdleCount(), 0u);
}

TEST(NamePoolTest, SetsBeyondTheSlotLimitAreDropped) {
  SetPool& pool = FormatterStringSetPool();
  auto set = pool.Get();
  EXPECT_EQ(set->TableLength(), 32u);  // sized for 16 names
  for (int i = 0; i < 100; ++i) set->Set("n" + std::to_string(i), {}, false);
  // The pool is shared, so counts are compared with this reading and not with fixed numbers.
  const size_t idle = pool.IdleCount();
  pool.Put(std::move(set));
  EXPECT_EQ(pool.IdleCount(), idle);
  auto kept = pool.Get();
  kept->Set("a", {}, false);
  pool.Put(std::move(kept));
  EXPECT_EQ(pool.IdleCount(), idle + 1);
  EXPECT_EQ(pool.Get()->Len(), 0);
}

TEST(FormatterDebugTest, AnyNonEmptyValueSwitchesTracesOn) {
  EXPECT_FALSE(DebugSwitchValue(nullptr));
  EXPECT_FALSE(DebugSwitchValue(""));
  EXPECT_TRUE(DebugSwitchValue("0"));
  EXPECT_TRUE(DebugSwitchValue("1"));
}

}  // namespace
}  // namespace phpq::format
