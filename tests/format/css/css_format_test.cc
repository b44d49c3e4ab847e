// The CSS formatter at level 1 with a two-space unit, the default options
// unless a case says otherwise.
#include "format/css/css_format.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "annotations.h"
#include "format/css/css_islands.h"
#include "format/css/css_scanner.h"
#include "format/css/css_tokens.h"
#include "format/formatconfig/format_blocks.h"

namespace phpq::format {
namespace {

using css::CssToken;
using css::CssTokenKind;

struct Options {
  std::function<void(CssFormatOptions&)> set;
};

// Formats at level 1, so expected texts in this file start two blanks in unless a line feed leads
// them. A false `ok` is recorded as a failure, yet the text is still returned and the caller's own
// comparison runs too.
std::string Format(std::string_view text, const CssFormatOptions& options = {},
                   const std::vector<EmbeddedSegment>& segments = {},
                   const std::vector<int64_t>& positions = {}) {
  auto settings = AcquireFormatOptions();
  ApplyCssFormatOptions(*settings, options);
  auto [out, ok] = FormatCss(text, 1, "  ", *settings, segments, positions);
  EXPECT_TRUE(ok);
  return out;
}

// The text with a segment at every `^`, in order.
std::string FormatMarked(std::string_view marked, const std::vector<EmbeddedSegment>& segments,
                         const CssFormatOptions& options = {}) {
  // The markers are taken out first, and the offsets count in the text that remains. "a^b" thus
  // gives the text "ab" with a segment at 1, which is why `a.text()` and not `marked` is passed
  // on.
  test::Annotations a(marked);
  std::vector<int64_t> positions;
  for (const test::Point& p : a.points()) positions.push_back(p.offset);
  // Points and segments are paired by index, so a marked text needs exactly one segment per
  // marker, in the same order.
  EXPECT_EQ(positions.size(), segments.size());
  return Format(a.text(), options, segments, positions);
}

// `before` shifts the line the code itself stands on, and `after` shifts the lines that follow it.
// An opening `if` is 0, 1 and an `endif` is -1, -1; the zero defaults suit code that opens and
// closes nothing. `code_indent` counts indent units, not blanks.
EmbeddedSegment Seg(std::string code, int64_t before = 0, int64_t after = 0,
                    int64_t code_indent = 0) {
  return EmbeddedSegment{std::move(code), before, after, code_indent};
}

// Starts from untouched options, so a constant built here differs from the defaults just in the
// fields its lambda sets.
CssFormatOptions With(const std::function<void(CssFormatOptions&)>& set) {
  CssFormatOptions o;
  set(o);
  return o;
}

// One row of the golden table. `name` becomes the last part of the test's name, so it must be
// unique in the table and made of letters and digits.
struct Case {
  const char* name;
  std::string input;
  CssFormatOptions options;
  std::string want;
};

class GoldenTest : public testing::TestWithParam<Case> {};

// Runs the formatter twice. The second input already carries its two blanks of lead, so the
// formatter has to replace existing indentation rather than add to it, or the text would drift
// right on repeated runs.
TEST_P(GoldenTest, LaysOutAndIsStable) {
  const Case& c = GetParam();
  const std::string once = Format(c.input, c.options);
  EXPECT_EQ(once, c.want);
  // The result read at level 0 again gives itself at level 1.
  EXPECT_EQ(Format(once, c.options), once);
}

const CssFormatOptions kDefault;
// Without this option rules keep the line structure of the input: two rules on separate lines stay
// so with no blank line put between them, and two on one line stay on one line.
const CssFormatOptions kNoRules = With([](auto& o) { o.newlineBetweenRules = false; });
// The limit counts blank lines, not line feeds. `kThreeBlank` has four line feeds in a row, and a
// limit of 1 leaves two of them.
const CssFormatOptions kMax1 = With([](auto& o) { o.maxPreserveNewLines = 1; });
const CssFormatOptions kMax2 = With([](auto& o) { o.maxPreserveNewLines = 2; });
// Blank lines inside a block vanish, but rules still end up one blank line apart, because
// newlineBetweenRules stays on. The next constant turns both off, leaving a single line feed
// between rules.
const CssFormatOptions kNoPreserve = With([](auto& o) { o.preserveNewLines = false; });
const CssFormatOptions kNoPreserveNoRules = With([](auto& o) {
  o.preserveNewLines = false;
  o.newlineBetweenRules = false;
});
const CssFormatOptions kSpaced = With([](auto& o) { o.spaceAroundSelectorSeparator = true; });
// Commas in a selector list are still tidied: "a,b ,c" comes out as "a, b, c" on one line.
const CssFormatOptions kOneLine = With([](auto& o) { o.newlineBetweenSelectors = false; });
// The opening brace goes on a line of its own at the level of its head, even when the block's
// content stays on the brace's line.
const CssFormatOptions kExpand = With([](auto& o) { o.braceStyle = "expand"; });

const std::string kThreeBlank = "a {\n  b: c;\n\n\n\n  d: e;\n}";
const std::string kRulesThreeBlank = "a{x:y}\n\n\n\nb{x:y}";

// Multi-line comments move as a whole: the smallest lead among their later lines is taken off and
// the current level's put on. In CommentAtLineStart the leads are 6 and 3, so 3 goes and 4 comes,
// giving 7 and 4. In CommentInnerIndent the closing line has no lead, so nothing is taken off and
// 4, 6, 0 become 6, 8, 2. DeclarationOverLines shows a line feed turning into one blank beside the
// four already there, hence five. A surplus closing brace stays at the base level instead of going
// below it.
INSTANTIATE_TEST_SUITE_P(
    Css, GoldenTest,
    testing::Values(
        Case{"OneLineRule", "a{b:c}", kDefault, "  a { b: c }"},
        Case{"DeclarationOnItsLine", "a {\nb:c\n}", kDefault, "  a {\n    b: c\n  }"},
        Case{"DeclarationsEndTheirLines", "a {\nb:c;d : e;\n}", kDefault,
             "  a {\n    b: c;\n    d: e;\n  }"},
        Case{"EmptyBlock", "a { }", kDefault, "  a { }"},
        Case{"RulesGetABlankLine", "a{x:y}\nb{x:y}", kDefault, "  a { x: y }\n\n  b { x: y }"},
        Case{"RulesOnOneLineSplit", "a{x:y}b{x:y}", kDefault, "  a { x: y }\n\n  b { x: y }"},
        Case{"NoBlankLineBetweenRules", "a{x:y}\nb{x:y}", kNoRules, "  a { x: y }\n  b { x: y }"},
        Case{"NoBlankLineSameLine", "a{x:y}b{x:y}", kNoRules, "  a { x: y } b { x: y }"},
        Case{"ThreeBlankNoLimit", kThreeBlank, kDefault, "  a {\n    b: c;\n\n\n\n    d: e;\n  }"},
        Case{"ThreeBlankMax1", kThreeBlank, kMax1, "  a {\n    b: c;\n\n    d: e;\n  }"},
        Case{"ThreeBlankMax2", kThreeBlank, kMax2, "  a {\n    b: c;\n\n\n    d: e;\n  }"},
        Case{"ThreeBlankDropped", kThreeBlank, kNoPreserve, "  a {\n    b: c;\n    d: e;\n  }"},
        Case{"BlankLinesBeforeFirstDeclarationDropped", "a {\n\n\n  b: c;\n}", kDefault,
             "  a {\n    b: c;\n  }"},
        // After a top-level rule up to the limit survive, as inside a block.
        Case{"RulesThreeBlankNoLimit", kRulesThreeBlank, kDefault,
             "  a { x: y }\n\n\n\n  b { x: y }"},
        Case{"RulesThreeBlankMax1", kRulesThreeBlank, kMax1, "  a { x: y }\n\n  b { x: y }"},
        Case{"RulesThreeBlankMax2", kRulesThreeBlank, kMax2, "  a { x: y }\n\n\n  b { x: y }"},
        // Dropped lines leave the one NewlineBetweenRules writes, on every run.
        Case{"RulesThreeBlankDropped", kRulesThreeBlank, kNoPreserve,
             "  a { x: y }\n\n  b { x: y }"},
        Case{"RulesThreeBlankDroppedNoRules", kRulesThreeBlank, kNoPreserveNoRules,
             "  a { x: y }\n  b { x: y }"},
        Case{"CommentAfterDeclaration", "a {\n  b: c /* x */\n}", kDefault,
             "  a {\n    b: c /* x */\n  }"},
        Case{"CommentAtLineStart", "a {\n/* x\n      y\n   z */\nb: c;\n}", kDefault,
             "  a {\n    /* x\n       y\n    z */\n    b: c;\n  }"},
        Case{"MissingCloseBrace", "a {\n  b: c", kDefault, "  a {\n    b: c"},
        Case{"SurplusCloseBrace", "a{b:c}\n}", kDefault, "  a { b: c }\n  }"},
        Case{"StrayCloseBraceAfterText", "a }", kDefault, "  a}"},
        Case{"CommaInNot", "a:not(.b, .c), d{x:y}", kDefault, "  a:not(.b, .c),\n  d { x: y }"},
        Case{"CommaInAttribute", "[x=\"a,b\"] , e{x:y}", kDefault, "  [x=\"a,b\"],\n  e { x: y }"},
        Case{"CommaInComment", "a /* x, y */ b{x:y}", kDefault, "  a /* x, y */ b { x: y }"},
        Case{"SelectorsOnOneLine", "a,b ,c{x:y}", kOneLine, "  a, b, c { x: y }"},
        Case{"OnlyCommas", ",,{x:y}", kDefault, "  ,, { x: y }"},
        Case{"ChildCombinatorTight", "a > b{x:y}", kDefault, "  a>b { x: y }"},
        Case{"ChildCombinatorSpaced", "a>b{x:y}", kSpaced, "  a > b { x: y }"},
        Case{"NthChild", "li:nth-child(2n+1)>a{x:y}", kSpaced, "  li:nth-child(2n+1) > a { x: y }"},
        Case{"AtRulePreludeAsWritten", "@media (a) , (b){x{y:z}}", kDefault,
             "  @media (a) , (b) { x { y: z } }"},
        Case{"QuotedColon", "a{content:\"a:b\" ;}", kDefault, "  a { content: \"a:b\"; }"},
        Case{"UrlWithSemicolon", "a{background:url( \"x;y\" ) no-repeat}", kDefault,
             "  a { background: url( \"x;y\" ) no-repeat }"},
        Case{"UrlUnquoted", "a{b:URL(x;y.png)}", kDefault, "  a { b: URL(x;y.png) }"},
        Case{"Expanded", "a, b{x:y}", kExpand, "  a,\n  b\n  { x: y }"},
        Case{"ExpandedOneSelector", "a{\nx:y;\n}", kExpand, "  a\n  {\n    x: y;\n  }"},
        // A line feed in a head or declaration is one of its blanks.
        Case{"HeadOverLines", "div\np {x:y}", kDefault, "  div p { x: y }"},
        Case{"SelectorListOverLines", "a,\nb,\nc{x:y}", kDefault, "  a,\n  b,\n  c { x: y }"},
        Case{"DeclarationOverLines", "a {\n  b: c;\n  d: e\n    f;\n}", kDefault,
             "  a {\n    b: c;\n    d: e     f;\n  }"},
        // A comment inside a head stays in place.
        Case{"CommentInHead", "a /* x */ , b {x:y}", kDefault, "  a /* x */,\n  b { x: y }"},
        // Deeper lines of a comment keep their lead as written.
        Case{"CommentInnerIndent", "/*\n    x\n      y\n*/", kDefault,
             "  /*\n      x\n        y\n  */"},
        Case{"CommentBehindTextReindented", "a{x:y}/* x\n     y\n   z */", kDefault,
             "  a { x: y } /* x\n    y\n  z */"},
        Case{"RuleAfterComment", "/* c */.a{x:y}", kDefault, "  /* c */ .a { x: y }"},
        Case{"ExpandedKeepsCommas", "a,b{x:y}", kExpand, "  a,\n  b\n  { x: y }"},
        Case{"DeclarationAfterNestedRule", "@media x {\n  .a { b: c }\n  d: e;\n}", kDefault,
             "  @media x {\n    .a { b: c }\n    d: e;\n  }"},
        Case{"Statements", "@import url(a.css);@charset \"x\" ;\na{x:y}", kDefault,
             "  @import url(a.css);\n  @charset \"x\";\n  a { x: y }"},
        Case{"SemicolonAtLineStart", "a {\n  b: c;\n  ;\n}", kDefault,
             "  a {\n    b: c;\n    ;\n  }"},
        Case{"OnlyBlanks", "  \n\n \t\n", kDefault, ""},
        Case{"LeadingLineFeedsStay", "\n\na{b:c}\n", kDefault, "\n\n  a { b: c }"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(CssFormatTest, EmptyGivesEmpty) {
  auto settings = AcquireFormatOptions();
  // Neither the level of 3 nor the tab unit shows, since indentation is written only in front of
  // something.
  auto [out, ok] = FormatCss("", 3, "\t", *settings, {}, {});
  EXPECT_EQ(out, "");
  EXPECT_TRUE(ok);
}

TEST(CssFormatTest, TabUnitAndLevel) {
  auto settings = AcquireFormatOptions();
  // The unit is repeated once per level: two tabs for the rule and its closing brace, three for
  // the declaration inside.
  auto [out, ok] = FormatCss("a{\nb:c;\n}", 2, "\t", *settings, {}, {});
  EXPECT_EQ(out, "\t\ta {\n\t\t\tb: c;\n\t\t}");
}

TEST(CssFormatTest, BraceStyleWord) {
  auto settings = AcquireFormatOptions();
  EXPECT_EQ(CssBraceStyle(*settings), "collapse");
  // The word is trimmed and lower-cased before it is compared.
  settings->CssBraceStyle = " EXPAND ";
  EXPECT_EQ(CssBraceStyle(*settings), "expand");
  // The whole word has to match; one that merely begins with "expand" falls back to "collapse".
  settings->CssBraceStyle = "expanded";
  EXPECT_EQ(CssBraceStyle(*settings), "collapse");
  settings->CssBraceStyle = "";
  EXPECT_EQ(CssBraceStyle(*settings), "collapse");
}

TEST(CssFormatTest, NegativeMaxPreserveIsNoLimit) {
  auto settings = AcquireFormatOptions();
  // A negative limit is read as 0, and 0 means no limit rather than no blank lines. The second
  // check takes the same value through ApplyCssFormatOptions and must keep all three blank lines.
  settings->CssMaxPreserveNewLines = -3;
  EXPECT_EQ(ReadCssOptions(*settings).MaxPreserveNewLines, 0);
  EXPECT_EQ(Format(kThreeBlank, With([](auto& o) { o.maxPreserveNewLines = -3; })),
            Format(kThreeBlank));
}

TEST(CssFormatTest, DefaultOptions) {
  // The golden rows that use `kDefault` lean on these values; a changed default shows up here by
  // name before one has to work it out from layouts.
  auto settings = AcquireFormatOptions();
  const CssOptions o = ReadCssOptions(*settings);
  EXPECT_EQ(o.BraceStyle, "collapse");
  EXPECT_TRUE(o.PreserveNewLines);
  EXPECT_EQ(o.MaxPreserveNewLines, 0);
  EXPECT_TRUE(o.NewlineBetweenRules);
  EXPECT_TRUE(o.NewlineBetweenSelectors);
  EXPECT_FALSE(o.SpaceAroundSelectorSeparator);
}

TEST(CssFormatTest, DeepBracesAreSafe) {
  // Nesting this deep would exhaust the stack if blocks were handled by plain recursion. The input
  // is about 400,000 characters; one blank beside each brace makes about 800,000, so the bound of
  // a million leaves no room for indentation that grows with depth.
  const std::string out = Format(std::string(200000, '{') + "a:b" + std::string(200000, '}'));
  EXPECT_NE(out.find("{ a: b }"), std::string::npos);
  EXPECT_LT(out.size(), 1000000u);
  // Indentation stops growing at 64 levels.
  std::string lines;
  // The braces are never closed, and each stands on its own line, so the depth grows by one per
  // line.
  for (int i = 0; i < 100000; ++i) lines += "{\n";
  const std::string deep = Format(lines);
  // At 64 levels of two blanks a line has at most 128 blanks, a brace and a line feed, 130 in all
  // and under the 140 allowed. Without the cap the leads alone would add up to some ten thousand
  // million characters.
  EXPECT_LT(deep.size(), 100000u * 140);
  EXPECT_EQ(Format(deep), deep);
}

TEST(CssFormatTest, ExtremeNumbersAreHeld) {
  auto settings = AcquireFormatOptions();
  const int64_t big = std::numeric_limits<int64_t>::max();
  // Level and shifts are both at the edge of the 64-bit range, where simply adding them would
  // overflow a signed integer, which is undefined in C++. They have to be brought into range
  // before any sum.
  const std::vector<EmbeddedSegment> segs = {Seg("<?php a ?>", big, big, big),
                                             Seg("<?php\n b ?>", -big, -big, -big)};
  // The first segment stands before the "a", the second between it and the brace.
  const std::vector<int64_t> pos = {0, 1};
  auto [out, ok] = FormatCss("a{b:c}", big, " ", *settings, segs, pos);
  // The level is held at 64. With a unit of one blank that makes 64 blanks, followed directly by
  // the first segment's "<".
  EXPECT_EQ(out.substr(0, 65), std::string(64, ' ') + "<");
  // A hugely negative level must still leave the rule itself in the output.
  auto [low, ok2] = FormatCss("a{b:c}", -big, " ", *settings, segs, pos);
  EXPECT_NE(low.find("{ b: c }"), std::string::npos);
}

// --- PHP segments ---

TEST(CssSegmentTest, ControlPairShiftsAndRestores) {
  // The `if` stays at two blanks and its `after` of 1 moves rule b to four. The `endif` has
  // `before` -1, which brings its own line back to two, and `after` -1, which leaves rule c there.
  // The blank line between rules is written behind the segment, not in front of it.
  const std::string out =
      FormatMarked("a{x:y}\n^\nb{x:y}\n^\nc{x:y}",
                   {Seg("<?php if ($x): ?>", 0, 1), Seg("<?php endif; ?>", -1, -1)});
  EXPECT_EQ(out,
            "  a { x: y }\n  <?php if ($x): ?>\n\n    b { x: y }\n  <?php endif; ?>\n\n"
            "  c { x: y }");
}

TEST(CssSegmentTest, ControlInsideBlock) {
  // The segment's shift adds to the block's level: the declaration moves from four blanks to six.
  // The `endif` takes the shift back, so the closing brace lines up with its rule again.
  const std::string out =
      FormatMarked("a {\n  ^\n  b: c;\n  ^\n}",
                   {Seg("<?php if ($x): ?>", 0, 1), Seg("<?php endif; ?>", -1, -1)});
  EXPECT_EQ(out, "  a {\n    <?php if ($x): ?>\n      b: c;\n    <?php endif; ?>\n  }");
}

TEST(CssSegmentTest, InValueJoinsTheDeclaration) {
  // A declaration holding code is not rearranged.
  EXPECT_EQ(FormatMarked("a {\n  color:^;\n}", {Seg("<?= $c ?>")}),
            "  a {\n    color:<?= $c ?>;\n  }");
  // The blanks on both sides of the code are part of the value and stay, and the code causes no
  // line break although it stands between two pieces of text.
  EXPECT_EQ(FormatMarked("a {\n  background: linear-gradient(#fff ^ 0%);\n}", {Seg("<?= $c ?>")}),
            "  a {\n    background: linear-gradient(#fff <?= $c ?> 0%);\n  }");
}

TEST(CssSegmentTest, CutsTheTokenItStandsIn) {
  // Code in the middle of a token splits it in two, and the pieces must close up around the code
  // with no blank, since a blank in ".col-" plus code plus "-x" would change the selector.
  EXPECT_EQ(FormatMarked(".col-^-x{x:y}", {Seg("<?= $n ?>")}), "  .col-<?= $n ?>-x { x: y }");
  // The colon gets no blank here either, because the declaration holds code.
  EXPECT_EQ(FormatMarked("a{b:\"x^y\"}", {Seg("<?= $n ?>")}), "  a { b:\"x<?= $n ?>y\" }");
  EXPECT_EQ(FormatMarked("/* a ^ b */", {Seg("<?= $n ?>")}), "  /* a <?= $n ?> b */");
  // The second half of a split comment is not a new comment: it may neither start a line nor be
  // indented afresh.
  EXPECT_EQ(FormatMarked("a {\n  b: c;\n  /* a ^ b */\n}", {Seg("<?= $n ?>")}),
            "  a {\n    b: c;\n    /* a <?= $n ?> b */\n  }");
}

TEST(CssSegmentTest, StatementGetsItsOwnLine) {
  // A segment that prints nothing is laid out like a statement on a line of its own. Its shifts
  // are zero, so the declaration after it keeps the block's level.
  EXPECT_EQ(FormatMarked("a {\n  ^\n  b: c;\n}", {Seg("<?php foo(); ?>")}),
            "  a {\n    <?php foo(); ?>\n    b: c;\n  }");
}

TEST(CssSegmentTest, InlineAtLineStartAndAsSelector) {
  // An `echo` prints text, so it may be part of the CSS. Alone on its line it is laid out at the
  // block's level; in front of a brace it serves as the selector and stays on the brace's line.
  EXPECT_EQ(FormatMarked("a {\n  ^\n}", {Seg("<?php echo $x ?>")}),
            "  a {\n    <?php echo $x ?>\n  }");
  EXPECT_EQ(FormatMarked("^ {x:y}", {Seg("<?php echo $sel ?>")}), "  <?php echo $sel ?> { x: y }");
  EXPECT_EQ(FormatMarked("a.^ {x:y}", {Seg("<?= $c ?>")}), "  a.<?= $c ?> { x: y }");
}

TEST(CssSegmentTest, SegmentIndentNeverBelowZero) {
  // Nothing was opened, so the first -1 already asks for a shift below zero. The shift is held at
  // zero; otherwise the segments and the rule after them would lose the base level's two blanks.
  const std::string out =
      FormatMarked("^\n^\na{x:y}", {Seg("<?php } ?>", -1, -1), Seg("<?php } ?>", -1, -1)});
  EXPECT_EQ(out, "  <?php } ?>\n  <?php } ?>\n  a { x: y }");
}

TEST(CssSegmentTest, ContinuationLinesReindented) {
  // Four units of two blanks are the 8 that get stripped, and the block's level adds 4. `foo` has
  // a lead of 8 and ends at 4, `bar` has 6 and ends at 2, `baz` has 4 and ends at 0. The blank
  // line stays empty and gets no lead.
  const std::string code = "<?php if ($x):\n        foo();\n\n      bar();\n    baz(); ?>";
  const std::string out = FormatMarked("a {\n  ^\n}", {Seg(code, 0, 0, 4)});
  // Width 8 stripped: one unit short loses one level, two short two.
  EXPECT_EQ(out, "  a {\n    <?php if ($x):\n    foo();\n\n  bar();\nbaz(); ?>\n  }");
}

TEST(CssSegmentTest, ControlEndingInLineFeedKeepsNextLineFeed) {
  // PHP swallows one line feed directly behind `?>`, and here that one belongs to the segment's
  // code. The line feed after the marker is the text's own and must not be merged with it, so two
  // appear in the result.
  EXPECT_EQ(FormatMarked("^\na{x:y}", {Seg("<?php if ($x): ?>\n", 0, 1)}),
            "  <?php if ($x): ?>\n\n    a { x: y }");
}

TEST(CssSegmentTest, SegmentsAtTheEnd) {
  // The marker's offset is 6, equal to the length of the text, which is still a valid place. The
  // code joins the closing brace with no blank between.
  EXPECT_EQ(FormatMarked("a{x:y}^", {Seg("<?= $z ?>")}), "  a { x: y }<?= $z ?>");
  // A position beyond the text is dropped.
  EXPECT_EQ(Format("a{x:y}", {}, {Seg("<?= $z ?>")}, {99}), "  a { x: y }");
}

TEST(CssSegmentTest, IsStatementSegment) {
  // The decision rests on the first word after `<?php`: `echo` and `print`, in any letter case,
  // make it an output segment. A tab separates as well as a blank does.
  EXPECT_TRUE(css::IsStatementSegment("<?php foo(); ?>"));
  EXPECT_TRUE(css::IsStatementSegment("<?php\tinclude 'x'; ?>"));
  EXPECT_FALSE(css::IsStatementSegment("<?php echo $x ?>"));
  EXPECT_FALSE(css::IsStatementSegment("<?php PRINT($x) ?>"));
  EXPECT_FALSE(css::IsStatementSegment("<?= $x ?>"));
  // With no word after the opening tag there is no statement to speak of.
  EXPECT_FALSE(css::IsStatementSegment("<?php   "));
}

// --- Tokens ---

std::vector<CssTokenKind> Kinds(std::string_view text,
                                const std::vector<EmbeddedSegment>& segs = {},
                                const std::vector<int64_t>& pos = {}) {
  std::vector<CssToken> tokens;
  // Tokens go into the caller's vector, and the closing End token is among them, so expected lists
  // have one entry more than the text has tokens.
  css::TokenizeCss(text, segs, pos, tokens);
  std::vector<CssTokenKind> kinds;
  for (const CssToken& t : tokens) kinds.push_back(t.Kind);
  return kinds;
}

std::vector<std::string> Texts(std::string_view text) {
  std::vector<CssToken> tokens;
  css::TokenizeCss(text, {}, {}, tokens);
  std::vector<std::string> texts;
  for (const CssToken& t : tokens) texts.emplace_back(t.Text);
  return texts;
}

using K = CssTokenKind;

TEST(CssTokenTest, Kinds) {
  EXPECT_EQ(Kinds("a{b:c}"), (std::vector<K>{K::Word, K::OpenBrace, K::Word, K::Colon, K::Word,
                                             K::CloseBrace, K::End}));
  // Digits cannot begin a word, so each one is a token of its own and "px" starts a word after
  // them.
  EXPECT_EQ(Kinds("10px"), (std::vector<K>{K::Other, K::Other, K::Word, K::End}));
  // Combinators count as name bytes, so "a>b+c~d" is a single word here; taking it apart is left
  // to SpaceCombinators.
  EXPECT_EQ(Texts("#fff a>b+c~d"), (std::vector<std::string>{"#fff", " ", "a>b+c~d", ""}));
  EXPECT_EQ(Texts("a/* x */ /* y */"),
            (std::vector<std::string>{"a/*", " ", "x", " ", "*/", " ", "/* y */", ""}));
  // A url with its brackets is one token, inner blanks included, so a semicolon in it cannot end a
  // declaration. A line feed cuts an unquoted one short, as the next check shows.
  EXPECT_EQ(Texts("url( 'x' ) y"), (std::vector<std::string>{"url( 'x' )", " ", "y", ""}));
  EXPECT_EQ(Texts("url(a\nb)"), (std::vector<std::string>{"url(a", "\n", "b)", ""}));
  EXPECT_EQ(Texts("@"), (std::vector<std::string>{"@", ""}));
  EXPECT_EQ(Texts("@media2 x"), (std::vector<std::string>{"@media2", " ", "x", ""}));
  // A quote behind a backslash does not close the string, and a string or comment left open still
  // yields a token.
  EXPECT_EQ(Texts("\"a\\\"b\" 'c"), (std::vector<std::string>{"\"a\\\"b\"", " ", "'c", ""}));
  EXPECT_EQ(Texts("/* open"), (std::vector<std::string>{"/* open", ""}));
  // The line feed is separated from the blanks before it, and a carriage return counts as one of
  // those blanks.
  EXPECT_EQ(Texts("a \t\r\nb"), (std::vector<std::string>{"a", " \t\r", "\n", "b", ""}));
  EXPECT_EQ(Kinds("<?"), (std::vector<K>{K::Other, K::Other, K::End}));
}

TEST(CssTokenTest, SegmentsPlaced) {
  test::Annotations a("a^b url(x^y) /*^*/^");
  std::vector<int64_t> pos;
  for (const auto& p : a.points()) pos.push_back(p.offset);
  std::vector<EmbeddedSegment> segs = {Seg("1"), Seg("2"), Seg("3"), Seg("4")};
  std::vector<CssToken> tokens;
  css::TokenizeCss(a.text(), segs, pos, tokens);
  std::vector<std::string> got;
  for (const CssToken& t : tokens)
    got.push_back(t.Kind == K::Segment ? "<" + std::string(t.Code) + ">" : std::string(t.Text));
  EXPECT_EQ(got, (std::vector<std::string>{"a", "<1>", "b", " ", "url(x", "<2>", "y)", " ", "/*",
                                           "<3>", "*/", "<4>", ""}));
  // A word cut by a segment is scanned afresh after it; a comment goes on.
  EXPECT_FALSE(tokens[2].Rest);
  EXPECT_EQ(tokens[8].Kind, K::Comment);
  EXPECT_FALSE(tokens[8].Rest);
  EXPECT_EQ(tokens[10].Kind, K::Comment);
  // `Rest` marks the later piece of a cut comment, which by its text alone could not be told from
  // other input.
  EXPECT_TRUE(tokens[10].Rest);
  // What follows a segment inside a word is scanned afresh.
  std::vector<CssToken> word;
  const std::vector<int64_t> at = {1};
  css::TokenizeCss("b/* c */d", segs, at, word);
  // Stops the test before the lines below index past the end.
  ASSERT_GE(word.size(), 4u);
  EXPECT_EQ(word[2].Kind, K::Comment);
  EXPECT_EQ(word[2].Text, "/* c */");
}

TEST(CssSegmentTest, OnlySegmentsAreKept) {
  // An empty text gives an empty result only when there are no segments; a segment at 0 is still
  // written, at the base level.
  EXPECT_EQ(Format("", {}, {Seg("<?php foo(); ?>")}, {0}), "  <?php foo(); ?>");
}

// In the second case the shift of 1 is never taken back, so the comment and the declaration stand
// at six blanks and the closing brace at four, two more than its rule.
TEST(CssSegmentTest, ControlFlushOnOneLineBlockBreaksTheLine) {
  // The segment takes its own line, so the declaration before it does too,
  // as on every later run.
  EXPECT_EQ(FormatMarked("a { b^", {Seg("<?php if ($x): ?>", 0, 1)}),
            "  a {\n    b\n    <?php if ($x): ?>");
  // A line feed further on than the one after a segment is the input's own.
  EXPECT_EQ(FormatMarked("a {\n^/* c */b: c;\n}", {Seg("<?php if ($x): ?>", 0, 1)}),
            "  a {\n    <?php if ($x): ?>\n      /* c */\n      b: c;\n    }");
}

TEST(CssTokenTest, NameBytes) {
  // Bytes from 0x80 up belong to names, which keeps UTF-8 names in one piece. The loop variable is
  // unsigned so that such bytes do not turn negative where `char` is signed.
  for (unsigned char c : std::string_view("Az_-#.*!$%&()+/=>[]^|~\x80\xff")) {
    EXPECT_TRUE(css::IsCssNameByte(c)) << c;
  }
  for (unsigned char c : std::string_view("09:;,{}@\"'<?\\ \n"))
    EXPECT_FALSE(css::IsCssNameByte(c)) << c;
}

// --- Heads and declarations ---

TEST(CssHeadTest, SplitTopLevelCommas) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(css::SplitTopLevelCommas(" a , b,c "), (V{"a", "b", "c"}));
  // Commas within round or square brackets, quotes or comments belong to the part around them and
  // do not split.
  EXPECT_EQ(css::SplitTopLevelCommas("a:not(b,c),[x=','],'d,e',/*,*/f"),
            (V{"a:not(b,c)", "[x=',']", "'d,e'", "/*,*/f"}));
  // Empty parts are dropped. If that would leave nothing though commas were there, the trimmed
  // text is returned as one part, so a head such as ",," does not vanish from the output.
  EXPECT_EQ(css::SplitTopLevelCommas("a,,b"), (V{"a", "b"}));
  EXPECT_EQ(css::SplitTopLevelCommas(" , , "), (V{", ,"}));
  EXPECT_EQ(css::SplitTopLevelCommas("  "), V{});
}

TEST(CssHeadTest, SpaceCombinators) {
  // Only the blanks around a combinator are removed. The two between "b" and "c" are themselves
  // the descendant combinator and stay as written.
  EXPECT_EQ(css::SpaceCombinators("a  >  b  c", false), "a>b  c");
  EXPECT_EQ(css::SpaceCombinators("a>b~c+d", true), "a > b ~ c + d");
  // Inside brackets "~=" and "+" are not combinators, so spacing them out is avoided even with the
  // option on.
  EXPECT_EQ(css::SpaceCombinators("a[x~=y]:nth-child(2n+1)", true), "a[x~=y]:nth-child(2n+1)");
  EXPECT_EQ(css::SpaceCombinators("a[x='>']/* > */", true), "a[x='>']/* > */");
  // A combinator at the very start gets no blank in front of it.
  EXPECT_EQ(css::SpaceCombinators("> a", true), "> a");
}

TEST(CssHeadTest, NormalizeDeclaration) {
  EXPECT_EQ(css::NormalizeDeclaration("a:b"), "a: b");
  // Only the first colon separates name and value: the blanks and tabs around it shrink to one
  // blank behind it, and the colon in "b:c" is left alone.
  EXPECT_EQ(css::NormalizeDeclaration("a \t:\t b:c"), "a: b:c");
  EXPECT_EQ(css::NormalizeDeclaration("content:'a:b'"), "content: 'a:b'");
  // A colon in quotes or with no name before it separates nothing, so the text comes back as it
  // was.
  EXPECT_EQ(css::NormalizeDeclaration("'a:b'"), "'a:b'");
  EXPECT_EQ(css::NormalizeDeclaration(":hover"), ":hover");
  // Values with braces or PHP code are returned untouched. That is why a declaration holding a
  // segment keeps its colon tight in the segment tests.
  EXPECT_EQ(css::NormalizeDeclaration("a:{b}"), "a:{b}");
  EXPECT_EQ(css::NormalizeDeclaration("a:<?= $x ?>"), "a:<?= $x ?>");
  EXPECT_EQ(css::NormalizeDeclaration("a:{{ x }}"), "a:{{ x }}");
  EXPECT_EQ(css::NormalizeDeclaration("nocolon"), "nocolon");
}

TEST(CssHeadTest, LayoutSelectors) {
  CssOptions o;
  using V = std::vector<std::string>;
  EXPECT_EQ(css::LayoutSelectors("  ", o), V{""});
  // The comma does not split an at-rule's prelude, which is kept as a single entry.
  EXPECT_EQ(css::LayoutSelectors("@media a,b", o), V{"@media a,b"});
  EXPECT_EQ(css::LayoutSelectors("a > b, c", o), (V{"a>b", "c"}));
  // Combinators are left alone only in the part that holds code. With the parts joined on one line
  // the list is still split at its commas and put together with ", ".
  EXPECT_EQ(css::LayoutSelectors("<?= $a ?> > b, c", o), (V{"<?= $a ?> > b", "c"}));
  o.NewlineBetweenSelectors = false;
  EXPECT_EQ(css::LayoutSelectors("<?= $a ?> > b, c", o), V{"<?= $a ?> > b, c"});
  EXPECT_EQ(css::LayoutSelectors("a > b,c", o), V{"a>b, c"});
}

// --- Islands as the dump tool cuts them ---

TEST(CssIslandsTest, CutsAndClassifies) {
  const css::CssIslands cut =
      css::CutPhpIslands("a<?php if ($x): ?>b<?= $y ?>c<?php endif; ?><?php } else { ?><? x", 2);
  // Only `<?php` and `<?=` are cut out; a bare `<?` stays in the CSS.
  EXPECT_EQ(cut.css, "abc<? x");
  // Positions count in the text left after cutting. The `endif` and the `else` stand side by side,
  // so both are at 3 and their order in the list tells which comes first.
  EXPECT_EQ(cut.positions, (std::vector<int64_t>{1, 2, 3, 3}));
  ASSERT_EQ(cut.segments.size(), 4u);
  EXPECT_EQ(cut.segments[0].Code, "<?php if ($x): ?>");
  EXPECT_EQ(cut.segments[0].IndentAfter, 1);
  EXPECT_EQ(cut.segments[1].IndentAfter, 0);
  EXPECT_EQ(cut.segments[2].IndentBefore, -1);
  EXPECT_EQ(cut.segments[2].IndentAfter, -1);
  // An `else` closes one branch and opens the next: its own line moves out by one, and the lines
  // after it return to the level before.
  EXPECT_EQ(cut.segments[3].IndentBefore, -1);
  EXPECT_EQ(cut.segments[3].IndentAfter, 0);
  // Code that is never closed runs to the end of the text.
  EXPECT_EQ(css::CutPhpIslands("x<?php open", 2).segments[0].Code, "<?php open");
  // Continuation lines led by five blanks carry two whole units of two.
  EXPECT_EQ(css::CutPhpIslands("<?php\n     a();\n\n       b(); ?>", 2).segments[0].CodeIndent, 2);
  EXPECT_EQ(css::CutPhpIslands("<?php a(); ?>", 2).segments[0].CodeIndent, 0);
}

}  // namespace
}  // namespace phpq::format
