// The formatter entry end to end, with the literal, comment and island
// handlers and the two line passes.
#include "format/js/js_format.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "format/js/js_islands.h"
#include "format/js/js_lines.h"
#include "format/js/js_literals.h"
#include "format/js/js_printer.h"
#include "format/js/js_tokenizer.h"

namespace phpq::format::js {
namespace {

using Tweak = std::function<void(FormatSettings&)>;

// Clears every switch in the field list, so that a test sees the default of the code that reads a
// switch and not the value the record is constructed with.
void Unset(FormatSettings& s) {
#define PHPQ_X(key, field) s.field.reset();
  PHPQ_JS_OPTION_FIELDS(PHPQ_X)
#undef PHPQ_X
}

// The script's PHP islands are cut out as the dump command cuts them.
std::string Format(std::string_view script, const Tweak& tweak = {}, int64_t level = 0,
                   std::string_view unit = "    ") {
  // The order matters: Unset after the tweak would wipe out what the tweak set. The tweak is
  // tested first because calling an empty std::function throws.
  FormatSettings settings;
  Unset(settings);
  if (tweak) tweak(settings);
  const CutScript cut = CutPhpIslands(script);
  auto [text, ok] = FormatJavaScript(cut.script, level, unit, settings, cut.regions, cut.offsets);
  EXPECT_TRUE(ok);
  return text;
}

// This tweak and the two below each turn on one switch over a cleared record, so a difference in
// the result comes from that switch alone.
const Tweak kTemplates = [](FormatSettings& s) {
  s.JsInsertSpaceAfterOpeningAndBeforeClosingTemplateStringBraces = true;
};
const Tweak kFunctionBraces = [](FormatSettings& s) {
  s.JsPlaceOpenBraceOnNewLineForFunctions = true;
};
const Tweak kControlBraces = [](FormatSettings& s) {
  s.JsPlaceOpenBraceOnNewLineForControlBlocks = true;
};

// One row of a table: the input, the exact text wanted, and optionally a switch to set. Without a
// tweak the row runs with every listed switch unset.
struct Case {
  const char* name;
  const char* input;
  const char* want;
  Tweak tweak = {};
};

// EXPECT lets the remaining rows run after a failure, and the name and input in the message tell
// which row failed.
void CheckAll(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.input, c.tweak), c.want) << c.name << "\ninput:\n" << c.input;
  }
}

TEST(JsLiteralsTest, TemplateSubstitutionsBySwitch) {
  struct Row {
    const char* in;
    // The literal wanted with the switch on. With it off or unset, the input itself is wanted.
    const char* on;
  };
  // With the switch on, a substitution gets one blank on each side, but one holding nothing or
  // only blanks becomes "${}". A "}" in a string or regular expression does not end it. An opener
  // without an end is left alone, while a complete one before it is still spaced, as in
  // "`a${b}${c`".
  const Row rows[] = {
      {"`a${b}c`", "`a${ b }c`"},
      {"`a${ b }c`", "`a${ b }c`"},
      {"`${}`", "`${}`"},
      {"`${  }`", "`${}`"},
      {"`${ f('}') }`", "`${ f('}') }`"},
      {"`${f('}')}x`", "`${ f('}') }x`"},
      {"`a${b`", "`a${b`"},
      {"`a${b}${c`", "`a${ b }${c`"},
      // A template with a substitution inside a substitution: the outer end
      // is not found, so the text stays as written from that opener on.
      {"`${a + `${b}`}`", "`${a + `${b}`}`"},
      {"`${/}/.test(x)}`", "`${ /}/.test(x) }`"},
  };
  for (const Row& r : rows) {
    // The handler is called directly and then through the whole formatter, which shows that
    // tokenizer, printer and line passes leave its result as it is.
    EXPECT_EQ(SpaceTemplateSubstitutions(r.in), r.on) << r.in;
    EXPECT_EQ(Format(std::string("x = ") + r.in + ";", kTemplates),
              std::string("x = ") + r.on + ";")
        << r.in;
    // Off or unset: as written.
    EXPECT_EQ(Format(std::string("x = ") + r.in + ";"), std::string("x = ") + r.in + ";");
    EXPECT_EQ(Format(std::string("x = ") + r.in + ";",
                     [](FormatSettings& s) {
                       s.JsInsertSpaceAfterOpeningAndBeforeClosingTemplateStringBraces = false;
                     }),
              std::string("x = ") + r.in + ";");
  }
  // The result is the offset of the closing brace, or -1 when there is none. In "a'}'}" the brace
  // at 2 is inside a string, so the answer is 4. In "{}}" the inner pair is matched first, which
  // gives 2. In "x / 2 }" the slash follows an operand and divides; read as the start of a regular
  // expression, it would swallow the brace at 6.
  EXPECT_EQ(FindSubstitutionEnd("a'}'}", 0), 4);
  EXPECT_EQ(FindSubstitutionEnd("{}}", 0), 2);
  EXPECT_EQ(FindSubstitutionEnd("// }\n}", 0), 5);
  EXPECT_EQ(FindSubstitutionEnd("/* } */ }", 0), 8);
  EXPECT_EQ(FindSubstitutionEnd("x / 2 }", 0), 6);
  EXPECT_EQ(FindSubstitutionEnd("abc", 0), -1);
}

