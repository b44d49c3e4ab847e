// The block pool behind token and tree storage: what it keeps, that blocks
// cross threads, and that a block outlives the thread that took it.
#include "lexer/block_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lex_helpers.h"
#include "lexer/lexer.h"

namespace phpq::lexer {
namespace {

// Which sizes the pool keeps, and that a block given back on one thread is
// the next one of its class taken on another.
TEST(BlockCacheThreadTest, KeepsBlocksOfEveryClassForTheNextTakeOnAnyThread) {
  struct Case {
    size_t bytes;
    size_t kept;  // bytes the pool holds once the block is back
  };
  const Case cases[] = {
      {1024, 0},
      {2048, 4096},
      {4096, 4096},
      {6000, 8192},
      {65536, 65536},
      {100000, 131072},
      {size_t{1} << 20, size_t{1} << 20},
      {kMaxPooledBlockBytes, kMaxPooledBlockBytes},
      {kMaxPooledBlockBytes + 1, 0},
  };
  // What earlier tests left free would make the pool give back what a case
  // gives (see the trim below).
  EmptyBlockCaches();
  for (const Case& c : cases) {
    void* block = TakeBlock(c.bytes);
    std::memset(block, 0x5a, c.bytes);
    const size_t before = CachedBlockBytes();
    std::thread([&] { GiveBlock(block, c.bytes); }).join();
    EXPECT_EQ(CachedBlockBytes() - before, c.kept) << c.bytes;
    void* again = nullptr;
    std::thread([&] { again = TakeBlock(c.bytes); }).join();
    if (c.kept != 0) {
      EXPECT_EQ(again, block) << c.bytes;
    }
    EXPECT_EQ(CachedBlockBytes(), before) << c.bytes;
    GiveBlock(again, c.bytes);
  }
}

// Emptying gives the free blocks' pages back; the blocks stay in the pool and
// serve the next takes, which find them mapped and usable.
TEST(BlockCacheThreadTest, EmptyingKeepsTheBlocksButNotTheirPages) {
  std::vector<void*> blocks;
  for (int i = 0; i < 8; ++i) {
    blocks.push_back(TakeBlock(65536));
    std::memset(blocks.back(), 0x5a, 65536);
  }
  for (void* b : blocks) GiveBlock(b, 65536);
  EXPECT_GE(CachedBlockBytes(), 8u * 65536);
  std::thread([] { EmptyBlockCaches(); }).join();
  EXPECT_EQ(CachedBlockBytes(), 0u);
  std::vector<void*> again;
  for (int i = 0; i < 8; ++i) {
    again.push_back(TakeBlock(65536));
    std::memset(again.back(), 0x33, 65536);
  }
  std::sort(blocks.begin(), blocks.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, blocks);
  for (void* b : again) GiveBlock(b, 65536);
}

// Once the free blocks far outnumber those out, the oldest give their pages
// back; they still serve the next takes, so the pool maps nothing new.
TEST(BlockCacheTest, KeepsOnlySomeSlackBeyondTheBlocksOut) {
  constexpr size_t kBytes = size_t{1} << 20;  // past the threads' fronts
  constexpr int kBlocks = 48;
  EmptyBlockCaches();
  std::vector<void*> blocks;
  for (int i = 0; i < kBlocks; ++i) {
    blocks.push_back(TakeBlock(kBytes));
    std::memset(blocks.back(), 0x5a, kBytes);
  }
  for (void* b : blocks) GiveBlock(b, kBytes);
  EXPECT_LE(CachedBlockBytes(), kBlockTrimSlackBytes + 4 * kBytes);
  EXPECT_GE(CachedBlockBytes(), kBlockTrimSlackBytes - kBytes);
  std::vector<void*> again;
  for (int i = 0; i < kBlocks; ++i) {
    again.push_back(TakeBlock(kBytes));
    std::memset(again.back(), 0x33, kBytes);
  }
  std::sort(blocks.begin(), blocks.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, blocks);
  for (void* b : again) GiveBlock(b, kBytes);
}

TEST(BlockCacheTest, RecycledBlocksComeBackZeroed) {
  {
    BlockPtr<Token*> dirty = TakeZeroedBlock<Token*>(512);
    for (size_t i = 0; i < 512; ++i) dirty[i] = reinterpret_cast<Token*>(i + 1);
  }
  BlockPtr<Token*> clean = TakeZeroedBlock<Token*>(512);
  for (size_t i = 0; i < 512; ++i) EXPECT_EQ(clean[i], nullptr) << i;
}

// Fresh-mode tokens taken on a thread that has ended are still intact, also
// when dropped during that thread's exit (ASan checks both).
TEST(BlockCacheThreadTest, StorageOutlivesTheThreadThatMadeIt) {
  std::string text = "<?php ";
  for (int i = 0; i < 2000; ++i) text += "/* c */ $v" + std::to_string(i) + " = 1;\n";
  std::vector<Token*> tokens;
  TokenStorage kept;
  std::thread([&] {
    // Dropped at thread exit.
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
