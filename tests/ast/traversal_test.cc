/*
 * Checks Walk, the type category predicates and NodePathAt on a small tree built by hand, so that
 * every offset and null entry is known. Events turns a walk into lines of text, one for each enter
 * and leave, and the tests compare whole transcripts; a wrong order, depth, field name or index
 * therefore shows up as a differing line. While it records, Events also checks that neighbouring
 * steps of the path are parent and child.
 */
#include "ast/traversal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/arena.h"
#include "ast/nodes.h"
#include "ast/walk.h"

namespace phpq::ast {
namespace {

// Root [ $v = 1; , null, ; ]
struct SmallTree {
  // The arena has to be declared first: members are initialized in declaration order, and each
  // node below is allocated from it and refers to nodes above it.
  NodeArena a;
  Node* var = a.NewExprVariable({1, 1, 6, 8}, nullptr, nullptr, nullptr, nullptr);
  Node* one = a.NewScalarLnumber({1, 1, 11, 12}, nullptr, "1");
  Node* assign = a.NewExprAssign({1, 1, 6, 12}, var, nullptr, one);
  Node* stmt = a.NewStmtExpression({1, 1, 6, 13}, assign, nullptr);
  Node* nop = a.NewStmtNop({1, 1, 14, 15}, nullptr);
  // The list gets a null in the middle on purpose, so the last statement keeps index 2 whether or
  // not the null is reported. The last two numbers of a position are byte offsets, here 6 to 15.
  Node* root = a.NewRoot({1, 1, 6, 15}, a.AppendNode(a.NewNodeList2(stmt, nullptr), nop), nullptr);
};

// Renders the last step of a path, indented two spaces per ancestor. A path of two steps ending in
// the first statement gives "  Statements[0] StmtExpression". A negative index marks a field that
// is not a list, and the root has no field name at all.
std::string Step(WalkPath path) {
  const PathStep& s = path.back();
  std::string out(2 * (path.size() - 1), ' ');
  if (!s.field.empty())
    out += std::string(s.field) + (s.index >= 0 ? "[" + std::to_string(s.index) + "]" : "") + " ";
  return out + (s.node ? std::string(NodeTypeName(s.node->node_type)) : "null");
}

// Records "enter ..." and "leave ..." lines; `control` decides after an enter.
std::vector<std::string> Events(const Node* root, const WalkOptions& options,
                                WalkControl (*control)(const Node*) = nullptr) {
  std::vector<std::string> out;
  Walk(
      root,
      [&](WalkPath path) {
        out.push_back("enter " + Step(path));
        // The path is the chain of parents.
        for (size_t i = 1; i < path.size(); ++i) {
          // ForEachChild passes over null elements, so a null step can never be found among its
          // parent's children and is accepted separately.
          bool child = false;
          ForEachChild(path[i - 1].node, [&](Node* c) { child |= c == path[i].node; });
          EXPECT_TRUE(child || path[i].node == nullptr) << out.back();
        }
        return control ? control(path.back().node) : WalkControl::kContinue;
      },
      [&](WalkPath path) { out.push_back("leave " + Step(path)); }, options);
  return out;
}

TEST(TraversalTest, EntersAndLeavesInPreOrderWithTheAncestorPath) {
  SmallTree t;
  std::vector<std::string> want = {
      "enter Root",
      "enter   Statements[0] StmtExpression",
      "enter     Expr ExprAssign",
      "enter       Var ExprVariable",
      "leave       Var ExprVariable",
      "enter       Expr ScalarLnumber",
      "leave       Expr ScalarLnumber",
      "leave     Expr ExprAssign",
      "leave   Statements[0] StmtExpression",
      "enter   Statements[2] StmtNop",
      "leave   Statements[2] StmtNop",
      "leave Root",
  };
  EXPECT_EQ(Events(t.root, {}), want);
  // The nine lines before this point are the root's enter and the complete first statement, so the
  // null entry lands just ahead of Statements[2]. Null entries get a leave as well as an enter.
  want.insert(want.begin() + 9, {"enter   Statements[1] null", "leave   Statements[1] null"});
  EXPECT_EQ(Events(t.root, {.null_list_elements = true}), want);
  EXPECT_TRUE(Events(nullptr, {}).empty());
}

TEST(TraversalTest, SkipLeavesTheNodeAndStopEndsAtOnce) {
  SmallTree t;
  // The lambda must stay without captures, because Events takes a plain function pointer.
  auto skip_assign = [](const Node* n) {
    return As<ExprAssign>(n) ? WalkControl::kSkipChildren : WalkControl::kContinue;
  };
  // Skipping drops the two operands of the assignment but still leaves the assignment itself, and
  // the walk goes on to the next statement.
  EXPECT_EQ(Events(t.root, {}, skip_assign),
            (std::vector<std::string>{
                "enter Root", "enter   Statements[0] StmtExpression", "enter     Expr ExprAssign",
                "leave     Expr ExprAssign", "leave   Statements[0] StmtExpression",
                "enter   Statements[2] StmtNop", "leave   Statements[2] StmtNop", "leave Root"}));
  auto stop_at_var = [](const Node* n) {
    return As<ExprVariable>(n) ? WalkControl::kStop : WalkControl::kContinue;
  };
  // Stopping gives no leave for the variable or for its open ancestors, so code that pairs enter
  // with leave cannot count on balance after kStop.
  EXPECT_EQ(
      Events(t.root, {}, stop_at_var),
      (std::vector<std::string>{"enter Root", "enter   Statements[0] StmtExpression",
                                "enter     Expr ExprAssign", "enter       Var ExprVariable"}));
}

TEST(TraversalTest, CategoriesFollowTheNamePrefixes) {
  static_assert(IsExpr(NodeType::ExprAssign) && !IsExpr(NodeType::ScalarString));
  // Runs over the record types too: they belong to no category, whatever their names start with.
  for (int i = 0; i < kAllTypeCount; ++i) {
    auto t = static_cast<NodeType>(i);
    std::string_view name = NodeTypeName(t);
    bool node = !IsRecordType(t);
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(IsExpr(t), node && name.starts_with("Expr"));
    EXPECT_EQ(IsStmt(t), node && name.starts_with("Stmt"));
    EXPECT_EQ(IsScalar(t), node && name.starts_with("Scalar"));
    EXPECT_EQ(IsName(t), node && name.starts_with("Name"));
  }
  SmallTree s;
  EXPECT_TRUE(IsStmt(s.nop));
  EXPECT_FALSE(IsStmt(static_cast<const Node*>(nullptr)));
}

TEST(TraversalTest, NodePathAtBuiltTrees) {
  SmallTree t;
  auto types = [](const std::vector<const Node*>& chain) {
    std::vector<std::string> out;
    for (const Node* n : chain) out.emplace_back(NodeTypeName(n->node_type));
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(types(NodePathAt(t.root, 7)),
            (V{"Root", "StmtExpression", "ExprAssign", "ExprVariable"}));
  // The variable covers 6 to 8, and an offset equal to the end still finds it.
  EXPECT_EQ(types(NodePathAt(t.root, 8)),
            (V{"Root", "StmtExpression", "ExprAssign", "ExprVariable"}));
  // 13 is the end of the statement, but the assignment inside already ended at 12, so the chain
  // stops at the statement. At 14 the StmtNop begins and takes over.
  EXPECT_EQ(types(NodePathAt(t.root, 13)), (V{"Root", "StmtExpression"}));
  EXPECT_EQ(types(NodePathAt(t.root, 14)), (V{"Root", "StmtNop"}));
  EXPECT_EQ(types(NodePathAt(t.root, 99)), (V{"Root"}));  // a Root covers its whole file
  EXPECT_TRUE(NodePathAt(t.root, -1).empty());
  EXPECT_TRUE(NodePathAt(nullptr, 0).empty());
  EXPECT_TRUE(NodePathAt(t.stmt, 2).empty());  // any other node only covers its range
  // A node without a position lets its children be found.
  Node* bare =
      t.a.NewStmtExpression({}, t.a.NewScalarLnumber({1, 1, 20, 22}, nullptr, "22"), nullptr);
  // The statement has the all-zero position, so it cannot be ruled out by range; the search goes
  // through it to the literal at 20 to 22.
  EXPECT_EQ(types(NodePathAt(bare, 21)), (V{"StmtExpression", "ScalarLnumber"}));
}

}  // namespace
}  // namespace phpq::ast
