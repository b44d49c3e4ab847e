// The block policy of the token pool and the storage modes of the lexer.
#include "lexer/token_pool.h"

#include <gtest/gtest.h>

#include <string>

#include "lex_helpers.h"
#include "lexer/token_list_alloc.h"

namespace phpq::lexer {
namespace {

bool AllZero(std::span<Token> block) {
  for (const Token& t : block) {
    if (t.ID != 0 || !t.Value.empty() || t.Pos != Position{} || t.FreeFloating.data != nullptr) {
      return false;
    }
  }
  return true;
}

TEST(TokenPoolTest, ZeroPoolStartsWithA4096Block) {
  TokenPool pool;
  Token* t = pool.Get();
  EXPECT_EQ(pool.Block.size(), 4096u);
  EXPECT_EQ(t, &pool.Block[0]);
  EXPECT_EQ(pool.Used, 1u);
  // A copy's position is its own: nothing points back into the pool.
  t->Pos = Position{1, 1, 6, 8};
  Token copy = *t;
  t->Pos = Position{};
  EXPECT_EQ(copy.GetPosition(), &copy.Pos);
  EXPECT_EQ(copy.GetPosition()->EndPos, 8);
}

TEST(TokenPoolTest, FullBlockIsFollowedByOneTwiceAsLong) {
  TokenPool pool;
  pool.BlockSize = 10;
  Token* first = pool.Get();
  first->ID = 42;
  for (int i = 1; i < 10; ++i) pool.Get();
  EXPECT_EQ(pool.Block.size(), 10u);
  Token* eleventh = pool.Get();
  EXPECT_EQ(pool.Block.size(), 20u);
  EXPECT_EQ(eleventh, &pool.Block[0]);
  EXPECT_EQ(first->ID, 42);  // records of the full block stay valid
  EXPECT_EQ(pool.Used, 11u);
}

TEST(TokenPoolTest, ResetLearnsTheSizeOfOneBlock) {
  TokenPool pool;
  pool.BlockSize = 4096;
  for (int i = 0; i < 5000; ++i) pool.Get()->ID = 7;
  EXPECT_EQ(pool.OwnedBlocks(), 2u);
  pool.Reset();
  EXPECT_EQ(pool.HighWater, 5000u);
  EXPECT_EQ(pool.Used, 0u);
  EXPECT_EQ(pool.Next, 0u);
  // The current block (8192) already holds everything: it is kept, cleared,
  // and the first one is freed.
  EXPECT_EQ(pool.OwnedBlocks(), 1u);
  EXPECT_EQ(pool.Block.size(), 8192u);
  EXPECT_TRUE(AllZero(pool.Block));
  EXPECT_EQ(pool.Get(), &pool.Block[0]);

  // A second cycle of the same size fits in that one block.
  for (int i = 1; i < 5000; ++i) pool.Get()->ID = 9;
  EXPECT_EQ(pool.OwnedBlocks(), 1u);
  Token* block = pool.Block.data();
  pool.Reset();
  EXPECT_EQ(pool.Block.data(), block);
  EXPECT_TRUE(AllZero(pool.Block));
}

TEST(TokenPoolTest, ResetReplacesABlockSmallerThanTheHighWater) {
  TokenPool pool;
  pool.BlockSize = 10;
  for (int i = 0; i < 25; ++i) pool.Get()->ID = 3;  // blocks of 10 and 20
  pool.Reset();
  EXPECT_EQ(pool.HighWater, 25u);
  EXPECT_EQ(pool.OwnedBlocks(), 1u);
  EXPECT_EQ(pool.Block.size(), 25u);
  EXPECT_TRUE(AllZero(pool.Block));
  for (int i = 0; i < 25; ++i) pool.Get();
  EXPECT_EQ(pool.OwnedBlocks(), 1u);
}

TEST(TokenPoolTest, ResetAfterResetChangesNothing) {
  TokenPool pool;
  for (int i = 0; i < 3; ++i) pool.Get()->ID = 1;
  pool.Reset();
  Token* block = pool.Block.data();
  size_t high = pool.HighWater;
  pool.Reset();
  EXPECT_EQ(pool.Block.data(), block);
  EXPECT_EQ(pool.HighWater, high);
  EXPECT_EQ(pool.Next, 0u);
  EXPECT_EQ(pool.Used, 0u);
}

TEST(TokenPoolTest, FreshModeNeverHandsOutARecordTwice) {
  TokenPool pool;
  pool.Fresh = true;
  std::vector<Token*> got;
  for (int i = 0; i < 32; ++i) {
    Token* t = pool.Get();
    t->ID = 1000 + i;
    got.push_back(t);
  }
  EXPECT_EQ(pool.Block.size(), 32u);
  Token* t33 = pool.Get();
  EXPECT_EQ(pool.Block.size(), 32u);
  EXPECT_EQ(t33, &pool.Block[0]);
  EXPECT_EQ(pool.OwnedBlocks(), 2u);
  EXPECT_EQ(pool.Used, 0u);  // not counted in this mode
  for (int i = 0; i < 32; ++i) EXPECT_EQ(got[i]->ID, 1000 + i);
}

TEST(TokenPoolTest, TakeBackClearsTheLastRecord) {
  TokenPool pool;
  pool.TakeBack();  // nothing handed out: nothing happens
  EXPECT_EQ(pool.Next, 0u);
  pool.Get()->ID = 1;
  Token* second = pool.Get();
  second->ID = 2;
  pool.TakeBack();
  EXPECT_EQ(pool.Next, 1u);
  EXPECT_EQ(second->ID, 0);
  EXPECT_EQ(pool.Block[0].ID, 1);
}

TEST(TokenListAllocTest, ListsNeverOverlap) {
  TokenListAlloc alloc;
  Token a, b, c;
  TokenList one = alloc.Make(0, 2);
  TokenList two = alloc.Make(0, 2);
  one = alloc.Append(one, &a);
  one = alloc.Append(one, &b);
  two = alloc.Append(two, &c);
  one = alloc.Append(one, &c);  // grows: moves, does not touch `two`
  ASSERT_EQ(one.size(), 3u);
  EXPECT_EQ(one[0], &a);
  EXPECT_EQ(one[1], &b);
  EXPECT_EQ(one[2], &c);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0], &c);
  EXPECT_EQ(alloc.Make(0, 0).data, nullptr);
  TokenList big = alloc.Make(5000, 5000);  // larger than a chunk
  EXPECT_EQ(big.size(), 5000u);
  EXPECT_EQ(big[4999], nullptr);
}

