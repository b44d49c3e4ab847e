#include "infer/codestyle/style_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsecache/parse_text.h"

namespace phpq::infer::codestyle {
namespace {

struct Parsed {
  parsecache::ParsedFilePtr file;
  std::string_view text() const { return *file->text; }
};

Parsed Parse(const std::string& code) { return {parsecache::ParseText("<?php\n" + code)}; }

std::vector<StyleFinding> Scan(const Parsed& p, std::string_view version = "8.3") {
  return RunStyleScan(version, p.text(), p.file->root);
}

std::string Codes(const std::string& code, std::string_view version = "8.3") {
  std::string out;
  for (const StyleFinding& f : Scan(Parse(code), version)) out += (out.empty() ? "" : " ") + f.Code;
  return out;
}

// The code after fixing its first finding of `rule` ("<none>" when there is
// no such finding, "<no edit>" when the fixer gives none), without the
// "<?php\n" in front.
std::string Fixed(const std::string& code, std::string_view rule) {
  const Parsed p = Parse(code);
  for (const StyleFinding& f : Scan(p)) {
    if (f.Code != rule) continue;
    if (!f.Pos) return "<no position>";
    auto edit = RunStyleFix(p.text(), rule, *f.Pos, p.file->root);
    if (!edit) return "<no edit>";
    std::string out(p.text());
    out.replace(edit->Pos.StartPos, edit->Pos.EndPos - edit->Pos.StartPos, edit->NewText);
    return out.substr(6);
  }
  return "<none>";
}

struct FixCase {
  const char* code;
  const char* rule;
  const char* want;
};

void CheckFixes(const std::vector<FixCase>& cases) {
  for (const FixCase& c : cases) EXPECT_EQ(Fixed(c.code, c.rule), c.want) << c.code;
}

TEST(StyleVersionTest, VersionNumbers) {
  struct Case {
    const char* text;
    int number;
  } cases[] = {{"7.4", 74}, {"8.1.2", 81}, {"8.", 80},      {"8", 0},   {"x.1", 0},
               {"", 0},     {"7.0", 70},   {"8.3beta", 83}, {" 8.1", 0}};
  for (const Case& c : cases) EXPECT_EQ(VersionNumber(c.text), c.number) << c.text;
  EXPECT_TRUE(VersionAtLeast("7.4", 7, 4));
  EXPECT_FALSE(VersionAtLeast("7.3", 7, 4));
  EXPECT_TRUE(VersionAtLeast("8.0", 7, 4));
  EXPECT_FALSE(VersionAtLeast("abc", 7, 0));
}

TEST(StyleRulesTest, ArraysTernariesAndCalls) {
  CheckFixes({
      {"$a = array();", "CF001", "$a = [];"},
      {"$a = array(1, /* x */ 2);", "CF001", "$a = [1, /* x */ 2];"},
      {"$a = [1];", "CF001", "<none>"},
      {"$r = isset($v) ? $v : 'd';", "CF002", "$r = $v??'d';"},
      {"$r = isset($a['k']) ? $a['k'] : 1;", "CF002", "<none>"},
      {"$r = isset($v, $w) ? $v : 1;", "CF002", "<none>"},
      {"$r = isset($v) ?: 1;", "CF002", "<none>"},
      {"$r = $v === null ? 'd' : $v;", "CF006", "$r = $v??'d';"},
      {"$r = null === $v ? 'd' : $v;", "CF006", "$r = $v??'d';"},
      {"$r = $v !== null ? $v : 'd';", "CF006", "<none>"},
      {"$v = $v ?? [];", "CF007", "$v??=[];"},
      {"$v = $w ?? [];", "CF007", "<none>"},
      {"$r = $x ? true : false;", "CF012", "$r = (bool) ($x);"},
      {"$r = $x ? FALSE : True;", "CF012", "$r = !($x);"},
      {"$r = $x ? \\true : false;", "CF012", "<none>"},
      // is_null: bare where nothing binds to it, parenthesised elsewhere.
      {"is_null($a);", "CF003", "$a === null;"},
      {"f(is_null($a));", "CF003", "f($a === null);"},
      {"$r = is_null($a);", "CF003", "$r = $a === null;"},
      {"$r = [is_null($a)];", "CF003", "$r = [$a === null];"},
      {"if (is_null($a)) {}", "CF003", "if ($a === null) {}"},
      {"$r = !is_null($a);", "CF003", "$r = !($a === null);"},
      {"$r = is_null($a) && $b;", "CF003", "$r = ($a === null) && $b;"},
      {"$r = is_null(...$a);", "CF003", "<none>"},
      {"$r = is_null($a, $b);", "CF003", "<none>"},
      {"$r = \\is_null($a);", "CF003", "<none>"},
      {"$r = IS_NULL($a);", "CF003", "$r = $a === null;"},
      // Loose null comparisons: the operator only, marked risky.
      {"$r = $a == null;", "CF004", "$r = $a === null;"},
      {"$r = null != $b;", "CF004", "$r = null !== $b;"},
      {"$r = $a <> NULL;", "CF004", "$r = $a !== NULL;"},
      {"$r = $a == 0;", "CF004", "<none>"},
      {"$r = count($a) > 0;", "CF005", "$r = !empty($a);"},
      {"$r = 0 < count($a);", "CF005", "$r = !empty($a);"},
      {"$r = count($a) > 00;", "CF005", "<none>"},
      {"$r = count($a, 1) > 0;", "CF005", "<none>"},
      {"$r = count(...$a) > 0;", "CF005", "<none>"},
  });
  for (const StyleFinding& f : Scan(Parse("$r = $a == null; $s = count($a) > 0; $t = array();"))) {
    EXPECT_EQ(f.Risky, f.Code == "CF004" || f.Code == "CF005") << f.Code;
  }
  EXPECT_NE(Scan(Parse("$r = null != $b;"))[0].Message.find("!== instead of !="),
            std::string::npos);
}

TEST(StyleRulesTest, VersionGates) {
  EXPECT_EQ(Codes("$r = isset($v) ? $v : 'd';", "7.0"), "CF002");
  for (const char* v : {"5.6", "", "abc"}) {
    EXPECT_EQ(Codes("$r = isset($v) ? $v : 'd';", v), "") << v;
    EXPECT_EQ(Codes("$r = function () { return 1; };", v), "") << v;
  }
  EXPECT_EQ(Codes("$v = $v ?? 1;", "7.3"), "");
  EXPECT_EQ(Codes("$v = $v ?? 1;", "7.4"), "CF007");
}

TEST(StyleRulesTest, IfElseRules) {
  CheckFixes({
      {"if ($c) { return true; } else { return false; }", "CF012b", "return (bool) ($c);"},
      {"if ($c) return false; else return true;", "CF012b", "return !($c);"},
      {"if ($c) { return true; } elseif ($d) { return 1; } else { return false; }", "CF012b",
       "<none>"},
      {"if ($c) { f(); return true; } else { return false; }", "CF012b", "<none>"},
      // Redundant else: the body moves out, re-indented to the else line.
      {"function f($c) {\n    if ($c) {\n        return 1;\n    } else {\n        g();\n"
       "        h();\n    }\n}",
       "CF011",
       "function f($c) {\n    if ($c) {\n        return 1;\n    }\n    g();\n    h();\n    \n}"},
      {"function f($c) {\n\tif ($c) {\n\t\treturn 1;\n\t} else {\n\t\tg();\n\t}\n}", "CF011",
       "function f($c) {\n\tif ($c) {\n\t\treturn 1;\n\t}\n\tg();\n\t\n}"},
      {"function f($c) {\r\n  if ($c) {\r\n    return 1;\r\n  } else {\r\n    g();\r\n  }\r\n}",
       "CF011", "function f($c) {\r\n  if ($c) {\r\n    return 1;\r\n  }\r\n  g();\r\n  \r\n}"},
      {"if ($c) return 1; else g();", "CF011", "if ($c) return 1;\ng();"},
      {"if ($c) { return 1; } else { g(); }", "CF011", "if ($c) { return 1; }\ng(); "},
      {"if ($c): return 1; else: g(); endif;", "CF011", "<no edit>"},
      {"if ($c) { return 1; } else { }", "CF011", "if ($c) { return 1; }"},
      {"if ($c) { return 1; } else {}", "CF011", "<no edit>"},
      {"if ($c) { g(); } else { h(); }", "CF011", "<none>"},
      // A declaration would become unconditional; a body of a loop would
      // lose the moved statements.
      {"if ($c) { return 1; } else { function g() {} }", "CF011", "<none>"},
      {"if ($c) { return 1; } else { if ($d) { class A {} } }", "CF011", "<none>"},
      {"while ($x) if ($c) { return 1; } else { g(); }", "CF011", "<none>"},
      {"if ($a) { f(); } else if ($c) { return 1; } else { g(); }", "CF011", "<none>"},
  });
}

TEST(StyleRulesTest, Concatenation) {
  CheckFixes({
      {"$r = 'a' . $b . 'c';", "CF020", "$r = \"a{$b}c\";"},
      {"$r = \"x\\n\" . $b;", "CF020", "$r = \"x\\n{$b}\";"},
      {"$r = '' . $b;", "CF020", "$r = \"{$b}\";"},
      {"$r = $a . $b;", "CF020", "<none>"},
      {"$r = 'x' . foo();", "CF020", "<none>"},
      {"$r = 'a' . $b . foo();", "CF020", "$r = \"a{$b}\" . foo();"},
      {"$r = 'a$' . $b;", "CF020", "<none>"},
      {"$r = 'a{' . $b;", "CF020", "<none>"},
      {"$r = 'a\\\\' . $b;", "CF020", "<none>"},
      {"$r = 'a\"' . $b;", "CF020", "<none>"},
      {"$r = \"a$\" . $b;", "CF020", "<none>"},
      {"$r = \"a\\$\" . $b;", "CF020", "$r = \"a\\${$b}\";"},
      {"$r = \"a\\\\$\" . $b;", "CF020", "<none>"},
  });
  // One finding for the whole chain; none for the pieces inside it.
  EXPECT_EQ(Codes("$r = 'a' . $b . 'c' . $d;"), "CF020");
  EXPECT_EQ(Codes("$r = 'a' . $b . foo() . 'c' . $d;"), "CF020");
  const auto f = Scan(Parse("$r = 'a' . $b . foo();"));
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].Pos->EndPos - f[0].Pos->StartPos, 8);  // 'a' . $b
}

