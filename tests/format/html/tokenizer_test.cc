// Element tables, the segment text operations and the tokenizer.
#include "format/html/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/html/element_tables.h"
#include "format/html/segments.h"
#include "format/html/tags.h"
#include "segment_fixture.h"

namespace phpq::format::html {
namespace {

using Lines = std::vector<std::string>;

// ImpliedEndTags gives the open elements that an incoming start tag closes. The relation has a
// direction: optgroup closes an open option, but option does not close an open optgroup. An
// element that is no container has an empty list of children.
TEST(ElementTables, ImpliedEndsAndContainers) {
  struct Case {
    const char* incoming;
    const char* open;
    bool closes;
  } cases[] = {
      {"li", "li", true},
      {"div", "p", true},
      {"span", "p", false},
      {"optgroup", "option", true},
      {"optgroup", "optgroup", true},
      {"option", "option", true},
      {"option", "optgroup", false},
      {"td", "th", true},
      {"dd", "dt", true},
      {"address", "p", true},
      {"p", "li", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameIn(ImpliedEndTags(c.incoming), c.open), c.closes) << c.incoming << " " << c.open;
  }
  EXPECT_TRUE(NameIn(ContainerChildren("ul"), "li"));
  EXPECT_TRUE(NameIn(ContainerChildren("select"), "optgroup"));
  EXPECT_TRUE(NameIn(ContainerChildren("table"), "tbody"));
  EXPECT_TRUE(ContainerChildren("li").empty());
  EXPECT_TRUE(ImpliedEndTags("LI").empty());  // callers lower-case first
}

TEST(ElementTables, InlineAndVoid) {
  // Pins the size of the table, so adding or removing a name fails here until the number is
  // changed too.
  EXPECT_EQ(InlineElements().size(), 35u);
  for (const char* name : {"a", "br", "span", "wbr", "font", "input"}) {
    EXPECT_TRUE(IsInlineElement(name)) << name;
  }
  // The lookup is case-sensitive, as the upper-case "SPAN" shows.
  for (const char* name : {"div", "p", "li", "SPAN"}) EXPECT_FALSE(IsInlineElement(name)) << name;
  // ClassifyTag lower-cases the name, which is what lets "<BR>" match the lower-case tables.
  const HtmlToken br = ClassifyTag("<BR>", 1, {});
  EXPECT_EQ(br.Name, "br");
  EXPECT_TRUE(br.SelfClosing);
  EXPECT_TRUE(IsVoidElement(br.Name));
}

// Two or more blanks or tabs in a row become one blank, while a single tab stays a tab. Inside
// "<?=" and "<?php" the same applies. Any other "<?" piece is copied unchanged up to its "?>", or
// to the end of the text if there is none.
TEST(Segments, CollapseBlanks) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a  b", "a b"},
      {"a\tb", "a\tb"},
      {"a \t b", "a b"},
      {"<?xml  v?>  x", "<?xml  v?> x"},
      {"a <?x?> b  c", "a <?x?> b c"},
      {"<?=  $a  ?>", "<?= $a ?>"},
      {"<?PHP  x  ?>", "<?PHP x ?>"},
      {"<?ph  x", "<?ph  x"},  // too short for the long tag: a piece to the end
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string buf;
    EXPECT_EQ(CollapseBlanks(c.in, &buf), c.out) << c.in;
  }
  std::string buf;
  // The buffer is needed only when something changes. The result may therefore point into the
  // input or into the buffer, and both have to stay alive while it is used.
  const std::string_view same = "a b\tc";
  EXPECT_EQ(CollapseBlanks(same, &buf).data(), same.data());  // unchanged: no copy
}

TEST(Segments, SegmentTextWithIslands) {
  std::vector<php::CodeRegion> islands(1);
  islands[0].Text = "<?= $u ?>";
  // Island and tag both carry host offsets, so the place of insertion is their difference: 109 -
  // 100 = 9, just between the two quotes of the 11-byte tag.
  islands[0].HostOffset = 100 + 9;
  HtmlSegment tag;
  tag.Kind = HtmlTokenKind::kStartTag;
  tag.Raw = "<a href=\"\">";
  ASSERT_EQ(tag.Raw.size(), 11u);
  tag.Offset = 100;
  std::string buf;
  EXPECT_EQ(SegmentTextWithIslands(tag, &buf), tag.Raw);
  // Without islands the result is the tag's own text, not a copy in the buffer.
  EXPECT_EQ(SegmentTextWithIslands(tag, &buf).data(), tag.Raw.data());
  tag.Islands = islands;
  EXPECT_EQ(SegmentTextWithIslands(tag, &buf), "<a href=\"<?= $u ?>\">");
}

