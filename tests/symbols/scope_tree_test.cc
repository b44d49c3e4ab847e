/*
 * Checks how PHP source becomes a tree of scopes, how a byte offset is mapped to one of them, and
 * how a name is resolved from there outwards. Many tests send annotated source through Build,
 * which parses the text and builds the tree with the given symbols, then look up a marker's offset
 * with ScopeAt and examine Resolve, symbols or imports on the result. Others skip the parser and
 * hand scope nodes to ScopeTreeFromNodes; a tree made that way knows its imports but needs
 * AttachSymbols before declarations can be found. The sorted table under each scope is also tested
 * directly, including the rule that the last value set for a key wins.
 */
#include "symbols/scope_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "annotations.h"
#include "parse_for_test.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/decl_parts.h"

namespace phpq::symbols {
namespace {

constexpr const char* kPath = "/project/src/a.php";

// Keeps the parse result beside the tree built from it, so tests can still read the syntax tree.
// Members are destroyed in reverse order, so the tree goes before the file.
struct Built {
  parsecache::ParsedFilePtr file;
  std::unique_ptr<ScopeTree> tree;
};

Built Build(const test::Annotations& marked, std::vector<SymbolPtr> symbols = {}) {
  Built b;
  b.file = test::ParseForTest(marked.text());
  // EXPECT rather than ASSERT, because the fatal form needs a function returning void. A parse
  // error is therefore recorded as a failure, but the tree is still built.
  EXPECT_EQ(test::ErrorText(*b.file), "");
  b.tree = BuildScopeTree(kPath, b.file->root, symbols);
  return b;
}

// "kind fqcn" of a scope, "none" for null.
std::string Describe(const Scope* s) {
  if (s == nullptr) return "none";
  return std::string(String(s->kind)) + " " + std::string(s->fqcn.view());
}

std::string ScopeAtPoint(const Built& b, const test::Annotations& marked, std::string_view name) {
  return Describe(b.tree->ScopeAt(marked.point(name).offset));
}

// Makes a shared declaration whose place is given by offsets alone; the first two position fields
// are fixed at 1. The tests use the start offset to find the scope a symbol belongs to, so it must
// lie inside the intended range.
SymbolPtr Decl(SymbolKind kind, std::string name, std::string fqcn, int32_t start, int32_t end) {
  Symbol s;
  s.kind = kind;
  s.name = std::move(name);
  s.fqcn = std::move(fqcn);
  s.file = kPath;
  s.pos = base::Position{1, 1, start, end};
  return Share(std::move(s));
}

SymbolPtr Use(std::string alias, std::string fqcn, int32_t start) {
  Symbol s;
  s.kind = SymbolKind::kUse;
  // Copied before alias is moved from on the next line. In the other order the name would be read
  // from a moved-from string.
  s.name = alias;
  s.alias = std::move(alias);
  s.fqcn = std::move(fqcn);
  s.file = kPath;
  s.pos = base::Position{1, 1, start, start + 1};
  return Share(std::move(s));
}

// One source text with several lookups. Each point names a marker of the form $name^ in the
// source, which marks an offset and is not part of the parsed text.
struct AtCase {
  const char* name;
  const char* source;
  // Point name -> expected "kind fqcn".
  std::vector<std::pair<const char*, const char*>> expect;
};

// Covers the range rules: an unbraced namespace runs on to the next one or to the end of the file,
// a braced one is stretched over the gap up to its successor, and a namespace braced inside an
// unbraced one ends at its own brace, so the code after it belongs to the outer one again.
TEST(ScopeTreeTest, ScopeAtOffsets) {
  const AtCase cases[] = {
      {"no declarations", "<?php $a$a^ = 1; echo 2;^", {{"", "file "}}},
      {"two unbraced namespaces",
       "<?php\n$x$x^ = 1;\nnamespace A;\n$y$y^ = 2;\nnamespace B;\n$z$z^ = 3;",
       {{"x", "file "}, {"y", "namespace A"}, {"z", "namespace B"}}},
      {"braced namespaces stretched",
       "<?php\nnamespace A { $a$a^ = 1; }\n$gap^\nnamespace B { $b$b^ = 2; }$end^\n",
       {{"a", "namespace A"},
        {"gap", "namespace A"},
        {"b", "namespace B"},
        {"end", "namespace B"}}},
      {"global braced namespace", "<?php\nnamespace { $a$a^ = 1; }", {{"a", "namespace "}}},
      {"braced inside unbraced",
       "<?php\nnamespace A;\nnamespace B { $b$b^ = 1; }\n$after$after^ = 2;",
       {{"b", "namespace B"}, {"after", "namespace A"}}},
      {"class in function, function in method",
       "<?php\nnamespace N;\nfunction f() { class C { function m() { $in$in^ = 1; "
       "function g() { $g$g^ = 1; } } } }",
       {{"in", "method N\\C::m"}, {"g", "function N\\g"}}},
      {"closures: conditions and headers get none, returns get one",
       "<?php\nfunction f() {\n if (function() { $c$c^ = 1; }) {}\n"
       " foreach ((fn() => $h$h^) as $v) {}\n return function() { $r$r^ = 1; };\n}",
       {{"c", "function f"}, {"h", "function f"}, {"r", "closure "}}},
      {"end offset inclusive",
       "<?php\nclass A { function m() {}^ }\n^$out = 1;",
       {{"", "method A::m"}}},
  };
  for (const AtCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::Annotations marked(c.source);
    Built b = Build(marked);
    for (const auto& [point, want] : c.expect) {
      if (std::string_view(point).empty()) {
        // Unnamed points: the first is checked, any later ones must give root.
        auto points = marked.points();
        EXPECT_EQ(Describe(b.tree->ScopeAt(points.front().offset)), want);
        // In the inclusive-end case the first point sits just past the closing brace of m, equal
        // to its end offset, and still gives the method. The second lies one newline beyond the
        // end of the class, so no declaration covers it.
        for (size_t i = 1; i < points.size(); ++i) {
          EXPECT_EQ(Describe(b.tree->ScopeAt(points[i].offset)), "file ");
        }
      } else {
        EXPECT_EQ(ScopeAtPoint(b, marked, point), want) << point;
      }
    }
  }
}

// Pins the shape of the tree for an anonymous class and a braced namespace that both sit in an
// unbraced namespace, where source order decides the order of the children.
TEST(ScopeTreeTest, TreeShapeAndNames) {
  test::Annotations marked(
      "<?php\nnamespace A;\n$o = new $anon^class { function m() { return 1; } };\n"
      "namespace B { class K {} }\n$after = 1;\n");
  Built b = Build(marked);
  const Scope* root = b.tree->root();
  ASSERT_EQ(root->children.size(), 1u);  // B is braced inside the unbraced A
  const Scope* a = root->children[0];
  EXPECT_EQ(a->kind, ScopeKind::kNamespace);
  EXPECT_EQ(a->depth, 1);
  // The unbraced namespace has no closing brace, so its range is carried to the end of the whole
  // file. That is why the trailing $after statement belongs to A too.
  EXPECT_EQ(a->pos->EndPos, b.file->root->GetPosition()->EndPos);
  ASSERT_EQ(a->children.size(), 2u);
  const Scope* anon = a->children[0];
  // The generated name depends on the path and on the offset of the class keyword, which is where
  // the marker stands, not on the offset of new. The method's qualified name below is built on the
  // same text.
  const std::string anon_name = AnonymousClassName(marked.point("anon").offset, kPath);
  EXPECT_EQ(anon->name, "");
  EXPECT_EQ(anon->fqcn, anon_name);
  ASSERT_EQ(anon->children.size(), 1u);
  EXPECT_EQ(anon->children[0]->fqcn, anon_name + "::m");
  const Scope* braced = a->children[1];
  EXPECT_EQ(braced->fqcn, "B");
  EXPECT_EQ(braced->parent, a);
  EXPECT_LT(braced->pos->EndPos, a->pos->EndPos);  // not stretched
  EXPECT_EQ(braced->children[0]->fqcn, "B\\K");
  // The root sorts last.
  EXPECT_EQ(b.tree->nodes().back().get(), root);
}

// A tie that positions cannot settle: both scopes cover 10 to 20, so depth has to decide. Offset
// 20 still belongs to them because ends are inclusive, while 21 falls back to the root.
TEST(ScopeTreeTest, EqualRangesGiveTheDeeperScope) {
  std::vector<std::unique_ptr<Scope>> nodes;
  nodes.push_back(std::make_unique<Scope>());
  Scope* root = nodes.back().get();
  for (int depth = 1; depth <= 2; ++depth) {
    auto s = std::make_unique<Scope>();
    s->kind = depth == 1 ? ScopeKind::kClass : ScopeKind::kMethod;
    s->fqcn = depth == 1 ? "Outer" : "Inner";
    s->pos = base::Position{1, 1, 10, 20};
    s->depth = depth;
    // At depth 2 the last node in the list is the depth 1 scope pushed in the previous round,
    // which makes it the parent.
    s->parent = depth == 1 ? root : nodes.back().get();
    // The raw pointer is taken before the owner is moved into the list. Moving a unique_ptr leaves
    // the object where it is, so these links stay valid, also after the swap below.
    s->parent->children.push_back(s.get());
    nodes.push_back(std::move(s));
  }
  // Put the shallower one first and second: the answer must not depend on it.
  std::swap(nodes[1], nodes[2]);
  auto tree = ScopeTreeFromNodes(kPath, std::move(nodes));
  EXPECT_EQ(Describe(tree->ScopeAt(15)), "method Inner");
  EXPECT_EQ(Describe(tree->ScopeAt(20)), "method Inner");
  EXPECT_EQ(Describe(tree->ScopeAt(21)), "file ");
  EXPECT_EQ(tree->root(), root);
}

// An empty list still yields a usable tree: a file scope is supplied as the root, an offset lookup
// lands on it, and resolving an unknown name gives null instead of failing.
TEST(ScopeTreeTest, FromNodesWithAnEmptyList) {
  auto tree = ScopeTreeFromNodes(kPath, {});
  ASSERT_NE(tree->root(), nullptr);
  EXPECT_EQ(tree->root()->kind, ScopeKind::kFile);
  EXPECT_EQ(tree->nodes().size(), 1u);
  EXPECT_EQ(tree->ScopeAt(5), tree->root());
  EXPECT_EQ(tree->root()->Resolve("x"), nullptr);
}

TEST(ScopeTreeTest, ResolvesImportsInAnyCase) {
  test::Annotations marked(
      "<?php\nnamespace App;\n^use Foo\\Bar as Baz;\nclass User { function m() { $in$in^ = 1; } "
      "}\n");
  Built b = Build(marked, {Use("Baz", "Foo\\Bar", marked.point().offset)});
  // The lookup starts in the method, two levels below the namespace that holds the import, so a
  // hit proves that Resolve climbs through the parents. The method's own import table is checked
  // to be empty at the end.
  const Scope* inner = b.tree->ScopeAt(marked.point("in").offset);
  ASSERT_EQ(Describe(inner), "method App\\User::m");
  for (const char* name : {"Baz", "baz", "BAZ"}) {
    SymbolPtr hit = inner->Resolve(name);
    ASSERT_NE(hit, nullptr) << name;
    EXPECT_EQ(hit->kind, SymbolKind::kUse);
    EXPECT_EQ(hit->fqcn, "Foo\\Bar");
  }
  // With an alias given, the last segment of the imported name is not a key of its own: Baz is
  // known here, Bar is not.
  EXPECT_EQ(inner->Resolve("Bar"), nullptr);
  EXPECT_EQ(inner->Resolve("Foo\\Bar"), nullptr);  // qualified names are not split
  // Imports are filed in the namespace, not where the statement stands.
  EXPECT_EQ(b.tree->ScopeAt(marked.point().offset)->imports.count("baz"), 1u);
  EXPECT_TRUE(inner->imports.empty());
}

// Gives an import and a constant names that differ just in case, so both want the key "user" in
// one namespace. It then checks the outcome on a freshly built tree and on one put together again
// from copied nodes.
TEST(ScopeTreeTest, DeclarationsAreAttachedToFreshAndRestoredTrees) {
  test::Annotations marked(
      "<?php\nnamespace App;\n$use^use Lib\\User;\n$in^const USER = 1;\n"
      "$class^class Model { $body^ }\n");
  const int32_t in = marked.point("in").offset;
  const int32_t cls = marked.point("class").offset;
  std::vector<SymbolPtr> symbols = {
      Use("User", "Lib\\User", marked.point("use").offset),
      Decl(SymbolKind::kConst, "USER", "App\\USER", in + 6, in + 14),
      Decl(SymbolKind::kClass, "Model", "\\App\\Model", cls, cls + 16),
  };
  // A symbol without a position is ignored.
  Symbol no_pos;
  no_pos.kind = SymbolKind::kFunction;
  no_pos.name = "nowhere";
  symbols.push_back(Share(no_pos));

  Built b = Build(marked, symbols);
  const Scope* ns = b.tree->ScopeAt(in);
  ASSERT_EQ(ns->kind, ScopeKind::kNamespace);
  // The declaration wins over the import of the same name.
  SymbolPtr hit = ns->Resolve("user");
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->kind, SymbolKind::kConst);
  // Losing the name to the constant changes what Resolve returns, but the import table still
  // records the target.
  EXPECT_EQ(ns->imports.at("user"), "Lib\\User");
  // A class is filed in its own scope and found from its body.
  const Scope* body = b.tree->ScopeAt(marked.point("body").offset);
  ASSERT_NE(body->Resolve("model"), nullptr);
  EXPECT_EQ(body->Resolve("model")->kind, SymbolKind::kClass);
  // The class scope adopted the declaration's name, leading backslash kept.
  EXPECT_EQ(body->fqcn, "\\App\\Model");
  EXPECT_EQ(ns->Resolve("nowhere"), nullptr);