TEST(StyleRulesTest, Closures) {
  CheckFixes({
      {"$f = function ($x) use ($y) { return $x + $y; };", "CF032", "$f = fn($x) => $x + $y;"},
      {"$f = static function (int $x): int { return $x * 2; };", "CF032",
       "$f = static fn(int $x): int => $x * 2;"},
      {"$f = function () { return $this->a; };", "CF032", "$f = fn() => $this->a;"},
      {"$f = function ($a) { return array_map(fn($x) => $x * 2, $a); };", "CF032",
       "$f = fn($a) => array_map(fn($x) => $x * 2, $a);"},
      {"$f = function () { f(); return 1; };", "CF032", "<none>"},
      {"$f = function () { return; };", "CF032", "<none>"},
      {"$f = function () use (&$y) { return $y; };", "CF032", "<none>"},
      {"$f = function &() use ($y) { return $y; };", "CF032", "<none>"},
      {"$f = #[Pure] function ($x) { return $x; };", "CF032", "<none>"},
      {"$f = function ($x) { return $x + $z; };", "CF032", "<none>"},
      {"$f = function ($x) { return $$x; };", "CF032", "<none>"},
      // The outer closure's inner `use ($z)` reads an outer name: only the
      // inner one is reported.
      {"$f = function () { return function () use ($z) { return $z; }; };", "CF032",
       "$f = function () { return fn() => $z; };"},
      {"$f = function ($a) { return fn() => $a + $b; };", "CF032", "<none>"},
  });
}

