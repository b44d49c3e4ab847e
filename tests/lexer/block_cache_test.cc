// The block cache behind token and tree storage: what it keeps, and that a
// block outlives the cache of the thread that took it.
#include "lexer/block_cache.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "lex_helpers.h"
#include "lexer/lexer.h"

namespace phpq::lexer {
namespace {

// On a thread of its own, whose cache starts empty.
TEST(BlockCacheThreadTest, KeepsPowersOfTwoForTheNextTake) {
  std::thread([] {
    struct Case {
      size_t bytes;
      bool kept;
    };
    const Case cases[] = {
        {1024, false}, {2048, true}, {8192, true}, {65536, true}, {131072, false}, {6000, false},
    };
    for (const Case& c : cases) {
      const size_t before = CachedBlockBytes();
      void* block = TakeBlock(c.bytes);
      GiveBlock(block, c.bytes);
      EXPECT_EQ(CachedBlockBytes() - before, c.kept ? c.bytes : 0) << c.bytes;
      void* again = TakeBlock(c.bytes);
      if (c.kept) {
        EXPECT_EQ(again, block) << c.bytes;
      }
      EXPECT_EQ(CachedBlockBytes(), before) << c.bytes;
      GiveBlock(again, c.bytes);
    }
    // The cache stops at its cap; the rest goes back to the allocator.
    std::vector<void*> many;
    for (int i = 0; i < 40; ++i) many.push_back(TakeBlock(65536));
    for (void* b : many) GiveBlock(b, 65536);
    EXPECT_LE(CachedBlockBytes(), kMaxCachedBlockBytes);
    EXPECT_GT(CachedBlockBytes(), kMaxCachedBlockBytes - 65536);
  }).join();
}

// What an idle thread keeps goes when the caches are emptied from another
// thread; the thread's cache keeps working afterwards.
TEST(BlockCacheThreadTest, EmptyingReachesTheCachesOfOtherThreads) {
  std::latch kept(1), emptied(1);
  size_t before = 0, after = 0, again = 0;
  std::thread idle([&] {
    for (size_t bytes : {2048, 65536}) GiveBlock(TakeBlock(bytes), bytes);
    before = CachedBlockBytes();
    kept.count_down();
    emptied.wait();
    after = CachedBlockBytes();
    GiveBlock(TakeBlock(8192), 8192);
    again = CachedBlockBytes();
  });
  kept.wait();
  EmptyBlockCaches();
  emptied.count_down();
  idle.join();
  EXPECT_EQ(before, 2048u + 65536u);
  EXPECT_EQ(after, 0u);
  EXPECT_EQ(again, 8192u);
}

TEST(BlockCacheTest, RecycledBlocksComeBackZeroed) {
  {
    BlockPtr<Token*> dirty = TakeZeroedBlock<Token*>(512);
    for (size_t i = 0; i < 512; ++i) dirty[i] = reinterpret_cast<Token*>(i + 1);
  }
  BlockPtr<Token*> clean = TakeZeroedBlock<Token*>(512);
  for (size_t i = 0; i < 512; ++i) EXPECT_EQ(clean[i], nullptr) << i;
}

// Fresh-mode tokens taken on a thread that has ended are still intact, and
// dropping them afterwards frees rather than caches (ASan checks both).
TEST(BlockCacheThreadTest, StorageOutlivesTheThreadThatMadeIt) {
  std::string text = "<?php ";
  for (int i = 0; i < 2000; ++i) text += "/* c */ $v" + std::to_string(i) + " = 1;\n";
  std::vector<Token*> tokens;
  TokenStorage kept;
  std::thread([&] {
    // Made before the thread's cache, so destroyed after it at thread exit.
    thread_local TokenStorage late;
    Lexer lx;
    tokens = testing::LexAll(lx, text, 0, true);
    kept = lx.TakeStorage();
    testing::LexAll(lx, text, 0, true);
    late = lx.TakeStorage();
  }).join();
  ASSERT_GT(tokens.size(), 8000u);
  EXPECT_EQ(tokens[0]->Value, "$v0");
  EXPECT_EQ(tokens[0]->FreeFloating[1]->Value, "/* c */");
  EXPECT_EQ(tokens[tokens.size() - 2]->Value, ";");
  kept = TokenStorage{};
}

}  // namespace
}  // namespace phpq::lexer
