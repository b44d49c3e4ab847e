/*
 * Tests the graph that maps source ranges and variable bindings to types. Some tests fill the
 * vertex and binding lists by hand to pin down which entry answers a query; others build a graph
 * from parsed PHP and compare whole graphs as text. Queries take offsets or nodes, and an absent
 * type is kept apart from the type unknown. Return types are cached on first request, so the lists
 * must be complete before that.
 */
#include "infer/type_graph.h"

#include <gtest/gtest.h>

#include <string>

#include "annotations.h"
#include "ast/nodes.h"
#include "infer/infer_context.h"
#include "infer/subtree_walk.h"
#include "parse_helpers.h"
#include "parsecache/parse_text.h"
#include "symbols/decl_parts.h"
#include "types/type_text.h"

namespace phpq::infer {
namespace {

using types::ParseTypeText;

Type T(std::string_view text) { return ParseTypeText(text); }
// An absent type prints differently from the type unknown, since many checks here turn on that
// difference.
std::string S(const Type& t) { return t ? t.TypeString() : "<absent>"; }

// The first node of the kind in pre-order.
const ast::Node* Find(const ast::Node* root, ast::NodeType kind, int nth = 0) {
  const ast::Node* found = nullptr;
  internal::WalkPreOrder(root, [&](const ast::Node* n) {
    // nth falls only on a node of the right kind: with nth 1, the first match lowers it to 0 and
    // the second is taken. Too few matches give null.
    if (found == nullptr && n->node_type == kind && nth-- == 0) found = n;
    return found == nullptr;
  });
  return found;
}

// The rows fix the order of answers: a typed binding whose name covers the offset, the innermost
// vertex, a preceding binding, and last whatever mixed or unknown entry is left. A binding at 10
// covers offset 11 but not 25.
TEST(TypeGraphTest, VarTypeAtExPrecedence) {
  struct Case {
    const char* what;
    std::vector<VarBinding> bindings;
    std::vector<TypeVertex> vertices;
    int32_t offset;
    std::string want;
    // Stays true for a type of mixed or unknown; it is false only when no entry with a type
    // applies.
    bool found;
    // Comes from the covering binding even if a vertex supplies the type: a by-reference mixed
    // binding at 10 and a Foo vertex over 9 to 13 give Foo with by_ref true at offset 11.
    bool by_ref;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}, 5, "<absent>", false, false},
      {"covering binding wins",
       {{"x", 10, T("int")}, {"x", 20, T("string"), true}},
       {{0, 40, T("Foo")}},
       21,
       "string",
       true,
       true},
      {"cursor inside a later name",
       {{"x", 10, T("int")}, {"x", 20, T("string")}},
       {},
       22,
       "string",
       true,
       false},
      {"past the covering range: innermost vertex",
       {{"x", 10, T("int")}},
       {{0, 40, T("Foo")}, {12, 30, T("Bar")}},
       25,
       "Bar",
       true,
       false},
      {"preceding binding when no vertex", {{"x", 10, T("int")}}, {}, 25, "int", true, false},
      {"mixed covering yields to vertex",
       {{"x", 10, T("mixed"), true}},
       {{9, 13, T("Foo")}},
       11,
       "Foo",
       true,
       true},
      {"unknown-like everywhere: covering binding",
       {{"x", 10, T("mixed")}},
       {{9, 13, types::UnknownValue()}},
       11,
       "mixed",
       true,
       false},
      {"only an unknown vertex", {}, {{0, 40, types::UnknownValue()}}, 11, "unknown", true, false},
      {"$-prefixed, other case", {{"$X", 10, T("int")}}, {}, 11, "int", true, false},
      {"absent binding type ignored", {{"x", 10, Type()}}, {}, 11, "<absent>", false, false},
      {"later of equal positions",
       {{"x", 10, T("int")}, {"x", 10, T("float")}},
       {},
       11,
       "float",
       true,
       false},
      {"later of equal vertex spans",
       {},
       {{0, 10, T("int")}, {0, 10, T("float")}},
       5,
       "float",
       true,
       false},
  };
  for (const Case& c : cases) {
    TypeGraph g(8, 8);
    g.MutableBindings() = c.bindings;
    g.MutableVertices() = c.vertices;
    VarTypeResult r = g.VarTypeAtEx("x", c.offset);
    EXPECT_EQ(S(r.type), c.want) << c.what;
    EXPECT_EQ(r.found, c.found) << c.what;
    EXPECT_EQ(r.by_ref, c.by_ref) << c.what;
  }
  EXPECT_FALSE(VarTypeAtEx(nullptr, "x", 1).found);
}

