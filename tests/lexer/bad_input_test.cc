// Bad and hostile input: every scan ends with kind 0, in bounded time, with
// the tokens covering the text in order.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "lex_helpers.h"

namespace phpq::lexer {
namespace {

// Lexes `text` to its end and checks that tokens come in text order and stay
// inside it; returns the number of tokens before kind 0.
size_t LexChecked(Lexer& lx, std::string_view text, int version = 0) {
  lx.Reset(text, version, false, false, [](const ParseError&) {});
  size_t n = 0;
  int32_t last_end = 0;
  for (;;) {
    Token* t = lx.Lex();
    EXPECT_NE(t, nullptr);
    if (t == nullptr || t->ID == 0) break;
    EXPECT_GE(t->Pos.StartPos, last_end) << "token " << n;
    EXPECT_LE(t->Pos.StartPos, t->Pos.EndPos);
    EXPECT_LE(static_cast<size_t>(t->Pos.EndPos), text.size());
    EXPECT_EQ(t->Value.data(), text.data() + t->Pos.StartPos);
    last_end = t->Pos.EndPos;
    ++n;
    if (n > text.size() + 8) {
      ADD_FAILURE() << "more tokens than bytes";
      break;
    }
  }
  return n;
}

TEST(BadInputTest, UnterminatedConstructsEndTheScan) {
  const char* texts[] = {
      "<?php /* never closed",
      "<?php /** never closed $a",
      "<?php 'never closed",
      "<?php \"never closed",
      "<?php \"never $closed",
      "<?php \"{$never",
      "<?php \"${never",
      "<?php \"$a[never",
      "<?php \"$a->",
      "<?php `never",
      "<?php <<<EOT\nnever closed\n",
      "<?php <<<EOT\nnever $closed {$x",
      "<?php <<<'EOT'\nnever closed",
      "<?php <<<EOT\n",
      "<?php <<<",
      "<?php __halt_compiler(",
      "<?php (int",
      "<?php public(set",
      "<?php yield ",
      "<?php $a?-",
      "<?php #",
      "<?php //",
      "<?php 0x",
      "<?php 1e+",
      "<?php &",
      "<?php \\",
      "<?php $",
      "<?",
      "<",
  };
  Lexer lx;
  for (const char* text : texts) {
    for (int version : {72, 74, 80, 85}) {
      LexChecked(lx, text, version);
      EXPECT_EQ(lx.Lex()->ID, 0) << text;
    }
  }
}

TEST(BadInputTest, TenMegabytesOnOneLine) {
  std::string text = "<?php ";
  while (text.size() < 10 * 1024 * 1024) text += "$a=\"x{$b}\"+1.5;/*c*/";
  Lexer lx;
  size_t n = LexChecked(lx, text);
  EXPECT_GT(n, 3'000'000u);

  // The same length inside a single unterminated comment, string and heredoc.
  for (const char* head : {"<?php /*", "<?php '", "<?php \"", "<?php <<<EOT\n", "<?php `"}) {
    std::string one = head;
    one.append(10 * 1024 * 1024, 'x');
    EXPECT_LE(LexChecked(lx, one), 4u) << head;
  }
}

// Many quotes that never close: each would be walked to the end of the text
// if failed walks were not remembered.
TEST(BadInputTest, ManyUnterminatedQuotesStayLinear) {
  std::string text = "<?php ";
  for (int i = 0; i < 200000; ++i) text += "' /* ";
  Lexer lx;
  LexChecked(lx, text);
}

TEST(BadInputTest, DeepInterpolationNesting) {
  const int depth = 100000;
  std::string text = "<?php ";
  for (int i = 0; i < depth; ++i) text += "\"{$a[";
  Lexer lx;
  LexChecked(lx, text);
  EXPECT_EQ(lx.Lex()->ID, 0);

  // Balanced nesting unwinds to PHP code.
  text = "<?php ";
  for (int i = 0; i < 2000; ++i) text += "\"{${";
  for (int i = 0; i < 2000; ++i) text += "}}\"";
  text += " $end";
  auto tokens = testing::LexAll(lx, text);
  EXPECT_EQ(tokens[tokens.size() - 2]->Value, "$end");
  EXPECT_EQ(lx.CallDepth(), 0);

  text = "<?php ";
  for (int i = 0; i < depth; ++i) text += "{";
  for (int i = 0; i < depth + 5; ++i) text += "}";
  LexChecked(lx, text);
  EXPECT_EQ(lx.CallDepth(), 0);
}

TEST(BadInputTest, RandomBytes) {
  std::mt19937 rng(12345);
  Lexer lx;
  const char* alphabet = "<?php$\"'`{}[]\\-> \n\r\t#/*<<<EOT;()xX0123456789._&|";
  const size_t alphabet_size = std::strlen(alphabet);
  for (int round = 0; round < 300; ++round) {
    std::string text = round % 2 == 0 ? "<?php " : "";
    size_t len = rng() % 2000;
    for (size_t i = 0; i < len; ++i) {
      text += round % 3 == 0 ? static_cast<char>(rng() & 0xFF) : alphabet[rng() % alphabet_size];
    }
    LexChecked(lx, text, round % 4 == 0 ? 72 : 85);
    EXPECT_EQ(lx.Lex()->ID, 0);
  }
}

}  // namespace
}  // namespace phpq::lexer
