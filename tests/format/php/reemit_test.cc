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

// One island of a crafted page: its code and the fields the printer sets.
struct Piece {
  std::string code;
  int64_t pre = 0;
  int64_t net = 0;
  int64_t level = 0;
  std::string language = "php";
};

struct Reemitted {
  std::string text;
  std::vector<FormatRegion> spans;
};

Reemitted ReemitPieces(std::string_view marked, const std::vector<Piece>& pieces,
                       FormatSettings& settings) {
  std::vector<std::string> codes;
  for (const Piece& p : pieces) codes.push_back(p.code);
  IslandDoc doc(marked, codes);
  for (size_t k = 0; k < pieces.size() && k < doc.regions.size(); ++k) {
    doc.regions[k].PreDelta = pieces[k].pre;
    doc.regions[k].NetDelta = pieces[k].net;
    doc.regions[k].BaseLevel = pieces[k].level;
    doc.regions[k].Language = pieces[k].language;
  }
  EXPECT_TRUE(doc.Tokenize(settings)) << marked;
  const FormatOptions options = Options();
  FormatState state = NewFormatState("", "  ", options);
  Reemitted out;
  out.text = Reemit(doc.segments, state, settings);
  out.spans = state.LanguageSpans->regions;
  return out;
}

std::string SpanText(const Reemitted& r, std::string_view kind) {
  for (const FormatRegion& span : r.spans) {
    if (span.Kind == kind) return r.text.substr(span.Start, span.End - span.Start);
  }
  return "<none>";
}

TEST(ReemitHandlers, Islands) {
  struct Case {
    const char* name;
    const char* in;
    std::vector<Piece> pieces;
    const char* out;
  } cases[] = {
      {"an alternative-syntax end one level out of the content it closed",
       "<div>\n^\n<p>\nx\n</p>\n^\n</div>",
       {{"<?php if ($a): ?>", 0, 1}, {"<?php endif; ?>", -1, -1, 1}},
       "<div>\n  <?php if ($a): ?>\n    <p>\n      x\n    </p>\n  <?php endif; ?>\n</div>"},
      {"a brace left open and closed stand at one level",
       "<ul>\n^\n<li>\n^\n</li>\n^\n</ul>",
       {{"<?php foreach ($xs as $x) { ?>", 0, 1}, {"<?= $x ?>"}, {"<?php } ?>", -1, -1, 1}},
       "<ul>\n  <?php foreach ($xs as $x) { ?>\n    <li>\n      <?= $x ?>\n    </li>\n"
       "  <?php } ?>\n</ul>"},
      {"a brace opened by a multi-line piece",
       "<div>\n^\n<p>\n^\n</div>",
       {{"<?php\nif ($a) {\n    ?>", 0, 1}, {"<?php } ?>", -1, -1, 1}},
       "<div>\n  <?php\n  if ($a) {\n      ?>\n    <p>\n  <?php } ?>\n</div>"},
      {"an element opened inside a block closes with it",
       "<div>\n^\n<section>\n^\n<p>",
       {{"<?php if ($a): ?>", 0, 1}, {"<?php endif; ?>", -1, -1, 1}},
       "<div>\n  <?php if ($a): ?>\n    <section>\n    <?php endif; ?>\n  <p>"},
      {"heredoc lines and their terminator keep their bytes",
       "<div>\n^\n</div>",
       {{"<?php\n  $s = <<<EOT\n raw\n   text\n EOT;\n  echo $s;\n?>", 0, 0, 1}},
       "<div>\n  <?php\n  $s = <<<EOT\n raw\n   text\n EOT;\n  echo $s;\n?>\n</div>"},
      {"lines inside a string keep their bytes",
       "<div>\n^\n</div>",
       {{"<?php\n$s = 'a\n  b';\n?>"}},
       "<div>\n  <?php\n  $s = 'a\n  b';\n  ?>\n</div>"},
      // Own level 2 of "  " is 4 bytes: 3 blanks lose all 3 and a unit (the
      // partial one), none lose two units.
      {"continuation lines short of the piece's level lose whole units",
       "<div><section><article>\n^\n</article></section></div>",
       {{"<?php\n    x(\n   y,\nz);\n?>", 0, 0, 2}},
       "<div>\n  <section>\n    <article>\n      <?php\n      x(\n    y,\n  z);\n  ?>\n"
       "    </article>\n  </section>\n</div>"},
      {"a template tag after inline text stays on its line",
       "<div>\n^a ^\n</div>",
       {{"{% if a %}", 0, 1, 0, "tessary"}, {"{% endif %}", -1, -1, 0, "tessary"}},
       "<div>\n  {% if a %}a{% endif %}\n</div>"},
  };
  for (const Case& c : cases) {
    FormatSettings settings;
    EXPECT_EQ(ReemitPieces(c.in, c.pieces, settings).text, c.out) << c.name;
  }
}

