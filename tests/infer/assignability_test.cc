/*
 * Checks which types may be passed where another type is expected, and how template variance is
 * enforced on class members. Most cases are pairs of type texts, parsed and compared against one
 * small class hierarchy. Further tests cover absent types, a missing symbol lookup, very deep
 * nesting and the helpers for callable arrays. The variance test uses its own fixture and checks
 * the exact issues reported.
 */
#include "infer/assignability.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "php_symbols.h"
#include "types/type_text.h"

namespace phpq::infer {
namespace {

using types::ParseTypeText;

// Built on first use and kept until the process ends, so tests share one parse. Coll reaches
// Traversable through IteratorAggregate, SubInvokable inherits __invoke, and Loop extends itself
// so that a walk up the parents has to stop by itself.
const FixtureSymbols& Classes() {
  static const FixtureSymbols* fixture = new FixtureSymbols(testing::SymbolsOf(R"php(
namespace {
  interface Traversable {}
  interface IteratorAggregate extends Traversable {}
}
namespace App {
  interface Shape {}
  class Base implements Shape {}
  class Child extends Base {}
  class Other {}
  class Invokable { public function __invoke() {} }
  class SubInvokable extends Invokable {}
  class Coll implements \IteratorAggregate {}
  class Loop extends Loop {}
  /** @template T */
  class Box {}
}
)php"));
  return *fixture;
}

// The types are written as PHP doc texts, and want is the answer for source passed to target, not
// the reverse.
struct Case {
  std::string source, target;
  bool want;
};

// A union source needs all its members to fit, while a union target needs one that does: int fits
// int|string, but int|string doesn't fit int. Intersections turn this round: Base&Other fits Other
// through one member, but Child doesn't fit Base&Other because it isn't an Other.
TEST(AssignabilityTest, Table) {
  // Null in a source is forgiven, so ?App\Base fits App\Base, yet App\Other|null fails against
  // ?App\Base because of Other. An array of App\Base|string counts as callable, since its elements
  // could be an object or class name and a method name; int[] can't hold those. For array<string,
  // int> against array<int, int> the values agree and the keys decide.
  const std::vector<Case> cases = {
      {"int", "int", true},
      {"App\\Other", "mixed", true},
      {"int", "float", true},
      {"float", "int", false},
      {"non-empty-string", "string", true},
      {"string", "non-empty-string", false},
      {"positive-int", "int", true},
      {"literal-float", "float", true},
      {"list", "array", true},
      {"?App\\Base", "App\\Base", true},
      {"null", "?int", true},
      {"null", "?App\\Base", true},
      {"App\\Child|null", "?App\\Base", true},
      {"App\\Other|null", "?App\\Base", false},
      {"App\\Child|App\\Base", "App\\Base", true},
      {"App\\Child|App\\Other", "App\\Base", false},
      {"int", "int|string", true},
      {"int|string", "int", false},
      {"App\\Child", "App\\Shape", true},
      {"App\\Shape", "App\\Child", false},
      {"App\\Base&App\\Other", "App\\Other", true},
      {"App\\Child", "App\\Base&App\\Shape", true},
      {"App\\Child", "App\\Base&App\\Other", false},
      {"App\\Loop", "App\\Base", false},
      // Callables: signatures, Closure, invokable classes, callable arrays.
      {"callable(int): string", "callable", true},
      {"callable(int): string", "Closure", true},
      {"Closure", "callable", true},
      {"App\\SubInvokable", "callable", true},
      {"App\\Other", "callable", false},
      {"(App\\Base|string)[]", "callable", true},
      {"int[]", "callable", false},
      // Scalar texts.
      {"bool", "scalar", true},
      {"array", "scalar", false},
      {"int", "numeric", true},
      {"numeric-string", "numeric", false},
      {"int", "array-key", true},
      {"float", "array-key", false},
      // Iterables.
      {"array", "iterable", true},
      {"array{a: int}", "iterable", true},
      {"App\\Coll", "iterable", true},
      {"App\\Other", "iterable", false},
      {"App\\Box<int>", "App\\Box", true},
      {"array<int, string>", "array", true},
      // true and false are bools.
      {"true", "bool", true},
      {"false", "bool", true},
      {"true", "int", false},
      // object takes exactly the class-like types.
      {"App\\Base", "object", true},
      {"?App\\Base", "object", true},
      {"App\\Base|App\\Other", "object", true},
      {"App\\Base&App\\Shape", "object", true},
      {"App\\Box<int>", "object", true},
      {"list<int>", "object", false},
      {"int", "object", false},
      {"App\\Base|int", "object", false},
      // Arrays with element types compare values, then keys.
      {"int[]", "array<int, int>", true},
      {"int[]", "array<int, string>", false},
      {"string[]", "array<int, int>", false},
      {"list<App\\Child>", "App\\Base[]", true},
      {"array<string, int>", "array<int, int>", false},
      {"int[]", "iterable<int>", true},
      {"array<int, mixed>", "array<int, App\\Base>", false},
  };
  for (const Case& c : cases) {
    // Prints the pair on failure, since one check serves the whole table.
    EXPECT_EQ(IsAssignable(ParseTypeText(c.source), ParseTypeText(c.target), &Classes()), c.want)
        << c.source << " -> " << c.target;
  }
}

TEST(AssignabilityTest, AbsentTypesAndNoLookup) {
  const types::Type base = ParseTypeText("App\\Base");
  // An absent type on either side is accepted: nothing is known that would rule the value out.
  EXPECT_TRUE(IsAssignable(types::Type(), base, &Classes()));
  EXPECT_TRUE(IsAssignable(base, types::Type(), nullptr));
  // Without symbols a class-to-class check answers no; equal texts still yes.
  EXPECT_FALSE(IsAssignable(ParseTypeText("App\\Child"), base, nullptr));
  // Equal types are accepted before any class has to be looked up.
  EXPECT_TRUE(IsAssignable(base, base, nullptr));
  // Finding __invoke needs the class's symbols, so without them the answer is no.
  EXPECT_FALSE(
      IsAssignable(ParseTypeText("App\\SubInvokable"), ParseTypeText("callable"), nullptr));
}

TEST(AssignabilityTest, DeepTypesEnd) {
  // Nesting past the limit ends the descent; the shallow members decide.
  types::Type deep = ParseTypeText("App\\Other");
  // Each round adds a union and a nullable around the last result, 300 times, so unbounded
  // recursion would go hundreds of levels down.
  for (int i = 0; i < 300; ++i)
    deep = types::MakeNullableType(types::MakeUnionType({deep, ParseTypeText("App\\Other")}));
  // App\Other stands beside the nested part at each level, and it doesn't fit App\Base, so the
  // answer is no wherever the descent stops.
  EXPECT_FALSE(IsAssignable(deep, ParseTypeText("App\\Base"), &Classes()));
  EXPECT_TRUE(IsAssignable(deep, ParseTypeText("mixed"), &Classes()));
  // The one-level form gives the same answer, which shows that the deep result isn't just an
  // effect of the limit.
  EXPECT_FALSE(IsAssignable(ParseTypeText("?App\\Other"), ParseTypeText("App\\Base"), &Classes()));
}

TEST(AssignabilityTest, CallableArrayParts) {
  // These two helpers judge the parts of a callable array: the first element has to be an object
  // or class name, the second a method name.
  EXPECT_TRUE(IsClassLikeValue(ParseTypeText("class-string<App\\Base>")));
  EXPECT_TRUE(IsClassLikeValue(ParseTypeText("?App\\Base")));
  EXPECT_FALSE(IsClassLikeValue(ParseTypeText("int")));
  EXPECT_TRUE(IsStringLike(ParseTypeText("Stringable")));
  // One string member is enough for a union here, unlike assignability, where int|string doesn't
  // fit string.
  EXPECT_TRUE(IsStringLike(ParseTypeText("int|string")));
  EXPECT_FALSE(IsStringLike(ParseTypeText("int")));
}

// A covariant template may appear in return types and a contravariant one in parameters; a plain
// template may appear in both. The constructor is exempt, so its @param T raises nothing.
TEST(AssignabilityTest, TemplateVariance) {
  // The two offending uses are wrapped, as ?T in put and list<U> in take, so the check has to look
  // inside a type and not just at its outermost name.
  const FixtureSymbols s = testing::SymbolsOf(R"php(
/**
 * @template-covariant T
 * @template-contravariant U
 * @template V
 */
class Box {
  /** @param T $t */
  public function __construct($t) {}
  /** @return T */
  public function get() {}
  /** @param ?T $t @param U $u */
  public function put($t, $u) {}
  /** @return list<U> */
  public function take() {}
  /** @param V $v @return V */
  public function same($v) {}
}
/** @template-covariant T */
class Reader {
  /** @return T */
  public function read() {}
}
)php");
  // Picks the symbols owned by one class out of the whole fixture, as the check takes the members
  // as a list.
  auto members = [&](std::string_view owner) {
    std::vector<SymbolPtr> out;
    for (const SymbolPtr& m : s.All())
      if (m->owner_fqcn == owner) out.push_back(m);
    return out;
  };
  const std::vector<VarianceIssue> issues =
      CheckTemplateVariance(s.Lookup("Box")->templates().get(), members("Box"));
  // Stops the test on a wrong count, because the lines below index into the list.
  ASSERT_EQ(issues.size(), 2u);
  // put is expected before take, the order in which the fixture declares them.
  EXPECT_EQ(issues[0].template_name, "T");
  EXPECT_EQ(issues[0].method, "put");
  EXPECT_EQ(issues[0].place, "parameter");
  EXPECT_EQ(issues[0].message, "covariant template T is used in a parameter of put");
  EXPECT_EQ(issues[1].template_name, "U");
  EXPECT_EQ(issues[1].method, "take");
  EXPECT_EQ(issues[1].place, "return");
  EXPECT_EQ(issues[1].message, "contravariant template U is used in the return type of take");
  // A covariant template in return types only is fine.
  EXPECT_TRUE(
      CheckTemplateVariance(s.Lookup("Reader")->templates().get(), members("Reader")).empty());
}

}  // namespace
}  // namespace phpq::infer
