/*
 * Runs IsValidConstraint over a table of texts and compares its yes or no with the expected
 * answer.
 */
#include "composer/constraint.h"

#include <gtest/gtest.h>

namespace phpq::composer {
namespace {

TEST(ConstraintTest, Shapes) {
  struct Case {
    const char* text;
    bool valid;
  };
  // The check is about shape, not meaning: a bare "^" passes although no version follows. A branch
  // needs its dev- prefix, so "dev-main" passes and "master" does not. Each side of "||", of a
  // comma, of " - " and of "as" must hold something, while an entirely empty text is valid.
  const Case cases[] = {
      {"", true},
      {"  *  ", true},
      {"^1.0", true},
      {"~2.3.4", true},
      {">=1.0 <2.0", true},
      {">=1.0, <2.0", true},
      {"1.0,<2.0", true},  // commas split terms as Composer reads them
      {"^1.0 || ^2.0", true},
      {"^1.0 | ^2.0", true},
      {"1.0-RC1", true},
      {"v2.3.4", true},
      {"1.x-dev", true},
      {"1.0.*", true},
      {"!= 1.5", true},
      {"<>1.5", true},
      {"dev-main", true},
      {"dev-main as 1.0.x-dev", true},
      {"1.0 - 2.0", true},
      {"@stable", true},
      {"*@dev", true},
      {"^1.0@beta", true},
      {"1.0.0+build.5", true},
      {"master", false},
      {"^1.0 ||", false},
      {"|| ^1.0", false},
      {"^1.0 || || ^2.0", false},
      {"1.0,,2.0", false},
      {",1.0", false},
      {"1.0,", false},
      {"- 2.0", false},
      {"1.0 -", false},
      {"as 1.0", false},
      {"1.0 as", false},
      {"^", true},
      {"1.0$", false},
      {"@nightly", false},
      {"*@foo", false},
      {"==1.0", false},
      {">= 1.0", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidConstraint(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace phpq::composer
