// Returns, path termination, break and continue, duplicate keys, cases and
// arms, fall-through, unreachable code and PHP's declaration rules, run
// through whole inspection runs on a fake project.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "inspect/return_value_types.h"
#include "inspect/run.h"
#include "inspect/termination_rules.h"
#include "inspect_fakes.h"
#include "parse_for_test.h"
#include "types/type_text.h"

namespace phpq::inspect {
namespace {

// "Code@line" per finding of the listed codes.
std::vector<std::string> Inspect(const std::string& code, std::vector<std::string> only,
                                 const test::FakeWorkspace* project = nullptr) {
  auto file = test::ParseForTest("<?php\n" + code);
  EXPECT_EQ(test::ErrorText(*file), "") << code;
  static const test::FakeWorkspace kEmpty;
  InspectionSettings settings;
  settings.Level = kLevelMax;
  RunInput in;
  in.root = file->root;
  // Callers that need no known classes pass nothing and share one constant empty project.
  in.workspace = project != nullptr ? project : &kEmpty;
  in.settings = &settings;
  in.text = *file->text;
  std::vector<std::string> out;
  for (const DiagnosticRecord& r : RunInspections(in)) {
    // Findings of other codes are dropped, so a snippet may use undefined functions and variables
    // without disturbing its case. The order of the run is kept, which makes the expected lists
    // sensitive to order as well as content.
    if (std::find(only.begin(), only.end(), r.Code) == only.end()) continue;
    // A finding without a position is written with a dash, so it differs from an expected line
    // number instead of crashing the test.
    out.push_back(r.Code + "@" + (r.Pos ? std::to_string(r.Pos->StartLine) : "-"));
  }
  return out;
}

using Lines = std::vector<std::string>;

// The two termination rules on the same statements: the last statement of
// a function body, read by the fall-through rule at depth 0 and by the
// unreachable-code rule.
TEST(TerminationRulesTest, EndsCaseBodyAgainstEndsPath) {
  // The first answer is for the whole statement list, the second for its last statement alone.
  // That is why "return; ;" ends a case body but its last statement, an empty one, does not end
  // the path.
  struct Case {
    const char* statements;
    bool endsCase;
    bool endsPath;
  };
  // The two rules disagree on purpose-built pairs. A break or continue ends a case body but not
  // the path, and a lone goto does the reverse. EndsCaseBody looks into blocks, foreach bodies and
  // if chains whose branches all end, where EndsPath says no; an endless while with an empty body
  // ends the path but not the case.
  for (const Case& c : {
           Case{"return 1;", true, true},
           Case{"throw $e;", true, true},
           Case{"return; ;", true, false},  // the last statement is the empty one
           Case{"goto done; done:", false, false},
           Case{"goto done;", false, true},
           Case{"break;", true, false},
           Case{"continue;", true, false},
           Case{"break 2;", true, false},
           Case{"foreach ($a as $x) { break; }", false, false},
           Case{"foreach ($a as $x) { break 2; }", true, false},
           Case{"foreach ($a as $x) { return; }", true, false},
           Case{"while (true) {}", false, true},
           Case{"while (true) { if ($x) { break; } }", false, false},
           Case{"for (;;) { return; }", true, true},
           Case{"if ($a) { return 1; } else { return 2; }", true, false},
           Case{"if ($a) { return 1; }", false, false},
           Case{"if ($a) { return 1; } elseif ($b) { return 2; } else { return 3; }", true, false},
           Case{"if ($a) { return 1; } elseif ($b) { echo 2; } else { return 3; }", false, false},
           Case{"if ($a) { return 1; } else if ($b) { return 2; } else { return 3; }", true, false},
           Case{"if ($a) { return 1; } else if ($b) { return 2; }", false, false},
           Case{"{ return; }", true, false},
           Case{"exit;", true, true},
           Case{"die('x');", true, true},
           Case{"(exit(1));", true, true},
           Case{"\\EXIT();", true, true},
           Case{"$f();", false, false},
           Case{"echo 1;", false, false},
       }) {
    // The statements are wrapped in a function so that they form one list that can be taken from
    // the tree as Statements[0]. Inspections are not run here; the two rules are called directly
    // on the nodes.
    auto file = test::ParseForTest(std::string("<?php function f() { ") + c.statements + " }");
    ASSERT_EQ(test::ErrorText(*file), "") << c.statements;
    const auto* fn = ast::Cast<ast::StmtFunction>(ast::Cast<ast::Root>(file->root)->Statements[0]);
    EXPECT_EQ(EndsCaseBody(nullptr, fn->Statements, 0), c.endsCase) << c.statements;
    // Taking the last element needs a list that is not empty, so a new case must hold at least one
    // statement.
    const ast::Node* last = fn->Statements.back();
    EXPECT_EQ(EndsPath(nullptr, last), c.endsPath) << c.statements;
  }
}

TEST(TerminationRulesTest, LiteralBreakLevelAndYields) {
  // The five statements of f are read by index below, so their order matters. A literal 3 is taken
  // as it is, while 0, a variable and a missing operand all come out as 1.
  auto file = test::ParseForTest(
      "<?php function f() { break 3; break 0; break $n; break; yield 1; }\n"
      "function g() { $c = function () { yield 1; }; }");
  ASSERT_EQ(test::ErrorText(*file), "");
  const auto& stmts = ast::Cast<ast::Root>(file->root)->Statements;
  const auto* f = ast::Cast<ast::StmtFunction>(stmts[0]);
  EXPECT_EQ(LiteralBreakLevel(ast::Cast<ast::StmtBreak>(f->Statements[0])->Expr), 3);
  EXPECT_EQ(LiteralBreakLevel(ast::Cast<ast::StmtBreak>(f->Statements[1])->Expr), 1);
  EXPECT_EQ(LiteralBreakLevel(ast::Cast<ast::StmtBreak>(f->Statements[2])->Expr), 1);
  EXPECT_EQ(LiteralBreakLevel(ast::Cast<ast::StmtBreak>(f->Statements[3])->Expr), 1);
  EXPECT_TRUE(ContainsYield(f->Statements[4]));
  const auto* g = ast::Cast<ast::StmtFunction>(stmts[1]);
  // A yield belongs to the innermost function around it. If the closure's yield counted for g, g
  // would be taken for a generator and its missing return would go unreported, as the closure case
  // in the next table checks.
  EXPECT_FALSE(ContainsYield(g->Statements[0]));  // only inside the closure
}

// The table below filters on the four codes together, so an empty expectation shows that none of
// them was filed, not just the one the case is about.
const std::vector<std::string> kReturnCodes = {"ReturnInNever", "ReturnValueInVoid",
                                               "MissingReturn", "InconsistentExits"};

// Return type against body shape.
TEST(ReturnChecksTest, DecisionTable) {
  struct Case {
    const char* code;
    Lines expected;
  };
  for (const Case& c : {
           // never
           Case{"function f(): never { throw new E(); }", {}},
           Case{"function f(): never { exit(1); }", {}},
           Case{"function f(): never { die(); }", {}},
           Case{"function f(): never { echo 1; }", {"ReturnInNever@2"}},
           Case{"function f(): never {\nif ($a) { return; }\nthrow new E(); }",
                {"ReturnInNever@3"}},
           Case{"function f(): never {\nreturn;\n}", {"ReturnInNever@3", "ReturnInNever@2"}},
           Case{"function f(): never { while (true) { work(); } }", {}},
           // void
           Case{"function f(): void { return; }", {}},
           Case{"function f(): void {\nif ($a) return 1;\n}", {"ReturnValueInVoid@3"}},
           // a declared type
           Case{"function f(): int { return 1; }", {}},
           Case{"function f(): int { if ($a) { return 1; } else { return 2; } }", {}},
           Case{"function f(): int { if ($a) { return 1; } }", {"MissingReturn@2"}},
           Case{"function f(): ?int {\nreturn;\n}", {"MissingReturn@3"}},
           Case{"function f(): int {\nif ($a) { return; }\necho 1; }",
                {"MissingReturn@3", "MissingReturn@2"}},
           // one statement that always exits silences every bare return
           Case{"function f(): int { if ($a) { return; } throw new E(); }", {}},
           Case{"function f(): int|string { }", {"MissingReturn@2"}},
           Case{"function f(): mixed { }", {"MissingReturn@2"}},
           Case{"function f(): int { while (true) {} }", {}},
           // generators are skipped
           Case{"function f(): iterable { yield 1; }", {}},
           Case{"function f(): never { if ($a) { yield 1; } return; }", {}},
           Case{"function f(): int { $g = function () { yield 1; }; }", {"MissingReturn@2"}},
           // no return type: top-level returns only
           Case{"function f() {\nif ($a) return 1;\nreturn;\n}", {}},
           Case{"function f() {\nreturn 1;\nreturn;\n}", {"InconsistentExits@2"}},
           Case{"function f() { if ($a) { return 1; } else { return; } }", {}},
           // abstract and interface methods
           Case{"abstract class A { abstract function f(): int; }", {}},
           Case{"interface I { function f(): int; }", {}},
           Case{"class A { function f(): int { } }", {"MissingReturn@2"}},
           // closures are left alone
           Case{"$f = function (): int { };", {}},
       }) {
    // The whole list is compared, so an extra finding fails a case just as a missing one does; the
    // snippet is printed because the table rows have no names.
    EXPECT_EQ(Inspect(c.code, kReturnCodes), c.expected) << c.code;
  }
}

// A single code covers both faults checked below: an operand that is not allowed, and a level that
// reaches too far or lands on a switch.
const std::vector<std::string> kBreakCodes = {"BreakContinueIllegal"};

TEST(LoopChecksTest, BreakContinueLevels) {
  struct Case {
    const char* code;
    Lines expected;
  };
  // The level counts enclosing loops and switches together: break 3 inside two loops is one too
  // many, and break 2 in a switch inside a foreach is fine. For continue the target must be a
  // loop, so continue 2 is accepted from a switch inside a while and reported from a while inside
  // a switch. The operand must be a positive decimal literal; parentheses and a plus sign are
  // accepted, 0x1 and a variable are not.
  for (const Case& c : {
           Case{"break;", {"BreakContinueIllegal@2"}},
           Case{"while (1) { break; }", {}},
           Case{"while (1) { break 0; }", {"BreakContinueIllegal@2"}},
           Case{"while (1) { break -1; }", {"BreakContinueIllegal@2"}},
           Case{"while (1) { break $n; }", {"BreakContinueIllegal@2"}},
           Case{"while (1) { break 0x1; }", {"BreakContinueIllegal@2"}},
           Case{"while (1) { while (1) { break (2); } }", {}},
           Case{"while (1) { while (1) { break +2; } }", {}},
           Case{"while (1) { while (1) { break 3; } }", {"BreakContinueIllegal@2"}},
           Case{"switch ($x) { case 1: continue; }", {"BreakContinueIllegal@2"}},
           Case{"while (1) { switch ($x) { case 1: continue 2; } }", {}},
           Case{"switch ($x) { case 1: while (1) { continue 2; } }", {"BreakContinueIllegal@2"}},
           Case{"foreach ($a as $x) { switch ($x) { case 1: break 2; } }", {}},
           // the loops of the enclosing function do not count in a closure
           Case{"while (1) { $f = function () { break; }; }", {"BreakContinueIllegal@2"}},
           Case{"while (1) { $f = fn() => 1; break; }", {}},
           Case{"while (1) { function g() { while (1) { break 2; } } }",
                {"BreakContinueIllegal@2"}},
           Case{"class A { function m() { foreach ($a as $b) { continue; } } }", {}},
       }) {
    EXPECT_EQ(Inspect(c.code, kBreakCodes), c.expected) << c.code;
  }
}

TEST(LoopChecksTest, DuplicateKeysCasesAndArms) {
  // A row may expect the same entry several times, because a literal with three repeats on one
  // line files three equal findings.
  struct Case {
    const char* code;
    Lines expected;
  };
  // Eight codes are watched at once, so a row for one check also shows that the others keep quiet
  // on that snippet.
  const std::vector<std::string> codes = {"DuplicateArrayKey",     "IllegalArrayKeyType",
                                          "DuplicateSwitchCase",   "DuplicateSwitchDefault",
                                          "SwitchCaseSeparator",   "DuplicateMatchCond",
                                          "DuplicateMatchDefault", "ForeachVarReuse"};
  // The keys are compared after PHP's conversion, and the later one is reported. In the row with
  // '01', the single finding comes from null and '', which are one key. FOO is matched by its name
  // without a known value, and $obj is not reported as an illegal key because the snippet does not
  // tell its type. In a foreach, $k and $K are two variables, since variable names keep their
  // case.
  for (const Case& c : {
           // PHP's keys: '1', 1, true and 1.5 are one key; '01', 'a' and 'A' are not
           Case{"$a = [1 => 'a',\n'1' => 'b'];", {"DuplicateArrayKey@3"}},
           Case{"$a = [1 => 'a', true => 'b', 1.5 => 'c', 0x1 => 'd'];",
                {"DuplicateArrayKey@2", "DuplicateArrayKey@2", "DuplicateArrayKey@2"}},
           Case{"$a = ['01' => 1, 1 => 2, 'a' => 3, 'A' => 4, null => 5, '' => 6];",
                {"DuplicateArrayKey@2"}},
           Case{"$a = ['a' => 1,\n\"a\" => 2,\n'a' => 3];",
                {"DuplicateArrayKey@3", "DuplicateArrayKey@4"}},
           Case{"$a = [-1 => 1, '-1' => 2, FOO => 3, FOO => 4];",
                {"DuplicateArrayKey@2", "DuplicateArrayKey@2"}},
           Case{"$a = [new Foo() => 1, [1] => 2, $obj => 3];",
                {"IllegalArrayKeyType@2", "IllegalArrayKeyType@2"}},
           Case{"switch ($x) {\ncase 1:\ncase 1:\n}", {"DuplicateSwitchCase@4"}},
           Case{"switch ($x) {\ndefault:\ndefault:\n}", {"DuplicateSwitchDefault@4"}},
           Case{"switch ($x) {\ncase 1;\ndefault;\n}",
                {"SwitchCaseSeparator@3", "SwitchCaseSeparator@4"}},
           Case{"$r = match ($x) { 1, 2 => 'a',\n2 => 'b', default => 'c',\ndefault => 'd' };",
                {"DuplicateMatchCond@3", "DuplicateMatchDefault@4"}},
           Case{"$r = match ($x) { 1 => 'a', '1' => 'b' };", {}},  // match compares strictly
           Case{"foreach ($items as $items) {}", {"ForeachVarReuse@2"}},
           Case{"foreach ($a as $k => $k) {}", {"ForeachVarReuse@2"}},
           Case{"foreach ($k as $k => $v) {}", {"ForeachVarReuse@2"}},
           Case{"foreach ($a as $k => $K) {}", {}},
       }) {
    // Equal findings are not merged in the comparison, so the number of repeats is checked too.
    EXPECT_EQ(Inspect(c.code, codes), c.expected) << c.code;
  }
}

// Grouped labels are quiet; a default is never reported, nor the last clause.
TEST(LoopChecksTest, FallThroughWithGroupedLabels) {
  // The finding is expected at the clause that runs on, not at the clause it runs into.
  struct Case {
    const char* code;
    Lines expected;
  };
  for (const Case& c : {
           Case{"switch ($x) {\ncase 1: foo();\ncase 2: bar();\n}", {"SwitchFallthrough@3"}},
           Case{"switch ($x) {\ncase 1:\ncase 2: bar(); break;\ncase 3: baz();\n}", {}},
           Case{"switch ($x) {\ncase 1: foo(); break;\ncase 2: return;\ncase 3:\n}", {}},
           Case{"switch ($x) {\ndefault: foo();\ncase 2: bar();\n}", {}},
           Case{"switch ($x) {\ncase 1: if ($a) { break; } else { return; }\ncase 2:\n}", {}},
           Case{"switch ($x) {\ncase 1: if ($a) { break; }\ncase 2:\n}", {"SwitchFallthrough@3"}},
           Case{"switch ($x) {\ncase 1: foreach ($a as $b) { break; }\ncase 2:\n}",
                {"SwitchFallthrough@3"}},
           Case{"while (1) { switch ($x) {\ncase 1: continue 2;\ncase 2:\n} }", {}},
           Case{"switch ($x) {\ncase 1: goto out;\ncase 2:\n}\nout:", {"SwitchFallthrough@3"}},
           Case{"switch ($x) {\ncase 1: exit;\ncase 2:\n}", {}},
       }) {
    EXPECT_EQ(Inspect(c.code, {"SwitchFallthrough"}), c.expected) << c.code;
  }
}

// Each statement list is examined once, so a list gives one finding.
TEST(UnreachableTest, EachListOnce) {
  // The expected line is that of the first statement that cannot run, not of the statement that
  // ends the path.
  struct Case {
    const char* code;
    Lines expected;
  };
  for (const Case& c : {
           Case{"function f() {\nreturn 1;\necho 2;\necho 3; }", {"UnreachableCode@4"}},
           Case{"function f() { return; done: echo 2; }", {}},
           Case{"function f() { throw $e; ; ?>x<?php\nfoo(); }", {"UnreachableCode@3"}},
           Case{"function f() { exit;\n$a = 1; }", {"UnreachableCode@3"}},
           Case{"function f() { while (1) { break;\necho 1; } }", {}},
           Case{"function f() { while (1) { continue;\necho 1; } }", {}},
           Case{"function f() { while (true) {}\necho 1; }", {"UnreachableCode@3"}},
           Case{"function f() { while (true) { if ($x) { break; } } echo 1; }", {}},
           Case{"function f() { goto end;\necho 1; end: echo 2; }", {"UnreachableCode@3"}},
           Case{"function f() { if ($a) { } else if ($b) { return;\nx(); } }",
                {"UnreachableCode@3"}},
           Case{"function f() { foreach ($a as $x) foreach ($b as $y) { return;\nz(); } }",
                {"UnreachableCode@3"}},
           Case{"if ($a) { } elseif ($b) { return;\nx(); } else { return;\ny(); }",
                {"UnreachableCode@3", "UnreachableCode@4"}},
           Case{"return;\necho 1;", {}},
           Case{"if ($a) { return;\necho 1; }", {"UnreachableCode@3"}},
           Case{"switch ($x) { case 1: return;\nfoo(); default: break;\nbar(); }",
                {"UnreachableCode@3"}},
           Case{"try { return;\na(); } catch (E $e) { throw $e;\nb(); } finally { return;\nc(); }",
                {"UnreachableCode@3", "UnreachableCode@4", "UnreachableCode@5"}},
           Case{"$f = function () { return;\necho 1; };", {}},
           Case{"class A { function m() { return;\necho 1; } }", {"UnreachableCode@3"}},
       }) {
    EXPECT_EQ(Inspect(c.code, {"UnreachableCode"}), c.expected) << c.code;
  }
  // The bare try is checked apart from the table because it has a code of its own.
  EXPECT_EQ(Inspect("try { }", {"TryWithoutCatchOrFinally"}), Lines{"TryWithoutCatchOrFinally@2"});
  // Either clause alone is enough, so a try with just a finally and one with just a catch are both
  // quiet.
  EXPECT_EQ(Inspect("try { } finally { }\ntry { } catch (E $e) { }", {"TryWithoutCatchOrFinally"}),
            Lines{});
}

// Namespaces are checked as a whole file: whether the braced and unbraced forms are mixed, and
// whether other code stands where PHP allows none.
TEST(DeclarationRulesTest, NamespacePlacement) {
  struct Case {
    const char* code;
    Lines expected;
  };
  for (const Case& c : {
           Case{"namespace A;\nclass X {}\nnamespace B;", {}},
           Case{"declare(strict_types=1);\nnamespace A;", {}},
           Case{"namespace A;\nclass X {}\nnamespace B { }",
                {"NamespacePlacement@4", "NamespacePlacement@3"}},
           Case{"namespace A { }\nnamespace B;", {"NamespacePlacement@3"}},
           Case{"namespace A { }\necho 1;\nnamespace B { }", {"NamespacePlacement@3"}},
           Case{"namespace { }\nnamespace B { }", {}},
           Case{"echo 1;\nnamespace A;", {"NamespacePlacement@2"}},
           Case{"$a = 1;\n$b = 2;\nnamespace A;", {"NamespacePlacement@2"}},
       }) {
    EXPECT_EQ(Inspect(c.code, {"NamespacePlacement"}), c.expected) << c.code;
  }
}

// Two separate rules share one code here, the form of the value and the place of the statement, so
// a single declare can be reported twice.
TEST(DeclarationRulesTest, StrictTypesValueForms) {
  struct Case {
    const char* code;
    Lines expected;
  };
  // The value must be the integer literal 0 or 1. Parentheses are accepted, but a sign, a boolean
  // or a quoted digit is not, and the directive name is matched without case. The value 2 after an
  // echo breaks both rules and gives @3 twice. Other directives, such as ticks, are left alone.
  for (const Case& c : {
           Case{"declare(strict_types=1);", {}},
           Case{"declare(strict_types=0);", {}},
           Case{"declare(strict_types=(1));", {}},
           Case{"declare(STRICT_TYPES=1);", {}},
           Case{"declare(strict_types=+0);", {"StrictTypesDeclare@2"}},
           Case{"declare(strict_types=true);", {"StrictTypesDeclare@2"}},
           Case{"declare(strict_types=2);", {"StrictTypesDeclare@2"}},
           Case{"declare(strict_types='1');", {"StrictTypesDeclare@2"}},
           Case{"declare(ticks=1);", {}},
           Case{"echo 1;\ndeclare(strict_types=1);", {"StrictTypesDeclare@3"}},
           Case{"echo 1;\ndeclare(strict_types=2);",
                {"StrictTypesDeclare@3", "StrictTypesDeclare@3"}},
           Case{"function f() { declare(strict_types=1); }", {"StrictTypesDeclare@2"}},
       }) {
    EXPECT_EQ(Inspect(c.code, {"StrictTypesDeclare"}), c.expected) << c.code;
  }
}

TEST(DeclarationRulesTest, SmallChecks) {
  // One row stands for at most one finding; snippets that give two are checked after the loop.
  struct Case {
    const char* code;
    const char* finding;  // the one code filed, or null for none
  };
  // Most findings have a near neighbour that must stay quiet. Parentheses permit a nested ternary,
  // and an abstract private method is accepted in a trait but not in a class. A method named like
  // its class is reported when it is not static, the class has no __construct and it is not a
  // trait, in a namespace too. The variadic parameter does not count as required, so that row
  // gives one finding, for $b.
  for (const Case& c : {
           Case{"$x = $a ? 1 : ($b ? 2 : 3);", nullptr},
           Case{"$x = $a ?: $b ?: $c;", "NestedTernary"},
           Case{"interface I { abstract static function f(); }", "AbstractStatic"},
           Case{"interface I { protected function f(); }", "InterfaceMethodVisibility"},
           Case{"trait T { abstract private function f(); protected function g() {} }", nullptr},
           Case{"abstract class A { abstract private function f(); }", "AbstractPrivate"},
           Case{"class A { private function __construct() {} }", nullptr},
           Case{"class A { private function __destruct() {} }", nullptr},
           Case{"class A { protected function __clone() {} }", nullptr},
           Case{"class A { protected function __toString(): string { return ''; } }",
                "MagicMethodNonPublic"},
           Case{"class A { public function __callStatic($a, $b) {} }", "MagicMethodStatic"},
           Case{"class A { public static function __set_state($a) {} }", nullptr},
           Case{"class Foo { function foo() {} }", "OldStyleConstructor"},
           Case{"namespace N; class Foo { function foo() {} }", "OldStyleConstructor"},
           Case{"class Foo { function __construct() {} function foo() {} }", nullptr},
           Case{"class Foo { static function foo() {} }", nullptr},
           Case{"trait Foo { function foo() {} }", nullptr},
           Case{"function f($a = 1, $b, ...$c) {}", "OptionalBeforeRequired"},
           Case{"define('\\Foo', 1);", "DefineLeadingSlash"},
           Case{"\\DEFINE('\\X', 1);", "DefineLeadingSlash"},
           Case{"define(\"Foo\", 1); define($name, 1);", nullptr},
           Case{"$a = $a;", "SelfAssignment"},
           Case{"$$a = $a;", nullptr},
           Case{"$a = $b;", nullptr},
           Case{"$x = '1' + 2;", "StringConcatWithPlus"},
           Case{"$x = \"a{$b}\" + 1;", nullptr},
           Case{"$a instanceof ($b);", "InstanceofRHS"},
           Case{"$a instanceof $b?->c;", "InstanceofRHS"},
           Case{"$a instanceof $b->c; $a instanceof $b[0]; $a instanceof \\stdClass;", nullptr},
       }) {
    // The whole set is watched for each row, so a null finding means that none of these checks
    // fired.
    const std::vector<std::string> codes = {"NestedTernary",        "AbstractStatic",
                                            "AbstractPrivate",      "InterfaceMethodVisibility",
                                            "MagicMethodNonPublic", "MagicMethodStatic",
                                            "OldStyleConstructor",  "OptionalBeforeRequired",
                                            "DefineLeadingSlash",   "SelfAssignment",
                                            "StringConcatWithPlus", "InstanceofRHS"};
    Lines expected;
    // The line is fixed at 2 because the snippets in this table are written on one line; a row
    // with a newline could need another line.
    if (c.finding != nullptr) expected.push_back(std::string(c.finding) + "@2");
    EXPECT_EQ(Inspect(c.code, codes), expected) << c.code;
  }
  // Both magic-method reports on one private static __get.
  EXPECT_EQ(Inspect("class A { private static function __get($n) {} }",
                    {"MagicMethodNonPublic", "MagicMethodStatic"}),
            (Lines{"MagicMethodNonPublic@2", "MagicMethodStatic@2"}));
  // The report is per required parameter, not per function: $b and $d both follow the optional $a,
  // so the same line appears twice.
  EXPECT_EQ(Inspect("function f($a = 1, $b, $d) {}", {"OptionalBeforeRequired"}),
            (Lines{"OptionalBeforeRequired@2", "OptionalBeforeRequired@2"}));
}

// A reference left in the loop variable still points at the last element, so a later write to $v
// would change the array. The check wants an unset directly after the loop.
TEST(DeclarationRulesTest, ForeachByRefUnset) {
  struct Case {
    const char* code;
    Lines expected;
  };
  for (const Case& c : {
           Case{"foreach ($a as &$v) {} unset($v);", {}},
           Case{"foreach ($a as &$v) {} ; unset($v);", {}},
           Case{"foreach ($a as &$v) {}\necho 1; unset($v);", {"ForeachByRefUnset@2"}},
           Case{"function f() { foreach ($a as &$v) {} }", {"ForeachByRefUnset@2"}},
           Case{"foreach ($a as $v) {}", {}},
       }) {
    EXPECT_EQ(Inspect(c.code, {"ForeachByRefUnset"}), c.expected) << c.code;
  }
}

// The accept chain of the returned value's type against the declared one,
// with strict types off and on: a scalar PHP converts is a hint without
// them and an error with them; what the inference cannot settle is
// accepted.
TEST(ReturnValueTypesTest, AcceptChainUnderStrictTypes) {
  struct Case {
    const char* code;    // the returned expression marked $v
    const char* type;    // its inferred type
    const char* loose;   // the code without strict types ("" none)
    const char* strict;  // with them
  };
  // The project is shared by the rows and stays fixed while they run. Child extends Base, Other is
  // unrelated, and Text has __toString. The name Missing is left out of it, so its relation to
  // Base cannot be settled and the return is accepted.
  test::FakeWorkspace project;
  project.AddClass("Base");
  project.AddClass("Child").Extends("Base");
  project.AddClass("Other");
  project.AddClass("Text").Method("__toString");
  project.AddInterface("I");
  project.AddInterface("J");
  project.AddTrait("T");
  // Nullability and unions are read leniently. With string|null for int the null is set aside and
  // the string is judged, while int|string is accepted because one member fits. A returned Base is
  // accepted for Child, since the value may be a Child. The type self is read as the class around
  // the method, so in Other it is a mismatch for Base.
  for (const Case& c : {
           // The form of the expression matters as well as its type: a string from a literal or
           // from $this->p is reported for int, but the same type on the plain variable $x or on a
           // match is accepted. The object of class Text converts to string without strict types,
           // yet to int in neither mode. In a generator the returned value is not held against the
           // declared type.
           Case{"function f(): int { return $v[['a']]; }", "string", "ImplicitConversion",
                "TypeMismatch"},
           Case{"function f(): string { return $v[[true]]; }", "true", "ImplicitConversion",
                "TypeMismatch"},
           Case{"function f(): ?int { return $v[[1.5]]; }", "float", "ImplicitConversion",
                "TypeMismatch"},
           Case{"function f(): int { return $v[[1]]; }", "int", "", ""},
           Case{"function f(): float { return $v[[1]]; }", "int", "", ""},
           Case{"function f(): int { return $v[[[]]]; }", "array", "TypeMismatch", "TypeMismatch"},
           Case{"function f(): int { return $v[[g()]]; }", "int|string", "", ""},
           Case{"function f(): int { return $v[[g()]]; }", "mixed", "", ""},
           Case{"function f(): int { return $v[[g()]]; }", "", "", ""},
           Case{"function f(): int { return $v[[g()]]; }", "?unknown", "", ""},
           Case{"function f(): int { return $v[[$x]]; }", "string", "", ""},
           Case{"function f(): int { return $v[[match (1) { 1 => 'a' }]]; }", "string", "", ""},
           Case{"function f(): int { return $v[[g()]]; }", "string|null", "ImplicitConversion",
                "TypeMismatch"},
           Case{"function f(): Base { return $v[[g()]]; }", "Base|null", "", ""},
           Case{"function f(): Base { return $v[[new Child()]]; }", "Child", "", ""},
           Case{"function f(): Child { return $v[[g()]]; }", "Base", "", ""},
           Case{"function f(): Base { return $v[[new Other()]]; }", "Other", "TypeMismatch",
                "TypeMismatch"},
           Case{"function f(): Base|int { return $v[[g()]]; }", "Other", "TypeMismatch",
                "TypeMismatch"},
           Case{"function f(): Child|int { return $v[[g()]]; }", "Base", "", ""},
           Case{"function f(): Base { return $v[[g()]]; }", "Missing", "", ""},
           Case{"function f(): I&J { return $v[[g()]]; }", "?I", "", ""},
           Case{"function f(): int { return $v[[$this->p]]; }", "?string", "ImplicitConversion",
                "TypeMismatch"},
           Case{"function f(): Base { return $v[[$this->p]]; }", "?\\Base", "", ""},
           Case{"class Child2 extends Base { function m(): Base { return $v[[self::make()]]; } }",
                "static", "", ""},
           Case{"class Other { function m(): Base { return $v[[self::make()]]; } }", "self",
                "TypeMismatch", "TypeMismatch"},
           Case{"trait T { function m(): Base { return $v[[self::make()]]; } }", "T", "", ""},
           Case{"function f(): string { return $v[[new Text()]]; }", "Text", "ImplicitConversion",
                "TypeMismatch"},
           Case{"function f(): int { return $v[[new Text()]]; }", "Text", "TypeMismatch",
                "TypeMismatch"},
           Case{"function f(): mixed { return $v[['a']]; }", "string", "", ""},
           Case{"function f(): int { yield 1; return $v[['a']]; }", "string", "", ""},
       }) {
    // Each row runs in both modes, and the trace names the mode, since the snippet alone would not
    // tell which of the two failed.
    for (const bool strict : {false, true}) {
      SCOPED_TRACE(std::string(c.code) + (strict ? " (strict)" : ""));
      // The marks are read from the complete text, with the declare line already in front, so that
      // they fit the text parsed next.
      const test::Annotations a(std::string("<?php\n") +
                                (strict ? "declare(strict_types=1);\n" : "") + c.code);
      // The parser gets the text from the annotations and not c.code, where the double brackets of
      // the marks would still be present.
      auto file = test::ParseForTest(a.text());
      ASSERT_EQ(test::ErrorText(*file), "");
      // The type is given by hand for the marked expression, so the outcome depends on the accept
      // chain and not on how well inference works. An empty type stands for nothing inferred.
      const test::FakeTypes types(a, {{"v", c.type}});
      InspectionSettings settings;
      settings.Level = kLevelMax;
      RunInput in;
      in.root = file->root;
      in.workspace = &project;
      in.settings = &settings;
      in.text = *file->text;
      in.types = &types;
      // The codes are joined into one string, so a return reported twice gives a doubled name and
      // fails, and an empty string means that it was accepted.
      std::string got;
      for (const DiagnosticRecord& r : RunInspections(in)) {
        if (r.Code == "ImplicitConversion" || r.Code == "TypeMismatch") {
          // The severity must move with the code: 1 for a mismatch, 4 for a conversion that PHP
          // would make.
          EXPECT_EQ(r.Severity, r.Code == "TypeMismatch" ? 1 : 4);
          got += r.Code;
        }
      }
      EXPECT_EQ(got, strict ? c.strict : c.loose);
    }
  }
}

TEST(ReturnValueTypesTest, TypeOperations) {
  const auto t = [](const char* text) { return types::ParseTypeText(text); };
  // A literal type counts as its scalar, and ?int and int|null give the same name. Two scalars in
  // a union have no single name, so the result is empty.
  EXPECT_EQ(ScalarNameOf(t("false")), "bool");
  EXPECT_EQ(ScalarNameOf(t("?int")), "int");
  EXPECT_EQ(ScalarNameOf(t("int|null")), "int");
  EXPECT_EQ(ScalarNameOf(t("int|string")), "");
  // A conversion needs two different scalars. The type true is already a bool, so nothing is
  // converted, and an array is not a scalar, which makes it a mismatch for int and not a
  // conversion.
  EXPECT_TRUE(IsScalarConversion(t("string"), t("int")));
  EXPECT_FALSE(IsScalarConversion(t("true"), t("bool")));
  EXPECT_FALSE(IsScalarConversion(t("array"), t("int")));
  // Null is removed in both spellings, as a union member and as the question mark, and the order
  // of the other members is kept.
  EXPECT_EQ(StripNull(t("A|null|B")).TypeString(), "A|B");
  EXPECT_EQ(StripNull(t("?A")).TypeString(), "A");
  // The backslash is removed behind the question mark, and the separator inside the name stays, so
  // ?\A\B becomes ?A\B.
  EXPECT_EQ(StripLeadingBackslash(t("?\\A\\B")).TypeString(), "?A\\B");
  // The two class tests differ on unions: A|B consists of classes throughout, but it is not
  // class-like below, where one class, nullable or not, is wanted.
  EXPECT_TRUE(IsAllClasses(t("A|B")));
  EXPECT_FALSE(IsAllClasses(t("A|int")));
  EXPECT_TRUE(IsClassLike(t("?A")));
  EXPECT_FALSE(IsClassLike(t("A|B")));
  // The question mark is not part of the name, so a nullable class can be looked up like a plain
  // one.
  EXPECT_EQ(ClassNameOfType(t("?A")), "A");
  // The question mark does not hide an unknown type, which is why the ?unknown row of the table
  // above is accepted for int.
  EXPECT_TRUE(IsVagueTypeText(t("?unknown")));
  EXPECT_FALSE(IsVagueTypeText(t("?int")));
}

}  // namespace
}  // namespace phpq::inspect
