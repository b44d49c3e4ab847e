// The re-emit pass over a page's segments.
#include "format/php/reemit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../html/segment_fixture.h"
#include "format/formatconfig/format_options.h"

namespace phpq::format::php {
namespace {

using html::HtmlSegment;
using html::HtmlTokenKind;
using html::IslandDoc;

FormatOptions Options() {
  FormatOptions o;
  NormalizeFormatOptions(o);
  return o;
}

std::string ReemitOf(std::string_view marked, FormatSettings& settings,
                     std::vector<std::string> codes = {}, std::vector<int64_t> net = {}) {
  IslandDoc doc(marked, std::move(codes));
  for (size_t k = 0; k < net.size() && k < doc.regions.size(); ++k) {
    doc.regions[k].NetDelta = net[k];
  }
  EXPECT_TRUE(doc.Tokenize(settings)) << marked;
  const FormatOptions options = Options();
  FormatState state = NewFormatState("", "  ", options);
  return Reemit(doc.segments, state, settings);
}

HtmlSegment Text(std::string_view raw) {
  HtmlSegment s;
  s.Kind = HtmlTokenKind::kText;
  s.Raw = raw;
  return s;
}

TEST(Reemit, Documents) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      // No line break before the first text.
      {"hello\n<div>\n</div>", "hello\n<div>\n</div>"},
      // The end tag after a run is handled too.
      {"<p>Hello   <b>x</b></p>", "<p>Hello <b>x</b></p>"},
      {"<div></div>\n\n\n<p></p>", "<div></div>\n\n\n<p></p>"},
      // </ul> pops both li and then ul, one level each.
      // A li closes the li still open: both stand at one depth.
      {"<ul>\n<li>a\n<li>b\n</ul>\n<p>", "<ul>\n  <li>\n    a\n  <li>\n    b\n</ul>\n<p>"},
      // The comment's own layout is kept: its common indent of 6 goes.
      {"<div>\n<!-- a\n        b\n\n      c -->\n</div>",
       "<div>\n  <!-- a\n    b\n\n  c -->\n</div>"},
      {"<div></br></div>", "<div>\n  </br>\n</div>"},
      {"<!DOCTYPE html>\n<html>\n<body>\n</body>\n</html>",
       "<!DOCTYPE html>\n<html>\n<body>\n</body>\n</html>"},
      {"<pre>  x  \n y</pre>\n<p>", "<pre>  x  \n y</pre>\n<p>"},
      // Blank lines at the content's end stay; the end tag's own
      // indentation is written anew.
      {"<div><script>\n  var a;\n\n</script></div>",
       "<div>\n  <script>\n    var a;\n\n  </script>\n</div>"},
      {"<div><script>\n  var a;\n      </script></div>",
       "<div>\n  <script>\n    var a;\n  </script>\n</div>"},
      {"<script>var a;</script>", "<script>var a;</script>"},
      // U+00A0 at a text's edge is content, not white space.
      {"<div> \xC2\xA0x\xC2\xA0\n</div>", "<div> \xC2\xA0x\xC2\xA0\n</div>"},
      // A text that follows a line break starts a line of its own: joined to
      // the run before it, "b" and "c" would become one word.
      {"a <i>b</i>\nc", "a <i>b</i>\nc"},
      {"a <i>b</i> \t\n  c d", "a <i>b</i>\nc d"},
  };
  for (const Case& c : cases) {
    FormatSettings settings;
    EXPECT_EQ(ReemitOf(c.in, settings), c.out) << c.in;
  }
}

TEST(Reemit, BlankLineSettings) {
  const char* in = "<div></div>\n\n\n<p></p>";
  FormatSettings max_one;
  max_one.HtmlMaxPreserveNewLines = 1;
  EXPECT_EQ(ReemitOf(in, max_one), "<div></div>\n<p></p>");
  FormatSettings max_two;
  max_two.HtmlMaxPreserveNewLines = 2;
  EXPECT_EQ(ReemitOf(in, max_two), "<div></div>\n\n<p></p>");
  FormatSettings negative;
  negative.HtmlMaxPreserveNewLines = -3;
  EXPECT_EQ(ReemitOf(in, negative), "<div></div>\n<p></p>");
  FormatSettings off;
  off.HtmlPreserveNewLines = false;
  EXPECT_EQ(ReemitOf(in, off), "<div></div>\n<p></p>");
  FormatSettings extra;
  extra.HtmlExtraLiners = std::make_unique<NameSet>(4);
  extra.HtmlExtraLiners->Set("/div", {}, false);
  extra.HtmlExtraLiners->Set("p", {}, false);
  EXPECT_EQ(ReemitOf("<div>\n</div><p></p>", extra), "<div>\n\n</div>\n\n<p></p>");
}

TEST(Reemit, Islands) {
  FormatSettings settings;
  // A one-break text between a statement island and one that opens a block
  // becomes a blank line.
  EXPECT_EQ(ReemitOf("^\n^", settings, {"<?php a(); ?>", "<?php if ($x): ?>"}, {0, 1}),
            "<?php a(); ?>\n\n<?php if ($x): ?>");
  EXPECT_EQ(ReemitOf("^\n^", settings, {"<?php a(); ?>", "<?php b(); ?>"}),
            "<?php a(); ?>\n<?php b(); ?>");
  EXPECT_EQ(ReemitOf("<a href='^'>x</a>", settings, {"<?= $u ?>"}), "<a href='<?= $u ?>'>x</a>");
  EXPECT_EQ(ReemitOf("<div>^</div>", settings, {"<?= $u ?>"}), "<div><?= $u ?></div>");
}

