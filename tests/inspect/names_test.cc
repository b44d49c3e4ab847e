/*
 * Checks the helpers that turn syntax nodes and parsed types into plain text: array keys, variable
 * and class names, and filled-in messages. Expressions come from small PHP snippets parsed on the
 * spot, while types are parsed straight from type text. Array keys carry a prefix for their kind,
 * so an integer 1 and a string '1' stay apart.
 */
#include "inspect/names.h"

#include <gtest/gtest.h>

#include <string>

#include "ast/nodes.h"
#include "parse_for_test.h"
#include "types/type_text.h"

namespace phpq::inspect {
namespace {

// The snippet must hold at least one statement. The result is null when the first one is not an
// expression, and otherwise points into the tree of the file.
const ast::Node* FirstExpr(const parsecache::ParsedFile& file) {
  const auto* stmt = ast::As<ast::StmtExpression>(ast::Cast<ast::Root>(file.root)->Statements[0]);
  return stmt != nullptr ? stmt->Expr : nullptr;
}

TEST(NamesTest, ArrayKeys) {
  struct Case {
    const char* expr;
    const char* key;  // null: no key
  };
  // Numbers keep their spelling, so 1 and 0x1 give different keys. A minus sign is put before the
  // key of its operand: -1 gives "-i:1", while -$x has no key because $x has none.
  const Case cases[] = {
      {"1", "i:1"},
      {"0x1", "i:0x1"},
      {"'1'", "s:1"},
      {"1.0", "f:1.0"},
      {"'a'", "s:a"},
      {"\"a\"", "s:a"},
      // With a backslash the quotes stay: '\n' and "\n" are different keys.
      {"'\\n'", "s:'\\n'"},
      {"\"\\n\"", "s:\"\\n\""},
      {"\"\\x41\"", "s:\"\\x41\""},
      {"NULL", "null"},
      {"True", "b:true"},
      {"false", "b:false"},
      {"FOO", "c:FOO"},
      {"\\FOO", "c:FOO"},
      {"foo", "c:foo"},
      {"-1", "-i:1"},
      {"-$x", nullptr},
      {"$x", nullptr},
      {"A::B", nullptr},
      {"\"a$b\"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    auto file = test::ParseForTest(std::string("<?php ") + c.expr + ";");
    const std::optional<std::string> key = NormalizeArrayKey(FirstExpr(*file));
    if (c.key == nullptr) {
      EXPECT_FALSE(key.has_value()) << *key;
    } else {
      // The substitute text lets a missing key fail as a readable mismatch instead of reading an
      // empty optional.
      EXPECT_EQ(key.value_or("<none>"), c.key);
    }
  }
}

TEST(NamesTest, VariableAndNameTexts) {
  auto file = test::ParseForTest("<?php $this; $$x; ${'a'}; \\Foo\\Bar::class;");
  const auto& stmts = ast::Cast<ast::Root>(file->root)->Statements;
  auto expr = [&](int i) { return ast::Cast<ast::StmtExpression>(stmts[i])->Expr; };
  EXPECT_EQ(VariableName(expr(0)), "this");
  EXPECT_EQ(VariableName(expr(1)), "x");
  // The name inside the braces is a string expression, not a plain name, so the result is empty.
  // For $$x the inner name is returned.
  EXPECT_EQ(VariableName(expr(2)), "");
  EXPECT_EQ(NameText(ast::Cast<ast::ExprClassConstFetch>(expr(3))->Class), "Foo\\Bar");
  EXPECT_EQ(NameText(expr(0)), "");
}

TEST(NamesTest, ClassNamesOfTypes) {
  std::vector<std::string> names;
  EXPECT_FALSE(CollectClassNames(types::ParseTypeText("A|B|null"), &names));
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
  names.clear();
  // The result is true here because mixed is more than a class name or null; A is still collected.
  EXPECT_TRUE(CollectClassNames(types::ParseTypeText("A|mixed"), &names));
  EXPECT_EQ(names, std::vector<std::string>{"A"});
  names.clear();
  EXPECT_FALSE(CollectClassNames(types::ParseTypeText("?A"), &names));
  EXPECT_EQ(names, std::vector<std::string>{"A"});
  EXPECT_EQ(PlainClassName(types::ParseTypeText("?A")), "A");
  EXPECT_EQ(PlainClassName(types::ParseTypeText("int")), "");
}

TEST(NamesTest, FormatMessage) {
  EXPECT_EQ(FormatMessage("Cannot use %s as %s", {"A", "B"}), "Cannot use A as B");
  // Placeholders without an argument stay in the text as they are.
  EXPECT_EQ(FormatMessage("%s and %s", {"one"}), "one and %s");
}

}  // namespace
}  // namespace phpq::inspect