// Tokens of a fresh-mode scan whose storage was taken stay intact through the
// next reset and scan of the same lexer (ASan would catch freed storage).
TEST(LexerStorageTest, FreshModeKeepsTakenTokens) {
  Lexer lx;
  const std::string first = "<?php /** d */ $a = 1; # c\n$b;";
  auto tokens = testing::LexAll(lx, first, 0, true);
  TokenStorage kept = lx.TakeStorage();
  std::vector<std::pair<ID, std::string>> before;
  for (Token* t : tokens) before.emplace_back(t->ID, std::string(t->Value));
  Position first_pos = tokens[0]->Pos;

  std::string big = "<?php ";
  for (int i = 0; i < 3000; ++i) big += "/* x */ $v" + std::to_string(i) + " = 1;\n";
  testing::LexAll(lx, big, 0, true);
  testing::LexAll(lx, big, 0, true);

  for (size_t i = 0; i < tokens.size(); ++i) {
    EXPECT_EQ(tokens[i]->ID, before[i].first) << i;
    EXPECT_EQ(tokens[i]->Value, before[i].second) << i;
  }
  EXPECT_EQ(tokens[0]->Pos, first_pos);
  ASSERT_EQ(tokens[0]->FreeFloating.size(), 2u);
  EXPECT_EQ(tokens[0]->FreeFloating[1]->Value, "/** d */");
  ASSERT_EQ(tokens[4]->FreeFloating.size(), 1u);
  EXPECT_EQ(tokens[4]->FreeFloating[0]->Value, "# c\n");
}

