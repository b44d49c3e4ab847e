/*
 * Checks the queries that answer from a built flow scope: undefined, possibly undefined and unused
 * variables, unused parameters, and the lookups behind navigation. BuildFlow parses a PHP snippet
 * whose `^` marks become offsets in `marked.at` and returns the tree, the offsets and a leased
 * scope together. Describe turns findings into `name@offset` strings, and Expect makes the same
 * strings from the marks and a list of names, so comparing two vectors checks name, place and
 * order at once. Scopes come from a pool, so some tests build several in a row to show that
 * nothing passes from one to the next.
 */
#include "infer/flow_queries.h"

#include <gtest/gtest.h>

#include "ast/nodes.h"
#include "flow_test_helpers.h"

namespace phpq::infer {
namespace {

using testing::BuildFlow;
using testing::Describe;
using testing::Expect;

// Picks the query a table row runs; RunQuery maps each value to its call, so a new value needs a
// branch there as well.
enum class Query { kUndefined, kMaybe, kUnusedVar, kUnusedParam, kFile };

// One row of the table: a snippet, the query to run on it, and the findings wanted. A row with no
// names and no marks asserts that the query stays silent.
struct Case {
  Query query;
  const char* code;  // `^` before each expected finding
  // Names without `$`, one for each mark and in the same order. The comparison is order-sensitive,
  // so the marks must stand in the order in which the query reports.
  std::vector<std::string> names;
};

// Brings the queries to one result type, so that the table can hold rows for all of them. Unused
// parameters are asked with a null ignore list, which means no name is exempt.
std::vector<std::string> RunQuery(Query q, const FlowScope* s) {
  switch (q) {
    case Query::kUndefined:
      return Describe(UndefinedInFunctions(s));
    case Query::kMaybe:
      return Describe(MaybeUndefinedReads(s));
    case Query::kUnusedVar:
      return Describe(UnusedVariables(s));
    case Query::kUnusedParam:
      return Describe(UnusedParameters(s, nullptr));
    case Query::kFile:
      return Describe(UndefinedAtFileLevel(s));
  }
  // Reached only by a value outside the enumerators, since each branch above returns.
  return {};
}

// For `echo ^$zeta, ^$alpha;` in f and `echo ^$mid, ^$zeta;` in g, the four marks pair with zeta,
// alpha, mid, zeta. The second zeta is a separate finding because g has its own frame. The rows
// for doubtful reads come in near-identical pairs, one reported and one not, so a change in how
// branches are joined shows up as a single failing row.
TEST(FlowQueriesTest, FindingTable) {
  const Case cases[] = {
      {Query::kUndefined, "function f() { echo ^$x; }", {"x"}},
      {Query::kUndefined, "function f() { if (isset($x)) { echo $x; } }", {}},
      {Query::kUndefined, "function f() { $a = []; $a[] = 1; return $a; }", {}},
      {Query::kUndefined, "function f() { $b[] = 1; }", {}},
      // Order: frames as created, names as first met.
      {Query::kUndefined,
       "function f() { echo ^$zeta, ^$alpha; } function g() { echo ^$mid, ^$zeta; }",
       {"zeta", "alpha", "mid", "zeta"}},
      // extract() hides every variable of the frame and of nested frames.
      {Query::kUndefined, "function f() { extract($a); echo $x; $g = fn() => $y; }", {}},
      {Query::kUnusedVar, "function f() { extract($a); $g = function () { $z = 1; }; }", {}},
      // $$n hides only its own frame.
      {Query::kUndefined,
       "function f() { $$n = 1; echo $x; $g = function () { echo ^$y; }; }",
       {"y"}},
      {Query::kFile, "echo ^$a; function f() { echo $b; }", {"a"}},
      {Query::kFile, "echo $a; $$n = 1;", {}},
      {Query::kFile, "echo ^$a; if (isset($c)) {} $d = 1; echo $d;", {"a"}},
      // A closure's use of an undefined outer variable is reported once.
      {Query::kUndefined,
       "function f() { $g = function () use (^$q) { return ^$q; }; }",
       {"q", "q"}},
      {Query::kUndefined, "function f() { return $u ?? 1; }", {}},
      {Query::kUndefined, "function f() { $u ?\?= 1; return $u; }", {}},
      {Query::kMaybe, "function f() { if (c()) { $x = 1; } return ^$x; }", {"x"}},
      {Query::kMaybe, "function f() { if (c()) { $x = 1; } $x = 0; return $x; }", {}},
      {Query::kMaybe,
       "function f() { if (c()) { $x = 1; } if (empty($x)) { return; } return $x; }",
       {}},
      {Query::kMaybe,
       "function f() { if (c()) { $x = 1; } if (!isset($x)) { g(); } return ^$x; }",
       {"x"}},
      {Query::kMaybe, "function f() { if (c()) { $x = 1; } if (isset($x)) { return $x; } }", {}},
      // A branch that ends adds nothing to the count.
      {Query::kMaybe,
       "function f() { if (c()) { $x = 1; return; } else { f(); } echo ^$x; }",
       {"x"}},
      {Query::kMaybe, "function f() { if (c()) { $x = 1; } else { return; } echo $x; }", {}},
      // A do-while body always runs once.
      {Query::kMaybe, "function f() { do { $x = 1; } while (c()); return $x; }", {}},
      // The left side of ?? is never a doubtful read.
      {Query::kMaybe,
       "function f() { foreach ([1] as $v) { $found = $v; } return $found ?? null; }",
       {}},
      {Query::kMaybe,
       "function f($l) { foreach ($l as $v) { $last = $v; } return ^$last . $v; }",
       {"last"}},
      {Query::kMaybe,
       "function f() { for ($i = 0; $i < 3; $i++) { $y = 1; } return ^$y . $i; }",
       {"y"}},
      {Query::kMaybe, "function f() { while ($row = next()) {} return $row; }", {}},
      {Query::kMaybe, "function f() { if ($x = g()) {} return $x; }", {}},
      {Query::kMaybe, "function f($a) { if ($a && ($x = g())) {} return ^$x; }", {"x"}},
      {Query::kMaybe,
       "function f($k) { switch ($k) { case 1: $x = 1; break; default: $x = 2; } return $x; }",
       {}},
      {Query::kMaybe,
       "function f($k) { switch ($k) { case 1: $x = 1; break; } return ^$x; }",
       {"x"}},
      {Query::kMaybe,
       "function f($k) { switch ($k) { case 1: $x = 1; case 2: $x = 2; break; default: $x = 3; } "
       "return $x; }",
       {}},
      // A case that ends passes nothing on.
      {Query::kMaybe,
       "function f($k) { switch ($k) { case 1: $x = 1; return 1; case 2: break; default: $x = 2; "
       "} return ^$x; }",
       {"x"}},
      {Query::kMaybe,
       "function f($k) { match ($k) { 1 => $x = 1, default => $x = 2 }; return $x; }",
       {}},
      {Query::kMaybe, "function f($k) { match ($k) { 1 => $x = 1, 2 => 0 }; return ^$x; }", {"x"}},
      {Query::kMaybe, "function f() { try { $x = g(); } catch (E $e) { return; } return $x; }", {}},
      {Query::kMaybe, "function f() { try { $x = g(); } catch (E $e) {} return ^$x; }", {"x"}},
      {Query::kMaybe, "function f() { try {} finally { $x = 1; } return $x; }", {}},
      {Query::kMaybe, "function f($c) { $y = $c ? ($x = 1) : ($x = 2); return $x . $y; }", {}},
      {Query::kMaybe, "function f($c) { $c ?: ($x = 1); return ^$x; }", {"x"}},
      {Query::kMaybe, "function f() { $x = 1; if (c()) { $x = 2; } return $x; }", {}},
      // Nested declarations are not assignments of the enclosing function.
      {Query::kMaybe, "function f() { if (c()) { $g = function () { $x = 1; }; } return $x; }", {}},
      {Query::kMaybe, "if (c()) { $x = 1; } echo $x;", {}},
      {Query::kUnusedVar, "function f() { ^$x = 1; }", {"x"}},
      {Query::kUnusedVar, "function f($l) { foreach ($l as $v) {} }", {}},
      {Query::kUnusedVar, "function f() { $x = 1; return $x; }", {}},
      {Query::kUnusedParam, "function f(^$a, &$b, ...$c) {}", {"a"}},
      {Query::kUnusedParam, "abstract class A { abstract function f($a); }", {}},
      {Query::kUnusedParam, "interface I { function f($a); }", {}},
      {Query::kUnusedParam, "function f($_, $unused) {}", {}},
      {Query::kUnusedParam,
       "class A { function __construct(private $p, public readonly int $q) {} }",
       {}},
      {Query::kUnusedParam, "function f($a) { return $a; }", {}},
  };
  for (const Case& c : cases) {
    auto flow = BuildFlow(c.code);
    // A snippet with a syntax error could give an empty result and pass a silent row for the wrong
    // reason, so parsing must succeed first.
    ASSERT_TRUE(flow.parsed.file->errors.empty()) << c.code;
    // Names are paired with marks by position, so a row whose counts differ is a mistake in the
    // row itself. The assertion ends the whole test, and later rows do not run.
    ASSERT_EQ(flow.marked.at.size(), c.names.size()) << c.code;
    EXPECT_EQ(RunQuery(c.query, flow.scope.get()), Expect(flow.marked, c.names)) << c.code;
  }
}

// A variable passed by reference may be set by the call, but the scope alone does not know the
// callee's signature. Both `$m` are therefore findings at first, and registering the argument
// clears the argument itself and the later read.
TEST(FlowQueriesTest, ByReferenceArgument) {
  auto flow = BuildFlow("function f() { preg_match('/x/', 's', ^$m); return ^$m; }");
  EXPECT_EQ(Describe(UndefinedInFunctions(flow.scope.get())), Expect(flow.marked, {"m", "m"}));
  // Walks down to the node to register: function f, its first statement, the call in it, then the
  // third argument's expression.
  const auto* fn = ast::Cast<ast::StmtFunction>(flow.parsed.Statement());
  const auto* call =
      ast::Cast<ast::ExprFunctionCall>(ast::Cast<ast::StmtExpression>(fn->Statements[0])->Expr);
  const ast::Node* m = ast::Cast<ast::Argument>(call->Arguments[2])->Expr;
  // Registered twice on purpose: repeating the same node must leave the result as it was after the
  // first call.
  AddByRefArgument(flow.scope.get(), m);
  AddByRefArgument(flow.scope.get(), m);
  EXPECT_TRUE(UndefinedInFunctions(flow.scope.get()).empty());
  // Either argument may be null, and the call must then simply return.
  AddByRefArgument(nullptr, m);
  AddByRefArgument(flow.scope.get(), nullptr);
}

TEST(FlowQueriesTest, NavigationQueries) {
  // Markers: two definitions of $x around a read, an element write of $a,
  // and a read of $b.
  auto flow =
      BuildFlow("function f() { ^$x = 1; echo ^$x; ^$x = 2; ^$a[] = 1; echo ^$b; global ^$g; }");
  // The marks by index: 0 and 2 are the definitions of `$x`, 1 is the read between them, 3 the
  // element write of `$a`, 4 the read of `$b`, 5 the `global` statement's `$g`.
  const auto& at = flow.marked.at;
  const FlowScope* s = flow.scope.get();
  // From the read, the nearest definition before it wins over the later one at mark 2. The name is
  // accepted with its `$` as well as without.
  EXPECT_EQ(DefinitionAt(s, "$x", at[1])->StartPos, at[0]);
  // A position on a definition answers with that definition, not with the one before it.
  EXPECT_EQ(DefinitionAt(s, "x", at[2])->StartPos, at[2]);
  EXPECT_EQ(DefinitionAt(s, "x", at[0] - 1)->StartPos, at[0]);  // only later ones: the first
  EXPECT_EQ(DefinitionAt(s, "a", at[4])->StartPos, at[3]);      // element write
  EXPECT_EQ(DefinitionAt(s, "b", at[0])->StartPos, at[4]);      // any occurrence
  EXPECT_FALSE(DefinitionAt(s, "nope", at[0]).has_value());
  // A bare `$` leaves no name to look up.
  EXPECT_FALSE(DefinitionAt(s, "$", at[0]).has_value());
  // Definitions count as occurrences too: two writes and one read.
  EXPECT_EQ(OccurrencesAt(s, "x", at[1]).size(), 3u);
  // An offset outside the file belongs to no frame, so the answer is empty rather than the file
  // frame's variables.
  EXPECT_TRUE(OccurrencesAt(s, "x", -5).empty());
  EXPECT_TRUE(OccurrencesAt(nullptr, "x", at[1]).empty());
  EXPECT_TRUE(DefinitionIsGlobalStatement(s, "g", at[5]));
  EXPECT_FALSE(DefinitionIsGlobalStatement(s, "x", at[5]));
  const auto globals = GlobalDeclarations(s);
  ASSERT_EQ(globals.size(), 1u);
  // The name comes without `$`, while the position starts at the `$`.
  EXPECT_EQ(globals[0].Name, "g");
  EXPECT_EQ(globals[0].Pos.StartPos, at[5]);
}

// A name made global in one function stays local in another, with or
// without its `$`.
TEST(FlowQueriesTest, GlobalStatementBindsOnlyItsOwnFrame) {
  // `$g` and `$G` are different variables in PHP, so `G` must not match the `global $g` of f, even
  // when asked from inside f.
  auto flow = BuildFlow("function f() { global ^$g; } function h() { ^$g = 1; ^$G = 2; }");
  const auto& at = flow.marked.at;
  const FlowScope* s = flow.scope.get();
  EXPECT_TRUE(DefinitionIsGlobalStatement(s, "g", at[0]));
  EXPECT_TRUE(DefinitionIsGlobalStatement(s, "$g", at[0]));
  EXPECT_FALSE(DefinitionIsGlobalStatement(s, "g", at[1]));
  EXPECT_FALSE(DefinitionIsGlobalStatement(s, "G", at[2]));
  EXPECT_FALSE(DefinitionIsGlobalStatement(s, "G", at[0]));
}

// A pooled scope that held a `global` statement answers for its next file
// alone; a global in a function reaches the closures that use it.
TEST(FlowQueriesTest, GlobalStatementsOfThisFileOnly) {
  {
    // The inner block ends this scope's lease before the next build, which lets the pool hand the
    // same scope out again. Declared one level up, both scopes would be alive together and nothing
    // would be reused.
    auto with = BuildFlow("function f() { global ^$g; echo ^$g; }");
    EXPECT_TRUE(DefinitionIsGlobalStatement(with.scope.get(), "g", with.marked.at[1]));
  }
  auto without = BuildFlow("function f() { ^$g = 1; echo ^$g; }");
  EXPECT_FALSE(DefinitionIsGlobalStatement(without.scope.get(), "g", without.marked.at[1]));
  // The mark is inside the closure, whose `$g` comes in through `use`, so the answer has to come
  // from the enclosing function's `global` statement.
  auto closure = BuildFlow("function f() { global $g; $c = function () use ($g) { echo ^$g; }; }");
  EXPECT_TRUE(DefinitionIsGlobalStatement(closure.scope.get(), "g", closure.marked.at[0]));
}

// Two separate exemptions apply: `$a` is dropped by name and `$b` by the start offset of the
// parameter. `$c` matches neither and is the one finding left.
TEST(FlowQueriesTest, IgnoredAndExcludedParameters) {
  auto flow = BuildFlow("function f(^$a, ^$b, ^$c) {}");
  containers::HashMap<std::string_view, bool> ignored(4);
  ignored.Set("a", true, true);
  containers::HashMap<int32_t, bool> excluded(4);
  excluded.Set(flow.marked.at[1], true, true);
  EXPECT_EQ(Describe(UnusedParameters(flow.scope.get(), &ignored, {}, &excluded)),
            std::vector<std::string>{"c@" + std::to_string(flow.marked.at[2])});
}

// The snippet mixes a conditional assignment, by-value and by-reference captures and an arrow
// function, so the scope fills several of its tables before it is released.
TEST(FlowQueriesTest, ReleaseAndRebuildGiveTheSameFindings) {
  const char* code =
      "function f($p) { if (c()) { $x = 1; } $g = function () use ($x, &$y) { return $x . $y; }; "
      "$h = fn() => $x . $z; return $x; }";
  std::vector<std::string> first;
  for (int round = 0; round < 3; ++round) {
    auto flow = BuildFlow(code);
    std::vector<std::string> all = Describe(UndefinedInFunctions(flow.scope.get()));
    // The prefixes keep the queries apart in the joined list, so a finding that moved from one
    // query to another would still count as a difference.
    for (auto& d : Describe(MaybeUndefinedReads(flow.scope.get()))) all.push_back("m:" + d);
    for (auto& d : Describe(UnusedVariables(flow.scope.get()))) all.push_back("u:" + d);
    for (auto& d : Describe(UnusedParameters(flow.scope.get(), nullptr))) all.push_back("p:" + d);
    if (round == 0) {
      first = all;
      // Without this, three empty lists would compare equal and prove nothing. At least `$p`,
      // which is never read, and `$z`, which is never assigned, must show up.
      EXPECT_FALSE(first.empty());
    } else {
      EXPECT_EQ(all, first);
    }
    // The lease ends here: the scope goes back to the pool for the next round.
  }
}

}  // namespace
}  // namespace phpq::infer
