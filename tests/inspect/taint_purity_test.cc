// Tainted data reaching sinks of its type, and impure calls inside pure
// functions and methods, against the symbols' annotations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspect/purity.h"
#include "inspect/run.h"
#include "inspect/taint.h"
#include "inspect_fakes.h"
#include "parse_for_test.h"

namespace phpq::inspect {
namespace {

using phpdoc::Purity;
using phpdoc::TaintKind;

// "line: message" of each finding, lines from 1 after the "<?php" line.
std::vector<std::string> Lines(const std::vector<DiagnosticRecord>& found) {
  std::vector<std::string> out;
  for (const DiagnosticRecord& r : found) {
    // One line is taken off for the opening tag; a finding without a position prints as -1.
    out.push_back(std::to_string(r.Pos ? r.Pos->StartLine - 1 : -1) + ": " + r.Message);
  }
  return out;
}

// One function for each role, plus plain, which has no annotation. html and sql are two types that
// must not mix, and the class holds both ends of an sql flow.
void TaintProject(test::FakeWorkspace& ws) {
  ws.AddFunction("src").Taint(TaintKind::kSource, "html");
  ws.AddFunction("N\\nsrc").Taint(TaintKind::kSource, "html");
  ws.AddFunction("sink").Param("s").Taint(TaintKind::kSink, "html");
  ws.AddFunction("sql").Taint(TaintKind::kSink, "sql");
  ws.AddFunction("esc").Taint(TaintKind::kEscape, "html");
  ws.AddFunction("plain");
  // An annotation after a method belongs to that method, so one chain describes a sink and a
  // source of the same class.
  ws.AddClass("N\\Db")
      .Method("query", true)
      .Taint(TaintKind::kSink, "sql")
      .Method("read", true)
      .Taint(TaintKind::kSource, "sql");
}

std::vector<std::string> Taints(const std::string& code, const InspectionSettings* settings,
                                const test::FakeWorkspace& ws) {
  auto file = test::ParseForTest("<?php\n" + code);
  EXPECT_EQ(test::ErrorText(*file), "") << code;
  // Runs the taint check alone, without the rest of the run. Null settings mean that no level and
  // no disabled code holds a finding back.
  return Lines(RunTaintCheck(file->root, &ws, {}, settings));
}

TEST(TaintTest, Edges) {
  test::FakeWorkspace ws;
  TaintProject(ws);
  // Taint is followed by variable name as the statements are walked. A source call or a copy
  // passes it on, and a new assignment replaces it, so $a = 'x' ends it. Interpolation and the
  // result of another call, escaping or plain, carry nothing. In $a = sink($a) the assignment
  // takes effect first, so $a no longer holds html when the argument is looked at. Each tainted
  // argument gives its own finding, and html data does not trouble an sql sink.
  struct Case {
    const char* name;
    const char* code;
    std::vector<std::string> found;
  } cases[] = {
      {"through a variable",
       "$a = src(); sink($a);",
       {"1: Tainted html data reaches the sink sink()"}},
      {"direct", "sink(src());", {"1: Tainted html data reaches the sink sink()"}},
      {"copied",
       "$a = src();\n$b = $a;\nsink($b);",
       {"3: Tainted html data reaches the sink sink()"}},
      {"overwritten", "$a = src(); $a = 'x'; sink($a);", {}},
      {"assigned before the sink is checked", "$a = src(); $a = sink($a);", {}},
      {"any argument",
       "$a = src(); sink(1, $a);",
       {"1: Tainted html data reaches the sink sink()"}},
      {"each argument",
       "$a = src(); sink($a, \\src());",
       {"1: Tainted html data reaches the sink sink()",
        "1: Tainted html data reaches the sink sink()"}},
      {"other type", "$a = src(); sql($a);", {}},
      {"interpolated", "$a = src(); $b = \"x$a\"; sink($b);", {}},
      {"method call", "$a = src(); $o->sink($a);", {}},
      {"escape passes nothing", "$a = esc(src()); sink($a);", {}},
      {"plain call passes nothing", "$a = plain(src()); sink($a);", {}},
      {"namespaced source by short name",
       "namespace N; $a = nsrc(); \\sink($a);",
       {"1: Tainted html data reaches the sink sink()"}},
      {"static sink",
       "$a = N\\Db::read();\nN\\Db::query($a);",
       {"2: Tainted sql data reaches the sink N\\Db::query()"}},
      {"static sink by short name",
       "Db::query(N\\Db::read());",
       {"1: Tainted sql data reaches the sink N\\Db::query()"}},
      {"closure keeps the enclosing set",
       "$a = src(); $f = function () use ($a) { sink($a); };",
       {"1: Tainted html data reaches the sink sink()"}},
  };
  // The case name is printed on failure, since several cases expect the same text.
  for (const Case& c : cases) EXPECT_EQ(Taints(c.code, nullptr, ws), c.found) << c.name;
}

// A variable tainted in one function says nothing of a same-named one in
// another; the enclosing set comes back after a function.
TEST(TaintTest, FunctionBodiesStartClean) {
  test::FakeWorkspace ws;
  TaintProject(ws);
  // The parameter of b has the same name as the tainted local of a, yet it starts without taint. A
  // closure differs: it keeps the enclosing set, as in the last case above.
  EXPECT_EQ(Taints("function a() { $x = src(); }\nfunction b($x) { sink($x); }", nullptr, ws),
            std::vector<std::string>{});
  EXPECT_EQ(
      Taints("class K { function a() { $x = src(); }\nfunction b($x) { sink($x); } }", nullptr, ws),
      std::vector<std::string>{});
  EXPECT_EQ(Taints("$x = src();\nfunction a() { $x = 1; }\nsink($x);", nullptr, ws),
            std::vector<std::string>{"3: Tainted html data reaches the sink sink()"});
}

TEST(TaintTest, LevelGate) {
  test::FakeWorkspace ws;
  TaintProject(ws);
  InspectionSettings settings;
  for (InspectionLevel level : {7, 8, 9, kLevelMax}) {
    settings.Level = level;
    // The check needs level 9: 7 and 8 file nothing, 9 and max file one finding.
    EXPECT_EQ(Taints("sink(src());", &settings, ws).size(), level >= 9 ? 1u : 0u) << level;
  }
  settings.Level = kLevelMax;
  settings.DisabledCodes =
      std::make_shared<std::set<std::string>>(std::set<std::string>{"TaintedDataInSink"});
  // At max the level lets the finding through, so it is the disabled code that drops it.
  EXPECT_TRUE(Taints("sink(src());", &settings, ws).empty());
}

TEST(TaintTest, Sets) {
  test::FakeWorkspace ws;
  TaintProject(ws);
  // A missing symbol and a symbol without annotations both give no value, so a caller has one test
  // for the two.
  EXPECT_FALSE(TaintSetsOf(nullptr));
  EXPECT_FALSE(TaintSetsOf(ws.LookupSymbol("plain")));
  const std::optional<TaintSets> escape = TaintSetsOf(ws.LookupSymbol("esc"));
  ASSERT_TRUE(escape);
  // The roles are kept apart: an escape fills its own list and leaves the sinks empty.
  EXPECT_EQ(escape->escapes, std::vector<std::string_view>{"html"});
  EXPECT_TRUE(escape->sinks.empty());
  // Blanks around the name and the leading backslash are dropped before the search.
  EXPECT_EQ(LookupTaintFunction(&ws, " \\src ")->fqcn, "src");
  // The name exists in the workspace but belongs to a class, so no function is found.
  EXPECT_EQ(LookupTaintFunction(&ws, "N\\Db"), nullptr);
}

// The function without an annotation stands for a third state beside pure and impure.
void PurityProject(test::FakeWorkspace& ws) {
  ws.AddFunction("pure").Purity(Purity::kPure);
  ws.AddFunction("impure").Purity(Purity::kImpure);
  ws.AddFunction("unknown");
  ws.AddFunction("N\\npure").Purity(Purity::kPure);
  ws.AddClass("N\\K").Method("m").Purity(Purity::kPure).Method("bad", true).Purity(Purity::kImpure);
  // The same class and method names exist with and without the namespace, so the full name in a
  // message shows which body was matched.
  ws.AddClass("K").Method("m").Purity(Purity::kPure);
  ws.AddClass("Log").Method("write", true).Purity(Purity::kImpure);
}

std::vector<std::string> Impure(const std::string& code, const InspectionSettings* settings,
                                const test::FakeWorkspace& ws) {
  auto file = test::ParseForTest("<?php\n" + code);
  EXPECT_EQ(test::ErrorText(*file), "") << code;
  // The third argument holds findings made earlier; with none given, the result is what this check
  // files.
  return Lines(RunPurityCheck(file->root, &ws, {}, settings));
}

TEST(PurityTest, Edges) {
  test::FakeWorkspace ws;
  PurityProject(ws);
  // Whether a body is pure is decided by the workspace symbol with its full name, not by anything
  // written in the snippet. Only a call to something marked impure is filed, once for each call;
  // unknown functions and calls on an object are left alone. Arrow functions inherit the pure
  // context, and it ends with the body. self::bad() is not resolved, while the same method written
  // as \N\K::bad() is found and filed.
  struct Case {
    const char* name;
    const char* code;
    std::vector<std::string> found;
  } cases[] = {
      {"impure call, once per call",
       "function pure() {\nimpure();\nimpure();\n}",
       {"2: Impure function impure() is called inside pure pure()",
        "3: Impure function impure() is called inside pure pure()"}},
      {"unknown purity", "function pure() { unknown(); }", {}},
      {"method call on an object", "function pure() { $o->impure(); }", {}},
      {"outside a pure body", "function unknown() { impure(); }\nimpure();", {}},
      {"closure in a pure body",
       "function pure() {\n$f = fn() => impure();\n}",
       {"2: Impure function impure() is called inside pure pure()"}},
      {"static impure method",
       "function pure() { Log::write(); }",
       {"1: Impure method Log::write() is called inside pure pure()"}},
      {"pure method",
       "class K { function m() {\nLog::write(); } }",
       {"2: Impure method Log::write() is called inside pure K::m()"}},
      // The class's fully qualified name finds the namespaced method.
      {"namespaced pure method",
       "namespace N;\nclass K { function m() {\n\\impure(); } }",
       {"3: Impure function impure() is called inside pure N\\K::m()"}},
      {"namespaced pure function",
       "namespace N;\nfunction npure() {\nimpure(); }",
       {"3: Impure function impure() is called inside pure N\\npure()"}},
      {"self is not resolved", "namespace N;\nclass K { function m() { self::bad(); } }", {}},
      {"named static call",
       "namespace N;\nclass K { function m() {\n\\N\\K::bad(); } }",
       {"3: Impure method N\\K::bad() is called inside pure N\\K::m()"}},
      {"context restored", "function pure() { $x = 1; }\nimpure();", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Impure(c.code, nullptr, ws), c.found) << c.name;
}

TEST(PurityTest, LevelGate) {
  test::FakeWorkspace ws;
  PurityProject(ws);
  InspectionSettings settings;
  for (InspectionLevel level : {7, 8, 9, kLevelMax}) {
    settings.Level = level;
    // Purity needs level 8, one lower than the taint check: 7 files nothing, the other three file
    // one finding.
    EXPECT_EQ(Impure("function pure() { impure(); }", &settings, ws).size(), level >= 8 ? 1u : 0u)
        << level;
  }
}

// Both passes run at the end of the run, purity first.
TEST(TaintPurityRunTest, RunOrder) {
  test::FakeWorkspace ws;
  TaintProject(ws);
  PurityProject(ws);
  // One body gives both findings: the html of src reaches sink, and impure is called from pure.
  // The word pure in the text also lets the run's probe through. src and sink have no purity mark,
  // so they add nothing.
  auto file = test::ParseForTest("<?php\nfunction pure() { sink(src()); impure(); }");
  RunInput in;
  in.root = file->root;
  in.workspace = &ws;
  in.text = *file->text;
  std::vector<std::string> codes;
  // Only the codes are compared, in the order in which the run filed them.
  for (const DiagnosticRecord& r : RunInspections(in)) codes.push_back(r.Code);
  EXPECT_EQ(codes, (std::vector<std::string>{"ImpureCallInPureContext", "TaintedDataInSink"}));
}

// A pure body is declared in the file's own doc comments: the run skips
// the purity walk of a text that never says so.
TEST(TaintPurityRunTest, PurityProbe) {
  test::FakeWorkspace ws;
  ws.AddFunction("f").Purity(Purity::kPure);
  ws.AddFunction("g").Purity(Purity::kImpure);
  // The first text does not contain the word at all, the second has it in capitals, which the
  // probe must accept.
  for (const char* code : {"function f() { g(); }", "/** @PURE */ function f() { g(); }"}) {
    auto file = test::ParseForTest(std::string("<?php\n") + code);
    // Called directly, the check files its finding for both texts: the probe belongs to the run
    // and not to the check.
    EXPECT_EQ(RunPurityCheck(file->root, &ws, {}, nullptr).size(), 1u) << code;
    RunInput in;
    in.root = file->root;
    in.workspace = &ws;
    in.text = *file->text;
    size_t found = 0;
    for (const DiagnosticRecord& r : RunInspections(in))
      found += r.Code == "ImpureCallInPureContext";
    // The capitals pick out the second text, the only one for which the run is expected to walk.
    EXPECT_EQ(found, std::string_view(code).find("PURE") != std::string_view::npos ? 1u : 0u)
        << code;
  }
}

TEST(TaintPurityTest, DeepTreeAndMissingInputs) {
  test::FakeWorkspace ws;
  TaintProject(ws);
  PurityProject(ws);
  std::string code = "<?php function pure() { return ";
  // The parentheses wrap nothing but the number 1, so there is nothing to file; what counts is
  // that both walks return from 5000 levels.
  for (int i = 0; i < 5000; ++i) code += "(";
  code += "1";
  for (int i = 0; i < 5000; ++i) code += ")";
  code += "; }";
  auto file = test::ParseForTest(code);
  EXPECT_TRUE(RunTaintCheck(file->root, &ws, {}, nullptr).empty());
  EXPECT_TRUE(RunPurityCheck(file->root, &ws, {}, nullptr).empty());
  // Without a tree the result is empty.
  EXPECT_TRUE(RunTaintCheck(nullptr, &ws, {}, nullptr).empty());
  // Without a workspace nothing can be looked up, but earlier findings must not get lost: two
  // records go in and two come out.
  EXPECT_EQ(RunPurityCheck(file->root, nullptr, std::vector<DiagnosticRecord>(2), nullptr).size(),
            2u);
}

}  // namespace
}  // namespace phpq::inspect