TEST(ReemitHandlers, StartTags) {
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  } cases[] = {
      {"a short element on one line", "<div>\n<p>\n  Some text  \n</p>\n</div>",
       "<div>\n  <p>\n    Some text\n  </p>\n</div>"},
      {"an empty element on one line", "<section>\n</section><div></div>",
       "<section>\n</section>\n<div></div>"},
      {"a li closes the li still open", "<ol>\n<li><div>a</div>\n<li><div>b</div>\n</ol>",
       "<ol>\n  <li>\n    <div>a</div>\n  <li>\n    <div>b</div>\n</ol>"},
      {"a void tag opens nothing", "<div>\n<img src=\"a\">\n<hr/>\n<p>x</p>\n</div>",
       "<div>\n  <img src=\"a\">\n  <hr/>\n  <p>x</p>\n</div>"},
      {"a non-indenting tag indents nothing", "<html>\n<head>\n<title>x</title>\n</head>\n</html>",
       "<html>\n<head>\n  <title>x</title>\n</head>\n</html>"},
      {"a tag over lines: attributes one level in",
       "<div>\n<section\n class=\"a\"\n   id=\"b\">\n"
       "<hr>\n</section>\n</div>",
       "<div>\n  <section\n    class=\"a\"\n    id=\"b\">\n    <hr>\n  </section>\n</div>"},
  };
  for (const Case& c : cases) {
    FormatSettings settings;
    EXPECT_EQ(ReemitPieces(c.in, {}, settings).text, c.out) << c.name;
  }
  FormatSettings expand;
  expand.HtmlWrapAttributes = "force-expand-multiline";
  EXPECT_EQ(ReemitPieces("<section class=\"a\" id=\"b\">\n<!-- c -->\n</section>", {}, expand).text,
            "<section\n  class=\"a\"\n  id=\"b\"\n>\n  <!-- c -->\n</section>");
}

// A template tag opening a block inside a start tag indents the attribute
// lines after it until the tag that closes it.
TEST(ReemitHandlers, BlockInsideWrappedAttributes) {
  FormatSettings settings;
  const Reemitted r = ReemitPieces(
      "<div\n  class=\"a\"\n  ^\n  id=\"b\"\n  ^\n  title=\"c\">\n</div>",
      {{"{% if x %}", 0, 1, 0, "tessary"}, {"{% endif %}", -1, -1, 0, "tessary"}}, settings);
  EXPECT_EQ(r.text,
            "<div\n  class=\"a\"\n  {% if x %}\n    id=\"b\"\n  {% endif %}\n  title=\"c\">\n"
            "</div>");
}

TEST(ReemitHandlers, RawContent) {
  FormatSettings settings;
  // A script that is no JavaScript keeps its bytes; block islands start
  // lines of their own, indented as the line they interrupt.
  const Reemitted t = ReemitPieces(
      "<div>\n<script type=\"text/template\">\n  <b>a  => b</b>^\n    <i>x</i>\n^\n  </script>\n"
      "</div>",
      {{"<?php if ($a): ?>", 0, 1}, {"<?php endif; ?>", -1, -1, 1}}, settings);
  EXPECT_EQ(t.text,
            "<div>\n  <script type=\"text/template\">\n  <b>a  => b</b>\n  <?php if ($a): ?>\n"
            "    <i>x</i>\n<?php endif; ?>\n  </script>\n</div>");
  // Recorded as literal, so that no post-pass step re-spaces its "=>".
  EXPECT_EQ(SpanText(t, "literal"),
            "\n  <b>a  => b</b>\n  <?php if ($a): ?>\n    <i>x</i>\n<?php endif; ?>\n");
  EXPECT_EQ(SpanText(t, "raw"), "<none>");

  // pre and textarea: the content as it stood, the end tag right after it.
  const Reemitted pre =
      ReemitPieces("<div><pre>\n  x  \n   </pre><textarea> y\n</textarea></div>", {}, settings);
  EXPECT_EQ(pre.text, "<div>\n  <pre>\n  x  \n   </pre>\n  <textarea> y\n</textarea>\n</div>");
  EXPECT_EQ(SpanText(pre, "literal"), "\n  x  \n   ");

  // Style content formatted, its span where the output holds it.
  const Reemitted style =
      ReemitPieces("<div>\n<style>\na{color:red}\n</style>\n</div>", {}, settings);
  EXPECT_EQ(style.text, "<div>\n  <style>\n    a { color: red }\n  </style>\n</div>");
  EXPECT_EQ(SpanText(style, "style"), "\n    a { color: red }");
  const Reemitted script =
      ReemitPieces("<div>\n<script>\nvar a=1;\n</script>\n</div>", {}, settings);
  EXPECT_EQ(SpanText(script, "script"), "\n    var a = 1;");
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
