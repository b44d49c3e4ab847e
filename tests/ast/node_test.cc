/*
 * Pins down the basic contract of the AST node types: position lookup, checked casts, type names,
 * the field catalogue and visitor dispatch. Most checks build nodes in a NodeArena, while record
 * types come from LocalNodePools. The catalogue checks read the static tables through NodeTypeName
 * and NodeFields instead, so adding, renaming or reordering a node type or field has to be matched
 * by the numbers and lists here. One test switches the process-wide fault policy and must put it
 * back before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ast/arena.h"
#include "ast/local_pools.h"
#include "ast/nodes.h"
#include "ast/visitor.h"
#include "ast/walk.h"
#include "base/internal_fault.h"

namespace phpq::ast {
namespace {

// A position counts as absent only when all four numbers are zero, which is also what a
// value-initialized node holds. One non-zero member is enough to make it present, so {0, 0, 0, 5}
// and even four times -1 give a pointer.
TEST(NodeTest, GetPositionIsNullOnlyForFourZeros) {
  struct Case {
    Position pos;
    bool has_position;
  };
  for (const Case& c :
       {Case{{0, 0, 0, 0}, false}, Case{{0, 0, 0, 5}, true}, Case{{1, 0, 0, 0}, true},
        Case{{-1, -1, -1, -1}, true}, Case{{3, 4, 10, 20}, true}}) {
    StmtNop n{};
    n.Position = c.pos;
    if (c.has_position) {
      // The result points at the node's own member, not at a copy, so it lives no longer than the
      // node; asking through the base class must give the same address.
      EXPECT_EQ(n.GetPosition(), &n.Position);
      EXPECT_EQ(static_cast<const Node&>(n).GetPosition(), &n.Position);
    } else {
      EXPECT_EQ(n.GetPosition(), nullptr);
    }
  }
}

TEST(NodeTest, AsAndCast) {
  NodeArena a;
  Node* w = a.NewStmtWhile();
  const Node* cw = w;
  EXPECT_EQ(As<StmtWhile>(w), w);
  EXPECT_EQ(As<StmtWhile>(cw), cw);
  // As answers a type mismatch with null, while Cast below treats it as a fault. Both let a null
  // pointer through as null.
  EXPECT_EQ(As<StmtDo>(w), nullptr);
  EXPECT_EQ(As<StmtDo>(static_cast<Node*>(nullptr)), nullptr);
  EXPECT_EQ(Cast<StmtWhile>(w), w);
  EXPECT_EQ(Cast<StmtWhile>(static_cast<Node*>(nullptr)), nullptr);
  // A wrong cast is an internal fault: thrown under the reporting policy,
  // fatal under the aborting one.
  const base::FaultPolicy saved = base::SetFaultPolicy(base::FaultPolicy::kReport);
  // The exception can only be observed under kReport, and the death check below needs kAbort, so
  // the policy is set anew before each of the two.
  EXPECT_THROW(Cast<StmtDo>(w), base::InternalFault);
  base::SetFaultPolicy(base::FaultPolicy::kAbort);
  EXPECT_DEATH(Cast<StmtDo>(w), "StmtWhile used as StmtDo");
  // The policy outlives this test, so leaving kAbort in place would change how a later fault in
  // the same process behaves.
  base::SetFaultPolicy(saved);
}

TEST(NodeTest, NamesFollowVisitorOrder) {
  EXPECT_EQ(kNodeTypeCount, 169);
  // The six values from 169 to 174 are the record types. They follow the 169 visitor types, so
  // UnionType at 168 is the last type that has a visitor operation.
  EXPECT_EQ(kAllTypeCount, 175);
  EXPECT_EQ(NodeTypeName(NodeType::Argument), "Argument");
  EXPECT_EQ(NodeTypeName(NodeType::UnionType), "UnionType");
  EXPECT_EQ(static_cast<int>(NodeType::UnionType), 168);
  EXPECT_EQ(NodeTypeName(NodeType::WrappedNode), "WrappedNode");
  EXPECT_EQ(NodeTypeName(NodeType::NodeTokenNode), "NodeTokenNode");
  // A number beyond the table must yield a placeholder, not an out-of-range read.
  EXPECT_EQ(NodeTypeName(static_cast<NodeType>(4000)), "?");
  std::vector<std::string> names;
  for (int i = 0; i < kNodeTypeCount; ++i)
    names.emplace_back(NodeTypeName(static_cast<NodeType>(i)));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // is_sorted accepts equal neighbours, so the set is what proves that no two types share a name.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  EXPECT_FALSE(IsRecordType(NodeType::UnionType));
  EXPECT_TRUE(IsRecordType(NodeType::SeparatedList));
}

TEST(NodeTest, CatalogueTotals) {
  // Indexed by FieldKind, whose five values must stay within 0 to 4; a sixth kind would need a
  // larger array.
  int counts[5] = {};
  for (int i = 0; i < kNodeTypeCount; ++i) {
    for (const FieldInfo& f : NodeFields(static_cast<NodeType>(i))) {
      ++counts[static_cast<int>(f.Kind)];
      // Byte fields hold text, not links to nodes or tokens, and the catalogue gives all eight of
      // them the same name.
      if (f.Kind == FieldKind::kBytes) {
        EXPECT_EQ(f.Name, "Value");
      }
    }
  }
  EXPECT_EQ(counts[static_cast<int>(FieldKind::kToken)], 363);
  EXPECT_EQ(counts[static_cast<int>(FieldKind::kNode)], 217);
  EXPECT_EQ(counts[static_cast<int>(FieldKind::kNodeList)], 82);
  EXPECT_EQ(counts[static_cast<int>(FieldKind::kTokenList)], 43);
  EXPECT_EQ(counts[static_cast<int>(FieldKind::kBytes)], 8);
}

// Spot checks of field order against the catalogue.
TEST(NodeTest, FieldOrder) {
  struct Case {
    NodeType type;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {NodeType::StmtFor,
       {"ForToken", "OpenParenToken", "Init", "InitSeparatorTokens", "InitSemicolonToken", "Cond",
        "CondSeparatorTokens", "CondSemicolonToken", "Loop", "LoopSeparatorTokens",
        "CloseParenToken", "ColonToken", "Stmt", "EndForToken", "SemicolonToken"}},
      {NodeType::ExprLazyProxy,
       {"Class", "DoubleColonToken", "CreateLazyProxyToken", "OpenParenToken", "Arguments",
        "SeparatorTokens", "CloseParenToken"}},
      {NodeType::ExprList,
       {"ListToken", "OpenBracketToken", "Items", "SeparatorTokens", "CloseBracketToken"}},
      {NodeType::ExprAssignReference, {"Var", "AssignToken", "AmpersandToken", "Expr"}},
      {NodeType::ExprPostDec, {"Var", "DecToken"}},
      {NodeType::ExprPreInc, {"IncToken", "Var"}},
      {NodeType::ExprExit, {"ExitToken", "OpenParenToken", "Expr", "CloseParenToken"}},
      {NodeType::ExprBinaryPipe, {"Left", "OperatorToken", "Right"}},
      {NodeType::ExprCastUnset, {"CastToken", "Expr"}},
      {NodeType::ScalarString, {"MinusToken", "StringToken", "Value"}},
      {NodeType::Root, {"Statements", "EndOfFileToken"}},
      {NodeType::StmtReturn, {"ReturnToken", "Expr", "SemicolonToken"}},
      {NodeType::EnclosedSeparatedList, {"OpenToken", "Items", "SeparatorTokens", "CloseToken"}},
      {NodeType::NodeTokenNode, {"First", "Token", "Second"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const FieldInfo& f : NodeFields(c.type)) got.emplace_back(f.Name);
    EXPECT_EQ(got, c.fields) << NodeTypeName(c.type);
  }
}

// Overrides three operations and inherits the rest, so a node of another type leaves no entry in
// `seen`. Inside the class each method name hides the node type of the same name, which is why the
// parameters spell out the full ::phpq::ast:: path.
class RecordingVisitor : public Visitor {
 public:
  std::vector<std::string> seen;
  void StmtWhile(::phpq::ast::StmtWhile*) override { seen.push_back("StmtWhile"); }
  void Argument(::phpq::ast::Argument*) override { seen.push_back("Argument"); }
  void UnionType(::phpq::ast::UnionType*) override { seen.push_back("UnionType"); }
};

TEST(NodeTest, AcceptCallsTheOperationOfTheNodeType) {
  NodeArena a;
  LocalNodePools local;
  RecordingVisitor v;
  Accept(a.NewUnionType(), v);
  Accept(a.NewArgument(), v);
  Accept(a.NewStmtWhile(), v);
  Accept(a.NewStmtDo(), v);  // default operation: nothing
  Accept(nullptr, v);
  Accept(local.NewTokenNode(), v);  // records have no operation
  // Five nodes and a null went in, but only the three overridden types show up, in call order.
  EXPECT_EQ(v.seen, (std::vector<std::string>{"UnionType", "Argument", "StmtWhile"}));
  v.seen.clear();
  Node* n = a.NewStmtWhile();
  n->Accept(v);
  // The member form of Accept must ignore a record just as the free function does, without a
  // fault.
  local.NewWrappedNode()->Accept(v);
  EXPECT_EQ(v.seen, (std::vector<std::string>{"StmtWhile"}));
}

}  // namespace
}  // namespace phpq::ast