TEST(StyleRulesTest, Returns) {
  CheckFixes({
      {"function f() { $r = g(); return $r; }", "CF040", "function f() { return g(); }"},
      {"class A { function m() { $r = 1 + 2; return $r; } }", "CF040",
       "class A { function m() { return 1 + 2; } }"},
      {"function f() { $r = g(); return $s; }", "CF040", "<none>"},
      {"function f(&$r) { $r = g(); return $r; }", "CF040", "<none>"},
      {"function f() { static $r; $r = g(); return $r; }", "CF040", "<none>"},
      {"function f() { global $r; $r = g(); return $r; }", "CF040", "<none>"},
      {"function f() { $x = &$r; $r = g(); return $r; }", "CF040", "<none>"},
      {"function f() { $c = function () use (&$r) {}; $r = g(); return $r; }", "CF040", "<none>"},
      {"function f() { try { if (1) { $r = g(); return $r; } } finally { h($r); } }", "CF040",
       "<none>"},
      {"if (1) { $r = g(); return $r; }", "CF040", "<none>"},  // file level
      {"function f() { g(); return; }", "CF041", "function f() { g();  }"},
      {"class A { function m() { g(); return; } }", "CF041", "class A { function m() { g();  } }"},
      {"function f() { return; }", "CF041", "<none>"},
      {"function f() { g(); return 1; }", "CF041", "<none>"},
  });
  const auto f = Scan(Parse("function f() { $a = 1; return $a; $b = 2; return $b; }"));
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].Code, "CF040");
  EXPECT_LT(f[0].Pos->StartPos, f[1].Pos->StartPos);
}

