// Golden token tables for strings: interpolation, heredoc and nowdoc on the
// two heredoc rules, backquotes, and the string states' decisions.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lex_helpers.h"

namespace phpq::lexer {
namespace {

using testing::KindsAndValues;

// One row: PHP source and the tokens expected from it, written as kind(value) and joined by single
// spaces. A one-character token has the character itself as its kind, so a double quote reads "(")
// and a semicolon ;(;). The end token and any errors are left out of the string.
struct Case {
  const char* text;
  const char* want;
  // Zero leaves the choice of version to the lexer. The default reads "?->" as an operator, so a
  // row about older rules has to name a version such as 72 or 74.
  int version = 0;
};

// A mismatch does not stop the loop, so one run reports each failing row. The message carries the
// version because some rows share a text and differ just in that.
void RunTable(const Case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(KindsAndValues(cases[i].text, cases[i].version), cases[i].want)
        << "text: " << cases[i].text << " version: " << cases[i].version;
  }
}

// Simple interpolation takes at most one offset or one property: "$a->b->c" leaves "->c" as text.
// Offsets there have number tokens of their own, T_NUM_STRING with the minus sign split off, while
// "${name[1]}" is ordinary code and gives T_LNUMBER. A name after "${" is T_STRING_VARNAME when
// "}" or "[" follows, otherwise plain T_STRING. White space breaks off an offset, and the rest,
// "1]", becomes text. An unterminated string simply has no closing quote token.
TEST(StringTokensTest, Interpolation) {
  const Case cases[] = {
      {"<?php \"a {$x->y} b\"",
       "\"(\") T_ENCAPSED_AND_WHITESPACE(a ) T_CURLY_OPEN({) T_VARIABLE($x) "
       "T_OBJECT_OPERATOR(->) T_STRING(y) }(}) T_ENCAPSED_AND_WHITESPACE( b) \"(\")"},
      {"<?php \"${name}\"",
       "\"(\") T_DOLLAR_OPEN_CURLY_BRACES(${) T_STRING_VARNAME(name) }(}) \"(\")"},
      {"<?php \"${name[1]}\"",
       "\"(\") T_DOLLAR_OPEN_CURLY_BRACES(${) T_STRING_VARNAME(name) [([) T_LNUMBER(1) ](]) }(}) "
       "\"(\")"},
      {"<?php \"${$x}\"", "\"(\") T_DOLLAR_OPEN_CURLY_BRACES(${) T_VARIABLE($x) }(}) \"(\")"},
      {"<?php \"${a . b}\"",
       "\"(\") T_DOLLAR_OPEN_CURLY_BRACES(${) T_STRING(a) .(.) T_STRING(b) }(}) \"(\")"},
      {"<?php \"$a[0]$a[-1]$a[x]$a[$i]\"",
       "\"(\") T_VARIABLE($a) [([) T_NUM_STRING(0) ](]) T_VARIABLE($a) [([) -(-) T_NUM_STRING(1) "
       "](]) T_VARIABLE($a) [([) T_STRING(x) ](]) T_VARIABLE($a) [([) T_VARIABLE($i) ](]) \"(\")"},
      {"<?php \"$a[0x1F] $a[0b11] $a[1_0]\"",
       "\"(\") T_VARIABLE($a) [([) T_NUM_STRING(0x1F) ](]) T_ENCAPSED_AND_WHITESPACE( ) "
       "T_VARIABLE($a) [([) T_NUM_STRING(0b11) ](]) T_ENCAPSED_AND_WHITESPACE( ) T_VARIABLE($a) "
       "[([) T_NUM_STRING(1_0) ](]) \"(\")"},
      {"<?php \"$a[ 1]\"",
       "\"(\") T_VARIABLE($a) [([) T_ENCAPSED_AND_WHITESPACE( ) T_ENCAPSED_AND_WHITESPACE(1]) "
       "\"(\")"},
      {"<?php \"$a->b->c\"",
       "\"(\") T_VARIABLE($a) T_OBJECT_OPERATOR(->) T_STRING(b) T_ENCAPSED_AND_WHITESPACE(->c) "
       "\"(\")"},
      {"<?php \"$a->\"", "\"(\") T_VARIABLE($a) T_ENCAPSED_AND_WHITESPACE(->) \"(\")"},
      {"<?php \"$a?->b\"",
       "\"(\") T_VARIABLE($a) T_NULLSAFE_OBJECT_OPERATOR(?->) T_STRING(b) \"(\")"},
      {"<?php \"$a?->b\"", "\"(\") T_VARIABLE($a) T_ENCAPSED_AND_WHITESPACE(?->b) \"(\")", 74},
      {"<?php \"$a $b\"",
       "\"(\") T_VARIABLE($a) T_ENCAPSED_AND_WHITESPACE( ) T_VARIABLE($b) \"(\")"},
      {"<?php \"\\{$a}\"",
       "\"(\") T_ENCAPSED_AND_WHITESPACE(\\{) T_VARIABLE($a) T_ENCAPSED_AND_WHITESPACE(}) \"(\")"},
      {"<?php \"a\\\\$b\"", "\"(\") T_ENCAPSED_AND_WHITESPACE(a\\\\) T_VARIABLE($b) \"(\")"},
      {"<?php \"$a", "\"(\") T_VARIABLE($a)"},
      {"<?php \"x $", "\"(\") T_ENCAPSED_AND_WHITESPACE(x $)"},
      {"<?php \"{$a}", "\"(\") T_CURLY_OPEN({) T_VARIABLE($a) }(})"},
      {"<?php \"{$a['k']}\"",
       "\"(\") T_CURLY_OPEN({) T_VARIABLE($a) [([) T_CONSTANT_ENCAPSED_STRING('k') ](]) }(}) "
       "\"(\")"},
      {"<?php `ls $dir`", "`(`) T_ENCAPSED_AND_WHITESPACE(ls ) T_VARIABLE($dir) `(`)"},
      {"<?php `a\\`b`", "`(`) T_ENCAPSED_AND_WHITESPACE(a\\`b) `(`)"},
  };
  RunTable(cases, std::size(cases));
}

// "readonly" inside a string stays a name, so the parser accepts it there.
TEST(StringTokensTest, ReadonlyInStringsStaysAName) {
  const Case cases[] = {
      {"<?php \"$o->readonly\"",
       "\"(\") T_VARIABLE($o) T_OBJECT_OPERATOR(->) T_STRING(readonly) \"(\")"},
      {"<?php \"$a[readonly]\"", "\"(\") T_VARIABLE($a) [([) T_STRING(readonly) ](]) \"(\")"},
      {"<?php \"${readonly}\"",
       "\"(\") T_DOLLAR_OPEN_CURLY_BRACES(${) T_STRING_VARNAME(readonly) }(}) \"(\")"},
      // Inside "{$...}" it is PHP code again.
      {"<?php \"{$o->readonly}\"",
       "\"(\") T_CURLY_OPEN({) T_VARIABLE($o) T_OBJECT_OPERATOR(->) T_READONLY(readonly) }(}) "
       "\"(\")"},
  };
  RunTable(cases, std::size(cases));
}

TEST(StringTokensTest, StringOffsetBadBytes) {
  Lexer lx;
  std::vector<ParseError> errors;
  // The quote is at byte 6, $a at 7, "[" at 9 and the unexpected "{" at 10. That byte gives an
  // error but no token, and scanning goes on in the offset, so x directly follows "[" as
  // tokens[3].
  auto tokens = testing::LexAll(lx, "<?php \"$a[{x]\"", 0, false, &errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Position->StartPos, 10);
  EXPECT_EQ(tokens[3]->ID, T_STRING);
}

// Under 72 a closing label must start its line and be followed by a line break or the end of the
// text, with an optional semicolon between, so "EOT;x" is still body. From 73 on it may be
// indented. The line break and the indentation before the label stay in the text token; if nothing
// but indentation precedes the label, there is no text token at all. A nowdoc body is one text
// token in which $x means nothing. A missing closing quote, as in <<<'EOT, adds no token for the
// quote itself.
TEST(StringTokensTest, HeredocAndNowdoc) {
  const Case cases[] = {
      {"<?php <<<EOT\na $x b\nEOT;\n",
       "T_START_HEREDOC(<<<EOT\n) T_ENCAPSED_AND_WHITESPACE(a ) T_VARIABLE($x) "
       "T_ENCAPSED_AND_WHITESPACE( b\n) T_END_HEREDOC(EOT) ;(;)"},
      {"<?php <<<\"EOT\"\na\nEOT;\n",
       "T_START_HEREDOC(<<<\"EOT\"\n) T_ENCAPSED_AND_WHITESPACE(a\n) T_END_HEREDOC(EOT) ;(;)"},
      {"<?php <<<'EOT'\na $x\nEOT\n",
       "T_START_HEREDOC(<<<'EOT'\n) T_ENCAPSED_AND_WHITESPACE(a $x\n) T_END_HEREDOC(EOT)"},
      {"<?php <<< EOT\r\na\r\nEOT;",
       "T_START_HEREDOC(<<< EOT\r\n) T_ENCAPSED_AND_WHITESPACE(a\r\n) T_END_HEREDOC(EOT) ;(;)"},
      {"<?php <<<EOT\n  a\n  EOT;",
       "T_START_HEREDOC(<<<EOT\n) T_ENCAPSED_AND_WHITESPACE(  a\n  ) T_END_HEREDOC(EOT) ;(;)", 73},
      {"<?php <<<EOT\n  a\n  EOT;",
       "T_START_HEREDOC(<<<EOT\n) T_ENCAPSED_AND_WHITESPACE(  a\n  EOT;)", 72},
      {"<?php <<<EOT\nEOTX\nEOT\n",
       "T_START_HEREDOC(<<<EOT\n) T_ENCAPSED_AND_WHITESPACE(EOTX\n) T_END_HEREDOC(EOT)", 73},
      {"<?php <<<EOT\nEOTX\nEOT\n",
       "T_START_HEREDOC(<<<EOT\n) T_ENCAPSED_AND_WHITESPACE(EOTX\n) T_END_HEREDOC(EOT)", 72},
      {"<?php <<<EOT\nEOT;x\nEOT;\n",
       "T_START_HEREDOC(<<<EOT\n) T_ENCAPSED_AND_WHITESPACE(EOT;x\n) T_END_HEREDOC(EOT) ;(;)", 72},
      {"<?php <<<EOT\na\nEOT;",
       "T_START_HEREDOC(<<<EOT\n) T_ENCAPSED_AND_WHITESPACE(a\n) "
       "T_END_HEREDOC(EOT) ;(;)",
       72},
      // 7.3 and later close at the label wherever no name byte follows it.
      {"<?php <<<EOT\na\nEOT, 1",
       "T_START_HEREDOC(<<<EOT\n) T_ENCAPSED_AND_WHITESPACE(a\n) "
       "T_END_HEREDOC(EOT) ,(,) T_LNUMBER(1)",
       73},
      {"<?php <<<EOT\nEOT;", "T_START_HEREDOC(<<<EOT\n) T_END_HEREDOC(EOT) ;(;)", 72},
      {"<?php <<<EOT\nEOT;", "T_START_HEREDOC(<<<EOT\n) T_END_HEREDOC(EOT) ;(;)", 82},
      {"<?php <<<EOT\n   EOT;", "T_START_HEREDOC(<<<EOT\n) T_END_HEREDOC(EOT) ;(;)", 82},
      {"<?php <<<'EOT'\nEOT;", "T_START_HEREDOC(<<<'EOT'\n) T_END_HEREDOC(EOT) ;(;)", 82},
      {"<?php <<<EOT\na\n   ", "T_START_HEREDOC(<<<EOT\n) T_ENCAPSED_AND_WHITESPACE(a\n   )"},
      {"<?php <<<EOT\na {$b} ${c}\nEOT;",
       "T_START_HEREDOC(<<<EOT\n) T_ENCAPSED_AND_WHITESPACE(a ) T_CURLY_OPEN({) T_VARIABLE($b) "
       "}(}) T_ENCAPSED_AND_WHITESPACE( ) T_DOLLAR_OPEN_CURLY_BRACES(${) T_STRING_VARNAME(c) }(}) "
       "T_ENCAPSED_AND_WHITESPACE(\n) T_END_HEREDOC(EOT) ;(;)"},
      {"<?php <<<EOT\n$a\nEOT;",
       "T_START_HEREDOC(<<<EOT\n) T_VARIABLE($a) "
       "T_ENCAPSED_AND_WHITESPACE(\n) T_END_HEREDOC(EOT) ;(;)"},
      {"<?php <<<EOT\n\"quoted\" `back`\nEOT;",
       "T_START_HEREDOC(<<<EOT\n) T_ENCAPSED_AND_WHITESPACE(\"quoted\" `back`\n) "
       "T_END_HEREDOC(EOT) ;(;)"},
      // Without a line break after the label there is no heredoc.
      {"<?php <<<EOT", "T_SL(<<) <(<) T_STRING(EOT)"},
      {"<?php <<<'EOT\n", "T_SL(<<) <(<) T_STRING(EOT)"},
      // Unterminated bodies end at the end of the text.
      {"<?php <<<EOT\nabc $x",
       "T_START_HEREDOC(<<<EOT\n) T_ENCAPSED_AND_WHITESPACE(abc ) "
       "T_VARIABLE($x)"},
      {"<?php <<<'EOT'\nabc", "T_START_HEREDOC(<<<'EOT'\n) T_ENCAPSED_AND_WHITESPACE(abc)"},
  };
  RunTable(cases, std::size(cases));
}

// The line table is built in wide chunks; line breaks of every kind at every
// distance from a chunk edge (a CRLF split across one included) must give the
// table a byte-by-byte walk gives, in texts with '\r' and in texts without,
// which take a path of their own.
TEST(StringTokensTest, LineTableMatchesByteWalk) {
  // The fixed seed gives the same texts on each run, so a failing round number can be reproduced.
  std::mt19937 rng(7);
  Lexer lx;
  for (int round = 0; round < 600; ++round) {
    const std::string_view bytes = round % 2 == 0 ? "\r\na " : "\na ";
    std::string text = "<?php ";
    // Zero to 299 random bytes after the six of the open tag, so the end of the text also falls at
    // varying distances from a chunk edge.
    size_t n = rng() % 300;
    for (size_t i = 0; i < n; ++i) text += bytes[rng() % bytes.size()];
    std::vector<int32_t> want;
    for (size_t i = 0; i < text.size(); ++i) {
      // An entry is the offset just past a break. In "a\r\nb" the '\r' at 1 is passed over because
      // '\n' follows, and the '\n' at 2 adds 3, so a CRLF counts once. A lone '\r', or one as the
      // last byte, adds its own entry.
      if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
        want.push_back(static_cast<int32_t>(i + 1));
      }
    }
    // The tokens are not needed; the scan is run for the line table it leaves in the lexer.
    // Sharing one lexer over the rounds also shows that no entries of an earlier text survive.
    testing::LexAll(lx, text);
    ASSERT_EQ(lx.Lines().Data, want) << "round " << round;
  }
}

