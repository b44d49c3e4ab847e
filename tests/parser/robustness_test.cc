// Very long and very deep inputs parse and print without exhausting the
// machine stack: the parser's stack grows on the heap and the printer walks
// with a stack of its own.

#include <gtest/gtest.h>

#include <string>

#include "ast/nodes.h"
#include "ast/tree_printer.h"
#include "parse_helpers.h"

namespace phpq::parser {
namespace {

using testing::TestParser;

std::string Repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(RobustnessTest, LongAndDeepExpressions) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"100000-term concatenation", "<?php $s = $a" + Repeat(" . $a", 99999) + ";"},
      {"100000-term power chain (right-associative)",
       "<?php $s = 1" + Repeat(" ** 1", 99999) + ";"},
      {"10000 nested arrays", "<?php $s = " + Repeat("[", 10000) + Repeat("]", 10000) + ";"},
      {"10000 nested parentheses",
       "<?php $s = " + Repeat("(", 10000) + "1" + Repeat(")", 10000) + ";"},
      {"10000 nested blocks", "<?php " + Repeat("{", 10000) + Repeat("}", 10000)},
  };
  TestParser t;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* root = ast::Cast<ast::Root>(t.Parse(c.text));
    EXPECT_EQ(t.result, 0);
    EXPECT_EQ(t.ErrorText(), "");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Statements.size(), 1u);
    const std::string dump = t.Dump();
    EXPECT_GT(dump.size(), c.text.size());
  }
}

// Unclosed deep nesting ends in an error report, never a crash.
TEST(RobustnessTest, UnclosedDeepNesting) {
  TestParser t;
  for (const std::string& text :
       {"<?php $s = " + Repeat("[", 20000), "<?php " + Repeat("{", 20000),
        "<?php " + Repeat("if ($a) ", 20000), "<?php $s = " + Repeat("f(", 20000)}) {
    t.Parse(text);
    EXPECT_FALSE(t.errors.empty());
    EXPECT_NE(t.parser.Root(), nullptr);
    t.Dump();
  }
}

}  // namespace
}  // namespace phpq::parser
