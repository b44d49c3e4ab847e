// The encoded semantic tokens of whole PHP texts: the doc-comment pass, the
// comment markers, UTF-16 units and line endings.

#include "lsp/assist/semantic_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotations.h"

namespace phpq::lsp::assist {
namespace {

// Both steps share line_starts: the first fills it and leaves columns in bytes, and the second
// uses it to find each line's text and rewrite starts and lengths in UTF-16 units. Tokens come
// back unencoded, with absolute positions.
std::vector<SemanticToken> UnitTokens(std::string_view text) {
  std::vector<SemanticToken> tokens;
  std::vector<int64_t> line_starts;
  CollectPHPSemanticTokens(text, 0, &tokens, &line_starts);
  ConvertToUtf16(text, line_starts, &tokens);
  return tokens;
}

TEST(SemanticTokensTest, WorkedExample) {
  const std::string text = "<?php\n/**\n * @param int $x\n */\n";
  EXPECT_EQ(ComputePHPSemanticTokens(text, 0),
            (std::vector<uint32_t>{2, 3, 6, 0, 0, 0, 7, 3, 1, 0, 0, 4, 2, 2, 0}));
}

TEST(SemanticTokensTest, NoDocCommentsGiveNoData) {
  EXPECT_TRUE(ComputePHPSemanticTokens("<?php\n// plain\n$a = 1;\n", 0).empty());
  EXPECT_TRUE(ComputePHPSemanticTokens("", 0).empty());
}

TEST(SemanticTokensTest, StartsAndLengthsCountUtf16Units) {
  // "é" is one unit in two bytes, "😀" two units in four.
  const test::Annotations a("<?php\n/**\n * [[@param]] [[é😀|ü]] [[$x]]\n */\n");
  const std::vector<SemanticToken> tokens = UnitTokens(a.text());
  ASSERT_EQ(tokens.size(), 3u);
  const std::vector<test::Range> ranges = a.ranges();
  for (size_t i = 0; i < 3; ++i) {
    // The annotation's lines count from 1, the tokens' from 0.
    EXPECT_EQ(tokens[i].line, ranges[i].start.line - 1);
    EXPECT_EQ(tokens[i].start_char, ranges[i].start.utf16_column);
    EXPECT_EQ(tokens[i].length, ranges[i].end.utf16_column - ranges[i].start.utf16_column);
  }
  // The type has 1 + 2 + 1 + 1 = 5 units. It starts at 10, so with the blank after it "$x" starts
  // at 16, although its byte offset is larger.
  EXPECT_EQ(tokens[1].length, 5);
  EXPECT_EQ(tokens[2].start_char, 16);
}

TEST(SemanticTokensTest, CloseThenOpenOnOneLineEndsTheComment) {
  const std::string text = "<?php\n/**\n * @var int */ $a = 1; /**\n * @var string\n */\n";
  // The third line ends the first comment although it opens a second one:
  // its own "/**" is processed, the line after it is not.
  const std::vector<SemanticToken> tokens = UnitTokens(text);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].line, 2);
  EXPECT_EQ(tokens[1].line, 2);
}

// The line after the comment looks like a content line, but the comment has already closed, so its
// "@var" must give nothing.
TEST(SemanticTokensTest, OneLineDocCommentLeavesThePass) {
  const std::string text = "<?php\n/** @var int $a */\n * @var int $b\n";
  const std::vector<SemanticToken> tokens = UnitTokens(text);
  ASSERT_EQ(tokens.size(), 3u);
  for (const SemanticToken& t : tokens) EXPECT_EQ(t.line, 1);
}

TEST(SemanticTokensTest, CrlfGivesTheTokensOfLf) {
  const std::string lf =
      "<?php\n/**\n * @param int $x\n * @return string\n */\nfunction f($x) {} // TODO: a\n";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  // Makes sure that the comparison below is not between two empty results.
  EXPECT_FALSE(ComputePHPSemanticTokens(lf, 0).empty());
  EXPECT_EQ(ComputePHPSemanticTokens(crlf, 0), ComputePHPSemanticTokens(lf, 0));
}

TEST(SemanticTokensTest, MarkerInLineCommentIsOneKeywordOverTheWord) {
  const test::Annotations a("<?php\n$a = 1; // [[TODO]]: later\n");
  const std::vector<SemanticToken> tokens = UnitTokens(a.text());
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0], (SemanticToken{1, a.range().start.column, 4, 0}));
}

TEST(SemanticTokensTest, SameLineTokensCarryStartDeltas) {
  std::vector<SemanticToken> tokens = {{3, 10, 2, 1}, {1, 4, 1, 0}, {3, 2, 5, 0}};
  std::vector<uint32_t> out;
  EncodeSemanticTokens(&tokens, &out);
  EXPECT_EQ(out, (std::vector<uint32_t>{1, 4, 1, 0, 0, 2, 2, 5, 0, 0, 0, 8, 2, 1, 0}));
}

}  // namespace
}  // namespace phpq::lsp::assist