TEST(StringTokensTest, LineNumbersOverMixedLineBreaks) {
  Lexer lx;
  // CRLF, LF and a lone CR: three line breaks; a CR as the very last byte ends
  // its line too.
  auto tokens = testing::LexAll(lx, "<?php $a\r\n$b\n$c\r$d\r");
  // Four variables and the end token. The assertion stops the test here, before the loop indexes
  // the list.
  ASSERT_EQ(tokens.size(), 5u);
  const int want_lines[] = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tokens[i]->Pos.StartLine, want_lines[i]) << i;
  // The breaks end at byte 9 (CRLF), 12 (LF), 15 (CR) and 18 (the final CR), and the table holds
  // the offset after each. The last entry, 19, equals the length of the text.
  EXPECT_EQ(lx.Lines().Data, (std::vector<int32_t>{10, 13, 16, 19}));

  // A token spanning lines, inside a string.
  tokens = testing::LexAll(lx, "<?php \"a\r\nb\rc\n$x\";\n$y");
  EXPECT_EQ(tokens[1]->ID, T_ENCAPSED_AND_WHITESPACE);
  EXPECT_EQ(tokens[1]->Pos, (Position{1, 3, 7, 14}));
  EXPECT_EQ(tokens[2]->Pos.StartLine, 4);
  EXPECT_EQ(tokens[5]->Pos.StartLine, 5);

  // An empty token at offset 0 has line 1 as its end line.
  tokens = testing::LexAll(lx, "");
  // An empty text still yields the end token, so loops that stop at ID 0 terminate.
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0]->ID, 0);
  EXPECT_EQ(tokens[0]->Pos, Position{});
}

TEST(StringTokensTest, CallStackBalancesAfterStrings) {
  Lexer lx;
  // Braces in code, "{$", "${", a simple offset and a property each switch the lexer's state and
  // must return from it. One missed return would leave the depth above zero or read the final $x
  // as something other than a variable.
  auto tokens = testing::LexAll(lx, "<?php { \"a {$b} ${c} $d[1] $e->f\" } $x");
  // The last entry is the end token, so the one before it is the last real token.
  EXPECT_EQ(tokens[tokens.size() - 2]->ID, T_VARIABLE);
  EXPECT_EQ(lx.CallDepth(), 0);
  EXPECT_EQ(lx.State(), 143);

  // A stray '}' stays in PHP code.
  tokens = testing::LexAll(lx, "<?php } } \"$a\" $b");
  EXPECT_EQ(tokens[tokens.size() - 2]->ID, T_VARIABLE);
  // The two unmatched braces must not take the depth below zero, and the string after them must
  // still enter and leave its state.
  EXPECT_EQ(lx.CallDepth(), 0);
}

}  // namespace
}  // namespace phpq::lexer
