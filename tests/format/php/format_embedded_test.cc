// Script and style content routed to their formatters, or kept with its PHP
// islands put back and re-indented.
#include "format/php/format_embedded.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/formatconfig/format_options.h"
#include "format/php/embedded_formatters.h"

namespace phpq::format::php {
namespace {

// What the two fake formatters leave behind for the checks, and one value they read. A level of -1
// means no fake has run, since 0 could be a real level. Clearing ok makes both fakes report
// failure.
struct Calls {
  int js = 0;
  int css = 0;
  int64_t level = -1;
  bool ok = true;
};
Calls calls;

// The "JS:" prefix shows in the output which formatter ran. The prefixed text is returned even
// when ok is false, so a caller that ignored ok would be caught by the prefix turning up in its
// result.
EmbeddedText FakeJs(std::string_view content, int64_t level, std::string_view, FormatSettings&,
                    std::span<const CodeRegion>, std::span<const int64_t>) {
  ++calls.js;
  calls.level = level;
  return {"JS:" + std::string(content), calls.ok};
}

EmbeddedText FakeCss(std::string_view content, int64_t level, std::string_view, FormatSettings&,
                     std::span<const CodeRegion>, std::span<const int64_t>) {
  ++calls.css;
  calls.level = level;
  return {"CSS:" + std::string(content), calls.ok};
}

// Sets only the text and the level. Where the island goes is not part of the region here: it is
// the entry with the same index in the separate offsets vector.
CodeRegion Island(std::string text, int64_t base_level = 0) {
  CodeRegion r;
  r.Text = std::move(text);
  r.BaseLevel = base_level;
  return r;
}

// Installing a table returns the one it replaces. The fixture keeps that and puts it back after
// each test, because the table and the counters are shared by the whole test program and the fakes
// would otherwise stay in place for later tests.
class FormatEmbeddedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NormalizeFormatOptions(options);
    saved = SetEmbeddedFormatters({FakeJs, FakeCss});
    calls = Calls();
  }
  void TearDown() override { SetEmbeddedFormatters(saved); }

  // Runs one element at depth 2 with a fresh state. The settings belong to the fixture, so a
  // switch changed by a test stays changed for its later calls.
  std::string Embed(std::string_view tag, std::string_view start, std::string_view content,
                    std::vector<CodeRegion> islands = {}, std::vector<int64_t> offsets = {}) {
    FormatState state = NewFormatState("", "    ", options);
    return FormatEmbedded(state, tag, start, content, 2, settings, islands, offsets);
  }

  FormatOptions options;
  FormatSettings settings;
  EmbeddedFormatters saved;
};

TEST_F(FormatEmbeddedTest, Routing) {
  struct Case {
    const char* tag;
    const char* start;
    const char* out;
    int js;
    int css;
  } cases[] = {
      {"script", "<script>", "JS:x", 1, 0},
      {"SCRIPT", "<SCRIPT type='module'>", "JS:x", 1, 0},
      {"script", "<script type=\"text/template\">", "x", 0, 0},
      {"script", "<script language='vbscript'>", "x", 0, 0},
      {"style", "<style>", "CSS:x", 0, 1},
      {"textarea", "<textarea>", "x", 0, 0},
      {"pre", "<pre>", "x", 0, 0},
  };
  for (const Case& c : cases) {
    // Reset for each row, so the counts below are those of this row alone.
    calls = Calls();
    EXPECT_EQ(Embed(c.tag, c.start, "x"), c.out) << c.start;
    EXPECT_EQ(calls.js, c.js) << c.start;
    EXPECT_EQ(calls.css, c.css) << c.start;
  }
  calls = Calls();
  Embed("script", "<script>", "x");
  EXPECT_EQ(calls.level, 3);  // one below the element's depth
}

TEST_F(FormatEmbeddedTest, SwitchesAndSettings) {
  settings.CssEnabled = false;
  EXPECT_EQ(Embed("style", "<style>", "a{}"), "a{}");
  settings.JsEnabled = false;
  EXPECT_EQ(Embed("script", "<script>", "a()"), "a()");
  // Scripts are switched on again so that the next check rests on the name set alone: "script"
  // listed as unformatted is enough to keep the content.
  settings.JsEnabled = true;
  settings.HtmlContentUnformatted = std::make_unique<NameSet>(4);
  settings.HtmlContentUnformatted->Set("script", {}, false);
  EXPECT_EQ(Embed("script", "<script>", "a()"), "a()");
  EXPECT_EQ(calls.js + calls.css, 0);
}

