// The driver's name splitting: a qualified name token becomes parts and
// separators, each with its own token and range; comments before the name
// move to the first part.

#include <gtest/gtest.h>

#include <string>

#include "ast/nodes.h"
#include "parse_helpers.h"

namespace phpq::parser {
namespace {

using testing::TestParser;

// The name of `new NAME;` in the text.
ast::Node* NewName(TestParser& t, const std::string& text) {
  auto* root = ast::Cast<ast::Root>(t.Parse(text));
  EXPECT_EQ(t.ErrorText(), "") << text;
  auto* s = ast::As<ast::StmtExpression>(root->Statements.empty() ? nullptr : root->Statements[0]);
  auto* n = ast::As<ast::ExprNew>(s ? s->Expr : nullptr);
  return n ? n->Class : nullptr;
}

std::string Span(const lexer::Position* p) {
  return p ? std::to_string(p->StartPos) + ".." + std::to_string(p->EndPos) : "none";
}

TEST(NameSplitTest, FullyQualified) {
  TestParser t;
  //                       10      18
  const std::string text = "<?php new \\Foo\\Bar;";
  auto* n = ast::As<ast::NameFullyQualified>(NewName(t, text));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(Span(n->GetPosition()), "10..18");
  EXPECT_EQ(Span(n->NsSeparatorToken->Position), "10..11");
  ASSERT_EQ(n->Parts.size(), 2u);
  EXPECT_EQ(Span(n->Parts[0]->GetPosition()), "11..14");
  EXPECT_EQ(Span(n->Parts[1]->GetPosition()), "15..18");
  ASSERT_EQ(n->SeparatorTokens.size(), 1u);
  EXPECT_EQ(Span(n->SeparatorTokens[0]->Position), "14..15");
  EXPECT_EQ(ast::Cast<ast::NameNamePart>(n->Parts[1])->Value, "Bar");
}

TEST(NameSplitTest, RelativeKeepsCommentsOnTheFirstPart) {
  TestParser t;
  const std::string text = "<?php new /* c */ NameSpace\\Foo;";
  auto* n = ast::As<ast::NameRelative>(NewName(t, text));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->NamespaceToken->Value, "NameSpace");
  EXPECT_EQ(n->NsSeparatorToken->Value, "\\");
  EXPECT_TRUE(n->NamespaceToken->FreeFloating.empty());
  ASSERT_EQ(n->Parts.size(), 1u);
  auto* part = ast::Cast<ast::NameNamePart>(n->Parts[0]);
  EXPECT_EQ(part->Value, "Foo");
  ASSERT_EQ(part->StringToken->FreeFloating.size(), 1u);
  EXPECT_EQ(part->StringToken->FreeFloating[0]->Value, "/* c */");
}

TEST(NameSplitTest, QualifiedAcrossParts) {
  TestParser t;
  const std::string text = "<?php new A\\B\\C;";
  auto* n = ast::As<ast::NameName>(NewName(t, text));
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(n->Parts.size(), 3u);
  ASSERT_EQ(n->SeparatorTokens.size(), 2u);
  for (ast::Node* part : n->Parts) {
    auto* p = ast::Cast<ast::NameNamePart>(part);
    EXPECT_EQ(p->StringToken->ID, lexer::T_STRING);
    EXPECT_EQ(p->StringToken->Position, &p->StringToken->Pos);
  }
  for (lexer::Token* sep : n->SeparatorTokens) EXPECT_EQ(sep->ID, lexer::T_NS_SEPARATOR);
}

TEST(ConcatNodesTest, SharesOrCopies) {
  TestParser t;
  t.Parse("<?php new A;");
  Parser& p = t.parser;
  ast::Node* a = p.arena().NewStmtNop();
  ast::Node* b = p.arena().NewStmtNop();
  ast::NodeList ab = p.arena().AppendNode(p.arena().NewNodeList1(a), b);
  ast::NodeList joined = p.ConcatNodes(ast::NodeList{}, ab);
  EXPECT_EQ(joined.data, ab.data);
  ast::NodeList only_a = p.arena().NewNodeList1(a);
  ast::NodeList copy = p.ConcatNodes(only_a, p.arena().NewNodeList1(b));
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[0], a);
  EXPECT_EQ(copy[1], b);
  EXPECT_EQ(only_a.size(), 1u);
}

}  // namespace
}  // namespace phpq::parser
