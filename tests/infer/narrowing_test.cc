/*
 * Checks how PHP conditions, early exits and asserting calls narrow the type of a variable or
 * property. Most tests build a snippet around a condition, copy the variable into another one in
 * each branch, and read the type of that copy from the type graph. One test asks for the type
 * recorded at the variable's own node instead. Types are compared as text, so the order of a
 * union's parts counts as well.
 */
#include "infer/narrowing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotations.h"
#include "ast/nodes.h"
#include "infer/infer_context.h"
#include "infer/subtree_walk.h"
#include "parse_helpers.h"
#include "php_symbols.h"

namespace phpq::infer {
namespace {

// The assert tags cover separate rules: if-true and if-false hold for one result of the call, a
// plain assert holds once the call returns, and `!null` is a negated form. In `second` the tag
// names the second parameter, so the argument has to be matched by position. App\isItem names its
// type without a namespace, which has to resolve inside App.
constexpr std::string_view kDeclarations = R"php(
namespace {
  interface Shape {}
  class Foo implements Shape { public function run() {} public $size; }
  class Sub extends Foo {}
  class Bar { public function stop() {} }
  trait Loud {}
  class UsesLoud { use Loud; }
  class Holder { public ?Foo $p; }
  function find(): ?Foo {}
  /** @psalm-assert-if-true int $value */
  function isInt(mixed $value): bool {}
  /** @psalm-assert-if-false string $value */
  function notString(mixed $value): bool {}
  /** @psalm-assert !null $value */
  function negated(mixed $value): void {}
  /** @psalm-assert Foo $value */
  function mustFoo(mixed $value): void {}
  /** @psalm-assert-if-true Foo $b */
  function second(mixed $a, mixed $b): bool {}
  class Assert {
    /** @psalm-assert Bar $value */
    public static function bar(mixed $value): void {}
  }
}
namespace App {
  class Item {}
  /** @psalm-assert Item $value */
  function isItem(mixed $value): void {}
}
)php";

const FixtureSymbols& Symbols() {
  static const FixtureSymbols symbols = testing::SymbolsOf(kDeclarations);
  return symbols;
}

// The type of $name at its last occurrence.
std::string TypeAtLast(const std::string& code, std::string_view name) {
  auto parsed = testing::Parse(code);
  auto graph = BuildTypeGraph("/src/x.php", parsed.root(), &Symbols(), false);
  const ast::Node* last = nullptr;
  internal::WalkPreOrder(parsed.root(), [&](const ast::Node* n) {
    // Later matches replace earlier ones, so the copy a test reads must be the last use of its
    // name in the snippet.
    if (n->node_type == ast::NodeType::ExprVariable && VarNameText(n) == name) last = n;
    return true;
  });
  if (last == nullptr) return "<no variable>";
  VarTypeResult r = graph->VarTypeAtEx(name, last->Position.StartPos);
  // A variable that is present but has no type gives `<absent>`, which differs from a type that
  // prints as `unknown`.
  return r.type ? r.type.TypeString() : "<absent>";
}

// A condition over $x (and $y) of the given parameter types, with the type
// $x has where it holds and where it fails.
struct ConditionCase {
  // Goes into the parameter list as it stands, so it may hold several parameters; a bare `$x` has
  // no declared type.
  std::string params;
  std::string cond;
  std::string when_true;
  std::string when_false;
};

void ExpectConditions(const std::vector<ConditionCase>& cases) {
  for (const ConditionCase& c : cases) {
    // $t and $f are each assigned once, so their last occurrence is the copy made in their own
    // branch.
    const std::string code =
        "function t(" + c.params + ") { if (" + c.cond + ") { $t = $x; } else { $f = $x; } }";
    EXPECT_EQ(TypeAtLast(code, "t"), c.when_true) << c.cond << " holding, " << c.params;
    EXPECT_EQ(TypeAtLast(code, "f"), c.when_false) << c.cond << " failing, " << c.params;
  }
}

// Where a comparison cannot narrow, both sides keep the full type: a string is left as it is
// rather than becoming empty when `!== null` fails. `$x == null` on int|null keeps int when it
// holds, because 0 == null in PHP, but leaves int when it fails.
TEST(NarrowingTest, NullComparisons) {
  ExpectConditions({
      {"Foo|null $x", "$x !== null", "Foo", "null"},
      {"Foo|null $x", "null !== $x", "Foo", "null"},
      {"Foo|null $x", "(($x)) !== null", "Foo", "null"},
      {"Foo|null $x", "$x !== NULL", "Foo", "null"},
      {"?Foo $x", "$x === null", "null", "Foo"},
      {"?Foo $x", "$x === \\null", "null", "Foo"},
      {"Foo|Bar|null $x", "$x !== null", "Foo|Bar", "null"},
      {"string $x", "$x !== null", "string", "string"},
      {"Foo|null $x", "$x !== $y", "Foo|null", "Foo|null"},
      // Loosely, 0, '', false and [] are null too: only "surely not null"
      // narrows.
      {"Foo|null $x", "$x != null", "Foo", "Foo|null"},
      {"int|null $x", "$x == null", "int|null", "int"},
  });
}

// When the test holds, the result is the class that was tested, not the narrower one from the
// union: Sub|Bar against Foo gives Foo. When it fails, the parts that are instances through a
// parent or an interface go too, so Sub is removed. `!$x instanceof Bar` negates the whole test,
// since instanceof binds tighter than `!`.
TEST(NarrowingTest, InstanceofAndNegation) {
  ExpectConditions({
      {"$x", "$x instanceof Foo", "Foo", "unknown"},
      {"Foo|Bar|null $x", "!($x instanceof Foo)", "Bar|null", "Foo"},
      {"Sub|Bar $x", "$x instanceof Foo", "Foo", "Bar"},
      {"Sub|Bar $x", "$x instanceof Shape", "Shape", "Bar"},
      // A class is no instance of the trait it uses.
      {"UsesLoud|Bar $x", "$x instanceof Loud", "Loud", "UsesLoud|Bar"},
      {"Foo $x", "!$x instanceof Bar", "Foo", "Bar"},
      {"Foo|Bar $x", "$x instanceof $y", "Foo|Bar", "Foo|Bar"},
  });
}

// A failing `||` means that both sides failed, while a holding one joins the two results. Take
// Foo|Bar|null with `$x !== null && !($x instanceof Foo)`: it fails either on the left with null,
// or on the right with Foo after null is gone, which gives null|Foo in that order.
TEST(NarrowingTest, AndOrCombine) {
  ExpectConditions({
      {"$x", "$x instanceof Foo || $x instanceof Bar", "Foo|Bar", "unknown"},
      {"Foo|Bar|null $x", "$x instanceof Foo || $y", "Foo|Bar|null", "Bar|null"},
      {"Foo|Bar|null $x", "$x !== null && !($x instanceof Foo)", "Bar", "null|Foo"},
      {"Foo|Bar|null $x", "$x !== null and $x instanceof Foo", "Foo", "null|Bar"},
      // Failing `a && b` is either side failing.
      {"Foo|null $x, Foo|null $y", "$x === null && $x === null", "null", "Foo"},
      {"Foo|Bar|null $x", "$x === null || $x instanceof Bar", "null|Bar", "Foo"},
      {"Foo|Bar|null $x", "$x === null or $x instanceof Bar", "null|Bar", "Foo"},
  });
}

// A failing method_exists or property_exists removes nothing, and neither does a holding one when
// no class in the union has the member. A failing isInt leaves int|string too, because its tag
// speaks just of the true result. mustFoo asserts without a condition, so Foo holds in both
// branches.
TEST(NarrowingTest, MemberExistsAndAsserts) {
  ExpectConditions({
      {"Foo|Bar $x", "method_exists($x, 'run')", "Foo", "Foo|Bar"},
      {"Foo|Bar $x", "method_exists($x, \"run\")", "Foo", "Foo|Bar"},
      {"Foo|Bar $x", "\\METHOD_EXISTS($x, 'stop')", "Bar", "Foo|Bar"},
      {"Foo|Bar $x", "property_exists($x, '$size')", "Foo", "Foo|Bar"},
      {"Foo $x", "method_exists($x, 'run')", "Foo", "Foo"},
      {"Foo|Bar $x", "method_exists($x, 'fly')", "Foo|Bar", "Foo|Bar"},
      {"int|string $x", "isInt($x)", "int", "int|string"},
      {"int|string $x", "!isInt($x)", "int|string", "int"},
      {"int|string $x", "notString($x)", "int|string", "string"},
      {"$x", "second(1, $x)", "Foo", "unknown"},
      {"int|string $x", "negated($x)", "int|string", "int|string"},
      {"Foo|Bar $x", "mustFoo($x)", "Foo", "Foo"},
  });
}

TEST(NarrowingTest, AssignmentsInConditions) {
  // The truth of an assignment does not narrow here: both branches keep the null of find()'s
  // return type.
  EXPECT_EQ(TypeAtLast("if ($x = find()) { $t = $x; }", "t"), "?Foo");
  EXPECT_EQ(TypeAtLast("if ($x = find()) { } else { $t = $x; }", "t"), "?Foo");
  EXPECT_EQ(TypeAtLast("$x = find(); $t = $x === null ? new Bar() : $x;", "t"), "Bar|Foo");
  // The right side of `&&` runs when the left side holds, so the assignment there sees the type
  // without null.
  EXPECT_EQ(TypeAtLast("$x = find(); $x !== null && $t = $x;", "t"), "Foo");
}

// A branch that always exits leaves the rest of the list where its condition
// failed; asserting calls narrow from their statement on.
TEST(NarrowingTest, EarlyExitsAndStatementAsserts) {
  // The branch with echo does not exit, so its null joins the rest again and gives null|Foo. A
  // statement that drops the result of isInt learns nothing, since its tag depends on that result,
  // while mustFoo and assert() narrow what follows them.
  for (const auto& [code, want] : std::vector<std::pair<std::string, std::string>>{
           {"function t(?Foo $x) { if ($x === null) { return; } $r = $x; }", "Foo"},
           {"function t(?Foo $x) { if ($x === null) throw new E(); $r = $x; }", "Foo"},
           {"function t(?Foo $x) { if (!$x instanceof Sub) { return; } $r = $x; }", "Sub"},
           {"function t(?Foo $x) { if ($x === null) { echo 1; } $r = $x; }", "null|Foo"},
           {"function t(Foo|Bar $x) { mustFoo($x); $r = $x; }", "Foo"},
           {"function t($x) { \\Assert::bar($x); $r = $x; }", "Bar"},
           {"function t($x) { assert($x instanceof Bar); $r = $x; }", "Bar"},
           {"function t(?Foo $x) { assert($x !== null); $r = $x; }", "Foo"},
           {"function t(int|string $x) { isInt($x); $r = $x; }", "int|string"},
           {"namespace App; function t($x) { isItem($x); $r = $x; }", "App\\Item"},
       }) {
    EXPECT_EQ(TypeAtLast(code, "r"), want) << code;
  }
}

TEST(NarrowingTest, NarrowedPropertiesStayInTheirBranch) {
  // C declares no property p, so the type here can come from the condition alone.
  EXPECT_EQ(TypeAtLast("class C { function m() { if ($this->p instanceof Sub) { $t = $this->p; } "
                       "} }",
                       "t"),
            "Sub");
  const std::string body =
      "function t(Holder $h) { if ($h->p instanceof Sub) { $t = $h->p; } $f = $h->p; }";
  EXPECT_EQ(TypeAtLast(body, "t"), "Sub");
  // After the if, the property is back at its declared type, because the narrowing belonged to the
  // branch.
  EXPECT_EQ(TypeAtLast(body, "f"), "?Foo");
  EXPECT_EQ(TypeAtLast("function t(Holder $h) { if ($h->p instanceof Sub || $h->p instanceof Bar)"
                       " { $t = $h->p; } }",
                       "t"),
            "Sub|Bar");
}

// The variable inside its condition shows the narrowed type.
TEST(NarrowingTest, NarrowedVariablesAreRecordedAtTheirNode) {
  const test::Annotations code(
      "function t(Foo|Bar|null $x) { if ($x !== null && $a^$x instanceof Foo) { $b^$x; } "
      "if (method_exists($c^$x, 'stop') && $d^$x) {} if (!isInt($x) || $e^$x) {} }");
  auto parsed = testing::Parse(code.text());
  auto graph = BuildTypeGraph("/src/x.php", parsed.root(), &Symbols(), false);
  const auto at = [&](std::string_view point) {
    // The tree's offsets are six bytes larger than the snippet's, hence the addition.
    const TypeVertex* v = graph->InnermostVertexAt(code.point(point).offset + 6);
    return v != nullptr ? v->type.TypeString() : "<absent>";
  };
  EXPECT_EQ(at("a"), "Foo");
  EXPECT_EQ(at("b"), "Foo");
  // The argument of method_exists already shows the type that the call proves, not the one it had
  // before.
  EXPECT_EQ(at("c"), "Bar");
  EXPECT_EQ(at("d"), "Bar");
  // `||` types its right side unnarrowed.
  EXPECT_EQ(at("e"), "Bar|Foo|null");
}

TEST(NarrowingTest, NullTypes) {
  // A simple type is null whatever its letter case, but a class type that happens to be called
  // null is not, and neither is an empty type.
  EXPECT_TRUE(IsNullType(types::NullType()));
  EXPECT_TRUE(IsNullType(types::MakeSimpleType("NULL")));
  EXPECT_FALSE(IsNullType(types::MakeClassType("null")));
  EXPECT_FALSE(IsNullType(Type()));
}

// Conditions nested past any depth a person writes end the narrowing, not the
// program.
TEST(NarrowingTest, DeepConditionsStop) {
  std::string cond = "$x !== null";
  // Each round adds a negation and a pair of parentheses, so the tree is thousands of levels deep.
  // The wanted type is left open, since narrowing may give up on the way; the test passes once the
  // call returns with some text.
  for (int i = 0; i < 3000; ++i) cond = "!(" + cond + ")";
  EXPECT_NE(TypeAtLast("function t(?Foo $x) { if (" + cond + ") { $t = $x; } }", "t"), "");
}

}  // namespace
}  // namespace phpq::infer
