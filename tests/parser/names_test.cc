// The driver's name splitting: a qualified name token becomes parts and
// separators, each with its own token and range; comments before the name
// move to the first part.

#include <gtest/gtest.h>

#include <string>

#include "annotations.h"
#include "ast/nodes.h"
#include "parse_for_test.h"
#include "parse_helpers.h"
#include "parser/parse_state.h"

namespace phpq::parser {
namespace {

using testing::TestParser;

// The name of `new NAME;` in the parsed text.
const ast::Node* NewName(const parsecache::ParsedFile& file) {
  EXPECT_EQ(test::ErrorText(file), "") << *file.text;
  const auto* root = ast::Cast<ast::Root>(file.root);
  // A missing statement or expression is carried on as null, so the caller's ASSERT_NE on the
  // result ends the test before a null node is used.
  const auto* s =
      ast::As<ast::StmtExpression>(root->Statements.empty() ? nullptr : root->Statements[0]);
  const auto* n = ast::As<ast::ExprNew>(s ? s->Expr : nullptr);
  return n ? n->Class : nullptr;
}

TEST(NameSplitTest, FullyQualified) {
  // The marked name is \Foo\Bar, with each piece wrapped in a named range. Without the marks it
  // starts at byte 10, so lead is at 10, foo at 11, sep at 14 and bar at 15.
  test::Annotations a("<?php new $name[[$lead[[\\]]$foo[[Foo]]$sep[[\\]]$bar[[Bar]]]];");
  parsecache::ParsedFilePtr file = test::ParseForTest(a.text());
  const auto* n = ast::As<ast::NameFullyQualified>(NewName(*file));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(test::RangeOf(n), a.range("name").bytes());
  EXPECT_EQ(test::RangeOf(n->NsSeparatorToken), a.range("lead").bytes());
  ASSERT_EQ(n->Parts.size(), 2u);
  EXPECT_EQ(test::RangeOf(n->Parts[0]), a.range("foo").bytes());
  EXPECT_EQ(test::RangeOf(n->Parts[1]), a.range("bar").bytes());
  // The leading backslash has its own field and is not counted here, so two parts leave one
  // separator.
  ASSERT_EQ(n->SeparatorTokens.size(), 1u);
  EXPECT_EQ(test::RangeOf(n->SeparatorTokens[0]), a.range("sep").bytes());
  EXPECT_EQ(ast::Cast<ast::NameNamePart>(n->Parts[1])->Value, "Bar");
}

TEST(NameSplitTest, RelativeKeepsCommentsOnTheFirstPart) {
  parsecache::ParsedFilePtr file = test::ParseForTest("<?php new /* c */ NameSpace\\Foo;");
  const auto* n = ast::As<ast::NameRelative>(NewName(*file));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->NamespaceToken->Value, "NameSpace");
  EXPECT_EQ(n->NsSeparatorToken->Value, "\\");
  // The comment stands before the keyword in the source, yet the keyword's token must not hold it,
  // or it would be attached twice.
  EXPECT_TRUE(n->NamespaceToken->FreeFloating.empty());
  ASSERT_EQ(n->Parts.size(), 1u);
  const auto* part = ast::Cast<ast::NameNamePart>(n->Parts[0]);
  EXPECT_EQ(part->Value, "Foo");
  ASSERT_EQ(part->StringToken->FreeFloating.size(), 1u);
  EXPECT_EQ(part->StringToken->FreeFloating[0]->Value, "/* c */");
}

TEST(NameSplitTest, QualifiedAcrossParts) {
  parsecache::ParsedFilePtr file = test::ParseForTest("<?php new A\\B\\C;");
  const auto* n = ast::As<ast::NameName>(NewName(*file));
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(n->Parts.size(), 3u);
  ASSERT_EQ(n->SeparatorTokens.size(), 2u);
  for (ast::Node* part : n->Parts) {
    const auto* p = ast::Cast<ast::NameNamePart>(part);
    EXPECT_EQ(p->StringToken->ID, lexer::T_STRING);
    // Compares addresses, not values: each part's token must report the position stored in itself,
    // not one shared with another token.
    EXPECT_EQ(p->StringToken->GetPosition(), &p->StringToken->Pos);
  }
  for (lexer::Token* sep : n->SeparatorTokens) EXPECT_EQ(sep->ID, lexer::T_NS_SEPARATOR);
}

TEST(ConcatNodesTest, SharesOrCopies) {
  ParseState p;
  p.Reset(nullptr, nullptr, false);
  ast::Node* a = p.arena().NewStmtNop();
  ast::Node* b = p.arena().NewStmtNop();
  ast::NodeList ab = p.arena().AppendNode(p.arena().NewNodeList1(a), b);
  ast::NodeList joined = p.ConcatNodes(ast::NodeList{}, ab);
  // Equal data pointers show that an empty left side gives back the right list's array without
  // copying it.
  EXPECT_EQ(joined.data, ab.data);
  ast::NodeList only_a = p.arena().NewNodeList1(a);
  // Joining two non-empty lists must leave the left input at one element, while the result holds a
  // and then b.
  ast::NodeList copy = p.ConcatNodes(only_a, p.arena().NewNodeList1(b));
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[0], a);
  EXPECT_EQ(copy[1], b);
  EXPECT_EQ(only_a.size(), 1u);
}

}  // namespace
}  // namespace phpq::parser
