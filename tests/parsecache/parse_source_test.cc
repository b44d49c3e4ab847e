/*
 * Checks the ways to turn source text into a tree and an error list: one-shot parses that return
 * an owning result, a callback that borrows a parser, parsers the caller holds, and the file
 * cache. The recurring method is to dump a tree, run more parses or a reset on the same parser,
 * and dump the tree again; a record that was reused in between would change the second dump. The
 * spare-parser tests share one slot that outlives a test, so they hand back the parsers they take.
 */
#include "parsecache/parse_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ast/nodes.h"
#include "ast/tree_printer.h"
#include "fake_parse.h"
#include "parsecache/parse_cache.h"
#include "parsecache/reusable_parser.h"

namespace phpq::parsecache {
namespace {

std::shared_ptr<const std::string> Text(std::string s) {
  return std::make_shared<const std::string>(std::move(s));
}

// Gives 0 both for an empty root and for a node that is no root, so a count of 0 alone does not
// prove that the parse made a root.
size_t StatementCount(const ast::Node* root) {
  const auto* r = ast::As<ast::Root>(root);
  return r == nullptr ? 0 : r->Statements.size();
}

// A source of exactly n bytes that parses cleanly.
std::string SourceOfLength(size_t n) {
  // n must be at least 6, the length of this opening line: the subtraction below is unsigned and
  // would wrap for less. For n = 10 it appends 4 spaces.
  std::string s = "<?php\n";
  s.append(n - s.size(), ' ');
  return s;
}

ParseOptions Fresh() { return ParseOptions{0, false, ParseMode::kFresh}; }
ParseOptions Pooled() { return ParseOptions{0, false, ParseMode::kPooled}; }

// The two clean sources hold one statement each and give different dumps; kBroken gives at least
// one error. Tests put it next to clean parses to see whether errors leak into another result.
constexpr const char* kClassA = "<?php\nclass A { function f($x) { return $x; } }\n";
constexpr const char* kFunctionB = "<?php\nfunction b(int $y): void { if ($y) { echo $y; } }\n";
constexpr const char* kBroken = "<?php\nclass { function\n";

TEST(ParseText, EveryFormGivesAnEmptyRootForAnEmptySource) {
  std::vector<ParsedFilePtr> results = {ParseText(Text(""), Fresh()), ParseText(Text(""), Pooled()),
                                        ParseText(std::shared_ptr<const std::string>(), Fresh()),
                                        ParseText(std::shared_ptr<const std::string>(), Pooled())};
  for (const ParsedFilePtr& r : results) {
    ASSERT_NE(r->root, nullptr);
    EXPECT_EQ(r->root->node_type, ast::NodeType::Root);
    EXPECT_EQ(StatementCount(r->root), 0u);
    EXPECT_TRUE(r->errors.empty());
  }
  // Expectations inside a callback that never runs would pass unnoticed, so the flag proves that
  // it ran.
  bool called = false;
  WithParsed("", 0, [&](const ast::Node* root, const std::vector<SyntaxError>& errors) {
    called = true;
    EXPECT_EQ(StatementCount(root), 0u);
    EXPECT_TRUE(errors.empty());
  });
  EXPECT_TRUE(called);
  WithParsed(kClassA, 0, nullptr);  // no callback: nothing to do, no crash
  EXPECT_EQ(ast::As<ast::Root>(EmptyRoot())->Statements.size(), 0u);
}

TEST(ParseText, ResultsOwnTheirTreesAndErrors) {
  for (const ParseOptions& options : {Fresh(), Pooled()}) {
    SCOPED_TRACE(options.mode == ParseMode::kPooled);
    // The broken source goes first: errors left over from it would show up in the clean result.
    ParsedFilePtr broken = ParseText(Text(kBroken), options);
    ParsedFilePtr clean = ParseText(Text(kClassA), options);
    EXPECT_FALSE(broken->errors.empty());
    EXPECT_TRUE(clean->errors.empty());
    EXPECT_EQ(StatementCount(clean->root), 1u);
    std::string dump = ast::DumpTree(clean->root);
    // The text the caller gave goes away; the result keeps its own handle.
    ParsedFilePtr other = ParseText(Text(kFunctionB), options);
    EXPECT_EQ(ast::DumpTree(clean->root), dump);
    EXPECT_NE(ast::DumpTree(other->root), dump);
  }
}

TEST(ParseText, PooledTreesSurviveTheNextParseOnTheSameParser) {
  // One thread: the pool hands the same idle parser to every call.
  ParsedFilePtr a = ParseText(Text(kClassA), Pooled());
  std::string dump_a = ast::DumpTree(a->root);
  ParsedFilePtr broken = ParseText(Text(kBroken), Pooled());
  ParsedFilePtr b = ParseText(Text(kFunctionB), Pooled());
  EXPECT_EQ(ast::DumpTree(a->root), dump_a);
  EXPECT_TRUE(a->errors.empty());
  EXPECT_FALSE(broken->errors.empty());
  EXPECT_TRUE(b->errors.empty());
  EXPECT_EQ(dump_a, ast::DumpTree(ParseText(Text(kClassA), Fresh())->root));
}

TEST(ParseText, ShortOpenTagFlagReachesTheLexer) {
  auto text = Text("<? echo 1;");
  auto with_short_tags = [](ParseOptions options) {
    options.short_open_tags = true;
    return options;
  };
  // Without the flag <? opens no PHP code, so echo stays plain text and no echo node may appear.
  EXPECT_EQ(ast::DumpTree(ParseText(text, Fresh())->root).find("StmtEcho"), std::string::npos);
  EXPECT_NE(ast::DumpTree(ParseText(text, with_short_tags(Fresh()))->root).find("StmtEcho"),
            std::string::npos);
  EXPECT_NE(ast::DumpTree(ParseText(text, with_short_tags(Pooled()))->root).find("StmtEcho"),
            std::string::npos);
}

TEST(ReusableParser, ReuseModeLendsTreeAndErrorsUntilTheNextParse) {
  ReusableParser p;
  p.Prepare();
  std::string broken = kBroken;
  p.Parse(broken, 0);
  EXPECT_FALSE(p.Errors().empty());
  EXPECT_EQ(p.SourceLength(), broken.size());
  p.Parse(kClassA, 0);
  EXPECT_TRUE(p.Errors().empty());
  p.Parse(broken, 0);
  p.Reset();
  EXPECT_TRUE(p.Errors().empty());
  EXPECT_EQ(p.SourceLength(), 0u);
  EXPECT_EQ(StatementCount(p.Parse("", 0)), 0u);
}

TEST(ReusableParser, DetachedTreesOutliveLaterParsesWhileKept) {
  ReusableParser p(true);
  ParsedFilePtr a = ParseToFile(p, Text(kClassA), Fresh());
  std::string dump = ast::DumpTree(a->root);
  ParsedFilePtr b = ParseToFile(p, Text(kBroken), Fresh());
  p.Reset();
  // The returned tree is ignored: the parse is there to overwrite whatever memory the parser still
  // holds.
  p.Parse(kFunctionB, 0);
  EXPECT_EQ(ast::DumpTree(a->root), dump);
  EXPECT_TRUE(a->errors.empty());
  EXPECT_FALSE(b->errors.empty());
}

TEST(SpareParser, KeptUpTo262144BytesOfSource) {
  struct Case {
    size_t length;
    bool kept;
  };
  // The limit is inclusive: a parser that has just read kSpareParserMaxSource bytes is kept, one
  // byte more and it is refused. After the refusal the slot is empty, yet the next round must
  // still get a parser.
  for (Case c :
       {Case{kSpareParserMaxSource, true}, Case{kSpareParserMaxSource + 1, false}, Case{0, true}}) {
    SCOPED_TRACE(c.length);
    std::unique_ptr<ReusableParser> p = TakeSpareParser();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->Detached());
    std::string source = c.length ? SourceOfLength(c.length) : "";
    EXPECT_TRUE(p->Parse(source, 0) != nullptr);
    // Kept for comparing addresses only; after a refused return it must not be dereferenced.
    ReusableParser* raw = p.get();
    EXPECT_EQ(ReturnSpareParser(std::move(p)), c.kept);
    if (c.kept) {
      std::unique_ptr<ReusableParser> again = TakeSpareParser();
      EXPECT_EQ(again.get(), raw);
      EXPECT_EQ(again->SourceLength(), 0u);  // it was reset
      EXPECT_TRUE(ReturnSpareParser(std::move(again)));
    }
  }
  // A full slot keeps the parser already in it.
  std::unique_ptr<ReusableParser> first = TakeSpareParser();
  // The slot holds one parser, so this second take gets another object, and only the first of the
  // two fits when they come back.
  std::unique_ptr<ReusableParser> second = TakeSpareParser();
  EXPECT_NE(first, second);
  EXPECT_TRUE(ReturnSpareParser(std::move(first)));
  EXPECT_FALSE(ReturnSpareParser(std::move(second)));
  EXPECT_FALSE(ReturnSpareParser(nullptr));
}

TEST(SpareParser, WithParsedGivesTheParserBackWhenTheCallbackThrows) {
  ReusableParser* slot = TakeSpareParser().release();
  ASSERT_TRUE(ReturnSpareParser(std::unique_ptr<ReusableParser>(slot)));
  EXPECT_THROW(WithParsed(kClassA, 0,
                          [](const ast::Node*, const std::vector<SyntaxError>&) {
                            throw std::runtime_error("callback failed");
                          }),
               std::runtime_error);
  // The same address shows that the parser came back while the exception unwound, rather than
  // being lost and replaced by a new one.
  std::unique_ptr<ReusableParser> p = TakeSpareParser();
  EXPECT_EQ(p.get(), slot);
  ReturnSpareParser(std::move(p));
}

class RealParseCacheTest : public ::testing::Test {
 protected:
  RealParseCacheTest() : dir_(testing::TempDir("real")) {}
  ~RealParseCacheTest() override { std::filesystem::remove_all(dir_); }

