/*
 * Drives inspection runs over small PHP sources and compares the findings, the order of the steps
 * and the gates in front of them. Most tests go through Inspect, which parses a snippet, builds
 * suppressions from the same tree and runs the default passes against a fake workspace. Tests
 * about step order put recording steps in place of the real ones, so only names reach a log. A few
 * tests call the walker's report gate, the sibling probe or the span lookup directly. The fakes
 * count the calls made to them, and some tests assert on those counts.
 */
#include "inspect/run.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "inspect/suppression.h"
#include "inspect_fakes.h"
#include "parse_for_test.h"

namespace phpq::inspect {
namespace {

// "Code@line: message" per finding.
std::vector<std::string> Findings(const std::vector<DiagnosticRecord>& records) {
  std::vector<std::string> out;
  for (const DiagnosticRecord& r : records) {
    // A finding without a position prints a dash where the line would stand.
    out.push_back(r.Code + "@" + (r.Pos ? std::to_string(r.Pos->StartLine) : "-") + ": " +
                  r.Message);
  }
  return out;
}

std::vector<std::string> Inspect(const std::string& code, const test::FakeWorkspace& ws,
                                 InspectionLevel level = kLevelMax) {
  auto file = test::ParseForTest("<?php\n" + code);
  // Not fatal: a snippet with a syntax error is printed as a failure and the run still goes on.
  EXPECT_EQ(test::ErrorText(*file), "") << code;
  InspectionSettings settings;
  settings.Level = level;
  // Built from the tree and text of this same file, so the ranges and the findings count lines
  // alike.
  settings.Suppressions = BuildSuppressions(file->root, *file->text);
  RunInput in;
  in.root = file->root;
  in.workspace = &ws;
  in.settings = &settings;
  in.text = *file->text;
  return Findings(RunInspections(in));
}

// A named class is accepted inside a plain function but filed inside a closure, while traits,
// interfaces and enums are filed inside the function. An anonymous class is an expression and
// files nothing, neither in a closure nor in an arrow function.
TEST(RunTest, NestedDeclarations) {
  test::FakeWorkspace ws;
  EXPECT_EQ(Inspect("function f() {\n trait T {}\n interface I {}\n enum E {}\n}\n", ws),
            (std::vector<std::string>{
                "TraitNestedInFunction@3: Trait declarations may not be nested",
                "InterfaceNestedInFunction@4: Interface declarations may not be nested",
                "EnumNestedInFunction@5: Enum declarations may not be nested"}));
  EXPECT_EQ(Inspect("$f = function () {\n class C {}\n $o = new class {};\n};\n", ws),
            (std::vector<std::string>{
                "ClassNestedInClosure@3: Class declarations may not be nested inside closures"}));
  EXPECT_EQ(Inspect("function g() { class D {} }\ntrait T {}\n$f = fn() => new class {};\n", ws),
            std::vector<std::string>{});
}

TEST(RunTest, ClassKeywordsOutsideClasses) {
  test::FakeWorkspace ws;
  ws.AddClass("A").Method("g");
  ws.AddClass("B").Extends("A");
  // The constant fetch names the bare keyword, the two calls add the double colon, and the keyword
  // keeps the spelling of the source, as in Static::.
  EXPECT_EQ(Inspect("echo self::X;\nparent::f();\nStatic::g();\n", ws),
            (std::vector<std::string>{
                "SelfStaticOutsideClass@2: Cannot use self outside of a class context",
                "SelfStaticOutsideClass@3: Cannot use parent:: outside of a class context",
                "SelfStaticOutsideClass@4: Cannot use Static:: outside of a class context"}));
  // Inside classes nothing is filed; parent:: of a class without a parent
  // resolves to nothing, silently.
  EXPECT_EQ(Inspect("class A { function f() { parent::f(); self::g(); echo static::X; } }\n", ws),
            std::vector<std::string>{});
}

// Nodes nested deeper than the walk follows are not inspected, and do not
// end the thread's stack: the finding at the top comes at any depth, the
// one at the bottom of nesting within the limit too.
TEST(RunTest, DeepNesting) {
  test::FakeWorkspace ws;
  // The nested calls need a known function that takes their argument; a finding of their own would
  // change the counts below.
  ws.AddFunction("g").Param("args", {.variadic = true});
  // Puts self::X between n openers and n closers: with "[", "]" and 2 it gives [[self::X]].
  const auto nest = [](std::string_view open, std::string_view close, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += open;
    out += "self::X";
    for (int i = 0; i < n; ++i) out += close;
    return out;
  };
  struct Shape {
    const char* label;
    const char* open;
    const char* close;
  };
  for (const Shape& shape :
       {Shape{"array", "[", "]"}, Shape{"calls", "g(", ")"},
        Shape{"anonymous classes", "new class { function f() { return ", "; } }"}}) {
    for (const int n : {200, 100000}) {
      SCOPED_TRACE(std::string(shape.label) + " " + std::to_string(n));
      const std::vector<std::string> found =
          Inspect("echo self::X;\n$x = " + nest(shape.open, shape.close, n) + ";\n", ws);
      const bool reached = n < 1000 && std::string_view(shape.label) != "anonymous classes";
      // Fatal on a mismatch, because the first element is read next.
      ASSERT_EQ(found.size(), reached ? 2u : 1u);
      EXPECT_EQ(found[0], "SelfStaticOutsideClass@2: Cannot use self outside of a class context");
    }
  }
}

TEST(RunTest, ClosureRebinding) {
  test::FakeWorkspace ws;
  ws.AddClass("Foo").Method("g");
  ws.AddClass("Closure").Method("bind", true).Param("closure").Param("newThis").Param("newScope");
  const std::vector<std::string> none;
  // The literal passed to the rebinding call is walked after the call.
  EXPECT_EQ(Inspect("Closure::bind(function () { return self::X; }, null, Foo::class);\n", ws),
            none);
  // Class and method names match in any letter case, a leading backslash is accepted, and the new
  // scope may be a string as well as a ::class constant.
  EXPECT_EQ(Inspect("\\closure::BIND(fn() => self::g(), null, 'Foo');\n", ws), none);
  // A null scope leaves the scope undetermined: no finding either.
  EXPECT_EQ(Inspect("Closure::bind(function () { self::g(); }, null, null);\n", ws), none);
  // bindTo is called on the closure itself, so the scope is its second argument, where the static
  // bind has it third.
  EXPECT_EQ(Inspect("(function () { static::g(); })->bindTo(null, Foo::class);\n", ws), none);
  // Rebound after its literal was walked: the enclosing scope holds.
  EXPECT_EQ(Inspect("$f = function () { self::g(); };\nClosure::bind($f, null, Foo::class);\n", ws),
            (std::vector<std::string>{
                "SelfStaticOutsideClass@2: Cannot use self:: outside of a class context"}));
  // The binding of one closure does not reach the next.
  EXPECT_EQ(Inspect("Closure::bind(function () {}, null, Foo::class);\n"
                    "$g = function () { self::g(); };\n",
                    ws),
            (std::vector<std::string>{
                "SelfStaticOutsideClass@3: Cannot use self:: outside of a class context"}));
}

TEST(RunTest, ImportTablesFollowNamespaces) {
  test::FakeWorkspace ws;
  // The alias conflicts alone; the unused imports have tests of their own.
  const auto conflicts = [&ws](const std::string& code, InspectionLevel level = kLevelMax) {
    std::vector<std::string> out;
    // The vector returned by Inspect lives until the loop ends, so its strings can be moved out
    // instead of copied.
    for (std::string& f : Inspect(code, ws, level)) {
      if (!f.starts_with("UnusedImport")) out.push_back(std::move(f));
    }
    return out;
  };
  const std::string conflict =
      "UseAliasConflict@3: Cannot use Y\\Foo as Foo because the name is already in use for X\\Foo";
  EXPECT_EQ(conflicts("use X\\Foo;\nuse Y\\Foo;\n"), std::vector<std::string>{conflict});
  // The same source that conflicts at max files nothing at level 9, so the check asks for more
  // than 9.
  EXPECT_EQ(conflicts("use X\\Foo;\nuse Y\\Foo;\n", 9), std::vector<std::string>{});
  // PHP rejects a second import of an alias whatever it names, also the
  // same name in another case.
  EXPECT_EQ(conflicts("use A\\Foo;\nuse a\\foo;\n").size(), 1u);
  // The alias after "as" is what counts, not the last part of Y\Bar, and it compares without
  // regard to case.
  EXPECT_EQ(conflicts("use X\\Foo;\nuse Y\\Bar as foo;\n").size(), 1u);
  // Each braced block has its own table; the outer one comes back.
  EXPECT_EQ(conflicts("namespace A { use X\\Foo; }\nnamespace B { use Y\\Foo; }\n"),
            std::vector<std::string>{});
  // An unbraced namespace starts a new table for the rest of the file.
  EXPECT_EQ(conflicts("namespace A;\nuse X\\Foo;\nnamespace B;\nuse Y\\Foo;\n"),
            std::vector<std::string>{});
  // Counterpart to the case above: within one namespace the table stays, so the second Foo
  // conflicts.
  EXPECT_EQ(conflicts("namespace A;\nuse X\\Foo;\nuse Y\\Foo;\n").size(), 1u);
  // Group imports conflict like plain ones.
  EXPECT_EQ(conflicts("use X\\{Foo, Bar};\nuse Y\\{Foo};\n").size(), 1u);
  // The alias of C\Bar is its last segment, Bar, which the same group has already taken.
  EXPECT_EQ(conflicts("use B\\{Bar, C\\Bar};\n").size(), 1u);
  // The function item in the mixed group takes no class alias, so the only clash is between the
  // two Foo.
  EXPECT_EQ(conflicts("use X\\{Foo, function bar};\nuse Y\\Foo;\n").size(), 1u);
  // Function and constant imports are not part of this check, so repeated names among them file
  // nothing.
  EXPECT_EQ(
      conflicts("use function X\\foo;\nuse function Y\\foo;\nuse const X\\C;\nuse const Y\\C;\n"),
      std::vector<std::string>{});
}

TEST(RunTest, SuppressionCommentsGateFindings) {
  test::FakeWorkspace ws;
  EXPECT_EQ(Inspect("// @phpstan-ignore-next-line\necho self::X;\necho self::Y;\n", ws),
            (std::vector<std::string>{
                "SelfStaticOutsideClass@4: Cannot use self outside of a class context"}));
  // Capitals: every code of the next line.
  EXPECT_EQ(
      Inspect("// @PHPSTAN-IGNORE-NEXT-LINE UndefinedClass\necho self::X;\necho self::Y;\n", ws),
      (std::vector<std::string>{
          "SelfStaticOutsideClass@4: Cannot use self outside of a class context"}));
  EXPECT_EQ(Inspect("echo self::X; // @phpstan-ignore-line SelfStaticOutsideClass\n", ws),
            std::vector<std::string>{});
  // The comment names another code, so the finding on its own line passes through.
  EXPECT_EQ(Inspect("echo self::X; // @phpstan-ignore-line UndefinedClass\n", ws).size(), 1u);
}

TEST(RunTest, ReportGate) {
  test::FakeWorkspace ws;
  InspectionSettings settings;
  settings.DisabledCodes = std::make_shared<std::set<std::string>>(std::set<std::string>{"Off"});
  settings.SeverityOverrides = std::make_shared<std::map<std::string, Severity>>(
      std::map<std::string, Severity>{{"Loud", 1}});
  auto every_line = std::make_shared<SuppressionSet>();
  // Covers all lines from 1 on with every code, so a report can only get past it by having no
  // line.
  every_line->Ranges.push_back({1, INT32_MAX, nullptr, true});
  settings.Suppressions = every_line;
  // Level 5 keeps the reports that require level 0 and drops the one that requires 6.
  settings.Level = 5;
  InspectionWalker w(&ws, "", nullptr, &settings);
  const Position at{3, 3, 10, 12};
  w.Report(nullptr, 2, "kept", "Code", 0);    // no position: suppression does not apply
  w.Report(nullptr, 2, "kept", "Code", 0);    // duplicates are kept
  w.Report(nullptr, 2, "off", "Off", 0);      // disabled codes still apply
  w.Report(nullptr, 2, "deep", "Code", 6);    // and the level
  w.Report(nullptr, 3, "loud", "Loud", 0);    // and overrides
  w.Report(&at, 2, "suppressed", "Code", 0);  // a position is suppressed
  // Of six reports three are left: the two equal ones without a position and the one with an
  // overridden severity.
  ASSERT_EQ(w.diagnostics.size(), 3u);
  EXPECT_EQ(w.diagnostics[0].Message, "kept");
  EXPECT_FALSE(w.diagnostics[0].Pos.has_value());
  EXPECT_EQ(w.diagnostics[1].Message, "kept");
  // Reported with severity 3, it leaves with the 1 of the override.
  EXPECT_EQ(w.diagnostics[2].Severity, 1);
}

// Every step records its name, so the run's order shows.
InspectionPasses Recording(std::vector<std::string>* log) {
  InspectionPasses p;
  // The name is captured by value because the step runs after this call has returned. The log is
  // captured as a pointer, so it must outlive every run that uses the passes.
  auto step = [log](std::string name) {
    return [log, name](RunContext&) { log->push_back(name); };
  };
  p.guarded_function_calls = step("functions");
  p.guarded_classes = step("classes");
  p.guarded_constants = step("constants");
  p.guarded_member_accesses = step("members");
  p.next_siblings = step("siblings");
  p.duplicate_definitions = step("duplicates");
  p.unused_imports = step("imports");
  p.goto_labels = step("goto");
  p.psr4_class_name = step("psr4");
  // This step also looks at the context, so the log shows whether the flow was handed over by the
  // time the variable steps start.
  p.undefined_variables = [log](RunContext& c) {
    log->push_back(c.flow != nullptr ? "undefined" : "undefined without flow");
  };
  p.unused_variables = step("unused-variables");
  p.unused_parameters = step("unused-parameters");
  p.global_statement_variables = step("globals");
  p.unused_private_members = step("private");
  p.unused_top_level_symbols = step("top-level");
  p.purity = step("purity");
  p.taint = step("taint");
  return p;
}

TEST(RunTest, PassOrder) {
  test::FakeWorkspace ws;
  test::FakeFlow flow;
  std::vector<std::string> log;
  auto file = test::ParseForTest("");
  RunInput in;
  in.root = file->root;
  in.workspace = &ws;
  in.file_path = "/p/a.php";
  // Asks for the private-member and top-level steps; the path set above is needed as well.
  in.unused_symbol_passes = true;
  in.flow = &flow;
  RunInspections(in, Recording(&log));
  // An empty text runs every pre-pass.
  EXPECT_EQ(log, (std::vector<std::string>{"functions", "classes", "constants", "members",
                                           "siblings", "duplicates", "imports", "goto", "psr4",
                                           "undefined", "unused-variables", "unused-parameters",
                                           "globals", "private", "top-level", "purity", "taint"}));
  // One flow serves the whole run: it is built once and released once, however many steps could
  // read it.
  EXPECT_EQ(flow.builds, 1);
  EXPECT_EQ(flow.releases, 1);
  // Without a path the unused-symbol passes stay out; without a view the
  // run gives nothing at all.
  log.clear();
  in.file_path.clear();
  RunInspections(in, Recording(&log));
  // The private-member step stands for the unused-symbol steps here.
  EXPECT_EQ(std::count(log.begin(), log.end(), "private"), 0);
  in.workspace = nullptr;
  log.clear();
  // The missing workspace is noticed before the first step, which is why the log stays empty as
  // well as the result.
  EXPECT_TRUE(RunInspections(in, Recording(&log)).empty());
  EXPECT_TRUE(log.empty());
}

TEST(RunTest, ProbesSkipPrePasses) {
  test::FakeWorkspace ws;
  std::vector<std::string> log;
  const std::string text = "<?php\necho 1;\n";
  auto file = test::ParseForTest(text);
  RunInput in;
  in.root = file->root;
  in.workspace = &ws;
  in.text = *file->text;
  // The text names no guard function and has no foreach, so the four guard steps and the sibling
  // step are left out. No flow, path or unused-symbol request is given either, so the steps that
  // depend on those are missing too.
  RunInspections(in, Recording(&log));
  EXPECT_EQ(log,
            (std::vector<std::string>{"duplicates", "imports", "goto", "psr4", "purity", "taint"}));
  // The probe ignores letter case and decides for each guard step on its own. Only the function
  // and method guards occur here, so the member step comes right after the function step, with
  // classes and constants passed over.
  const std::string guarded = "<?php if (FUNCTION_EXISTS('f') && Method_Exists($o, 'm')) {}\n";
  auto file2 = test::ParseForTest(guarded);
  in.root = file2->root;
  in.text = *file2->text;
  log.clear();
  RunInspections(in, Recording(&log));
  EXPECT_EQ(log.front(), "functions");
  EXPECT_EQ(log[1], "members");
}

TEST(RunTest, NextSiblingsOnlyWhenTheirCheckIsOn) {
  InspectionSettings s;
  // The empty text may hold anything, so with default settings the siblings are collected.
  EXPECT_TRUE(NeedsNextSiblings(s, ""));
  EXPECT_TRUE(NeedsNextSiblings(s, "foreach ($a as &$v) {}"));
  EXPECT_FALSE(NeedsNextSiblings(s, "foreach ($a as $v) {}"));
  // The check behind the siblings needs level 3. At 2 even the empty text collects nothing, and at
  // 3 it does again.
  s.Level = 2;
  EXPECT_FALSE(NeedsNextSiblings(s, ""));
  s.Level = 3;
  EXPECT_TRUE(NeedsNextSiblings(s, ""));
  s.DisabledCodes =
      std::make_shared<std::set<std::string>>(std::set<std::string>{"ForeachByRefUnset"});
  // Turning off the one code that uses the siblings saves collecting them, whatever the text
  // holds.
  EXPECT_FALSE(NeedsNextSiblings(s, ""));
}

TEST(RunTest, FlowIsReleasedWhenAStepFails) {
  test::FakeWorkspace ws;
  test::FakeFlow flow;
  // The steps not set here are empty and are skipped, so the only one that runs is the one that
  // throws.
  InspectionPasses p;
  p.unused_variables = [](RunContext&) { throw std::runtime_error("step failed"); };
  auto file = test::ParseForTest("<?php $a = 1;");
  RunInput in;
  in.root = file->root;
  in.workspace = &ws;
  in.flow = &flow;
  // The exception reaches the caller with its type kept; the release has to happen on the way out.
  EXPECT_THROW(RunInspections(in, p), std::runtime_error);
  EXPECT_EQ(flow.builds, 1);
  EXPECT_EQ(flow.releases, 1);
}

TEST(RunTest, DefaultPassesFillTheGuardSets) {
  test::FakeWorkspace ws;
  auto file = test::ParseForTest(
      "<?php\nif (function_exists('f')) { f(); }\nif (method_exists($o, 'm')) { $o->m(); }\n"
      "foreach ($a as &$v) {}\n$x = 1;\n");
  // Kept for the null check only. The sizes are copied inside the step, so nothing is read through
  // the pointer after the run.
  InspectionWalker* seen = nullptr;
  size_t functions = 0, methods = 0, siblings = 0;
  InspectionPasses p = InspectionPasses::Default();
  // This step comes after the pre-passes and the main walk, so it serves as a window on what they
  // left in the walker.
  p.duplicate_definitions = [&](RunContext& c) {
    seen = c.walker;
    functions = c.walker->guardedFunctionCalls.size();
    methods = c.walker->guardedMethodCalls.size();
    siblings = c.walker->nextSibling ? 1 : 0;  // cleared after the main walk
  };
  std::vector<size_t> built;
  // The default step is kept aside and called first, so the wrapper can measure the table right
  // after it is built.
  InspectionStep collect = p.next_siblings;
  p.next_siblings = [&](RunContext& c) {
    collect(c);
    built.push_back(static_cast<size_t>(c.walker->nextSibling->Len()));
  };
  RunInput in;
  in.root = file->root;
  in.workspace = &ws;
  in.text = *file->text;
  RunInspections(in, p);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(functions, 1u);
  EXPECT_EQ(methods, 1u);
  // Zero here while the recorded size is not: the sibling table exists for the main walk and is
  // gone by the next step.
  EXPECT_EQ(siblings, 0u);
  ASSERT_EQ(built.size(), 1u);
  EXPECT_GT(built[0], 3u);
}

TEST(RunTest, NarrowestSpanLaterWins) {
  const std::vector<TypedSpan> spans = {{0, 10, {}}, {2, 5, {}}, {3, 6, {}}, {8, 9, {}}};
  // Offset 4 lies in three spans. The first is 10 wide, {2, 5} and {3, 6} are both 3 wide, and the
  // later of the equal ones is taken. Addresses are compared because the types are all empty.
  EXPECT_EQ(NarrowestSpanAt(spans, 4), &spans[2]);
  EXPECT_EQ(NarrowestSpanAt(spans, 1), &spans[0]);
  EXPECT_EQ(NarrowestSpanAt(spans, 11), nullptr);
}

TEST(RunTest, FakesAnswerAsTheirBuildersSay) {
  test::FakeWorkspace ws("8.1");
  ws.AddClass("A\\B").Extends("C").Method("m").Property("p");
  EXPECT_EQ(ws.PHPVersion(), "8.1");
  auto b = ws.LookupSymbol("a\\b");
  // The class was added as A\B and is found in lower case.
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->extends(), std::vector<std::string>{"C"});
  std::vector<symbols::SymbolPtr> members;
  ws.MembersByOwner("A\\B", &members);
  // One method and one property.
  EXPECT_EQ(members.size(), 2u);
  auto short_b = ws.LookupSymbolByShortName("b");
  ASSERT_NE(short_b, nullptr);
  EXPECT_EQ(short_b->fqcn, "A\\B");
  // Still 1 after two searches: the lookup by short name is not counted, the one by full name is.
  EXPECT_EQ(ws.lookups, 1);
  EXPECT_EQ(ws.member_lookups, 1);

  test::Annotations a("<?php $x[[$o]]->m();");
  // The label in front of the marked expression ties its span to the type given under that name.
  test::FakeTypes types(a, {{"x", "A\\B"}});
  auto file = test::ParseForTest(a.text());
  ASSERT_EQ(types.Spans().size(), 1u);
  EXPECT_EQ(types.Spans()[0].type.TypeString(), "A\\B");
}

}  // namespace
}  // namespace phpq::inspect
