/*
 * Checks what the flow scope records while walking a tree, and the containers and helpers it is
 * built from. Most tests build a scope from a marked PHP snippet, pick a frame and look at its
 * variable records directly, while the queries confirm the visible effect. The helpers that exist
 * for speed, such as the restricted tag index and the kept assigned names, are held against a
 * plain walk that must give equal answers. Large inputs and repeated clearing cover growth, deep
 * nesting and reuse of pooled memory.
 */
#include "infer/flow_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/nodes.h"
#include "flow_test_helpers.h"
#include "infer/branch_analysis.h"
#include "infer/doc_var_tags.h"
#include "infer/subtree_walk.h"
#include "parsecache/parse_text.h"

namespace phpq::infer {
namespace {

using testing::BuildFlow;
using testing::Describe;
using testing::Expect;

// Returns the nth frame of a kind, counted from 0 in the order of `Frames`, or null if there are
// fewer. The count goes down on frames of that kind alone, because `&&` skips `nth--` for the
// others. With nth = 1, the first match lowers it to 0 and the second is returned.
const ScopeFrame* FrameOfKind(const FlowScope* s, ScopeKind kind, int nth = 0) {
  for (const ScopeFrame* f : s->Frames) {
    if (f->Kind == kind && nth-- == 0) return f;
  }
  return nullptr;
}

// A captured variable is one record reached from several frames, so a read inside a closure counts
// for the function outside without any copying back.
TEST(FlowScopeTest, CapturedRecordsAreShared) {
  auto flow = BuildFlow(
      "function f() { $a = 1; $g = fn() => $a; $h = function () use ($a) { return $a; }; }");
  const FlowScope* s = flow.scope.get();
  const ScopeFrame* fn = FrameOfKind(s, ScopeKind::kFunction);
  const ScopeFrame* arrow = FrameOfKind(s, ScopeKind::kArrowFunction);
  const ScopeFrame* closure = FrameOfKind(s, ScopeKind::kClosure);
  ASSERT_TRUE(fn && arrow && closure);
  // Compares pointers, not contents: equal but separate records would fail here.
  EXPECT_EQ(arrow->Vars.Get("a"), fn->Vars.Get("a"));
  EXPECT_EQ(closure->Vars.Get("a"), fn->Vars.Get("a"));
  // The four are the assignment, the read in the arrow function, the name in the `use` clause and
  // the read in the closure.
  EXPECT_EQ(fn->Vars.Get("a")->Occurrences.size(), 4u);
  EXPECT_EQ(arrow->Parent, fn);
  // The file frame is at depth 0 and the function at 1, which puts the arrow function at 2.
  EXPECT_EQ(arrow->Depth, 2);
}

// Names of every length the hash reads differently, names that differ in
// one byte only, a table grown past its first size and both ways of
// clearing it: each name finds its own record and no other.
TEST(FlowScopeTest, VarMapFindsEachNameOnly) {
  std::vector<std::string> names = {"",
                                    "a",
                                    "b",
                                    "ab",
                                    "ba",
                                    "abc",
                                    "abd",
                                    "abcd",
                                    "abce",
                                    "abcdefg",
                                    "abcdefh",
                                    "abcdefgh",
                                    "abcdefgi",
                                    "bbcdefgh",
                                    "abcdefghi",
                                    "abcdefghijklmnop",
                                    "abcdefghijklmnoq",
                                    "bbcdefghijklmnop"};
  for (int i = 0; i < 300; ++i) names.push_back("v" + std::to_string(i));
  // Each state's address serves as the identity of the name at the same index. Both vectors have
  // their full size before the first Add, so no address moves while the map refers to it.
  std::vector<VarState> states(names.size());
  VarMap map;
  for (int round = 0; round < 3; ++round) {
    // Round 1 refills a table grown by round 0; round 2 puts a few names
    // into it, then clears them one by one.
    const size_t count = round == 2 ? 5 : names.size();
    for (size_t i = 0; i < count; ++i) map.Add(names[i], &states[i]);
    // Adding a present name must neither replace its record nor add an entry: Len stays at
    // `count`, and the lookup of names[0] below still gives states[0].
    map.Add(names[0], &states[1]);  // already there: kept
    ASSERT_EQ(map.Len(), static_cast<int64_t>(count));
    for (size_t i = 0; i < names.size(); ++i) {
      // In round 2 only the first five names are present. The other 313 were in the table in
      // earlier rounds and must not be found again.
      EXPECT_EQ(map.Get(names[i]), i < count ? &states[i] : nullptr) << round << " " << names[i];
    }
    // Never added, yet it shares its first 16 bytes with a name that was, so a comparison that
    // ignored length would find it.
    EXPECT_EQ(map.Get("abcdefghijklmnopq"), nullptr);
    EXPECT_EQ(map.Get("c"), nullptr);
    ASSERT_EQ(map.Entries().size(), count);
    // Entries keep the order in which names were added, whatever their place in the table.
    EXPECT_EQ(map.Entries()[2].name, "b");
    map.Clear();
    EXPECT_EQ(map.Len(), 0);
    // Len alone could be reset while old slots still answered, so each name is looked up again
    // after the clear.
    for (const std::string& n : names) EXPECT_EQ(map.Get(n), nullptr) << round << " " << n;
  }
}

// Frames come in source order and methods are of kind kFunction too, hence the indexes: m, n, x,
// f, g are functions 0 to 4. Closures are numbered across the whole file: 0 and 1 in m, 2 in f.
TEST(FlowScopeTest, FrameFlags) {
  auto flow = BuildFlow(
      "class A { function m() { $c = function () {}; $s = static function () {}; } "
      "static function n() { $c = fn() => 1; } abstract function x(); }"
      "function f() { $c = function () {}; EXTRACT($a); } function g() { Foo\\extract($a); $$v; }");
  const FlowScope* s = flow.scope.get();
  const ScopeFrame* m = FrameOfKind(s, ScopeKind::kFunction, 0);
  const ScopeFrame* n = FrameOfKind(s, ScopeKind::kFunction, 1);
  const ScopeFrame* x = FrameOfKind(s, ScopeKind::kFunction, 2);
  const ScopeFrame* f = FrameOfKind(s, ScopeKind::kFunction, 3);
  const ScopeFrame* g = FrameOfKind(s, ScopeKind::kFunction, 4);
  ASSERT_TRUE(m && n && x && f && g);
  EXPECT_TRUE(m->HasThis);
  // A closure takes `$this` from the method around it unless it is declared static. Inside a
  // static method or a plain function there is none to take.
  EXPECT_TRUE(FrameOfKind(s, ScopeKind::kClosure, 0)->HasThis);
  EXPECT_FALSE(FrameOfKind(s, ScopeKind::kClosure, 1)->HasThis);
  EXPECT_FALSE(n->HasThis);
  EXPECT_FALSE(FrameOfKind(s, ScopeKind::kArrowFunction)->HasThis);
  // An abstract method still gets a frame, flagged as having no body.
  EXPECT_TRUE(x->NoBody);
  EXPECT_FALSE(m->NoBody);
  EXPECT_FALSE(f->HasThis);
  EXPECT_FALSE(FrameOfKind(s, ScopeKind::kClosure, 2)->HasThis);
  // Function names ignore case in PHP, so `EXTRACT` counts. The qualified `Foo\extract` in g is
  // another function and must not set the flag.
  EXPECT_TRUE(f->DynamicCall);
  EXPECT_FALSE(g->DynamicCall);
  EXPECT_TRUE(g->VariableVariable);
  EXPECT_EQ(s->Frames.front()->Kind, ScopeKind::kFile);
}

// Separates what assigns a variable from what merely looks like it. A static property and a
// property declaration are written with `$` but create no variable record.
TEST(FlowScopeTest, WritesAndNonVariables) {
  auto flow = BuildFlow(
      "function f() { Foo::$bar = 1; ^$a[] = 1; ^$b['k']['j'] = 2; $o->p = 3; [$l, [$m]] = g(); }"
      "class C { public $prop = 1; }");
  const FlowScope* s = flow.scope.get();
  const ScopeFrame* fn = FrameOfKind(s, ScopeKind::kFunction);
  EXPECT_EQ(fn->Vars.Get("bar"), nullptr);
  EXPECT_EQ(s->Frames.front()->Vars.Get("prop"), nullptr);
  const VarState* a = fn->Vars.Get("a");
  ASSERT_NE(a, nullptr);
  // `$a[] = 1` changes an element, so it goes to the element writes and leaves the definitions
  // empty.
  EXPECT_TRUE(a->Definitions.empty());
  ASSERT_EQ(a->ElementWrites.size(), 1u);
  // The place starts at the `$` of the base variable, also for the nested `$b['k']['j']`.
  EXPECT_EQ(a->ElementWrites[0].StartPos, flow.marked.at[0]);
  EXPECT_EQ(fn->Vars.Get("b")->ElementWrites[0].StartPos, flow.marked.at[1]);
  // Unlike an element write, assigning to a property of `$o` is kept as a definition of `$o`.
  EXPECT_EQ(fn->Vars.Get("o")->Definitions.size(), 1u);
  EXPECT_EQ(fn->Vars.Get("l")->Definitions.size(), 1u);
  // Destructuring defines the names at each level of the pattern, here one level further in than
  // `$l`.
  EXPECT_EQ(fn->Vars.Get("m")->Definitions.size(), 1u);
  // Only an `@var` annotation marks a variable as declared; an ordinary assignment does not.
  EXPECT_FALSE(fn->Vars.Get("m")->Declared);
}

TEST(FlowScopeTest, GuardedReads) {
  struct Case {
    const char* code;  // `^` before each read that must be guarded
    // Counts the occurrences of `$x` that are not guarded. The marks show that guarding reaches
    // far enough, and this number shows that it does not reach too far.
    size_t unguarded_reads;
  };
  const Case cases[] = {
      {"isset(^$x);", 0},
      {"empty(^$x);", 0},
      {"isset(^$x) && ^$x > 1;", 0},
      {"isset(^$x) ? ^$x : 0;", 0},
      {"!empty(^$x) && ^$x;", 0},
      {"if (isset(^$x)) { f(^$x); } elseif (1) { f($x); } else { f($x); }", 2},
      {"isset(^$x) || $x;", 1},
      {"^$x ?? 1;", 0},
      // Along a chain each operand is guarded by every operand before it,
      // through `and`, brackets and nested chains, but not past an ||.
      {"$x && $y && isset(^$x) && f(^$x) && ^$x;", 1},
      {"$y && isset(^$x) and $z && (^$x || g()) and h(^$x);", 0},
      {"($y && isset(^$x)) && ^$x && (isset($z) && ^$x);", 0},
      {"(isset(^$x) || $y) && $x && (isset(^$x) && ^$x) && ^$x;", 1},
      {"$a = isset(^$x) && ^$x; $b = $x && isset(^$x);", 1},
      {"isset(^$x) && ($x = 1) && ^$x ? ^$x : $x;", 1},
  };
  for (const Case& c : cases) {
    auto flow = BuildFlow(c.code);
    const FlowScope* s = flow.scope.get();
    for (int32_t at : flow.marked.at) EXPECT_TRUE(s->GuardedReads.Contains(at)) << c.code;
    const VarState* x = s->Frames.front()->Vars.Get("x");
    ASSERT_NE(x, nullptr) << c.code;
    size_t unguarded = 0;
    // The negated test is a bool, so each unguarded occurrence adds 1 and each guarded one 0.
    for (const Position& p : x->Occurrences) unguarded += !s->GuardedReads.Contains(p.StartPos);
    EXPECT_EQ(unguarded, c.unguarded_reads) << c.code;
  }
}

// A variable defined many times keeps each place once, in walk order, as
// it does when defined a few times: the lists of a run of n copies of one
// piece of code are n copies of the lists of one piece, shifted.
TEST(FlowScopeTest, ManyDefinitionsOfOneVariable) {
  // One piece defines `$x` through an annotation, assignment, foreach, nested destructuring, an
  // assignment inside an index and `.=`, so several kinds of definition meet in a single list.
  const std::string piece =
      "/** @var int $x */ $x = f(); foreach ($xs as $k => $x) {} [$x, [$y, $x]] = h(); "
      "$x[f($x = 1)] = 2; $c['k'] = $c[0] = 1; /* @var $x Foo */ $x .= 'a';\n";
  // The places of the lists; the first comment's, which runs to the end of
  // the file, is left out.
  const auto lists = [&](const testing::Flow& flow, std::string_view name) {
    // Returns two flat lists, the definitions and then the element writes, each as start, end,
    // start, end. Plain offsets can be shifted by adding to them, which is how the wanted lists
    // are made.
    const VarState* v = flow.scope->Frames.front()->Vars.Get(name);
    EXPECT_NE(v, nullptr);
    std::vector<std::vector<int32_t>> out;
    for (const auto* list : {&v->Definitions, &v->ElementWrites}) {
      out.emplace_back();
      for (const Position& p : *list) {
        if (p.EndPos >= static_cast<int32_t>(flow.marked.code.size())) continue;
        out.back().push_back(p.StartPos);
        out.back().push_back(p.EndPos);
      }
    }
    return out;
  };
  // Both texts end with this statement, so a place inside a copy ends before the text does and the
  // filter on EndPos leaves it in.
  const std::string last = "echo 0;\n";
  const testing::Flow one = BuildFlow(piece + last);
  constexpr int kCopies = 60;
  std::string many;
  for (int i = 0; i < kCopies; ++i) many += piece;
  const testing::Flow copies = BuildFlow(many + last);
  for (const std::string_view name : {"x", "c"}) {
    SCOPED_TRACE(name);
    const auto want_one = lists(one, name);
    const auto got = lists(copies, name);
    for (size_t l = 0; l < got.size(); ++l) {
      std::vector<int32_t> want;
      for (int i = 0; i < kCopies; ++i) {
        // With a piece of n bytes, a place at offset p in the single text is wanted at p, p + n,
        // and so on up to p + 59n. Appending copy by copy also demands walk order, and a duplicate
        // or a lost place would shift the rest.
        for (int32_t at : want_one[l]) want.push_back(at + i * static_cast<int32_t>(piece.size()));
      }
      EXPECT_EQ(got[l], want) << "list " << l;
    }
  }
  // Each place takes two numbers, so more than 8 means at least five definitions in one piece.
  EXPECT_GT(lists(one, "x")[0].size(), 8u);  // more than one place a piece
}

TEST(FlowScopeTest, VarAnnotations) {
  auto named = BuildFlow("function f() { /** @var Foo $x */\n^echo $x; }");
  const ScopeFrame* fn = FrameOfKind(named.scope.get(), ScopeKind::kFunction);
  const VarState* x = fn->Vars.Get("x");
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(x->Declared);
  // The annotation's definition is placed at the start of the statement after the comment, not in
  // the comment. It therefore comes before the read of `$x` in that same statement, and the read
  // is not undefined.
  EXPECT_EQ(x->Definitions.front().StartPos, named.marked.at[0]);
  EXPECT_TRUE(UndefinedInFunctions(named.scope.get()).empty());

  // A tag without a name belongs to the variable that the following statement assigns. Being
  // declared also keeps `$y` from being reported as unused, though nothing reads it.
  auto unnamed = BuildFlow("function f() { /** @var Foo */\n$y = make(); }");
  const VarState* y = FrameOfKind(unnamed.scope.get(), ScopeKind::kFunction)->Vars.Get("y");
  EXPECT_TRUE(y->Declared);
  EXPECT_TRUE(UnusedVariables(unnamed.scope.get()).empty());

  // The second argument makes the build ignore annotations, so the same read of `$x` becomes
  // undefined.
  auto skipped = BuildFlow("function f() { /** @var Foo $x */\necho $x; }", true);
  EXPECT_EQ(UndefinedInFunctions(skipped.scope.get()).size(), 1u);

  std::vector<std::string_view> texts;
  CollectLeadingComments(named.parsed.Statement(), &texts);
  ASSERT_EQ(texts.size(), 1u);
  // The text is the whole comment with its delimiters, which is the form ParseVarTag takes.
  EXPECT_EQ(texts[0], "/** @var Foo $x */");
}

// The tag index built only around the text's `@var`s answers as the one over
// the whole tree: comments of either kind, comments in a row, a tag token
// that opens its statement, "#[" on its own line, `@var` in a string.
TEST(FlowScopeTest, TagIndexAroundVarTags) {
  const char* sources[] = {
      "<?php /** @var Foo $x */ $x = f();",
      "<?php function f() {\n  // @var Foo $x\n  /* more */ # and more\n  $x = g(); }",
      "<?php class A { /** @var Foo */\n#[Attr]\npublic $p; function m() { return $this; } }",
      "<?php $s = '@var */ x'; if ($a) { /* @var Bar $b */ foreach ($l as $b) {} }",
      "<?php f(/** @var int $n */ $n = 1, g());\n/** @var A $z */\n",
  };
  for (const char* source : sources) {
    const std::string text = source;
    auto file = parsecache::ParseText(text);
    internal::TaggedTokenIndex whole(16), around(16);
    internal::TagSpans spans;
    // The same function fills both indexes; the one given the spans looks only around them. Spans
    // are found in the raw text, so an `@var` inside a string may cost a needless look but must
    // not change an answer.
    internal::IndexTaggedTokens(file->root, &whole);
    internal::FindTagSpans(text, &spans);
    internal::IndexTaggedTokens(file->root, &around, &spans);
    // Two empty indexes would agree with each other, so each source must give at least one entry.
    EXPECT_GT(whole.Len(), 0) << source;
    EXPECT_EQ(whole.Len(), around.Len()) << source;
    internal::WalkPreOrder(file->root, [&](const ast::Node* n) {
      EXPECT_EQ(whole.ValueOf(n), around.ValueOf(n)) << source;
      return true;
    });
  }
}

// A tag needs a type, and the variable may stand before or after it or be left out. Spaces inside
// `<...>` belong to the type, text after the name is ignored, and line comments are not read. An
// `@var` with nothing after it is passed over, so a later complete tag in the same comment still
// counts.
TEST(FlowScopeTest, ParseVarTag) {
  struct Case {
    const char* text;
    const char* type;
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"/** @var Foo $x */", "Foo", "x", true},
      {"/** @var $x Foo */", "Foo", "x", true},
      {"/** @var Foo */", "Foo", "", true},
      {"/* @var array<int, string> $map */", "array<int, string>", "map", true},
      {"/**\n * Some text\n * @var Foo|null $item the item\n */", "Foo|null", "item", true},
      {"// @var int $n", "", "", false},
      {"/** @var */", "", "", false},
      {"/** @var $x */", "", "", false},
      {"/** @return int */", "", "", false},
      {"/**\n * @var\n * @var Bar $b\n */", "Bar", "b", true},
  };
  for (const Case& c : cases) {
    const VarTag tag = ParseVarTag(c.text);
    EXPECT_EQ(tag.found, c.found) << c.text;
    // For a tag that was not found, the type and name carry no promise and are not compared.
    if (!c.found) continue;
    EXPECT_EQ(tag.type_text, c.type) << c.text;
    EXPECT_EQ(tag.name, c.name) << c.text;
  }
}

TEST(FlowScopeTest, EmptyAndDeepTrees) {
  // A null root still gives a usable scope with a file frame at the default position, so queries
  // need no special case for it.
  FlowScopeLease empty = BuildFlowScope(nullptr, nullptr, false);
  ASSERT_EQ(empty->Frames.size(), 1u);
  EXPECT_EQ(empty->Frames.front()->Pos, Position{});
  EXPECT_TRUE(UndefinedAtFileLevel(empty.get()).empty());

  // Concatenation groups to the left, so this expression nests 100,000 levels deep. A walk that
  // used a call frame for each level could run out of stack.
  std::string code = "function f() { return $a";
  for (int i = 0; i < 100000; ++i) code += " . $a";
  code += "; }";
  auto deep = BuildFlow(code);
  // One read directly after `return` and one from each of the 100,000 repetitions; each read is a
  // finding of its own.
  EXPECT_EQ(UndefinedInFunctions(deep.scope.get()).size(), 100001u);
  EXPECT_TRUE(MaybeUndefinedReads(deep.scope.get()).empty());
}

// A lease can be turned into a shared pointer, and the scope must then go back to the pool once,
// when the last owner lets go.
TEST(FlowScopeTest, SharedHolderReleasesOnce) {
  auto parsed = testing::Parse("function f() { $a = 1; $g = fn() => $a . $b; }");
  std::shared_ptr<const FlowScope> shared = BuildFlowScope(parsed.root(), nullptr, false);
  std::shared_ptr<const FlowScope> second = shared;
  // `$a` is read inside the arrow function and so counts as used.
  EXPECT_EQ(UnusedVariables(second.get()).size(), 1u);  // $g
  shared.reset();
  EXPECT_EQ(UndefinedInFunctions(second.get()).size(), 1u);  // $b, still readable
  second.reset();
  // The pooled record comes back clean.
  auto again = BuildFlowScope(nullptr, nullptr, false);
  EXPECT_EQ(again->Frames.size(), 1u);
  // Along with the frames, the branch records of the previous file must be gone.
  EXPECT_TRUE(again->BranchAssigns.empty());
}

// Names keep their first-added order and counts whether the set is still a
// list or has grown its index, and a cleared set, small or large, holds
// none of them.
TEST(FlowScopeTest, NameSetAtAnySize) {
  // Makes 41 texts, so that texts[size] is a name not yet added even when size is 40.
  std::vector<std::string> texts;
  for (int i = 0; i <= 40; ++i) texts.push_back("n" + std::to_string(i));
  NameSet set;
  // The sizes run from small to large and back to 2, so the last round uses a set that was large
  // before.
  for (size_t size : {3, 8, 40, 2}) {
    SCOPED_TRACE(size);
    for (size_t i = 0; i < size; ++i) {
      // Add tells whether the name was new, so the second Add below must return false; it must
      // also leave the count alone.
      EXPECT_TRUE(set.Add(texts[i]));
      set.Increment(texts[i]);
      // Names at even indexes are counted twice and those at odd ones once: n0 ends at 2, n1 at 1.
      if (i % 2 == 0) set.Increment(texts[i]);
      EXPECT_FALSE(set.Add(texts[i]));
    }
    ASSERT_EQ(set.Names().size(), size);
    for (size_t i = 0; i < size; ++i) {
      EXPECT_EQ(set.Names()[i], texts[i]);
      EXPECT_TRUE(set.Contains(texts[i]));
      EXPECT_EQ(set.Count(texts[i]), i % 2 == 0 ? 2 : 1);
    }
    // In the last round this is n2, which earlier rounds had added, so a name that survived Clear
    // would be seen here.
    EXPECT_FALSE(set.Contains(texts[size]));
    EXPECT_FALSE(set.Contains("N0"));
    EXPECT_EQ(set.Count(texts[size]), 0);
    set.Clear();
    EXPECT_TRUE(set.Empty());
    for (const std::string& t : texts) EXPECT_FALSE(set.Contains(t));
  }
  // Counting a name that was never added starts it at 0 and makes it 1.
  set.Increment("new");
  EXPECT_EQ(set.Count("new"), 1);
}

// The reference answer: a fresh set filled by walking the whole subtree. The set is gone by the
// time the caller compares, so the returned views must not point into it.
std::vector<std::string_view> PlainAssigned(const ast::Node* n) {
  NameSet set;
  CollectAssignedNames(n, &set);
  return set.Names();
}
// The result set is fresh on each call while `assigned` is the caller's, so what it kept for one
// node can serve the next.
std::vector<std::string_view> KeptAssigned(internal::AssignedNames& assigned, const ast::Node* n) {
  NameSet set;
  assigned.AddTo(n, &set);
  return set.Names();
}

// The kept names of every node equal the plain walk's, names and order, when
// asked outer constructs first (as the scope walk asks) and inner ones first.
TEST(FlowScopeTest, AssignedNamesMatchThePlainWalk) {
  // The snippet puts assignments in conditions, loops, catch and finally, match arms, ternaries
  // and array indexes. Those inside the closure and the arrow function belong to their own frames.
  auto nested = testing::Parse(R"php(
function f($c) {
  if ($c) { $a = 1; if ($d = $c) { [$b, [$e]] = g(); } elseif ($c && ($f = 2)) { $a = $z = 3; }
    else { foreach ($c as $k => $v) { while ($w = next($c)) { $x[$y = 1] = 2; } } } }
  for ($i = 0; $i < 3; $i++) { try { $t = 1; } catch (E $ex) { $u = 2; switch ($u) {
    case 1: $s = 1; break; default: $s = $c ? ($q = 1) : ($r = 2); } } finally { $h = 4; } }
  $m = match ($c) { 1 => $n = 1, default => $o = function () { $inner = 1; } };
  $p = ($c || $l = 5) and ($j = fn() => $arrow = 1);
})php");
  std::vector<const ast::Node*> nodes;
  internal::WalkPreOrder(nested.root(), [&](const ast::Node* n) {
    nodes.push_back(n);
    return true;
  });
  internal::AssignedNames assigned;
  for (bool outer_first : {true, false}) {
    // Clearing between the passes makes the second one build its names anew instead of reading
    // what the first one kept.
    assigned.Clear();
    for (size_t i = 0; i < nodes.size(); ++i) {
      // In pre-order a node comes before its descendants, so reading the list backwards asks the
      // inner nodes first.
      const ast::Node* n = outer_first ? nodes[i] : nodes[nodes.size() - 1 - i];
      EXPECT_EQ(KeptAssigned(assigned, n), PlainAssigned(n)) << i;
    }
  }
  // A null node, such as an absent else branch, adds no names.
  EXPECT_EQ(KeptAssigned(assigned, nullptr), std::vector<std::string_view>{});

  // Deep nesting: the same names, without a walk per level.
  std::string code = "function g() { ";
  // The names cycle through v0 to v6, so the set for a body stays at seven names at most however
  // deep the nesting goes.
  for (int i = 0; i < 2000; ++i) code += "if ($c) { $v" + std::to_string(i % 7) + " = 1; ";
  code += std::string(2000, '}') + " }";
  auto deep = testing::Parse(code);
  assigned.Clear();
  int checked = 0;
  internal::WalkPreOrder(deep.root(), [&](const ast::Node* n) {
    // The counter advances on if statements alone, because `&&` stops before it for other nodes.
    // Comparing at 0, 97, 194 and so on up to 1940 gives 21 plain walks; one at each of the 2000
    // levels would take time quadratic in the depth.
    if (const auto* s = ast::As<ast::StmtIf>(n); s != nullptr && checked++ % 97 == 0) {
      EXPECT_EQ(KeptAssigned(assigned, s->Stmt), PlainAssigned(s->Stmt));
    }
    return true;
  });
  // Shows that the walk really went down the nesting, since a walk that stopped early would
  // compare little and still pass.
  EXPECT_GT(checked, 1000);
}

}  // namespace
}  // namespace phpq::infer