TEST_F(FormatEmbeddedTest, FailedFormatterKeepsContentWithIslands) {
  calls.ok = false;
  // Offset 2 is just after "a(", so the island lands before the comma. The missing "JS:" shows
  // that the failed formatter's text was dropped, and the count below shows that it was still
  // asked.
  EXPECT_EQ(Embed("script", "<script>", "a(, );", {Island("<?= $x ?>")}, {2}), "a(<?= $x ?>, );");
  EXPECT_EQ(calls.js, 1);
  // An empty table formats nothing.
  SetEmbeddedFormatters({});
  EXPECT_EQ(Embed("style", "<style>", "a{}"), "a{}");
}

// The table as it starts formats script and style content for real; the
// CSS entry hands the islands over as segments at their offsets.
TEST(EmbeddedFormattersTest, DefaultTableFormats) {
  const EmbeddedFormatters saved = SetEmbeddedFormatters(DefaultEmbeddedFormatters());
  FormatSettings settings;
  const EmbeddedText js = FormatJavaScript("f( a,b )", 1, "  ", settings, {}, {});
  EXPECT_TRUE(js.ok);
  EXPECT_EQ(js.text, "  f(a, b)");
  const std::vector<CodeRegion> islands = {Island("<?= $x ?>")};
  // In "a{b:c}" offset 2 is the place right after the brace. The last check on the text wants the
  // island still there, directly behind the brace, after formatting.
  const std::vector<int64_t> offsets = {2};
  const EmbeddedText css = FormatCss("a{b:c}", 0, "  ", settings, islands, offsets);
  EXPECT_TRUE(css.ok);
  EXPECT_NE(css.text.find("<?= $x ?>"), std::string::npos) << css.text;
  EXPECT_EQ(css.text.find("<?= $x ?>"), css.text.find('{') + 1) << css.text;
  SetEmbeddedFormatters(saved);
}

TEST(ReindentWithIslands, LeadAndStrip) {
  // After an 8-blank lead, at BaseLevel 1 with a 4-blank unit: the lead, one
  // unit, then the line less up to 4 of its own blanks.
  const std::string content = "a\n        \nz";
  const std::vector<CodeRegion> islands = {Island("<?php\n      f();\n  g();\n\n?>", 1)};
  // Offset 10 follows "a", the line break and eight blanks. With a lead of 8 and a unit of 4, the
  // line of f() loses 4 of its 6 blanks and ends up at 8 + 4 + 2 = 14, while the line of g() has
  // only 2 to lose and ends up at 12. The empty line gets no blanks.
  const std::vector<int64_t> offsets = {10};
  EXPECT_EQ(ReindentWithIslands(content, islands, offsets, 0, "    "),
            "a\n        <?php\n              f();\n            g();\n\n            ?>\nz");
}

TEST(ReindentWithIslands, Cases) {
  struct Case {
    const char* content;
    std::vector<CodeRegion> islands;
    // Offsets may be out of order or out of range. With {2, 1} the second island follows the first
    // at 2, as content already copied is not gone back over, and 10 in a content of three bytes
    // means its end.
    std::vector<int64_t> offsets;
    const char* out;
  } cases[] = {
      {"ab", {Island("<?= 1 ?>")}, {1}, "a<?= 1 ?>b"},
      {"ab", {Island("<?= 1 ?>"), Island("<?= 2 ?>")}, {0, 2}, "<?= 1 ?>ab<?= 2 ?>"},
      // Nothing of the content is lost to an offset beyond it.
      {"abc", {Island("<?= 1 ?>")}, {10}, "abc<?= 1 ?>"},
      {"abc", {Island("<?= 1 ?>"), Island("<?= 2 ?>")}, {2, 1}, "ab<?= 1 ?><?= 2 ?>c"},
      {"\t x", {Island("<?php\nf();\n?>")}, {2}, "\t <?php\n\t   f();\n\t   ?>x"},
      // Lines inside a heredoc are copied as they stand.
      {"  ",
       {Island("<?php\n$s = <<<EOT\n  text\nEOT;\n?>")},
       {2},
       "  <?php\n    $s = <<<EOT\n  text\nEOT;\n    ?>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReindentWithIslands(c.content, c.islands, c.offsets, 0, "  "), c.out) << c.content;
  }
}

}  // namespace
}  // namespace phpq::format::php