  std::string File(const std::string& name, const std::string& text) {
    auto p = dir_ / name;
    testing::WriteFile(p, text);
    return p.string();
  }

  std::filesystem::path dir_;
  ParseCache cache_;
};

TEST_F(RealParseCacheTest, StoredTreesStayValid) {
  std::string a = File("a.php", kClassA);
  std::string b = File("b.php", kBroken);
  ParsedFilePtr ra = *cache_.GetParse(a, 0);
  std::string dump = ast::DumpTree(ra->root);
  ParsedFilePtr rb = *cache_.GetParse(b, 0);
  EXPECT_FALSE(rb->errors.empty());
  cache_.MarkOpen(b);
  // The file on disk still holds the broken text, so an empty error list shows that the tree comes
  // from the text passed here.
  ParsedFilePtr edited = cache_.SetTextAndParse(b, 0, kFunctionB);
  EXPECT_TRUE(edited->errors.empty());
  // Drops the cache's own handles; ra and edited must keep their trees alive by themselves.
  cache_.Clear();
  EXPECT_EQ(ast::DumpTree(ra->root), dump);
  EXPECT_EQ(StatementCount(edited->root), 1u);
}

TEST_F(RealParseCacheTest, GetParseWithKeepsTreesOfTheCallersDetachedParser) {
  std::string a = File("a.php", kClassA);
  std::string b = File("b.php", kFunctionB);
  ReusableParser mine(true);
  mine.Prepare();
  ParsedFilePtr ra = *cache_.GetParseWith(a, 0, mine);
  std::string dump = ast::DumpTree(ra->root);
  ParsedFilePtr rb = *cache_.GetParseWith(b, 0, mine);
  mine.Reset();
  EXPECT_EQ(ast::DumpTree(ra->root), dump);
  EXPECT_EQ(*cache_.Peek(a, 0), ra);
  EXPECT_EQ(mine.SourceLength(), 0u);

  // A parser that is not detached would lend a tree the cache cannot keep;
  // the cache parses such files itself.
  ReusableParser lending(false);
  lending.Prepare();
  // Without this the cache could answer from the stored result, and the lending parser would not
  // be put to the test.
  cache_.Invalidate(a);
  ParsedFilePtr again = *cache_.GetParseWith(a, 0, lending);
  EXPECT_EQ(lending.SourceLength(), 0u);
  lending.Parse(kBroken, 0);
  EXPECT_EQ(ast::DumpTree(again->root), dump);
  EXPECT_FALSE(cache_.GetParseWith((dir_ / "none.php").string(), 0, mine).has_value());
}

}  // namespace
}  // namespace phpq::parsecache
