#include "ast/default_visitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/arena.h"
#include "ast/traversal.h"
#include "parse_for_test.h"

namespace phpq::ast {
namespace {

// Every node of the tree, in the order Visit reaches it.
class Recorder : public DefaultVisitor<Recorder> {
 public:
  bool Enter(const Node* n) {
    entered.push_back(n);
    return true;
  }
  void Leave(const Node* n) { left.push_back(n); }
  std::vector<const Node*> entered;
  std::vector<const Node*> left;
};

const char kCode[] = R"(<?php
namespace N;
use A\B;
#[Attr(1)]
class C extends P implements I {
  use T;
  const K = [1, 'a' => 2];
  public function m(int $x = 1, ...$rest): ?string {
    if ($x > 1) { return "v$x"; } elseif ($x) { yield; } else { throw new E(); }
    foreach ($rest as $k => &$v) { $v ??= fn($y) => $y + $k; }
    try { match ($x) { 1, 2 => f(), default => null }; } catch (E | F $e) {} finally {}
    return $this?->p[0]::$s;
  }
}
$o = new class(1) { public int $p; };
)";

// With nothing overridden, the visitor reaches every node the generic walk
// reaches, in the same pre-order, and leaves each after its children.
TEST(DefaultVisitorTest, WithoutOverridesFollowsTheWalk) {
  auto parsed = test::ParseForTest(kCode);
  ASSERT_NE(parsed->root, nullptr);
  std::vector<const Node*> walked, walked_leave;
  Walk(
      parsed->root,
      [&](WalkPath path) {
        walked.push_back(path.back().node);
        return WalkControl::kContinue;
      },
      [&](WalkPath path) { walked_leave.push_back(path.back().node); });
  Recorder r;
  r.Visit(parsed->root);
  EXPECT_GT(walked.size(), 100u);
  EXPECT_EQ(r.entered, walked);
  EXPECT_EQ(r.left, walked_leave);
}

// A walker states its own types: their method replaces the child walk, and
// what it does not visit is not reached; Enter can pass a subtree over.
class Counter : public DefaultVisitor<Counter> {
 public:
  void VisitExprClosure(const ExprClosure*) { ++closures; }  // bodies are not entered
  void VisitScalarLnumber(const ScalarLnumber* n) {
    ++numbers;
    VisitChildren(n);
  }
  bool Enter(const Node* n) { return n->node_type != NodeType::StmtClass || !skip_classes; }
  void VisitExprVariable(const ExprVariable*) { ++variables; }
  bool skip_classes = false;
  int closures = 0, numbers = 0, variables = 0;
};

TEST(DefaultVisitorTest, OverridesReplaceTheChildWalk) {
  auto parsed = test::ParseForTest(
      "<?php $a = 1; $f = function () use ($b) { $c = 2; };\n"
      "class K { function m() { $d = 3; } }");
  Counter all;
  all.Visit(parsed->root);
  EXPECT_EQ(all.closures, 1);
  EXPECT_EQ(all.numbers, 2);    // 1 and 3; the 2 stands in the closure's body
  EXPECT_EQ(all.variables, 3);  // $a, $f and $d
  Counter outside;
  outside.skip_classes = true;
  outside.Visit(parsed->root);
  EXPECT_EQ(outside.numbers, 1);
  EXPECT_EQ(outside.variables, 2);
}

}  // namespace
}  // namespace phpq::ast