TEST(Segments, Lines) {
  // "\r\n", "\r" and "\n" each count as one break. A break at the end leaves an empty last line,
  // and empty input still gives one line.
  EXPECT_EQ(SplitLines("a\r\nb\rc\n"), (Lines{"a", "b", "c", ""}));
  EXPECT_EQ(SplitLines(""), (Lines{""}));
  EXPECT_EQ(SplitLines("x"), (Lines{"x"}));

  Lines lines{"x"};
  // The first new line continues the last existing one, so "x" and "  y" give "x y", and the
  // others are added as lines of their own. Blanks at the start of a line shrink to one but do not
  // vanish.
  AppendTextLines(lines, "  y\n  z");
  EXPECT_EQ(lines, (Lines{"x y", " z"}));

  Lines verbatim_lines{"<p"};
  std::vector<bool> verbatim;
  // Joins in the same way but changes no blanks. The flags grow to one per line: the first line
  // began as ordinary output and stays false, while "    b" is marked true because its leading
  // blanks belong to the content.
  AppendVerbatimLines(verbatim_lines, verbatim, "  a\n    b");
  EXPECT_EQ(verbatim_lines, (Lines{"<p  a", "    b"}));
  ASSERT_EQ(verbatim.size(), 2u);
  EXPECT_FALSE(verbatim[0]);
  EXPECT_TRUE(verbatim[1]);

  // Splits only when the list has exactly one entry, and drops the blanks in front of each piece.
  // With two entries the list comes back as it was, even if an entry contains a line break.
  EXPECT_EQ(SplitSingleLine({"<a\n   b\n\t>"}), (Lines{"<a", "b", ">"}));
  EXPECT_EQ(SplitSingleLine({"a\nb", "c"}), (Lines{"a\nb", "c"}));
  EXPECT_EQ(SplitSingleLine({"ab"}), (Lines{"ab"}));
}

// Empty text counts as blank.
TEST(Segments, BlankIsAsciiWhiteSpace) {
  EXPECT_TRUE(IsBlankText(" \t\r\n"));
  EXPECT_TRUE(IsBlankText(""));
  EXPECT_FALSE(IsBlankText("\xC2\xA0"));  // U+00A0 is content
}

// One input with its expected outcome. The codes fill the marks in order.
struct TokenCase {
  const char* marked;  // ^ marks an island
  std::vector<std::string> codes;
  bool ok;
  std::vector<std::string> want;  // empty: not compared
};