  // The cache loader's path: restore from the flat list, then attach.
  std::vector<std::unique_ptr<Scope>> copies;
  // Copying a Scope copies its raw parent and child pointers, which still lead into the first
  // tree. The map must be complete before links are rewritten, since a parent may come later in
  // the list than its children; hence two loops.
  std::map<const Scope*, Scope*> copy_of;
  for (const auto& s : b.tree->nodes()) {
    copies.push_back(std::make_unique<Scope>(*s));
    copy_of[s.get()] = copies.back().get();
  }
  for (auto& c : copies) {
    if (c->parent != nullptr) c->parent = copy_of[c->parent];
    for (Scope*& child : c->children) child = copy_of[child];
  }
  // The root first, as the loader stores it.
  auto root_it = std::find_if(copies.begin(), copies.end(),
                              [](const auto& c) { return c->parent == nullptr; });
  // Swaps the owning pointers, not the scopes themselves, so the links just rewritten stay
  // correct.
  std::iter_swap(copies.begin(), root_it);
  auto restored = ScopeTreeFromNodes(kPath, std::move(copies));
  const Scope* rns = restored->ScopeAt(in);
  ASSERT_NE(rns->Resolve("user"), nullptr);
  // A restored scope gets a symbol for each import from its import table, so the name means the
  // import until the declarations are attached.
  EXPECT_EQ(rns->Resolve("user")->kind, SymbolKind::kUse);  // not attached yet
  EXPECT_EQ(restored->ScopeAt(marked.point("body").offset)->Resolve("model"), nullptr);
  restored->AttachSymbols(symbols);
  // rns was fetched before AttachSymbols and is read again here: attaching fills the existing
  // scopes in place and does not replace them.
  EXPECT_EQ(rns->Resolve("user")->kind, SymbolKind::kConst);
  EXPECT_NE(restored->ScopeAt(marked.point("body").offset)->Resolve("model"), nullptr);
}

// A fresh tree files each declaration in the scope ScopeAt gives for its
// start (the filing takes a shorter search over the sorted scopes), also
// among sibling methods, nested closures, an anonymous class, braced
// namespaces and functions after a class.
TEST(ScopeTreeTest, DeclarationsAreFiledWhereScopeAtPoints) {
  const std::string source =
      "<?php\nnamespace A {\nclass C {\n  const K = 1;\n  public $p;\n"
      "  function m1() { $f = function () { $g = fn() => 1; }; }\n"
      "  function m2() { return new class { public $q; function n() {} }; }\n"
      "  static function m3(int $a) {}\n}\nfunction after() { define('D', 1); }\n}\n"
      "namespace B {\ninterface I { function i(); }\ntrait T { public $t; function u() {} }\n"
      "enum E { case X; function e() {} }\n}\n";
  parsecache::ParsedFilePtr file = test::ParseForTest(source);
  ASSERT_EQ(test::ErrorText(*file), "");
  const std::vector<SymbolPtr> symbols = CollectSharedFileSymbols(kPath, file->root);
  // Lower bounds keep the loop below from passing on a nearly empty symbol list or tree.
  ASSERT_GT(symbols.size(), 15u);
  auto tree = BuildScopeTree(kPath, file->root, symbols);
  ASSERT_GT(tree->nodes().size(), 12u);
  for (const SymbolPtr& s : symbols) {
    // Imports are left out because they are filed in the namespace's tables; symbols with no
    // position or name have no start to look up or no key to find.
    if (!s->pos || s->kind == SymbolKind::kUse || s->name.empty()) continue;
    const Scope* at = tree->ScopeAt(s->pos->StartPos);
    auto it = at->symbols.find(std::string(s->name_lower.view()));
    ASSERT_NE(it, at->symbols.end()) << s->fqcn << " in " << Describe(at);
    // Compares the pointers, so the very same Symbol must be there. A later declaration with the
    // same lower-cased name in one scope would replace the earlier one and fail this, so names
    // added to the source must stay distinct within a scope.
    EXPECT_EQ(it->second, s) << s->fqcn;
  }
}

// The filing's shorter search agrees with ScopeAt where ranges tie: equal
// ranges at one depth and at two, a range inside another that starts with
// it, siblings that touch, and offsets between and after them all.
TEST(ScopeTreeTest, FilingAgreesWithScopeAtOnTiedRanges) {
  struct Range {
    int32_t start, end;
    int depth;
  };
  // Ends are inclusive, so touching ranges share an offset: 12 lies in both {2, 12} and {12, 20},
  // and 20 in both {12, 20} and {20, 28}. Offsets 31 and 32 fall between the outer groups, and
  // {35, 35} covers a single offset.
  const std::vector<Range> ranges = {{2, 30, 1},  {2, 30, 2},  {2, 12, 3},  {5, 9, 4},
                                     {5, 9, 4},   {12, 20, 3}, {20, 28, 3}, {33, 40, 1},
                                     {33, 40, 1}, {35, 35, 2}};
  std::vector<std::unique_ptr<Scope>> nodes;
  nodes.push_back(std::make_unique<Scope>());
  for (size_t i = 0; i < ranges.size(); ++i) {
    auto s = std::make_unique<Scope>();
    s->kind = ScopeKind::kFunction;
    s->fqcn = "s" + std::to_string(i);
    s->pos = base::Position{1, 1, ranges[i].start, ranges[i].end};
    s->depth = ranges[i].depth;
    // Each scope hangs directly under the root whatever its depth says, and child lists stay
    // empty. Depth is set by hand to create the ties.
    s->parent = nodes.front().get();
    nodes.push_back(std::move(s));
  }
  auto tree = ScopeTreeFromNodes(kPath, std::move(nodes));
  std::vector<SymbolPtr> symbols;
  for (int32_t at = 0; at <= 42; ++at) {
    symbols.push_back(Decl(SymbolKind::kFunction, "f" + std::to_string(at), "", at, at + 1));
  }
  tree->AttachSymbols(symbols);
  for (const SymbolPtr& s : symbols) {
    const Scope* at = tree->ScopeAt(s->pos->StartPos);
    // The name itself serves as the key because f0 to f42 are already lower case.
    EXPECT_TRUE(at->symbols.contains(s->name)) << s->name << " not in " << Describe(at);
  }
}

TEST(ScopeTreeTest, ANameMetTwiceKeepsTheLastOne) {
  // Two declarations and two imports of one name in one scope, in either
  // case: the later one of each is what the name means.
  const test::Annotations marked("<?php\n");
  const SymbolPtr first = Decl(SymbolKind::kFunction, "twice", "twice", 1, 2);
  const SymbolPtr second = Decl(SymbolKind::kFunction, "Twice", "Twice", 3, 4);
  // Five symbols for three keys. The list is not in offset order: the second import starts at 5
  // but stands before the function that starts at 3.
  const std::vector<SymbolPtr> symbols = {
      Use("Thing", "Lib\\Thing", 0), first,  Decl(SymbolKind::kClass, "Other", "Other", 2, 3),
      Use("THING", "Alt\\Thing", 5), second,
  };
  Built b = Build(marked, symbols);
  const Scope* root = b.tree->root();
  EXPECT_EQ(root->Resolve("TWICE"), second);
  EXPECT_EQ(root->imports.at("thing"), "Alt\\Thing");
  std::vector<std::string> keys;
  for (const auto& [key, symbol] : root->symbols) keys.emplace_back(key.view());
  // Iteration follows the sorted lower-cased keys, not the order of filing, and the import has an
  // entry here besides the one in the import table.
  EXPECT_EQ(keys, (std::vector<std::string>{"other", "thing", "twice"}));

  // AddSymbol one by one agrees.
  Scope scope;
  for (const SymbolPtr& s : symbols) scope.AddSymbol(s);
  EXPECT_EQ(scope.Resolve("twice"), second);
  EXPECT_EQ(scope.symbols.size(), 3u);
}

TEST(ScopeTreeTest, AttachingAgainFilesTheNewSymbolsAlone) {
  // A tree attached once, attached again as a restored one is: the
  // declarations of the first pass go, an import met again keeps its
  // table, and of two imports of a name the later one wins.
  const test::Annotations marked("<?php\n");
  const SymbolPtr lib = Use("Thing", "Lib\\Thing", 0);
  const SymbolPtr alt = Use("Thing", "Alt\\Thing", 1);
  struct Case {
    const char* what;
    std::vector<SymbolPtr> again;
    const char* thing;
  } cases[] = {
      {"the same import", {lib}, "Lib\\Thing"},
      {"another, then the first", {alt, lib}, "Lib\\Thing"},
      {"the first, then another", {lib, alt}, "Alt\\Thing"},
  };
  for (const Case& c : cases) {
    // Build does the first attachment, and each case starts from a fresh tree, so the second pass
    // always meets the same state: one import and one function.
    Built b = Build(marked, {lib, Decl(SymbolKind::kFunction, "run", "run", 2, 3)});
    ASSERT_NE(b.tree->root()->Resolve("run"), nullptr);
    b.tree->AttachSymbols(c.again);
    const Scope* root = b.tree->root();
    EXPECT_EQ(root->Resolve("run"), nullptr) << c.what;
    EXPECT_EQ(root->imports.size(), 1u) << c.what;
    EXPECT_EQ(root->imports.at("thing"), c.thing) << c.what;
    // The single symbol left is the import; the function was not in the second list and is gone.
    EXPECT_EQ(root->symbols.size(), 1u) << c.what;
  }
}

TEST(ScopeTreeTest, TreesBuiltOnManyThreadsShareOneSymbolPerImport) {
  // Every thread restores trees that import the same classes: while the
  // trees live, each alias and class is one Symbol for all of them.
  constexpr int kThreads = 8, kImports = 200;
  std::vector<std::vector<std::unique_ptr<ScopeTree>>> trees(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop variable changes. The outer vector
    // has its final size already and each thread appends just to its own slot, so the test needs
    // no lock.
    threads.emplace_back([&trees, t] {
      for (int i = 0; i < kImports; ++i) {
        auto root = std::make_unique<Scope>();
        // Shifts each thread's starting point by 7, so threads work on different names at a given
        // step yet each still covers all 200. Thread 1 starts at 7 and wraps round to end at 6.
        const std::string n = std::to_string((i + t * 7) % kImports);
        root->imports.Append(containers::KeyText("c" + n), containers::KeyText("Lib\\C" + n));
        std::vector<std::unique_ptr<Scope>> nodes;
        nodes.push_back(std::move(root));
        trees[t].push_back(ScopeTreeFromNodes(kPath, std::move(nodes)));
      }
    });
  }
  // Joining first makes the threads' writes visible to the checks below.
  for (std::thread& t : threads) t.join();
  std::map<std::string, const Symbol*> seen;
  for (const auto& built : trees) {
    for (const auto& tree : built) {
      ASSERT_EQ(tree->root()->symbols.size(), 1u);
      const auto& [key, symbol] = *tree->root()->symbols.begin();
      EXPECT_EQ(symbol->fqcn, "Lib\\C" + std::string(key.view()).substr(1));
      // try_emplace keeps the first pointer met for a key, and later trees must show the same one.
      // The trees are still held while comparing; if they had been freed, a reused address could
      // make different symbols look equal.
      const auto it = seen.try_emplace(std::string(key.view()), symbol.get()).first;
      EXPECT_EQ(it->second, symbol.get()) << key;
    }
  }
  EXPECT_EQ(seen.size(), size_t{kImports});
}

// Filling a table entry by entry with Set must give the same content and order as a run of Append
// calls closed by Seal, including which value survives for a repeated key.
TEST(ScopeTableTest, SetAndSealedAppendsAgree) {
  // A small table, and one past the size sorted by insertion whose keys
  // repeat out of order.
  std::vector<std::pair<std::string, int>> many;
  // 37 and 41 share no factor, so the first 41 values of i give 41 different keys in scattered
  // order (k0, k37, k33 and so on), and i + 41 gives the same key as i.
  for (int i = 0; i < 100; ++i) many.emplace_back("k" + std::to_string(i * 37 % 41), i);
  const std::vector<std::vector<std::pair<std::string, int>>> tables = {
      {{"b", 1}, {"a", 2}, {"b", 3}, {"c", 4}, {"a", 5}, {"b", 6}, {"", 7}}, many};
  for (const auto& cases : tables) {
    ScopeTable<int> set, appended;
    for (const auto& [key, value] : cases) {
      set.Set(containers::KeyText(key), value);
      appended.Append(containers::KeyText(key), value);
    }
    appended.Seal();
    ASSERT_TRUE(std::equal(set.begin(), set.end(), appended.begin(), appended.end()));
    EXPECT_FALSE(set.contains("d"));
    // Unlike Resolve, which returns null for an unknown name, at throws, so callers must know the
    // key is present or check with contains.
    EXPECT_THROW((void)set.at("d"), std::out_of_range);
    // Sealing again changes nothing.
    appended.Seal();
    EXPECT_TRUE(std::equal(set.begin(), set.end(), appended.begin(), appended.end()));
  }
  ScopeTable<int> set;
  for (const auto& [key, value] : tables[0]) set.Set(containers::KeyText(key), value);
  ASSERT_EQ(set.size(), 4u);
  // Traces the last-value rule: "a" is given 2 and then 5, "b" is given 1, 3 and 6.
  EXPECT_EQ(set.at("a"), 5);
  EXPECT_EQ(set.at("b"), 6);
  EXPECT_EQ(set.at(""), 7);
  ScopeTable<int> large;
  for (const auto& [key, value] : many) large.Set(containers::KeyText(key), value);
  EXPECT_EQ(large.size(), 41u);
  EXPECT_EQ(large.at("k0"), 82);  // 0, 41 and 82 give "k0"
}

TEST(ScopeTreeTest, SymbolsAreFiledByTheirLowerCasedName) {
  // Shared Symbols carry the key; one made without Share has none yet.
  Symbol raw;
  raw.kind = SymbolKind::kFunction;
  raw.name = "MixedCase";
  // The middle symbol is made without Share and arrives with no stored key, so AddSymbol has to
  // work from the name. The property shows that the dollar sign stays in the key.
  for (const SymbolPtr& symbol : {Share(raw), std::make_shared<const Symbol>(raw),
                                  Decl(SymbolKind::kProperty, "$Prop", "C::$Prop", 0, 1)}) {
    Scope scope;
    scope.AddSymbol(symbol);
    ASSERT_EQ(scope.symbols.size(), 1u) << symbol->name;
    std::string lower = symbol->name;
    // The cast matters because tolower is undefined for negative values other than EOF, which a
    // plain char can hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(scope.symbols.begin()->first, lower);
    EXPECT_EQ(scope.Resolve(symbol->name), symbol);
  }
}

TEST(ScopeTreeTest, UseWithoutAliasOrNameAddsNoImport) {
  test::Annotations marked("<?php\nnamespace A;\n^use X;\n");
  // The imported name X alone creates no entry: no alias is taken from its last segment at this
  // stage.
  Built b = Build(marked, {Use("", "X", marked.point().offset)});
  EXPECT_TRUE(b.tree->ScopeAt(marked.point().offset)->imports.empty());
}

// PHP keeps three import tables: a function or constant import never hides a
// class import of the same alias.
TEST(ScopeTreeTest, FunctionAndConstantImportsKeepTheClassImport) {
  test::Annotations marked(
      "<?php\nnamespace A;\n$c^use Lib\\Log;\n$f^use function Other\\log;\n"
      "$k^use const Other\\LOG;\n$in^echo 1;\n");
  auto use = [&](std::string fqcn, const char* point, const char* kind) {
    // The shared symbol cannot be changed in place, so a copy is taken, given its import kind and
    // shared again.
    Symbol s = *Use("Log", std::move(fqcn), marked.point(point).offset);
    s.set_import_kind(kind);
    return Share(std::move(s));
  };
  // The class import comes first on purpose. If the rule that the last import wins applied across
  // kinds, "log" would end up as Other\LOG.
  Built b = Build(marked, {use("Lib\\Log", "c", ""), use("Other\\log", "f", "function"),
                           use("Other\\LOG", "k", "const")});
  const Scope* ns = b.tree->ScopeAt(marked.point("in").offset);
  EXPECT_EQ(ns->imports.at("log"), "Lib\\Log");
  EXPECT_EQ(ns->Resolve("Log")->fqcn, "Lib\\Log");
}

// Every scope as "kind fqcn start-end depth parent", in tree order.
std::string DumpScopes(const ScopeTree& tree) {
  std::string out;
  for (const auto& s : tree.nodes()) {
    out += Describe(s.get());
    if (s->pos)
      out += " " + std::to_string(s->pos->StartPos) + "-" + std::to_string(s->pos->EndPos);
    out += " " + std::to_string(s->depth) + " " + Describe(s->parent) + "\n";
  }
  return out;
}

// When the parser marks a file as having no scopes inside expressions, the builder may use a
// shorter walk. Each source is built with its facts and again with them cleared, and both trees
// must come out the same.
TEST(ScopeTreeTest, TreesWithoutExpressionScopesAreWalkedThroughStatementsAlike) {
  struct Case {
    const char* name;
    const char* source;
    bool no_scope_in_expressions;  // the parser's fact on the root
  };
  const Case cases[] = {
      {"declarations nested in statements",
       "<?php\nnamespace N;\nif ($a) { function f() {} } elseif ($b) { class C {} } else {\n"
       "  interface I {} }\nwhile ($x) { trait T { function t() { function inner() {} } } }\n"
       "do { enum E { case A; } } while (0);\nfor (;;) { function g() {} }\n"
       "foreach ($l as $v) { function h() {} }\nswitch ($s) { case 1: function k() {}\n"
       "  default: function d() {} }\ntry { function t1() {} } catch (X $e) { function t2() {} }\n"
       "finally { function t3() {} }\ndeclare(ticks=1) { function dec() {} }\n"
       "{ function braced() {} }\nclass M { public $p = [1, 2]; function m($q = F) { "
       "return $this->p[0] + strlen('x'); } }\n",
       true},
      {"braced namespaces",
       "<?php\nnamespace A { function a() { echo 1; } }\nnamespace { $b = 2; }", true},
      {"closure", "<?php\nfunction f() { return array_map(function ($x) { return $x; }, []); }",
       false},
      {"static arrow function", "<?php\nclass C { function m() { $f = static fn() => 1; } }",
       false},
      {"anonymous class in an argument", "<?php\nfoo(new class { function m() {} });", false},
      {"arrow function after a declaration", "<?php\nfunction f($g = [1, 2]) {}\n$h = fn() => 2;",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = test::ParseForTest(c.source);
    ASSERT_EQ(test::ErrorText(*file), "");
    // The parsed root is const, but the test has to clear its facts below, so the constness is
    // cast away.
    auto* root = const_cast<ast::Node*>(file->root);
    EXPECT_EQ((root->tree_facts & ast::kNoScopeInExpressions) != 0, c.no_scope_in_expressions);
    // Must be taken before the facts are cleared, or both sides would come from the same walk. The
    // dump is a string of its own, so it outlives the temporary tree.
    const std::string with_fact = DumpScopes(*BuildScopeTree(kPath, root, {}));
    // The full walk of every child, as for a tree whose facts are unknown.
    root->tree_facts = 0;
    EXPECT_EQ(with_fact, DumpScopes(*BuildScopeTree(kPath, root, {})));
  }
}

// Concatenation groups to the left, so 100000 operands nest about as many levels deep, and a walk
// that recursed once per level could overflow the stack.
TEST(ScopeTreeTest, DeepTreesDoNotExhaustTheStack) {
  std::string text = "<?php\n$x = ";
  for (int i = 0; i < 100000; ++i) text += "$a . ";
  // The closure keeps the long expression from being free of scopes, and the function after it
  // shows that the walk comes back out and goes on with the next statement.
  text += "(function() { return 1; })();\nfunction after() { $in = 1; }\n";
  auto file = test::ParseForTest(text);
  auto tree = BuildScopeTree(kPath, file->root, {});
  const int32_t in = static_cast<int32_t>(text.find("$in"));
  EXPECT_EQ(Describe(tree->ScopeAt(in)), "function after");
}

}  // namespace
}  // namespace phpq::symbols