// The rows compare a comment's written column with the computed one: 8 against 4 stays, 0 against
// 4 moves. When a comment moves, its body lines move along: in the three-line row they go from 1
// to 5 blanks and from 6 to 10, while the closing line goes from 1 to 4, under the opener. Without
// a closing mark only the first line is placed.
TEST(JsLiteralsTest, BlockCommentsFirstOnTheirLine) {
  CheckAll({
      {"deeper than computed keeps its place", "if (x) {\n        /* a */\n    y();\n}",
       "if (x) {\n        /* a */\n    y();\n}"},
      {"shallower moves to the computed place", "if (x) {\n/* a */\n    y();\n}",
       "if (x) {\n    /* a */\n    y();\n}"},
      {"three lines moved one step keep their alignment",
       "if (x) {\n/*\n *  a\n      b\n */\ny();\n}",
       "if (x) {\n    /*\n     *  a\n          b\n    */\n    y();\n}"},
      {"an unterminated comment stays as written", "if (x) {\n/* a\n  b",
       "if (x) {\n    /* a\n  b"},
      {"after code, where it stands", "x = 1   /* x */;\nb();", "x = 1   /* x */;\nb();"},
      {"a line comment after a brace pays no owed blank", "if (x) { // note\ny();\n}",
       "if (x) {// note\n    y();\n}"},
      {"strings and regular expressions as written", "x = 'a  b' + /  [/]  /g;",
       "x = 'a  b' + /  [/]  /g;"},
  });
  // In the first call every later line loses one tab; in the second each gains two blanks. The
  // empty line stays empty there, so moving a comment adds no trailing blanks.
  EXPECT_EQ(ReindentBlockComment("/*\n\t\ta\n\t*/", "\t", "", "\t"), "/*\n\ta\n*/");
  EXPECT_EQ(ReindentBlockComment("/*\n  a\n\n*/", "", "  ", "  "), "/*\n    a\n\n  */");
  EXPECT_TRUE(IsClosedBlockComment("/* */"));
  EXPECT_FALSE(IsClosedBlockComment("/* "));
  // Ending in the closing mark is not enough: the text must open the comment as well.
  EXPECT_FALSE(IsClosedBlockComment("*/"));
}

// An island that opens a control structure deepens the lines after it by one step, and the closing
// one goes back. A "<?php" statement island beside code gets its own line, whereas "<?=" stays
// inline. Surplus closers leave the level at 0, so the next opener still indents by four blanks.
// The second line of a PHP string is not moved, because its leading blanks belong to the string's
// value.
TEST(JsIslandsTest, IslandLayouts) {
  CheckAll({
      {"one opening a control structure at a line start",
       "a();\n<?php if ($x) { ?>\nb();\n<?php } ?>\nc();",
       "a();\n<?php if ($x) { ?>\n    b();\n<?php } ?>\nc();"},
      {"followed by code on its line", "<?php if ($x) { ?> b(); // c\nd();\n<?php } ?>",
       "<?php if ($x) { ?>\n    b(); // c\n    d();\n<?php } ?>"},
      {"a closing island one step left",
       "if (a) {\n<?php foreach ($l as $v) { ?>\nb();\n<?php } ?>\nc();\n}",
       "if (a) {\n    <?php foreach ($l as $v) { ?>\n        b();\n    <?php } ?>\n    c();\n}"},
      {"inline", "var a = <?= json_encode($a) ?>;\nvar b = '<?php echo $b; ?>' + 1;",
       "var a = <?= json_encode($a) ?>;\nvar b = '<?php echo $b; ?>' + 1;"},
      {"a statement island as written on its own line",
       "if (a) {\n<?php\nfoo();\n  bar();\n?>\nb();\n}",
       "if (a) {\n    <?php\n    foo();\n      bar();\n    ?>\n    b();\n}"},
      {"a statement island after code", "a(); <?php foo(); ?> b();", "a();\n<?php foo(); ?>\nb();"},
      {"inside a block comment", "/*\n   * a <?php foo(\n1); ?>\n   */\nc();",
       "/*\n   * a <?php foo(\n   1); ?>\n   */\nc();"},
      {"beside a template literal, unchanged", "x = `a`<?php foo(\n  1,   2); // x\n?>;",
       "x = `a`<?php foo(\n  1,   2); // x\n?>;"},
      {"closing more than was opened stops at the left margin",
       "<?php } } ?>\na();\n<?php if ($x) { ?>\nb();",
       "<?php } } ?>\na();\n<?php if ($x) { ?>\n    b();"},
      {"a PHP string keeps its lines", "if (a) {\n<?php $s = 'x\n  y'; foo(); ?>\n}",
       "if (a) {\n    <?php $s = 'x\n  y'; foo(); ?>\n}"},
      // An island that cuts a string is part of it: written as it stands.
      {"inside a string",
       "a.b = '<?php esc_html_e( 'Skip' ); ?>';\nc = '<?php if ($x) { ?>y<?php } ?>';",
       "a.b = '<?php esc_html_e( 'Skip' ); ?>';\nc = '<?php if ($x) { ?>y<?php } ?>';"},
  });
}