TEST(TypeGraphTest, MaybeUndefinedReadAnswersUnknown) {
  auto p = testing::Parse("function f($c) { if ($c) { $x = 1; } echo $x; }");
  // The last `$x` is the one echoed, which is reached without a value when $c is false.
  const int32_t read = static_cast<int32_t>(p.file->text->rfind("$x"));
  FlowScopeLease flow = BuildFlowScope(p.root(), nullptr, false);
  TypeGraph g(8, 8);
  g.SetFlow(*flow);
  // This vertex would answer int by itself; the flow's finding overrides it, and the result still
  // counts as found.
  g.MutableVertices().push_back({read, read + 2, T("int")});
  VarTypeResult r = g.VarTypeAtEx("x", read + 1);
  EXPECT_EQ(S(r.type), "unknown");
  EXPECT_TRUE(r.found);
  // A typed binding at the read takes the finding back.
  g.MutableBindings().push_back({"x", read, T("int")});
  EXPECT_EQ(S(g.VarTypeAtEx("x", read + 1).type), "int");
  EXPECT_FALSE(g.IsMaybeUndefinedAt("x", read + 1));
}

// A graph built with the caller's flow scope is the graph built with its own:
// the same vertices, bindings and maybe-undefined reads.
TEST(TypeGraphTest, PrebuiltFlowScopeGivesTheSameGraph) {
  auto p = testing::Parse(
      "function f($c) { if ($c) { $x = make(); } return $x; }\n"
      "$y = [1, 2];\nforeach ($y as $k => $v) { $z = $v + 1; }\necho $z;");
  auto own = BuildTypeGraph("x.php", p.root(), nullptr, false);
  FlowScopeLease flow = BuildFlowScope(p.root(), nullptr, false);
  auto given = BuildTypeGraph("x.php", p.root(), nullptr, false, *flow);
  // Spells out each entry with its position in list order, so a missing, extra or reordered entry
  // makes the strings differ.
  const auto text = [](const TypeGraph& g) {
    std::string out;
    for (const TypeVertex& v : g.Vertices()) {
      out += std::to_string(v.Start) + "-" + std::to_string(v.End) + ":" + S(v.type) + " ";
    }
    for (const VarBinding& b : g.VarBindings()) {
      out += std::string(b.Name) + "@" + std::to_string(b.Pos) + ":" + S(b.type) +
             (b.ByRef ? "&" : "") + " ";
    }
    return out;
  };
  // Two empty graphs would also compare equal.
  EXPECT_FALSE(own->Vertices().empty());
  EXPECT_EQ(text(*given), text(*own));
  // Skips the word return, the space and the dollar sign, 8 characters in all, so the offset
  // points at the x of the name.
  const int32_t read = static_cast<int32_t>(p.file->text->find("return $x") + 8);
  EXPECT_TRUE(own->IsMaybeUndefinedAt("x", read));
  EXPECT_TRUE(given->IsMaybeUndefinedAt("x", read));
  EXPECT_EQ(S(given->VarTypeAtEx("x", read).type), S(own->VarTypeAtEx("x", read).type));
}

// `$this` in a method or closure is its own class's type, also after a
// nested anonymous class and in a second class of the same name in another
// namespace.
TEST(TypeGraphTest, ThisIsTheEnclosingClassInEveryMethod) {
  auto p = testing::Parse(
      "namespace A { class C { function f() { $o = new class { function g() { $this; } };"
      " $k = function () { $this; }; $this; } function h() { $this; } } }\n"
      "namespace B { class C { function f() { $this; } } class D { function f() { $this; } } }");
  auto g = BuildTypeGraph("x.php", p.root(), nullptr, false);
  std::string seen;
  for (const VarBinding& b : g->VarBindings()) {
    if (b.Name == std::string_view("this")) seen += S(b.type) + " ";
  }
  // The generated name depends on the offset of the class keyword and on the path, so the path
  // must be the one given to BuildTypeGraph. Searching for `class {` passes over the named
  // classes, whose name stands before the brace.
  const std::string anonymous =
      symbols::AnonymousClassName(static_cast<int32_t>(p.file->text->find("class {")), "x.php");
  // The twelve entries match six function bodies plus six `$this` reads. In A the order is the
  // start of f, g twice for the anonymous class, the closure twice, the read at the end of f, and
  // h twice.
  EXPECT_EQ(seen, "A\\C " + anonymous + " " + anonymous +
                      " A\\C A\\C A\\C A\\C A\\C B\\C B\\C B\\D B\\D ");
}

