// In reuse mode a lexer that has seen a text once allocates nothing when it
// scans an equal text again: every token, list and line entry comes from
// storage kept across the reset.
#include <gtest/gtest.h>

#include <string>

#include "alloc_count.h"
#include "lex_helpers.h"

namespace phpq::lexer {
namespace {

long CountAllocations(Lexer& lx, const std::string& text) {
  long before = test::AllocationCount();
  lx.Reset(text, 0, false, false, nullptr);
  size_t n = 0;
  while (lx.Lex()->ID != 0) ++n;
  EXPECT_GT(n, 0u);
  return test::AllocationCount() - before;
}

TEST(SteadyStateTest, SecondEqualCycleAllocatesNothing) {
  std::string text = "<html><?php\n";
  for (int i = 0; i < 3000; ++i) {
    text += "/** doc */ # line\n// two\nfunction f" + std::to_string(i) +
            "(A&B $x, &...$r) { return \"a {$x->y} $z[1] ${w}\" . <<<EOT\n  $q text\n  EOT . "
            "'s' . `ls $d`; }\n";
  }
  text += "?></html><?= $x ?>";
  Lexer lx;
  EXPECT_GT(CountAllocations(lx, text), 0);  // the counter does count
  CountAllocations(lx, text);
  EXPECT_EQ(CountAllocations(lx, text), 0);
  // A smaller text after a larger one needs nothing new either.
  EXPECT_EQ(CountAllocations(lx, "<?php /* a */ $a = \"$b\";"), 0);
}

}  // namespace
}  // namespace phpq::lexer