// White space in front of text is a segment of its own, and in front of a tag an empty text
// follows it. A "<" without a matching ">" makes tokenizing fail, except in raw content and after
// a "<?", which is text. With a ">" even "< 2 >" is a start tag, one with an empty name. An island
// in text becomes a segment and cuts the text in two, while one inside a tag stays attached to
// that tag.
TEST(TokenizeHtml, Cases) {
  const TokenCase cases[] = {
      {"  <div>", {}, true, {"T(  )", "T()", "S:div(<div>)"}},
      {"<script>if (a < b) {}</script>",
       {},
       true,
       {"S:script(<script>)", "T(if (a < b) {})", "E:script(</script>)"}},
      {"<div class='a>b'>", {}, true, {"S:div(<div class='a>b'>)"}},
      {"<?xml version='1.0'?><root/>", {}, true, {"T(<?xml version='1.0'?>)", "S:root/(<root/>)"}},
      {"<div", {}, false, {}},
      {"1 < 2", {}, false, {}},
      {"1 < 2 >", {}, true, {"T(1 )", "S:(< 2 >)"}},
      {"a<", {}, false, {}},
      {"<!-- never closed", {}, false, {}},
      {"<!DOCTYPE html><!-- c -->", {}, true, {"D(<!DOCTYPE html>)", "C(<!-- c -->)"}},
      {"<a href='^'>x</a>",
       {"<?= $u ?>"},
       true,
       {"S:a(<a href=''>)+<?= $u ?>@9", "T(x)", "E:a(</a>)"}},
      {"<script>a^b^c</script>",
       {"<?= 1 ?>", "<?= 2 ?>"},
       true,
       {"S:script(<script>)", "T(a)", "I(<?= 1 ?>)", "T(b)", "I(<?= 2 ?>)", "T(c)",
        "E:script(</script>)"}},
      {"<script>  a^b",
       {"<?= 1 ?>"},
       true,
       {"S:script(<script>)", "T(  a)", "I(<?= 1 ?>)", "T(b)"}},
      {"<p>x</p>^", {"<?php f(); ?>"}, true, {"S:p(<p>)", "T(x)", "E:p(</p>)", "I(<?php f(); ?>)"}},
      {"^<p>  x^</p>",
       {"<?php a(); ?>", "<?= b ?>"},
       true,
       {"I(<?php a(); ?>)", "S:p(<p>)", "T(  )", "T(x)", "I(<?= b ?>)", "E:p(</p>)"}},
      // Raw content stays raw when its start tag holds an island.
      {"<textarea name='^'>a <b> c</textarea>",
       {"<?= $n ?>"},
       true,
       {"S:textarea(<textarea name=''>)+<?= $n ?>@16", "T(a <b> c)", "E:textarea(</textarea>)"}},
      {"<script src='^'>if (a < b) {}</script>",
       {"<?= $u ?>"},
       true,
       {"S:script(<script src=''>)+<?= $u ?>@13", "T(if (a < b) {})", "E:script(</script>)"}},
      // An island in text after a "<?" that opens no PHP stays in place.
      {"<?xml a^b <x>", {"<?= 1 ?>"}, true, {"T(<?xml a)", "I(<?= 1 ?>)", "T(b )", "S:x(<x>)"}},
      {"<pre>  x</pre>", {}, true, {"S:pre(<pre>)", "T(  )", "T(x)", "E:pre(</pre>)"}},
      {"<pre>", {}, true, {"S:pre(<pre>)"}},
      {"<pre>  x", {}, true, {"S:pre(<pre>)", "T(  )", "T(x)"}},
      {"<style>a</style x", {}, false, {}},
      {"<style>a</style", {}, true, {"S:style(<style>)", "T(a</style)"}},
      {"<?php echo 1; ?> <b>", {}, true, {"T(<?php echo 1; ?>)", "T( )", "T()", "S:b(<b>)"}},
      {"<?php never closed <b>", {}, true, {"T(<?php never closed <b>)"}},
  };
  for (const TokenCase& c : cases) {
    FormatSettings settings;
    IslandDoc doc(c.marked, c.codes);
    EXPECT_EQ(doc.Tokenize(settings), c.ok) << c.marked;
    // Segments are compared only after a success.
    if (c.ok && !c.want.empty()) {
      EXPECT_EQ(Describe(doc.segments), c.want) << c.marked;
    }
  }
}

// Text from one delimiter to the next, both included, is one segment in which markup is not looked
// for.
TEST(TokenizeHtml, DelimiterBlockIsOneText) {
  FormatSettings settings;
  settings.HtmlUnformattedContentDelimiter = "@@";
  IslandDoc doc("a @@<b> c@@ <i>", {});
  ASSERT_TRUE(doc.Tokenize(settings));
  EXPECT_EQ(Describe(doc.segments), (Lines{"T(a )", "T(@@<b> c@@)", "T( )", "T()", "S:i(<i>)"}));
  // Islands inside a block stay where they stood.
  IslandDoc island("@@a^b@@c", {"<?= 1 ?>"});
  // The island splits the block into pieces, yet the block still ends at the second delimiter, so
  // "c" is separate text.
  ASSERT_TRUE(island.Tokenize(settings));
  EXPECT_EQ(Describe(island.segments), (Lines{"T(@@a)", "I(<?= 1 ?>)", "T(b@@)", "T(c)"}));
  // A block that is not closed runs to the end of the host, so the unfinished "<b" is text here
  // and does not make tokenizing fail.
  IslandDoc open("x@@<b", {});
  ASSERT_TRUE(open.Tokenize(settings));
  EXPECT_EQ(Describe(open.segments), (Lines{"T(x)", "T(@@<b)"}));
}

// Template tags (here with templating on) are text, never markup; an
// island inside one stays where it stood.
TEST(TokenizeHtml, TemplateTagsAreText) {
  FormatSettings settings;
  // Without a template tag around it, the "<b" in the first input would be read as markup.
  settings.HtmlTemplating = true;
  IslandDoc doc("<p>{{ a<b }}</p><% if x %><i>", {});
  ASSERT_TRUE(doc.Tokenize(settings));
  EXPECT_EQ(Describe(doc.segments),
            (Lines{"S:p(<p>)", "T({{ a<b }})", "E:p(</p>)", "T(<% if x %>)", "S:i(<i>)"}));
  IslandDoc island("<i>{{ data.^ }}x", {"<?= $k ?>"});
  // The template tag goes on after the island, up to its "}}". The blank behind the island is
  // again a segment of its own.
  ASSERT_TRUE(island.Tokenize(settings));
  EXPECT_EQ(Describe(island.segments),
            (Lines{"S:i(<i>)", "T({{ data.)", "I(<?= $k ?>)", "T( )", "T(}})", "T(x)"}));
  // An unclosed tag runs to the end of the host.
  IslandDoc open("a {{ <b>", {});
  ASSERT_TRUE(open.Tokenize(settings));
  EXPECT_EQ(Describe(open.segments), (Lines{"T(a )", "T({{ <b>)"}));
}

