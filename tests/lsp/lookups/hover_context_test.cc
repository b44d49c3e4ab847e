/*
 * Pins how a byte offset in PHP text is classified for a hover: the kind of word under it, the
 * word's bounds, and whether it lies in a comment or in inline HTML. The classifying tests work on
 * marked snippets alone, with no project behind them. The inline HTML tests add a DocumentStore,
 * where computed ranges are kept for an open document and must vanish once its text is stored
 * again, its caches are dropped or it is closed.
 */
#include "lsp/lookups/hover_context.h"

#include <gtest/gtest.h>

#include <string>

#include "annotations.h"
#include "lsp/document_paths.h"
#include "lsp/document_store.h"
#include "lsp/lookups/inline_html.h"
#include "lsp/lookups/symbol_texts.h"

namespace phpq::lsp::lookups {
namespace {

// What stands before the word decides much of the kind: `$size` after `::` is a member and not a
// variable, and `foo` after `function` is a plain name although a parenthesis follows. On `new`
// itself the kind is a name, while the class after it is a new-class. Keywords match in any case,
// but the word keeps its spelling, so `ISSET` stays upper case.
TEST(HoverContext, KindsOfTheTextUnderTheCursor) {
  const struct {
    const char* marked;
    HoverContextKind kind;
    const char* word;
  } cases[] = {
      {"<?php echo ^$count;", HoverContextKind::kVariable, "count"},
      {"<?php echo $count$c^;", HoverContextKind::kVariable, "count"},
      {"<?php Box::$si$c^ze;", HoverContextKind::kMember, "size"},
      {"<?php $o->na^me;", HoverContextKind::kMember, "name"},
      {"<?php Box::ma^ke();", HoverContextKind::kMember, "make"},
      {"<?php new Fo^o(1);", HoverContextKind::kNewClass, "Foo"},
      {"<?php ne^w Foo(1);", HoverContextKind::kName, "new"},
      {"<?php is^set($a);", HoverContextKind::kKeyword, "isset"},
      {"<?php IS^SET($a);", HoverContextKind::kKeyword, "ISSET"},
      {"<?php str^len($a);", HoverContextKind::kCall, "strlen"},
      {"<?php function fo^o() {}", HoverContextKind::kName, "foo"},
      {"<?php $f = f^n($x) => 1;", HoverContextKind::kName, "fn"},
      {"<?php $f = func^tion($x) {};", HoverContextKind::kName, "function"},
      {"<?php echo \\App\\Mo^del::X;", HoverContextKind::kName, "\\App\\Model"},
      {"<?php a  ^  b;", HoverContextKind::kNoWord, ""},
      {"<?php // a wo^rd", HoverContextKind::kComment, ""},
  };
  for (const auto& c : cases) {
    const test::Annotations a(c.marked);
    // Right after a `$name` the point is the named one.
    const int64_t offset = a.points().empty() ? a.point("c").offset : a.point().offset;
    // The first two arguments are null and empty, so these answers follow from the text and the
    // offset alone.
    const HoverContext h = ClassifyHoverContext(nullptr, "", a.text(), offset);
    // Comparing the names of the kinds makes a mismatch print as readable text.
    EXPECT_EQ(HoverContextKindName(h.kind), HoverContextKindName(c.kind)) << c.marked;
    EXPECT_EQ(h.word, c.word) << c.marked;
    EXPECT_EQ(h.offset, offset) << c.marked;
  }
}

TEST(HoverContext, WordBoundsAreThoseOfTheName) {
  const test::Annotations a("<?php $o->[[na^me]];");
  const HoverContext h = ClassifyHoverContext(nullptr, "", a.text(), a.point().offset);
  // The bounds cover `name` only, without the arrow before it.
  EXPECT_EQ(h.start, a.range().start.offset);
  EXPECT_EQ(h.end, a.range().end.offset);
  const HoverContext none = ClassifyHoverContext(nullptr, "", "<?php /* x */", 8);
  EXPECT_EQ(none.start, 0);
  EXPECT_EQ(none.end, 0);
}

TEST(HoverContext, IsInComment) {
  const struct {
    const char* marked;
    bool in;
  } cases[] = {
      {"<?php $s = \"// no^t\";", false},
      {"<?php $s = 'a\\'b // no^t';", false},
      {"<?php #[Attr^ibute] function f() {}", false},
      {"<?php # hash comm^ent", true},
      {"<?php ^// on the opener", true},
      {"<?php ^'a string'", false},
      {"<?php ^/* block */", true},
      {"<?php /^* block */", true},
      {"<?php /* block *^/", true},
      {"<?php /* block */^ x", false},
      {"<?php /*/ still^ open", true},
      {"<?php // line^\nx", true},
      {"<?php // line\n^x", false},
      {"<?php $a = <<<EOT\nit's a body\nEOT;\n// after^\n", true},
      {"<?php $a = <<<EOT\nit's a body\nEOT;\n$b = 1^; // c\n", false},
      {"<?php $a = <<<'EOT'\n  it's /* no^t a comment\n  EOT;\n", false},
      {"<?php $a = <<<'EOT'\n  it's /* not a comment\n  EOT;\n/* c^ */", true},
      {"<?php $a = <<<\"EOT\"\nit's\nEOT;\n/* c^ */", true},
      {"<?php $a = <<<EOT\nit's // no^t\n", false},
  };
  for (const auto& c : cases) {
    const test::Annotations a(c.marked);
    EXPECT_EQ(IsInComment(a.text(), a.point().offset), c.in) << c.marked;
  }
  // The text is 10 bytes long. Offsets -1 and 11 lie outside it, while 10, the very end, still
  // belongs to the unfinished line comment.
  EXPECT_FALSE(IsInComment("<?php // x", -1));
  EXPECT_FALSE(IsInComment("<?php // x", 11));
  EXPECT_TRUE(IsInComment("<?php // x", 10));
}

TEST(HoverContext, DollarNamesAndWordStarts) {
  const std::string text = "<?php $count; Box::$size; $$;";
  // find returns the first match, so a needle must not occur earlier in the text.
  const auto at = [&](std::string_view s) { return static_cast<int64_t>(text.find(s)); };
  EXPECT_EQ(DollarNameAt(text, at("ount")), "count");
  EXPECT_EQ(DollarNameAt(text, at("$count")), "count");
  // A static property is no variable, so the name after `Box::$` gives nothing.
  EXPECT_EQ(DollarNameAt(text, at("ize")), "");
  EXPECT_EQ(DollarNameAt(text, at("Box")), "");
  EXPECT_EQ(WordStartIncludingDollar(text, at("ount")), at("$count"));
  EXPECT_EQ(WordStartIncludingDollar(text, at("ox")), at("Box"));
  // A `$` with no name after it has no word start, which is reported as -1 because 0 is a valid
  // start, as the next check shows.
  EXPECT_EQ(WordStartIncludingDollar(text, at("$$")), -1);
  EXPECT_EQ(WordStartIncludingDollar("abc", 1), 0);
  // A leading backslash and the letter case are both ignored.
  EXPECT_TRUE(IsKeyword("\\Isset"));
  EXPECT_FALSE(IsKeyword("strlen"));
}

// The newline before `<?php` belongs to the HTML, but the one right after `?>` belongs to the
// closing tag, so the second range starts on the next line.
TEST(InlineHtml, RangesAreThoseOfTheInlineTokens) {
  const test::Annotations a("[[<p>a</p>\n]]<?php echo 1; ?>\n[[<b>b</b>]]");
  std::vector<OffsetRange> ranges;
  CollectInlineHTMLRanges(a.text(), ranges);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0], (OffsetRange{a.ranges()[0].start.offset, a.ranges()[0].end.offset}));
  EXPECT_EQ(ranges[1], (OffsetRange{a.ranges()[1].start.offset, a.ranges()[1].end.offset}));
  ranges.clear();
  // Text without a tag is one range over its whole length, here 0 to 7.
  CollectInlineHTMLRanges("no tags", ranges);
  EXPECT_EQ(ranges, (std::vector<OffsetRange>{{0, 7}}));
}

