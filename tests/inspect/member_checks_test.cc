// Undefined members, call arguments and by-reference definitions, run
// through whole inspection runs on a fake project, with receiver types
// given to marked ranges and the real flow analysis.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "inspect/call_arguments.h"
#include "inspect/run.h"
#include "inspect_fakes.h"
#include "parse_for_test.h"

namespace phpq::inspect {
namespace {

using Lines = std::vector<std::string>;

// The tests fill this in by position, as in {&ws, types, codes, true}, so the order of the fields
// matters to each call. Fields left out keep their defaults: a null project stands for an empty
// one, and the variable passes stay off.
struct Input {
  const test::FakeWorkspace* project = nullptr;
  // The key is the label in front of the brackets: in "$r[[$x]]->m();" the range around $x is
  // named r, and an entry {"r", "A"} gives that expression the type A.
  std::map<std::string, std::string> types;  // marked range -> type text
  // A finding with another code is dropped, so an empty expected list says that none of these
  // codes was filed, not that the run found nothing at all.
  std::vector<std::string> codes;            // the codes shown
  bool flow = false;                         // run the variable passes
};

// "Code@line sev: message" per finding of the shown codes.
Lines Inspect(const std::string& marked, const Input& in) {
  const test::Annotations a("<?php\n" + marked);
  auto file = test::ParseForTest(a.text());
  // A snippet with a syntax error fails here with its text shown, but the run goes on, so a
  // mismatch of findings may follow from the same mistake.
  EXPECT_EQ(test::ErrorText(*file), "") << marked;
  // Shared by the calls that name no project. It is const, so one call can't leave symbols behind
  // for the next.
  static const test::FakeWorkspace kEmpty;
  const test::FakeTypes types(a, in.types);
  // Made for each call but handed to the run only when in.flow is set. It is declared outside the
  // condition because the run gets a raw pointer and this function keeps the ownership.
  std::unique_ptr<FlowView> flow = NewInferFlowView();
  InspectionSettings settings;
  settings.Level = kLevelMax;
  // The run input points at locals of this function (the tree, settings, types and flow view), so
  // they must stay alive until RunInspections has returned. What leaves the function is plain
  // strings.
  RunInput run;
  run.root = file->root;
  run.workspace = in.project != nullptr ? in.project : &kEmpty;
  run.settings = &settings;
  run.text = *file->text;
  run.types = &types;
  run.file_path = "/p/main.php";
  if (in.flow) run.flow = flow.get();
  Lines out;
  for (const DiagnosticRecord& r : RunInspections(run)) {
    if (std::find(in.codes.begin(), in.codes.end(), r.Code) == in.codes.end()) continue;
    out.push_back(r.Code + "@" + (r.Pos ? std::to_string(r.Pos->StartLine) : "-") + " " +
                  std::to_string(r.Severity) + ": " + r.Message);
  }
  return out;
}

// A new member code has to be added here before the tests below can see it. Until then a case that
// expects no finding would pass even if the code were filed.
const std::vector<std::string> kMemberCodes = {"UndefinedMethod", "UndefinedProperty",
                                               "UndefinedConstant", "StaticMethodViaInstance"};

TEST(MemberChecksTest, InstanceMethods) {
  // The second argument true makes s a static method. Missing is deliberately not added to the
  // project, so the parent chain of Open ends at an unknown class.
  test::FakeWorkspace ws;
  ws.AddClass("A").Method("m").Method("s", true);
  ws.AddClass("B").Method("m");
  ws.AddClass("Magic").Method("__call");
  ws.AddClass("Child").Extends("Magic");
  ws.AddClass("Open").Extends("Missing");
  struct Case {
    const char* code;
    std::map<std::string, std::string> types;
    Lines expected;
  };
  // Severity tells how sure the finding is: 2 when the known classes lack the method, 3 once mixed
  // joins the union, 4 for a static method that does exist but is called on an object. One class
  // that the project doesn't know, or a receiver without a type, is enough to give no finding.
  for (const Case& c : {
           Case{"$r[[$x]]->m();", {{"r", "A"}}, {}},
           Case{"$r[[$x]]->zz();", {{"r", "A"}}, {"UndefinedMethod@2 2: Undefined method A::zz()"}},
           Case{"$r[[$x]]->M();", {{"r", "A"}}, {}},
           // A union: one finding naming both, looser with mixed in it.
           Case{"$r[[$x]]->zz();",
                {{"r", "A|B"}},
                {"UndefinedMethod@2 2: Undefined method (A|B)::zz()"}},
           Case{"$r[[$x]]->zz();",
                {{"r", "A|B|mixed"}},
                {"UndefinedMethod@2 3: Undefined method (A|B)::zz()"}},
           Case{"$r[[$x]]->m();", {{"r", "A|Unknown"}}, {}},
           Case{"$r[[$x]]->zz();", {{"r", "Unknown"}}, {}},
           // The narrowest span wins; of two as narrow, the later one.
           Case{"$a[[$b[[$x]]]]->zz();",
                {{"a", "A"}, {"b", "B"}},
                {"UndefinedMethod@2 2: Undefined method B::zz()"}},
           Case{"$w[[$n[[$x]]->m()]];", {{"w", "B"}, {"n", "A"}}, {}},
           // __call answers anything, also from a parent; an ancestor the
           // project lacks may declare the method.
           Case{"$r[[$x]]->zz();", {{"r", "Child"}}, {}},
           Case{"$r[[$x]]->zz();", {{"r", "Open"}}, {}},
           Case{"$r[[$x]]->s();",
                {{"r", "A"}},
                {"StaticMethodViaInstance@2 4: Static method A::s() called via instance"}},
           // Types without classes.
           Case{"$r[[$x]]->zz();",
                {{"r", "string"}},
                {"UndefinedMethod@2 2: Method 'zz' not found in string"}},
           Case{"$r[[$x]]->zz();",
                {{"r", "?int"}},
                {"UndefinedMethod@2 2: Method 'zz' not found in ?int"}},
           Case{"$r[[$x]]->zz();", {{"r", "object"}}, {}},
           Case{"$r[[$x]]->zz();", {{"r", "mixed"}}, {}},
           Case{"$x->zz();", {}, {}},
           // Existence guards.
           Case{"if (method_exists($r[[$x]], 'zz')) { $q[[$x]]->zz(); }",
                {{"r", "A"}, {"q", "A"}},
                {}},
       }) {
    // The flow field is left at false, so the receiver types come from the marked ranges of the
    // case.
    EXPECT_EQ(Inspect(c.code, {&ws, c.types, kMemberCodes}), c.expected) << c.code;
  }
}

TEST(MemberChecksTest, StaticMembersAndConstants) {
  // T itself is empty. The members helper and K sit two steps away, in Concrete, which reaches the
  // trait through Base and doesn't name it.
  test::FakeWorkspace ws;
  ws.AddClass("A").Method("m", true).Constant("C").Property("s");
  ws.AddClass("Magic").Method("__callStatic");
  ws.AddClass("Getter").Method("__get");
  ws.AddEnum("E").Constant("One");
  ws.AddTrait("T");
  ws.AddClass("Base").Abstract().Uses("T");
  ws.AddClass("Concrete").Extends("Base").Method("helper").Constant("K");
  ws.AddClass("Open").Extends("Missing");
  struct Case {
    const char* code;
    Lines expected;
  };
  // No ranges are marked here, since the class is written in the code. Undefined members named
  // through a class get severity 1, against 2 for a call on an object. The enum is given just One,
  // so from, tryFrom and cases must be known without a declaration, in any letter case. In the
  // self:: cases the members come from the project's class of that name, and the message shows the
  // class instead of self.
  for (const Case& c : {
           Case{"A::m(); echo A::C, A::$s, A::class;", {}},
           Case{"A::zz();", {"UndefinedMethod@2 1: Undefined method A::zz()"}},
           Case{"echo A::D;", {"UndefinedConstant@2 1: Undefined class constant A::D"}},
           Case{"echo A::$t;", {"UndefinedProperty@2 1: Undefined static property A::$t"}},
           // __get does not answer static properties; __callStatic answers
           // static calls.
           Case{"echo Getter::$t;",
                {"UndefinedProperty@2 1: Undefined static property Getter::$t"}},
           Case{"Magic::zz();", {}},
           Case{"E::from(1); E::TRYFROM(1); E::Cases(); echo E::One;", {}},
           Case{"E::zz();", {"UndefinedMethod@2 1: Undefined method E::zz()"}},
           // A trait's members may come from the classes that use it, also
           // through an abstract base.
           Case{"T::helper(); echo T::K;", {}},
           Case{"T::zz();", {"UndefinedMethod@2 1: Undefined method T::zz()"}},
           Case{"Open::zz(); echo Open::D, Open::$t;", {}},
           Case{"if (defined('A::D')) { echo A::D; }", {}},
           Case{"class A { function f() { self::zz(); } }",
                {"UndefinedMethod@2 1: Undefined method A::zz()"}},
           Case{"class Magic { function f() { self::zz(); } }", {}},
       }) {
    EXPECT_EQ(Inspect(c.code, {&ws, {}, kMemberCodes}), c.expected) << c.code;
  }
}

// The same trait rule for a call on an object, where $this inside the trait has the trait as its
// type.
TEST(MemberChecksTest, TraitMethodsFromTheirUsers) {
  test::FakeWorkspace ws;
  ws.AddTrait("T");
  ws.AddClass("Base").Abstract().Uses("T");
  ws.AddClass("Concrete").Extends("Base").Method("helper");
  // The trait has no helper and neither has Base, which uses it. The call is accepted because
  // Concrete, a subclass of that user, declares the method.
  EXPECT_EQ(Inspect("trait T { function f() { $t[[$this]]->helper(); } }",
                    {&ws, {{"t", "T"}}, kMemberCodes}),
            Lines{});
  // No user of the trait has zz, so the finding is filed against the trait itself. It has severity
  // 2, where the static call T::zz() has 1.
  EXPECT_EQ(
      Inspect("trait T { function f() { $t[[$this]]->zz(); } }", {&ws, {{"t", "T"}}, kMemberCodes}),
      Lines{"UndefinedMethod@2 2: Undefined method T::zz()"});
}

// PHP 8.2 deprecated dynamic properties: before it (or with no version)
// an undeclared property is a dynamic one.
TEST(MemberChecksTest, DynamicAgainstUndefinedProperty) {
  struct Case {
    const char* version;
    const char* type;
    Lines expected;
  };
  // On 8.2 the plain class A gives "Undefined property" with severity 2. A mixed in the union or a
  // __get in the class turns that back into the dynamic wording with severity 3. A leading "?"
  // changes nothing, and a class unknown to the project gives no finding.
  for (const Case& c : {
           Case{"8.1", "A", {"UndefinedProperty@2 3: Dynamic property A::$p"}},
           Case{"", "A", {"UndefinedProperty@2 3: Dynamic property A::$p"}},
           Case{"8.2", "A", {"UndefinedProperty@2 2: Undefined property A::$p"}},
           Case{"8.3", "?A", {"UndefinedProperty@2 2: Undefined property A::$p"}},
           Case{"8.2", "A|mixed", {"UndefinedProperty@2 3: Dynamic property A::$p"}},
           Case{"8.2", "Getter", {"UndefinedProperty@2 3: Dynamic property Getter::$p"}},
           Case{"8.2", "Has", {}},
           Case{"8.2", "stdClass", {}},
           Case{"8.2", "FromStd", {}},
           Case{"8.2", "Unknown", {}},
       }) {
    // The version is fixed when the workspace is built, so each case builds its own and adds the
    // same classes again.
    test::FakeWorkspace ws(c.version);
    ws.AddClass("A");
    ws.AddClass("Has").Property("p");
    ws.AddClass("Getter").Method("__get");
    ws.AddClass("stdClass");
    ws.AddClass("FromStd").Extends("stdClass");
    SCOPED_TRACE(std::string(c.version) + " " + c.type);
    EXPECT_EQ(Inspect("echo $r[[$x]]->p;", {&ws, {{"r", c.type}}, kMemberCodes}), c.expected);
  }
  // On 8.2 an unguarded read of A::$p is a severity 2 finding, as the table above shows, so the
  // empty results below are due to the guards. The guard and the read are separate expressions,
  // hence two ranges, both typed A.
  test::FakeWorkspace ws("8.2");
  ws.AddClass("A");
  for (const char* guarded : {"if (property_exists($g[[$x]], 'p')) { echo $r[[$x]]->p; }",
                              "if (isset($g[[$x]]->p)) { echo $r[[$x]]->p; }"}) {
    EXPECT_EQ(Inspect(guarded, {&ws, {{"r", "A"}, {"g", "A"}}, kMemberCodes}), Lines{}) << guarded;
  }
}

const std::vector<std::string> kArgumentCodes = {"PositionalAfterNamed", "UnknownNamedParam",
                                                 "NamedParamOverwrite", "MissingRequiredParams",
                                                 "TooManyArgs"};

TEST(CallArgumentsTest, CallShapes) {
  // Param belongs to the function or method added just before it, so K gets one required parameter
  // on the constructor and another on the static method m. f needs two arguments and takes up to
  // three; v needs one and has no upper limit.
  test::FakeWorkspace ws;
  ws.AddFunction("f").Param("a").Param("b").Param("c", {.optional = true});
  ws.AddFunction("v").Param("a").Param("rest", {.variadic = true});
  ws.AddClass("K").Method("__construct").Param("a").Method("m", true).Param("a");
  struct Case {
    const char* code;
    Lines expected;
  };
  // A call gets one finding even when more is wrong: f(1, a: 2) also lacks $b, but just the
  // overwrite is reported. In spread literals, integer keys don't set the position: [-1 => 'x', 1
  // => 'y'] fills $a and $b, and [(+2) => 'x'] counts as one argument. String keys act as names,
  // and a key that can't be read, such as $k, leaves the call without a finding. When names are
  // used, a count would mislead, so f(c: 1, a: 2) names the missing $b.
  for (const Case& c : {
           Case{"f(1, 2); f(1, 2, 3); f(b: 1, a: 2);", {}},
           Case{"f(a: 1, 2);",
                {"PositionalAfterNamed@2 2: Cannot use a positional argument after a named "
                 "argument in the call to f()"}},
           Case{"f(1, a: 2);",
                {"NamedParamOverwrite@2 2: Named parameter $a overwrites a previous argument in "
                 "the call to f()"}},
           Case{"f(1, 2, d: 3);",
                {"UnknownNamedParam@2 2: Unknown named parameter $d in the call to f()"}},
           // PHP collects unknown names into a variadic parameter.
           Case{"v(1, b: 2);", {}},
           Case{"f(1);",
                {"MissingRequiredParams@2 2: Too few arguments to f(): 1 passed, and the "
                 "function requires at least 2"}},
           Case{"f(c: 1, a: 2);",
                {"MissingRequiredParams@2 2: Too few arguments to f(): no value for $b"}},
           Case{"f(1, 2, 3, 4);", {"TooManyArgs@2 3: f() takes 3 arguments, but 4 are passed"}},
           Case{"v(1, 2, 3, 4);", {}},
           // Spreads: a literal is looked into, anything else leaves the
           // count unknown.
           Case{"f(...$args); f(1, ...$args);", {}},
           Case{"f(...[1, 2]);", {}},
           Case{"f(...[1]);",
                {"MissingRequiredParams@2 2: Too few arguments to f(): 1 passed, and the "
                 "function requires at least 2"}},
           Case{"f(1, ...['b' => 1]);", {}},
           Case{"f(1, ...[\"b\" => 1, 'a' => 2]);",
                {"NamedParamOverwrite@2 2: Named parameter $a overwrites a previous argument in "
                 "the call to f()"}},
           Case{"f(...[-1 => 'x', 1 => 'y']);", {}},
           Case{"f(...[(+2) => 'x']);",
                {"MissingRequiredParams@2 2: Too few arguments to f(): 1 passed, and the "
                 "function requires at least 2"}},
           Case{"f(...[$k => 1]);", {}},
           Case{"f(...['a' => 1], ...[2]);",
                {"PositionalAfterNamed@2 2: Cannot use a positional argument after a named "
                 "argument in the call to f()"}},
           Case{"new K(); K::m();",
                {"MissingRequiredParams@2 2: Too few arguments to __construct(): 0 passed, and "
                 "the method requires at least 1",
                 "MissingRequiredParams@2 2: Too few arguments to m(): 0 passed, and the method "
                 "requires at least 1"}},
           Case{"$g(1); unknown(1);", {}},
       }) {
    EXPECT_EQ(Inspect(c.code, {&ws, {}, kArgumentCodes}), c.expected) << c.code;
  }
}

// The callee resolves as PHP resolves the call: a function import, the
// namespace, then the global function; never through class imports.
TEST(CallArgumentsTest, CalleeResolution) {
  // The functions called tool take one, zero and two parameters, so the same call tool(1) shows
  // which one was chosen: no finding for Lib, too many arguments for App, too few for the global
  // one. Keep the counts different when changing them.
  test::FakeWorkspace ws;
  ws.AddFunction("Lib\\tool").Param("a");
  ws.AddFunction("App\\tool");
  ws.AddFunction("tool").Param("a").Param("b");
  ws.AddFunction("glob");
  const Lines none;
  // App\tool exists and would give TooManyArgs, so the empty result proves that the function
  // import goes first.
  EXPECT_EQ(Inspect("namespace App;\nuse function Lib\\tool;\ntool(1);", {&ws, {}, kArgumentCodes}),
            none);
  // Had the class import been followed, Lib\tool would accept the one argument and nothing would
  // be filed. The finding shows that App\tool was called.
  EXPECT_EQ(Inspect("namespace App;\nuse Lib\\tool;\ntool(1);", {&ws, {}, kArgumentCodes}),
            Lines{"TooManyArgs@4 3: tool() takes 0 arguments, but 1 are passed"});
  // There is no Other\tool, so the call falls back to the global function, which needs two
  // arguments.
  EXPECT_EQ(Inspect("namespace Other;\ntool(1);", {&ws, {}, kArgumentCodes}),
            Lines{"MissingRequiredParams@3 2: Too few arguments to tool(): 1 passed, and the "
                  "function requires at least 2"});
  EXPECT_EQ(Inspect("namespace Other;\nglob(1);", {&ws, {}, kArgumentCodes}),
            Lines{"TooManyArgs@3 3: glob() takes 0 arguments, but 1 are passed"});
}

TEST(CallArgumentsTest, ArgumentsFit) {
  // The symbol is built by hand, without a workspace. Both parameters keep their defaults and
  // count as required, as the case "1" shows.
  symbols::Symbol f;
  f.name = "f";
  f.params.mut().resize(2);
  f.params[0].name = "a";
  f.params[1].name = "b";
  struct Case {
    const char* arguments;
    bool fit;
  };
  // This is looser than the call check above: "1, 2, 3" fits two parameters although a surplus
  // argument is a TooManyArgs finding there. A spread of unknown length fits as well, while a
  // missing required parameter or an unknown name does not.
  for (const Case& c : {
           Case{"1", false},
           Case{"1, 2", true},
           Case{"1, 2, 3", true},
           Case{"...$x", true},
           Case{"b: 1", false},
           Case{"b: 1, a: 2", true},
           Case{"1, b: 2", true},
           Case{"1, z: 2", false},
           Case{"...[1, 2]", true},
           Case{"...['b' => 1], ...['a' => 1]", true},
       }) {
    auto file = test::ParseForTest(std::string("<?php f(") + c.arguments + ");");
    // This stops the test, unlike the check in Inspect, because the lines below rely on the first
    // statement being the call.
    ASSERT_EQ(test::ErrorText(*file), "") << c.arguments;
    const auto* statement =
        ast::Cast<ast::StmtExpression>(ast::Cast<ast::Root>(file->root)->Statements[0]);
    const auto* call = ast::Cast<ast::ExprFunctionCall>(statement->Expr);
    EXPECT_EQ(ArgumentsFit(&f, call->Arguments), c.fit) << c.arguments;
  }
  // Without a function nothing fits, not even an empty argument list.
  EXPECT_FALSE(ArgumentsFit(nullptr, {}));
}

// These codes come from the variable passes, so tests that use them must also set the flow field.
const std::vector<std::string> kVariableCodes = {"UndefinedVariable", "UndefinedVariableMay",
                                                 "UnusedVariable", "UnusedParameter"};

TEST(VariableChecksTest, ByReferenceDefinitions) {
  test::FakeWorkspace ws("8.2");
  // Passing a variable to a by-reference parameter defines it, which is why $m may be read after
  // the call. The named form writes matches second, so the match has to go by name and not by
  // position.
  ws.AddFunction("preg_match")
      .Param("pattern")
      .Param("subject")
      .Param("matches", {.optional = true, .by_ref = true})
      .Param("flags", {.optional = true});
  // The by-reference flag of the variadic covers each argument from the second on, so collect(1,
  // $a, $b) defines both variables.
  ws.AddFunction("collect").Param("first").Param("rest", {.variadic = true, .by_ref = true});
  ws.AddClass("Runner").Method("run").Param("unused");
  ws.AddClass("Child").Extends("Runner").Method("run").Method("own");
  ws.AddClass("Reader").Method("__construct").Param("into", {.by_ref = true});
  struct Case {
    const char* code;
    Lines expected;
  };
  // An unknown callee defines nothing, so $m is reported twice, once as the argument and once in
  // the echo. In the class case the unused variable comes before the unused parameter although $y
  // stands first in the code, and the expected list follows that order.
  for (const Case& c : {
           Case{"function f() { preg_match('/a/', 'a', $m); echo $m; }", {}},
           Case{"function f() { preg_match(subject: 'a', matches: $m, pattern: '/a/'); echo $m; }",
                {}},
           Case{"function f() { collect(1, $a, $b); echo $a, $b; }", {}},
           Case{"function f() { new Reader($r); echo $r; }", {}},
           Case{"function f() { unknown('/a/', 'a', $m); echo $m; }",
                {"UndefinedVariable@2 2: Undefined variable $m",
                 "UndefinedVariable@2 2: Undefined variable $m"}},
           // An overriding method's unused parameter is not reported; its
           // own is, as is an unused variable.
           Case{"class Child extends Runner { function run($x) {} function own($y) { $z = 1; } }",
                {"UnusedVariable@2 3: Variable $z is assigned but never used",
                 "UnusedParameter@2 3: Parameter $y is never used"}},
           Case{"function f() { echo $_SERVER, $argv, $http_response_header; $_ = 1; }", {}},
           Case{"function f($_) { }", {}},
       }) {
    // The last field turns the flow view on; the other tests in these tables leave it off.
    Lines got = Inspect(c.code, {&ws, {}, kVariableCodes, true});
    EXPECT_EQ(got, c.expected) << c.code;
  }
}

}  // namespace
}  // namespace phpq::inspect
