/*
 * Runs the reference collector on short PHP sources and compares the edges, in order, as lines of
 * text. Most tests go through Edges, which parses, collects and formats; some pass it an index for
 * the fallback of names to the global namespace, or a checker that decides which function
 * variables are global. The deferred test instead collects without an index, settles the open
 * names later and demands the same edges as a direct run. The remaining tests resolve class names
 * by file or offset and feed in very deep or broken code.
 */
#include "symbols/reference_collector.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "annotations.h"
#include "parsecache/parse_text.h"
#include "symbols/symbol_index.h"

namespace phpq::symbols {
namespace {

// "kind target line" of each edge; line 0 for an edge without position.
std::vector<std::string> Edges(const std::string& code, const SymbolIndex* index = nullptr,
                               const GlobalStatementChecker* checker = nullptr) {
  auto parsed = parsecache::ParseText(code);
  std::vector<const GlobalStatementChecker*> checkers;
  if (checker != nullptr) checkers.push_back(checker);
  std::vector<std::string> out;
  // An empty checker list is passed when no checker is given, which is how the tests get the
  // behaviour for plain file scope.
  for (const RefEdge& e : CollectReferences("a.php", parsed->root, index, checkers)) {
    EXPECT_EQ(e.file, "a.php");
    out.push_back(std::string(String(e.kind)) + " " + e.target_fqcn + " " +
                  std::to_string(e.pos ? e.pos->StartLine : 0));
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(ReferenceCollectorTest, DeclarationsAndTypes) {
  EXPECT_EQ(Edges("<?php\nnamespace App;\nuse Lib\\Base;\n"
                  "class A extends Base implements \\Countable {}\n"),
            (Lines{"use-statement Lib\\Base 3", "extends Lib\\Base 4", "implements Countable 4"}));
  EXPECT_EQ(Edges("<?php\nnamespace App;\nfunction f(int $a, ?string $b, ?Foo $c): void {}\n"),
            (Lines{"type-ref App\\Foo 3"}));
  // One edge per class member of a union or intersection, at the hint's place.
  EXPECT_EQ(Edges("<?php\nnamespace App;\nfunction f(A|B|null $x, (C&D)|int $y): ?E {}\n"),
            (Lines{"type-ref App\\A 3", "type-ref App\\B 3", "type-ref App\\C 3",
                   "type-ref App\\D 3", "type-ref App\\E 3"}));
  // Each new gives two edges, one for the class and one for its constructor. Inside C, static and
  // self both resolve to C and parent to P; the new self outside a class gives nothing.
  EXPECT_EQ(
      Edges("<?php\nclass C extends P {\n function m() { new static; new self;\n"
            " new parent; }\n}\nnew self;\n"),
      (Lines{"extends P 2", "instantiates C 3", "static-call C::__construct 3", "instantiates C 3",
             "static-call C::__construct 3", "instantiates P 4", "static-call P::__construct 4"}));
}

TEST(ReferenceCollectorTest, MembersAndProperties) {
  // Only a property that receives a value counts as an init write, so $k without a default gives
  // no edge. The promoted parameter $p counts as a property, the plain parameter $q does not.
  EXPECT_EQ(Edges("<?php\nclass C {\n public static $n = 0;\n public $m = 1, $k;\n"
                  " function __construct(private int $p, $q) {}\n}\n"),
            (Lines{"static-prop-init-write C::$n 3", "prop-init-write C::$m 4",
                   "prop-init-write C::$p 5"}));
  // Writing to an element, as in Foo::$bar[0], counts as a write of the property. Assigning the
  // global $x gives a write edge and a read edge, unlike a static property, which gives the write
  // alone.
  EXPECT_EQ(Edges("<?php\nFoo::$bar = 1;\nFoo::$bar[0] = 2;\n$x = Foo::$baz;\n"),
            (Lines{"type-ref Foo 2", "static-prop-write Foo::$bar 2", "type-ref Foo 3",
                   "static-prop-write Foo::$bar 3", "global-var-write $x 4", "global-var $x 4",
                   "type-ref Foo 4", "static-prop-read Foo::$baz 4"}));
  // A static property's indexes, from the outermost in, then the value.
  EXPECT_EQ(
      Edges("<?php\nFoo::$bar[A::X][B::Y] = C::Z;\n"),
      (Lines{"type-ref Foo 2", "static-prop-write Foo::$bar 2", "type-ref B 2", "const-read B::Y 2",
             "type-ref A 2", "const-read A::X 2", "type-ref C 2", "const-read C::Z 2"}));
  // An array of a class and a method name counts as a static call. Foo::class is resolved in the
  // namespace App, but the string 'Foo' is taken as a full name and stays Foo. 'bar baz' cannot be
  // a method name, so that array gives no edge.
  EXPECT_EQ(Edges("<?php\nnamespace App;\n[Foo::class, 'bar'];\n['Foo', 'bar'];\n"
                  "['Foo', 'bar baz'];\n"),
            (Lines{"static-call App\\Foo::bar 3", "type-ref App\\Foo 3",
                   "const-read App\\Foo::class 3", "static-call Foo::bar 4"}));
  EXPECT_EQ(Edges("<?php\nclass_alias('Lib\\Real', 'Nick');\nnew Nick;\n"),
            (Lines{"function-call class_alias 2", "type-ref Lib\\Real 0",
                   "instantiates Lib\\Real 3", "static-call Lib\\Real::__construct 3"}));
  // The alias names a class, not a namespace: a qualified name starting
  // with it stays as written, a use import of the same name is one.
  EXPECT_EQ(
      Edges("<?php\nclass_alias('Mail\\Mailer', 'Mail');\nnew Mail\\Error;\n"
            "use Lib\\Real as Mail;\nnew Mail\\Error;\n"),
      (Lines{"function-call class_alias 2", "type-ref Mail\\Mailer 0", "instantiates Mail\\Error 3",
             "static-call Mail\\Error::__construct 3", "use-statement Lib\\Real 4",
             "instantiates Lib\\Real\\Error 5", "static-call Lib\\Real\\Error::__construct 5"}));
  // The two edges left are the write and the read of $o.
  EXPECT_TRUE(
      Edges("<?php\n$o = new class { public $p = 1; function m() { X::y(); } };\n").size() == 2)
      << "an anonymous class's body yields no edges";
}

// Keywords name no class in any case; a non-ASCII letter that lowers to an
// ASCII one counts as that letter, as the name lowering has it.
TEST(ReferenceCollectorTest, KeywordsInAnyCase) {
  EXPECT_EQ(Edges("<?php\nclass C extends P {\n function __CONSTRUCT(public $p) {}\n"
                  " function m(SELF $a, ?Int $b, ITERABLE|Callable $c): STATIC {\n"
                  "  new PARENT; Self::X; STATIC::$s; }\n}\n"),
            (Lines{"extends P 2", "prop-init-write C::$p 3", "type-ref C 4", "type-ref C 4",
                   "instantiates P 5", "static-call P::__construct 5", "type-ref C 5",
                   "const-read C::X 5", "type-ref C 5", "static-prop-read C::$s 5"}));
  EXPECT_EQ(Edges("<?php\nCLASS_ALIAS('Lib\\Real', 'Nick');\nDefined('Y');\nTRUE; nULL;\n"),
            (Lines{"function-call CLASS_ALIAS 2", "type-ref Lib\\Real 0", "function-call Defined 3",
                   "const-read Y 3"}));
  // U+0130 lowers to "i": "\xc4\xb0NT" is the builtin type int.
  EXPECT_EQ(Edges("<?php\nfunction f(\xc4\xb0NT $a, \xc3\x89t\xc3\xa9 $b) {}\n"),
            (Lines{"type-ref \xc3\x89t\xc3\xa9 2"}));
}

// Answers by name alone and ignores the number passed with it. The names carry no dollar sign.
class TableChecker : public GlobalStatementChecker {
 public:
  explicit TableChecker(std::vector<std::string> globals) : globals_(std::move(globals)) {}
  bool DefinitionIsGlobalStatement(std::string_view name, int64_t) const override {
    for (const auto& g : globals_) {
      if (g == name) return true;
    }
    return false;
  }

 private:
  std::vector<std::string> globals_;
};

TEST(ReferenceCollectorTest, GlobalVariables) {
  EXPECT_EQ(Edges("<?php\n$x = 1;\n$this; $_GET; $$name;\n"),
            (Lines{"global-var-write $x 2", "global-var $x 2"}));
  // Without a checker, variables inside a function give no edges, even after a global statement.
  // With one that lists g, the statement gives a read and the assignment a write and a read, while
  // $l stays local.
  const char* body = "<?php\nfunction f() { global $g; $g = 1; $l = 2; }\n";
  EXPECT_TRUE(Edges(body).empty());
  TableChecker checker({"g"});
  EXPECT_EQ(Edges(body, nullptr, &checker),
            (Lines{"global-var $g 2", "global-var-write $g 2", "global-var $g 2"}));
}

TEST(ReferenceCollectorTest, FunctionAndConstantNames) {
  SymbolIndex index;
  auto add = [&](SymbolKind kind, const std::string& fqcn) {
    Symbol s;
    s.kind = kind;
    s.fqcn = s.name = fqcn;
    s.file = "lib.php";
    index.AddSymbols({Share(std::move(s))});
  };
  add(SymbolKind::kFunction, "strlen");
  add(SymbolKind::kConst, "PHP_EOL");
  add(SymbolKind::kFunction, "App\\local");
  // An unqualified call goes to the global name when only that is indexed, as with strlen, and
  // otherwise stays in App, as with unknown. The class import fmt does not apply to the call
  // fmt(), but it does replace the first segment of fmt\h(). Function imports match in any case,
  // so FORMAT() finds format; constant imports do not, so limit becomes App\limit.
  const std::string code =
      "<?php\nnamespace App;\nuse Lib\\fmt;\nuse function Lib\\Util\\format;\nuse const "
      "Lib\\LIMIT;\n"
      "fmt(); FORMAT(); strlen(); local(); unknown(); Sub\\g(); fmt\\h();\n"
      "PHP_EOL; LIMIT; limit; true; FALSE; Null; defined('X');\n";
  EXPECT_EQ(Edges(code, &index),
            (Lines{"use-statement Lib\\fmt 3", "use-statement Lib\\Util\\format 4",
                   "use-statement Lib\\LIMIT 5", "function-call App\\fmt 6",
                   "function-call Lib\\Util\\format 6", "function-call strlen 6",
                   "function-call App\\local 6", "function-call App\\unknown 6",
                   "function-call App\\Sub\\g 6", "function-call Lib\\fmt\\h 6",
                   "const-read PHP_EOL 7", "const-read Lib\\LIMIT 7", "const-read App\\limit 7",
                   "function-call App\\defined 7", "const-read X 7"}));
}

// Collected before the declarations are indexed and settled after, the
// edges are those collected against the finished index.
TEST(ReferenceCollectorTest, DeferredNamesSettleAsTheIndexWould) {
  SymbolIndex empty, index;
  auto add = [&](SymbolKind kind, const std::string& fqcn) {
    Symbol s;
    s.kind = kind;
    s.fqcn = fqcn;
    s.name = fqcn.substr(fqcn.rfind('\\') + 1);
    s.file = "lib.php";
    index.AddSymbols({Share(std::move(s))});
  };
  // The names cover a global declaration alone, one in both App and the global namespace, and the
  // same word declared as another kind, such as the function SHAPE_CONST that the code reads as a
  // constant.
  add(SymbolKind::kFunction, "strlen");
  add(SymbolKind::kFunction, "App\\strlen2");
  add(SymbolKind::kFunction, "strlen2");
  add(SymbolKind::kFunction, "class_alias");
  add(SymbolKind::kConst, "PHP_EOL");
  add(SymbolKind::kConst, "LIMIT");
  add(SymbolKind::kConst, "App\\LIMIT");
  add(SymbolKind::kClass, "App\\Shape");
  add(SymbolKind::kFunction, "shape");
  add(SymbolKind::kFunction, "SHAPE_CONST");
  const std::vector<std::string> files = {
      "<?php\nnamespace App;\nuse function Lib\\f;\n"
      "strlen(); STRLEN(); strlen2(); shape(); f(); unknown(); \\strlen();\n"
      "PHP_EOL; php_eol; LIMIT; SHAPE_CONST; defined('PHP_EOL');\n"
      "class_alias('A', 'B'); new B; strlen(strlen());\n",
      "<?php\nnamespace A { strlen(); PHP_EOL; }\nnamespace { strlen(); PHP_EOL; }\n"
      "namespace B { strlen(); }\n",
      "<?php\nstrlen(); PHP_EOL;\n",
  };
  // Uses the byte offset where Edges uses the line, so that two calls on one line, such as the
  // nested strlen, remain distinct. An edge without a position shows -1.
  auto text = [](const std::vector<RefEdge>& edges) {
    std::vector<std::string> out;
    for (const RefEdge& e : edges) {
      out.push_back(std::string(String(e.kind)) + " " + e.target_fqcn + " " +
                    std::to_string(e.pos ? e.pos->StartPos : -1));
    }
    return out;
  };
  for (const std::string& code : files) {
    auto parsed = parsecache::ParseText(code);
    // The same deferred names are settled against an index with no declarations and against the
    // full one, so both outcomes are covered.
    for (const SymbolIndex* finished : {&empty, &index}) {
      std::vector<DeferredName> deferred;
      std::vector<RefEdge> edges = CollectReferencesDeferred(parsed->root, deferred);
      // Before settling, each edge must already hold the target that a run without an index would
      // give.
      EXPECT_EQ(text(edges), text(CollectReferences("a.php", parsed->root, nullptr, {}))) << code;
      // A retarget points at its edge by position in the list, so the edges must not be reordered
      // or removed before this loop. Its from value must equal the current target, which shows
      // that it is applied to the right edge.
      for (const EdgeRetarget& r : SettleDeferred(*finished, deferred)) {
        ASSERT_LT(r.edge, edges.size());
        EXPECT_EQ(edges[r.edge].target_fqcn, r.from);
        edges[r.edge].target_fqcn = r.to;
      }
      EXPECT_EQ(text(edges), text(CollectReferences("a.php", parsed->root, finished, {}))) << code;
    }
  }
}

TEST(ReferenceCollectorTest, ClassNamesResolvedInAFile) {
  const test::Annotations code(
      "<?php\nnamespace A { $in_a^use Lib\\Foo; }\nnamespace B { use $in_b^Other\\Foo; }\n");
  auto parsed = parsecache::ParseText(code.text());
  // Without an offset, the imports of the two namespace blocks are not applied and Foo stays as
  // written. With an offset, the block around it decides: Foo becomes Other\Foo in B, and in A
  // only the first segment of Foo\Bar is replaced.
  EXPECT_EQ(ResolveClassNameInFile(parsed->root, nullptr, "Foo"), "Foo");
  EXPECT_EQ(ResolveClassNameAtOffset(parsed->root, nullptr, "Foo", code.point("in_b").offset),
            "Other\\Foo");
  EXPECT_EQ(ResolveClassNameAtOffset(parsed->root, nullptr, "Foo\\Bar", code.point("in_a").offset),
            "Lib\\Foo\\Bar");
  auto flat = parsecache::ParseText("<?php\nnamespace App;\nuse Lib\\Foo as Bar;\n");
  // The alias matches in any case. The imported class's own short name is not in scope once it has
  // an alias, so Foo falls back to App\Foo.
  EXPECT_EQ(ResolveClassNameInFile(flat->root, nullptr, "BAR"), "Lib\\Foo");
  EXPECT_EQ(ResolveClassNameInFile(flat->root, nullptr, "Foo"), "App\\Foo");
}

TEST(ReferenceCollectorTest, DeepAndBrokenTreesDoNotCrash) {
  std::string chain = "<?php\n$x = X";
  for (int i = 0; i < 100000; ++i) chain += " . X";
  chain += ";\n";
  // The chain reads X 100001 times, and the assignment to $x adds a write and a read, which makes
  // 100003.
  EXPECT_EQ(Edges(chain).size(), 100003u);
  std::string nested = "<?php\n";
  // The blocks are never closed, so this input is both deep and malformed. Here and in the loop
  // below the edges are not compared; the test passes if the calls return and each edge names the
  // right file.
  for (int i = 0; i < 5000; ++i) nested += "if (1) { ";
  Edges(nested);
  for (const char* code : {"<?php\nclass {", "<?php\nnew ;\nfoo(", "<?php\nuse A\\{;\n",
                           "<?php\nA::$;\n[, 'x'];\nclass_alias();\n"}) {
    Edges(code);
  }
}

}  // namespace
}  // namespace phpq::symbols
