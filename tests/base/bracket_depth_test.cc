/*
 * Feeds short texts to a BracketDepth one byte at a time and checks its three counts, AtTop and
 * what Step returns.
 */
#include "base/bracket_depth.h"

#include <gtest/gtest.h>

#include <string_view>

namespace phpq::base {
namespace {

// The depths after reading the whole text.
BracketDepth After(std::string_view text) {
  BracketDepth d;
  for (char c : text) d.Step(c);
  return d;
}

TEST(BracketDepthTest, CountsEachKindAndNeverGoesBelowTheTop) {
  struct Case {
    std::string_view text;
    int paren, bracket, brace;
  };
  // Each kind is counted on its own, so the crossed "{(})" still ends at zero. A closer at depth
  // zero is dropped: ")(" ends with paren 1, not 0.
  const Case cases[] = {
      {"", 0, 0, 0},       {"f(a, [b", 1, 1, 0}, {"{(})", 0, 0, 0},
      {")]}", 0, 0, 0},    {")(", 1, 0, 0},      {"[[{}]", 0, 1, 0},
      {"{ {x} ", 0, 0, 1}, {"a]b[", 0, 1, 0},    {"((()))", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const BracketDepth d = After(c.text);
    EXPECT_EQ(d.paren, c.paren) << c.text;
    EXPECT_EQ(d.bracket, c.bracket) << c.text;
    EXPECT_EQ(d.brace, c.brace) << c.text;
    EXPECT_EQ(d.AtTop(), c.paren == 0 && c.bracket == 0 && c.brace == 0) << c.text;
  }
}

TEST(BracketDepthTest, StepTellsWhetherTheByteWasABracket) {
  BracketDepth d;
  for (char c : std::string_view("()[]{}")) EXPECT_TRUE(d.Step(c)) << c;
  for (char c : std::string_view("a,:=<>'\"")) EXPECT_FALSE(d.Step(c)) << c;
  // The first loop left balanced pairs, so this also shows that the other bytes moved no count.
  EXPECT_TRUE(d.AtTop());
}

}  // namespace
}  // namespace phpq::base