// A token, its position and its free-floating tokens, field by field.
std::string Describe(const Token* t) {
  std::string out = std::to_string(t->ID) + "(" + std::string(t->Value) + ")" +
                    std::to_string(t->Pos.StartLine) + ":" + std::to_string(t->Pos.EndLine) + ":" +
                    std::to_string(t->Pos.StartPos) + ":" + std::to_string(t->Pos.EndPos) + "[";
  for (const Token* ff : t->FreeFloating) out += Describe(ff);
  return out + "]";
}

// Fresh-mode records are not cleared when handed out; the blocks of a taken
// and dropped storage come back holding other tokens' bytes. Every field is
// written all the same: the tokens are those of reuse mode, whose records
// are cleared, on every path that makes one (comments kept for the next
// token, the end of input, a split "?->" and a "#[" read as a comment on
// old versions, text after __halt_compiler).
TEST(LexerStorageTest, FreshModeRecordsAreWholeOverDirtyBlocks) {
  const std::string_view texts[] = {
      "<?php /** d */ $a?->b; # c\n#[A] function f() {} // end",
      "#!/usr/bin/env php\n<?php echo 1; /* tail */",
      "<?php $x = <<<EOT\na $b\nEOT;\n\"$c[0] {$d}\" ?>html<?= 1 ?>",
      "<?php foo(); __halt_compiler(); rest",
      "<?php /* open",
      "",
  };
  for (int version : {74, 85}) {
    for (std::string_view text : texts) {
      SCOPED_TRACE(text);
      Lexer fresh;
      {
        std::string dirt = "<?php ";
        for (int i = 0; i < 500; ++i) dirt += "/* x */ $v" + std::to_string(i) + "?->y; ";
        testing::LexAll(fresh, dirt, 0, true);
        TokenStorage dropped = fresh.TakeStorage();
      }
      Lexer reuse;
      const std::vector<Token*> got = testing::LexAll(fresh, text, version, true);
      const std::vector<Token*> want = testing::LexAll(reuse, text, version, false);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(Describe(got[i]), Describe(want[i])) << i;
    }
  }
}

TEST(LexerStorageTest, ReuseModeRewindsToOneLearnedBlock) {
  Lexer lx;
  std::string big = "<?php ";
  for (int i = 0; i < 6000; ++i) big += "$v;";
  testing::LexAll(lx, big);
  testing::LexAll(lx, "<?php $a;");
  EXPECT_GE(lx.Tokens().HighWater, 12000u);
  EXPECT_EQ(lx.Tokens().OwnedBlocks(), 1u);
  EXPECT_GE(lx.Tokens().Block.size(), lx.Tokens().HighWater);
}

TEST(LexerStorageTest, SwitchingModesDropsTheOldStorage) {
  Lexer lx;
  testing::LexAll(lx, "<?php $a;");
  testing::LexAll(lx, "<?php $a;", 0, true);
  EXPECT_TRUE(lx.Tokens().Fresh);
  EXPECT_EQ(lx.Tokens().Block.size(), 32u);
  testing::LexAll(lx, "<?php $a;", 0, false);
  EXPECT_FALSE(lx.Tokens().Fresh);
  EXPECT_EQ(lx.Tokens().Block.size(), 4096u);
}

// The error record holds its own copy of the position, so it outlives the
// token records that the next reset rewinds.
TEST(LexerStorageTest, ParseErrorOutlivesTheNextReset) {
  Lexer lx;
  std::vector<ParseError> errors;
  testing::LexAll(lx, std::string_view("<?php\n\x02$a", 9), 0, false, &errors);
  testing::LexAll(lx, "<?php $x $y $z;");
  ASSERT_EQ(errors.size(), 1u);
  ASSERT_TRUE(errors[0].Position.has_value());
  EXPECT_EQ(*errors[0].Position, (Position{2, 2, 6, 7}));
  EXPECT_EQ(errors[0].String().find(errors[0].Message), 0u);
  EXPECT_NE(errors[0].String(), errors[0].Message);
  ParseError no_position{"m", std::nullopt};
  EXPECT_EQ(no_position.String(), "m");
}

}  // namespace
}  // namespace phpq::lexer
