// White space, comments and quoted strings are scanned sixteen bytes at a
// time, with a byte loop for the last stretch of the text: wherever the byte
// that ends a run falls (inside a block, on its edge, in the tail, at the
// very end), the tokens are the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lex_helpers.h"

namespace phpq::lexer {
namespace {

using testing::KindsAndValues;
using testing::LexAll;

// Run lengths that put the end of a run at every offset of two blocks and
// past them.
constexpr int kMaxRun = 40;

// n bytes cycling through `bytes`. (Tokens are views into the text, so
// every text below outlives the tokens read from it.)
std::string Cycle(std::string_view bytes, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += bytes[static_cast<size_t>(i) % bytes.size()];
  return out;
}

TEST(WideScanTest, WhiteSpaceEndsAtTheFirstOtherByte) {
  Lexer lx;
  for (int n = 1; n <= kMaxRun; ++n) {
    const std::string ws = Cycle(" \t\n\r\v\f  ", n);
    // '!' and the bytes just outside 9..13 and below ' ' end a run.
    for (std::string_view stop : {"!", "\x08", "\x0e", "\x1f", "$b"}) {
      const std::string text = "<?php $a" + ws + std::string(stop) + "$b";
      std::vector<ParseError> errors;
      auto tokens = LexAll(lx, text, 0, false, &errors);
      const int32_t stop_at = 8 + n;
      if (stop == "!") {
        ASSERT_GE(tokens.size(), 2u);
        EXPECT_EQ(tokens[1]->ID, '!') << n;
        EXPECT_EQ(tokens[1]->Pos.StartPos, stop_at) << n;
      } else if (stop == "$b") {
        ASSERT_GE(tokens.size(), 3u);
        EXPECT_EQ(tokens[1]->Value, "$b") << n;
        EXPECT_EQ(tokens[1]->Pos.StartPos, stop_at) << n;
      } else {
        ASSERT_EQ(errors.size(), 1u) << n;
        ASSERT_TRUE(errors[0].Position.has_value());
        EXPECT_EQ(errors[0].Position->StartPos, stop_at) << n;
      }
    }
    // A run that reaches the end of the text.
    const std::string to_end = "<?php $a" + ws;
    auto tokens = LexAll(lx, to_end);
    ASSERT_EQ(tokens.size(), 2u) << n;
    EXPECT_EQ(tokens[1]->ID, 0) << n;
  }
}

TEST(WideScanTest, QuotedStringsEndAtTheirClosingQuote) {
  for (int n = 0; n <= kMaxRun; ++n) {
    const std::string a = Cycle("abc xyz", n);
    for (const std::string& s :
         {"'" + a + "'", "'" + a + "\\'" + a + "'", "'" + a + "\\\\'", "'" + a + "\"$x{$'",
          "\"" + a + "\"", "\"" + a + "\\\"" + a + "\"", "\"" + a + "\\\\\"",
          "\"" + a + "{x$ $1'\"", "\"" + a + "\\$v\""}) {
      EXPECT_EQ(KindsAndValues("<?php " + s + ";"), "T_CONSTANT_ENCAPSED_STRING(" + s + ") ;(;)")
          << s;
    }
    // Interpolation ends the constant string at the quote.
    if (n > 0) {
      EXPECT_EQ(KindsAndValues("<?php \"" + a + "$v\";"),
                "\"(\") T_ENCAPSED_AND_WHITESPACE(" + a + ") T_VARIABLE($v) \"(\") ;(;)")
          << n;
      EXPECT_EQ(KindsAndValues("<?php \"" + a + "{$v}\";"),
                "\"(\") T_ENCAPSED_AND_WHITESPACE(" + a +
                    ") T_CURLY_OPEN({) T_VARIABLE($v) }(}) \"(\") ;(;)")
          << n;
    }
  }
}

TEST(WideScanTest, UnterminatedQuotesReachTheEndOfTheText) {
  Lexer lx;
  for (int n = 0; n <= kMaxRun; ++n) {
    for (const std::string quote : {"'", "'\\", "\"", "\"\\"}) {
      const std::string text = "<?php " + quote + Cycle("a b", n);
      std::vector<ParseError> errors;
      auto tokens = LexAll(lx, text, 0, false, &errors);
      ASSERT_FALSE(tokens.empty());
      EXPECT_EQ(tokens.back()->ID, 0) << text;
      if (quote[0] == '\'') {
        // The quote is a bad byte; the rest is read as code.
        ASSERT_FALSE(errors.empty()) << text;
        EXPECT_EQ(errors[0].Position->StartPos, 6) << text;
      } else {
        EXPECT_EQ(tokens[0]->ID, '"') << text;
      }
    }
  }
}

TEST(WideScanTest, LineCommentsEndAtALineBreakOrACloseTag) {
  Lexer lx;
  for (int n = 0; n <= kMaxRun; ++n) {
    // '?' alone does not end a comment.
    const std::string body = Cycle("c ? d", n);
    for (std::string_view open : {"//", "#"}) {
      for (std::string_view end : {"\n", "\r\n", "\r"}) {
        const std::string comment = std::string(open) + body + std::string(end);
        const std::string text = "<?php " + comment + "$b";
        auto tokens = LexAll(lx, text);
        ASSERT_EQ(tokens.size(), 2u) << comment;
        ASSERT_EQ(tokens[0]->FreeFloating.size(), 2u) << comment;
        EXPECT_EQ(tokens[0]->FreeFloating[1]->Value, comment);
        EXPECT_EQ(tokens[0]->Value, "$b");
      }
      const std::string comment = std::string(open) + body;
      EXPECT_EQ(KindsAndValues("<?php " + comment + "?>x"), ";(?>) T_INLINE_HTML(x)") << comment;
      // A comment that runs to the end of the text.
      const std::string to_end = "<?php $a " + comment;
      auto tokens = LexAll(lx, to_end);
      ASSERT_EQ(tokens.size(), 2u) << comment;
      ASSERT_EQ(tokens[1]->FreeFloating.size(), 1u) << comment;
      EXPECT_EQ(tokens[1]->FreeFloating[0]->Value, comment);
    }
  }
}

}  // namespace
}  // namespace phpq::lexer
