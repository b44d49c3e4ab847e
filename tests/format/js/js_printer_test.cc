/*
 * Checks the JavaScript printer on its own: each script is tokenized without the formatter's later
 * line passes, and the printed text is compared with an exact result. Most tests go through
 * Format, which clears every JavaScript switch before applying a row's tweak, so that the
 * printer's own defaults show. Tests that need PHP islands, the constructed settings or the list
 * of verbatim lines call the tokenizer and printer directly. The remaining tests cover the
 * blank-line pass, limits on depth and scanning, and that printing a result again leaves it
 * unchanged.
 */
#include "format/js/js_printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "format/js/js_tokenizer.h"
#include "js_test_util.h"

namespace phpq::format::js {
namespace {

using Tweak = std::function<void(FormatSettings&)>;

// A record with every JavaScript switch unset, so each reader's own default
// shows.
void Unset(FormatSettings& s) {
#define PHPQ_X(key, field) s.field.reset();
  PHPQ_JS_OPTION_FIELDS(PHPQ_X)
#undef PHPQ_X
}

std::string Format(std::string_view script, const Tweak& tweak = {}, int64_t base = 0,
                   std::string_view unit = "    ") {
  FormatSettings settings;
  // Clearing comes before the tweak, which would otherwise be lost. The empty arguments to the
  // tokenizer below mean that the script has no islands.
  Unset(settings);
  if (tweak) tweak(settings);
  std::vector<JsToken> tokens;
  TokenizeJavaScript(script, {}, {}, tokens);
  return PrintJsTokens(tokens, base, unit, settings);
}

// One row of a table. A row without a tweak runs with all the listed switches unset.
struct Golden {
  const char* name;
  const char* input;
  const char* want;
  Tweak tweak = {};
};

// A failing row does not stop the table, and its name and input are printed with the difference.
void Check(const Golden& g) {
  EXPECT_EQ(Format(g.input, g.tweak), g.want) << g.name << "\ninput:\n" << g.input;
}

// An empty token list gives an empty text even at level 3: indentation is written only in front of
// something. Line feeds at the end of a script are dropped.
TEST(JsPrinterTest, EmptyAndBlankLists) {
  FormatSettings s;
  EXPECT_EQ(PrintJsTokens({}, 3, "\t", s), "");
  EXPECT_EQ(Format("  \n\t\n \n"), "");
  EXPECT_EQ(Format("a();"), "a();");
  EXPECT_EQ(Format("a();\n\n\n"), "a();");
}

TEST(JsPrinterTest, BaseIndentationWithATabUnit) {
  EXPECT_EQ(Format("a();\nif (x) {\nb();\n}", {}, 2, "\t"),
            "\t\ta();\n\t\tif (x) {\n\t\t\tb();\n\t\t}");
}

// The level stops at 256, so after 1000 openers x() stands behind 256 tabs. The second check shows
// that the first levels still grow one at a time. Without a limit the text would grow with the
// square of the number of openers.
TEST(JsPrinterTest, IndentationStopsGrowingPastDeepNesting) {
  std::string deep;
  for (int k = 0; k < 1000; ++k) deep += "{\n";
  deep += "x();";
  const std::string printed = Format(deep, {}, 0, "\t");
  EXPECT_TRUE(printed.ends_with("\n" + std::string(256, '\t') + "x();"));
  EXPECT_TRUE(printed.starts_with("{\n\t{\n\t\t{\n"));
}

// Brackets opened together on one line count as one step, so the body of "foo(function () {"
// stands at four blanks and not eight. Closers without an opener leave the level at 0. A blank is
// added between "}" and else, but "}catch" stays as written. A closing parenthesis on a line of
// its own keeps the depth of the arguments, as the chain row shows.
TEST(JsPrinterTest, BracketsAndBraces) {
  const Golden cases[] = {
      {"call continuation", "foo(a,\nb);", "foo(a,\n    b);"},
      {"callback body", "foo(function () {\nbar();\n  })", "foo(function () {\n    bar();\n})"},
      {"callback in an indented block", "if (a) {\nfoo(function() {\nbar();\n});\n}",
       "if (a) {\n    foo(function () {\n        bar();\n    });\n}"},
      {"object in an array", "x = [{\na: 1,\nb: 2\n}];", "x = [{\n    a: 1,\n    b: 2\n}];"},
      {"arrow body in a call", "f(x => {\ny();\n});", "f(x => {\n    y();\n});"},
      {"brace blank", "if (a){\nb();\n}else{\nc();\n}",
       "if (a) {\n    b();\n} else {\n    c();\n}"},
      {"closing paren before a chain", "foo(\na\n).then(b)", "foo(\n    a\n    ).then(b)"},
      {"unbalanced closers", ")]}\nx();", ")]}\nx();"},
      {"control keyword blanks", "if(a) while(b) for(;;) switch(c) {}",
       "if (a) while (b) for (; ;) switch (c) {}"},
      {"function blanks", "x = function(){}; function f (a){} class A { constructor(){} }",
       "x = function () {}; function f(a) {} class A {constructor() {} }"},
      {"blank after a closing brace", "try {\n} catch (e) {\n} finally {\n}\ndo {\n} while (x);",
       "try {\n} catch (e) {\n} finally {\n}\ndo {\n} while (x);"},
      {"no blank after a closing brace", "try {\n}catch (e) {\n}", "try {\n}catch (e) {\n}"},
  };
  for (const Golden& g : cases) Check(g);
}

TEST(JsPrinterTest, SwitchBodies) {
  // The same script is printed twice. By default labels stand one step inside the switch and their
  // statements two; with the switch off they stand at zero and one.
  const char* in = "switch (x) {\ncase 1:\na();\nbreak;\ndefault:\nb();\n}";
  EXPECT_EQ(
      Format(in),
      "switch (x) {\n    case 1:\n        a();\n        break;\n    default:\n        b();\n}");
  EXPECT_EQ(Format(in, [](FormatSettings& s) { s.JsIndentSwitchCase = false; }),
            "switch (x) {\ncase 1:\n    a();\n    break;\ndefault:\n    b();\n}");
  // A label after code on its line starts a new line; a braced case body is
  // an ordinary block inside the frame.
  EXPECT_EQ(Format("switch (x) { case 1: a(); case 2: {\nb();\n}\n}"),
            "switch (x) {\n    case 1: a();\n    case 2: {\n            b();\n        }\n}");
  // A switch inside a case keeps its labels one step inside its own line.
  EXPECT_EQ(Format("switch (a) {\ncase 1:\nswitch (b) {\ncase 2:\nc();\n}\n}"),
            "switch (a) {\n    case 1:\n        switch (b) {\n            case 2:\n"
            "                c();\n        }\n}");
  // With the labels not indented, each nested switch costs one step instead of two: c() stands at
  // 8 blanks here and at 16 in the result above.
  EXPECT_EQ(Format("switch (a) {\ncase 1:\nswitch (b) {\ncase 2:\nc();\n}\n}",
                   [](FormatSettings& s) { s.JsIndentSwitchCase = false; }),
            "switch (a) {\ncase 1:\n    switch (b) {\n    case 2:\n        c();\n    }\n}");
}

TEST(JsPrinterTest, CaseLabelScans) {
  // Every "case" before the colon is a label start; a run of 100,000 of
  // them that a "}" ends holds no label and is scanned once.
  EXPECT_EQ(Format("switch (x) {\ncase case a: b();\n}"),
            "switch (x) {\n    case\n    case a: b();\n}");
  std::string many = "switch (x) {\n";
  // If each of these searched for its own colon as far as the "}", the k-th search would pass all
  // those after it, about five billion steps in all. The test would then seem to hang.
  for (int k = 0; k < 100000; ++k) many += "case ";
  many += "}";
  const std::string printed = Format(many);
  // The only line feed is the one written after the opening brace. No "case" was taken for a
  // label, as that would have started a new line.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
}

// The rows pin down which blanks are kept, added or dropped. "1 .toString()" needs its blank, as
// without it the dot would be read as a decimal point. "g( )" loses its blank but "h[ ]" does not.
// With the padding switches on, blanks that are written stay but none are added, so "g(b)" is
// unchanged. Blanks at a line end go after a number, but stay after a string or regular expression
// and within a line comment.
TEST(JsPrinterTest, LineEndsBlanksAndSeparators) {
  const Golden cases[] = {
      {"for header", "for (i = 0;i < n;i++) {}", "for (i = 0; i < n; i++) {}"},
      {"for header without blanks", "for (i = 0;i < n;i++) {}", "for (i = 0;i < n;i++) {}",
       [](FormatSettings& s) { s.JsInsertSpaceAfterSemicolonInForStatements = false; }},
      {"empty for header", "for (;;)\nx();\ny();", "for (; ;)\n    x();\ny();"},
      {"return joins its semicolon", "function f() {\nreturn\n;\n}",
       "function f() {\n    return;\n}"},
      {"comma blanks", "f(a ,b,c)", "f(a , b, c)"},
      {"comma at a line end", "f(a,\nb)", "f(a,\n    b)"},
      {"no comma blank", "f(a, b)", "f(a,b)",
       [](FormatSettings& s) { s.JsInsertSpaceAfterCommaDelimiter = false; }},
      {"paren blanks", "f( a ); g( ); h[ ]; k[ 1 ]", "f(a); g(); h[ ]; k[1]"},
      {"paren blanks on", "f( a ); g(b); k[ 1 ]", "f( a ); g(b); k[ 1 ]",
       [](FormatSettings& s) {
         s.JsInsertSpaceAfterOpeningAndBeforeClosingNonemptyParenthesis = true;
         s.JsInsertSpaceAfterOpeningAndBeforeClosingNonemptyBrackets = true;
       }},
      {"dots", "a . b . c", "a.b.c"},
      {"a number keeps its blank before a dot", "x = 1 .toString(); y = 1 . 5",
       "x = 1 .toString(); y = 1.5"},
      {"three blank lines", "a();\n\n\n\nb();\n \t \nc();", "a();\n\nb();\n\nc();"},
      {"trailing blanks after literals", "x = 'a'   \ny = /r/  \nz = 1   \n// c  \nw();",
       "x = 'a'   \ny = /r/  \nz = 1\n// c  \nw();"},
  };
  for (const Golden& g : cases) Check(g);
}

// A line that ends or begins with an operator or a dot makes a continuation one step deeper, and
// the semicolon ends it, so y() is back at the margin. In a call's first argument the step for the
// parenthesis is added to that of the operator, which makes eight blanks; after a comma it is
// four.
TEST(JsPrinterTest, ContinuationLines) {
  const Golden cases[] = {
      {"dot at a line end", "x = a.\nb;\ny();", "x = a.\n    b;\ny();"},
      {"dot at a line start", "foo\n.bar();\ny();", "foo\n    .bar();\ny();"},
      {"operator at a line end", "x = a +\nb;\ny();", "x = a +\n    b;\ny();"},
      {"operator at a line start", "x = a\n+ b;\ny();", "x = a\n    + b;\ny();"},
      {"operator inside a first argument", "f(a +\nb)", "f(a +\n        b)"},
      {"operator after a comma", "f(x, a +\nb)", "f(x, a +\n    b)"},
      {"operator-led line in parentheses", "x = (a\n* b)", "x = (a\n    * b)"},
      {"control header", "if (a &&\nb) {\nc();\n}", "if (a &&\n    b) {\n    c();\n}"},
  };
  for (const Golden& g : cases) Check(g);
}

// "1e+5" is a single number token and stays whole, whereas in "e+5" the plus is an operator
// between operands. Runs of blanks shrink to one around "in" and "instanceof", but stay after
// "typeof". A braceless body after else moves to its own line, one step in, and the statement
// after it returns to the margin.
TEST(JsPrinterTest, OperatorsKeywordsAndPlainTokens) {
  const Golden cases[] = {
      {"binary blanks", "a+b*c", "a + b * c"},
      {"no binary blanks", "a + b", "a+b",
       [](FormatSettings& s) { s.JsInsertSpaceBeforeAndAfterBinaryOperators = false; }},
      {"unary minus", "x = -1", "x = -1"},
      {"binary then unary", "a - -b", "a - -b"},
      {"exponent", "x = 1e+5", "x = 1e+5"},
      {"variable e", "x = e+5", "x = e + 5"},
      {"not", "x = ! a; y = !a", "x = !a; y = !a"},
      {"keyword operand blanks", "typeof  x; new Foo", "typeof  x; new Foo"},
      {"operator keywords", "a   in b; c instanceof  D; for (k in o) {}",
       "a in b; c instanceof D; for (k in o) {}"},
      {"else on the brace line", "if (a) {\n}else{\n}", "if (a) {\n} else {\n}"},
      {"braceless else", "if (a) {\nb();\n} else x();\ny();",
       "if (a) {\n    b();\n} else\n    x();\ny();"},
      {"else on a line of its own", "if (a)\nb();\nelse\nx();\ny();",
       "if (a)\n    b();\nelse\n    x();\ny();"},
      {"else if", "if (a) {\n} else if (b) {\nc();\n}", "if (a) {\n} else if (b) {\n    c();\n}"},
      {"division keeps strings", "x = 6 / 3 + '/'; y = 'a  ,  b';",
       "x = 6 / 3 + '/'; y = 'a  ,  b';"},
      {"arrow and question", "f = (a) => a ? b : c", "f = (a) => a ? b : c"},
  };
  for (const Golden& g : cases) Check(g);
}

// Unset behaves like off in these rows. Both remove the blank after "{" but leave one written
// before "}", which is why "{ b }" becomes "{b }". With the switches on, even an empty pair gets a
// blank.
TEST(JsPrinterTest, BracePaddingSwitches) {
  const auto on = [](FormatSettings& s) {
    s.JsInsertSpaceAfterOpeningAndBeforeClosingEmptyBraces = true;
    s.JsInsertSpaceAfterOpeningAndBeforeClosingNonemptyBraces = true;
  };
  const auto off = [](FormatSettings& s) {
    s.JsInsertSpaceAfterOpeningAndBeforeClosingEmptyBraces = false;
    s.JsInsertSpaceAfterOpeningAndBeforeClosingNonemptyBraces = false;
  };
  EXPECT_EQ(Format("x = {}; y = {a}; z = { b }", on), "x = { }; y = { a }; z = { b }");
  EXPECT_EQ(Format("x = {}; y = {a}; z = { b }", off), "x = {}; y = {a}; z = {b }");
  EXPECT_EQ(Format("x = {}; y = {a}; z = { b }"), "x = {}; y = {a}; z = {b }");
  // The record as the settings template leaves it has both switches on.
  FormatSettings settings;
  std::vector<JsToken> tokens;
  TokenizeJavaScript("x = {}; y = {a};", {}, {}, tokens);
  EXPECT_EQ(PrintJsTokens(tokens, 0, "  ", settings), "x = { }; y = { a };");
}

TEST(JsPrinterTest, MultiLineTemplateLiteralIsLeftAlone) {
  // The blank lines inside the literal must all survive, while the three after it shrink to one.
  const char* in = "if (a) {\nx = `one\n\n\n   \n  two  \n`;\n\n\n\ny();\n}";
  FormatSettings settings;
  Unset(settings);
  std::vector<JsToken> tokens;
  TokenizeJavaScript(in, {}, {}, tokens);
  const JsPrintedScript printed = PrintJsTokensMarked(tokens, 0, "  ", settings);
  EXPECT_EQ(printed.text, "if (a) {\n  x = `one\n\n\n   \n  two  \n`;\n\n  y();\n}");
  EXPECT_EQ(printed.verbatim_lines, (std::vector<int64_t>{2, 3, 4, 5, 6}));
}

TEST(JsPrinterTest, CollapseBlankLinesKeepsMarkedLines) {
  // The number is how many blank lines in a row may stay; -1 sets no limit and 0 removes them all.
  // A line of only blanks counts as blank and is written out empty. The limit also holds at the
  // start of the text.
  EXPECT_EQ(CollapseBlankLines("\n\n\na\n  \n\nb", 1), "\na\n\nb");
  EXPECT_EQ(CollapseBlankLines("a\n\n\nb", -1), "a\n\n\nb");
  EXPECT_EQ(CollapseBlankLines("a\n\n\nb", 0), "a\nb");
  std::vector<int64_t> marks = {3, 4};
  EXPECT_EQ(CollapseBlankLines("a\n\n\n\n  \nb\n\n\nc", 1, &marks), "a\n\n\n  \nb\n\nc");
  EXPECT_EQ(marks, (std::vector<int64_t>{2, 3}));
  // Marks beyond the last line are removed, even when the text itself does not change. With no
  // limit set, below, mark 1 still names a line of "a\nb" and stays, while 2 goes.
  marks = {1, 2};
  EXPECT_EQ(CollapseBlankLines("a", 1, &marks), "a");
  EXPECT_TRUE(marks.empty());
  marks = {1, 2};
  EXPECT_EQ(CollapseBlankLines("a\nb", -1, &marks), "a\nb");
  EXPECT_EQ(marks, (std::vector<int64_t>{1}));
}

TEST(JsPrinterTest, NoLineFeedAtTheEndAfterAnIslandEndingInBlanks) {
  FormatSettings settings;
  std::vector<php::CodeRegion> regions(1);
  // The blanks and the line feed belong to the island's own text, so trimming the end of the
  // script must reach into it.
  regions[0].Text = "<?= x ?>\n \t";
  // The script "a;" has two characters, so offset 2 puts the island at its very end.
  const std::vector<int64_t> offsets = {2};
  std::vector<JsToken> tokens;
  TokenizeJavaScript("a;", regions, offsets, tokens);
  EXPECT_EQ(PrintJsTokens(tokens, 0, "  ", settings), "a;<?= x ?>");
  // A statement island gets a line of its own.
  regions[0].Text = "<?php x ?>\n \t";
  // The list is used again and is emptied first, so that the second printing sees the second
  // island only.
  tokens.clear();
  TokenizeJavaScript("a;", regions, offsets, tokens);
  EXPECT_EQ(PrintJsTokens(tokens, 0, "  ", settings), "a;\n<?php x ?>");
}

TEST(JsPrinterTest, UnterminatedTemplateAtTheEnd) {
  FormatSettings settings;
  std::vector<JsToken> tokens;
  TokenizeJavaScript("x = `a\n", {}, {}, tokens);
  const JsPrintedScript printed = PrintJsTokensMarked(tokens, 0, "  ", settings);
  // Trimming at the end of the text also takes the line feed inside the open literal. The line
  // after it would have been verbatim, so its mark has to go as well.
  EXPECT_EQ(printed.text, "x = `a");
  EXPECT_TRUE(printed.verbatim_lines.empty());
}

// Printing keeps every token, and printing the result again changes nothing.
TEST(JsPrinterTest, FormattingIsStable) {
  // The last script is deliberately no valid JavaScript: surplus closers, openers never closed and
  // bare keywords. The printer must reach a fixed result on such input too.
  const char* scripts[] = {
      "function f(a,b){\nif(a){return b}\nelse{\nswitch(a){case 1:x();break;default:y()}\n}\n}",
      "var o = {\n  a: [1, 2,\n    3],\n  b: function() { return this.a; }\n};\n",
      "x = a\n  ? b\n  : c;\nfoo(bar(1,\n2), function () {\nz();\n});",
      "}}}}))))]]]]\n{{{{\n((((\n[[[\nelse else case default : ;;",
  };
  for (const char* s : scripts) {
    const std::string once = Format(s);
    // The first printing is the reference here, so a row needs no expected text: whatever layout
    // is chosen, printing it again must not move anything.
    EXPECT_EQ(Format(once), once) << s;
  }
}

}  // namespace
}  // namespace phpq::format::js
