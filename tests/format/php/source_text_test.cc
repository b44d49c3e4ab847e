/*
 * Drives the helpers that read PHP source by byte offset: they find opening and closing tags, tell
 * comments and strings from code, and take out labels, indentation and node spans. Many of the
 * texts carry their expected offsets as marks, which Annotations strips; the scanner gets the
 * stripped text, and the offsets compared with its answer count in that text. Other tests list
 * plain text beside the expected value, with offsets outside the text among the inputs. The block
 * test needs real nodes, so it parses its text first and hands the tree to the helpers.
 */
#include "format/php/source_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotations.h"
#include "ast/nodes.h"
#include "parse_for_test.h"

namespace phpq::format::php {
namespace {

using test::Annotations;

// The code after an opening tag; `^` marks the first closing tag that
// counts, `$last^` the last one when it is another.
TEST(SourceTextTest, CloseTagScannerTable) {
  const char* cases[] = {
      R"($a = "x\"?>y"; ^?>)",
      R"($a = 'it\'s ?>'; ^?>)",
      R"(/* ?> */ ^?>)",
      "// a line comment ends at a closing tag ^?> <p>",
      "# so does a hash comment ^?>",
      "// ?\n^?>",
      "#[Attr('?>')] function f() {} ^?>",
      "echo 1; ^?> x <?php $b; $last^?>",
      "$a = 1;",
      "\"no end ?>",
      "/* no end ?>",
      "'a\\\\'; ^?>",
      // A heredoc's or nowdoc's body is text up to its label's line.
      "$x = <<<XML\n<?xml version=\"1.0\"?>\nXML;\n^?>",
      "$x = <<< 'X'\n?>\n  X . 'y';\n^?>",
      "$x = <<<\"EOT\"\r\n?> EOTX\r\nEOT;\r\n^?>",
      "$x = <<<EOT\n?>",
      "$a <<<; ^?>",
  };
  for (const char* marked : cases) {
    Annotations a(marked);
    const std::string& text = a.text();
    // A mark makes the marked string longer than the stripped text, so equal sizes mean there is
    // no closing tag to find and -1 is expected. The mark is looked up when there is one.
    const bool has = text.size() != std::string(marked).size();
    const int64_t first = has ? a.point().offset : -1;
    int64_t last = first;
    // One closing tag is both first and last. With `$last^` they part: in "echo 1; ?> x <?php $b;
    // ?>" the first is at 8 and the last at 23.
    if (std::string(marked).find("$last^") != std::string::npos) last = a.point("last").offset;
    EXPECT_EQ(FindCloseTag(text), first) << marked;
    EXPECT_EQ(FindLastCloseTag(text), last) << marked;
    // The rescan agrees with the forward pass at every candidate before it.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      // The loop bound adds to i instead of subtracting from size(), which is unsigned and would
      // wrap on an empty text.
      if (text[i] != '?' || text[i + 1] != '>') continue;
      const int64_t at = static_cast<int64_t>(i);
      // Without a real closing tag, each "?>" must lie in a comment or string, unterminated ones
      // included. Candidates after the first real tag are left out, since that tag has already
      // ended the PHP code.
      if (first < 0 || at < first) {
        EXPECT_TRUE(InCommentOrString(text, at)) << marked << " @" << i;
      }
      if (at == first) {
        EXPECT_FALSE(InCommentOrString(text, at)) << marked;
      }
    }
  }
}