// Naming an element in HtmlUnformatted makes its content raw, as in a script: the inner b tags
// come out as one text.
TEST(TokenizeHtml, SettingsNameRawContent) {
  FormatSettings settings;
  settings.HtmlUnformatted = std::make_unique<NameSet>(4);
  settings.HtmlUnformatted->Set("code", {}, false);
  IslandDoc doc("<code><b>x</b></code>", {});
  ASSERT_TRUE(doc.Tokenize(settings));
  EXPECT_EQ(Describe(doc.segments), (Lines{"S:code(<code>)", "T(<b>x</b>)", "E:code(</code>)"}));
}

// With no regions both entry points must give the same segments. The host mixes nested lists,
// omitted end tags and raw content so that the comparison covers more than one path.
TEST(TokenizeHtml, PlainAgreesWithoutIslands) {
  const char* host = "<ul>\n  <li>a <b>b</b>\n  <li>c</ul>\n<script>x<y</script>";
  FormatSettings settings;
  const tplblocks::ClassifierSet classifier = tplblocks::SelectBlockClassifier(settings);
  std::vector<HtmlSegment> a, b;
  ASSERT_TRUE(TokenizeHtml(host, settings, classifier, {}, {}, &a));
  ASSERT_TRUE(TokenizeHtmlPlain(host, settings, classifier, &b));
  EXPECT_EQ(Describe(a), Describe(b));
  // Every byte of the host is in exactly one segment, in order.
  std::string joined;
  // This works only because the host has no islands, whose Raw holds code that is not part of the
  // host. Empty texts add nothing.
  for (const HtmlSegment& s : a) joined.append(s.Raw);
  EXPECT_EQ(joined, host);
}

TEST(TokenizeHtml, IslandsCopyTheirRegion) {
  FormatSettings settings;
  IslandDoc doc("<p>^</p>^", {"<?php if ($a): ?>", "<?php endif; ?>"});
  // The values are set after construction and before Tokenize, which copies them into the
  // segments.
  doc.regions[0].NetDelta = 1;
  doc.regions[0].BaseLevel = 2;
  doc.regions[1].PreDelta = -1;
  doc.regions[1].Language = "php";
  ASSERT_TRUE(doc.Tokenize(settings));
  // The island in the p element is segment 1 and the one behind its end tag is segment 3.
  ASSERT_EQ(doc.segments.size(), 4u);
  const HtmlSegment& first = doc.segments[1];
  EXPECT_EQ(first.Kind, HtmlTokenKind::kPhpIsland);
  EXPECT_EQ(first.NetDelta, 1);
  EXPECT_EQ(first.BaseLevel, 2);
  // The offset counts in the host without marks, directly after the three bytes of "<p>".
  EXPECT_EQ(first.HostOffset, 3);
  EXPECT_EQ(doc.segments[3].PreDelta, -1);
  EXPECT_EQ(doc.segments[3].Language, "php");
}

// An island whose offset lies past the 8-byte host adds no segment and does not make tokenizing
// fail.
TEST(TokenizeHtml, IslandBeyondTheHostIsDropped) {
  FormatSettings settings;
  IslandDoc doc("<p>x</p>", {});
  php::CodeRegion far;
  far.HostOffset = 100;
  far.Text = "<?php ?>";
  // Regions and offsets are extended together because the tokenizer receives them as parallel
  // lists.
  doc.regions.push_back(far);
  doc.offsets.push_back(100);
  ASSERT_TRUE(doc.Tokenize(settings));
  EXPECT_EQ(Describe(doc.segments), (Lines{"S:p(<p>)", "T(x)", "E:p(</p>)"}));
}

TEST(TokenizeHtml, LinesOfTags) {
  FormatSettings settings;
  IslandDoc doc("<a>\n\n<b\nc>\n<i>", {});
  ASSERT_TRUE(doc.Tokenize(settings));
  std::vector<int64_t> lines;
  for (const HtmlSegment& s : doc.segments) {
    if (s.Kind == HtmlTokenKind::kStartTag && !s.Attributes.empty()) {
      lines.push_back(s.Attributes[0].Line);
    }
  }
  EXPECT_EQ(lines, (std::vector<int64_t>{4}));
}

}  // namespace
}  // namespace phpq::format::html
