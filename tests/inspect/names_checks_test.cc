// Name resolution, undefined names, imports, reserved names, goto labels,
// PSR-4 file names, version rules and doc-comment class references, run
// through whole inspection runs on a fake project.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "inspect/run.h"
#include "inspect/suppression.h"
#include "inspect_fakes.h"
#include "parse_for_test.h"

namespace phpq::inspect {
namespace {

// The defaults run the checks at the top level with an empty path. Level-gated codes therefore
// show up unless a test lowers the level on a copy, and only the PSR-4 test sets a path.
struct Options {
  InspectionLevel level = kLevelMax;
  std::string path;
  std::vector<std::string> only;  // codes kept; empty keeps all
};

// "Code@line: message" per finding.
std::vector<std::string> Inspect(const std::string& code, const test::FakeWorkspace& ws,
                                 const Options& o = {}) {
  auto file = test::ParseForTest("<?php\n" + code);
  // Without this, a mistyped snippet could pass a test that expects no findings.
  EXPECT_EQ(test::ErrorText(*file), "") << code;
  InspectionSettings settings;
  settings.Level = o.level;
  // The run input holds only pointers to the settings and the tree, so both locals must stay alive
  // until RunInspections returns.
  settings.Suppressions = BuildSuppressions(file->root, *file->text);
  RunInput in;
  in.root = file->root;
  in.workspace = &ws;
  in.settings = &settings;
  in.text = *file->text;
  in.file_path = o.path;
  std::vector<std::string> out;
  for (const DiagnosticRecord& r : RunInspections(in)) {
    // The filter works on the finished records. The whole run still takes place, and findings of
    // other codes in the same snippet cannot disturb a test.
    if (!o.only.empty() && std::find(o.only.begin(), o.only.end(), r.Code) == o.only.end()) {
      continue;
    }
    // A record without a position gets "-" in place of its line number, so it can still be
    // compared.
    out.push_back(r.Code + "@" + (r.Pos ? std::to_string(r.Pos->StartLine) : "-") + ": " +
                  r.Message);
  }
  return out;
}

Options Only(std::vector<std::string> codes) {
  Options o;
  o.only = std::move(codes);
  return o;
}

// Which class a reference resolves to: the project knows Lib\Foo,
// Lib\Foo\Bar, App\Bar, Bar (global) and App\Here; each row names the
// class part of a `new` and whether it is undefined.
TEST(NameChecksTest, ClassResolutionTable) {
  test::FakeWorkspace ws;
  ws.OfferCandidates(true);
  // Lib\Only exists for the two "Only" rows: the project has a class of that short name, yet a
  // plain Only must stay undefined because no import leads to it.
  for (const char* c : {"Lib\\Foo", "Lib\\Foo\\Bar", "App\\Bar", "Bar", "Lib\\Only"}) {
    ws.AddClass(c);
  }
  struct Case {
    const char* ns;       // "" global
    const char* imports;  // use statements
    const char* name;     // as written after new
    bool undefined;
  };
  for (const Case& c : {
           Case{"App", "use Lib\\Foo;", "Foo\\Bar", false},                 // through the import
           Case{"App", "use Lib\\Foo;", "namespace\\Bar", false},           // App\Bar, no import
           Case{"App", "", "\\Bar", false}, Case{"App", "", "Bar", false},  // App\Bar
           Case{"App", "", "Foo", true},                                    // App\Foo
           Case{"App", "use Lib\\Foo as F;", "F", false},
           Case{"App", "use Lib\\Foo as F;", "f", false},  // aliases ignore case
           Case{"App", "", "Only", true},                  // no short-name fallback here
           Case{"", "", "Only", true},                     // not covered by an import
           Case{"", "", "Bar", false}, Case{"", "", "\\Lib\\Foo", false},
           Case{"", "", "self", false}, Case{"", "", "STATIC", false},
           Case{"", "", "Mixed", false},  // type keywords are no classes
       }) {
    // The first row becomes "namespace App;", "use Lib\Foo;" and "$x = new Foo\Bar();", which the
    // import turns into Lib\Foo\Bar. An empty namespace adds no line at all, while empty imports
    // leave a blank one.
    const std::string code = std::string(*c.ns ? "namespace " + std::string(c.ns) + ";\n" : "") +
                             c.imports + "\n$x = new " + c.name + "();\n";
    SCOPED_TRACE(code);
    const std::vector<std::string> found = Inspect(code, ws, Only({"UndefinedClass"}));
    EXPECT_EQ(found.size(), c.undefined ? 1u : 0u);
  }
}

TEST(NameChecksTest, GuardsSilenceEveryReferenceOfTheFile) {
  test::FakeWorkspace ws;
  const Options o = Only({"UndefinedClass", "UndefinedConstant"});
  // Before and after the guard, in any form of the name.
  EXPECT_EQ(Inspect("new Foo;\nif (class_exists('Lib\\Foo')) { new X\\Foo; }\n", ws, o),
            std::vector<std::string>{});
  // The guard is recognised in another letter case, with a leading backslash, and with a ::class
  // argument instead of a string.
  EXPECT_EQ(Inspect("if (\\CLASS_EXISTS(\\Lib\\Foo::class)) {}\nnew Foo;\n", ws, o),
            std::vector<std::string>{});
  EXPECT_EQ(Inspect("if (class_exists($name)) {}\nnew Foo;\n", ws, o),
            (std::vector<std::string>{"UndefinedClass@3: Undefined class 'Foo'"}));
  EXPECT_EQ(Inspect("echo FOO;\nif (defined('FOO')) {}\n", ws, o), std::vector<std::string>{});
  EXPECT_EQ(Inspect("echo FOO;\n", ws, o),
            (std::vector<std::string>{"UndefinedConstant@2: Undefined constant 'FOO'"}));
}

TEST(NameChecksTest, KindWordsAndSeverities) {
  test::FakeWorkspace ws;
  const Options o = Only({"UndefinedClass"});
  // The word in the message follows the place of the reference: extends asks for a class,
  // implements for an interface, and use inside a class body for a trait.
  EXPECT_EQ(Inspect("class A extends P implements I { use T; }\n", ws, o),
            (std::vector<std::string>{"UndefinedClass@2: Undefined class 'P'",
                                      "UndefinedClass@2: Undefined interface 'I'",
                                      "UndefinedClass@2: Undefined trait 'T'"}));
  // Each name in a type counts by itself: A under the nullable mark, B and C of the union, and D
  // as the return type make four.
  EXPECT_EQ(Inspect("function f(?A $a, B|C $b): D {}\n", ws, o).size(), 4u);
  // The four are E in catch, F after instanceof, G before a constant and H before a static
  // property.
  EXPECT_EQ(
      Inspect("try {} catch (E $e) {}\nif ($x instanceof F) {}\necho G::X, H::$y;\n", ws, o).size(),
      4u);
  // A built-in attribute's class is information only.
  auto file =
      test::ParseForTest("<?php\n#[Override]\nfunction f() {}\n#[Missing]\nfunction g() {}\n");
  // The run is called directly because Inspect drops the severity from its texts.
  RunInput in;
  in.root = file->root;
  in.workspace = &ws;
  in.text = *file->text;
  std::vector<int32_t> severities;
  for (const DiagnosticRecord& r : RunInspections(in)) {
    if (r.Code == "UndefinedClass") severities.push_back(r.Severity);
  }
  // The severities come in source order: 3 for Override, then 1 for the unknown class Missing.
  EXPECT_EQ(severities, (std::vector<int32_t>{3, 1}));
}

TEST(NameChecksTest, ClassNameConstantHintsAtMissingImports) {
  test::FakeWorkspace ws;
  ws.AddClass("Lib\\Foo");
  // Lib\Foo is known but not imported. In the global namespace Foo::class is reported, while the
  // same line inside namespace App is not.
  EXPECT_EQ(Inspect("echo Foo::class;\n", ws, Only({"UndefinedClass"})).size(), 1u);
  EXPECT_EQ(Inspect("namespace App;\necho Foo::class;\n", ws, Only({"UndefinedClass"})).size(), 0u);
  // There is no code filter here, so the import must also count as used by Foo::class and no other
  // check may speak up.
  EXPECT_EQ(Inspect("use Lib\\Foo;\necho Foo::class;\n", ws), std::vector<std::string>{});
}

TEST(NameChecksTest, FunctionsAndConstants) {
  test::FakeWorkspace ws;
  ws.OfferCandidates(true);
  ws.AddFunction("strlen");
  ws.AddFunction("Lib\\tool");
  // One function declared in two files must still count as defined when it is called.
  ws.AddFunction("twice").File("/p/a.php");
  ws.AddFunction("twice").File("/p/b.php");
  ws.AddConstant("App\\FOO");
  ws.AddConstant("BAR");
  const Options o = Only({"UndefinedFunction", "UndefinedConstant"});
  // Unqualified calls inside App reach the global strlen and twice, and tool() is found through
  // its function import, although that stands below the other calls.
  EXPECT_EQ(
      Inspect("namespace App;\nstrlen('x');\ntwice();\nuse function Lib\\tool;\ntool();\n", ws, o),
      std::vector<std::string>{});
  EXPECT_EQ(Inspect("namespace App;\nnope();\n", ws, o),
            (std::vector<std::string>{"UndefinedFunction@3: Call to undefined function nope()"}));
  // The namespace part of a constant ignores case, so \app\FOO finds App\FOO. TRUE and Null are
  // accepted in any case without being declared.
  EXPECT_EQ(Inspect("namespace App;\necho FOO, BAR, \\app\\FOO, TRUE, Null;\n", ws, o),
            std::vector<std::string>{});
  // Inside namespace App the qualified name App\foo means App\App\foo, which no declaration
  // matches.
  EXPECT_EQ(Inspect("namespace App;\necho App\\foo;\n", ws, o).size(), 1u);
  EXPECT_EQ(Inspect("$x = 1 |> f(_);\necho _;\n", ws, Only({"UndefinedConstant"})),
            (std::vector<std::string>{"UndefinedConstant@3: Undefined constant '_'"}));
}

TEST(NameChecksTest, UnusedImports) {
  test::FakeWorkspace ws;
  ws.AddClass("Lib\\Used");
  const Options o = Only({"UnusedImport"});
  EXPECT_EQ(Inspect("use Lib\\Used;\nuse Lib\\Unused;\nuse function Lib\\f;\nnew Used;\n", ws, o),
            (std::vector<std::string>{"UnusedImport@3: Import 'Unused' is never used"}));
  // Only at the level "max".
  Options nine = o;
  nine.level = 9;
  EXPECT_EQ(Inspect("use Lib\\Unused;\n", ws, nine), std::vector<std::string>{});
  // Doc comments use imports; template and alias names are no classes.
  EXPECT_EQ(Inspect("use Lib\\Doc;\n/** @param Doc $d */\nfunction f($d) {}\n", ws, o),
            std::vector<std::string>{});
  // The words after the class in the throws tag are free text and must not hide that Oops is used.
  EXPECT_EQ(Inspect("use Lib\\Oops;\n/** @throws Oops when it fails */\nfunction f() {}\n", ws, o),
            std::vector<std::string>{});
  // The template T takes the place of the imported T inside the doc comment, so the parameter tag
  // does not count as a use of the import.
  EXPECT_EQ(
      Inspect("use Lib\\T;\n/**\n * @template T\n * @param T $t\n */\nfunction f($t) {}\n", ws, o),
      (std::vector<std::string>{"UnusedImport@2: Import 'T' is never used"}));
  // Types of properties, class constants and closures use their imports.
  EXPECT_EQ(Inspect("use Lib\\A;\nuse Lib\\B;\nuse Lib\\C;\nuse Lib\\D;\n"
                    "class X {\n  private ?A $a;\n  const B K = 1;\n"
                    "  function f() { return [fn(): C => null, function (): D|int {}]; }\n}\n"
                    "use Lib\\E;\nenum F implements E {}\n",
                    ws, o),
            std::vector<std::string>{});
  // Each braced block reports its own; of two unbraced ones the last.
  EXPECT_EQ(Inspect("namespace A { use X\\Foo; }\nnamespace B { use X\\Foo; }\n", ws, o).size(),
            2u);
  EXPECT_EQ(Inspect("namespace A;\nuse X\\One;\nnamespace B;\nuse X\\Two;\n", ws, o),
            (std::vector<std::string>{"UnusedImport@5: Import 'Two' is never used"}));
  // class_alias() aliases have no use clause and are never reported.
  EXPECT_EQ(Inspect("class_alias('Lib\\Used', 'Short');\n", ws, o), std::vector<std::string>{});
}

TEST(NameChecksTest, DocVarClasses) {
  test::FakeWorkspace ws;
  // Below, @var finds this class as plain Known without any import. That is looser than new, which
  // rejects a bare short name in ClassResolutionTable.
  ws.AddClass("Lib\\Known");
  ws.AddClass("Box").Template("TItem");
  const Options o = Only({"UndefinedClass"});
  // The finding sits on the line of the doc comment, not on the assignment below it, and its
  // message ends with the tag.
  EXPECT_EQ(Inspect("/** @var Missing $x */\n$x = f();\n", ws, o),
            (std::vector<std::string>{"UndefinedClass@2: Undefined class 'Missing' in @var"}));
  Options nine = o;
  nine.level = 9;
  EXPECT_EQ(Inspect("/** @var Missing $x */\n$x = f();\n", ws, nine), std::vector<std::string>{});
  // The same unknown class in a param tag gives no UndefinedClass finding.
  EXPECT_EQ(Inspect("/** @param Missing $x */\nfunction f($x) {}\n", ws, o),
            std::vector<std::string>{});
  // By short name, with a leading backslash, a template of the class.
  EXPECT_EQ(Inspect("/** @var Known $x */\n$x = 1;\n/** @var \\Lib\\Known $y */\n$y = 1;\n", ws, o),
            std::vector<std::string>{});
  // The class in the snippet has no template tag of its own. TItem is known only from the Box
  // declared in the workspace.
  EXPECT_EQ(Inspect("class Box { function f() { /** @var TItem $x */ $x = 1; } }\n", ws, o),
            std::vector<std::string>{});
  EXPECT_EQ(Inspect("/** @var \\Lib\\Gone $y */\n$y = 1;\n", ws, o).size(), 1u);
}

TEST(NameChecksTest, ImportsAliasesAndReservedNames) {
  test::FakeWorkspace ws;
  ws.AddClass("Lib\\Foo");
  const Options o = Only({"ConstAliasConflict", "ReservedFunctionName", "ReservedClassName",
                          "NewOnBuiltinType", "UndefinedClass"});
  // The alias is declared as App\Short but used as plain Short from the global namespace, and the
  // reference still counts as defined.
  EXPECT_EQ(Inspect("class_alias(Lib\\Foo::class, 'App\\Short');\nnew Short;\n", ws, o),
            std::vector<std::string>{});
  // With a variable as first argument the call does not make Short known, so the new expression is
  // reported.
  EXPECT_EQ(Inspect("class_alias($a, 'Short');\nnew Short;\n", ws, o).size(), 1u);
  // The constant and the import alias are compared without regard to case, so foo clashes with
  // Foo.
  EXPECT_EQ(Inspect("use Lib\\Foo;\nconst foo = 1;\n", ws, o).size(), 1u);
  Options nine = o;
  nine.level = 9;
  EXPECT_EQ(Inspect("use Lib\\Foo;\nconst Foo = 1;\n", ws, nine), std::vector<std::string>{});
  // The word is matched in any case, while the message repeats the name as it was written.
  EXPECT_EQ(Inspect("function ECHO() {}\n", ws, o),
            (std::vector<std::string>{
                "ReservedFunctionName@2: Cannot use 'ECHO' as a function name: it is reserved"}));
  // The word enum is allowed as a function name, and list is allowed because it names a method
  // here.
  EXPECT_EQ(Inspect("function enum() {}\nclass C { function list() {} }\n", ws, o),
            std::vector<std::string>{});
  EXPECT_EQ(Inspect("class Int {}\n", ws, o),
            (std::vector<std::string>{
                "ReservedClassName@2: Cannot use 'Int' as class name: it is reserved"}));
  EXPECT_EQ(Inspect("class Resource {}\ninterface Numeric {}\n", ws, o),
            std::vector<std::string>{});
  // UndefinedClass passes the filter as well, so a total of two shows that a built-in type name is
  // not filed under both codes.
  EXPECT_EQ(Inspect("$a = new int;\n$b = new Bool;\n", ws, o).size(), 2u);
}

// The versioned words and readonly follow the project's version.
TEST(NameChecksTest, VersionedReservedWords) {
  struct Case {
    const char* version;
    const char* code;
    size_t findings;
  };
  // The rows sit around the version limits: Mixed is reserved from 8.0, Object from 7.2, and
  // readonly is refused as a function name in 8.1 but accepted in 8.2. With no version given,
  // Mixed and Iterable count as reserved and readonly does not.
  for (const Case& c : {
           Case{"", "class Mixed {}\n", 1},
           Case{"8.0", "class Mixed {}\n", 1},
           Case{"7.4", "class Mixed {}\n", 0},
           Case{"7.1", "class Object {}\n", 0},
           Case{"7.2", "class Object {}\n", 1},
           Case{"7.0", "$x = new Iterable;\n", 0},
           Case{"", "$x = new Iterable;\n", 1},
           Case{"8.1", "function readonly() {}\n", 1},
           Case{"8.2", "function readonly() {}\n", 0},
           Case{"", "function readonly() {}\n", 0},
       }) {
    SCOPED_TRACE(std::string(c.version) + ": " + c.code);
    test::FakeWorkspace ws(c.version);
    EXPECT_EQ(
        Inspect(c.code, ws, Only({"ReservedClassName", "ReservedFunctionName", "NewOnBuiltinType"}))
            .size(),
        c.findings);
  }
}

TEST(NameChecksTest, GotoLabelsPerBody) {
  test::FakeWorkspace ws;
  const Options o = Only({"GotoLabelUndefined", "GotoCrossesBoundary"});
  EXPECT_EQ(Inspect("goto end;\ngoto end;\n", ws, o),
            (std::vector<std::string>{"GotoLabelUndefined@3: 'goto' to undefined label 'end'"}));
  // A label of another function is no label of this one.
  EXPECT_EQ(Inspect("function f() { goto a; }\nfunction g() { a: }\n", ws, o),
            (std::vector<std::string>{"GotoLabelUndefined@2: 'goto' to undefined label 'a'"}));
  // A label at the top level cannot be reached from inside a function, so the jump in h() is
  // reported.
  EXPECT_EQ(Inspect("a: echo 1;\nfunction h() { goto a; }\n", ws, o).size(), 1u);
  // Into a loop elsewhere in the file: no crossing.
  EXPECT_EQ(Inspect("function f() { goto in; in: }\nwhile (1) { in: }\n", ws, o),
            std::vector<std::string>{});
  // The label exists but lies inside the loop. Both goto codes pass the filter, so exactly one of
  // them may be filed for the jump.
  EXPECT_EQ(Inspect("goto in;\nwhile (1) { in: }\n", ws, o).size(), 1u);
  // Leaving a loop is allowed; only jumping into one is a fault.
  EXPECT_EQ(Inspect("while (1) { goto out; }\nout:\n", ws, o), std::vector<std::string>{});
  EXPECT_EQ(Inspect("goto A;\na:\n", ws, o).size(), 1u);  // labels keep their case
}

TEST(NameChecksTest, Psr4FileNames) {
  test::FakeWorkspace ws;
  const auto psr4 = [&ws](const std::string& code, const std::string& path) {
    Options o = Only({"Psr4ClassName"});
    o.path = path;
    return Inspect(code, ws, o);
  };
  EXPECT_EQ(psr4("class User {}\n", "/p/User.php"), std::vector<std::string>{});
  EXPECT_EQ(psr4("class user {}\n", "/p/User.php"),
            (std::vector<std::string>{
                "Psr4ClassName@2: Class user does not match the file name User.php (PSR-4)"}));
  // With two classes in the file neither is held to the file name, and the next case shows the
  // same for a class declared inside a condition.
  EXPECT_EQ(psr4("class A {}\nclass B {}\n", "/p/User.php"), std::vector<std::string>{});
  EXPECT_EQ(psr4("if (1) { class A {} }\n", "/p/User.php"), std::vector<std::string>{});
  // A class within a braced namespace block is checked like one at the top level.
  EXPECT_EQ(psr4("namespace A { class Foo {} }\n", "/p/Bar.php").size(), 1u);
  EXPECT_EQ(psr4("class Foo {}\n", "/p/Bar.inc"), std::vector<std::string>{});
}

// Removed, deprecated and too-new declarations by the project's version,
// for built-in and project symbols.
TEST(NameChecksTest, VersionRules) {
  // Symbols filed under this path count as built-in. It matters for Since: NewClass lies here and
  // is reported under 8.0, whereas ProjNew has the same Since value but no such file and is not.
  const std::string stub = "/usr/share/phpquenrix/stubs/standard/standard.php";
  struct Case {
    const char* version;
    const char* symbol;  // old_fn, dep_fn, new_class, proj_dep, proj_new
    std::vector<std::string> codes;
  };
  // An empty version reports neither removals nor too-new symbols, but it does report
  // deprecations. For proj_dep the "-" names no version, so its deprecation holds even under 5.6.
  for (const Case& c : {
           Case{"8.2", "old_fn()", {"RemovedUsage"}},
           Case{"7.4", "old_fn()", {}},
           Case{"", "old_fn()", {}},
           Case{"8.1", "dep_fn()", {"DeprecatedUsage"}},
           Case{"8.0", "dep_fn()", {}},
           Case{"", "dep_fn()", {"DeprecatedUsage"}},
           Case{"8.0", "new NewClass", {"VersionRequirement"}},
           Case{"8.1", "new NewClass", {}},
           Case{"", "new NewClass", {}},
           Case{"5.6", "proj_dep()", {"DeprecatedUsage"}},
           Case{"8.0", "new ProjNew", {}},
       }) {
    SCOPED_TRACE(std::string(c.version) + " " + c.symbol);
    test::FakeWorkspace ws(c.version);
    ws.AddFunction("old_fn").File(stub).Removed("8.0");
    ws.AddFunction("dep_fn").File(stub).Deprecated("8.1");
    ws.AddClass("NewClass").File(stub).Since("8.1");
    ws.AddFunction("proj_dep").Deprecated("-", "use another");
    ws.AddClass("ProjNew").Since("8.1");
    std::vector<std::string> codes;
    for (const std::string& f :
         Inspect(std::string(c.symbol) + ";\n", ws,
                 Only({"RemovedUsage", "DeprecatedUsage", "VersionRequirement"}))) {
      // Only the part before "@" is kept: "RemovedUsage@2: ..." becomes "RemovedUsage", so the
      // table needs no messages.
      codes.push_back(f.substr(0, f.find('@')));
    }
    EXPECT_EQ(codes, c.codes);
  }
  // Level 9 or "max" only.
  test::FakeWorkspace ws("8.2");
  ws.AddFunction("old_fn").File(stub).Removed("8.0");
  Options eight = Only({"RemovedUsage"});
  // The first row of the table reports this same call at the default level, so the level alone
  // makes the finding vanish.
  eight.level = 8;
  EXPECT_EQ(Inspect("old_fn();\n", ws, eight), std::vector<std::string>{});
}

}  // namespace
}  // namespace phpq::inspect