TEST(SourceTextTest, InCommentOrStringStates) {
  // Each byte of a `[[ ]]` range must count as comment or string, each `^` as code. An offset on
  // the first slash of `//` is still code, `#[` opens an attribute and no comment, and "?>" ends a
  // line comment.
  Annotations a(R"($a = "[[x\"y]]"; $b = '[[z]]'; /*[[ c ]]*/ d; ^//[[ e]]
^$f; # [[g]]
^#[A] $h; // [[x ]]^?>)");
  for (const auto& r : a.ranges()) {
    // Ranges are half-open: the end offset is the first byte after the range, here often the
    // closing quote, and is not tested.
    for (int32_t p = r.start.offset; p < r.end.offset; ++p) {
      EXPECT_TRUE(InCommentOrString(a.text(), p)) << p;
    }
  }
  for (const auto& p : a.points()) EXPECT_FALSE(InCommentOrString(a.text(), p.offset)) << p.offset;
  EXPECT_FALSE(InCommentOrString(a.text(), -4));
  // Text and offset are the same in both calls, inside the first string; the last argument alone
  // turns the answer. The text has no opening tag of its own.
  EXPECT_FALSE(InPhpCommentOrString(a.text(), a.ranges()[0].start.offset, false));
  EXPECT_TRUE(InPhpCommentOrString(a.text(), a.ranges()[0].start.offset, true));
}

TEST(SourceTextTest, OpenTagAtTable) {
  struct Case {
    const char* text;
    int64_t at;
    OpenTagKind kind;
    int64_t length;
  };
  // The long tag matches in either case, at the end of the text too, but not when a letter follows
  // as in "<?phpx". Its length of 5 leaves out the white space after it. A bare "<?" is no tag
  // here, and offsets before or past the text give kNone.
  const Case cases[] = {
      {"<?PHP\n$a;", 0, OpenTagKind::kLong, 5}, {"<?PhP\t", 0, OpenTagKind::kLong, 5},
      {"<?php", 0, OpenTagKind::kLong, 5},      {"<?phpx", 0, OpenTagKind::kNone, 0},
      {"<?ph", 0, OpenTagKind::kNone, 0},       {"<?", 0, OpenTagKind::kNone, 0},
      {"<? echo", 0, OpenTagKind::kNone, 0},    {"<?=", 0, OpenTagKind::kEcho, 3},
      {"x<?= $a", 1, OpenTagKind::kEcho, 3},    {"x<?= $a", 0, OpenTagKind::kNone, 0},
      {"<?php ", -1, OpenTagKind::kNone, 0},    {"<?php ", 9, OpenTagKind::kNone, 0},
      {"<?xml ", 0, OpenTagKind::kNone, 0},
  };
  for (const Case& c : cases) {
    const OpenTag tag = OpenTagAt(c.text, c.at);
    EXPECT_EQ(tag.kind, c.kind) << c.text << " @" << c.at;
    EXPECT_EQ(tag.length, c.length) << c.text << " @" << c.at;
  }
  // "<?xml" at 3 and the bare "<?" at 10 are passed over; the echo tag at 15 is the first that
  // counts.
  EXPECT_EQ(FindOpenTag("<p><?xml?><? x <?= 1"), 15);
  EXPECT_EQ(FindOpenTag("<p>"), -1);
}

TEST(SourceTextTest, InsideHtmlTagMarkupTable) {
  struct Case {
    const char* marked;
    bool inside;
  };
  // A ">" in a quoted attribute or in a PHP island, such as the one in `->`, does not end the tag.
  // An apostrophe in plain text opens no quote, and an offset on the "<" itself is still outside.
  const Case cases[] = {
      {R"(<a href="x^">)", true},
      {R"(<a href="x">^)", false},
      {R"(<a b="1" ^)", true},
      {R"(<i title="a>b" ^)", true},
      {R"(<i title="a\"b" ^)", true},
      {"<div <?php $o->b ?> ^", true},
      {"<p>text ^", false},
      {"it's <b>^", false},
      {"^<a ", false},
      {"plain ^", false},
  };
  for (const Case& c : cases) {
    Annotations a(c.marked);
    EXPECT_EQ(InsideHtmlTagMarkup(a.text(), a.point().offset), c.inside) << c.marked;
  }
  EXPECT_FALSE(InsideHtmlTagMarkup("<a ", 9));
}

TEST(SourceTextTest, LabelAfterMarkerTable) {
  struct Case {
    const char* line;
    const char* label;
  };
  // A quoted label needs its closing quote, or the result is empty. An unquoted one ends at the
  // first byte that cannot belong to it, so `<<<A_1, $b` gives A_1; a label starting with a byte
  // above ASCII gives none.
  const Case cases[] = {
      {"$x = <<<EOT", "EOT"},      {"  $x = <<<'EOT'  ", "EOT"},
      {"$x = <<<\"EOT\";", "EOT"}, {"$x = <<<\"EOT", ""},
      {"$x = <<<'EOT", ""},        {"$x = <<<  EOT", "EOT"},
      {"f(<<<A_1, $b)", "A_1"},    {"foo();", ""},
      {"$x = <<<\xc3\x89T", ""},   {"<<<", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LabelAfterMarker(c.line), c.label) << c.line;
}

TEST(SourceTextTest, NodeSourceClampsTheSpan) {
  const std::string source = "abcdef";
  ast::Node n{};
  EXPECT_EQ(NodeSource(source, nullptr), "");
  EXPECT_EQ(NodeSource(source, &n), "");  // no position
  // The last two values are the start and end offsets, the end exclusive: 1 to 4 of "abcdef" is
  // "bcd".
  n.Position = {1, 1, 1, 4};
  EXPECT_EQ(NodeSource(source, &n), "bcd");
  // A start behind the end gives an empty text, not a negative length. The cases after it clamp
  // each end on its own: -4 becomes 0 and 99 becomes 6.
  n.Position = {1, 1, 5, 2};
  EXPECT_EQ(NodeSource(source, &n), "");
  n.Position = {1, 1, -4, 3};
  EXPECT_EQ(NodeSource(source, &n), "abc");
  n.Position = {1, 1, 2, 99};
  EXPECT_EQ(NodeSource(source, &n), "cdef");
  n.Position = {1, 1, 50, 99};
  EXPECT_EQ(NodeSource(source, &n), "");
}

TEST(SourceTextTest, LineIndentAt) {
  // The stripped text is "a\n\t  bc", with `mid` at 3 and the plain mark at 6. The indentation is
  // cut at the offset asked for, so `mid` sees just the tab, while 6 sees the tab and both spaces.
  Annotations a("a\n\t$mid^  b^c");
  EXPECT_EQ(LineIndentAt(a.text(), a.point().offset), "\t  ");
  EXPECT_EQ(LineIndentAt(a.text(), a.point("mid").offset), "\t");
  EXPECT_EQ(LineIndentAt(a.text(), 99), "\t  ");
  EXPECT_EQ(LineIndentAt(a.text(), 0), "");
  EXPECT_EQ(LineIndentAt(a.text(), -3), "");
}

TEST(SourceTextTest, HasBlankLineInside) {
  struct Case {
    const char* text;
    bool blank;
  };
  // A blank line takes two line ends with nothing but blanks between them. The blanks before the
  // first line end in "  \na" do not make one, and a lone "\r" is a line end too.
  const Case cases[] = {
      {"a\n\nb", true},       {"a\nb", false}, {"a\r\n  \r\nb", true}, {"a\r\rb", true},
      {"\n\n", true},         {"\n", false},   {"a\n \t\n", true},     {"  \na", false},
      {"x\n  y\n\tz", false}, {"", false},
  };
  for (const Case& c : cases) {
    const std::string t = c.text;
    EXPECT_EQ(HasBlankLineInside(t, 0, static_cast<int64_t>(t.size())), c.blank) << t;
  }
  // The text has a blank line, but a reversed span holds nothing; a span that reaches past both
  // ends is cut to the text.
  EXPECT_FALSE(HasBlankLineInside("a\n\nb", 3, 1));
  EXPECT_TRUE(HasBlankLineInside("a\n\nb", -5, 50));
}

TEST(SourceTextTest, ContainsCommentStart) {
  struct Case {
    const char* text;
    bool comment;
  };
  const Case cases[] = {
      {"'//' . \"/*\"", false}, {"a // b", true}, {"a /* b */", true},    {R"("a\"/*")", false},
      {"# c", false},           {"a / b", false}, {R"('\\' // x)", true},
  };
  for (const Case& c : cases) {
    const std::string t = c.text;
    EXPECT_EQ(ContainsCommentStart(t, 0, static_cast<int64_t>(t.size())), c.comment) << t;
  }
  // Unlike HasBlankLineInside, a span that leaves the text is refused, not clamped: the same
  // comment is found with 0 and 6.
  EXPECT_FALSE(ContainsCommentStart("a // b", -1, 6));
  EXPECT_FALSE(ContainsCommentStart("a // b", 0, 7));
  EXPECT_FALSE(ContainsCommentStart("a // b", 4, 4));
  EXPECT_FALSE(ContainsCommentStart("a // b", 0, 3));  // the second "/" is outside the span
}

TEST(SourceTextTest, BlockInteriorAndInlineHtml) {
  Annotations a(R"(<?php
if ($a) { ?>x<?php }
while ($b) {[[ foo(); ]]}
switch ($c) { case 1: ?>y<?php break; }
for (;;): d();
endfor;
foreach ($e as $f) { if ($g) { } else { ?>z<?php } }
bar();
)");
  auto parsed = test::ParseForTest(a.text());
  ASSERT_EQ(test::ErrorText(*parsed), "");
  const auto* root = ast::Cast<ast::Root>(parsed->root);
  std::vector<const ast::Node*> stmts;
  for (const ast::Node* s : root->Statements) stmts.push_back(s);
  // The checks below index up to stmts[5], so a different count has to stop the test here.
  ASSERT_EQ(stmts.size(), 6u);
  // The inline HTML sits at different depths: in the if's own block, in a switch case, and in the
  // else of an if inside a foreach. The search has to go down through each of them.
  EXPECT_TRUE(ContainsInlineHtml(stmts[0]));
  EXPECT_FALSE(ContainsInlineHtml(stmts[1]));
  EXPECT_TRUE(ContainsInlineHtml(stmts[2]));
  EXPECT_FALSE(ContainsInlineHtml(stmts[3]));
  EXPECT_TRUE(ContainsInlineHtml(stmts[4]));
  EXPECT_FALSE(ContainsInlineHtml(stmts[5]));
  EXPECT_FALSE(ContainsInlineHtml(nullptr));

  const auto* loop = ast::Cast<ast::StmtWhile>(stmts[1]);
  const BlockInteriorResult braced = BlockInterior(a.text(), loop->Stmt);
  EXPECT_TRUE(braced.is_block);
  EXPECT_EQ(braced.statements.size(), 1u);
  // The interior runs from just after "{" to just before "}", so the blanks around `foo();` belong
  // to it.
  EXPECT_EQ(braced.inner_start, a.range().start.offset);
  EXPECT_EQ(braced.inner_end, a.range().end.offset);

  const auto* alt = ast::Cast<ast::StmtFor>(stmts[3]);
  const BlockInteriorResult bare = BlockInterior(a.text(), alt->Stmt);
  EXPECT_TRUE(bare.is_block);
  EXPECT_EQ(bare.statements.size(), 1u);
  // The alternative syntax has no braces to measure from, so the interior is the span of the
  // statement list itself.
  const ast::Position* p = alt->Stmt->GetPosition();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(bare.inner_start, p->StartPos);
  EXPECT_EQ(bare.inner_end, p->EndPos);

  const BlockInteriorResult none = BlockInterior(a.text(), stmts[5]);
  EXPECT_FALSE(none.is_block);
  EXPECT_EQ(none.statements.size(), 0u);
  EXPECT_EQ(none.inner_start, 0);
}

TEST(SourceTextTest, IslandWalk) {
  Annotations a(
      "<p>$o1^<?php echo 1; $c1^?></p>$o2^<?= $x $c2^?>\n$o3^<?php // c $c3^?>"
      "<?phpx $o4^<?php 'a?>' /* ?> */ $c4^?>$o5^<?PHP\n\"?>");
  // The marked text tries each way to miscount: "<?phpx" opens nothing, the "?>" in the string and
  // the block comment close nothing, and the one after `// c` does close.
  const auto islands = WalkPhpIslands(a.text());
  ASSERT_EQ(islands.size(), 5u);
  // The fifth island ends in an open string, so it has no closing mark and is checked apart, with
  // -1 as its close.
  const char* names[] = {"1", "2", "3", "4"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(islands[i].open, a.point(std::string("o") + names[i]).offset) << i;
    EXPECT_EQ(islands[i].close, a.point(std::string("c") + names[i]).offset) << i;
  }
  EXPECT_EQ(islands[1].kind, OpenTagKind::kEcho);
  EXPECT_EQ(islands[4].open, a.point("o5").offset);
  EXPECT_EQ(islands[4].close, -1);
  EXPECT_EQ(PhpIslandJson(islands[0]), "{\"open\":3,\"tag\":\"php\",\"close\":17}");
  EXPECT_EQ(PhpIslandJson(islands[1]), "{\"open\":23,\"tag\":\"echo\",\"close\":30}");
  EXPECT_TRUE(WalkPhpIslands("<p>no php</p>").empty());
}

}  // namespace
}  // namespace phpq::format::php