// The PHP formatter's own indentation of an island (its base level) gives
// way to the script's; lines that stood left of it keep their distance.
TEST(JsIslandsTest, StatementIslandContinuationLines) {
  std::vector<php::CodeRegion> regions(1);
  regions[0].Text = "<?php\n    foo();\n        bar();\nbaz();\n  qux();\n    ?>";
  // With a unit of four blanks, base level 1 means that four columns of the region's text are the
  // PHP side's own indentation.
  regions[0].BaseLevel = 1;
  // "if (a) {" and its line feed take offsets 0 to 8, so 9 puts the island on the empty line
  // between the two line feeds.
  const std::vector<int64_t> offsets = {9};
  FormatSettings settings;
  Unset(settings);
  std::vector<JsToken> tokens;
  TokenizeJavaScript("if (a) {\n\nb();\n}", regions, offsets, tokens);
  // The island stands at script level 1. foo() goes from 4 to 4 columns and bar() from 8 to 8, as
  // the four columns of the base level give way to four of the script. baz() and qux(), written at
  // 0 and 2, both end at column 0.
  EXPECT_EQ(PrintJsTokens(tokens, 0, "    ", settings),
            "if (a) {\n    <?php\n    foo();\n        bar();\nbaz();\nqux();\n    ?>\n    "
            "b();\n}");
  // The line passes leave the island's lines alone.
  auto [text, ok] = FormatJavaScript("if (a) {\n\nb();\n}", 0, "    ", settings, regions, offsets);
  EXPECT_EQ(text,
            "if (a) {\n    <?php\n    foo();\n        bar();\nbaz();\nqux();\n    ?>\n"
            "    b();\n}");
  // The script's line feed after it is swallowed: exactly one follows.
  regions[0].Text = "<?php foo(); ?>";
  // Offset 5 is again the empty line, right after "a();" and its line feed. The blanks before b()
  // go too, since it stands at level 0.
  std::tie(text, ok) =
      FormatJavaScript("a();\n\n  b();", 0, "  ", settings, regions, std::vector<int64_t>{5});
  EXPECT_EQ(text, "a();\n<?php foo(); ?>\nb();");
}