// The `@var` comments apply alike whether the build takes over the tag index
// its flow scope's walk left on the thread or has to index the tree itself
// (another walk ran since, or the walk skipped the comments).
TEST(TypeGraphTest, VarTagsApplyWithOrWithoutTheWalksTagIndex) {
  auto p = testing::Parse(
      "/** @var \\Foo $a */\n$a = make();\nfunction f() {\n  /** @var \\Bar $b */\n"
      "  $b = make();\n  foreach (g() as $row) { /** @var \\Baz */ $c = $row; }\n  return $b;\n}");
  auto other = testing::Parse("/** @var int $n */ $n = 1;");
  const auto text = [](const TypeGraph& g) {
    std::string out;
    for (const TypeVertex& v : g.Vertices()) out += std::to_string(v.Start) + ":" + S(v.type) + " ";
    for (const VarBinding& b : g.VarBindings())
      out += std::string(b.Name) + "@" + std::to_string(b.Pos) + ":" + S(b.type) + " ";
    return out;
  };
  // No flow scope is passed here, so the build makes its own; this text is the reference for both
  // blocks below.
  const std::string taken = text(*BuildTypeGraph("x.php", p.root(), nullptr, false));
  // Shows that the tags took effect; without this, texts that all lack them would still be equal.
  EXPECT_NE(taken.find(":Bar"), std::string::npos) << taken;
  EXPECT_NE(taken.find(":Baz"), std::string::npos) << taken;
  {
    FlowScopeLease flow = BuildFlowScope(p.root(), nullptr, false);
    // Must run after the first walk and before the build, so that the latest tags on the thread
    // are those of the other tree, which holds only an int.
    FlowScopeLease later = BuildFlowScope(other.root(), nullptr, false);
    EXPECT_EQ(text(*BuildTypeGraph("x.php", p.root(), nullptr, false, *flow)), taken);
  }
  {
    // The third argument makes this walk skip the comments, so it has no tags to hand over.
    FlowScopeLease skipped = BuildFlowScope(p.root(), nullptr, true);
    EXPECT_EQ(text(*BuildTypeGraph("x.php", p.root(), nullptr, false, *skipped)), taken);
  }
}

TEST(TypeGraphTest, NodeTypeFallbacks) {
  auto p = testing::Parse("$v = foo('s');");
  const ast::Node* var = Find(p.root(), ast::NodeType::ExprVariable);
  const ast::Node* str = Find(p.root(), ast::NodeType::ScalarString);
  const ast::Node* call = Find(p.root(), ast::NodeType::ExprFunctionCall);
  ASSERT_TRUE(var && str && call);
  {
    TypeGraph g(8, 8);
    g.MutableVertices().push_back(
        {var->Position.StartPos, var->Position.EndPos, types::UnknownValue()});
    // Only an unknown vertex: absent from TypeOfVertex, unknown from LookupNodeType.
    EXPECT_EQ(S(g.TypeOfVertex(var)), "<absent>");
    EXPECT_EQ(S(g.LookupNodeType(var)), "unknown");
    EXPECT_EQ(S(g.LookupNodeTypeOrNil(str)), "<absent>");
    EXPECT_EQ(S(g.LookupNodeType(str)), "unknown");
  }
  {
    TypeGraph g(8, 8);
    g.MutableVertices().push_back({call->Position.StartPos, call->Position.EndPos, T("Foo")});
    // The string has no vertex of its own (lean builds): the enclosing call answers.
    EXPECT_EQ(S(g.TypeOfVertex(str)), "Foo");
    // Unlike TypeOfVertex, this lookup does not fall back to an enclosing node.
    EXPECT_EQ(S(g.LookupNodeTypeOrNil(str)), "<absent>");
    EXPECT_EQ(S(g.TypeOfVertex(call)), "Foo");
    g.MutableBindings().push_back({"v", var->Position.StartPos, T("int")});
    EXPECT_EQ(S(g.TypeOfVertex(var)), "int");
    EXPECT_EQ(S(g.LookupNodeTypeOrNil(var)), "int");
  }
  TypeGraph g(8, 8);
  EXPECT_EQ(S(g.TypeOfVertex(nullptr)), "<absent>");
  EXPECT_EQ(S(g.ThisType()), "<absent>");
  g.MutableBindings().push_back({"$THIS", 3, types::UnknownValue()});
  g.MutableBindings().push_back({"this", 4, T("App\\A")});
  // The binding of unknown type at 3 does not end the search; the typed one at 4 answers.
  EXPECT_EQ(S(g.ThisType()), "App\\A");
}

