// Inline elements printed with their own line structure, the check that
// admits them, and inline runs joined into one line.
#include "format/html/inline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_count.h"
#include "format/html/element_tables.h"
#include "segment_fixture.h"

namespace phpq::format::html {
namespace {

// The result of one call, held by value because the document it came from is local to the helper.
// The size is the number of segments, so next == size means that the element reached the end of
// the input.
struct Printed {
  bool ok = false;
  std::string text;
  size_t next = 0;
  size_t size = 0;
};

// Tokenizes the marked text and prints the element that starts at segment 0, with two blanks as
// the indentation unit. The entries of net become the NetDelta of the islands in order, and
// islands without an entry keep their default.
Printed Inline(std::string_view marked, FormatSettings& settings, int64_t level = 0,
               std::vector<std::string> codes = {}, std::vector<int64_t> net = {}) {
  IslandDoc doc(marked, std::move(codes));
  // Has to happen before Tokenize, because island segments take over the values of their region at
  // that point.
  for (size_t k = 0; k < net.size() && k < doc.regions.size(); ++k) {
    doc.regions[k].NetDelta = net[k];
  }
  EXPECT_TRUE(doc.Tokenize(settings)) << marked;
  const InlineText t = FormatInlineElement(doc.segments, 0, level, "  ", settings);
  return {t.ok, t.text, t.next, doc.segments.size()};
}

// A one-line element gets its indentation once in front, level times the unit, and runs of blanks
// in its text shrink to one. Level 1 with two blanks gives two blanks, level 2 with a tab gives
// two tabs.
TEST(FormatInlineElement, OneLine) {
  FormatSettings settings;
  const Printed p = Inline("<p>Hello   <b>World</b></p>", settings, 1);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.text, "  <p>Hello <b>World</b></p>");
  EXPECT_EQ(p.next, p.size);
  const Printed tabs = [&] {
    IslandDoc doc("<span>x</span>", {});
    EXPECT_TRUE(doc.Tokenize(settings));
    const InlineText t = FormatInlineElement(doc.segments, 0, 2, "\t", settings);
    return Printed{t.ok, t.text, t.next, doc.segments.size()};
  }();
  EXPECT_EQ(tabs.text, "\t\t<span>x</span>");
}

// Line breaks of the source survive, while each text line is indented afresh at level + 1, so six
// blanks before "one" become two. An empty line stays and gets no indentation. The end tag matches
// in any case but is printed as it was spelled.
TEST(FormatInlineElement, KeepsSourceLines) {
  FormatSettings settings;
  EXPECT_EQ(Inline("<p>\n      one   two\n three\n    </p>", settings).text,
            "<p>\n  one two\n  three\n</p>");
  EXPECT_EQ(Inline("<p>a\n\n  b more</p>", settings).text, "<p>a\n\n  b more</p>");
  EXPECT_EQ(Inline("<p>a\n  b\n</P>", settings).text, "<p>a\n  b\n</P>");
}

TEST(FormatInlineElement, WrappedInnerTag) {
  FormatSettings settings;
  settings.HtmlWrapAttributes = "force-expand-multiline";
  // Its own line: attribute lines at level + 2, the ">" line too by the
  // look-back rule, the next text line at level + 1 again.
  EXPECT_EQ(Inline("<p>\n<a href='x'\n class='y'>link</a>\ntext\n</p>", settings).text,
            "<p>\n  <a\n    href='x'\n    class='y'\n    >link</a>\n  text\n</p>");
  // Joined to a text line: one level deeper than that line.
  EXPECT_EQ(Inline("<p>see <a href='x'\nclass='y'>link</a></p>", settings, 1).text,
            "  <p>see <a\n    href='x'\n    class='y'\n    >link</a></p>");
  // In this mode the inner tag keeps its own line structure: the eight blanks before class stay
  // eight, although the element itself is indented by one level.
  settings.HtmlWrapAttributes = "preserve-aligned";
  EXPECT_EQ(Inline("<p>see <a href='x'\n        class='y'>link</a></p>", settings, 1).text,
            "  <p>see <a href='x'\n        class='y'>link</a></p>");
}

// An element is accepted when it has non-blank content, inline children and its own end tag. A
// stray inner end tag such as "</i>" does not matter. Block children, comments, an island that
// spans lines or opens a block (NetDelta 1), and a line break as the whole content of an inner
// element make it fail. An island that opens a block fails inside the start tag as well as in the
// text.
TEST(FormatInlineElement, AcceptsAndFails) {
  struct Case {
    const char* marked;
    bool ok;
    std::vector<std::string> codes;
    // NetDelta per island; an empty list leaves the defaults.
    std::vector<int64_t> net;
  } cases[] = {
      {"<p>Hello <b>World</b></p>", true, {}, {}},
      {"<p></p>", false, {}, {}},
      {"<p> \n </p>", false, {}, {}},
      {"<div><div>x</div></div>", false, {}, {}},
      {"<div><ul><li>x</ul></div>", false, {}, {}},
      {"<p>a<b>b</i>c</p>", true, {}, {}},
      {"<p>text<br>more</p>", true, {}, {}},
      {"<p>x^</p>", true, {"<?= $a ?>"}, {}},
      {"<p>x^</p>", false, {"<?php if ($a): ?>"}, {1}},
      {"<p>x^</p>", false, {"<?php\nf();\n?>"}, {}},
      {"<p>a\nb</p>", true, {}, {}},
      {"<p><b>\n</b>y</p>", false, {}, {}},
      {"<p\nclass='^'>x</p>", true, {"<?= $c ?>"}, {}},
      {"<p\nclass='^'>x</p>", false, {"<?php if ($c): ?>"}, {1}},
      {"<p>a<!-- c --></p>", false, {}, {}},
      {"<p>x</P>", true, {}, {}},
      {"<p>x</div>", false, {}, {}},
      {"<p>x", false, {}, {}},
      {"<script>x</script>", false, {}, {}},
      {"<br>", false, {}, {}},
      {"x", false, {}, {}},
  };
  for (const Case& c : cases) {
    FormatSettings settings;
    const Printed p = Inline(c.marked, settings, 0, c.codes, c.net);
    EXPECT_EQ(p.ok, c.ok) << c.marked;
    // A failure leaves no trace: the position stays at the start segment and the text is empty, so
    // a caller can handle the same segment in another way.
    if (!p.ok) {
      EXPECT_EQ(p.next, 0u) << c.marked;
      EXPECT_EQ(p.text, "") << c.marked;
    }
  }
}

// A name in HtmlUnformatted stops an element from being the one that is printed, but the same
// element is still accepted as a child of another one.
TEST(FormatInlineElement, UnformattedOnlyOutside) {
  FormatSettings settings;
  settings.HtmlUnformatted = std::make_unique<NameSet>(4);
  settings.HtmlUnformatted->Set("span", {}, false);
  EXPECT_FALSE(Inline("<span>x</span>", settings).ok);
  EXPECT_TRUE(Inline("<p>a <span>x</span></p>", settings).ok);
}

// Like Printed, held by value because the document goes away when the helper returns.
struct JoinedRun {
  bool ok = false;
  std::string text;
  size_t next = 0;
};

// Tokenizes the marked text and joins the run that starts at the given segment. There is no level
// or unit to pass, because the result is a single line that carries no indentation.
JoinedRun JoinAt(std::string_view marked, size_t start, FormatSettings& settings,
                 std::vector<std::string> codes = {}) {
  IslandDoc doc(marked, std::move(codes));
  EXPECT_TRUE(doc.Tokenize(settings)) << marked;
  const InlineText t = JoinInlineRun(doc.segments, start, settings);
  return {t.ok, t.text, t.next};
}

// The start and next columns are segment indexes. In the first row p is 0, "Hello " 1, the b
// element 2 to 4, the blank before "and" 5 and "and more" 6, so the run ends at 7, the end tag of
// p. Blank text in front of a tag makes two segments, a blank one and an empty one, which is why
// the row with b and i ends at 8 and has two blanks between the elements.
TEST(JoinInlineRun, Runs) {
  struct Case {
    const char* marked;
    size_t start;
    bool ok;
    const char* text;
    size_t next;
    std::vector<std::string> codes;
  } cases[] = {
      // p's end tag finds no open element and ends the run.
      {"<p>Hello <b>World</b> and more</p>", 1, true, "Hello <b>World</b> and more", 7, {}},
      {"a\nb", 0, false, "", 0, {}},
      {"a <b>x</b>\nc", 0, true, "a <b>x</b>", 4, {}},
      {"<b>bold\nx", 0, false, "", 0, {}},
      {"<b>x</i>", 0, false, "", 0, {}},
      {"^ ^", 0, false, "", 0, {"<?= 1 ?>", "<?= 2 ?>"}},
      {"x ^ y", 0, true, "x <?= 1 ?> y", 4, {"<?= 1 ?>"}},
      {"a<br>b", 0, true, "a<br>b", 3, {}},
      {"<b>x</b> <i>y</i>", 0, true, "<b>x</b>  <i>y</i>", 8, {}},
      {"<script>x</script>", 0, false, "", 0, {}},
      {"a <pre>x</pre>", 0, true, "a", 1, {}},
      {"<div>x</div>", 0, false, "", 0, {}},
      {"x<!-- c -->", 0, true, "x", 1, {}},
      {"   ", 0, false, "", 0, {}},
      {"x", 5, false, "", 5, {}},
      // A text may open the run on a line of its own; one line break after
      // a text's content ends the run and is taken with it, so a run a first
      // pass wrote is the same run again.
      {"<p>\n  a <b>x</b>\n</p>", 1, true, "a <b>x</b>", 6, {}},
      {"<p>\n  a\n\n</p>", 1, false, "", 1, {}},
      {"<i>a</i>&nbsp;\n  x", 0, true, "<i>a</i>", 3, {}},
      {"<i>a</i>&nbsp;\n^", 0, true, "<i>a</i>&nbsp;", 4, {"<?php\nf(); ?>"}},
  };
  for (const Case& c : cases) {
    FormatSettings settings;
    const JoinedRun r = JoinAt(c.marked, c.start, settings, c.codes);
    EXPECT_EQ(r.ok, c.ok) << c.marked;
    EXPECT_EQ(r.text, c.text) << c.marked;
    // A failed join reports its own start, even when that start lies past the last segment, so the
    // next column counts only in rows that succeed.
    EXPECT_EQ(r.next, c.ok ? c.next : c.start) << c.marked;
  }
}

// NetDelta 1 marks the island as opening a block. The run stops in front of it, drops the blank
// after "x", and next names the island, which is segment 1.
TEST(JoinInlineRun, IslandOpeningABlockEndsTheRun) {
  FormatSettings settings;
  IslandDoc doc("x ^y", {"<?php if ($a): ?>"});
  doc.regions[0].NetDelta = 1;
  ASSERT_TRUE(doc.Tokenize(settings));
  const InlineText t = JoinInlineRun(doc.segments, 0, settings);
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.text, "x");
  EXPECT_EQ(t.next, 1u);
}