// A switch that is on pushes a brace below its header; one that is unset pulls a lone brace up.
// Only the brace that ends a header's line is pushed, so "} else {" stays whole. In the repeated
// pull-up two braces join one header, while the lines below keep the depth they were printed with,
// which is why b() stands at eight blanks.
TEST(JsLinesTest, BraceSwitches) {
  CheckAll({
      {"functions pushed down", "function f(a) {\n    b();\n}", "function f(a)\n{\n    b();\n}",
       kFunctionBraces},
      {"functions pulled up when off", "function f(a)\n{\n    b();\n}",
       "function f(a) {\n    b();\n}"},
      {"control pushed down", "if (x) {\n    b();\n} else {\n    c();\n}",
       "if (x)\n{\n    b();\n} else {\n    c();\n}", kControlBraces},
      {"control pulled up when off", "if (x)\n{\nb();\n}", "if (x) {\n    b();\n}"},
      {"repeated pull-up", "if (x)\n{\n{\nb();\n}\n}", "if (x) { {\n        b();\n    }\n}"},
      // A line break after "return" would return nothing.
      {"a returned object is no block", "if (a) return {\nb: 1\n};",
       "if (a) return {\n        b: 1\n    };", kControlBraces},
      {"a braceless body's function is no header", "if (a) f(function () {\nb();\n});",
       "if (a) f(function () {\n        b();\n});", kControlBraces},
      {"a lone brace under a pushed header stands under it",
       "x =\n    function (s)\n{\nreturn s;\n};",
       "x =\n    function (s)\n    {\n        return s;\n};", kFunctionBraces},
      {"an object literal is no header", "x = {\na: 1\n};", "x = {\n    a: 1\n};", kControlBraces},
      {"block comment lines untouched", "/*\nif (x) {\n*/\na();", "/*\nif (x) {\n*/\na();",
       kControlBraces},
      {"template lines untouched", "x = `\nif (x) {\n`;\nfunction f() { y = `{\n`; }",
       "x = `\nif (x) {\n`;\nfunction f() {y = `{\n`; }", kFunctionBraces},
      {"island lines untouched", "<?php\nif ($x) {\n    foo();\n}\n?>\na();",
       "<?php\nif ($x) {\n    foo();\n}\n?>\na();", kControlBraces},
      {"island lines untouched, braces off", "<?php\nif ($x)\n{\nfoo();\n}\n?>\na();",
       "<?php\nif ($x)\n{\nfoo();\n}\n?>\na();"},
  });
}

// The pass is called directly on text that is already laid out. With the switch on, only the label
// lines gain a step and the statements under them stay where they are. With it off, this text
// comes back unchanged.
TEST(JsLinesTest, SwitchLabels) {
  FormatSettings off;
  off.JsIndentSwitchCase = false;
  const std::string text = "switch (a) {\ncase 1:\n    x();\ndefault:\n    y();\n}";
  EXPECT_EQ(PlaceBracesOnNewLine(text, "    ", off), text);
  FormatSettings on;
  on.JsIndentSwitchCase = true;
  EXPECT_EQ(PlaceBracesOnNewLine(text, "    ", on),
            "switch (a) {\n    case 1:\n    x();\n    default:\n    y();\n}");
  // A pushed brace loses the exemption: the switch test sees the "{" line.
  FormatSettings pushed;
  pushed.JsIndentSwitchCase = false;
  pushed.JsPlaceOpenBraceOnNewLineForControlBlocks = true;
  EXPECT_EQ(PlaceBracesOnNewLine(text, "    ", pushed),
            "switch (a)\n{\n    case 1:\n    x();\n    default:\n    y();\n}");
}

// The width is counted in units, and a part of a unit counts as a whole one: five blanks make 3
// with a unit of two. Blanks between two tabs add nothing when the unit is a tab.
TEST(JsLinesTest, IndentWidthAndContinuationLines) {
  EXPECT_EQ(IndentWidth("      x", "\t"), 2);
  EXPECT_EQ(IndentWidth("\t  \tx", "\t"), 2);
  EXPECT_EQ(IndentWidth("     x", "  "), 3);
  EXPECT_EQ(IndentWidth("x", "  "), 0);
  // The pass goes by the first character of a line, so "++i;" is indented like the lines that
  // really continue the string. The first line is never moved, as "+ a" shows below.
  EXPECT_EQ(IndentContinuationLines("var s = 'a'\n+ 'b'\n+ 'c';\n++i;", "  "),
            "var s = 'a'\n  + 'b'\n  + 'c';\n  ++i;");
  EXPECT_EQ(IndentContinuationLines("+ a\nb", "  "), "+ a\nb");
  EXPECT_EQ(IndentContinuationLines("one line", "  "), "one line");
  EXPECT_EQ(PlaceBracesOnNewLine("if (x) {", "  ", FormatSettings{}), "if (x) {");
  // A template line beginning with "+" continues nothing.
  const std::vector<int64_t> marks = {1};
  EXPECT_EQ(IndentContinuationLines("x = `a\n+ b`;", "  ", &marks), "x = `a\n+ b`;");
  // Through the whole formatter only the third line is a continuation and gets four blanks; the
  // template's second line stays at column 0.
  EXPECT_EQ(Format("x = `a\n+ b`\n+ c;"), "x = `a\n+ b`\n    + c;");
}

