#include <gtest/gtest.h>

#include "ast/nodes.h"
#include "infer/fixture_symbols.h"
#include "infer/infer_context.h"
#include "infer/subtree_walk.h"
#include "parse_helpers.h"
#include "symbols/decl_parts.h"
#include "types/type_text.h"

namespace phpq::infer {
namespace {

struct Built {
  testing::Parsed parsed;
  std::shared_ptr<const TypeGraph> graph;
};

Built Build(const std::string& code, const SymbolSource* source = nullptr) {
  Built b{testing::Parse(code), nullptr};
  b.graph = BuildTypeGraph("/src/x.php", b.parsed.root(), source, false);
  return b;
}

// The type of $name at its last occurrence in the code.
std::string TypeAtLast(const std::string& code, std::string_view name = "r",
                       const SymbolSource* source = nullptr) {
  Built b = Build(code, source);
  const ast::Node* last = nullptr;
  internal::WalkPreOrder(b.parsed.root(), [&](const ast::Node* n) {
    if (n->node_type == ast::NodeType::ExprVariable && VarNameText(n) == name) last = n;
    return true;
  });
  if (last == nullptr) return "<no variable>";
  VarTypeResult r = b.graph->VarTypeAtEx(name, last->Position.StartPos);
  return r.type ? r.type.TypeString() : "<absent>";
}

struct Case {
  std::string code;
  std::string want;
};

void ExpectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(TypeAtLast(c.code), c.want) << c.code;
}

TEST(ExprTypesTest, LiteralsConstantsAndCasts) {
  ExpectAll({
      {"$r = 1;", "int"},
      {"$r = 1.5;", "float"},
      {"$r = 'a';", "string"},
      {"$x = 1; $r = \"v $x {$x}\";", "string"},
      {"$r = <<<EOT\nhi $r\nEOT;", "string"},
      {"$r = __LINE__;", "int"},
      {"$r = __FILE__;", "string"},
      {"$r = __CLASS__;", "string"},
      {"$r = TRUE;", "true"},
      {"$r = Null;", "null"},
      {"$r = \\false;", "false"},
      {"$r = SOME_CONST;", "unknown"},
      {"$r = (int) 'a';", "int"},
      {"$r = (float) 1;", "float"},
      {"$r = (string) 1;", "string"},
      {"$r = (bool) 1;", "bool"},
      {"$r = (array) 1;", "array"},
      {"$r = (object) [];", "stdClass"},
      {"$r = print 'a';", "int"},
      {"$r = isset($a, $b);", "bool"},
      {"$r = empty($a);", "bool"},
      {"$r = eval('1;');", "mixed"},
      {"$r = include 'x.php';", "mixed"},
      {"$r = Foo::class;", "class-string<Foo>"},
      {"namespace App; $r = Foo::class;", "class-string<App\\Foo>"},
      {"$o = (object) []; $r = $o::class;", "class-string<stdClass>"},
  });
}

TEST(ExprTypesTest, Operators) {
  ExpectAll({
      {"$a = 1; $b = 2; $r = $a * $b;", "int"},
      {"$a = 1; $b = 2; $r = $a + $b;", "int"},
      // Division and powers of integers may give either.
      {"$a = 1; $b = 2; $r = $a / $b;", "int|float"},
      {"$r = 2 ** 3;", "int|float"},
      {"$r = 2 ** 0.5;", "float"},
      {"$r = 7.5 % 2;", "int"},
      {"$r = $s % $t;", "int"},
      {"$r = 1.5 - 1;", "float"},
      {"$r = [1] + $x;", "array"},
      {"$r = $s + 1;", "mixed"},
      {"$r = -1;", "int"},
      {"$r = -1.5;", "float"},
      {"$r = -$x;", "int|float"},
      {"$r = +'3';", "int|float"},
      {"$r = 1 . 2;", "string"},
      {"$r = 1 <=> 2;", "int"},
      {"$r = 1 == 2;", "bool"},
      {"$r = $a && $b;", "bool"},
      {"$r = !$a;", "bool"},
      {"$r = $a instanceof Foo;", "bool"},
      {"$r = $a & $b;", "unknown"},
      {"$r = $a << 1;", "unknown"},
      {"$r = ~$a;", "unknown"},
      {"$x = 1; $y = 'a'; $r = $x ?: $y;", "int|string"},
      {"$x = 1; $r = $x ?? 'a';", "int|string"},
      {"$x = 1; $r = $x ? 'a' : 2.5;", "string|float"},
      {"$r = match ($x) {};", "unknown"},
      {"$r = match ($x) { 1 => 'a', default => 2 };", "string|int"},
      {"$r = 1 |> strlen(_);", "unknown"},
      {"$r = [];", "array"},
      {"$r = [1, 'a'];", "(int|string)[]"},
      {"$r = ['k' => 1, 2];", "int[]"},
  });
}

TEST(ExprTypesTest, VariablesArraysAndAssignments) {
  ExpectAll({
      {"$r = $undefined;", "unknown"},
      {"$s = ['a']; $r = $s[0];", "string"},
      {"/** @var array{id: int, name: string} $s */ $s = f(); $r = $s['name'];", "string"},
      {"/** @var array{id: int} $s */ $s = f(); $r = $s[$k];", "unknown"},
      {"$r = 1; $r .= 2;", "string"},
      {"$r = 1; $r += 2;", "int"},
      {"$r = 1; $r /= 2;", "int|float"},
      {"$r = 1; $r <<= 2;", "int"},
      // The target's own vertex (int) outranks the unknown binding.
      {"$r = 1; $r |= 2;", "int"},
      {"$r = 1; $r |= 2; $r;", "unknown"},
      {"$r ??= 'a';", "unknown|string"},
      {"$r = 1; $r ??= 'a';", "int|string"},
      {"$r[] = 1; $r[] = 'x';", "(int|string)[]"},
      {"$r = (array) $x; $r[] = 1;", "array"},
      {"$a = 1; $r = &$a;", "int"},
      {"[$a, [$r]] = [[1, 2]];", "int"},
      {"/** @var list<array{int, string}> $rows */ $rows = f(); [$a, [$r]] = $rows;", "int|string"},
      {"/** @var list<array{int, string}> $rows */ $rows = f(); [$r, [$b]] = $rows;",
       "array{int, string}"},
      {"$x = 1; $a && ($x = 'a'); $r = $x;", "int"},
      {"$o = f(); $o->p = 1; $r = $o->p;", "int"},
      {"$r = f($x = 1, ...$y);", "unknown"},
      {"$x = 1; f($x = 'a'); $r = $x;", "string"},
  });
}

TEST(ExprTypesTest, ClosuresAndThis) {
  ExpectAll({
      {"$r = function (int $a) { return 1; return 'a'; };", "callable(int):int|string"},
      {"$r = function () { $x = 1; };", "callable():unknown"},
      {"$r = function (): Foo { return 1; };", "callable():Foo"},
      {"$r = fn(int $x) => $x * 2;", "callable(int):int"},
      {"$x = 1; $f = function () use ($x) { $r = $x; };", "int"},
      {"class A { function m() { $r = $this; } }", "A"},
      {"class A { function m() { $f = function () { $r = $this; }; } }", "A"},
      {"namespace N; class A { function m() { $r = $this; } }", "N\\A"},
  });
}

TEST(ExprTypesTest, AnonymousClassesAndSuperglobalWrites) {
  EXPECT_EQ(TypeAtLast("$o = new class { function m() { $r = $this; } };"),
            symbols::AnonymousClassName(15, "/src/x.php"));
  // An element write leaves the superglobal as it was.
  EXPECT_EQ(TypeAtLast("$_GET['x'] = 1; $r = $_GET;", "_GET"), "unknown");
  EXPECT_EQ(TypeAtLast("$g['x'] = 1; $r = $g;", "g"), "int[]");
}

TEST(ExprTypesTest, SuperglobalNamesInAnyCase) {
  for (std::string_view name : {"_GET", "_get", "GLOBALS", "Globals", "argv", "ARGC", "_SERVER",
                                "http_response_header", "PHP_ERRORMSG"}) {
    EXPECT_TRUE(IsSuperglobalName(name)) << name;
  }
  for (std::string_view name : {"", "_", "_ge", "_gets", "get", "xargv", "globalsx", "GLOBAL"}) {
    EXPECT_FALSE(IsSuperglobalName(name)) << name;
  }
}

TEST(ExprTypesTest, DeepNestingDoesNotCrash) {
  std::string concat = "$r = $x";
  for (int i = 0; i < 100000; ++i) concat += " . $x";
  EXPECT_EQ(TypeAtLast(concat + ";", "x").empty(), false);
  std::string nested = "$r = " + std::string(10000, '[') + std::string(10000, ']') + ";";
  EXPECT_FALSE(TypeAtLast(nested).empty());
  std::string ifs;
  for (int i = 0; i < 5000; ++i) ifs += "if ($a) { ";
  ifs += "$r = 1;" + std::string(5000, '}');
  EXPECT_FALSE(TypeAtLast(ifs).empty());
}

}  // namespace
}  // namespace phpq::infer
