/*
 * Checks the layout tables that drive child traversal, and the traversal itself. The first test
 * goes through every type generically, writing marker pointers into records by raw offset and
 * expecting ForEachChild to return them in field order; the later ones pin single cases by name.
 * ForEachChild yields only the direct children that are not null, so code that wants a whole
 * subtree must keep its own stack, as the last test does.
 */
#include "ast/walk.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "ast/arena.h"
#include "ast/local_pools.h"
#include "ast/nodes.h"

namespace phpq::ast {
namespace {

// For every node type and record: the layout lists exactly the non-byte
// fields in declaration order (rising offsets), the per-kind offset lists
// hold the same fields sorted by kind, and a walk over a record whose every
// child field is filled visits the children in field order.
TEST(WalkTest, LayoutAndWalkFollowFieldOrderForEveryType) {
  NodeArena a;
  LocalNodePools local;
  // The markers serve only as distinct addresses. The vector must not grow after this, since
  // records and expected lists keep pointers into it.
  std::vector<Node> markers(64);
  std::vector<Node*> records;
  // The pools have to come in NodeType order, the arena's first and the record pools after them,
  // because the loop below takes records[t] as the record of type t.
  a.ForEachPool([&](auto& pool) { records.push_back(pool.Alloc()); });
  local.ForEachPool([&](auto& pool) { records.push_back(pool.Alloc()); });
  ASSERT_EQ(records.size(), static_cast<size_t>(kAllTypeCount));
  for (int t = 0; t < kAllTypeCount; ++t) {
    auto type = static_cast<NodeType>(t);
    Node* rec = records[t];
    // Guards the writes by offset further down: with a record of another type they would land on
    // the wrong fields.
    ASSERT_EQ(rec->node_type, type);
    SCOPED_TRACE(std::string(NodeTypeName(type)));
    const FieldLayout& layout = ChildFieldLayout(type);
    std::vector<const FieldInfo*> children;
    for (const FieldInfo& f : NodeFields(type)) {
      if (f.Kind != FieldKind::kBytes) children.push_back(&f);
    }
    ASSERT_EQ(layout.Fields.size(), children.size());
    // Indexed by FieldKind without kBytes, so 0 to 3 stand for node, node list, token and token
    // list, as the four comparisons below assume.
    std::vector<uint32_t> by_kind[4];
    // Starts one below the size of the base class, so the first field may begin exactly at
    // sizeof(Node) but not inside the Node header. After that, offsets must rise strictly.
    uint32_t last = sizeof(Node) - 1;
    for (size_t i = 0; i < children.size(); ++i) {
      EXPECT_EQ(layout.Fields[i].Offset, children[i]->Offset);
      EXPECT_EQ(static_cast<int>(layout.Fields[i].Kind), static_cast<int>(children[i]->Kind));
      EXPECT_GT(layout.Fields[i].Offset, last);
      last = layout.Fields[i].Offset;
      by_kind[static_cast<int>(layout.Fields[i].Kind)].push_back(layout.Fields[i].Offset);
    }
    auto vec = [](std::span<const uint32_t> s) {
      return std::vector<uint32_t>(s.begin(), s.end());
    };
    EXPECT_EQ(vec(layout.NodeOffsets), by_kind[0]);
    EXPECT_EQ(vec(layout.NodeListOffsets), by_kind[1]);
    EXPECT_EQ(vec(layout.TokenOffsets), by_kind[2]);
    EXPECT_EQ(vec(layout.TokenListOffsets), by_kind[3]);

    // Fill every field of the zero record by offset.
    std::vector<Node*> want;
    // One token fills every token field. It must never turn up in the walk, which reports nodes
    // only.
    Token tok;
    size_t next = 0;
    for (const FieldInfo* f : children) {
      char* at = reinterpret_cast<char*>(rec) + f->Offset;
      switch (f->Kind) {
        case FieldKind::kNode:
          *reinterpret_cast<Node**>(at) = &markers[next];
          want.push_back(&markers[next++]);
          break;
        case FieldKind::kNodeList: {
          // Two elements show that a list is visited in order and in full before the next field. A
          // record with a node, a list and another node would expect markers 0, then 1 and 2, then
          // 3.
          NodeList l = a.NewNodeList2(&markers[next], &markers[next + 1]);
          want.push_back(&markers[next]);
          want.push_back(&markers[next + 1]);
          next += 2;
          *reinterpret_cast<NodeList*>(at) = l;
          break;
        }
        case FieldKind::kToken:
          *reinterpret_cast<Token**>(at) = &tok;
          break;
        case FieldKind::kTokenList:
          *reinterpret_cast<TokenList*>(at) = a.NewTokenList1(&tok);
          break;
        case FieldKind::kBytes:
          break;
      }
      // Leaves room for the widest step, a list that takes two markers. A type with very many
      // child fields would fail here before running past the vector.
      ASSERT_LT(next + 2, markers.size());
    }
    std::vector<Node*> got;
    ForEachChild(rec, [&](Node* c) { got.push_back(c); });
    EXPECT_EQ(got, want);
  }
}

TEST(WalkTest, OffsetsLocateTheDeclaredFields) {
  const FieldLayout& w = ChildFieldLayout(NodeType::StmtWhile);
  StmtWhile rec{};
  // Measures a field's distance from the start of the local record, giving a number to compare
  // with the table that does not come from the table itself.
  auto off = [&](const void* field) {
    return static_cast<uint32_t>(reinterpret_cast<const char*>(field) -
                                 reinterpret_cast<const char*>(&rec));
  };
  ASSERT_EQ(w.NodeOffsets.size(), 2u);
  EXPECT_EQ(w.NodeOffsets[0], off(&rec.Cond));
  EXPECT_EQ(w.NodeOffsets[1], off(&rec.Stmt));
  ASSERT_EQ(w.TokenOffsets.size(), 6u);
  EXPECT_EQ(w.TokenOffsets[0], off(&rec.WhileToken));
  // Checking the first and last of the six tokens ties both ends of the list to declared fields.
  EXPECT_EQ(w.TokenOffsets[5], off(&rec.SemicolonToken));
  EXPECT_TRUE(w.NodeListOffsets.empty());
  EXPECT_EQ(&ChildFieldLayout(NodeType::StmtWhile), &w);  // one shared table
  // Asked by type, also through a pointer or reference type.
  EXPECT_EQ(&ChildFieldLayout<StmtWhile>(), &w);
  EXPECT_EQ(&ChildFieldLayout<const StmtWhile*>(), &w);
  EXPECT_EQ(&ChildFieldLayout<StmtWhile&>(), &w);
  EXPECT_EQ(&ChildFieldLayout<SeparatedList>(), &ChildFieldLayout(NodeType::SeparatedList));
  // A type without a catalogue entry, even one that is no node at all, gets an empty layout, so
  // callers can loop over it without a check. An unknown type number behaves the same.
  EXPECT_TRUE(ChildFieldLayout<Node>().Fields.empty());
  EXPECT_TRUE(ChildFieldLayout<int>().Fields.empty());
  EXPECT_TRUE(ChildFieldLayout(static_cast<NodeType>(4000)).Fields.empty());
}

// StmtIf holds Cond (A), Stmt, ElseIfs (B, C), Else (D).
struct IfFixture {
  // Must stay the first member, since the initializers below allocate from it.
  NodeArena a;
  Node* A = a.NewIdentifier();
  Node* B = a.NewStmtElseIf();
  Node* C = a.NewStmtElseIf();
  Node* D = a.NewStmtElse();
  StmtIf* n = a.NewStmtIf();
  IfFixture() {
    n->Cond = A;
    n->ElseIfs = a.NewNodeList2(B, C);
    n->Else = D;
  }
  // Identifies a node by address, not by type, because B and C have the same type. Null or a
  // foreign node gives "?".
  std::string Name(Node* x) const {
    return x == A ? "A" : x == B ? "B" : x == C ? "C" : x == D ? "D" : "?";
  }
};

TEST(WalkTest, ForEachChildWithPrevious) {
  IfFixture f;
  std::vector<std::string> calls;
  auto visit = [&](Node* c) { calls.push_back("visit " + f.Name(c)); };
  auto pair = [&](Node* p, Node* c) { calls.push_back("pair " + f.Name(p) + f.Name(c)); };
  // The pair callback runs before the visit of its second node, and the first child has no pair.
  // Pairs cross field borders: A comes from Cond and B from the ElseIfs list, with the null Stmt
  // between them leaving no gap.
  ForEachChildWithPrevious(f.n, visit, pair);
  EXPECT_EQ(calls, (std::vector<std::string>{"visit A", "pair AB", "visit B", "pair BC", "visit C",
                                             "pair CD", "visit D"}));
  calls.clear();
  ForEachChildWithPrevious(f.n, visit, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"visit A", "visit B", "visit C", "visit D"}));
  calls.clear();
  // With no visit callback nothing is called, not even the pair callback that was given. A null
  // node is equally silent.
  ForEachChildWithPrevious(f.n, nullptr, pair);
  ForEachChildWithPrevious(nullptr, visit, pair);
  EXPECT_TRUE(calls.empty());
}