// One nested script without blanks shows the defaults working together: spacing after commas,
// semicolons and control keywords, a callback body one step inside its call, and labels one step
// inside their switch.
TEST(JsFormatTest, DefaultsWithNoJavaScriptSettings) {
  EXPECT_EQ(Format("function f(a,b){\nfor(var i=0;i<a;i++){\nif(a){\ng(function(){\nreturn "
                   "[a,b];\n});\n}\n}\nswitch(a){\ncase 1:\nx({});\n}\n}"),
            "function f(a, b) {\n    for (var i = 0; i < a; i++) {\n        if (a) {\n"
            "            g(function () {\n                return [a, b];\n            });\n"
            "        }\n    }\n    switch (a) {\n        case 1:\n            x({});\n    }\n}");
}

TEST(JsFormatTest, EmptyContentLeavesThePoolAlone) {
  // The pool is shared with the formatter and outlives a single test, so the tests compare idle
  // counts before and after instead of expecting fixed numbers.
  TypedPool<JsToken>& pool = JsTokenListPool();
  // Warm the pool so that a list is idle.
  Format("a();");
  const size_t idle = pool.IdleCount();
  // The lease must live until the last check, because giving the list back raises the count. If it
  // took the last idle list, a list that the formatter made and returned would also show up as one
  // more.
  auto lease = pool.Take();
  EXPECT_EQ(pool.IdleCount(), idle - 1);
  // Level 2 leaves no trace: empty content gives an empty text, not two tabs.
  auto [text, ok] = FormatJavaScript("", 2, "\t", FormatSettings{}, {}, {});
  EXPECT_EQ(text, "");
  EXPECT_TRUE(ok);
  EXPECT_EQ(pool.IdleCount(), idle - 1);
}

// Content that is nothing but an island: the island comes back.
TEST(JsFormatTest, EmptyContentKeepsItsIslands) {
  std::vector<php::CodeRegion> regions(1);
  regions[0].Text = "<?php if ($a): f(); ?>";
  // Offset 0 is the only place an island can have in an empty script.
  const std::vector<int64_t> offsets = {0};
  auto [text, ok] = FormatJavaScript("", 1, "  ", FormatSettings{}, regions, offsets);
  // The test looks for the island within the result, so it says nothing about the blanks around
  // it.
  EXPECT_NE(text.find(regions[0].Text), std::string::npos) << text;
  EXPECT_TRUE(ok);
}

TEST(JsFormatTest, AHugeScriptsListIsNotKept) {
  TypedPool<JsToken>& pool = JsTokenListPool();
  Format("a();");
  const size_t idle = pool.IdleCount();
  std::string script;
  // Nine tokens a line: 70,200 in all.
  for (int i = 0; i < 7800; ++i) script += "f(a, b);\n";
  const std::string out = Format(script);
  // The script is already in its final layout. Only the line feed at its end is dropped, hence the
  // difference of one.
  EXPECT_EQ(out.size() + 1, script.size());
  // The formatter took an idle list and did not give it back. Starting from one idle list, the
  // count is now 0; the short script after it makes a fresh list and returns it, which brings the
  // count to 1 again.
  EXPECT_EQ(pool.IdleCount(), idle - 1);
  Format("a();");
  EXPECT_EQ(pool.IdleCount(), idle);
}

// Openers that are never closed: no line goes deeper than the printer's
// deepest indentation, however many lines follow.
TEST(JsFormatTest, UnclosedOpenersStopAtTheDeepestLevel) {
  std::string script;
  for (int i = 0; i < 600; ++i) script += "a = {\n";
  const std::string out = Format(script, {}, 0, "  ");
  size_t lines = 0, deepest = 0, start = 0;
  // The last line has no line feed, so e becomes the size and start ends one past it. Comparing
  // with <= would also count an empty line after a final line feed, so the 600 below shows that
  // there is none.
  while (start <= out.size()) {
    const size_t e = std::min(out.find('\n', start), out.size());
    const std::string_view line(out.data() + start, e - start);
    // A blank line would give npos here and break the maximum; the check below therefore also
    // shows that no line is blank.
    deepest = std::max(deepest, line.find_first_not_of(' '));
    ++lines;
    start = e + 1;
  }
  EXPECT_EQ(lines, 600u);
  // 256 levels of two blanks each, 512 columns, although 600 openers were read.
  EXPECT_EQ(deepest, 2u * 256);
}

// The base level is added to every line: the header stands at two tabs and the body at three. The
// lone brace is pulled up as it is at level 0.
TEST(JsFormatTest, LevelAndTabs) {
  EXPECT_EQ(Format("if (x)\n{\na();\n}", {}, 2, "\t"), "\t\tif (x) {\n\t\t\ta();\n\t\t}");
}

}  // namespace
}  // namespace phpq::format::js