TEST(TypeGraphTest, ReturnTypesSkipNestedFunctionsAndAreCached) {
  auto p = testing::Parse(
      "function f() { $g = function () { return 1; }; }\n"
      "function h($a) { if ($a) { return 1; } return; return 'x'; }\n"
      "$c = fn() => 2;");
  const ast::Node* f = Find(p.root(), ast::NodeType::StmtFunction, 0);
  const ast::Node* h = Find(p.root(), ast::NodeType::StmtFunction, 1);
  const ast::Node* closure = Find(p.root(), ast::NodeType::ExprClosure);
  const ast::Node* arrow = Find(p.root(), ast::NodeType::ExprArrowFunction);
  TypeGraph g(8, 8);
  // Only whole-number literals get a type, which leaves 'x' in h without one.
  internal::WalkPreOrder(p.root(), [&](const ast::Node* n) {
    if (n->node_type == ast::NodeType::ScalarLnumber)
      g.MutableVertices().push_back({n->Position.StartPos, n->Position.EndPos, T("int")});
    return true;
  });
  ReturnTypeSet rf = g.ReturnTypesOf(f);
  EXPECT_TRUE(rf.Types.empty());
  EXPECT_FALSE(rf.HasValueReturn);
  // A closure's own returns and an arrow function's expression count.
  const ReturnTypeSet rc = g.ReturnTypesOf(closure);
  EXPECT_TRUE(rc.HasValueReturn);
  ASSERT_EQ(rc.Types.size(), 1u);
  EXPECT_EQ(S(rc.Types[0]), "int");
  const ReturnTypeSet ra = g.ReturnTypesOf(arrow);
  EXPECT_TRUE(ra.HasValueReturn);
  ASSERT_EQ(ra.Types.size(), 1u);
  EXPECT_EQ(S(ra.Types[0]), "int");
  ReturnTypeSet rh = g.ReturnTypesOf(h);
  ASSERT_EQ(rh.Types.size(), 1u);  // 'x' has no vertex and is left out
  EXPECT_EQ(S(rh.Types[0]), "int");
  EXPECT_TRUE(rh.HasValueReturn);
  // A hit is answered from the cache: new vertices change nothing.
  g.MutableVertices().clear();
  // h was asked about before the vertices were cleared; as a first request, this would find no
  // type.
  EXPECT_EQ(g.ReturnTypesOf(h).Types.size(), 1u);
  EXPECT_FALSE(g.ReturnTypesOf(nullptr).HasValueReturn);
}

// The lists grow in the thread's room and the graph gets them at just their
// length, whatever the file's size, build after build.
TEST(TypeGraphTest, ListsHoldJustTheirEntries) {
  EXPECT_EQ(BuildTypeGraph("x.php", nullptr, nullptr, false)->Vertices().capacity(), 0u);
  for (const char* code : {"$a = 1;", "$a = 1;\n$b = [$a, 2];\nforeach ($b as $c) { $d = $c; }"}) {
    for (int32_t end : {2400, 960000}) {
      // Parsed anew for each size because the root's end is overwritten below.
      auto p = testing::Parse(code);
      auto* root = const_cast<ast::Node*>(p.root());
      // Only the recorded end of the file changes, not the code: room sized by that end must not
      // remain in the graph as unused capacity.
      root->Position.EndPos = end;
      auto g = BuildTypeGraph("x.php", root, nullptr, false);
      // An empty list would meet the capacity check trivially.
      ASSERT_GT(g->Vertices().size(), 0u) << code;
      EXPECT_EQ(g->Vertices().capacity(), g->Vertices().size()) << code << " " << end;
      EXPECT_EQ(g->VarBindings().capacity(), g->VarBindings().size()) << code << " " << end;
    }
  }
  // Not a Root node: no vertices, queries answer nothing.
  auto p = testing::Parse("$a = 1;");
  auto g = BuildTypeGraph("x.php", p.Statement(0), nullptr, false);
  EXPECT_TRUE(g->Vertices().empty());
  EXPECT_FALSE(g->VarTypeAtEx("a", 7).found);
}

