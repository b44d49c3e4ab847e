/*
 * Tests the memory behind syntax trees: the pools for records and lists, the arenas that group
 * them, and the storage under fresh trees. In reuse mode a pool hands out slots of a block, and
 * Reset clears the used ones and learns from their number how long the next block should be. In
 * fresh mode records lie in shared storage, which a caller can hold to keep a tree past Reset and
 * past the arena itself. Many tests therefore run a cycle of allocating, dirtying and resetting,
 * and then look at what the next cycle gets.
 */
#include "ast/arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "alloc_count.h"
#include "ast/local_pools.h"
#include "ast/nodes.h"
#include "ast/pools.h"
#include "ast/tree_printer.h"
#include "ast/tree_storage.h"
#include "ast/walk.h"

namespace phpq::ast {
namespace {

// Counts the heap allocations made while it lives.
class AllocCounter {
 public:
  size_t count() const { return static_cast<size_t>(phpq::test::AllocationCount() - start_); }

 private:
  // Taken when the counter is constructed; count() is the distance from here, so counters may
  // overlap without disturbing each other.
  long start_ = phpq::test::AllocationCount();
};

// A record of exactly N bytes, so that a test can choose the size from which a pool works out its
// block length.
template <size_t N>
struct Rec {
  char bytes[N];
};

bool IsZero(const void* p, size_t n) {
  auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

// Width of a field in its record, so that the zero check covers a list's pointer, length and
// capacity and not just its first bytes. A kind outside the enum gives 0, and IsZero over 0 bytes
// is true.
size_t FieldSize(FieldKind k) {
  switch (k) {
    case FieldKind::kNode:
      return sizeof(Node*);
    case FieldKind::kNodeList:
      return sizeof(NodeList);
    case FieldKind::kToken:
      return sizeof(Token*);
    case FieldKind::kTokenList:
      return sizeof(TokenList);
    case FieldKind::kBytes:
      return sizeof(std::string_view);
  }
  return 0;
}

// The length is 16384 divided by the record size, rounded down and capped at 256: 72 bytes give
// 227, while 40 bytes would give 409 and get 256.
TEST(NodePoolTest, FirstBlockHoldsAtMost256RecordsAndAbout16KiB) {
  EXPECT_EQ(NodePool<Rec<40>>::kFirstBlock, 256u);
  EXPECT_EQ(NodePool<Rec<64>>::kFirstBlock, 256u);
  EXPECT_EQ(NodePool<Rec<72>>::kFirstBlock, 227u);
  EXPECT_EQ(NodePool<Rec<80>>::kFirstBlock, 204u);
  EXPECT_EQ(NodePool<Rec<96>>::kFirstBlock, 170u);
  EXPECT_EQ(NodePool<Rec<112>>::kFirstBlock, 146u);
  EXPECT_EQ(NodePool<Rec<128>>::kFirstBlock, 128u);
  EXPECT_EQ(NodePool<Rec<136>>::kFirstBlock, 120u);
  EXPECT_EQ(NodePool<Rec<256>>::kFirstBlock, 64u);
}

TEST(NodePoolTest, LearnsTheBlockSizeAndThenAllocatesNothing) {
  NodePool<Rec<80>> pool;
  pool.Alloc();
  EXPECT_EQ(pool.Block().size(), 204u);
  for (int i = 1; i < 204; ++i) pool.Alloc();
  const Rec<80>* first_block = pool.Block().data();
  // The first block is full at 204, so this record opens a second one. Next() counts within the
  // current block and is 1, while HandedOut() counts the whole cycle and is 205.
  Rec<80>* r205 = pool.Alloc();
  EXPECT_NE(pool.Block().data(), first_block);
  EXPECT_EQ(pool.Block().size(), 204u);  // a full block is replaced by one as long
  EXPECT_EQ(pool.Next(), 1u);
  EXPECT_EQ(pool.HandedOut(), 205u);
  std::memset(r205, 7, sizeof *r205);

  pool.Reset();
  // The learned size is the 205 records handed out, not the 408 slots of the two blocks.
  EXPECT_EQ(pool.BlockSize(), 205u);
  EXPECT_EQ(pool.Block().size(), 205u);
  EXPECT_EQ(pool.Next(), 0u);
  EXPECT_EQ(pool.HandedOut(), 0u);

  for (int cycle = 0; cycle < 2; ++cycle) {
    AllocCounter counter;
    for (int i = 0; i < 205; ++i) {
      Rec<80>* r = pool.Alloc();
      ASSERT_TRUE(IsZero(r, sizeof *r));
      // Dirties the record, so that the zero check in the next cycle shows that Reset cleared it.
      std::memset(r, 1, sizeof *r);
    }
    // Still within the counter's life: clearing the block must not allocate either.
    pool.Reset();
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(pool.Block().size(), 205u);
  }
}

TEST(NodePoolTest, ResetAfterASmallCycleClearsOnlyTheUsedSlots) {
  NodePool<Rec<64>> pool;
  for (int i = 0; i < 1000; ++i) pool.Alloc();
  pool.Reset();
  ASSERT_EQ(pool.Block().size(), 1000u);
  // Ten records out of a block of 1000. The learned size must stay 1000 afterwards, so one small
  // file does not shrink the block for the next large one.
  for (int i = 0; i < 10; ++i) std::memset(pool.Alloc(), 1, 64);
  // A slot the small cycle never handed out; Reset must not touch it.
  auto* untouched = const_cast<Rec<64>*>(&pool.Block()[500]);
  std::memset(untouched, 9, 64);
  pool.Reset();
  EXPECT_EQ(pool.Block().size(), 1000u);
  EXPECT_EQ(pool.BlockSize(), 1000u);
  EXPECT_TRUE(IsZero(pool.Block().data(), 10 * 64));
  // The 9 is still there, which shows that the cost of Reset follows the slots used and not the
  // block's length.
  EXPECT_EQ(untouched->bytes[0], 9);
}

// Reset before any Alloc neither makes a block nor records a size.
TEST(NodePoolTest, ResetOfAnEmptyPoolLearnsNothing) {
  NodePool<Rec<64>> pool;
  pool.Reset();
  EXPECT_TRUE(pool.Block().empty());
  EXPECT_EQ(pool.BlockSize(), 0u);
}

TEST(NodePoolTest, FreshRecordsAreDistinctZeroAndOutliveReset) {
  NodePool<Rec<64>> pool;
  pool.SetFreshMode(true);
  Rec<64>* a = pool.Alloc();
  Rec<64>* b = pool.Alloc();
  EXPECT_NE(a, b);
  EXPECT_TRUE(IsZero(a, 64));
  EXPECT_TRUE(IsZero(b, 64));
  std::memset(a, 3, 64);
  std::memset(b, 4, 64);
  // This handle keeps the memory of both records alive; the reads after Reset depend on it.
  std::shared_ptr<TreeStorage> keep = pool.FreshStorage();
  pool.Reset();
  EXPECT_EQ(a->bytes[63], 3);
  EXPECT_EQ(b->bytes[0], 4);
  // Fresh records come from the storage, so the reusable block is never made.
  EXPECT_TRUE(pool.Block().empty());
  EXPECT_EQ(pool.HandedOut(), 0u);
}

TEST(NodePoolTest, NodeRecordsComeWithTheirTag) {
  NodePool<StmtWhile> pool;
  StmtWhile* w = pool.Alloc();
  EXPECT_EQ(w->node_type, NodeType::StmtWhile);
  EXPECT_EQ(w->GetPosition(), nullptr);
  EXPECT_EQ(w->Cond, nullptr);
}

TEST(ListPoolTest, MakeOfNothingCountsNothingInBothModes) {
  for (bool fresh : {false, true}) {
    ListPool<Node*> pool;
    pool.SetFreshMode(fresh);
    // Puts the pool in use first, so that the empty Make is tried on one that already has a list.
    pool.Make(3, 3);
    size_t next = pool.Next(), handed = pool.HandedOut();
    NodeList l = pool.Make(0, 0);
    EXPECT_EQ(l.data, nullptr);
    EXPECT_EQ(l.len, 0u);
    EXPECT_EQ(l.cap, 0u);
    EXPECT_EQ(pool.Next(), next);
    EXPECT_EQ(pool.HandedOut(), handed);
  }
}

TEST(ListPoolTest, BlockSizes) {
  ListPool<Node*> pool;
  // 300 items do not fit the first step of 256, so the block takes the next one, 512.
  NodeList l = pool.Make(300, 300);
  EXPECT_EQ(pool.Block().size(), 512u);
  EXPECT_EQ(l.len, 300u);
  EXPECT_EQ(l.cap, 300u);

  ListPool<Node*> big;
  big.Make(1900, 1900);
  ASSERT_EQ(big.Block().size(), 2000u);  // 256, 512, 1024, 1280, 1600, 2000
  const Node* const* old = big.Block().data();
  // A list must be contiguous. The block has 2000 - 1900 = 100 slots left, too few for 150, so a
  // new block starts and the list takes its first 150 slots.
  big.Make(150, 150);
  EXPECT_NE(big.Block().data(), old);
  EXPECT_EQ(big.Block().size(), 2000u);
  EXPECT_EQ(big.Next(), 150u);
}

TEST(ListPoolTest, MakeTakesTheLargerOfLengthAndCapacity) {
  ListPool<Node*> pool;
  NodeList a = pool.Make(2, 5);
  EXPECT_EQ(a.len, 2u);
  EXPECT_EQ(a.cap, 5u);
  NodeList b = pool.Make(4, 1);
  EXPECT_EQ(b.cap, 4u);
  // Room is counted by capacity, not length: 5 for the first list and 4 for the second.
  EXPECT_EQ(pool.HandedOut(), 9u);
}

// A full list doubles its capacity below 1024 and grows by a quarter from there on: 600 becomes
// 1200, 1024 becomes 1280. An empty list gets room for one, and a list with spare room keeps its
// capacity.
TEST(ListPoolTest, AppendGrowth) {
  struct Case {
    uint32_t len, cap, want_cap;
  };
  for (const Case& c :
       {Case{0, 0, 1}, Case{1, 1, 2}, Case{3, 3, 6}, Case{2, 5, 5}, Case{600, 600, 1200},
        Case{1000, 1000, 2000}, Case{1024, 1024, 1280}, Case{1280, 1280, 1600}}) {
    for (bool fresh : {false, true}) {
      ListPool<Node*> pool;
      pool.SetFreshMode(fresh);
      NodeList l = pool.Make(c.len, c.cap);
      Node marker{};
      for (uint32_t i = 0; i < c.len; ++i) l[i] = &marker;
      NodeList grown = pool.Append(l, &marker);
      EXPECT_EQ(grown.len, c.len + 1) << c.len << " fresh=" << fresh;
      EXPECT_EQ(grown.cap, c.want_cap) << c.len << " fresh=" << fresh;
      // Only a full list moves. With spare room the item is written in place, so the old and the
      // new list share their data.
      if (c.len == c.cap) {
        EXPECT_NE(grown.data, l.data);
      } else {
        EXPECT_EQ(grown.data, l.data);
      }
      for (uint32_t i = 0; i <= c.len; ++i) ASSERT_EQ(grown[i], &marker);
    }
  }
}

TEST(ListPoolTest, ResetClearsUsedSlots) {
  ListPool<Node*> pool;
  Node n{};
  NodeList l = pool.Make(0, 4);
  // The room of four takes all four appends in place, so the learned size is 4. Without it the
  // list would pass through capacities 1, 2 and 4 and use more slots.
  for (int i = 0; i < 4; ++i) l = pool.Append(l, &n);
  pool.Reset();
  EXPECT_EQ(pool.BlockSize(), 4u);
  NodeList again = pool.Make(4, 4);
  for (Node* e : again) EXPECT_EQ(e, nullptr);
}

TEST(NodeArenaTest, ModeChangeForgetsAndSameModeKeeps) {
  NodeArena a;
  // More than the first block's limit of 256, so the learned 300 cannot be mistaken for a default.
  for (int i = 0; i < 300; ++i) a.NewStmtNop();
  a.Reset();
  EXPECT_EQ(a.StmtNop.BlockSize(), 300u);
  a.SetFreshMode(false);  // same mode: keeps block and learned size
  EXPECT_EQ(a.StmtNop.BlockSize(), 300u);
  EXPECT_EQ(a.StmtNop.Block().size(), 300u);

  // Going to fresh mode and back drops both the block and the learned size, unlike the repeated
  // call above.
  a.SetFreshMode(true);
  a.Reset();
  a.SetFreshMode(false);
  EXPECT_TRUE(a.StmtNop.Block().empty());
  EXPECT_EQ(a.StmtNop.BlockSize(), 0u);
  EXPECT_FALSE(a.StmtNop.Fresh());
  EXPECT_TRUE(a.NodeLists.Block().empty());
}

TEST(NodeArenaTest, EveryPoolHandsOutItsOwnTaggedZeroRecords) {
  NodeArena a;
  int pools = 0;
  a.ForEachPool([&](auto& pool) {
    auto* r = pool.Alloc();
    using T = std::remove_pointer_t<decltype(r)>;
    EXPECT_EQ(r->node_type, T::kType);
    // Pools must be visited in the order of the NodeType values: the n-th pool, counted from 0,
    // holds the type with value n.
    EXPECT_EQ(static_cast<int>(r->node_type), pools);
    EXPECT_EQ(r->GetPosition(), nullptr);
    // Every field zero (padding between the head and the fields is not state).
    for (const FieldInfo& f : NodeFields(T::kType)) {
      EXPECT_TRUE(IsZero(reinterpret_cast<const char*>(r) + f.Offset, FieldSize(f.Kind)))
          << NodeTypeName(T::kType) << "." << f.Name;
    }
    // Lookup by type must lead to the very pool being visited, not to another one of the same
    // record type.
    EXPECT_EQ(&a.Pool<T>(), &pool);
    ++pools;
  });
  EXPECT_EQ(pools, kNodeTypeCount);
}

// Runs the list helpers on an arena whose mode the caller has already set; the expectations are
// the same for both modes.
void ListOperationsOf(NodeArena& a) {
  Node x{}, y{}, z{};
  Token t, u;
  NodeList one = a.NewNodeList1(&x);
  EXPECT_EQ(one.len, 1u);
  EXPECT_EQ(one.cap, 1u);
  EXPECT_EQ(one[0], &x);
  // The one-item list is full, so the first append moves it to new room. The check of one[0]
  // further down shows that the original is left as it was.
  NodeList grown = a.AppendNode(a.AppendNode(one, &y), &z);
  ASSERT_EQ(grown.len, 3u);
  EXPECT_EQ(grown[0], &x);
  EXPECT_EQ(grown[1], &y);
  EXPECT_EQ(grown[2], &z);
  EXPECT_EQ(one[0], &x);
  NodeList two = a.NewNodeList2(&x, &y);
  ASSERT_EQ(two.len, 2u);
  EXPECT_EQ(two[0], &x);
  EXPECT_EQ(two[1], &y);
  NodeList three = a.AppendNode(two, &z);
  EXPECT_EQ(three.len, 3u);
  EXPECT_EQ(three[2], &z);
  NodeList copy = a.CopyNodeList(three);
  EXPECT_NE(copy.data, three.data);
  EXPECT_EQ(copy.len, 3u);
  // A copy has room for exactly its length, whatever spare capacity its source had.
  EXPECT_EQ(copy.cap, 3u);
  EXPECT_EQ(copy[0], &x);
  EXPECT_EQ(copy[2], &z);
  EXPECT_TRUE(a.CopyNodeList({}).empty());
  TokenList tl = a.AppendToken(a.NewTokenList1(&t), &u);
  ASSERT_EQ(tl.len, 2u);
  EXPECT_EQ(tl[1], &u);
  // A list without data is a valid start for an append and gets room for one item.
  TokenList from_empty = a.AppendToken({}, &t);
  EXPECT_EQ(from_empty.len, 1u);
  EXPECT_EQ(from_empty.cap, 1u);
}

// In both modes: fresh mode writes one-item lists and grown lists without
// clearing their room first.
TEST(NodeArenaTest, ListOperations) {
  for (bool fresh : {false, true}) {
    SCOPED_TRACE(fresh);
    NodeArena a;
    a.SetFreshMode(fresh);
    ListOperationsOf(a);
  }
}

// Builds `echo $a, 'x';` the way the grammar actions do.
Node* BuildEcho(NodeArena& a, Token* toks) {
  auto* id = a.NewIdentifier({1, 1, 5, 7}, &toks[0], toks[0].Value);
  auto* var = a.NewExprVariable({1, 1, 5, 7}, nullptr, nullptr, id, nullptr);
  auto* str = a.NewScalarString({1, 1, 9, 12}, nullptr, &toks[1], a.NewBytes("", toks[1].Value));
  auto* echo = a.NewStmtEcho();
  // Starts with one item and appends the second, so that each build also goes through the growth
  // of a full list.
  echo->Exprs = a.NewNodeList1(var);
  echo->Exprs = a.AppendNode(echo->Exprs, str);
  echo->SeparatorTokens = a.AppendToken(echo->SeparatorTokens, &toks[2]);
  echo->Position = {1, 1, 0, 13};
  NodeList stmts = a.NewNodeList1(echo);
  return a.NewRoot({1, 1, 0, 13}, stmts, nullptr);
}

TEST(NodeArenaTest, SecondEqualCycleInReuseModeAllocatesNothing) {
  NodeArena a;
  Token toks[3];
  toks[0].Value = "$a";
  toks[1].Value = "'x'";
  toks[2].Value = ",";
  a.SetFreshMode(false);
  a.Reset();
  // The dump is a string of its own, so it can still be compared once Reset has recycled the
  // nodes.
  std::string first = DumpTree(BuildEcho(a, toks));
  a.Reset();
  std::string second = DumpTree(BuildEcho(a, toks));
  EXPECT_EQ(first, second);
  a.Reset();
  Node* root;
  {
    AllocCounter counter;
    // Only the build is counted. DumpTree makes strings, so it runs after the counter's scope has
    // ended.
    root = BuildEcho(a, toks);
    EXPECT_EQ(counter.count(), 0u);
  }
  EXPECT_EQ(DumpTree(root), first);
  {
    AllocCounter counter;
    a.Reset();
    EXPECT_EQ(counter.count(), 0u);
  }
}

TEST(NodeArenaTest, ResetZeroesRecycledRecords) {
  NodeArena a;
  Token t;
  // Sets a token and a position, the two things that must be gone from the record handed out after
  // Reset.
  a.NewStmtNop({1, 1, 0, 1}, &t);
  a.Reset();
  StmtNop* again = a.NewStmtNop();
  EXPECT_EQ(again->SemicolonToken, nullptr);
  EXPECT_EQ(again->GetPosition(), nullptr);
}

TEST(NodeArenaTest, FreshTreeOutlivesResetAndTheArena) {
  // Declared outside the arena's scope because the tree points at these tokens and is still dumped
  // after the arena is gone.
  Token toks[3];
  toks[0].Value = "$a";
  toks[1].Value = "'x'";
  toks[2].Value = ",";
  std::shared_ptr<TreeStorage> storage;
  Node* root;
  std::string before;
  {
    NodeArena a;
    a.SetFreshMode(true);
    a.Reset();
    root = BuildEcho(a, toks);
    before = DumpTree(root);
    // Taken before Reset, while the arena still refers to this tree's storage; from here on the
    // handle keeps the tree alive.
    storage = a.FreshStorage();
    a.Reset();
    // The next cycle must not reuse what the first tree holds.
    DumpTree(BuildEcho(a, toks));
    a.Reset();
    EXPECT_EQ(DumpTree(root), before);
  }
  EXPECT_EQ(DumpTree(root), before);
  // Makes sure that the dumps compared above hold real content and are not merely equal because
  // both are empty.
  EXPECT_NE(before.find("Value=\"'x'\""), std::string::npos);
}

TEST(NodeArenaTest, MovedArenaKeepsWorking) {
  NodeArena a;
  a.SetFreshMode(true);
  // Fresh mode must move along with the pools: b is never switched to it, yet the record below has
  // to survive b.Reset().
  NodeArena b = std::move(a);
  Token t;
  StmtNop* n = b.NewStmtNop({1, 1, 0, 1}, &t);
  auto keep = b.FreshStorage();
  b.Reset();
  EXPECT_EQ(n->SemicolonToken, &t);
}

TEST(LocalNodePoolsTest, SeparatedListGrowsInPlace) {
  NodeArena a;
  LocalNodePools local;
  local.SetFreshMode(false);
  local.Reset();
  Node item_a{}, item_b{};
  Token comma;
  // The list record comes from the local pools but its items and separators from the arena, so
  // both must live as long as the list is used.
  SeparatedList* l = local.NewSeparatedList({}, a.NewNodeList1(&item_a), {});
  EXPECT_EQ(l->node_type, NodeType::SeparatedList);
  EXPECT_TRUE(l->SeparatorTokens.empty());
  EXPECT_EQ(l->GetPosition(), nullptr);
  // An append may move the data, so its result has to be stored back in the field.
  l->SeparatorTokens = a.AppendToken(l->SeparatorTokens, &comma);
  l->Items = a.AppendNode(l->Items, &item_b);
  ASSERT_EQ(l->Items.size(), 2u);
  EXPECT_EQ(l->Items[1], &item_b);
  ASSERT_EQ(l->SeparatorTokens.size(), 1u);
  EXPECT_EQ(l->SeparatorTokens[0], &comma);
}

TEST(LocalNodePoolsTest, ConstructorsCopyTheirArguments) {
  LocalNodePools local;
  // Separate objects for each argument, so that two swapped pointers would show up in the checks.
  Token open, close, tok;
  Node inner{}, other{};
  auto* w = local.NewWrappedNode({1, 1, 0, 3}, &open, &inner, &close);
  EXPECT_EQ(w->OpenToken, &open);
  EXPECT_EQ(w->Node, &inner);
  EXPECT_EQ(w->CloseToken, &close);
  auto* e = local.NewEnclosedSeparatedList({1, 1, 0, 2}, &open, {}, {}, &close);
  EXPECT_EQ(e->node_type, NodeType::EnclosedSeparatedList);
  EXPECT_EQ(e->CloseToken, &close);
  auto* tn = local.NewTokenNode({}, &tok, &inner);
  EXPECT_EQ(tn->Token, &tok);
  EXPECT_EQ(tn->Node, &inner);
  auto* ntn = local.NewNodeTokenNode({}, &inner, &tok, &other);
  EXPECT_EQ(ntn->First, &inner);
  EXPECT_EQ(ntn->Second, &other);
  auto* el = local.NewEnclosedList({}, &open, {}, &close);
  EXPECT_EQ(el->OpenToken, &open);
  local.Reset();
  EXPECT_EQ(local.WrappedNode.Next(), 0u);
  // One wrapped node was made in this cycle, so one is what the pool learns.
  EXPECT_EQ(local.WrappedNode.BlockSize(), 1u);
}

// A fresh tree's storage starts small and doubles up to the standard chunk;
// every request still gets zeroed room of its own.
TEST(TreeStorageTest, FreshChunksGrowFromSmall) {
  // The size given is only that of the first chunk; nothing is reserved until the first Allocate.
  TreeStorage storage(TreeStorage::kFreshFirstChunkBytes);
  EXPECT_EQ(storage.ReservedBytes(), 0u);
  auto* first = static_cast<char*>(storage.Allocate(100, 8));
  EXPECT_EQ(storage.ReservedBytes(), 4096u);
  std::memset(first, 'a', 100);
  // The first chunk has 4096 - 100 = 3996 bytes left. The request goes to a second chunk of twice
  // the size, 8192, and the first chunk stays valid.
  auto* wide = static_cast<char*>(storage.Allocate(6000, 8));  // more than the first chunk
  EXPECT_EQ(storage.ReservedBytes(), 4096u + 8192u);
  EXPECT_EQ(std::string(wide, 6000), std::string(6000, '\0'));
  EXPECT_EQ(std::string(first, 100), std::string(100, 'a'));
  // These 256000 bytes bring the chunks up to their largest size. The two requests after that need
  // 8000 bytes, so they can add at most one chunk of 65536.
  for (int i = 0; i < 64; ++i) storage.Allocate(4000, 8);
  size_t before = storage.ReservedBytes();
  storage.Allocate(4000, 8);
  storage.Allocate(4000, 8);
  // Chunks stop growing at the standard size.
  EXPECT_LE(storage.ReservedBytes() - before, 65536u);
  EXPECT_EQ(TreeStorage().ReservedBytes(), 0u);
}

}  // namespace
}  // namespace phpq::ast
