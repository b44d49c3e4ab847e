// The fix families of the code-action request, each on a small fixture:
// code-fix rewrites, undefined variables, name spellings, accessors and
// missing methods.

#include "lsp/diagnostics/code_action_families.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apply_edits.h"
#include "ast/nodes.h"
#include "infer/codestyle/style_rules.h"
#include "lsp/diagnostics/code_actions.h"
#include "lsp/diagnostics/document_diagnostic.h"
#include "lsp/diagnostics/missing_methods_fix.h"
#include "lsp/diagnostics/undefined_variable_fix.h"
#include "lsp/document_paths.h"
#include "lsp/text_positions.h"
#include "marked_project.h"
#include "parse_for_test.h"

namespace phpq::lsp::diagnostics {
namespace {

using testing::MarkedProject;

// Fixture lines count from 1 and protocol lines from 0, so only the line is shifted; the columns
// are already in UTF-16 units.
Range RangeOf(const test::Range& r) {
  Range out;
  out.start = {r.start.line - 1, r.start.utf16_column};
  out.end = {r.end.line - 1, r.end.utf16_column};
  return out;
}

// An empty range stands for a cursor without a selection.
Range CursorAt(const test::Point& p) {
  Range out;
  out.start = {p.line - 1, p.utf16_column};
  out.end = out.start;
  return out;
}

// Runs the edits the way a client would, so that tests can check the resulting text. When
// ApplyEdits returns no value the result is the marker "<overlap>", which shows up in the failure
// output.
std::string Applied(std::string_view text, const std::vector<TextEdit>& edits) {
  std::vector<symbols::LineEdit> lines;
  for (const TextEdit& e : edits) {
    symbols::LineEdit l;
    l.start_line = static_cast<int32_t>(e.range.start.line);
    l.start_character = static_cast<int32_t>(e.range.start.character);
    l.end_line = static_cast<int32_t>(e.range.end.line);
    l.end_character = static_cast<int32_t>(e.range.end.character);
    l.new_text = e.new_text;
    lines.push_back(l);
  }
  return test::ApplyEdits(text, lines).value_or("<overlap>");
}

// Returns the edits of the first file in the action's change map. The reference points into the
// action, so the action must outlive it; the static empty vector gives a valid target when there
// is no edit.
const std::vector<TextEdit>& EditsOf(const CodeAction& a) {
  static const std::vector<TextEdit> kNone;
  if (!a.edit || a.edit->changes.empty() || !a.edit->changes.begin()->second) return kNone;
  return *a.edit->changes.begin()->second;
}

std::vector<std::string> Titles(const std::vector<CodeAction>& actions) {
  std::vector<std::string> out;
  for (const CodeAction& a : actions) out.push_back(a.title);
  return out;
}

// Each hint of the scan becomes the rewrite its code names, at UTF-16
// columns; a hint off its node gives nothing.
TEST(CodeFixActions, TitlesAndColumns) {
  // The $name[[...]] marks are stripped from a.text(), and a.range(name) gives the place of the
  // marked text in what remains.
  const test::Annotations a(R"php(<?php
function f($x, $a) {
    $s = "é😀" . $cf003[[is_null($x)]];
    $t = $cf012[[$x > 1 ? true : false]];
    $n = $cf005[[count($a) > 0]];
    return $s . $t . $n;
}
)php");
  const auto parsed = test::ParseForTest(a.text());
  const std::vector<infer::codestyle::StyleFinding> findings =
      infer::codestyle::RunStyleScan("8.4", a.text(), parsed->root);
  CodeActionParams params;
  // The URI holds %20 where the path below has a space. The edits must be keyed by the URI exactly
  // as the client sent it, which the loop over the actions checks.
  params.text_document.uri = "file:///x/a%20b.php";
  for (const auto& f : findings) {
    // A finding without a position cannot become a diagnostic with a range, so it is left out.
    if (!f.Pos) continue;
    Diagnostic d;
    // The scan reports byte offsets, while the protocol wants UTF-16 columns on lines counted from
    // 0.
    d.range.start = {f.Pos->StartLine - 1, Utf16Column(a.text(), f.Pos->StartPos)};
    d.range.end = {f.Pos->EndLine - 1, Utf16Column(a.text(), f.Pos->EndPos)};
    d.code.text = f.Code;
    d.message = f.Message;
    params.context.diagnostics.push_back(d);
  }
  // Off by one: no node of its code there.
  Diagnostic off = params.context.diagnostics.front();
  off.range.start.character += 1;
  params.context.diagnostics.push_back(off);
  // A code that is only the prefix, with no number after it, must be ignored as well.
  Diagnostic short_code;
  short_code.code.text = "CF";
  params.context.diagnostics.push_back(short_code);
  // The project is empty, so these rewrites have to come from the text, the tree and the
  // diagnostics alone.
  const lookups::ProjectPtr no_project;
  const lookups::LookupEnv env;
  const std::string path = "/x/a b.php";
  const ActionInput in{
      params.text_document.uri, path, a.text(), parsed->root, no_project, params, env};
  std::vector<CodeAction> actions;
  AppendCodeFixActions(in, &actions);
  // The map points into the actions vector, so nothing may be appended to that vector after this
  // loop.
  std::map<std::string, const CodeAction*> by_code;
  for (const CodeAction& c : actions) {
    ASSERT_EQ(c.diagnostics.size(), 1u);
    by_code[c.diagnostics[0].code.text] = &c;
    EXPECT_EQ(c.edit->changes.begin()->first, params.text_document.uri);
  }
  // Two bad diagnostics were added on top of the findings, so equal counts mean that each finding
  // gave one action and the bad ones gave none.
  EXPECT_EQ(actions.size(), findings.size());
  ASSERT_TRUE(by_code.count("CF003"));
  EXPECT_EQ(by_code["CF003"]->title, "Replace is_null() with === null");
  // "é" is one unit, the emoji two.
  EXPECT_EQ(EditsOf(*by_code["CF003"]).at(0).range.start.character,
            a.range("cf003").start.utf16_column);
  // Four spaces, `$s = ` and the opening quote fill columns 0 to 9, "é" is 10, the emoji 11 and
  // 12, and the closing quote with ` . ` ends at 16. Counting bytes would give 20 instead of 17.
  EXPECT_EQ(a.range("cf003").start.utf16_column, 17);
  ASSERT_TRUE(by_code.count("CF012"));
  EXPECT_EQ(by_code["CF012"]->title, "Simplify ternary expression");
  ASSERT_TRUE(by_code.count("CF005"));
  // This code has no title of its own, so the title falls back to the message behind "Fix: ".
  EXPECT_EQ(by_code["CF005"]->title, "Fix: " + by_code["CF005"]->diagnostics[0].message);
  EXPECT_EQ(infer::codestyle::StyleFixTitle("CF012b", ""), "Simplify if/else to return expression");
  // Without a tree nothing.
  const ActionInput bare{
      params.text_document.uri, path, a.text(), nullptr, no_project, params, env};
  std::vector<CodeAction> none;
  AppendCodeFixActions(bare, &none);
  EXPECT_TRUE(none.empty());
}

TEST(UndefinedVariables, NamesFromMessages) {
  EXPECT_EQ(UndefinedVariableName("UndefinedVariable", "Undefined variable $user"), "user");
  // The code alone is not enough: the message must also have the wording that belongs to it, or
  // the name stays empty.
  EXPECT_EQ(UndefinedVariableName("UndefinedVariable", "Something $user"), "");
  EXPECT_EQ(UndefinedVariableName("UndefinedVariableMay", "Variable $row might not be defined"),
            "row");
  EXPECT_EQ(UndefinedVariableName("UndefinedVariableMay", "Variable $row is odd"), "");
}

// Where the block goes, by the head of the file.
TEST(UndefinedVariables, InsertionPoint) {
  struct Case {
    const char* what;
    std::string text;
    int64_t line;
    bool new_block;
  };
  const std::vector<Case> cases = {
      {"plain", "<?php\necho $a;\n", 1, false},
      {"one line", "<?php echo $a;", 1, false},
      {"header",
       "<?php\n\ndeclare(strict_types=1);\n\nnamespace App;\n\nuse A\\B;\nuse C\\D;\n\necho $a;\n",
       9, false},
      {"header at the end", "<?php\nnamespace App;\nuse A\\B;\n\n", 5, false},
      {"byte-order mark", "\xEF\xBB\xBF<?php\nnamespace App;\n\necho $a;\n", 3, false},
      {"shebang", "#!/usr/bin/env php\n<?php\nnamespace App;\necho $a;\n", 3, false},
      {"first-line marker", "<?php echo 1; ?>\n<p><?= $a ?></p>\n", 0, true},
      {"no open tag", "<p><?= $a ?></p>\n", 0, true},
      {"shebang, no open tag", "#!/bin/sh\nhello $a\n", 1, true},
  };
  for (const Case& c : cases) {
    // The callback supplies the type text for each name, so this test needs no type inference.
    const TextEdit e = VariableDeclarationsEdit(c.text, {"a", "b"}, [](const std::string& n) {
      return n == "a" ? std::string("int") : std::string("mixed");
    });
    EXPECT_EQ(e.range.start.line, c.line) << c.what;
    EXPECT_EQ(e.range.start.character, 0) << c.what;
    // The range is empty: the edit inserts and replaces nothing.
    EXPECT_EQ(e.range.end, e.range.start) << c.what;
    if (c.new_block) {
      // At the insertion point the file is plain output, so the declarations bring their own open
      // and close tags. Without them the comments would be printed to the page.
      EXPECT_EQ(e.new_text, "<?php\n/** @var int $a */\n/** @var mixed $b */\n?>\n") << c.what;
    } else {
      EXPECT_EQ(e.new_text, "/** @var int $a */\n/** @var mixed $b */\n") << c.what;
    }
  }
}

// Touching and overlapping ranges, the narrowest finding.
// Declared types name each class as the file the declaration lands in
// names it.
TEST(UndefinedVariables, TypeTextForTheFile) {
  using types::MakeClassType;
  // Class types hold the full name without a leading backslash; the text for a file adds the
  // backslash where that file needs it.
  const types::Type point = MakeClassType("Geometry\\Point");
  const types::Type list = types::MakeArrayType(MakeClassType("Shape"));
  const types::Type either = types::MakeUnionType({point, types::MakeSimpleType("null")});
  const types::Type generic = types::MakeGenericType(types::MakeSimpleType("array"),
                                                     {types::MakeSimpleType("array-key"), point});
  // An import context is a namespace plus pairs of alias and full class name; here `Pt` stands for
  // `Geometry\Point`.
  const assist::ImportContext app{"App", {{"Pt", "Geometry\\Point"}}};
  const assist::ImportContext geometry{"Geometry", {}};
  const assist::ImportContext other{"Other", {}};
  const assist::ImportContext global{"", {}};
  struct Case {
    types::Type type;
    const assist::ImportContext* to;
    std::string want;
  };
  // The same class is written in four ways: by alias, by its short name inside its own namespace,
  // with a leading backslash elsewhere, and without one in the global namespace, where names
  // already start at the root. The rule also applies inside arrays, unions and generics, while
  // built-in names such as `int` and `null` stay as they are.
  const std::vector<Case> cases = {
      {point, &app, "Pt"},
      {point, &geometry, "Point"},
      {point, &other, "\\Geometry\\Point"},
      {point, &global, "Geometry\\Point"},
      {list, &other, "\\Shape[]"},
      {list, &global, "Shape[]"},
      {either, &other, "\\Geometry\\Point|null"},
      {generic, &app, "array<array-key, Pt>"},
      {types::MakeSimpleType("int"), &other, "int"},
  };
  for (const Case& c : cases) EXPECT_EQ(TypeTextFor(c.type, *c.to), c.want) << c.want;
}

TEST(NameSpelling, FindingInRange) {
  const std::string text = "<?php\nnew \\A\\B(\\A\\C::x());\n";
  NameFindings findings;
  // Spans are byte offsets into the text, with the end one past the last character.
  auto finding = [](int64_t s, int64_t e, std::string r) {
    NameFinding f;
    f.has_span = true;
    f.start_pos = s;
    f.end_pos = e;
    f.replacement = std::move(r);
    return f;
  };
  // "\A\B" at 10..14, the call "(\A\C::x())" as a wide one, "\A\C" at 15..19.
  findings.findings = {finding(10, 26, "wide"), finding(10, 14, "B"), finding(15, 19, "C")};
  auto at = [&](int64_t a, int64_t b) {
    Range r;
    r.start = {1, a - 6};
    r.end = {1, b - 6};
    const NameFinding* f = NameFindingInRange(r, text, findings);
    return f != nullptr ? f->replacement : std::string("-");
  };
  EXPECT_EQ(at(10, 10), "B");     // the cursor at the start
  EXPECT_EQ(at(14, 14), "B");     // and at the end
  // Both "wide" (10 to 26) and C (15 to 19) hold offset 16; C wins with 4 bytes against 16.
  EXPECT_EQ(at(16, 16), "C");     // the narrower of two
  EXPECT_EQ(at(14, 15), "wide");  // touches B and C only
  // Offset 10 is also where "wide" starts, so neither finding is hit.
  EXPECT_EQ(at(6, 10), "-");      // ends where B starts
  EXPECT_EQ(at(12, 13), "B");
  Diagnostic d;
  d.source = std::string(kDiagnosticSource);
  d.message = "'\\A\\C' can be written as 'C'";
  d.range.start = {1, 9};
  d.range.end = {1, 13};
  EXPECT_TRUE(IsNameSpellingDiagnostic(d));
  const NameFinding* f = NameFindingForDiagnostics({d}, text, findings);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->replacement, "C");
  // The message is unchanged, so this shows that the source is checked too.
  d.source = "other";
  EXPECT_FALSE(IsNameSpellingDiagnostic(d));
}

TEST(NameSpelling, OneOrTwoActions) {
  const std::string text = "<?php\nnew \\A\\B(\\A\\C::x());\n";
  NameFindings findings;
  NameFinding b;
  b.has_span = true;
  b.start_pos = 10;
  b.end_pos = 14;
  b.replacement = "B";
  b.edits = {{1, 4, 1, 8, "B"}};
  findings.findings = {b};
  findings.all_edits = b.edits;
  CodeActionParams params;
  // Column 5 is offset 11, inside the first name; the cursor stays there for both calls.
  params.range.start = {1, 5};
  params.range.end = params.range.start;
  std::vector<CodeAction> actions;
  AppendNameSpellingActions("file:///k", text, params, findings, &actions);
  // With a single finding in the file, a file-wide action would only repeat this one, so it is not
  // offered.
  EXPECT_EQ(Titles(actions), (std::vector<std::string>{"Write 'B'"}));
  NameFinding c = b;
  c.start_pos = 15;
  c.end_pos = 19;
  c.replacement = "C";
  c.adds_import = true;
  c.edits = {{1, 9, 1, 13, "C"}};
  findings.findings.push_back(c);
  // The file-wide action depends on the findings of the whole file, so it appears although the
  // cursor touches only B.
  findings.all_edits = {b.edits[0], c.edits[0]};
  actions.clear();
  AppendNameSpellingActions("file:///k", text, params, findings, &actions);
  EXPECT_EQ(Titles(actions),
            (std::vector<std::string>{"Write 'B'", "Fix all 2 names of the file"}));
  // The title changes because adds_import is set: applying the fix also touches the import list.
  EXPECT_EQ(NameFindingTitle(c), "Import and write 'C'");
}

// Each declared type of the interface written as a target file sees it:
// through its alias, relative to its namespace, else with a backslash; a
// short form some import of the target would capture is not taken.
TEST(MissingMethods, RetargetedTypes) {
  const std::string declaring = R"php(<?php
namespace Lib;

use Geometry\Point as P;
use Other\Thing;

interface I
{
    public function a(P $p): ?Thing;
    public function b(Local $x): int|string;
    public function c((P&Thing)|null $x): self;
    public function d(\Top\Z $z, namespace\Rel $r, \INT $i): static;
}
)php";
  const auto parsed = test::ParseForTest(declaring);
  // Resolves names as they read at the interface: the namespace `Lib` with the imports `P` and
  // `Thing`.
  const assist::ImportContext from =
      assist::ImportContextAt(parsed->root, static_cast<int64_t>(declaring.find("interface")));
  ASSERT_EQ(from.namespace_name, "Lib");
  // The types of one method: the parameters', then the return type.
  auto types = [&](const std::string& method, const assist::ImportContext& to) {
    symbols::Symbol sym;
    sym.name = method;
    const auto* node = ast::As<ast::StmtClassMethod>(FindMethodNode(parsed->root, sym));
    std::vector<std::string> out;
    // An empty list fails the comparison with the expected types instead of crashing on a null
    // node.
    if (node == nullptr) return out;
    for (const ast::Node* n : node->Parameters)
      out.push_back(TypeTextFromNode(ast::As<ast::Parameter>(n)->Type, from, to, "Lib\\I"));
    // The last argument names the declaring class, which `self` has to be written as once the type
    // moves to another class.
    out.push_back(TypeTextFromNode(node->ReturnType, from, to, "Lib\\I"));
    return out;
  };
  assist::ImportContext app{"App", {{"Pt", "Geometry\\Point"}}};
  assist::ImportContext lib{"Lib", {}};
  assist::ImportContext global{"", {}};
  // This file is in namespace Other, so the short form of `Other\Thing` would be `Thing`. Its
  // import already gives that word to `Else\Thing`, so the full name with a backslash is needed.
  assist::ImportContext other{"Other", {{"Thing", "Else\\Thing"}}};
  using Types = std::vector<std::string>;
  struct Case {
    std::string method;
    const assist::ImportContext* to;
    Types want;
  };
  // Names are first resolved in `Lib`, then written for the target. `Local` has no import, so it
  // is `Lib\Local`, which App writes as `\Lib\Local` and Lib as `Local`. `namespace\Rel` resolves
  // the same way. `\INT` loses its backslash but keeps its letter case, `static` is never
  // replaced, and the brackets and `|null` around an intersection survive.
  const std::vector<Case> cases = {
      {"a", &app, {"Pt", "?\\Other\\Thing"}},
      {"a", &lib, {"\\Geometry\\Point", "?\\Other\\Thing"}},
      {"a", &global, {"Geometry\\Point", "?Other\\Thing"}},
      {"a", &other, {"\\Geometry\\Point", "?\\Other\\Thing"}},
      {"b", &app, {"\\Lib\\Local", "int|string"}},
      {"b", &lib, {"Local", "int|string"}},
      {"c", &app, {"(Pt&\\Other\\Thing)|null", "\\Lib\\I"}},
      {"c", &lib, {"(\\Geometry\\Point&\\Other\\Thing)|null", "I"}},
      {"d", &app, {"\\Top\\Z", "\\Lib\\Rel", "INT", "static"}},
      {"d", &global, {"Top\\Z", "Lib\\Rel", "INT", "static"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(types(c.method, *c.to), c.want) << c.method << " in " << c.to->namespace_name;
  }
  // "parent" of a declaring class is its parent as the target names it;
  // an interface or a class without a parent keeps the word.
  const std::string abstract_class = R"php(<?php
namespace Lib;

use Geometry\Point as P;

abstract class Shape extends P
{
    abstract public function grow(parent $by): ?parent;
}

abstract class Root
{
    abstract public function grow(parent $by): parent;
}
)php";
  const auto shapes = test::ParseForTest(abstract_class);
  const assist::ImportContext shape_from = assist::ImportContextAt(
      shapes->root, static_cast<int64_t>(abstract_class.find("abstract class")));
  struct ParentCase {
    std::string cls;
    const assist::ImportContext* to;
    Types want;
  };
  // `parent` in Shape goes through two names: `P` resolves to `Geometry\Point`, which App writes
  // as `Pt` and Lib, without that import, as `\Geometry\Point`.
  const std::vector<ParentCase> parent_cases = {
      {"Shape", &app, {"Pt", "?Pt"}},
      {"Shape", &lib, {"\\Geometry\\Point", "?\\Geometry\\Point"}},
      {"Root", &app, {"parent", "parent"}},
  };
  for (const ParentCase& c : parent_cases) {
    // Both classes declare `grow`, so the search starts at the class name and then looks for the
    // method after it.
    const auto at = static_cast<int32_t>(
        abstract_class.find("function grow", abstract_class.find("class " + c.cls)));
    symbols::Symbol sym;
    sym.name = "grow";
    // The position tells the two methods of the same name apart. Taking Shape's node for Root
    // would give `?parent` as the return type.
    sym.pos = base::Position{.StartPos = at, .EndPos = at};
    const auto* node = ast::As<ast::StmtClassMethod>(FindMethodNode(shapes->root, sym));
    ASSERT_NE(node, nullptr) << c.cls;
    const std::string parent = ParentClassAt(shapes->root, at, shape_from);
    const std::string owner = "Lib\\" + c.cls;
    const Types got = {TypeTextFromNode(ast::As<ast::Parameter>(node->Parameters[0])->Type,
                                        shape_from, *c.to, owner, parent),
                       TypeTextFromNode(node->ReturnType, shape_from, *c.to, owner, parent)};
    EXPECT_EQ(got, c.want) << c.cls << " in " << c.to->namespace_name;
  }
  // "self" stays when no declaring class is given; no node, no text.
  EXPECT_EQ(RetargetTypeName("self", from, app), "self");
  EXPECT_EQ(TypeTextFromNode(nullptr, from, app), "");
  // Surrounding spaces, a leading backslash and letter case do not matter. `integer` is not a PHP
  // type keyword, so it must be treated as a class name.
  EXPECT_TRUE(IsBuiltinTypeName(" \\Iterable "));
  EXPECT_FALSE(IsBuiltinTypeName("integer"));
  symbols::Symbol missing;
  missing.name = "A";  // letter case counts
  EXPECT_EQ(FindMethodNode(parsed->root, missing), nullptr);
}

// Built on first use and shared afterwards. In these texts $name^ marks a point and $name[[...]] a
// range. In `$$name[[name]]` the first dollar sign belongs to the PHP variable, so the range
// starts just after it. canvas.php holds two namespaces on purpose: the import of `Pt` belongs to
// App and must not be used in Geometry.
const MarkedProject::Files& FixtureFiles() {
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/code-action-families"})"},
      {"src/Contracts/Shape.php", R"php(<?php
namespace Contracts;

use Geometry\Point as P;

interface Shape
{
    public function area(P $origin, int $scale = 2): float;

    public function name(): string;
}
)php"},
      {"src/Geometry/Point.php", "<?php\nnamespace Geometry;\n\nclass Point\n{\n}\n"},
      {"src/shapes.php", R"php(<?php
namespace App;

class $oneline^Circle implements \Contracts\Shape {}

class Square implements \Contracts\Shape
{
    public function name(): string
    {
        return 'square';
    }
$square^}

abstract class $abstract^Base implements \Contracts\Shape
{
}

interface $iface^Other
{
}
)php"},
      {"src/canvas.php", R"php(<?php
namespace App;

use Geometry\Point as Pt;

class $canvas^Canvas implements \Contracts\Shape {}

namespace Geometry;

class $plane^Plane implements \Contracts\Shape {}
)php"},
      {"src/person.php", R"php(<?php
namespace App;

class Person
{
    private string $$name[[name]];
    private int $id;
    private readonly int $$ro[[ro]];
    private static int $$count[[count]] = 0;

    public function GETNAME(): string
    {
        return $this->name;
    }

    public function getRo(): int
    {
        return $this->ro;
    }
}
)php"},
      {"src/config.php", "<?php\n$settings = load_settings();\n"},
      {"src/vars.php", R"php(<?php
namespace App;

echo $$user[[user]];
echo $$row[[row]];
echo $$other[[other]];
)php"},
  };
  return files;
}

