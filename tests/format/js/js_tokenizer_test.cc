/*
 * Pins how TokenizeJavaScript splits a script into tokens and where it places code regions among
 * them. Tables pair a script with the string Describe makes of its token list; Reassemble, or a
 * plain sum of the texts, then checks that no byte went missing. The first tests run without
 * regions through Tokens, the later ones pass regions with offsets, some of them outside the
 * script. The tokenizer appends to the list it is given, so a list used again is cleared first
 * unless appending is the point.
 */
#include "format/js/js_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotations.h"
#include "format/js/js_texts.h"
#include "js_test_util.h"

namespace phpq::format::js {
namespace {

// The two empty lists mean no regions and no offsets, so the texts of the result alone must make
// up the script.
std::vector<JsToken> Tokens(std::string_view text) {
  std::vector<JsToken> tokens;
  TokenizeJavaScript(text, {}, {}, tokens);
  return tokens;
}

// With blanks false the dump leaves out white-space tokens, so a row about blanks or a carriage
// return has to set it. Newlines show either way, as a bare Newline.
struct KindCase {
  const char* input;
  const char* want;
  bool blanks = false;
};

TEST(JsTokenizerTest, KindsOfTokens) {
  // Input that ends early follows two rules. An open string, template or block comment runs to the
  // end of the script, across line breaks, and a lone "/" as the last character still counts as a
  // regular expression; a "/" whose line ends first is an operator. Numbers have no token of their
  // own: 1e+5 becomes 1, e, + and 5.
  const KindCase cases[] = {
      // A "/" after an operand divides, digits included.
      {"a / b / c", "Identifier'a' Operator'/' Identifier'b' Operator'/' Identifier'c'"},
      {"x = 10 / 2 / 1;",
       "Identifier'x' Operator'=' Other'1' Other'0' Operator'/' Other'2' Operator'/' Other'1' "
       "Semicolon';'"},
      {"f(a) / 2; b[0] / 2; {} / 2; i++ / 2",
       "Identifier'f' OpenParen'(' Identifier'a' CloseParen')' Operator'/' Other'2' Semicolon';' "
       "Identifier'b' OpenBracket'[' Other'0' CloseBracket']' Operator'/' Other'2' Semicolon';' "
       "OpenBrace'{' CloseBrace'}' Operator'/' Other'2' Semicolon';' Identifier'i' IncDec'++' "
       "Operator'/' Other'2'"},
      {"return /ab+c/gi.test(s)",
       "Keyword'return' RegExp'/ab+c/gi' Dot'.' Identifier'test' OpenParen'(' Identifier's' "
       "CloseParen')'"},
      {"r = /x[/a]b/g;", "Identifier'r' Operator'=' RegExp'/x[/a]b/g' Semicolon';'"},
      {"r = /a\\/b/;", "Identifier'r' Operator'=' RegExp'/a\\/b/' Semicolon';'"},
      // The line ends before a closing "/": no regular expression.
      {"x = /ab\ny", "Identifier'x' Operator'=' Operator'/' Identifier'ab' Newline Identifier'y'"},
      {"x = a /\nb", "Identifier'x' Operator'=' Identifier'a' Operator'/' Newline Identifier'b'"},
      {"x = /", "Identifier'x' Operator'=' RegExp'/'"},
      {"/^a/.test(s)",
       "RegExp'/^a/' Dot'.' Identifier'test' OpenParen'(' Identifier's' CloseParen')'"},
      {"1e+5", "Other'1' Identifier'e' Operator'+' Other'5'"},
      {"0x1F", "Other'0' Identifier'x1F'"},
      {"a?.b ?? c",
       "Identifier'a' Question'?' Dot'.' Identifier'b' Question'?' Question'?' Identifier'c'"},
      {"f(...a)", "Identifier'f' OpenParen'(' Dot'.' Dot'.' Dot'.' Identifier'a' CloseParen')'"},
      {"a /= 2", "Identifier'a' Operator'/' Operator'=' Other'2'"},
      {"a === b !== c >>>= d",
       "Identifier'a' Operator'===' Identifier'b' Operator'!==' "
       "Identifier'c' Operator'>>>=' Identifier'd'"},
      {"a**b", "Identifier'a' Operator'*' Operator'*' Identifier'b'"},
      {"x => x--", "Identifier'x' Arrow'=>' Identifier'x' IncDec'--'"},
      {"typeof this instanceof let",
       "Keyword'typeof' Identifier'this' Keyword'instanceof' Identifier'let'"},
      {"#a \\ @d \xc3\xa9t\xc3\xa9",
       "Other'#' Identifier'a' Other'\\' Operator'@' Identifier'd' Identifier'\xc3\xa9t\xc3\xa9'"},
      {"a\r\nb", "Identifier'a' Whitespace'\r' Newline Identifier'b'", true},
      {" \t ", "Whitespace' \t '", true},
      {"x // c\ny", "Identifier'x' LineComment'// c' Newline Identifier'y'"},
      {"a /* b\n c */ d", "Identifier'a' BlockComment'/* b\n c */' Identifier'd'"},
      {"s = 'it\\'s\n\"x\"", "Identifier's' Operator'=' String''it\\'s\n\"x\"'"},
      {"s = \"ab\\", "Identifier's' Operator'=' String'\"ab\\'"},
      {"t = `a\n${b`", "Identifier't' Operator'=' Template'`a\n${b`'"},
      {"/* open", "BlockComment'/* open'"},
      // A template inside a substitution does not end the outer one.
      {"`a${ {k: `b${c}`} }d` + 1", "Template'`a${ {k: `b${c}`} }d`' Operator'+' Other'1'"},
      // Division after a number keeps the strings whole.
      {"x = 6 / 3 + '/'; y = 'a  ,  b';",
       "Identifier'x' Operator'=' Other'6' Operator'/' Other'3' Operator'+' String''/'' "
       "Semicolon';' Identifier'y' Operator'=' String''a  ,  b'' Semicolon';'"},
  };
  for (const KindCase& c : cases) {
    const std::vector<JsToken> tokens = Tokens(c.input);
    // The dump may hide blanks, so the second check covers them: for "a / b / c" the wanted string
    // shows none, yet the reassembled text must hold all four.
    EXPECT_EQ(Describe(tokens, c.blanks), c.want) << c.input;
    EXPECT_EQ(Reassemble(tokens), c.input);
  }
}

TEST(JsTokenizerTest, KeywordsAndOperatorTexts) {
  // The fixed count catches a word added to or dropped from the table, which the loop below would
  // miss as long as IsJsKeyword agrees with the table.
  EXPECT_EQ(kJsKeywords.size(), 24u);
  for (std::string_view k : kJsKeywords) EXPECT_TRUE(IsJsKeyword(k)) << k;
  // Words such as "this", "let" and "null" come out as identifiers, and "If" shows that case
  // matters.
  for (std::string_view w : {"var", "let", "const", "this", "null", "async", "If", "super"}) {
    EXPECT_FALSE(IsJsKeyword(w)) << w;
  }
  for (std::string_view op : kMultiCharBinaryOperators) EXPECT_TRUE(IsBinaryOperatorText(op));
  // Being made of operator characters is not enough: "!" and "~" take one operand, "=>" has the
  // Arrow kind, and "!!" or "=!" is no operator at all.
  for (std::string_view op : {"!", "~", "@", "=>", "!!", "=!"}) {
    EXPECT_FALSE(IsBinaryOperatorText(op)) << op;
  }
  EXPECT_TRUE(IsBinaryOperatorText("/"));
}

// Regions come from the marks: each "^" is one island, its text "#k".
struct RegionCase {
  // The offsets count in the text without the marks: "foo^bar x" is tokenized as "foobar x" with a
  // region at 3.
  const char* marked;
  const char* want;
  bool moved = false;  // a region inside a token that is never cut comes after it
};

TEST(JsTokenizerTest, RegionsCutLiteralsAndFollowWords) {
  // A cut literal, comment or word gives two tokens of the same kind with the region between them.
  // "=>" and "++" stay whole, and the region waits until after them, which is what the rows with
  // moved set show.
  const RegionCase cases[] = {
      {"s = 'ab^cd';", "Identifier's' Operator'=' String''ab' Region<#0> String'cd'' Semicolon';'"},
      {"foo^bar x", "Identifier'foo' Region<#0> Identifier'bar' Identifier'x'"},
      // Moved behind the expression, the island would change what it matches.
      {"a = /x^y/;", "Identifier'a' Operator'=' RegExp'/x' Region<#0> RegExp'y/' Semicolon';'"},
      {"a ^^b", "Identifier'a' Region<#0> Region<#1> Identifier'b'"},
      {"'a^^b'", "String''a' Region<#0> Region<#1> String'b''"},
      {"a =^= b", "Identifier'a' Operator'=' Region<#0> Operator'=' Identifier'b'"},
      {"x =^> y", "Identifier'x' Arrow'=>' Region<#0> Identifier'y'", true},
      {"i+^+", "Identifier'i' IncDec'++' Region<#0>", true},
      {"// a^b\n/* c^d */",
       "LineComment'// a' Region<#0> LineComment'b' Newline "
       "BlockComment'/* c' Region<#1> BlockComment'd */'"},
      {"`a^${b}`", "Template'`a' Region<#0> Template'${b}`'"},
      {"^a^", "Region<#0> Identifier'a' Region<#1>"},
  };
  for (const RegionCase& c : cases) {
    test::Annotations marks(c.marked);
    std::vector<php::CodeRegion> regions;
    std::vector<int64_t> offsets;
    for (const test::Point& p : marks.points()) {
      php::CodeRegion r;
      // The size before the push is the index of this region, so the names count up from #0 in the
      // order of the points.
      r.Text = "#" + std::to_string(regions.size());
      regions.push_back(r);
      offsets.push_back(p.offset);
    }
    std::vector<JsToken> tokens;
    TokenizeJavaScript(marks.text(), regions, offsets, tokens);
    EXPECT_EQ(Describe(tokens), c.want) << c.marked;
    // Texts and regions concatenate to the script with the islands put back.
    std::string texts;
    // A region token has an empty Text and adds nothing here, so the sum is the bare script even
    // where a region was moved.
    for (const JsToken& t : tokens) texts += t.Text;
    EXPECT_EQ(texts, marks.text());
    // For "x =^> y" the tokens reassemble to "x =>#0 y", not to "x =#0> y", so the comparison
    // below cannot hold.
    if (c.moved) continue;
    std::string want = marks.text();
    // Going from the last region to the first keeps the smaller offsets valid while the string
    // grows. It also keeps the order at equal offsets: "a ^^b" gets #1 at 2, then #0 at 2, giving
    // "a #0#1b".
    for (size_t k = regions.size(); k-- > 0;) {
      want.insert(static_cast<size_t>(offsets[k]), regions[k].Text);
    }
    EXPECT_EQ(Reassemble(tokens), want) << c.marked;
  }
}

TEST(JsTokenizerTest, BlankRunIsCutOnceAndRegionsKeepTheirFigures) {
  // Without the marks, six blanks stand between the letters and the regions lie at 3 and 5, so the
  // run falls into three pieces of two blanks.
  test::Annotations marks("a  ^  ^  b");
  std::vector<php::CodeRegion> regions(2);
  regions[0].Text = "<?php if (x): ?>";
  regions[0].NetDelta = 1;
  regions[0].PreDelta = 0;
  regions[0].BaseLevel = 3;
  regions[1].Text = "R";
  const std::vector<int64_t> offsets = {marks.points()[0].offset, marks.points()[1].offset};
  std::vector<JsToken> tokens;
  TokenizeJavaScript(marks.text(), regions, offsets, tokens);
  EXPECT_EQ(Describe(tokens, true),
            "Identifier'a' Whitespace'  ' Region<<?php if (x): ?>> Whitespace'  ' Region<R> "
            "Whitespace'  ' Identifier'b'");
  // Index 2 is the first region, behind the word and the first piece of blanks. Its figures differ
  // from each other, so mixing them up would show.
  EXPECT_EQ(tokens[2].NetDelta(), 1);
  EXPECT_EQ(tokens[2].BaseLevel(), 3);
  EXPECT_TRUE(tokens[2].Text.empty());
}

TEST(JsTokenizerTest, RegionsAtTheEndAndBeyond) {
  std::vector<php::CodeRegion> regions(4);
  for (size_t k = 0; k < regions.size(); ++k) regions[k].Text = "#" + std::to_string(k);
  // The script is two characters long, so 2 is its end and still counts; the two regions there
  // keep their order.
  const std::vector<int64_t> offsets = {-5, 2, 2, 9};
  std::vector<JsToken> tokens;
  TokenizeJavaScript("ab", regions, offsets, tokens);
  // A negative offset comes first; one beyond the end is dropped.
  EXPECT_EQ(Describe(tokens), "Region<#0> Identifier'ab' Region<#1> Region<#2>");
  tokens.clear();
  // The end is now 0, which puts both offsets of 2 beyond it, and just the negative one is left.
  TokenizeJavaScript("", regions, offsets, tokens);
  EXPECT_EQ(Describe(tokens), "Region<#0>");
  // Fewer offsets than regions: only the pairs count.
  tokens.clear();
  TokenizeJavaScript("ab", regions, std::vector<int64_t>{1}, tokens);
  EXPECT_EQ(Describe(tokens), "Identifier'a' Region<#0> Identifier'b'");
}

TEST(JsTokenizerTest, SlashScansThatFindNoLiteral) {
  // Each "/" follows "(" and could open a literal, but the "[" after it opens a class that nothing
  // closes before the line ends, so it falls back to an operator. The scan starts afresh on the
  // next line, where /a/ is found.
  EXPECT_EQ(Describe(Tokens("f(/[(/[\ny = (/a/)")),
            "Identifier'f' OpenParen'(' Operator'/' OpenBracket'[' OpenParen'(' Operator'/' "
            "OpenBracket'[' Newline Identifier'y' Operator'=' OpenParen'(' RegExp'/a/' "
            "CloseParen')'");
  // Once a scan has passed a place in a class, a later one landing there
  // outside a class still closes its literal.
  EXPECT_EQ(Describe(Tokens("(/[x(/x/\n")),
            "OpenParen'(' Operator'/' OpenBracket'[' Identifier'x' OpenParen'(' RegExp'/x/' "
            "Newline");
  // A line of 100,000 openers whose literals never close.
  std::string line;
  // Reading on to the line's end from each "/" would take about 15 billion steps, 100,000 scans
  // over 150,000 characters on average. The tokenizer has to remember what failed scans have
  // already covered for this test to stay quick.
  for (int k = 0; k < 100000; ++k) line += "(/[";
  line += "\n";
  size_t slashes = 0;
  // Parentheses and brackets have kinds of their own, so the operators counted are exactly the
  // slashes; one taken for a literal would lower the count.
  for (const JsToken& t : Tokens(line)) slashes += t.Kind == KindOperator;
  EXPECT_EQ(slashes, 100000u);
}

TEST(JsTokenizerTest, AppendsToTheGivenList) {
  std::vector<JsToken> tokens = Tokens("a");
  // The return value is the caller's own list, and the token already in it stays in front.
  EXPECT_EQ(&TokenizeJavaScript("b", {}, {}, tokens), &tokens);
  EXPECT_EQ(Describe(tokens), "Identifier'a' Identifier'b'");
}

}  // namespace
}  // namespace phpq::format::js