// A start tag with an attribute is refused on the mode alone, without measuring it: the element
// has 24 characters, yet "auto" with width 80 still fails. A width of 0 counts as no limit, and an
// unknown mode behaves like an unset one.
TEST(JoinInlineRun, WrapModesDecideTaggedStarts) {
  struct Case {
    const char* mode;
    std::optional<int64_t> width;
    bool ok;
  } cases[] = {
      {"force", std::nullopt, false},
      {"preserve", std::nullopt, true},
      {"auto", std::nullopt, true},
      {"auto", 0, true},
      {"auto", 80, false},
      {"aligned-multiple", std::nullopt, false},
      {"bogus", std::nullopt, true},
  };
  for (const Case& c : cases) {
    FormatSettings settings;
    settings.HtmlWrapAttributes = c.mode;
    settings.HtmlWrapLineLength = c.width;
    EXPECT_EQ(JoinAt("<span class='a'>x</span>", 0, settings).ok, c.ok) << c.mode;
    // Without attributes a tag never wraps.
    EXPECT_TRUE(JoinAt("<span>x</span>", 0, settings).ok) << c.mode;
  }
}

TEST(JoinInlineRun, FailingStartsAllocateNothing) {
  FormatSettings settings;
  IslandDoc doc("<div>\n  <p>a</p>\n<script>x</script><!-- c -->^</div>", {"<?= 1 ?>"});
  ASSERT_TRUE(doc.Tokenize(settings));
  (void)JoinInlineRun(doc.segments, 0, settings);  // fills the settings' tag cache
  const BufferPool& buffers = FormatterBufferPool();
  // The baseline is taken after the first call, so the one-time filling of the cache is not
  // counted.
  const size_t idle = buffers.IdleCount();
  const long before = test::AllocationCount();
  size_t failed = 0;
  for (size_t i = 0; i < doc.segments.size(); ++i) {
    const HtmlSegment& s = doc.segments[i];
    // These two kinds of segment can begin a run, so they are left out: one-line text with
    // content, and inline start tags. The rest must be refused.
    if (s.Kind == HtmlTokenKind::kText && !IsBlankText(s.Raw) && !HasBreak(s.Raw)) continue;
    if (s.Kind == HtmlTokenKind::kStartTag && IsInlineElement(s.Name)) continue;
    EXPECT_FALSE(JoinInlineRun(doc.segments, i, settings).ok) << i;
    ++failed;
  }
  // Shows that the filter above left enough starts for the allocation check to mean something.
  EXPECT_GT(failed, 5u);
  EXPECT_EQ(test::AllocationCount(), before);
  // An unchanged idle count shows that a refused start leaves no pooled buffer checked out.
  EXPECT_EQ(buffers.IdleCount(), idle);
}

}  // namespace
}  // namespace phpq::format::html
