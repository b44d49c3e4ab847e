/*
 * Checks the basics of a scan: tokens with their values, positions, free-floating text attached to
 * the next token, HTML around code, and kind 0 repeated on further calls.
 */
#include <gtest/gtest.h>

#include "lex_helpers.h"

namespace phpq::lexer {
namespace {

using testing::Kinds;
using testing::KindsAndValues;
using testing::LexAll;

TEST(LexerTest, CutsASmallFile) {
  EXPECT_EQ(KindsAndValues("<?php\nnamespace App;\necho $a + 1;"),
            "T_NAMESPACE(namespace) T_STRING(App) ;(;) T_ECHO(echo) T_VARIABLE($a) +(+) "
            "T_LNUMBER(1) ;(;)");
}

TEST(LexerTest, KeepsReturningEndOfInput) {
  Lexer lx;
  auto tokens = LexAll(lx, "<?php $a;");
  ASSERT_EQ(tokens.back()->ID, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lx.Lex()->ID, 0);
}

TEST(LexerTest, PositionsAndFreeFloating) {
  Lexer lx;
  auto tokens = LexAll(lx, "<?php\n/** d */\n$a;");
  ASSERT_EQ(tokens.size(), 3u);
  const Token& var = *tokens[0];
  EXPECT_EQ(var.ID, T_VARIABLE);
  // Lines come first, then byte offsets with an exclusive end: 6 bytes of tag and newline plus 9
  // of comment and newline put $a at 15 to 17.
  EXPECT_EQ(var.Pos, (Position{3, 3, 15, 17}));
  EXPECT_EQ(var.GetPosition(), &var.Pos);
  ASSERT_EQ(var.FreeFloating.size(), 2u);
  EXPECT_EQ(var.FreeFloating[0]->ID, T_OPEN_TAG);
  EXPECT_EQ(var.FreeFloating[1]->ID, T_DOC_COMMENT);
  EXPECT_EQ(var.FreeFloating[1]->Value, "/** d */");
}

TEST(LexerTest, InlineHtmlAroundCode) {
  EXPECT_EQ(Kinds("a<?php $b ?>c"), "T_INLINE_HTML T_VARIABLE ; T_INLINE_HTML");
}

}  // namespace
}  // namespace phpq::lexer
