/*
 * Checks which PHP expressions are judged constantly true or false without running them, and how
 * names are reduced to their last part. Each expression is parsed and put to both IsAlwaysTrue and
 * IsAlwaysFalse, so undecided ones are checked as firmly as decided ones. The name helpers get the
 * callee of a parsed call.
 */
#include "infer/truthiness.h"

#include <gtest/gtest.h>

#include "ast/nodes.h"
#include "infer/names.h"
#include "parse_helpers.h"

namespace phpq::infer {
namespace {

using testing::Parse;

// kNeither expects false from both queries: the value is left undecided, which does not mean it
// varies at run time, as `[1]` and `1 == 1` show.
enum class Want { kTrue, kFalse, kNeither };

struct Case {
  const char* expr;
  Want want;
};

TEST(TruthinessTest, ConstantsByValue) {
  // Quote style matters for backslashes: `'\0'` in single quotes is two characters and thus true,
  // while `\x30` in double quotes spells 0 at run time and stays undecided.
  const Case cases[] = {
      {"((true))", Want::kTrue},
      {"!false", Want::kTrue},
      {"!!1", Want::kTrue},
      {"TRUE", Want::kTrue},
      {"True", Want::kTrue},
      {"\\true", Want::kTrue},
      {"1.5", Want::kTrue},
      {"-1", Want::kTrue},
      {"'a'", Want::kTrue},
      {"\"a\"", Want::kTrue},
      {"0x1F", Want::kTrue},
      {"0b10", Want::kTrue},
      {"1e-3", Want::kTrue},
      {"!true", Want::kFalse},
      {"-0", Want::kFalse},
      {"(0.0)", Want::kFalse},
      {"null", Want::kFalse},
      {"NULL", Want::kFalse},
      {"false", Want::kFalse},
      {"''", Want::kFalse},
      {"\"\"", Want::kFalse},
      // By numeric value, not by spelling.
      {"00", Want::kFalse},
      {"0x0", Want::kFalse},
      {"0b0", Want::kFalse},
      {"0o0", Want::kFalse},
      {"0_0", Want::kFalse},
      {"0.00", Want::kFalse},
      {".0", Want::kFalse},
      {"0e5", Want::kFalse},
      {"0E0", Want::kFalse},
      // PHP's one non-empty false string.
      {"'0'", Want::kFalse},
      {"\"0\"", Want::kFalse},
      {"!'0'", Want::kTrue},
      // Escapes can spell anything, "0" included.
      {"\"\\x30\"", Want::kNeither},
      {"\"a\\n\"", Want::kNeither},
      {"'\\0'", Want::kTrue},
      {"FOO", Want::kNeither},
      {"$x", Want::kNeither},
      {"f()", Want::kNeither},
      {"[]", Want::kNeither},
      {"[1]", Want::kNeither},
      {"(bool) 1", Want::kNeither},
      {"1 == 1", Want::kNeither},
      {"\"$x\"", Want::kNeither},
      {"-'a'", Want::kNeither},
  };
  for (const Case& c : cases) {
    auto parsed = Parse(std::string(c.expr) + ";");
    ASSERT_TRUE(parsed.file->errors.empty()) << c.expr;
    const ast::Node* e = parsed.Expr();
    // Both queries answer false for null, which a kNeither row would take as a pass.
    ASSERT_NE(e, nullptr) << c.expr;
    EXPECT_EQ(IsAlwaysTrue(e), c.want == Want::kTrue) << c.expr;
    EXPECT_EQ(IsAlwaysFalse(e), c.want == Want::kFalse) << c.expr;
  }
  EXPECT_FALSE(IsAlwaysTrue(nullptr));
  EXPECT_FALSE(IsAlwaysFalse(nullptr));
}

TEST(TruthinessTest, DeepNegationIsSafe) {
  // The count is even, so the negations cancel out and the answer is that of `true`; an odd count
  // would make the last expectation fail.
  std::string code(100000, '!');
  code += "(((true)));";
  auto parsed = Parse(code);
  if (!parsed.file->errors.empty() || parsed.Expr() == nullptr) GTEST_SKIP() << "parser limit";
  EXPECT_TRUE(IsAlwaysTrue(parsed.Expr()));
}

TEST(NamesTest, WordAndShortLowerName) {
  struct NameCase {
    const char* call;
    // The part after the last backslash, in lower case; empty when the callee is no name, as in
    // `$f()`.
    const char* short_lower;
    // Only the last part is compared, ignoring case: `Vendor\Pkg\Foo` matches foo, `Foo\bar` does
    // not.
    bool is_word_foo;
  };
  const NameCase cases[] = {
      {"foo();", "foo", true},
      {"FOO();", "foo", true},
      {"\\Foo();", "foo", true},
      {"Vendor\\Pkg\\Foo();", "foo", true},
      {"namespace\\Foo();", "foo", true},
      {"Foo\\bar();", "bar", false},
      {"$f();", "", false},
  };
  for (const NameCase& c : cases) {
    auto parsed = Parse(c.call);
    const auto* call = ast::As<ast::ExprFunctionCall>(parsed.Expr());
    ASSERT_NE(call, nullptr) << c.call;
    EXPECT_EQ(ShortLowerName(call->Function), c.short_lower) << c.call;
    EXPECT_EQ(NameEqualsWord(call->Function, "foo"), c.is_word_foo) << c.call;
  }
  auto parsed = Parse("Vendor\\Pkg\\Foo();");
  const auto* call = ast::As<ast::ExprFunctionCall>(parsed.Expr());
  EXPECT_EQ(NameText(call->Function), "Vendor\\Pkg\\Foo");
  EXPECT_EQ(NameText(nullptr), "");
  EXPECT_FALSE(NameEqualsWord(nullptr, "foo"));
  EXPECT_EQ(ShortLowerName(nullptr), "");
}

}  // namespace
}  // namespace phpq::infer