TEST(WalkTest, NullListElementsAreSkipped) {
  IfFixture f;
  f.n->ElseIfs = f.a.NewNodeList2(nullptr, f.C);
  // The list is now null, C, null, which covers a gap both at the front and at the end.
  f.n->ElseIfs = f.a.AppendNode(f.n->ElseIfs, nullptr);
  std::vector<std::string> seen;
  ForEachChild(f.n, [&](Node* c) { seen.push_back(f.Name(c)); });
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "C", "D"}));
}

TEST(WalkTest, NodesWithoutChildrenVisitNothing) {
  NodeArena a;
  Token t;
  int calls = 0;
  auto count = [&](Node*) { ++calls; };
  ForEachChild(nullptr, count);
  // A fresh node from the arena has null child pointers and empty lists, so it can be walked
  // before it is filled in.
  ForEachChild(a.NewStmtIf(), count);  // every child null, every list empty
  Node* s = a.NewScalarString({1, 1, 0, 3}, nullptr, &t, "'a'");
  ForEachChild(s, count);
  EXPECT_EQ(calls, 0);
  const FieldLayout& l = ChildFieldLayout(NodeType::ScalarString);
  EXPECT_EQ(l.TokenOffsets.size(), 2u);
  // The string has three catalogue fields, but its Value is bytes and does not enter the layout,
  // which leaves the two tokens.
  EXPECT_EQ(l.Fields.size(), 2u);
  EXPECT_TRUE(l.NodeOffsets.empty());
}

TEST(WalkTest, CastVisitsItsOperand) {
  NodeArena a;
  Node* operand = a.NewExprVariable();
  Node* cast = a.NewExprCastInt({}, nullptr, operand);
  std::vector<Node*> seen;
  ForEachChild(cast, [&](Node* c) { seen.push_back(c); });
  EXPECT_EQ(seen, std::vector<Node*>{operand});
}

TEST(WalkTest, DeepChainWalksWithAnExplicitStack) {
  NodeArena a;
  Node* n = a.NewExprVariable();
  for (int i = 0; i < 100000; ++i) n = a.NewExprBooleanNot({1, 1, 0, 1}, nullptr, n);
  size_t visited = 0;
  // ForEachChild goes down one level per call, so the pending nodes sit in this vector and not in
  // 100000 nested calls. Each negation pushes one child, so the vector never holds more than one
  // node.
  std::vector<Node*> stack{n};
  while (!stack.empty()) {
    Node* top = stack.back();
    stack.pop_back();
    ++visited;
    ForEachChild(top, [&](Node* c) { stack.push_back(c); });
  }
  // The 100000 negations plus the variable at the bottom, each visited once.
  EXPECT_EQ(visited, 100001u);
}

}  // namespace
}  // namespace phpq::ast
