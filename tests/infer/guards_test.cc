// Existence guards over marked fixtures: $f[[ ]] around every function call,
// $m[[ ]] around every method call and $p[[ ]] around every property fetch
// that must be in a result set; nothing else is marked.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "annotations.h"
#include "ast/nodes.h"
#include "folded_word_starts.h"
#include "infer/guards_common.h"
#include "infer/guards_function.h"
#include "infer/guards_member.h"
#include "parse_for_test.h"

namespace phpq::infer {
namespace {

using test::Annotations;
using test::ByteRange;

std::vector<ByteRange> Marked(const Annotations& a, std::string_view name) {
  std::vector<ByteRange> out;
  for (const test::Range& r : a.ranges(name)) out.push_back(r.bytes());
  std::sort(out.begin(), out.end(), [](ByteRange x, ByteRange y) {
    return x.start != y.start ? x.start < y.start : x.end < y.end;
  });
  return out;
}

std::vector<ByteRange> Found(const GuardedNodes& nodes) {
  std::vector<ByteRange> out;
  for (const ast::Node* n : nodes.InOrder()) out.push_back(test::RangeOf(n));
  std::sort(out.begin(), out.end(), [](ByteRange x, ByteRange y) {
    return x.start != y.start ? x.start < y.start : x.end < y.end;
  });
  return out;
}

struct Result {
  GuardedNodes functions, methods, properties;
};

void Collect(const parsecache::ParsedFile& file, Result* r) {
  CollectFunctionGuards(file.root, &r->functions);
  CollectMemberGuards(file.root, &r->methods, &r->properties);
}

void ExpectMarked(const char* marked) {
  SCOPED_TRACE(marked);
  const Annotations a(std::string("<?php\n") + marked);
  const parsecache::ParsedFilePtr file = test::ParseForTest(a.text());
  ASSERT_EQ(test::ErrorText(*file), "");
  Result r;
  Collect(*file, &r);
  EXPECT_EQ(Found(r.functions), Marked(a, "f"));
  EXPECT_EQ(Found(r.methods), Marked(a, "m"));
  EXPECT_EQ(Found(r.properties), Marked(a, "p"));
  // Told the text, the walks skip subtrees and find the same, in order.
  Result told;
  CollectFunctionGuards(file->root, &told.functions, a.text());
  CollectMemberGuards(file->root, &told.methods, &told.properties, a.text());
  EXPECT_EQ(told.functions.InOrder(), r.functions.InOrder());
  EXPECT_EQ(told.methods.InOrder(), r.methods.InOrder());
  EXPECT_EQ(told.properties.InOrder(), r.properties.InOrder());
}

TEST(FunctionGuardsTest, MarkedFixtures) {
  const char* cases[] = {
      "if (function_exists('f')) { $f[[f()]]; } f();",
      "if (function_exists('f')) $f[[f()]]; f();",
      // Early exits hold for the rest of the list and the else branch.
      "if (!function_exists('f')) { return; } $f[[f()]]; $f[[F()]];",
      "if (!function_exists('f')) { throw new E(); } $f[[f()]];",
      "if (!function_exists('f')) { exit; } $f[[f()]];",
      "if (!function_exists('f')) { return; } else { $f[[f()]]; } $f[[f()]];",
      "if (!function_exists('f')) { log(); } f();",
      "if (!!function_exists('f')) { f(); }",
      // && guards every operand, || none.
      "if (function_exists('a') && function_exists('b')) { $f[[a()]]; $f[[b()]]; }",
      "if (function_exists('a') and (function_exists('b'))) { $f[[a()]]; $f[[b()]]; }",
      "if (function_exists('a') || function_exists('b')) { a(); b(); }",
      "if ($x && function_exists('a')) { $f[[a()]]; }",
      // The condition itself and elseif branches are never guarded.
      "if (function_exists('a') && a()) { }",
      "if ($x) { } elseif (function_exists('a')) { a(); }",
      // Names compare by their last segment, lower-cased.
      "if (function_exists('Vendor\\\\f')) { $f[[F()]]; $f[[Other\\f()]]; $f[[\\f()]]; }",
      "if (\\function_exists(\"g\")) { $f[[g()]]; }",
      "if (Foo\\function_exists('g')) { g(); }",
      "if (class_exists(Foo\\Bar::class)) { $f[[bar()]]; }",
      "if (enum_exists('e')) { $f[[e()]]; }",
      "if (function_exists($name)) { f(); } if (function_exists('')) { f(); }",
      "if (function_exists('a' . 'b')) { ab(); }",
      // No crossing into or out of functions, methods and closures.
      "if (!function_exists('f')) { return; } function g() { f(); }",
      "if (!function_exists('f')) { return; } class C { function m() { f(); } }",
      "if (!function_exists('f')) { return; } $c = function () { f(); }; $g = fn() => f();",
      "$c = function () { if (!function_exists('f')) { return; } $f[[f()]]; }; f();",
      "function g() { if (!function_exists('f')) return; $f[[f()]]; } f();",
      "if (function_exists('f')) { $g = fn() => f(); }",
      // Loop and try bodies get copies: nothing leaks out.
      "foreach ($a as $b) { if (!function_exists('f')) { continue; } f(); } f();",
      "while ($x) { if (!function_exists('f')) return; $f[[f()]]; } f();",
      "for (;;) { if (!function_exists('f')) return; } f();",
      "do { if (!function_exists('f')) return; } while (f());",
      "try { if (!function_exists('f')) return; $f[[f()]]; } catch (E $e) { f(); } f();",
      "try { } finally { if (!function_exists('f')) return; } $f[[f()]];",
      // A plain block keeps its names.
      "{ if (!function_exists('f')) return; } $f[[f()]];",
      // An early exit inside one branch holds there only.
      "if ($a) { if (!function_exists('f')) return; $f[[f()]]; } else { f(); } f();",
      "if ($a) { } elseif ($b) { if (!function_exists('f')) return; } else { f(); } f();",
      // Switch: case and default bodies alike.
      "if (function_exists('f')) { switch ($x) { case 1: $f[[f()]]; break; default: $f[[f()]]; } }",
      "switch ($x) { default: if (!function_exists('f')) return; $f[[f()]]; }",
      // Calls nested in arguments and arrays are found.
      "if (function_exists('f')) { echo g([ $f[[f()]] ], $f[[f(1)]]); }",
      // A braced namespace is walked as a block.
      "namespace A { if (!function_exists('f')) return; $f[[f()]]; }",
  };
  for (const char* c : cases) ExpectMarked(c);
}

TEST(MemberGuardsTest, MarkedFixtures) {
  const char* cases[] = {
      "if (method_exists($this, 'boot')) { $m[[$this->boot()]]; } $this->boot();",
      "if (!method_exists($x, 'run')) { return; } $m[[$x->run()]]; $m[[$X->RUN()]];",
      "if (!method_exists($x, 'run')) { $x->log(); } $x->run();",
      // property_exists guards the fetch, not the call; `$` is allowed.
      "if (property_exists($this, '$cache')) { $p[[$this->cache]]; $this->cache(); }",
      "if (method_exists($o, 'p')) { $o->p; $m[[$o->p()]]; }",
      // && chains inside conditions and expressions.
      "if (method_exists($o, 'm') && $m[[$o->m()]]) { $m[[$o->m()]]; }",
      "$r = method_exists($o, 'm') && $m[[$o->m()]];",
      "$r = method_exists($o, 'm') || $o->m();",
      "if ($a && method_exists($o, 'm')) { $m[[$o->m()]]; } $o->m();",
      // Ternaries: the branch that the check holds in.
      "$v = isset($p[[$p[[$this->a]]->b]]) ? $p[[$this->a->b]] : $this->a->b;",
      "$v = !method_exists($o, 'm') ? $o->m() : $m[[$o->m()]];",
      "$v = method_exists($o, 'm') ?: $o->m();",
      // A chain receiver: this::client.
      "if (method_exists($this->client, 'send')) { $m[[$this->client->send()]]; $this->send(); }",
      "if (isset($p[[$o->p]])) { echo $p[[$o->p]]; } echo $o->p;",
      // Non-literal names and receivers that are no variable chain.
      "if (method_exists($o, $name)) { $o->m(); }",
      "if (method_exists(f(), 'm')) { f()->m(); }",
      "if (method_exists($a[0], 'm')) { $a[0]->m(); }",
      // isset, empty, unset and ?? never warn; their receiver chains neither.
      "isset($p[[$o->p]]); unset($p[[$o->q]]); empty($p[[$o->r]]);",
      "function f($o) { return isset($p[[$p[[$o->a]]->b]]) || empty($p[[$p[[$o->c]]->d]]); }",
      "$x = $p[[$p[[$o->a]]->b]] ?? null; $p[[$o->c]] ??= 1; $y = $p[[$o->d]]['k'] ?? 0;",
      // Scopes: no crossing either way.
      "if (!method_exists($o, 'm')) { return; } function g($o) { $o->m(); }",
      "$c = function ($o) { if (!method_exists($o, 'm')) return; $m[[$o->m()]]; }; $o->m();",
      "if (method_exists($o, 'm')) { $g = fn() => $o->m(); }",
      // Loops, try and default bodies as in the function walk.
      "while ($x) { if (!method_exists($o, 'm')) return; $m[[$o->m()]]; } $o->m();",
      "try { if (!method_exists($o, 'm')) return; } catch (E $e) { } $o->m();",
      "switch ($x) { default: if (!method_exists($o, 'm')) return; $m[[$o->m()]]; }",
      // Dynamic member names key by the variable's name.
      "if (isset($p[[$o->$k]])) { echo $p[[$o->$k]]; }",
  };
  for (const char* c : cases) ExpectMarked(c);
}

// Sibling branches never see each other's guards, and the code after them
// sees neither.
TEST(MemberGuardsTest, SiblingBranchesStayApart) {
  ExpectMarked(
      "if ($a) { if (!method_exists($o, 'x')) return; $m[[$o->x()]]; $o->y(); }\n"
      "elseif ($b) { if (!method_exists($o, 'y')) return; $o->x(); $m[[$o->y()]]; }\n"
      "else { $o->x(); $o->y(); }\n"
      "$v = method_exists($o, 'x') ? $m[[$o->x()]] : (method_exists($o, 'y') ? $m[[$o->y()]] : "
      "0);\n"
      "$o->y();\n");
}

TEST(MemberGuardRecordTest, ForkAdditionsNeverReachTheParent) {
  using Kind = MemberGuardRecord::Kind;
  const std::string sep(1, kMemberKeySeparator);
  MemberGuardRecord parent = MemberGuardRecord::New();
  parent.AddMemberGuard("this", "boot", Kind::kMethod);
  {
    MemberGuardRecord fork = parent.Fork();
    EXPECT_TRUE(fork.MethodKeysBorrowed());
    EXPECT_TRUE(fork.HasMethodKey("this" + sep + "boot"));
    fork.AddMemberGuard("o", "p", Kind::kIsset);
    fork.AddMemberGuard("o", "m", Kind::kMethod);
    fork.AddChainGuard("this::a::b");
    EXPECT_FALSE(fork.MethodKeysBorrowed());
    EXPECT_TRUE(fork.HasPropertyKey("o" + sep + "p"));
    EXPECT_TRUE(fork.HasMethodKey("o" + sep + "m"));
    EXPECT_TRUE(fork.HasChainKey("this::a::b"));
    MemberGuardRecord grandchild = fork.Fork();
    grandchild.AddMemberGuard("g", "q", Kind::kProperty);
    EXPECT_FALSE(fork.HasPropertyKey("g" + sep + "q"));
    EXPECT_TRUE(grandchild.HasPropertyKey("o" + sep + "p"));
  }
  EXPECT_TRUE(parent.HasMethodKey("this" + sep + "boot"));
  EXPECT_FALSE(parent.HasMethodKey("o" + sep + "m"));
  EXPECT_FALSE(parent.HasPropertyKey("o" + sep + "p"));
  EXPECT_FALSE(parent.HasChainKey("this::a::b"));
  // A fork that adds nothing keeps borrowing; an empty record has no sets
  // to borrow at all.
  MemberGuardRecord idle = parent.Fork();
  EXPECT_TRUE(idle.MethodKeysBorrowed());
  EXPECT_FALSE(idle.PropertyKeysBorrowed());
  EXPECT_FALSE(idle.HasPropertyKey("o" + sep + "p"));
}

TEST(FunctionGuardsTest, RecognizesOneNegationOnly) {
  struct Case {
    const char* cond;
    const char* name;
    bool negated;
  };
  const Case cases[] = {
      {"function_exists('Foo')", "foo", false}, {"(!(function_exists('a\\\\B')))", "b", true},
      {"!!function_exists('f')", "", false},    {"function_exists()", "", false},
      {"is_callable('f')", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cond);
    const auto file = test::ParseForTest(std::string("<?php ") + c.cond + ";");
    const auto* stmt =
        ast::Cast<ast::StmtExpression>(ast::Cast<ast::Root>(file->root)->Statements[0]);
    const FunctionGuard g = RecognizeFunctionGuard(stmt->Expr);
    EXPECT_EQ(g.name, c.name);
    EXPECT_EQ(g.found, *c.name != '\0');
    EXPECT_EQ(g.negated, c.negated);
  }
}

TEST(GuardsTest, AbsentRootAndEmptyFile) {
  GuardedNodes f, m, p;
  CollectFunctionGuards(nullptr, &f);
  CollectMemberGuards(nullptr, &m, &p);
  const auto file = test::ParseForTest("");
  CollectFunctionGuards(file->root, &f);
  CollectMemberGuards(file->root, &m, &p);
  EXPECT_TRUE(f.empty() && m.empty() && p.empty());
}

// Nesting deeper than the walks follow ends their descent, not the thread's
// stack: the guarded node near the top is marked at any depth, and the one
// at the bottom of nesting within the limit too.
TEST(GuardsTest, DeepNesting) {
  const auto nest = [](std::string_view open, std::string_view close, int n,
                       std::string_view inner) {
    std::string out;
    for (int i = 0; i < n; ++i) out += open;
    out += inner;
    for (int i = 0; i < n; ++i) out += close;
    return out;
  };
  struct Shape {
    std::string label;
    std::string open, close, inner, after;
    bool member;  // guarded by isset($o->p), else by function_exists('f')
  };
  const std::vector<Shape> shapes = {
      {"array", "[", "]", "f()", ";", false},
      {"calls", "g(", ")", "f()", ";", false},
      {"blocks", "{ ", " }", "f();", "", false},
      {"ifs", "if ($c) { ", " }", "f();", "", false},
      {"property in array", "[", "]", "$o->p", ";", true},
      {"property in ifs", "if ($c) { ", " }", "$o->p;", "", true},
  };
  for (const Shape& shape : shapes) {
    for (const int n : {300, 100000}) {
      SCOPED_TRACE(shape.label + " " + std::to_string(n));
      const std::string top = shape.member ? "$o->p;" : "f();";
      const std::string code =
          std::string(shape.member ? "if (isset($o->p)) { " : "if (function_exists('f')) { ") +
          top + " " + nest(shape.open, shape.close, n, shape.inner) + shape.after + " }";
      const auto file = test::ParseForTest("<?php " + code);
      ASSERT_EQ(test::ErrorText(*file), "");
      Result r;
      Collect(*file, &r);
      const size_t want = n < 1000 ? 2 : 1;
      // The member walk also marks the guard's own isset read.
      EXPECT_EQ(shape.member ? r.properties.size() : r.functions.size(),
                shape.member ? want + 1 : want);
    }
  }
  // Each closure is a scope of a walk of its own; those nested past the
  // limit are not reached.
  const int closures = 100000;
  const auto file =
      test::ParseForTest("<?php " + nest("$g = function () { if (function_exists('f')) { f(); ",
                                         " } };", closures, ""));
  Result r;
  Collect(*file, &r);
  EXPECT_GT(r.functions.size(), 100u);
  EXPECT_LT(r.functions.size(), static_cast<size_t>(closures));
}

// The one-pass finder of the guard walks agrees with the plain search: both
// cases, words across every 8-byte boundary and at either end, bytes that
// fold onto an anchor without being one (0x1F, 0x7F), repeated words.
TEST(GuardsTest, WordSpansFindEveryFoldedWord) {
  constexpr std::string_view kWords[] = {"isset",         "empty",           "unset",   "??",
                                         "method_exists", "property_exists", "_exists", "isset"};
  const std::string tail =
      "ISSET($a) ?? Empty(\x1f?\x7f_exists) unSet Property_Exists(m) "
      "iss\xc3\xa9t ?\x3f method_exists(\"x\") isse";
  std::vector<int32_t> starts;
  for (size_t pad = 0; pad <= 9; ++pad) {
    const std::string text = std::string(pad, ' ') + tail + std::string(pad % 3, '?');
    guards::WordSpans spans(text, kWords, &starts);
    EXPECT_EQ(starts, testing::FoldedWordStarts(text, kWords)) << pad;
  }
  guards::WordSpans none("no guard words here at all", kWords, &starts);
  EXPECT_TRUE(none.None());
}

}  // namespace
}  // namespace phpq::infer
