/*
 * Runs the collector over small PHP snippets and checks the symbols it emits: their order, names,
 * doc texts, import kinds and return facts. Collect parses and collects in one call, Summary
 * flattens the result to lines that a table can hold, and Find picks out one symbol by name.
 * Tables of snippets pass the snippet along as the failure message, so a failing row names itself.
 * Further tests feed in very deep and broken code, where finishing at all is part of the check.
 */
#include "symbols/collect_file_symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsecache/parse_text.h"

namespace phpq::symbols {
namespace {

// The parse handle ends with this call while the symbols live on, so the tests read them without
// holding the tree.
FileSymbols Collect(const std::string& code, const std::string& file = "/p/a.php") {
  auto parsed = parsecache::ParseText(code);
  return CollectFileSymbols(file, parsed->root);
}

// "kind fqcn" of every Symbol, in emission order.
std::vector<std::string> Summary(const FileSymbols& symbols) {
  std::vector<std::string> out;
  for (const Symbol& s : symbols) {
    // The label of a used trait is given here, so the expected lines do not depend on String for
    // that kind.
    out.push_back(std::string(s.kind == SymbolKind::kUsedTrait ? "used-trait" : String(s.kind)) +
                  " " + s.fqcn);
  }
  return out;
}

// Returns the first match in emission order, or null. The pointer leads into `symbols` and is
// valid only as long as that is; a temporary passed in lasts to the end of the full expression,
// enough to read one field.
const Symbol* Find(const FileSymbols& symbols, std::string_view fqcn) {
  for (const Symbol& s : symbols) {
    if (s.fqcn == fqcn) return &s;
  }
  return nullptr;
}

// The doc comment's members are split around the body: the type alias comes right after the class,
// before the used trait, while @property and @method come after the last member written in the
// body.
TEST(CollectFileSymbolsTest, EmissionOrderOfAClassLike) {
  FileSymbols got = Collect(R"(<?php
/**
 * @phpstan-type Id = int
 * @property int $p
 * @method void m()
 */
class C {
  use T;
  const K = 1;
  function f() {}
})");
  EXPECT_EQ(Summary(got), (std::vector<std::string>{
                              "class C", "type-alias C::@typealias:Id", "used-trait T",
                              "class-const C::K", "method C::f", "property C::$p", "method C::m"}));
}

// Compares pointers and not just contents: members that come from the class's doc comment hold the
// very same text object as the class, and $a and $b of one declaration share theirs.
TEST(CollectFileSymbolsTest, DocMembersShareTheirOwnersDocText) {
  const std::string doc =
      "/**\n * @phpstan-type Id = int\n * @property int $p\n * @method void m()\n */";
  FileSymbols got =
      Collect("<?php\n" + doc + "\nclass C {\n  /** @var int */\n  public $a, $b;\n}");
  const Symbol* c = Find(got, "C");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(*c->doc, doc);
  for (std::string_view member : {"C::@typealias:Id", "C::$p", "C::m"}) {
    const Symbol* s = Find(got, member);
    ASSERT_NE(s, nullptr) << member;
    EXPECT_EQ(s->doc.get(), c->doc.get()) << member;
  }
  const Symbol *a = Find(got, "C::$a"), *b = Find(got, "C::$b");
  ASSERT_TRUE(a != nullptr && b != nullptr);
  EXPECT_EQ(*a->doc, "/** @var int */");
  EXPECT_EQ(a->doc.get(), b->doc.get());
  // A declaration without a doc comment holds an empty text, never null.
  EXPECT_EQ(*Find(Collect("<?php class D {}"), "D")->doc, "");
}

TEST(CollectFileSymbolsTest, MembersOutsideAClassLikeAreNotRecorded) {
  // A recovered tree may hold members at file level.
  FileSymbols got = Collect("<?php\npublic function f() {}\nconst X = 1;\n");
  // Only kinds that need an owning class are ruled out; what else the recovered tree yields is
  // left open here.
  for (const Symbol& s : got) {
    EXPECT_NE(s.kind, SymbolKind::kMethod) << s.fqcn;
    EXPECT_NE(s.kind, SymbolKind::kProperty) << s.fqcn;
  }
}

// The kind is empty for a class import. In the mixed group each entry carries its own kind and the
// prefix goes before each name, so "function g" under A gives A\g with kind "function".
TEST(CollectFileSymbolsTest, ImportKinds) {
  FileSymbols got = Collect(
      "<?php\nuse A\\B;\nuse function A\\f;\nuse const A\\C;\nuse A\\{D, function g, const E};\n");
  std::vector<std::pair<std::string, std::string>> kinds;
  for (const Symbol& s : got) kinds.emplace_back(s.fqcn, s.import_kind());
  EXPECT_EQ(kinds, (std::vector<std::pair<std::string, std::string>>{{"A\\B", ""},
                                                                     {"A\\f", "function"},
                                                                     {"A\\C", "const"},
                                                                     {"A\\D", ""},
                                                                     {"A\\g", "function"},
                                                                     {"A\\E", "const"}}));
}

// PHP keeps class and function imports apart, so `format` after extends must resolve through the
// namespace to N\format and not through the import to Lib\format.
TEST(CollectFileSymbolsTest, FunctionImportsDoNotResolveClassNames) {
  FileSymbols got =
      Collect("<?php\nnamespace N;\nuse function Lib\\format;\nclass C extends format {}\n");
  const Symbol* c = Find(got, "N\\C");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->extends(), std::vector<std::string>{"N\\format"});
}

// An assignment in a function body declares a global only after a global statement has named the
// variable. In the third case $g is assigned twice after it, once inside a chained assignment, and
// so is listed twice, while $h stays local. An assignment before the statement does not count, and
// a closure's body does not inherit the statement.
TEST(CollectFileSymbolsTest, GlobalsInBodiesNeedAGlobalStatement) {
  struct Case {
    const char* body;
    std::vector<std::string> globals;
  };
  const Case cases[] = {
      {"$x = 1;", {}},
      {"$this->p = $g = 2;", {}},
      {"global $g; $this->p = $g = 2; $g = 3; $h = 4;", {"$g", "$g"}},
      {"$g = 1; global $g;", {}},
      {"global $g; $f = function () { $g = 1; };", {}},
  };
  for (const Case& c : cases) {
    FileSymbols got = Collect(std::string("<?php\nfunction f() { ") + c.body + " }\n");
    std::vector<std::string> globals;
    for (const Symbol& s : got) {
      if (s.kind == SymbolKind::kVar) globals.push_back(s.name);
    }
    EXPECT_EQ(globals, c.globals) << c.body;
  }
}

TEST(CollectFileSymbolsTest, AnonymousClassesAreNamedByFileAndOffset) {
  const std::string code = "<?php\n$a = new class {};\n$b = new class {};\n";
  FileSymbols one = Collect(code, "/p/a.php");
  FileSymbols two = Collect(code, "/p/b.php");
  std::vector<std::string> names;
  for (const FileSymbols* fs : {&one, &two}) {
    for (const Symbol& s : *fs) {
      if (s.kind == SymbolKind::kClass) names.push_back(s.fqcn);
    }
  }
  // Names 0 and 1 come from a.php, 2 and 3 from b.php. So 0 and 1 differ in offset alone and 0 and
  // 2 in file alone, which shows that both enter the name.
  ASSERT_EQ(names.size(), 4u);
  EXPECT_NE(names[0], names[1]);
  EXPECT_NE(names[0], names[2]);
}

// The closure is itself a statement of a function body; the class in it must be emitted once,
// however many ways lead a walk there.
TEST(CollectFileSymbolsTest, AClosureStatementDeclaresItsAnonymousClassOnce) {
  FileSymbols got = Collect("<?php\nfunction f() { function () { return new class {}; }; }\n");
  int classes = 0;
  for (const Symbol& s : got) classes += s.kind == SymbolKind::kClass;
  EXPECT_EQ(classes, 1);
}

// In the first case class_alias stands last in the source, yet its symbol comes before the class:
// the calls of an expression are emitted first, then its anonymous classes with their members. A
// closure hides the calls inside it but not the classes, as the last case shows. A define in a
// method of an anonymous class is emitted, one in the class's constructor arguments is not.
TEST(CollectFileSymbolsTest, DefinesAliasesAndAnonymousClassesOfOneExpression) {
  struct Case {
    const char* code;
    std::vector<std::string> summary;
  };
  const Case cases[] = {
      {"<?php\nf(define('A', 1), new class { const K = 1; }, class_alias('X', 'Y'));",
       {"const A", "class-alias Y", "class ", "class-const ::K"}},
      // Calls inside closures and classes (their arguments too) belong to
      // those scopes.
      {"<?php\n$f = function () { define('IN', 1); }; $g = fn() => define('ARROW', 1);",
       {"var $f", "var $g"}},
      {"<?php\n$o = new class(define('ARG', 1)) { function m() { define('M', 2); } };",
       {"var $o", "class ", "method ::m", "const M"}},
      {"<?php\nif (@class_alias('X', 'Silenced')) { define('B', f(define('C', 2))); }",
       {"const B", "const C"}},
      {"<?php\n$x = [function () { return new class {}; }];", {"var $x", "class "}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got = Summary(Collect(c.code));
    // Anonymous class names hold the file and offset: keep the kind alone.
    for (std::string& line : got) {
      // A member line keeps its kind and what follows the owner: "method class@anonymous#..._9::m"
      // becomes "method ::m". The blank in "class " keeps class-alias and class-const lines out of
      // the first test, and the "@" test leaves members of named classes as they are.
      if (line.starts_with("class ")) line = "class ";
      if (auto at = line.find("::"); at != std::string::npos && line.find('@') != std::string::npos)
        line = line.substr(0, line.find(' ') + 1) + line.substr(at);
    }
    EXPECT_EQ(got, c.summary) << c.code;
  }
}

// A fact bit says that the parser saw none of something, which lets the collector skip a search. A
// bit set wrongly would lose symbols, so each tree is collected with its facts and again without
// them, and both runs must agree.
TEST(CollectFileSymbolsTest, TheParsersTreeFactsSpareWalksButNoSymbol) {
  struct Case {
    const char* code;
    uint8_t facts;  // what the parser records on the root
  };
  // The first case has both bits: named functions, classes and ordinary calls withhold neither.
  // Closures, arrow functions and anonymous classes withhold the scope bit. \DEFINE and
  // Class_Alias withhold the call bit, so neither letter case nor a leading backslash hides such a
  // call.
  const uint8_t kBoth = ast::kNoScopeInExpressions | ast::kNoDefineOrAliasCall;
  const Case cases[] = {
      {"<?php\nfunction f() { echo g(1); return h($x); }\n$a = b(c(), [1]);\nclass K {}", kBoth},
      {"<?php\nfunction f() { define('A', 1); }", ast::kNoScopeInExpressions},
      {"<?php\n$x = \\DEFINE('B', 2);", ast::kNoScopeInExpressions},
      {"<?php\nnamespace N;\nf(Class_Alias('X', 'Y'));", ast::kNoScopeInExpressions},
      {"<?php\n$x = namespace\\define('C', 3) ?: Lib\\define(...);", ast::kNoScopeInExpressions},
      {"<?php\nfunction f() { return new class { const K = 1; }; }", ast::kNoDefineOrAliasCall},
      {"<?php\n$f = fn() => 1;\nfunction g() { echo 1; }", ast::kNoDefineOrAliasCall},
      {"<?php\nuse function Lib\\define;\n$g = function () { define('D', 4); };", 0},
  };
  for (const Case& c : cases) {
    auto parsed = parsecache::ParseText(c.code);
    // The handle gives a const tree; the cast is needed to clear the facts for the second run.
    auto* root = const_cast<ast::Node*>(parsed->root);
    EXPECT_EQ(root->tree_facts, c.facts) << c.code;
    std::vector<std::string> with_facts = Summary(CollectFileSymbols("/p/a.php", root));
    // Must come after the first run, since both runs use this one tree; 0 claims nothing and so
    // forces the full walks.
    root->tree_facts = 0;
    EXPECT_EQ(with_facts, Summary(CollectFileSymbols("/p/a.php", root))) << c.code;
  }
}

// A `return $this` counts at any depth of nested statements, even behind `return 1`. Closures,
// arrow functions and anonymous classes have returns of their own and are not looked into, and
// neither are the arms of a match. When a returned call on $this comes first, it decides: the last
// case gives "x" and returns_this stays false despite the later `return $this`.
TEST(CollectFileSymbolsTest, ReturnsThisLooksIntoStatementsOnly) {
  struct Case {
    const char* body;
    bool returns_this;
    std::string receiver_method;
  };
  const Case cases[] = {
      {"return $this;", true, ""},
      {"if ($a) { foreach ($b as $c) { try { return ($this); } finally {} } }", true, ""},
      {"return $this->other();", false, "other"},
      {"$f = function () { return $this; }; return 1;", false, ""},
      {"$f = fn() => $this; return null;", false, ""},
      {"$o = new class { function m() { return $this; } }; return $o;", false, ""},
      {"g(function () { return $this; }); return $this->next();", false, "next"},
      {"return match ($a) { 1 => $this, default => null };", false, ""},
      {"return 1; return $this;", true, ""},
      {"switch ($a) { case 1: return $this->x(); } return $this;", false, "x"},
  };
  for (const Case& c : cases) {
    FileSymbols got = Collect(std::string("<?php\nclass C { function m() { ") + c.body + " } }");
    const Symbol* m = Find(got, "C::m");
    ASSERT_NE(m, nullptr) << c.body;
    EXPECT_EQ(m->returns_this, c.returns_this) << c.body;
    EXPECT_EQ(m->returns_receiver_method.view(), c.receiver_method) << c.body;
  }
}

// The first text nests statements 5000 deep. The second nests expressions: concatenation groups to
// the left, so the tree is about 100000 levels deep, and plain recursion over it could use up the
// stack. For the nested blocks finishing is the whole check; the chain must still declare $x.
TEST(CollectFileSymbolsTest, DeepTreesDoNotCrash) {
  std::string nested = "<?php\n";
  for (int i = 0; i < 5000; ++i) nested += "if (1) { ";
  nested += "class Deep {} ";
  for (int i = 0; i < 5000; ++i) nested += "} ";
  Collect(nested);

  std::string chain = "<?php\n$x = 'a'";
  for (int i = 0; i < 100000; ++i) chain += " . 'a'";
  chain += ";\n";
  FileSymbols got = Collect(chain);
  EXPECT_EQ(Summary(got), std::vector<std::string>{"var $x"});
}

// The last case shows that gaps in a destructuring are passed over: [$a, , [, $b]] declares $a and
// the nested $b, and an empty list() declares nothing.
TEST(CollectFileSymbolsTest, BrokenFilesGiveWhatWasRecovered) {
  // What the parser recovers is declared, and nothing made up: a class
  // without a name, an unfinished method, empty imports and calls without
  // their arguments declare nothing; a promoted parameter outside a
  // constructor declares no property.
  const struct {
    const char* code;
    std::vector<std::string> symbols;
  } cases[] = {
      {"<?php\nclass {", {}},
      {"<?php\nclass A { public function", {}},
      {"<?php\nenum E: { case ; }", {}},
      {"<?php\nuse ;\nuse A\\{;\n", {}},
      {"<?php\ntrait T { use ; use A { B::c insteadof ; } }", {"trait T"}},
      {"<?php\ndefine(); define(1, 2); class_alias(); class_alias('A');", {}},
      {"<?php\nfunction __construct(public $x) {}\n", {"function __construct"}},
      {"<?php\n[$a, , [, $b]] = $c; list() = $d;", {"var $a", "var $b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Summary(Collect(c.code)), c.symbols) << c.code;
}

}  // namespace
}  // namespace phpq::symbols