TEST(TypeGraphTest, LeanModeSkipsNamesAndLiterals) {
  auto p = testing::Parse("foo('s', 1);");
  const ast::Node* str = Find(p.root(), ast::NodeType::ScalarString);
  const ast::Node* call = Find(p.root(), ast::NodeType::ExprFunctionCall);
  for (bool lean : {false, true}) {
    TypeGraph g(8, 8);
    InferContext ctx("x.php", nullptr, &g, lean);
    ctx.RecordVertex(str, T("string"));
    ctx.RecordVertex(call, T("int"));
    ctx.RecordVertex(nullptr, T("int"));
    ctx.RecordVarBinding("", call, T("int"));
    // The null node and the empty name add nothing in either mode. Lean mode also drops the
    // string, leaving the call's vertex alone.
    EXPECT_EQ(g.Vertices().size(), lean ? 1u : 2u);
    EXPECT_TRUE(g.VarBindings().empty());
  }
}

// The pass keeps its graphs without the room the build reserved; the
// answers stay the same.
TEST(TypeGraphTest, ShrinkToFitKeepsTheAnswers) {
  const test::Annotations code("<?php $a = 1;\n$b = 'x';\nreturn $a;\n$end^");
  const int32_t end = code.point("end").offset;
  auto parsed = parsecache::ParseText(code.text());
  auto root = const_cast<ast::Node*>(parsed->root);
  auto built = BuildTypeGraph("x.php", root, nullptr, false);
  auto g = std::const_pointer_cast<TypeGraph>(built);
  const size_t vertices = g->Vertices().size();
  const size_t bindings = g->VarBindings().size();
  ASSERT_GT(vertices, 0u);
  // A built graph already fits its entries exactly, so spare room is added first; without it
  // ShrinkToFit would have nothing to release.
  g->MutableVertices().reserve(vertices + 16);
  g->MutableBindings().reserve(bindings + 16);
  const VarTypeResult before = g->VarTypeAtEx("a", end);
  g->ShrinkToFit();
  EXPECT_EQ(g->Vertices().capacity(), vertices);
  EXPECT_EQ(g->VarBindings().capacity(), bindings);
  const VarTypeResult after = g->VarTypeAtEx("a", end);
  EXPECT_EQ(after.found, before.found);
  EXPECT_EQ(S(after.type), S(before.type));
  // Comparing before with after would also pass if both found nothing; this checks a concrete
  // answer.
  EXPECT_EQ(S(g->VarTypeAtEx("b", end).type), "string");
}

TEST(TypeGraphTest, VertexIndexAnswersAsTheGraphsOwnScans) {
  // Ranges that nest, repeat (the first of an exact range wins, the later
  // of an equal width covering wins), touch, and start below zero or near
  // the end of the offsets, in no order.
  TypeGraph g(0, 0);
  // At offset 13 the range 12 to 14 is the narrowest; at 18 the three copies of 12 to 20 tie and
  // the last copy answers, while Exact returns the first copy.
  const std::pair<int32_t, int32_t> ranges[] = {
      {10, 40}, {12, 20}, {12, 20}, {30, 40}, {0, 100}, {12, 14},        {21, 29},
      {-5, 3},  {40, 40}, {35, 38}, {12, 20}, {0, 100}, {90, 2147483647}};
  for (size_t i = 0; i < std::size(ranges); ++i) {
    g.MutableVertices().push_back(
        {ranges[i].first, ranges[i].second, T(i % 2 == 0 ? "int" : "string")});
  }
  const VertexIndex index(g);
  for (int32_t offset = -8; offset <= 104; ++offset) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(index.InnermostAt(offset), g.InnermostVertexAt(offset));
  }
  const auto first_exact = [&g](int32_t start, int32_t end) -> const TypeVertex* {
    for (const TypeVertex& v : g.Vertices()) {
      if (v.Start == start && v.End == end) return &v;
    }
    return nullptr;
  };
  for (const auto& [start, end] : ranges) {
    // Compares addresses, not types, so picking the wrong one of two equal ranges is noticed even
    // if both hold the same type.
    EXPECT_EQ(index.Exact(start, end), first_exact(start, end));
    // No range here ends one short of another with the same start, so this expects null each time.
    EXPECT_EQ(index.Exact(start, end - 1), first_exact(start, end - 1));
  }
  // The largest 32-bit offset is also the end of the last range; an index that added one to it
  // would overflow.
  EXPECT_EQ(index.InnermostAt(2147483647), g.InnermostVertexAt(2147483647));
}

}  // namespace
}  // namespace phpq::infer
