/*
 * Pins two scans over raw source text: one tells whether it may hold a foreach that binds its
 * value by reference, the other whether a lower-case word occurs in it in any letter case.
 */
#include <gtest/gtest.h>

#include "inspect/run.h"

namespace phpq::inspect {
namespace {

TEST(PrepassTest, ByRefForeachProbe) {
  struct Case {
    const char* text;
    bool may_hold;
  };
  // The empty text counts as a possible hit, so a caller without source text still gets the work
  // done.
  const Case cases[] = {
      {"", true},
      {"foreach ($a as &$v) {}", true},
      {"foreach ($a AS&$v) {}", true},
      {"foreach ($a as $k => & $v) {}", true},
      {"foreach ($a as /* c */ & /* d */ $v) {}", true},
      {"foreach ($a as\n&$v) {}", true},  // a line comment may hide `as`
      {"foreach ($a as & // c\n $v) {}", true},
      {"foreach ($a as $v) {}", false},
      {"function f(&$x) {} $y = &$z; if ($a && $b) {}", false},
      {"$m = $a & $b;", false},
      {"foreach ($a as [&$x, $y]) {}", false},  // the foreach itself binds no reference
  };
  for (const Case& c : cases) EXPECT_EQ(MayHoldByRefForeach(c.text), c.may_hold) << c.text;
}

TEST(PrepassTest, FoldedWords) {
  EXPECT_TRUE(ContainsWordFolded("if (Function_Exists('f'))", "function_exists"));
  EXPECT_TRUE(ContainsWordFolded("a ?? b", "??"));
  EXPECT_FALSE(ContainsWordFolded("a ? b", "??"));
  EXPECT_FALSE(ContainsWordFolded("isset", "Isset"));  // words are lower case
  EXPECT_FALSE(ContainsWordFolded("isset", ""));
  // The match is a plain substring: the word may start in the middle of an identifier.
  EXPECT_TRUE(ContainsWordFolded("x_EXISTS", "_exists"));
  EXPECT_FALSE(ContainsWordFolded("_exist", "_exists"));
}

}  // namespace
}  // namespace phpq::inspect
