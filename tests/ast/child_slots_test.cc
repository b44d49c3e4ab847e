/*
 * Holds the inlined child walk and its slot table against two references, the full field layout
 * and ForEachChild. One record of each type is filled through raw field offsets with pointers to
 * distinct marker nodes, so a skipped, repeated or misplaced child changes the recorded sequence.
 */
#include "ast/child_slots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/arena.h"
#include "ast/local_pools.h"
#include "ast/nodes.h"
#include "ast/walk.h"

namespace phpq::ast {
namespace {

// For every node type and record with every child field filled (a null
// list element among them), the inlined walk visits what ForEachChild
// visits, in its order; the slots are the layout's node and list fields.
TEST(ChildSlotsTest, InlineWalkVisitsWhatForEachChildVisitsForEveryType) {
  NodeArena a;
  LocalNodePools local;
  // Never resized, because the records keep pointers to its elements.
  std::vector<Node> markers(64);
  std::vector<Node*> records;
  // The record at index t is later used as type t, so the arena's pools and then the local ones
  // must come in the order of the type values.
  a.ForEachPool([&](auto& pool) { records.push_back(pool.Alloc()); });
  local.ForEachPool([&](auto& pool) { records.push_back(pool.Alloc()); });
  ASSERT_EQ(records.size(), static_cast<size_t>(kAllTypeCount));
  Token tok;
  for (int t = 0; t < kAllTypeCount; ++t) {
    const auto type = static_cast<NodeType>(t);
    Node* rec = records[t];
    SCOPED_TRACE(std::string(NodeTypeName(type)));
    std::vector<FieldRef> want_slots;
    size_t next = 0;
    for (const FieldRef& f : ChildFieldLayout(type).Fields) {
      char* at = reinterpret_cast<char*>(rec) + f.Offset;
      switch (f.Kind) {
        case ChildKind::NodeField:
          *reinterpret_cast<Node**>(at) = &markers[next++];
          want_slots.push_back(f);
          break;
        case ChildKind::NodeListField:
          *reinterpret_cast<NodeList*>(at) =
              a.AppendNode(a.NewNodeList2(&markers[next], nullptr), &markers[next + 1]);
          // The list holds marker, null, marker: three elements, but only two markers used up.
          next += 2;
          want_slots.push_back(f);
          break;
        case ChildKind::TokenField:
          *reinterpret_cast<Token**>(at) = &tok;
          break;
        case ChildKind::TokenListField:
          *reinterpret_cast<TokenList*>(at) = a.NewTokenList1(&tok);
          break;
      }
      // Leaves enough markers for the next field, which takes two at most.
      ASSERT_LT(next + 2, markers.size());
    }
    const std::span<const FieldRef> slots = ChildSlots(type);
    ASSERT_EQ(slots.size(), want_slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(slots[i].Offset, want_slots[i].Offset);
      EXPECT_EQ(slots[i].Kind, want_slots[i].Kind);
    }
    std::vector<Node*> want, got;
    ForEachChild(rec, [&](Node* c) { want.push_back(c); });
    ForEachChildInline(rec, [&](Node* c) { got.push_back(c); });
    EXPECT_EQ(got, want);
  }
}

TEST(ChildSlotsTest, NullNodeAndOutOfRangeTypeVisitNothing) {
  int visits = 0;
  ForEachChildInline(nullptr, [&](Node*) { ++visits; });
  EXPECT_EQ(visits, 0);
  // The first value past the last type, then one far beyond it: both give an empty span.
  EXPECT_TRUE(ChildSlots(static_cast<NodeType>(kAllTypeCount)).empty());
  EXPECT_TRUE(ChildSlots(static_cast<NodeType>(0xFFFF)).empty());
}

}  // namespace
}  // namespace phpq::ast