TEST(InlineHtml, TheOpenBufferIsLexedOncePerVersion) {
  DocumentStore documents;
  const LookupEnv env{nullptr, &documents, {}};
  const std::string path = "/tmp/inline-html-test.php";
  documents.StoreOpenText(path, "<p>one</p><?php echo 1;");
  Text open = documents.OpenText(path);
  EXPECT_TRUE(IsInInlineHTML(env, path, *open, 2));
  EXPECT_FALSE(IsInInlineHTML(env, path, *open, static_cast<int64_t>(open->size())));
  // The queries above filled the entry. `<p>one</p>` is 10 bytes, hence the single range 0 to 10.
  auto cached = GetTokenRanges(documents, path);
  ASSERT_TRUE(cached.hit);
  EXPECT_EQ(*cached.value, (std::vector<OffsetRange>{{0, 10}}));
  EXPECT_FALSE(IsInInlineHTML(env, path, *open, 14));

  // An edit: the next test recomputes.
  documents.StoreOpenText(path, "<?php echo 1; ?>tail");
  EXPECT_FALSE(GetTokenRanges(documents, path).hit);
  // The buffer must be fetched again, since the old pointer still holds the text from before the
  // edit. In the new text `?>` ends at 16 and `tail` runs from 16 to 20.
  open = documents.OpenText(path);
  EXPECT_TRUE(IsInInlineHTML(env, path, *open, 17));
  EXPECT_EQ(*GetTokenRanges(documents, path).value, (std::vector<OffsetRange>{{16, 20}}));

  // A copy with equal bytes is not the buffer: it is lexed, the cache left.
  documents.StoreOpenText(path, "<?php echo 1; ?>tail");
  const std::string copy = *documents.OpenText(path);
  EXPECT_TRUE(IsInInlineHTML(env, path, copy, 17));
  EXPECT_FALSE(IsInInlineHTML(env, path, copy, 2));
  // Storing the same text again had dropped the earlier entry, so this miss shows that lexing the
  // copy filled nothing.
  EXPECT_FALSE(GetTokenRanges(documents, path).hit);
}