TEST(StyleRulesTest, WalkOrderFixerTargetsAndTitles) {
  // Outer constructs come first, then what lies inside them.
  EXPECT_EQ(Codes("$r = array(array(1), $a == null ? true : false);"), "CF001 CF001 CF012 CF004");
  const Parsed p = Parse("$r = array(array(1));");
  const auto findings = Scan(p);
  ASSERT_EQ(findings.size(), 2u);
  // The fixer edits the node with exactly the target range, and only it.
  auto outer = RunStyleFix(p.text(), "CF001", *findings[0].Pos, p.file->root);
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer->NewText, "[array(1)]");
  auto inner = RunStyleFix(p.text(), "CF001", *findings[1].Pos, p.file->root);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->NewText, "[1]");
  EXPECT_FALSE(RunStyleFix(p.text(), "CF012", *findings[0].Pos, p.file->root));
  EXPECT_FALSE(RunStyleFix(p.text(), "CF001", base::Position{}, p.file->root));
  base::Position shifted = *findings[0].Pos;
  ++shifted.StartPos;
  EXPECT_FALSE(RunStyleFix(p.text(), "CF001", shifted, p.file->root));

  EXPECT_EQ(StyleFixTitle("CF001", "m"), "Convert array() to []");
  EXPECT_EQ(StyleFixTitle("CF012b", "m"), "Simplify if/else to return expression");
  EXPECT_EQ(StyleFixTitle("CF005", "msg"), "Fix: msg");
  EXPECT_EQ(StyleFixTitle("CF040", "msg"), "Fix: msg");
}

TEST(StyleRulesTest, LongConcatenationChains) {
  std::string ok = "$r = $a";
  std::string bad = "$r = $a";
  for (int i = 0; i < 50000; ++i) {
    ok += " . 'x' . $a";
    bad += " . $a . $a";
  }
  ok += ";";
  bad += " . foo();";
  EXPECT_EQ(Codes(ok), "CF020");
  EXPECT_EQ(Codes(bad), "");
  const std::string fixed = Fixed(ok, "CF020");
  EXPECT_EQ(fixed.substr(0, 16), "$r = \"{$a}x{$a}x");
}

}  // namespace
}  // namespace phpq::infer::codestyle
