/*
 * Checks the text helpers that work on doc comments before any type is parsed: cutting the type
 * off the front of a tag, finding its variable, stripping comment decoration from lines, and
 * tracking brackets across lines. Most tests are tables of input and expected text, and each
 * failure prints its input.
 */
#include "phpdoc/doc_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phpq::phpdoc {
namespace {

TEST(DocTextTest, TypeHeadKeepsJoinedTypesWhole) {
  struct Case {
    std::string_view text, want;
  } cases[] = {
      {"  int $x the count", "int"},
      {"int | string $x", "int | string"},
      {"Foo &Bar $x", "Foo &Bar"},
      {"Foo& Bar", "Foo& Bar"},
      {"array{a: int, b?: string} $row", "array{a: int, b?: string}"},
      {"callable(int): void $cb", "callable(int): void"},
      {"array<int, string> rest", "array<int, string>"},
      {"'a b'|\"c d\" tail", "'a b'|\"c d\""},
      {"Foo\t\tdescription", "Foo"},
      {")))] x", ")))]"},  // depths never go below zero
      {"", ""},
      {"   ", ""},
  };
  // The head ends at the first blank outside brackets and quotes, unless a "|" or "&" beside that
  // blank joins it to more type text. So `int | string $x` gives `int | string`, while
  // `Foo\t\tdescription` gives `Foo`.
  for (const auto& c : cases) EXPECT_EQ(TypeHead(c.text), c.want) << c.text;
}

TEST(DocTextTest, SplitTypeAndVariable) {
  struct Case {
    std::string_view text;
    bool ok;
    std::string_view type, name;
  } cases[] = {
      {"int $x description", true, "int", "x"},
      {"int ...$rest", true, "int", "rest"},
      {"array &$out", true, "array", "out"},
      {"int &...$refs", true, "int", "refs"},
      {"callable(int $a): void $cb", true, "callable(int $a): void", "cb"},
      {"array{'$k': int} $m", true, "array{'$k': int}", "m"},
      {"$x", false, "", ""},      // no type
      {"int $", false, "", ""},   // no name
      {"int", false, "", ""},     // no variable
      {"... $y", false, "", ""},  // marks only
  };
  // The variable is one outside brackets and quotes: `callable(int $a): void $cb` gives cb, not a.
  // Marks such as "..." and "&" belong to neither the type nor the name.
  for (const auto& c : cases) {
    auto got = SplitTypeAndVariable(c.text);
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    // Rows that expect no result have nothing to compare.
    if (!got) continue;
    EXPECT_EQ(got->type, c.type) << c.text;
    EXPECT_EQ(got->name, c.name) << c.text;
  }
}

TEST(DocTextTest, VariableName) {
  EXPECT_EQ(VariableName(" ...$args "), "args");
  EXPECT_EQ(VariableName("& $ref"), "ref");
  EXPECT_EQ(VariableName("... &$both"), "both");
  // The name stops at the first character that cannot be part of an identifier, so a default value
  // is cut off.
  EXPECT_EQ(VariableName("$a=1"), "a");
  EXPECT_EQ(VariableName("$"), "");
}

TEST(DocTextTest, LinesLoseStarsAndStopAtCloser) {
  std::vector<std::string> lines;
  ForEachDocLine("/**\r\n * @var int  \r\n\t*   text */ after",
                 [&](std::string_view l) { lines.emplace_back(l); });
  // The opener's own line is reported too, as an empty string. Carriage returns and outer blanks
  // are gone, and the text after the closer is not read.
  EXPECT_EQ(lines, (std::vector<std::string>{"", "@var int", "text"}));

  lines.clear();
  ForEachDocLine("@param int $x\n* more", [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(lines, (std::vector<std::string>{"@param int $x", "more"}));

  lines.clear();
  // Even a comment with no content reports one empty line.
  ForEachDocLine("/**/", [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(lines, (std::vector<std::string>{""}));
}

// The balance is fed piece by piece, as a tag's lines arrive, and Open tells whether more text is
// needed to complete the type.
TEST(DocTextTest, BracketBalanceIgnoresQuotesAndNeverGoesNegative) {
  struct Case {
    std::vector<std::string_view> pieces;
    bool open;
  } cases[] = {
      {{"array{"}, true},
      {{"array{", " a: int,", " }"}, false},
      {{"array{'}'"}, true},
      {{"Foo<\"\\\">\""}, true},  // the escaped quote stays inside the string
      {{")) ("}, true},
      {{"a => b"}, false},
      {{"array{'a", "b}'", "}"}, false},  // a quote runs on over pieces
  };
  for (const auto& c : cases) {
    BracketBalance b;
    // One object takes all pieces, because depth and quote state carry over. In the last row the
    // depth is 1 after the first piece, stays 1 as the quoted brace does not count, and drops to 0
    // with the third.
    for (auto p : c.pieces) b.Feed(p);
    EXPECT_EQ(b.Open(), c.open) << c.pieces[0];
  }
}

TEST(DocTextTest, SplitAtAngleDepthZero) {
  auto pieces = SplitAtAngleDepthZero(" K , array<int, V>,", ',');
  // Pieces are trimmed. The comma inside the angle brackets does not split, and the trailing comma
  // leaves an empty last piece.
  EXPECT_EQ(pieces, (std::vector<std::string_view>{"K", "array<int, V>", ""}));
}

}  // namespace
}  // namespace phpq::phpdoc