// Runs that a first pass put on lines of their own come out the same again.
TEST(Reemit, RunsAreStable) {
  struct Case {
    const char* in;
    std::vector<std::string> codes;
    const char* out;
    // The islands as the output holds them, where they differ.
    std::vector<std::string> shown = {};
  } cases[] = {
      {"<title>^ &rsaquo; ^ x</title>",
       {"<?php a(); ?>", "<?php b(); ?>"},
       "<title><?php a(); ?> &rsaquo; <?php b(); ?> x</title>"},
      {"<label><input>&nbsp;^</label>",
       {"<?php\nc(); ?>"},
       "<label>\n  <input>&nbsp;\n  <?php\n  c(); ?>\n</label>",
       {"<?php\n  c(); ?>"}},
  };
  for (const Case& c : cases) {
    FormatSettings settings;
    const std::string once = ReemitOf(c.in, settings, c.codes);
    EXPECT_EQ(once, c.out) << c.in;
    // The output again, its islands cut out where they stand.
    std::string marked = once;
    for (const std::string& code : c.shown.empty() ? c.codes : c.shown) {
      const size_t at = marked.find(code);
      ASSERT_NE(at, std::string::npos) << code;
      marked.replace(at, code.size(), "^");
    }
    FormatSettings again;
    EXPECT_EQ(ReemitOf(marked, again, c.codes), once) << c.in;
  }
}

TEST(Reemit, NonIndentingElement) {
  FormatSettings settings;
  // Neither html's start nor its end tag indents what it holds.
  EXPECT_EQ(ReemitOf("<html><div><p>\n</p></div></html>", settings),
            "<html>\n<div>\n  <p>\n  </p>\n</div>\n</html>");
}

class ReemitStateTest : public ::testing::Test {
 protected:
  FormatOptions options = Options();
  FormatState state = NewFormatState("", "  ", options);
  FormatSettings settings;
};

TEST_F(ReemitStateTest, InlinePiecesJoin) {
  ReemitState r(state, settings);
  r.EmitText("a");
  r.EmitText("b");
  r.EmitText("  <x>");
  r.EmitText("c");
  r.EmitText("d");
  EXPECT_EQ(r.TakeOutput(),
            "ab\n  <x>\nc"
            "d");
  EXPECT_TRUE(IsInlinePiece("{# c #}"));
  EXPECT_FALSE(IsInlinePiece(" <a>"));
  EXPECT_FALSE(IsInlinePiece("a\nb"));
  EXPECT_FALSE(IsInlinePiece(" \t"));
}

TEST_F(ReemitStateTest, PreservedTextIsNotTrimmed) {
  ReemitState r(state, settings);
  r.EmitLine("<pre>", 0);
  r.OpenElements->push_back("pre");
  r.OpenIndents->push_back(0);
  const HtmlSegment segments[] = {Text("  x  ")};
  r.HandleText(segments, 0);
  EXPECT_EQ(r.TakeOutput(), "<pre>\n  x  ");
}

TEST_F(ReemitStateTest, EndTags) {
  ReemitState r(state, settings);
  r.Depth = 2;
  HtmlSegment br;
  br.Kind = HtmlTokenKind::kEndTag;
  br.Name = "br";
  br.Raw = "</br>";
  r.HandleEndTag(br);
  EXPECT_EQ(r.Depth, 2);
  HtmlSegment div = br;
  div.Name = "div";
  div.Raw = "</div>";
  r.HandleEndTag(div);
  r.HandleEndTag(div);
  r.HandleEndTag(div);
  EXPECT_EQ(r.Depth, 0);  // never below 0
}

TEST_F(ReemitStateTest, TemplateComments) {
  ReemitState r(state, settings);
  r.Depth = 1;
  r.HandleTemplateComment(Text("{# one #}"));
  r.HandleTemplateComment(Text("{# a\n     b\n   c #}"));
  EXPECT_EQ(r.TakeOutput(), "  {# one #}\n  {# a\n    b\n  c #}");
}

TEST_F(ReemitStateTest, IndentationCountsBaseAndIslands) {
  state.IndentLevel = 1;
  state.TemplateIndent = 1;
  ReemitState r(state, settings);
  r.ExtraIndent = 1;
  EXPECT_EQ(r.Indentation(0), "      ");
  EXPECT_EQ(r.Indentation(-3), "");
}

TEST_F(ReemitStateTest, SpansSortedAndIndentSizeFixed) {
  state.LanguageSpans->regions = {{"js", 10, 12}, {"css", 2, 4}, {"php", 5, 6}};
  settings.IndentSize = 0;
  const std::vector<HtmlSegment> none;
  EXPECT_EQ(Reemit(none, state, settings), "");
  EXPECT_EQ(settings.IndentSize, 4);
  ASSERT_EQ(state.LanguageSpans->regions.size(), 3u);
  EXPECT_EQ(state.LanguageSpans->regions[0].Start, 2);
  EXPECT_EQ(state.LanguageSpans->regions[2].Start, 10);
}

}  // namespace
}  // namespace phpq::format::php