TEST(InlineHtml, TokenRangesOnlyForOpenDocuments) {
  DocumentStore documents;
  const std::string path = "/tmp/inline-html-open.php";
  const std::string uri = PathToUri(path);
  const std::string closed = PathToUri("/tmp/inline-html-closed.php");
  documents.StoreOpenText(path, "l0\nl1\nl2");
  // Ranges put for a document that is not open are not kept.
  PutTokenRanges(documents, closed, 0, {{1, 2}});
  EXPECT_FALSE(GetTokenRanges(documents, closed).hit);
  // The document was opened by path and the ranges are put by URI, yet both reach the same entry.
  PutTokenRanges(documents, uri, documents.VersionOf(path), {{1, 2}});
  EXPECT_TRUE(GetTokenRanges(documents, uri).hit);
  documents.DropResultCaches(path);
  EXPECT_FALSE(GetTokenRanges(documents, uri).hit);
  PutTokenRanges(documents, uri, documents.VersionOf(path), {{1, 2}});
  documents.CloseDocument(path);
  documents.StoreOpenText(path, "again");
  // A put with a version other than the current one gives no hit, and the entry from before the
  // close does not come back on reopening.
  PutTokenRanges(documents, uri, documents.VersionOf(path) - 2, {{1, 2}});
  EXPECT_FALSE(GetTokenRanges(documents, uri).hit);
}

// Two stores never share an entry, though their documents share a path and
// a version.
TEST(InlineHtml, TokenRangesPerStore) {
  DocumentStore one;
  DocumentStore two;
  const std::string path = "/tmp/inline-html-two-stores.php";
  one.StoreOpenText(path, "x");
  two.StoreOpenText(path, "x");
  // Equal versions are the precondition: with different ones, the miss in the second store could
  // be a mere version mismatch.
  ASSERT_EQ(one.VersionOf(path), two.VersionOf(path));
  PutTokenRanges(one, PathToUri(path), one.VersionOf(path), {{0, 1}});
  EXPECT_TRUE(GetTokenRanges(one, PathToUri(path)).hit);
  EXPECT_FALSE(GetTokenRanges(two, PathToUri(path)).hit);
}

}  // namespace
}  // namespace phpq::lsp::lookups