// The tests share one project for the whole suite. A test that opens a document must close it
// again, or later tests would get its unsaved text instead of the fixture.
class FamiliesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    project_ = new MarkedProject("code-action-families", FixtureFiles());
  }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  static MarkedProject* project_;

  // Sends a request through CodeActionsFor, the entry point for all families, so filtering by kind
  // and the order of the families are tested too. The document store goes along, which lets open
  // text take the place of the saved file.
  static std::vector<CodeAction> Actions(const std::string& rel, const Range& range,
                                         std::vector<std::string> only,
                                         std::vector<Diagnostic> diagnostics = {}) {
    CodeActionParams params;
    params.text_document.uri = PathToUri(project_->Path(rel));
    params.range = range;
    params.context.only = std::move(only);
    params.context.diagnostics = std::move(diagnostics);
    return CodeActionsFor(project_->env(), &project_->documents(), params);
  }
  static std::string Text(const std::string& rel) { return project_->Marks(rel).text(); }
};
MarkedProject* FamiliesTest::project_ = nullptr;

// $name has its getter (in other letter case): setter, both, then the
// all-properties actions; readonly and static properties count for none.
TEST_F(FamiliesTest, Accessors) {
  const test::Annotations& m = project_->Marks("src/person.php");
  // GETNAME counts as the getter of `name` because PHP method names ignore letter case, so no
  // getter is offered for it.
  const std::vector<CodeAction> on_name =
      Actions("src/person.php", CursorAt(m.range("name").start), {"refactor"});
  EXPECT_EQ(Titles(on_name), (std::vector<std::string>{
                                 "Generate setter for 'name'",
                                 "Generate getter and setter for 'name'",
                                 "Generate all getters",
                                 "Generate all setters",
                                 "Generate all getters and setters",
                             }));
  for (const CodeAction& a : on_name) EXPECT_EQ(a.kind, "refactor");
  // Index 4 is the last title above, the action that writes all getters and setters.
  const std::string all = Applied(Text("src/person.php"), EditsOf(on_name[4]));
  EXPECT_NE(all.find("public function getId(): int"), std::string::npos) << all;
  EXPECT_NE(all.find("public function setId(int $id)"), std::string::npos) << all;
  // A readonly property cannot be given a setter, and a static one gets neither method, so no name
  // with "Count" may appear.
  EXPECT_EQ(all.find("setRo"), std::string::npos) << all;
  EXPECT_EQ(all.find("Count"), std::string::npos) << all;
  // The new methods follow the last existing one after a blank line. `setName` comes first because
  // `name` is the first property and already has its getter.
  EXPECT_NE(all.find("    }\n\n    public function setName"), std::string::npos) << all;
  EXPECT_TRUE(all.ends_with("    }\n}\n")) << all;
  // The readonly property with its getter: nothing of its own.
  EXPECT_EQ(Titles(Actions("src/person.php", CursorAt(m.range("ro").start), {"refactor"})),
            (std::vector<std::string>{"Generate all getters", "Generate all setters",
                                      "Generate all getters and setters"}));
  EXPECT_EQ(Titles(Actions("src/person.php", CursorAt(m.range("count").start), {"refactor"})),
            (std::vector<std::string>{"Generate all getters", "Generate all setters",
                                      "Generate all getters and setters"}));
  // An unsaved getter counts.
  const std::string path = project_->Path("src/person.php");
  std::string edited = Text("src/person.php");
  // The getter goes before the last closing brace, which is the one of the class.
  edited.insert(edited.rfind('}'), "\n    public function getId(): int { return $this->id; }\n");
  project_->documents().StoreOpenText(path, edited);
  const std::vector<CodeAction> unsaved =
      Actions("src/person.php", CursorAt(m.range("name").start), {"refactor"});
  // Closed before the checks, so that a failing one cannot leave the open text behind for other
  // tests.
  project_->documents().CloseDocument(path);
  // The edits are positioned in the unsaved text, so they must be applied to that text and not to
  // the fixture.
  const std::string after = Applied(edited, EditsOf(unsaved.back()));
  // The getter added by hand has its body on the same line, so `int` followed by a newline can
  // only match a generated one.
  EXPECT_EQ(after.find("public function getId(): int\n"), std::string::npos) << after;
}

