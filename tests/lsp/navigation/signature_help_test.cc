/*
 * Tests signature help from its building blocks up to whole requests. The first tables give
 * ScanCallContext and FindOpenParen plain text, the next gives FindCallAt a parsed tree, and then
 * come the clamping of the active parameter and the labels. The fixture at the end sends
 * FindSignatureHelp requests into one shared project, in which some files are complete and others
 * break off inside a call. The cursor is written as ^ in the marked text, with a name in the
 * project files and without one in the tables.
 */
#include "lsp/navigation/signature_help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotations.h"
#include "ast/name_text.h"
#include "ast/nodes.h"
#include "lsp/navigation/signature_help_scan.h"
#include "marked_project.h"
#include "parsecache/parse_text.h"

namespace phpq::lsp::navigation {
namespace {

using testing::MarkedProject;

// --- The text stage --------------------------------------------------------

struct ScanCase {
  const char* marked;  // ^ is the cursor
  // When false, the remaining fields are not compared.
  bool found;
  CallKind kind;
  const char* name;
  // Commas before the cursor that belong to this call itself, not to a nested call or array.
  int64_t commas;
  const char* extra;  // receiver or class text
};

TEST(ScanCallContext, Table) {
  // In foo(bar(1, 2), ^ the comma inside bar's parentheses is skipped and the one after them
  // counted, which gives 1. An open brace does not end the search, so a cursor in a closure's body
  // still finds foo. Nothing is found when the parenthesis is already closed, when no name stands
  // before it, or when "::" has no class in front. For foo()->bar( the call is found, but the
  // receiver text is empty.
  const ScanCase cases[] = {
      {"<?php foo(^", true, CallKind::kFunction, "foo", 0, ""},
      {"<?php foo(1, ^", true, CallKind::kFunction, "foo", 1, ""},
      {"<?php foo(1, 2^", true, CallKind::kFunction, "foo", 1, ""},
      {"<?php foo(bar(1, 2), ^", true, CallKind::kFunction, "foo", 1, ""},
      {"<?php foo([1, 2], ^", true, CallKind::kFunction, "foo", 1, ""},
      // Strings are not recognised: the "(" inside one opens the call of a.
      {"<?php foo(\"a(b\", ^", true, CallKind::kFunction, "a", 1, ""},
      {"<?php foo(function () { bar(^", true, CallKind::kFunction, "bar", 0, ""},
      {"<?php foo(function () { ^", true, CallKind::kFunction, "foo", 0, ""},
      {"<?php $obj->method(^", true, CallKind::kMethod, "method", 0, "$obj"},
      {"<?php $obj -> method (^", true, CallKind::kMethod, "method", 0, "$obj"},
      {"<?php foo()->bar(^", true, CallKind::kMethod, "bar", 0, ""},
      {"<?php Foo::bar(1, ^", true, CallKind::kStatic, "bar", 1, "Foo"},
      {"<?php \\App\\Foo::bar(^", true, CallKind::kStatic, "bar", 0, "\\App\\Foo"},
      {"<?php NeW Foo(^", true, CallKind::kNew, "__construct", 0, "Foo"},
      {"<?php $fn(^", true, CallKind::kFunction, "fn", 0, ""},
      {"::bar(^", false, CallKind::kFunction, "", 0, ""},
      {"<?php ($x)(^", false, CallKind::kFunction, "", 0, ""},
      {"<?php foo(1)^", false, CallKind::kFunction, "", 0, ""},
  };
  for (const ScanCase& c : cases) {
    const test::Annotations a(c.marked);
    const auto got = ScanCallContext(a.text(), a.point().offset);
    // An assertion, not an expectation, because got is dereferenced below.
    ASSERT_EQ(got.has_value(), c.found) << c.marked;
    if (!got) continue;
    EXPECT_EQ(got->kind, c.kind) << c.marked;
    EXPECT_EQ(got->name, c.name) << c.marked;
    EXPECT_EQ(got->commas, c.commas) << c.marked;
    // Only method calls have a receiver; for the other kinds the class text is compared, which is
    // empty for plain functions.
    EXPECT_EQ(c.kind == CallKind::kMethod ? got->receiver : got->class_text, c.extra) << c.marked;
  }
}

// The text is two bytes long. Offset 2, just behind the last byte, is a valid cursor and finds the
// parenthesis at index 1, while 3 and -1 find nothing.
TEST(FindOpenParen, OffsetsOutsideTheTextFindNothing) {
  EXPECT_FALSE(FindOpenParen("f(", 3));
  EXPECT_FALSE(FindOpenParen("f(", -1));
  EXPECT_EQ(FindOpenParen("f(", 2)->paren, 1);
}

// --- The tree stage ---------------------------------------------------------

struct TreeCase {
  const char* marked;
  bool found;
  const char* callee;  // the name of the call found
  // Index of the argument at the cursor, counted from zero. In foo(1, ^) it is still 0, as the
  // tree holds only one argument; the text scan counts the comma and gives 1 for the same cursor.
  int64_t argument;
};

// The prefix "new " tells a constructor call from a function call of the same name. Any other node
// gives "?", which matches no row of the table.
std::string CalleeName(const ast::Node* call) {
  if (const auto* c = ast::As<ast::ExprFunctionCall>(call)) return ast::NameText(c->Function);
  if (const auto* c = ast::As<ast::ExprMethodCall>(call)) return ast::NameText(c->Method);
  if (const auto* c = ast::As<ast::ExprStaticCall>(call)) return ast::NameText(c->Call);
  if (const auto* c = ast::As<ast::ExprNew>(call)) return "new " + ast::NameText(c->Class);
  return "?";
}

TEST(FindCallAt, Table) {
  // The innermost call around the cursor wins: in f(g(^)) that is g, but in f(g(1), 3^) the cursor
  // has left g, so it is f with argument 1.
  const TreeCase cases[] = {
      {"<?php foo(^);", true, "foo", 0},
      {"<?php foo(1, ^);", true, "foo", 0},
      {"<?php foo(1, 2^);", true, "foo", 1},
      {"<?php f(g(^));", true, "g", 0},
      {"<?php f(g(1), 3^);", true, "f", 1},
      {"<?php $o->m(1, ^2);", true, "m", 1},
      {"<?php A::m(^);", true, "m", 0},
      {"<?php new Foo(^);", true, "new Foo", 0},
      // The close parenthesis's end is inside, the open one's start is not.
      {"<?php foo()^;", true, "foo", 0},
      {"<?php foo^();", false, "", 0},
  };
  for (const TreeCase& c : cases) {
    const test::Annotations a(c.marked);
    // The call found is a node of this tree, so parsed has to stay alive until the callee's name
    // has been read.
    const parsecache::ParsedFilePtr parsed = parsecache::ParseText(a.text());
    const auto got = FindCallAt(parsed->root, a.point().offset);
    ASSERT_EQ(got.has_value(), c.found) << c.marked;
    if (!got) continue;
    EXPECT_EQ(CalleeName(got->call), c.callee) << c.marked;
    EXPECT_EQ(got->argument, c.argument) << c.marked;
  }
}

// The first value is the argument's index, the second the number of parameters. Index 2 with two
// parameters becomes 1, the last one, and without parameters the result is 0, never a negative
// number.
TEST(ActiveParameter, ClampsToTheParameters) {
  EXPECT_EQ(ActiveParameter(0, 0), 0);
  EXPECT_EQ(ActiveParameter(3, 0), 0);
  EXPECT_EQ(ActiveParameter(2, 2), 1);
  EXPECT_EQ(ActiveParameter(1, 3), 1);
}

// --- Labels -----------------------------------------------------------------

symbols::ParamInfo Param(std::string name, std::string type = "", bool has_default = false,
                         std::string def = "", bool variadic = false, bool by_ref = false) {
  symbols::ParamInfo p;
  p.name = std::move(name);
  p.type = type;
  p.has_default = has_default;
  p.default_value = def;
  p.variadic = variadic;
  p.by_ref = by_ref;
  return p;
}

TEST(ParameterLabel, Table) {
  EXPECT_EQ(ParameterLabel(Param("a")), "$a");
  EXPECT_EQ(ParameterLabel(Param("a", "int")), "int $a");
  EXPECT_EQ(ParameterLabel(Param("a", "int", true, "1")), "int $a = 1");
  // A default whose text is not known is shown as "...", so the parameter can still be seen to be
  // optional.
  EXPECT_EQ(ParameterLabel(Param("a", "", true, "")), "$a = ...");
  EXPECT_EQ(ParameterLabel(Param("rest", "array", false, "", true, true)), "array ...&rest");
  EXPECT_EQ(ParameterLabel(Param("r", "", false, "", false, true)), "&r");
}

TEST(SignatureInformationOf, LabelsAndOmittedMembers) {
  // The same symbol is filled in step by step. While it has no parameters and no documentation,
  // those members are left out of the JSON instead of being written as empty values.
  symbols::Symbol fn;
  fn.kind = symbols::SymbolKind::kFunction;
  fn.name = "plain";
  EXPECT_EQ(*MarshalJSON(SignatureInformationOf(fn, "")), R"j({"label":"plain()"})j");
  // A comment with nothing to show gives no documentation.
  EXPECT_EQ(*MarshalJSON(SignatureInformationOf(fn, "/** */")), R"j({"label":"plain()"})j");

  fn.namespace_name = "App\\Util";
  fn.params = {Param("a", "int"), Param("b", "", true, "'x'")};
  fn.return_type = "string";
  EXPECT_EQ(*MarshalJSON(SignatureInformationOf(fn, "/** Joins them. */")),
            R"({"label":"App\\Util\\plain(int $a, $b = 'x'): string",)"
            R"("documentation":{"kind":"markdown","value":"Joins them."},)"
            R"("parameters":[{"label":"int $a"},{"label":"$b = 'x'"}]})");

  symbols::Symbol m;
  m.kind = symbols::SymbolKind::kMethod;
  m.name = "run";
  m.namespace_name = "App";
  // A method's label is built from its owner's full name; namespace_name is set as well but must
  // not be put in front a second time.
  m.owner_fqcn = "App\\Job";
  EXPECT_EQ(SignatureInformationOf(m, "").label, "App\\Job::run()");
}

// --- Requests over a project -------------------------------------------------

const MarkedProject::Files& Files() {
  // The typing files end in the middle of a call, as a document does while someone types; each is
  // a file of its own, so the broken syntax of one cannot disturb the next. Child declares neither
  // a constructor nor greet, so an answer for it has to come from Base. SELF and STATIC are in
  // capitals because PHP ignores the case of these keywords.
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/signatures"})"},
      {"src/lib.php", R"php(<?php
/** Adds three numbers. */
function add3(int $a, int $b, int $c): int { return $a + $b + $c; }
function two($x, $y) {}
function none() {}
function globalonly($g) {}
)php"},
      {"src/ns.php", R"php(<?php
namespace App;

function local($l) {}

class Base
{
    public function __construct(string $name, int $size = 0) {}
    public function greet(string $who) {}
    public static function make(int $n): static { return new static(''); }
}

class Child extends Base
{
    public function test()
    {
        $this->greet($first^);
        parent::greet($second^);
        SELF::make($third^);
        STATIC::make($fourth^);
        new Child($fifth^);
        $b = new Base('x');
        $b->greet($sixth^);
        $x = unknown();
        $x->greet($seventh^);
    }
}

class Router
{
    public function __construct(array $routes) {}
}

/** @mixin Router */
class Provider extends Base
{
}

new Provider($lent^);
local($loc^);
globalonly($glob^);
\local($rooted^);
strlen($builtin^);
)php"},
      {"src/calls.php", R"php(<?php
add3($t0^);
add3($a, $t1^);
add3($a, $b$t2^);
two(1, 2, $over^3);
none($zero^);
?>
<p>$html^ add3(</p>
<?php
add3($a, $b, $c)$close^;
)php"},
      {"src/typing.php", "<?php\nadd3($x0^\n"},
      {"src/typing1.php", "<?php\nadd3($a, $x1^\n"},
      {"src/typing2.php", "<?php\nadd3($a, $b$x2^\n"},
      {"src/typing4.php", R"php(<?php
namespace App;
class Holder
{
    public Base $base;
    public function h()
    {
        $this->base->greet(1, $hh^
    }
}
)php"},
      {"src/typing3.php", R"php(<?php
namespace App;
class Typing extends Base
{
    public function t()
    {
        $this -> greet ($tt^
    }
}
)php"},
  };
  return files;
}

class SignatureHelpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { project_ = new MarkedProject("signature-help", Files()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  // "label|active" or "null".
  static std::string At(const std::string& rel, const std::string& point) {
    // Turns the one-based line of the mark into the zero-based line of the request.
    const test::Point p = project_->Marks(rel).point(point);
    const SignatureHelpAnswer a =
        FindSignatureHelp(project_->env(), project_->Path(rel), p.line - 1, p.utf16_column);
    // Covers cursors outside a call as well as calls whose target cannot be determined.
    if (!a.help) return "null";
    EXPECT_EQ(a.help->signatures.size(), 1u);
    EXPECT_EQ(a.help->active_signature, 0);
    return a.help->signatures.at(0).label + "|" + std::to_string(a.help->active_parameter);
  }
  static MarkedProject* project_;
};
MarkedProject* SignatureHelpTest::project_ = nullptr;

constexpr char kAdd3[] = "add3(int $a, int $b, int $c): int";

// These calls are closed, so the argument index follows the tree. At t1 the second argument is not
// yet written and the first stays active. The third argument of two has no parameter and falls
// back to the last, index 1. Directly behind the closing parenthesis the cursor still counts as
// inside the call. In the HTML part add3( is mere text.
TEST_F(SignatureHelpTest, ActiveParameterFromTheTree) {
  EXPECT_EQ(At("src/calls.php", "t0"), std::string(kAdd3) + "|0");
  EXPECT_EQ(At("src/calls.php", "t1"), std::string(kAdd3) + "|0");
  EXPECT_EQ(At("src/calls.php", "t2"), std::string(kAdd3) + "|1");
  EXPECT_EQ(At("src/calls.php", "over"), "two($x, $y)|1");
  EXPECT_EQ(At("src/calls.php", "zero"), "none()|0");
  EXPECT_EQ(At("src/calls.php", "close"), std::string(kAdd3) + "|2");
  EXPECT_EQ(At("src/calls.php", "html"), "null");
}

TEST_F(SignatureHelpTest, ActiveParameterFromTheText) {
  EXPECT_EQ(At("src/typing.php", "x0"), std::string(kAdd3) + "|0");
  // The same arguments as at t1 in calls.php, but without the closing parenthesis: here the comma
  // counts and the second parameter is active.
  EXPECT_EQ(At("src/typing1.php", "x1"), std::string(kAdd3) + "|1");
  EXPECT_EQ(At("src/typing2.php", "x2"), std::string(kAdd3) + "|1");
  // Blanks around the arrow and before the parenthesis do not hide the call.
  EXPECT_EQ(At("src/typing3.php", "tt"), "App\\Base::greet(string $who)|0");
  // The arrow chain's class, through the declared property type.
  EXPECT_EQ(At("src/typing4.php", "hh"), "App\\Base::greet(string $who)|0");
}

TEST_F(SignatureHelpTest, MethodsStaticCallsAndConstructors) {
  EXPECT_EQ(At("src/ns.php", "first"), "App\\Base::greet(string $who)|0");
  EXPECT_EQ(At("src/ns.php", "second"), "App\\Base::greet(string $who)|0");
  EXPECT_EQ(At("src/ns.php", "third"), "App\\Base::make(int $n): static|0");
  EXPECT_EQ(At("src/ns.php", "fourth"), "App\\Base::make(int $n): static|0");
  // PHP calls the inherited constructor.
  EXPECT_EQ(At("src/ns.php", "fifth"), "App\\Base::__construct(string $name, int $size = 0)|0");
  // Not the constructor of a class its doc comment mixes in.
  EXPECT_EQ(At("src/ns.php", "lent"), "App\\Base::__construct(string $name, int $size = 0)|0");
  // The class of $b is known from the assignment of new Base two statements into the method's
  // calls, whereas $x gets the result of an undeclared function and has no class to look in.
  EXPECT_EQ(At("src/ns.php", "sixth"), "App\\Base::greet(string $who)|0");
  EXPECT_EQ(At("src/ns.php", "seventh"), "null");
}

TEST_F(SignatureHelpTest, FunctionsByNamespaceAndGlobally) {
  EXPECT_EQ(At("src/ns.php", "loc"), "App\\local($l)|0");
  // App has no globalonly, so the global function is used, as PHP does for unqualified function
  // names.
  EXPECT_EQ(At("src/ns.php", "glob"), "globalonly($g)|0");
  // A leading backslash means the global namespace only. The function local exists just in App, so
  // there is no answer.
  EXPECT_EQ(At("src/ns.php", "rooted"), "null");
  // Only the start of the label is compared, which leaves open what follows the parameter list.
  const std::string builtin = At("src/ns.php", "builtin");
  EXPECT_TRUE(builtin.starts_with("strlen(string $string)")) << builtin;
}

TEST_F(SignatureHelpTest, DocumentationIsTheDocCommentsMarkdown) {
  const test::Point p = project_->Marks("src/calls.php").point("t0");
  const SignatureHelpAnswer a = FindSignatureHelp(project_->env(), project_->Path("src/calls.php"),
                                                  p.line - 1, p.utf16_column);
  ASSERT_TRUE(a.help);
  // Compares the whole JSON, so the names and the order of the members are fixed along with the
  // values. The comment's delimiters are gone from the documentation.
  EXPECT_EQ(SignatureHelpJson(a),
            R"({"signatures":[{"label":"add3(int $a, int $b, int $c): int",)"
            R"("documentation":{"kind":"markdown","value":"Adds three numbers."},)"
            R"("parameters":[{"label":"int $a"},{"label":"int $b"},{"label":"int $c"}]}],)"
            R"("activeSignature":0,"activeParameter":0})");
  // An answer without help is written as null, not as an object with an empty list.
  EXPECT_EQ(SignatureHelpJson({}), "null");
}

}  // namespace
}  // namespace phpq::lsp::navigation
