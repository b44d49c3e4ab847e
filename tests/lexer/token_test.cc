/*
 * Checks the texts made for diagnostics: token kinds become names or a numbered fallback, and
 * parse errors add their line when a position is known.
 */
#include "lexer/token.h"

#include <gtest/gtest.h>

#include <optional>

#include "lexer/parse_error.h"

namespace phpq::lexer {
namespace {

TEST(IdStringTest, NamesNamedKindsAndNumbersTheRest) {
  // The named range is probed on both sides: 57345 and 57498 lie just outside it and, like
  // character codes, print as ID(n).
  const struct {
    ID id;
    const char* want;
  } cases[] = {
      {57346, "T_INCLUDE"},   {57352, "T_STRING"},       {57354, "T_VARIABLE"},
      {57422, "T_NAMESPACE"}, {57425, "T_NS_SEPARATOR"}, {57497, "T_LAZY"},
      {57345, "ID(57345)"},   {57498, "ID(57498)"},      {59, "ID(59)"},
      {0, "ID(0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(IdString(c.id), c.want) << c.id;
  EXPECT_EQ(T_LAZY, 57497);
}

TEST(ParseErrorTest, StringNamesTheLineWhenThereIsAPosition) {
  ParseError e{"syntax error: unexpected ';'", std::nullopt};
  EXPECT_EQ(e.String(), "syntax error: unexpected ';'");
  e.Position = Position{3, 3, 10, 11};
  EXPECT_EQ(e.String(), "syntax error: unexpected ';' on line 3");
}

}  // namespace
}  // namespace phpq::lexer