TEST_F(FamiliesTest, MissingMethods) {
  const test::Annotations& m = project_->Marks("src/shapes.php");
  const std::string text = Text("src/shapes.php");
  // The diagnostic has only a source and a message; the class is found from the cursor.
  const std::vector<CodeAction> one =
      Actions("src/shapes.php", CursorAt(m.point("oneline")), {"quickfix"}, {[] {
                Diagnostic d;
                d.source = std::string(kDiagnosticSource);
                d.message =
                    "Class Circle contains interface method Shape::area that is not "
                    "implemented";
                return d;
              }()});
  // The PHPDoc fixes come first: the class has no doc block.
  ASSERT_EQ(Titles(one),
            (std::vector<std::string>{"Generate PHPDoc", "Implement Missing Methods"}));
  // The report is attached to the action, so the client can tell which problem the fix resolves.
  EXPECT_EQ(one[1].diagnostics.size(), 1u);
  const std::string applied = Applied(text, EditsOf(one[1]));
  // The class body is `{}` on one line. The edit has to open it up, put the stubs between the
  // braces and leave the closing brace on a line of its own, as the check before `class Square`
  // confirms.
  EXPECT_NE(applied.find("class Circle implements \\Contracts\\Shape {\n    public function area("),
            std::string::npos)
      << applied;
  EXPECT_NE(applied.find("public function name(): string\n"), std::string::npos) << applied;
  EXPECT_NE(applied.find("}\n}\n\nclass Square"), std::string::npos) << applied;
  // Square already has name(); its one stub goes before its brace.
  const std::vector<CodeAction> square =
      Actions("src/shapes.php", CursorAt(m.point("square")), {"refactor"});
  ASSERT_EQ(Titles(square), (std::vector<std::string>{"Implement Missing Methods"}));
  const std::string sq = Applied(text, EditsOf(square[0]));
  EXPECT_NE(sq.find("        return 'square';\n    }\n\n    public function area("),
            std::string::npos)
      << sq;
  // The parameter type of the interface's file (an alias there) as each
  // target file writes it.
  const test::Annotations& c = project_->Marks("src/canvas.php");
  const std::vector<CodeAction> canvas =
      Actions("src/canvas.php", CursorAt(c.point("canvas")), {"refactor"});
  ASSERT_EQ(Titles(canvas), (std::vector<std::string>{"Implement Missing Methods"}));
  // The interface file writes this type as `P`. The stub needs the name canvas.php uses for it,
  // `Pt`, and keeps the default value.
  EXPECT_NE(EditsOf(canvas[0]).at(0).new_text.find(
                "public function area(Pt $origin, int $scale = 2): float"),
            std::string::npos)
      << EditsOf(canvas[0]).at(0).new_text;
  const std::vector<CodeAction> plane =
      Actions("src/canvas.php", CursorAt(c.point("plane")), {"refactor"});
  ASSERT_EQ(Titles(plane), (std::vector<std::string>{"Implement Missing Methods"}));
  // Plane is in the same namespace as Point, so the short name is enough.
  EXPECT_NE(EditsOf(plane[0]).at(0).new_text.find(
                "public function area(Point $origin, int $scale = 2): float"),
            std::string::npos)
      << EditsOf(plane[0]).at(0).new_text;
  // Abstract classes and interfaces: none.
  EXPECT_TRUE(Actions("src/shapes.php", CursorAt(m.point("abstract")), {"refactor"}).empty());
  EXPECT_TRUE(Actions("src/shapes.php", CursorAt(m.point("iface")), {"refactor"}).empty());
  // A method written but not saved is not stubbed again.
  const std::string path = project_->Path("src/shapes.php");
  std::string edited = text;
  // The first "Shape {}" belongs to Circle. It comes after the marked point, so the cursor
  // position taken from the fixture still fits the edited text.
  edited.replace(
      edited.find("Shape {}"), 8,
      "Shape { public function area(\\Geometry\\Point $o, int $s = 2): float { return 1; } }");
  project_->documents().StoreOpenText(path, edited);
  const std::vector<CodeAction> unsaved =
      Actions("src/shapes.php", CursorAt(m.point("oneline")), {"refactor"});
  project_->documents().CloseDocument(path);
  // `name()` is still missing, so the action remains, now with one stub.
  ASSERT_EQ(unsaved.size(), 1u);
  const std::string un = Applied(edited, EditsOf(unsaved[0]));
  // Equal first and last matches mean there is no second `area`. A generated one would match too,
  // since shapes.php has no import for Point and would also write `\Geometry\Point`.
  EXPECT_EQ(un.find("public function area(\\Geometry"), un.rfind("public function area(\\Geometry"))
      << un;
}

