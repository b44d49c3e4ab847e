/*
 * Checks which PHPUnit and Pest tests are found in PHP source, under which ids, ranges and data
 * set names, and how the result looks as JSON. PHPUnit discovery needs the symbols of the whole
 * project to follow parent classes, so those tests go through a small project that parses,
 * collects and indexes its files before one is queried. Pest discovery works on a syntax tree
 * alone. Both give no value, rather than an empty record, when there is nothing to report.
 */
#include "workspace/test_discovery.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "parse_for_test.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/symbol_index.h"

namespace phpq::workspace {
namespace {

// A project of several files: each is parsed, collected and indexed, and
// kept so that one of them can be discovered.
class Project {
 public:
  // Files must be added before a query that depends on them, since a parent class is found only
  // through the index.
  void Add(const std::string& path, std::string_view text) {
    auto parsed = test::ParseForTest(text);
    symbols::SymbolList list;
    for (symbols::Symbol& s : symbols::CollectFileSymbols(path, parsed->root)) {
      list.push_back(symbols::Share(std::move(s)));
    }
    // The index takes the list before it is moved into files_ below.
    index_.ReplaceFileSymbols(path, list);
    files_.push_back({path, std::move(parsed), std::move(list)});
  }

  // No value can mean that the path was never added or that the file holds no tests, so a mistyped
  // path looks like a file without tests.
  std::optional<FileTests> PhpUnit(const std::string& path) const {
    for (const auto& f : files_) {
      if (f.path == path)
        return DiscoverPhpUnitTests("file://" + path, index_, f.symbols, f.tree->root);
    }
    return std::nullopt;
  }

