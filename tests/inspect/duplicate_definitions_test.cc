// Definitions made twice in one file, against the branches, switch clauses
// and defined() guards that keep both from running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspect/run.h"
#include "inspect/suppression.h"
#include "inspect_fakes.h"
#include "parse_for_test.h"

namespace phpq::inspect {
namespace {

// The lines (from 1, after the "<?php" line) of the findings.
std::vector<int> DuplicateLines(const std::string& code, InspectionLevel level = kLevelMax) {
  auto file = test::ParseForTest("<?php\n" + code);
  // A parse error fails the test but does not stop here, since the fatal gtest macros cannot be
  // used in a function that returns a value.
  EXPECT_EQ(test::ErrorText(*file), "") << code;
  static const test::FakeWorkspace kEmpty;
  InspectionSettings settings;
  settings.Level = level;
  settings.Suppressions = BuildSuppressions(file->root, *file->text);
  RunInput in;
  in.root = file->root;
  in.workspace = &kEmpty;
  in.settings = &settings;
  in.text = *file->text;
  std::vector<int> out;
  for (const DiagnosticRecord& r : RunInspections(in)) {
    if (r.Code != "DuplicateDefinition") continue;
    // A finding without a position becomes -1, which matches no expected line and so fails the
    // case instead of being dropped.
    out.push_back(r.Pos ? static_cast<int>(r.Pos->StartLine) - 1 : -1);
  }
  return out;
}

// One snippet with the lines where a finding is expected, in the order of the run. An empty list
// means that both definitions may stand.
struct Case {
  const char* name;
  const char* code;
  std::vector<int> lines;
};

void RunTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(DuplicateLines(c.code), c.lines) << c.name;
}

TEST(DuplicateDefinitionsTest, Branches) {
  RunTable({
      {"two functions", "function foo() {}\nfunction Foo() {}", {2}},
      {"three give two", "function f() {}\nfunction f() {}\nfunction f() {}", {2, 3}},
      {"if and else", "if ($a) { function foo() {} }\nelse { function foo() {} }", {}},
      {"two ifs", "if ($a) { function foo() {} }\nif ($b) { function foo() {} }", {2}},
      {"if elseif else",
       "if ($a) { function f() {} }\nelseif ($b) { function f() {} }\nelse { function f() {} }",
       {}},
      {"nested same branch", "if ($a) { function f() {}\n if ($b) { function f() {} } }", {2}},
      {"nested other branch",
       "if ($a) { if ($b) { function f() {} } }\nelse { function f() {} }",
       {}},
      {"after the if", "if ($a) { function f() {} }\nfunction f() {}", {2}},
  });
}

TEST(DuplicateDefinitionsTest, SwitchClauses) {
  RunTable({
      {"with break",
       "switch ($x) {\ncase 1: function f() {} break;\ncase 2: function f() {} break;\n}",
       {}},
      {"without break",
       "switch ($x) {\ncase 1: function f() {}\ncase 2: function f() {} break;\n}",
       {3}},
      {"default after return",
       "function g($x) { switch ($x) {\ncase 1: class A {} return;\ndefault: class A {}\n} }",
       {}},
      {"same clause", "switch ($x) {\ncase 1: function f() {}\nfunction f() {}\n}", {3}},
  });
}

TEST(DuplicateDefinitionsTest, DefinedGuards) {
  // A guard covers the define() inside it against what came before, so order matters: plain then
  // guarded is quiet, guarded then plain is reported. One guard does not cover two defines within
  // it, even when the first sits in a further guard for Y. The else of defined('X') counts as a
  // guard, and parentheses or a leading backslash change nothing.
  RunTable({
      {"define twice", "define('X', 1);\ndefine('X', 2);", {2}},
      {"guarded twice",
       "if (!defined('X')) { define('X', 1); }\nif (!defined('X')) { define('X', 2); }",
       {}},
      {"plain then guarded", "define('X', 1);\nif (!defined('X')) define('X', 2);", {}},
      {"two in one guard", "if (!defined('X')) { define('X', 1);\ndefine('X', 2); }", {2}},
      {"else of defined",
       "if (defined('X')) {} else { define('X', 1); }\nif (!defined('X')) { define('X', 2); }",
       {}},
      {"nested guards",
       "if (!defined('X')) { if (!defined('Y')) { define('X', 1); }\n define('X', 2); }",
       {2}},
      {"guard for another name", "define('X', 1);\nif (!defined('Y')) define('X', 2);", {2}},
      {"parenthesized and qualified",
       "define('X', 1);\nif (!(\\defined(('X')))) \\define('X', 2);",
       {}},
      {"inside a function", "function f() { define('X', 1); }\ndefine('X', 2);", {}},
      {"guarded then plain", "if (!defined('X')) define('X', 1);\ndefine('X', 2);", {2}},
      {"case kept", "define('X', 1);\ndefine('x', 2);", {}},
  });
}

TEST(DuplicateDefinitionsTest, NamespacesAndClasses) {
  RunTable({
      {"two namespaces", "namespace A;\nfunction f() {}\nnamespace B;\nfunction f() {}", {}},
      {"braced namespaces",
       "namespace A { function f() {} }\nnamespace B { function f() {} }\nnamespace A { function "
       "F() {} }",
       {3}},
      {"class and interface", "class Foo {}\ninterface foo {}", {2}},
      {"trait and enum", "trait T {}\nenum t {}", {2}},
      {"methods run and Run", "class A { function run() {}\nfunction Run() {} }", {2}},
      {"constants A and a", "class A { const A = 1;\nconst a = 2; }", {}},
      {"class constants", "class A { const A = 1;\nconst A = 2; }", {2}},
      {"properties", "class A { public $x;\nprivate $x; }", {2}},
      {"same member in two classes",
       "class A { function m() {} }\nclass B { function m() {} }",
       {}},
      {"anonymous classes",
       "$a = new class { function m() {} };\n$b = new class { function m() {} };",
       {}},
      {"anonymous class members", "$a = new class { function m() {}\nfunction m() {} };", {2}},
      {"function in a method", "class A { function m() { function f() {} } }\nfunction f() {}", {}},
      {"top-level constants", "const X = 1;\nconst X = 2;", {2}},
      {"namespaced constant", "namespace A;\nconst X = 1;\nnamespace B;\nconst X = 2;", {}},
  });
}

// PHP warns "Constant X already defined" for a const plus a define(), and
// rejects a declared property beside a promoted one.
TEST(DuplicateDefinitionsTest, ConstAgainstDefineAndPromotedProperties) {
  // A parameter counts as a property when it carries a modifier and the method is the constructor,
  // whose name is matched without case. A plain parameter, or a modifier in another method, leaves
  // the declared property alone.
  RunTable({
      {"const then define", "const X = 1;\ndefine('X', 2);", {2}},
      {"promoted after property",
       "class A { private $x;\npublic function __construct(private $x) {} }",
       {2}},
      {"promoted readonly",
       "class A { public $y;\nfunction __CONSTRUCT(public readonly int $y) {} }",
       {2}},
      {"plain parameter", "class A { private $x;\npublic function __construct($x) {} }", {}},
      {"promoted in another method",
       "class A { private $x;\npublic function m(private $x) {} }",
       {}},
  });
}

TEST(DuplicateDefinitionsTest, LevelGate) {
  const std::string code = "function f() {}\nfunction f() {}";
  // The two levels pin the threshold from both sides: the same code is reported at 10 and silent
  // at 9.
  EXPECT_EQ(DuplicateLines(code, 10), std::vector<int>{2});
  EXPECT_EQ(DuplicateLines(code, 9), std::vector<int>{});
}

TEST(DuplicateDefinitionsTest, SuppressedOnTheLine) {
  EXPECT_EQ(DuplicateLines("function f() {}\n// @phpstan-ignore-next-line\nfunction "
                           "f() {}"),
            std::vector<int>{});
}

}  // namespace
}  // namespace phpq::inspect