Diagnostic Undefined(const test::Range& r, const std::string& code, const std::string& message) {
  Diagnostic d;
  d.range = RangeOf(r);
  d.source = std::string(kDiagnosticSource);
  d.code.text = code;
  d.message = message;
  return d;
}

TEST_F(FamiliesTest, UndefinedVariables) {
  const test::Annotations& m = project_->Marks("src/vars.php");
  // The same report twice and one whose message names no variable: neither may add a second
  // declaration.
  const std::vector<Diagnostic> diags = {
      Undefined(m.range("user"), "UndefinedVariable", "Undefined variable $user"),
      Undefined(m.range("user"), "UndefinedVariable", "Undefined variable $user"),
      Undefined(m.range("row"), "UndefinedVariable", "no name here"),
  };
  std::vector<CodeAction> actions =
      Actions("src/vars.php", RangeOf(m.range("user")), {"quickfix"}, diags);
  ASSERT_EQ(Titles(actions), (std::vector<std::string>{"Declare variable $user"}));
  // All three reports are attached, including the one without a name.
  EXPECT_EQ(actions[0].diagnostics.size(), 3u);
  // The first 50 characters are exactly the header, the new line and the `echo` after it, so the
  // declaration sits above the first use.
  EXPECT_EQ(Applied(Text("src/vars.php"), EditsOf(actions[0])).substr(0, 50),
            "<?php\nnamespace App;\n\n/** @var mixed $user */\necho");
  // The stored reports name two more: the file-wide action counts all.
  const std::string path = project_->Path("src/vars.php");
  auto cached = [&](const std::string& code, const std::string& message) {
    typecache::CachedDiagnostic d;
    d.code = code;
    d.source = std::string(kDiagnosticSource);
    d.message = message;
    return d;
  };
  // `$user` is in both the request and the stored reports and counts once, which makes three names
  // with `$row` and `$other`.
  project_->Project("src/vars.php")
      ->SetDiagnostics(path, {cached("UndefinedVariable", "Undefined variable $user"),
                              cached("UndefinedVariableMay", "Variable $row might not be defined"),
                              cached("UndefinedVariable", "Undefined variable $other")});
  actions = Actions("src/vars.php", RangeOf(m.range("user")), {"quickfix"}, diags);
  ASSERT_EQ(Titles(actions),
            (std::vector<std::string>{"Declare variable $user",
                                      "Declare all 3 undefined variables of the file"}));
  // The file-wide action is not tied to single reports, so it lists none.
  EXPECT_TRUE(actions[1].diagnostics.empty());
  // The declarations are sorted by name, not by where the variables or reports appear.
  EXPECT_EQ(EditsOf(actions[1]).at(0).new_text,
            "/** @var mixed $other */\n/** @var mixed $row */\n/** @var mixed $user */\n");
  // No name from any report: no action at all.
  EXPECT_TRUE(Actions("src/vars.php", RangeOf(m.range("user")), {"quickfix"},
                      {Undefined(m.range("row"), "UndefinedVariable", "no name here")})
                  .empty());
}

