/*
 * Checks the exit analysis of PHP statements by parsing short snippets and comparing its answers
 * with expected ones. A table puts each snippet's statement to four queries side by side, so a row
 * shows where they differ. The other tests cover the return flag and a caller's predicate, the
 * helpers that look for breaks and exits inside a body, and very deep nesting.
 */
#include "infer/termination.h"

#include <gtest/gtest.h>

#include "ast/nodes.h"
#include "parse_helpers.h"

namespace phpq::infer {
namespace {

using testing::Parse;

struct Case {
  const char* stmt;
  // Holds if some statement of a block always exits, wherever it stands; an if needs an else and
  // an exit in every branch. Loops, switch and try are false here even where they terminate.
  bool always_exits;
  bool terminates;  // returns count, exit as terminator
  // A bare `return;` makes this false, while throw and exit count like a value: `if ($a) { return;
  // } else { throw $e; }` terminates but returns no value.
  bool returns_value;
  // Judged by the loop's condition and its breaks. A return inside does not clear it: `while
  // (true) { if ($x) return 1; }` is expected to be both infinite and terminating, whereas the
  // same loop around `work();` is infinite only.
  bool infinite;
};

TEST(TerminationTest, FiveTests) {
  // A switch terminates only with a default and when no case leaves by break or runs off the end;
  // `case 1: f();` may still fall into `case 2: return 1;`.
  const Case cases[] = {
      {"return;", true, true, false, false},
      {"return 1;", true, true, true, false},
      {"throw new E();", true, true, true, false},
      {"exit;", true, true, true, false},
      {"(die(1));", true, true, true, false},
      {"f();", false, false, false, false},
      {"{ f(); exit; }", true, true, true, false},
      // The last statement decides Terminates; any statement AlwaysExits.
      {"{ return; f(); }", true, false, false, false},
      {"{ return 1; f(); }", true, false, true, false},
      {"if ($a) { return; }", false, false, false, false},
      {"if ($a) { return; } else { throw $e; }", true, true, false, false},
      {"if ($a) { return 1; } elseif ($b) { exit; } else { throw $e; }", true, true, true, false},
      {"if ($a) { return 1; } elseif ($b) { f(); } else { throw $e; }", false, false, false, false},
      {"while (true) { work(); }", false, false, false, true},
      {"while (true) { if ($x) break; }", false, false, false, false},
      {"while (true) { if ($x) break 2; }", false, false, false, true},
      {"while (true) { if ($x) break 1; }", false, false, false, false},
      {"while (true) { foreach ($l as $v) { break; } }", false, false, false, true},
      {"while (true) { if ($x) return 1; }", false, true, true, true},
      {"while (1) { if ($x) exit; }", false, true, true, true},
      {"while ($x) { return 1; }", false, false, false, false},
      {"do { if ($x) return 1; } while (true);", false, true, true, true},
      {"for (;;) {}", false, false, false, true},
      {"for (; true; ) {}", false, false, false, true},
      {"for (; $a; $b) {}", false, false, false, false},
      {"for (; true, true; ) { return 1; }", false, false, false, false},
      {"for (;;) { return 1; }", false, true, true, true},
      {"foreach ($l as $v) { return 1; }", false, false, false, false},
      {"switch ($k) { case 1: return 1; default: return 2; }", false, true, true, false},
      {"switch ($k) { case 1: return 1; case 2: return 2; }", false, false, false, false},
      {"switch ($k) { case 1: f(); break; default: return 2; }", false, false, false, false},
      {"switch ($k) { case 1: case 2: return 1; default: throw $e; }", false, true, true, false},
      {"switch ($k) { case 1: f(); case 2: return 1; default: return 2; }", false, true, true,
       false},
      {"switch ($k) { default: f(); }", false, false, false, false},
      {"try { return 1; } catch (E $e) { return 2; }", false, true, true, false},
      {"try { return 1; } catch (E $e) { f(); }", false, false, false, false},
      {"try { f(); } finally { return 1; }", false, true, true, false},
      {"try { f(); } catch (E $e) {} finally { throw $e; }", false, true, true, false},
      {"break;", false, false, false, false},
  };
  for (const Case& c : cases) {
    auto parsed = Parse(c.stmt);
    ASSERT_TRUE(parsed.file->errors.empty()) << c.stmt;
    const ast::Node* s = parsed.Statement();
    // Terminates and AlwaysExits answer false for null, so a missing statement could slip through
    // an all-false row.
    ASSERT_NE(s, nullptr) << c.stmt;
    EXPECT_EQ(AlwaysExits(s), c.always_exits) << c.stmt;
    EXPECT_EQ(Terminates(s, true, nullptr), c.terminates) << c.stmt;
    EXPECT_EQ(AlwaysReturnsValue(s, nullptr), c.returns_value) << c.stmt;
    EXPECT_EQ(IsInfiniteLoop(s), c.infinite) << c.stmt;
  }
}

TEST(TerminationTest, ReturnFlagAndPredicate) {
  auto ret = Parse("{ f(); return; }");
  EXPECT_TRUE(Terminates(ret.Statement(), true, nullptr));
  EXPECT_FALSE(Terminates(ret.Statement(), false, nullptr));

  // A caller's terminator replaces the exit test entirely.
  auto call = Parse("if ($a) { abort(); } else { exit; }");
  // Matches any function call, whatever its name, so abort() and stop() both count; `exit` is a
  // different node type.
  TerminatorPredicate by_call = [](const ast::Node* e) {
    return e != nullptr && e->node_type == ast::NodeType::ExprFunctionCall;
  };
  EXPECT_FALSE(Terminates(call.Statement(), true, nullptr));
  EXPECT_FALSE(Terminates(call.Statement(), true, by_call));  // exit no longer counts
  auto both = Parse("if ($a) { abort(); } else { stop(); }");
  EXPECT_TRUE(Terminates(both.Statement(), true, by_call));
  EXPECT_TRUE(AlwaysReturnsValue(both.Statement(), by_call));

  auto list = Parse("f(); return;");
  const auto* root = ast::Cast<ast::Root>(list.root());
  EXPECT_TRUE(LastTerminates(root->Statements, true, nullptr));
  EXPECT_FALSE(LastTerminates(ast::NodeList{}, true, nullptr));
  EXPECT_FALSE(Terminates(nullptr, true, nullptr));
  EXPECT_FALSE(AlwaysExits(nullptr));
}

TEST(TerminationTest, LoopHelpers) {
  // The break sits under a block, an if and a try, none of them a loop or switch, so it would
  // leave a loop placed around the snippet.
  auto nested = Parse("{ if ($a) { try { break; } finally {} } }");
  EXPECT_TRUE(HasLoopBreak(nested.Statement()));
  auto in_switch = Parse("switch ($a) { case 1: break; }");
  // This break ends the switch itself, not a surrounding loop.
  EXPECT_FALSE(HasLoopBreak(in_switch.Statement()));
  auto in_fn = Parse("{ $f = function () { return 1; }; }");
  // The return belongs to the closure, not to the code that creates it.
  EXPECT_FALSE(ContainsValueReturnOrExit(in_fn.Statement()));
  auto in_case = Parse("switch ($a) { default: return 1; }");
  EXPECT_TRUE(ContainsValueReturnOrExit(in_case.Statement()));
  auto thrown = Parse("{ throw $e; }");
  // Throw does not count here, unlike in AlwaysReturnsValue.
  EXPECT_FALSE(ContainsValueReturnOrExit(thrown.Statement()));
}

// On a shallow tree both answers would be true, since each if and each else ends in `return;`. The
// false expected here comes from the nesting depth alone.
TEST(TerminationTest, DeepNestingIsSafe) {
  std::string code;
  for (int i = 0; i < 20000; ++i) code += "if ($a) {";
  code += "return;";
  for (int i = 0; i < 20000; ++i) code += "} else { return; }";
  auto parsed = Parse(code);
  if (!parsed.file->errors.empty()) GTEST_SKIP() << "parser limit";
  // Beyond the depth the tests follow, the answer is the safe "no".
  EXPECT_FALSE(Terminates(parsed.Statement(), true, nullptr));
  EXPECT_FALSE(AlwaysExits(parsed.Statement()));
}

}  // namespace
}  // namespace phpq::infer
