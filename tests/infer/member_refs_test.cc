/*
 * Checks the reference edges that uses of PHP members give: method calls, property reads and
 * property writes, each aimed at a class member. A snippet is parsed, a type graph is built over
 * its tree to type the receivers, and the collector walks the same tree and appends the edges to a
 * vector. The edge lists are compared in order, so they also pin the walk: a written target comes
 * before its index and its value.
 */
#include "infer/member_refs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotations.h"
#include "infer/infer_context.h"
#include "parse_helpers.h"
#include "php_symbols.h"

namespace phpq::infer {
namespace {

// A and B each declare `only` but inherit `save`, which separates a shared owner from unrelated
// ones. A::$b has no type, so nothing reached through it has a known class.
constexpr std::string_view kDeclarations = R"php(
namespace {
  class Base { public function save() {} public $count; }
  class A extends Base { public function only() {} public $items; public $b; }
  class B extends Base { public function only() {} }
  class C { public $c; }
  class Repo { public function repo(): Repo {} public $count; }
  class Request { public function input() {} }
}
namespace App\Http {
  class Request { public function input() {} }
}
)php";

// Built at the first call and shared by the later ones; the reference stays valid for the rest of
// the tests.
const FixtureSymbols& Symbols() {
  static const FixtureSymbols symbols = testing::SymbolsOf(kDeclarations);
  return symbols;
}

// Each edge as "kind target", in order.
std::vector<std::string> EdgesOf(const std::string& code) {
  auto parsed = testing::Parse(code);
  auto graph = BuildTypeGraph("/src/x.php", parsed.root(), &Symbols(), false);
  std::vector<symbols::RefEdge> edges;
  CollectMemberRefs(parsed.root(), *graph, &Symbols(), "/src/x.php", edges);
  std::vector<std::string> out;
  for (const symbols::RefEdge& e : edges) {
    EXPECT_EQ(e.file, "/src/x.php");
    // The collector leaves the lower-case name empty, so code that reads these edges directly
    // cannot rely on it.
    EXPECT_TRUE(e.target_fqcn_lower.empty());
    out.push_back(std::string(symbols::String(e.kind)) + " " + e.target_fqcn);
  }
  return out;
}

using Edges = std::vector<std::string>;

// Targets name the declaring class, not the receiver: `$a->save()` on an A is Base::save. `++` and
// `--` give a write and then a read, while `+=` gives a write alone. In `$a->b->c = 1` the class
// of `$a->b` is unknown, so c gets no edge and the read of b remains.
TEST(MemberRefsTest, Uses) {
  const struct {
    std::string code;
    Edges want;
  } cases[] = {
      {"function f(A $a) { $a->only(); $a->save(); $a->items; }",
       {"calls-method A::only", "calls-method Base::save", "reads-property A::$items"}},
      // Written properties: no read for the written one; its dimensions and
      // the value are walked.
      {"function f(A $a, A $k) { $a->items[$k->count] = $k->only(); }",
       {"writes-property A::$items", "reads-property Base::$count", "calls-method A::only"}},
      {"function f(A $a) { $a->count++; }",
       {"writes-property Base::$count", "reads-property Base::$count"}},
      {"function f(A $a) { --$a->count; }",
       {"writes-property Base::$count", "reads-property Base::$count"}},
      {"function f(A $a) { $a->count += 2; }", {"writes-property Base::$count"}},
      // The receiver of a written property is walked.
      {"function f(Repo $r) { $r->repo()->count = 1; }",
       {"writes-property Repo::$count", "calls-method Repo::repo"}},
      {"function f(A $a) { $a->b->c = 1; }", {"reads-property A::$b"}},
      // By reference: the target writes like `=`, the source is read.
      {"function f(A $a, $x) { $a->items =& $x; }", {"writes-property A::$items"}},
      {"function f(A $a) { $x =& $a->items; }", {"reads-property A::$items"}},
      // Unions: a common base gives one edge, unrelated owners none.
      {"function f(A|B $x) { $x->save(); $x->only(); }", {"calls-method Base::save"}},
      {"function f(?A $x) { $x->only(); }", {"calls-method A::only"}},
      // A member nobody declares is keyed by the receiver's class.
      {"function f(A $a) { $a->missing(); $a->gone; }",
       {"calls-method A::missing", "reads-property A::$gone"}},
      {"function f($x) { $x->only(); }", {}},
      // A global class stays global beside a namespaced one of its short name.
      {"function f(Request $r) { $r->input(); }", {"calls-method Request::input"}},
      {"use App\\Http\\Request; function f(Request $r) { $r->input(); }",
       {"calls-method App\\Http\\Request::input"}},
  };
  for (const auto& c : cases) EXPECT_EQ(EdgesOf(c.code), c.want) << c.code;
}

// An array is taken as a callable when it has two elements without keys and the second is a string
// that forms a valid PHP name, in either quote style. `9x` starts with a digit, and a third
// element or a key rules the array out.
TEST(MemberRefsTest, CallableArrays) {
  const struct {
    std::string code;
    Edges want;
  } cases[] = {
      {"function f(A $a) { $cb = [$a, 'only']; }", {"calls-method A::only"}},
      {"function f(A $a) { g([$a, \"save\"]); }", {"calls-method Base::save"}},
      {"function f(A $a) { $cb = [$a, 'not a name']; $d = [$a, '9x']; $e = [$a, '']; }", {}},
      {"function f(A $a) { $cb = [$a, 'only', 1]; $d = ['k' => $a, 'only']; }", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(EdgesOf(c.code), c.want) << c.code;
}

// A call or a property edge covers the whole expression, while a callable array's edge covers just
// the name inside the quotes.
TEST(MemberRefsTest, EdgesSitOnTheirNodes) {
  const test::Annotations code(
      "function m(A $a) { $call[[$a->only()]]; $x = [$a, '$name[[only]]']; "
      "$write[[$a->count]] = 1; }");
  auto parsed = testing::Parse(code.text());
  auto graph = BuildTypeGraph("/src/x.php", parsed.root(), &Symbols(), false);
  std::vector<symbols::RefEdge> edges;
  CollectMemberRefs(parsed.root(), *graph, &Symbols(), "/src/x.php", edges);
  // A wrong count has to end the test here, because the lines below index the vector.
  ASSERT_EQ(edges.size(), 3u);
  const auto range = [](const symbols::RefEdge& e) {
    // Tree positions run six bytes ahead of the snippet's, so an expression at byte 20 of the
    // snippet starts at 26 in the tree.
    return test::ByteRange{e.pos->StartPos - 6, e.pos->EndPos - 6};
  };
  ASSERT_TRUE(edges[0].pos && edges[1].pos && edges[2].pos);
  EXPECT_EQ(range(edges[0]), code.range("call").bytes());
  EXPECT_EQ(range(edges[1]), code.range("name").bytes());
  EXPECT_EQ(range(edges[2]), code.range("write").bytes());
  EXPECT_EQ(edges[0].target_fqcn, "A::only");
  EXPECT_EQ(edges[2].target_fqcn, "Base::$count");
}

TEST(MemberRefsTest, NothingWithoutANodeOrSource) {
  auto parsed = testing::Parse("function f(A $a) { $a->only(); }");
  auto graph = BuildTypeGraph("/src/x.php", parsed.root(), nullptr, false);
  std::vector<symbols::RefEdge> edges;
  // A null root appends nothing and is not an error.
  CollectMemberRefs(nullptr, *graph, nullptr, "/src/x.php", edges);
  EXPECT_TRUE(edges.empty());
  // Without a symbol source the parameter's declared type still names the receiver, and the edge
  // is keyed by that class.
  CollectMemberRefs(parsed.root(), *graph, nullptr, "/src/x.php", edges);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].target_fqcn, "A::only");
}

TEST(MemberRefsTest, ReceiverClassNames) {
  // Names keep their order and first spelling, and duplicates are found without regard to case, so
  // `a` is dropped after `A`. Keywords such as self and object are no class names, and `?C` counts
  // as C.
  EXPECT_EQ(ClassNamesOfType(ParseResolvedType("A|null|B|a|self|static|object|?C")),
            (std::vector<std::string>{"A", "B", "C"}));
  // Type arguments are left out, so the A inside Coll is no receiver, while both sides of an
  // intersection are.
  EXPECT_EQ(ClassNamesOfType(ParseResolvedType("Coll<A>&Countable")),
            (std::vector<std::string>{"Coll", "Countable"}));
}

TEST(MemberRefsTest, DeepAssignmentsStop) {
  std::string code = "function f(A $a) { ";
  // Builds `$v0 = $v1 = ... = $a->only()`, where each assignment is one level deeper in the tree.
  // Zero edges are accepted as well as one, since a walk that limits its depth may stop before it
  // reaches the call. What matters is that it returns.
  for (int i = 0; i < 2000; ++i) code += "$v" + std::to_string(i) + " = ";
  code += "$a->only(); }";
  EXPECT_LE(EdgesOf(code).size(), 1u);
}

}  // namespace
}  // namespace phpq::infer