 private:
  // Keeps the tree alive beside the symbols collected from it, since discovery reads both.
  struct File {
    std::string path;
    parsecache::ParsedFilePtr tree;
    symbols::SymbolList symbols;
  };
  symbols::SymbolIndex index_;
  std::vector<File> files_;
};

std::optional<FileTests> PhpUnitOf(std::string_view text) {
  Project p;
  p.Add("/p/T.php", text);
  return p.PhpUnit("/p/T.php");
}

std::optional<FileTests> PestOf(std::string_view text) {
  auto parsed = test::ParseForTest(text);
  return DiscoverPestTests("file:///p/t.php", parsed->root);
}

// A missing record gives an empty list, so tests that care about the difference check the optional
// itself.
std::vector<std::string> Ids(const std::optional<FileTests>& f) {
  std::vector<std::string> ids;
  if (f) {
    for (const auto& t : f->tests) ids.push_back(t.id);
  }
  return ids;
}

constexpr std::string_view kHeader =
    "<?php\nnamespace T;\nuse PHPUnit\\Framework\\TestCase;\n"
    "use PHPUnit\\Framework\\Attributes\\DataProvider;\nuse "
    "PHPUnit\\Framework\\Attributes\\Test;\n";

std::string TestClass(std::string_view body) {
  return std::string(kHeader) + "class ATest extends TestCase {\n" + std::string(body) + "\n}\n";
}

// Data set names follow PHP's array keys: a string key is the name itself, and a row without a key
// is "#" and the next free integer.
TEST(TestDiscoveryTest, DataSetNamesOfProviderBodies) {
  struct Case {
    const char* name;
    const char* body;
    std::vector<std::string> want;
  };
  // Rows with an explicit integer key give no name but can raise the counter. In the first case
  // [2] takes 0, the key 7 moves the counter to 8, and [4] becomes "#8". In the third, 0x10 is 16,
  // so the next row is "#17"; 3, 7 and octal 017, which is 15, are all smaller, so the last row is
  // "#18".
  const Case cases[] = {
      {"string key, keyless, integer key, keyless: the last is PHP's next key",
       "return ['first' => [1], [2], 7 => [3], [4]];",
       {"first", "#0", "#8"}},
      {"a smaller integer key does not move the next key back",
       "return [5 => 1, 2 => 2, [3]];",
       {"#6"}},
      {"hex, binary and octal keys",
       "return [0x10 => 1, [1], 0b11 => 2, 0o7 => 3, 017 => 4, [2]];",
       {"#17", "#18"}},
      {"quotes trimmed, constants and expressions dropped",
       "return [\"dq\" => 1, self::K => 2, 'a' . 'b' => 3, [4]];",
       {"dq", "#0"}},
      {"yields and a returned array share the counter",
       "yield 'k' => [1]; yield [2]; yield 3 => [3]; return [[4]];",
       {"k", "#0", "#4"}},
      {"a trailing comma is no entry",
       "return ['small' => [1, 2], [3, 4], 'large' => [100, 200], [5, 6],];",
       {"small", "#0", "large", "#1"}},
      {"rows built in a variable are not seen", "$rows = ['a' => 1]; return $rows;", {}},
      {"yields inside a loop are not seen", "foreach ([1] as $x) { yield 'x' => [$x]; }", {}},
  };
  for (const Case& c : cases) {
    auto tests =
        PhpUnitOf(TestClass(std::string("/** @dataProvider rows */ function testA() {}\n") +
                            "public static function rows() { " + c.body + " }"));
    ASSERT_TRUE(tests) << c.name;
    ASSERT_EQ(tests->tests.size(), 1u) << c.name;
    // The provider's name is recorded even when no data set can be read from its body, as in the
    // last two cases.
    EXPECT_EQ(tests->tests[0].dataProvider, "rows") << c.name;
    EXPECT_EQ(tests->tests[0].dataSets, c.want) << c.name;
  }
}

TEST(TestDiscoveryTest, TestMethodsAndProviders) {
  // The "test" prefix and the attribute name are matched by case, so TestCapital and
  // lowerCaseAttribute are left out. The attribute's namespace does not matter, so \Other\Test
  // counts, and neither do visibility and static.
  auto tests = PhpUnitOf(TestClass(R"(
    public function testPrefix() {}
    public function TestCapital() {}
    public function helper() {}
    /** @test */
    private static function docFlag() {}
    #[Test]
    function attributeFlag() {}
    #[\Other\Test]
    function otherNamespaceTest() {}
    #[test]
    function lowerCaseAttribute() {}
    /** @dataProvider fromDoc */
    #[DataProvider('fromAttribute')]
    function testDocBeatsAttribute() {}
    #[DataProvider]
    #[DataProvider('second')]
    function testEmptyAttributeSkipped() {}
    /** @dataProvider MISSING */
    function testUnknownProvider() {}
    /** @dataProvider CASEFOLD */
    function testCaseFoldedProvider() {}
    function fromDoc() { return ['d' => 1]; }
    function fromAttribute() { return ['a' => 1]; }
    function second() { return ['s' => 1]; }
    function casefold() { return ['c' => 1]; }
  )"));
  ASSERT_TRUE(tests);
  EXPECT_EQ(Ids(tests), (std::vector<std::string>{
                            "T\\ATest::testPrefix", "T\\ATest::docFlag", "T\\ATest::attributeFlag",
                            "T\\ATest::otherNamespaceTest", "T\\ATest::testDocBeatsAttribute",
                            "T\\ATest::testEmptyAttributeSkipped", "T\\ATest::testUnknownProvider",
                            "T\\ATest::testCaseFoldedProvider"}));
  const auto& t = tests->tests;
  // With both a doc comment and an attribute, the doc comment names the provider.
  EXPECT_EQ(t[4].dataProvider, "fromDoc");
  EXPECT_EQ(t[4].dataSets, std::vector<std::string>{"d"});
  // An attribute without an argument is passed over and the next one is used.
  EXPECT_EQ(t[5].dataProvider, "second");
  EXPECT_EQ(t[5].dataSets, std::vector<std::string>{"s"});
  // A provider that cannot be found keeps its written name and has no data sets.
  EXPECT_EQ(t[6].dataProvider, "MISSING");
  EXPECT_TRUE(t[6].dataSets.empty());
  // PHP method names ignore case, so CASEFOLD finds casefold.
  EXPECT_EQ(t[7].dataSets, std::vector<std::string>{"c"});
}

TEST(TestDiscoveryTest, NoRecordForFilesWithoutTests) {
  EXPECT_FALSE(PhpUnitOf("<?php\nclass Plain { function testA() {} }\n"));
  EXPECT_FALSE(PhpUnitOf(TestClass("function helper() {}")));
  // An interface is no test class, even when it names TestCase as its parent.
  EXPECT_FALSE(
      PhpUnitOf("<?php\ninterface ITest extends \\PHPUnit\\Framework\\TestCase {\n"
                "function testA(); }\n"));
  // Only a plain call to a Pest function with a constant title counts: qualified names, variable
  // or interpolated titles and method calls do not.
  EXPECT_FALSE(
      PestOf("<?php\nfoo('x');\n\\test('qualified');\nPest\\it('qualified');\n"
             "test($title);\nit(\"in $x\");\n$x->test('method');\n"));
  EXPECT_FALSE(PestOf("<?php\n"));
}

// LeafTest reaches TestCase through Middle and Base, which are in other files. A file lists only
// the tests written in it, so testInBase appears for Base.php and not for Leaf.php.
TEST(TestDiscoveryTest, ParentChainAcrossFilesThroughTheIndex) {
  Project p;
  p.Add("/p/Base.php",
        "<?php\nnamespace Lib;\nabstract class Base extends \\PHPUnit\\Framework\\TestCase {\n"
        "  function testInBase() {}\n}\n");
  p.Add("/p/Middle.php", "<?php\nnamespace Lib;\nabstract class Middle extends Base {}\n");
  p.Add("/p/Leaf.php",
        "<?php\nnamespace App;\nuse Lib\\Middle;\nfinal class LeafTest extends Middle {\n"
        "  /** @dataProvider inherited */\n  function testLeaf() {}\n}\n");
  p.Add("/p/Provider.php",
        "<?php\nnamespace Lib;\nclass Other { function inherited() { return ['x' => 1]; } }\n");
  EXPECT_EQ(Ids(p.PhpUnit("/p/Base.php")), std::vector<std::string>{"Lib\\Base::testInBase"});
  auto leaf = p.PhpUnit("/p/Leaf.php");
  EXPECT_EQ(Ids(leaf), std::vector<std::string>{"App\\LeafTest::testLeaf"});
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->tests[0].dataProvider, "inherited");
  // Other has a method of the same name, but it is no ancestor of LeafTest, so its rows must not
  // be taken.
  EXPECT_TRUE(leaf->tests[0].dataSets.empty());
  EXPECT_FALSE(p.PhpUnit("/p/Provider.php"));
}

TEST(TestDiscoveryTest, JsonGoldenOmitsEmptyKeys) {
  auto phpunit =
      PhpUnitOf(TestClass("  function testA() {}\n"
                          "  /** @dataProvider rows */\n"
                          "  function testB() {}\n"
                          "  function rows() { return [[1]]; }"));
  ASSERT_TRUE(phpunit);
  // testA leaves out dataSets and dataProvider, which are empty for it. Lines count from zero, and
  // the ranges cover whole lines, so the characters are 0.
  EXPECT_EQ(boost::json::serialize(ToJson(*phpunit)),
            R"({"uri":"file:///p/T.php","tests":[)"
            R"({"id":"T\\ATest::testA","className":"T\\ATest",)"
            R"("classRange":{"start":{"line":5,"character":0},"end":{"line":10,"character":0}},)"
            R"("methodName":"testA",)"
            R"("methodRange":{"start":{"line":6,"character":0},"end":{"line":6,"character":0}}},)"
            R"({"id":"T\\ATest::testB","className":"T\\ATest",)"
            R"("classRange":{"start":{"line":5,"character":0},"end":{"line":10,"character":0}},)"
            R"("methodName":"testB",)"
            R"("methodRange":{"start":{"line":8,"character":0},"end":{"line":8,"character":0}},)"
            R"("dataSets":["#0"],"dataProvider":"rows"}]})");
  auto pest = PestOf("<?php\ntest('x');\n");
  ASSERT_TRUE(pest);
  // An empty className is still written, unlike the other empty keys.
  EXPECT_EQ(boost::json::serialize(ToJson(*pest)),
            R"({"uri":"file:///p/t.php","tests":[{"id":"x","className":"",)"
            R"("classRange":{"start":{"line":1,"character":0},"end":{"line":1,"character":0}},)"
            R"("methodName":"x",)"
            R"("methodRange":{"start":{"line":1,"character":0},"end":{"line":1,"character":0}},)"
            R"("testKind":"pest","testTitle":"x"}]})");
}

TEST(TestDiscoveryTest, PestCallsDescribesAndDataSets) {
  // The line breaks in this source matter, as the ranges below count its lines from zero. The sum
  // call is split over two lines so that its range ends on a later line than it starts.
  auto tests = PestOf(R"(<?php
it('adds', function () {})->with([[1], [2]]);
test('adds', fn () => 1)->with(['x' => [1]])->with(['one' => 1, 'two' => 2]);
test('shared')->with('named');
describe('math', function () {
    test('sum', function () {}
    );
    describe('inner', fn () => it('nests'));
    it('after')->skip()->with(['k' => 1]);
});
describe('arrow', fn () => test('single'));
describe('no body');
describe('', function () { test('lost'); });
TEST('upper');
)");
  ASSERT_TRUE(tests);
  // it() puts "it " before its title and test() does not. A describe without a body adds nothing,
  // a test under an empty describe title is dropped, and TEST is found because PHP function names
  // ignore case.
  EXPECT_EQ(Ids(tests),
            (std::vector<std::string>{"it adds", "adds", "shared", "math > sum", "inner > it nests",
                                      "math > it after", "arrow > single", "upper"}));
  const auto& t = tests->tests;
  EXPECT_EQ(t[0].dataSets, (std::vector<std::string>{"#0", "#1"}));
  // When with() is called twice, the last call gives the data sets, so "x" is gone.
  EXPECT_EQ(t[1].dataSets, (std::vector<std::string>{"one", "two"}));
  // A string passed to with() refers to a data set defined elsewhere, so there are no rows to
  // name.
  EXPECT_TRUE(t[2].dataSets.empty());
  // Inside a describe: the describe's title and whole lines, the call's own lines.
  EXPECT_EQ(t[3].className, "math");
  EXPECT_EQ(t[3].describeTitle, "math");
  EXPECT_EQ(t[3].methodName, "sum");
  EXPECT_EQ(t[3].classRange.start.line, 4);
  EXPECT_EQ(t[3].classRange.end.line, 9);
  EXPECT_EQ(t[3].methodRange.start.line, 5);
  EXPECT_EQ(t[3].methodRange.end.line, 6);
  // A nested describe names only itself.
  EXPECT_EQ(t[4].className, "inner");
  EXPECT_EQ(t[4].classRange.start.line, 7);
  // with() is found past other calls in the chain, here skip().
  EXPECT_EQ(t[5].dataSets, std::vector<std::string>{"k"});
  // Outside a describe, the class range is that of the call itself.
  EXPECT_EQ(t[0].classRange.start.line, 1);
  EXPECT_EQ(t[0].className, "");
  EXPECT_EQ(t[0].testKind, "pest");
}

TEST(TestDiscoveryTest, PestInsideNamespacesAndDeepDescribes) {
  auto ns = PestOf("<?php\nnamespace A { test('in braces'); }\n");
  EXPECT_FALSE(ns.has_value());  // the Root holds the namespace, not the call
  auto parsed = test::ParseForTest("<?php\nnamespace A { test('in braces'); }\n");
  const auto* root = ast::As<ast::Root>(parsed->root);
  ASSERT_NE(root, nullptr);
  // Given the namespace node instead of the root, the scan finds the call among that node's own
  // statements.
  EXPECT_EQ(Ids(DiscoverPestTests("u", root->Statements[0])),
            std::vector<std::string>{"in braces"});

  // Describes nested 20,000 deep are scanned on the scan's own stack.
  std::string deep = "<?php\n";
  constexpr int kDepth = 20000;
  for (int i = 0; i < kDepth; ++i) deep += "describe('d', function () {\n";
  deep += "test('bottom');\n";
  for (int i = 0; i < kDepth; ++i) deep += "});\n";
  // Only the innermost describe goes into the id, so it stays short at this depth.
  EXPECT_EQ(Ids(PestOf(deep)), std::vector<std::string>{"d > bottom"});
}

}  // namespace
}  // namespace phpq::workspace
