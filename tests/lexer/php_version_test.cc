/*
 * Pins how a version text becomes a level of major times ten plus minor: surrounding white space
 * is ignored, a high minor is clamped (8.10 gives 85, 7.9 gives 74), and unusable texts give 81.
 */
#include "lexer/php_version.h"

#include <gtest/gtest.h>

#include <string>

namespace phpq::lexer {
namespace {

TEST(LanguageLevelTest, VersionTextsToLevels) {
  const struct {
    std::string text;
    int level;
  } cases[] = {{"", 81},      {"  ", 81},  {"abc", 81}, {"8.3", 83},    {" 8.2 ", 82},
               {"8.3.1", 83}, {"8", 80},   {"8.x", 80}, {"8.6", 85},    {"8.10", 85},
               {"7.4", 74},   {"7.9", 74}, {"7.3", 73}, {"7", 70},      {"5.6", 56},
               {"5.4", 81},   {"9.1", 81}, {"8.5", 85}, {"\t8.4\n", 84}};
  for (const auto& c : cases) EXPECT_EQ(LanguageLevel(c.text), c.level) << "'" << c.text << "'";
}

}  // namespace
}  // namespace phpq::lexer