// The stored graph of the declaring file knows no type for the global: the
// graph of its open, unsaved text answers.
TEST_F(FamiliesTest, UndefinedVariableTypeFromTheCurrentText) {
  const test::Annotations& m = project_->Marks("src/vars.php");
  // The range covers `$user` but the message names `$settings`: the variable is taken from the
  // message, not from the text under the range.
  const std::vector<Diagnostic> diags = {
      Undefined(m.range("user"), "UndefinedVariableMay", "Variable $settings might not be defined"),
  };
  // Each call sends a new request, so the three results show the state before, during and after
  // the edit. Only the first action is read, so a file-wide action from reports stored by another
  // test does not disturb it.
  auto declaration = [&] {
    const std::vector<CodeAction> actions =
        Actions("src/vars.php", RangeOf(m.range("user")), {"quickfix"}, diags);
    return actions.empty() || EditsOf(actions[0]).empty() ? std::string()
                                                          : EditsOf(actions[0])[0].new_text;
  };
  // No function `load_settings` is declared in the project, so the type is unknown and is written
  // as `mixed`.
  EXPECT_EQ(declaration(), "/** @var mixed $settings */\n");
  const std::string config = project_->Path("src/config.php");
  project_->documents().StoreOpenText(config, "<?php\n$settings = new \\Geometry\\Point();\n");
  const std::string typed = declaration();
  project_->documents().CloseDocument(config);
  // vars.php is in namespace App: the class is named from the root.
  EXPECT_EQ(typed, "/** @var \\Geometry\\Point $settings */\n");
  // After closing, the saved text counts again, so the type taken from the unsaved text must not
  // stay behind.
  EXPECT_EQ(declaration(), "/** @var mixed $settings */\n");
}

}  // namespace
}  // namespace phpq::lsp::diagnostics
