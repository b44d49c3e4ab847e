/*
 * Checks the type a PHP variable has at a given place once the statements around it have been
 * walked. Tables of snippets and expected type texts go through TypeAtLast, which parses a
 * snippet, builds its type graph and asks for the variable at its last occurrence. A snippet
 * therefore ends with a bare $r, or copies the value into $r, where the type is to be measured.
 * The expected texts also fix the order of a union's members. The anonymous class test asks the
 * graph for method return types instead.
 */
#include <gtest/gtest.h>

#include "ast/nodes.h"
#include "infer/fixture_symbols.h"
#include "infer/infer_context.h"
#include "infer/subtree_walk.h"
#include "parse_helpers.h"

namespace phpq::infer {
namespace {

// The type of $name at its last occurrence in the code.
std::string TypeAtLast(const std::string& code, std::string_view name = "r",
                       const SymbolSource* source = nullptr) {
  // Keeps the tree alive to the end of the function: last points into it and the graph is built
  // over it.
  auto parsed = testing::Parse(code);
  auto graph = BuildTypeGraph("/src/x.php", parsed.root(), source, false);
  const ast::Node* last = nullptr;
  // Each match replaces the one before, so the last in walk order is left.
  internal::WalkPreOrder(parsed.root(), [&](const ast::Node* n) {
    if (n->node_type == ast::NodeType::ExprVariable && VarNameText(n) == name) last = n;
    return true;
  });
  if (last == nullptr) return "<no variable>";
  // When the last occurrence is the target of an assignment, as in "$r = $x;", the answer is the
  // type just assigned, not the one held before. "<absent>" means that there is no type at all,
  // unlike the type whose text is "unknown".
  VarTypeResult r = graph->VarTypeAtEx(name, last->Position.StartPos);
  return r.type ? r.type.TypeString() : "<absent>";
}

// The third member is given only where a variable other than $r is asked for.
struct Case {
  std::string code;
  std::string want;
  std::string name = "r";
};

void ExpectAll(const std::vector<Case>& cases, const SymbolSource* source = nullptr) {
  for (const Case& c : cases) EXPECT_EQ(TypeAtLast(c.code, c.name, source), c.want) << c.code;
}

// No symbol source is passed, so make(), f() and g() have no declared return type and the class
// names can only come from the annotations. They are resolved like names in code: Foo inside
// namespace App becomes App\Foo, and Coll follows its use import. The last case sees that walking
// a function body does not disturb the top-level scope.
TEST(StatementWalkTest, InlineVarAnnotations) {
  ExpectAll({
      {"namespace App; /** @var Foo $x */ $x = make(); $r = $x;", "App\\Foo"},
      {"namespace App; /** @var Foo $x */ $x = make();", "App\\Foo", "x"},
      {"/** @var Foo */ $x = make(); $r = $x;", "Foo"},
      // A named tag before another statement binds at the later assignment.
      {"/** @var Foo $y */ echo 1; $y = make(); $r = $y;", "Foo"},
      {"use Lib\\Coll; /** @var Coll[] $list */ $list = f(); foreach ($list as $r) {}",
       "Lib\\Coll"},
      {"/** @var Foo $v */ foreach ($xs as $v) { $r = $v; }", "Foo"},
      {"/** @var int $k */ foreach ($xs as $k => $v) { $r = $k; }", "int"},
      {"function f() { /** @var Foo $x */ $x = g(); return $x; } $r = 1;", "int"},
  });
}

// With an else, the members follow the source: 1 and then 'a' give int|string. Without one, the
// path that skips the branch comes last, so "$r = 1; if ($c) $r = 'a';" gives string|int. A
// finally block runs after each path and its assignment replaces what they merged to, hence float.
// In a catch list, \A stays global while B takes the namespace.
TEST(StatementWalkTest, BranchesAndLoops) {
  ExpectAll({
      {"if ($c) { $r = 1; } else { $r = 'a'; } $r;", "int|string"},
      {"if ($c) { $r = 1; } elseif ($d) { $r = 1.5; } else { $r = 'a'; } $r;", "int|float|string"},
      // Exiting branches do not reach the code after the if.
      {"$r = 1; if ($c) { $r = 'a'; return; } $r;", "int"},
      {"if ($c) { $r = 1; return; } else { $r = 'a'; } $r;", "string"},
      {"$r = true; if ($c) { $r = 1; throw new E(); } else { $r = 'a'; exit; } $r;", "true"},
      {"$r = 1; if ($c) $r = 'a'; $r;", "string|int"},
      // while bodies run in a fork that is merged back; for and switch in place.
      {"$r = 1; while ($c) { $r = 'a'; } $r;", "int|string"},
      {"$r = 1; for ($i = 0; $i < 3; $i++) { $r = 'a'; } $r;", "string"},
      {"$r = 1; switch ($c) { case 1: $r = 'a'; break; } $r;", "string"},
      {"$r = 1; do { $r = 'a'; } while ($c); $r;", "string"},
      {"try { $r = 1; } catch (A $e) { $r = 'a'; } $r;", "int|string"},
      {"try { $r = 1; } catch (A $e) { $r = 'a'; } finally { $r = 1.5; } $r;", "float"},
      {"try { f(); } catch (A|B $e) { $r = $e; }", "A|B"},
      {"namespace App; try { f(); } catch (\\A|B $r) { }", "A|App\\B"},
  });
}

// The order of the paths decides the order of a union's members, and a
// branch that exits must leave the scope as it was before the if.
TEST(StatementWalkTest, BranchPathsCombineInOrder) {
  // Traced for the first case: the if gives string, the elseif float, and the path that takes
  // neither keeps int, so string|float|int. With a return in the if its string drops out, leaving
  // float|int. Inner ifs merge first: string|int from the nested one, then float from the else. If
  // each branch exits, the type from before the if is what remains.
  ExpectAll({
      {"$r = 1; if ($c) { $r = 'a'; } elseif ($d) { $r = 1.5; } $r;", "string|float|int"},
      {"$r = 1; if ($c) { $r = 'a'; return; } elseif ($d) { $r = 1.5; } $r;", "float|int"},
      {"$r = 1; if ($c) { return; } elseif ($d) { return; } $r;", "int"},
      {"$r = 1; if ($c) { $r = 'a'; return; } elseif ($d) { $r = 1.5; return; } $r;", "int"},
      {"$r = 1; if ($c) { $r = 'a'; return; } else { $r = 1.5; return; } $r;", "int"},
      {"$r = 1; if ($c) { $r = 'a'; return; } elseif ($d) { $r = []; } else { $r = 1.5; } $r;",
       "float|array"},
      {"if ($c) { $r = 1; } elseif ($d) { $r = 'a'; } else { return; } $r;", "int|string"},
      {"if ($c) { return; } elseif ($d) { $n = 2; } $r = 1; $r;", "int"},
      {"function f(Foo $x) { if ($c) { $x = 1; return; } $r = $x; return $r; }", "Foo"},
      {"$r = 1; if ($c) { if ($d) { $r = 'a'; } } else { $r = 1.5; } $r;", "string|int|float"},
      {"$r = 1; if ($c) { } elseif ($d) { if ($e) { $r = 'a'; } else { return; } } $r;",
       "int|string"},
      // What runs only on one side of && or ?: stays there.
      {"$r = 1; $c && ($r = 'a'); $r;", "int"},
      {"$r = 1; $v = $c ? ($r = 'a') : ($r = 1.5); $r;", "int"},
      {"$r = 1; $v = $c ? ($r = 'a') : ($r = 1.5); $v;", "string|float", "v"},
      {"function f(?Foo $x) { $r = $x !== null && ($x = 1); return $x; }", "?Foo", "x"},
      {"function f(Foo $x) { $r = $c ? $x : null; return $r; }", "Foo|null"},
  });
}

// The value comes from the element type: Foo for array<int, Foo>, Foo|Bar for Foo[]|Bar[], with a
// null around the list ignored. The key is int|string even where the annotation says int. Targets
// inside a destructuring pattern over an untyped $xs are unknown. In the last two cases a read
// inside the body sees both the first and later rounds, while a read after the loop sees what the
// body assigned.
TEST(StatementWalkTest, Foreach) {
  ExpectAll({
      {"/** @var array<int, Foo> $list */ $list = f(); foreach ($list as $k => $r) {}", "Foo"},
      {"/** @var array<int, Foo> $list */ $list = f(); foreach ($list as $r => $v) {}",
       "int|string"},
      {"/** @var ?Foo[] $list */ $list = f(); foreach ($list as $r) {}", "Foo"},
      {"/** @var Foo[]|Bar[] $list */ $list = f(); foreach ($list as $r) {}", "Foo|Bar"},
      {"/** @var mixed $list */ $list = f(); foreach ($list as $r) {}", "unknown"},
      {"/** @var mixed $list */ $list = f(); foreach ($list as $r => $v) {}", "int|string"},
      {"foreach ($xs as [$a, $r]) {}", "unknown"},
      {"foreach ($xs as [$a, [$r]]) {}", "unknown"},
      // The loop widens $n before the body is typed.
      {"$n = 0; foreach ($xs as $x) { $r = $n; $n = 's'; }", "int|string"},
      {"$n = 0; foreach ($xs as $x) { $n = 's'; } $r = $n;", "string"},
  });
}

std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Nesting far past what code is written with: the walk ends, and what a
// shallow nest binds is bound as before.
TEST(StatementWalkTest, DeepNesting) {
  // Puts the body inside n loops that all use the same variables.
  const auto loops = [](int n, std::string_view body) {
    return Repeat("foreach ($xs as $x) { ", n) + std::string(body) + Repeat("}", n);
  };
  const auto nest = [](std::string_view open, std::string_view close, int n) {
    return Repeat(open, n) + "$r" + Repeat(close, n);
  };
  // Failures print the label, since the code of the deepest cases runs to hundreds of thousands of
  // characters.
  struct Deep {
    std::string label;
    std::string code;
    std::string want;
  };
  // If each level merely doubled the work, 60 loops would need 2^60 walks, so the case finishes
  // only when repeated walks are bounded. The 100000 levels would likewise exhaust the stack under
  // unlimited recursion. There $r ends as unknown, where the shallow list gives mixed.
  const std::vector<Deep> cases = {
      // Each loop's widening walk and dry run walk the loops inside it again.
      {"6 loops", "$n = 0; " + loops(6, "$r = $n; $n = 's';"), "int|string"},
      {"60 loops", "$n = 0; " + loops(60, "$r = $n; $n = 's';"), "int|string"},
      {"nested list", "[[$a, [$r]]] = $x;", "mixed"},
      {"deep array", nest("[", "]", 100000) + " = $x; $r;", "unknown"},
      {"deep list", nest("list(", ")", 100000) + " = $x; $r;", "unknown"},
      {"deep foreach list", "foreach ($xs as " + nest("[", "]", 100000) + ") {} $r;", "unknown"},
  };
  for (const Deep& c : cases) EXPECT_EQ(TypeAtLast(c.code), c.want) << c.label;
}

// A default of 1 types the parameter as int, but a null default says nothing about other values,
// so the result is mixed. self is the enclosing class. In the last case neither namespace N nor
// its class may leak into the global block, where A is just A.
TEST(StatementWalkTest, ParametersAndNames) {
  ExpectAll({
      {"function f(int $r) {}", "int"},
      {"function f($r = 1) {}", "int"},
      {"function f($r = null) {}", "mixed"},
      {"function f(?Foo $r = null) {}", "?Foo"},
      // A variadic parameter holds the array of its arguments.
      {"function f(int ...$r) {}", "int[]"},
      {"function f(...$r) {}", "array"},
      {"function f(int &$r) {}", "int"},
      {"namespace App; use Lib\\Coll; function f(Coll $r, self $s) {}", "Lib\\Coll"},
      {"class A { function m(self $r) {} }", "A"},
      {"namespace N { class A { function m(self $r) {} } } namespace { function g(A $r) {} }", "A"},
  });
}

TEST(StatementWalkTest, AnonymousClassNameAndRestoredClass) {
  // Outer's own return comes after the anonymous class, so it is typed correctly only if the walk
  // restores the outer class on leaving the inner one.
  auto parsed = testing::Parse(
      "class Outer { function a() { $o = new class { function m() { return $this; } }; "
      "return $this; } }");
  auto graph = BuildTypeGraph("/src/x.php", parsed.root(), nullptr, false);
  std::vector<std::string> returns;
  // Pre-order meets method a before the m nested in it, so Outer's result is at index 0.
  internal::WalkPreOrder(parsed.root(), [&](const ast::Node* n) {
    if (n->node_type == ast::NodeType::StmtClassMethod) {
      ReturnTypeSet r = graph->ReturnTypesOf(n);
      returns.push_back(r.Types.empty() ? "" : r.Types[0].TypeString());
    }
    return true;
  });
  ASSERT_EQ(returns.size(), 2u);
  EXPECT_EQ(returns[0], "Outer");
  // rfind from position 0 is a prefix test; the rest of the generated name is left open.
  EXPECT_EQ(returns[1].rfind("class@anonymous", 0), 0u) << returns[1];
}

TEST(StatementWalkTest, MethodParametersFromTheSymbol) {
  // One record a line: the class App\Box with template T, then its method put, whose parameter
  // item has type T marked as taken from a docblock.
  auto fixture = FixtureSymbols::FromText(
      "{\"kind\":2,\"name\":\"Box\",\"fqcn\":\"App\\\\Box\",\"namespace\":\"App\","
      "\"templates\":[{\"name\":\"T\"}]}\n"
      "{\"kind\":8,\"name\":\"put\",\"fqcn\":\"App\\\\Box::put\",\"namespace\":\"App\","
      "\"owner_fqcn\":\"App\\\\Box\",\"params\":[{\"name\":\"item\",\"type\":\"T\","
      "\"type_from_docblock\":true}]}\n");
  ASSERT_TRUE(fixture.has_value()) << fixture.error().message;
  // The method other has no record, so its signature alone gives App\Foo. $this carries the
  // templates of the class record, hence App\Box<T>.
  ExpectAll(
      {{"namespace App; class Box { /** @param T $item */ function put($item) { $r = $item; } }",
        "T"},
       // A doc type of the symbol comes from the comment; without one the hint serves.
       {"namespace App; class Box { function put(int $item) { $r = $item; } }", "int"},
       {"namespace App; class Box { function other(Foo $r) {} }", "App\\Foo"},
       {"namespace App; class Box { function put($item) { $r = $this; } }", "App\\Box<T>"},
       // A tool's @param tag counts; a comment with no param tag gives nothing.
       {"namespace App; class Box { /** @phpstan-param int $item */ function put($item) { "
        "$r = $item; } }",
        "int"},
       {"namespace App; class Box { /** Puts. @return void */ function put($item) { "
        "$r = $item; } }",
        "unknown"}},
      &*fixture);
}

}  // namespace
}  // namespace phpq::infer
