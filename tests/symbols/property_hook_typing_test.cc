/*
 * Indexes a small class, runs the typing of property hooks over the same tree, and reads the
 * results back through the index. The typer is a table from node type to type text, so each answer
 * is known in advance.
 */
#include "symbols/property_hook_typing.h"

#include <gtest/gtest.h>

#include <map>

#include "ast/nodes.h"
#include "parsecache/parse_text.h"
#include "symbols/symbol_index.h"
#include "types/type_text.h"

namespace phpq::symbols {
namespace {

// Types by node type, as a table.
class TableTyper : public VertexTyper {
 public:
  explicit TableTyper(std::map<ast::NodeType, std::string> table) : table_(std::move(table)) {}
  types::Type TypeOfVertex(const ast::Node* e) const override {
    auto it = table_.find(e->node_type);
    return it == table_.end() ? types::Type() : types::ParseTypeText(it->second);
  }

 private:
  std::map<ast::NodeType, std::string> table_;
};

TEST(PropertyHookTypingTest, OnlyExpressionBodiesOfGetHooksAreTyped) {
  auto parsed = parsecache::ParseText(
      "<?php\nnamespace App;\nclass C {\n"
      "  public int $x { get => 42; }\n"
      "  public int $y { get { return 1; } }\n"
      "  public int $z { set => 5; }\n}\n");
  SymbolIndex index;
  index.IndexFileTree("c.php", parsed->root);
  // Holding the old pointer across the update lets the test show that the new type went into a
  // replacement symbol.
  SymbolPtr before = index.Lookup("App\\C::$x");
  ASSERT_NE(before, nullptr);
  TableTyper typer({{ast::NodeType::ScalarLnumber, "int"}});
  TypePropertyHookBodies("c.php", parsed->root, &typer, &index);
  // The question mark tells a missing symbol or hook apart from a hook whose body type is empty.
  auto hook_type = [&](const char* key) {
    SymbolPtr s = index.Lookup(key);
    return s == nullptr || s->hooks().empty() ? std::string("?") : s->hooks()[0].body_type;
  };
  EXPECT_EQ(hook_type("App\\C::$x"), "int");
  EXPECT_EQ(hook_type("App\\C::$y"), "");
  EXPECT_EQ(hook_type("App\\C::$z"), "");
  EXPECT_EQ(before->hooks()[0].body_type, "") << "an indexed Symbol is never written";

  // Neither an unknown type nor a null typer may erase the int stored earlier.
  TableTyper unknown({});
  TypePropertyHookBodies("c.php", parsed->root, &unknown, &index);
  TypePropertyHookBodies("c.php", parsed->root, nullptr, &index);
  EXPECT_EQ(hook_type("App\\C::$x"), "int");
}

}  // namespace
}  // namespace phpq::symbols
