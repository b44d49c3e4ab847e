// Statements: every form parses into the expected tree (golden dumps in
// testdata/statements), and the positions that are easy to get wrong.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/nodes.h"
#include "parse_helpers.h"

namespace phpq::parser {
namespace {

using testing::TestParser;

// The parameter is a fixture name from testdata/statements. The class adds nothing to the gtest
// base and exists to tie the test body to the instantiation below.
class StatementGoldenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(StatementGoldenTest, TreeMatchesGolden) { testing::CheckGolden("statements", GetParam()); }

// The fixture list comes from GoldenFixtures, so the suite holds no names of its own. The lambda
// uses the fixture name as the test name suffix, which gtest requires to be unique and free of
// characters such as blanks, dots and dashes.
INSTANTIATE_TEST_SUITE_P(Fixtures, StatementGoldenTest,
                         ::testing::ValuesIn(testing::GoldenFixtures("statements")),
                         [](const auto& info) { return info.param; });

// Parses text that must be free of errors and hold one top-level statement, and returns that
// statement. Otherwise it records a failure and returns null. The checks here do not abort the
// calling test, so callers assert on the result before they use it.
ast::Node* OnlyStatement(TestParser& t, const std::string& text) {
  auto* root = ast::Cast<ast::Root>(t.Parse(text));
  EXPECT_EQ(t.ErrorText(), "") << text;
  if (root == nullptr || root->Statements.size() != 1) {
    ADD_FAILURE() << "not one statement: " << text;
    return nullptr;
  }
  return root->Statements[0];
}

// Byte offset of the first match, in the int32_t that positions use. A needle that does not occur
// turns npos into -1, which is also the value of an empty position, so a needle must really be in
// the text.
int32_t Offset(std::string_view text, std::string_view needle) {
  return static_cast<int32_t>(text.find(needle));
}

// The statement list of an alternative-syntax body spans its statements
// only, not the colon or the end keyword (and is -1 when the body is empty).
TEST(StatementPositionTest, AlternativeBodiesSpanTheirStatements) {
  struct Case {
    std::string text;
  };
  // BODY is a marker that the loop replaces once per form, so it must occur in each entry. Every
  // form also ends in ';' with nothing after it, because the end position is compared with the
  // length of the whole text.
  const std::vector<std::string> bodies = {
      "for (;;): BODY endfor;",
      "foreach ($a as $v): BODY endforeach;",
      "declare(ticks=1): BODY enddeclare;",
      "while ($a): BODY endwhile;",
      "if ($a): BODY endif;",
  };
  TestParser t;
  for (const std::string& form : bodies) {
    for (const std::string body : {"echo 1; echo 2;", ""}) {
      std::string text = "<?php " + form;
      text.replace(text.find("BODY"), 4, body);
      SCOPED_TRACE(text);
      ast::Node* s = OnlyStatement(t, text);
      ASSERT_NE(s, nullptr);
      // A statement is one of the five kinds, so at most one of these casts sets inner. If a new
      // form is added to the table without a cast here, inner stays null and the test fails.
      ast::Node* inner = nullptr;
      if (auto* n = ast::As<ast::StmtFor>(s)) inner = n->Stmt;
      if (auto* n = ast::As<ast::StmtForeach>(s)) inner = n->Stmt;
      if (auto* n = ast::As<ast::StmtDeclare>(s)) inner = n->Stmt;
      if (auto* n = ast::As<ast::StmtWhile>(s)) inner = n->Stmt;
      if (auto* n = ast::As<ast::StmtIf>(s)) inner = n->Stmt;
      auto* list = ast::As<ast::StmtStmtList>(inner);
      ASSERT_NE(list, nullptr);
      const lexer::Position* p = list->GetPosition();
      ASSERT_NE(p, nullptr);
      if (body.empty()) {
        EXPECT_EQ(*p, (lexer::Position{-1, -1, -1, -1}));
      } else {
        // For the while form the text is "<?php while ($a): echo 1; echo 2; endwhile;". The list
        // starts at 18 and the second echo at 26, and its 7 bytes put the end at 33. End positions
        // are exclusive.
        EXPECT_EQ(p->StartPos, Offset(text, "echo 1"));
        EXPECT_EQ(p->EndPos, Offset(text, "echo 2;") + 7);
      }
      // The statement itself runs from its keyword to the final ';'.
      EXPECT_EQ(s->GetPosition()->StartPos, 6);
      EXPECT_EQ(s->GetPosition()->EndPos, static_cast<int32_t>(text.size()));
    }
  }
}

// In `use \A\B;` the backslash is the declaration's own token and the used
// name starts one byte later.
TEST(StatementPositionTest, LeadingBackslashOfAUseName) {
  TestParser t;
  const std::string text = "<?php use \\A\\B, \\C as D;";
  auto* use = ast::As<ast::StmtUse>(OnlyStatement(t, text));
  ASSERT_NE(use, nullptr);
  ASSERT_EQ(use->Uses.size(), 2u);
  for (ast::Node* n : use->Uses) {
    auto* d = ast::Cast<ast::StmtUseDeclaration>(n);
    ASSERT_NE(d->NsSeparatorToken, nullptr);
    EXPECT_EQ(d->NsSeparatorToken->Value, "\\");
    auto* name = ast::As<ast::NameName>(d->UsedName);
    ASSERT_NE(name, nullptr);
    // The backslash is one byte and ends where the name starts: for \A\B the token spans 10 to 11
    // and the name begins at 11.
    EXPECT_EQ(name->GetPosition()->StartPos, d->NsSeparatorToken->Pos.EndPos);
  }
  // The declaration, unlike its name, includes the backslash and so starts at 10. The second one
  // also includes its alias: `\C as D` runs from 16 up to the semicolon at 23.
  EXPECT_EQ(use->Uses[0]->GetPosition()->StartPos, Offset(text, "\\A"));
  EXPECT_EQ(use->Uses[1]->GetPosition()->EndPos, Offset(text, ";"));
}

// Both ampersand kinds of the lexer mark a by-reference foreach variable.
TEST(StatementTest, ForeachByReferenceWithEitherAmpersand) {
  TestParser t;
  // PHP has one token for an ampersand that comes before a variable, even with a blank between,
  // and another for the rest. `&self::$v` gives the second kind, and the grammar has to accept
  // both.
  for (const char* text : {"<?php foreach ($a as &$v) {}", "<?php foreach ($a as &self::$v) {}",
                           "<?php foreach ($a as $k => & $v) {}"}) {
    auto* f = ast::As<ast::StmtForeach>(OnlyStatement(t, text));
    ASSERT_NE(f, nullptr) << text;
    ASSERT_NE(f->AmpersandToken, nullptr) << text;
    EXPECT_EQ(f->AmpersandToken->Value, "&");
    EXPECT_NE(f->Var, nullptr);
    // The Var slot must hold the loop target and not a foreach node.
    EXPECT_EQ(ast::As<ast::StmtForeach>(f->Var), nullptr);
  }
}

TEST(StatementTest, NamesAreSplitIntoParts) {
  TestParser t;
  auto* ns = ast::As<ast::StmtNamespace>(OnlyStatement(t, "<?php namespace A\\B;"));
  ASSERT_NE(ns, nullptr);
  auto* name = ast::As<ast::NameName>(ns->Name);
  ASSERT_NE(name, nullptr);
  // Separators sit between the parts, so a name has one fewer of them than parts.
  EXPECT_EQ(name->Parts.size(), 2u);
  EXPECT_EQ(name->SeparatorTokens.size(), 1u);

  auto* use = ast::As<ast::StmtGroupUse>(OnlyStatement(t, "<?php use function A\\{b, c,};"));
  ASSERT_NE(use, nullptr);
  // The trailing comma after `c` is kept as a token, so there are as many separators as uses. It
  // adds no empty third use.
  ASSERT_EQ(use->SeparatorTokens.size(), 2u);
  EXPECT_EQ(use->SeparatorTokens.back()->Value, ",");
  EXPECT_EQ(use->Uses.size(), 2u);
}

TEST(StatementTest, AlternativeIfKeepsAllItsParts) {
  TestParser t;
  // The bodies are empty on purpose: the colons and the end keyword must be recorded even when no
  // statement stands between them.
  auto* s = ast::As<ast::StmtIf>(OnlyStatement(t, "<?php if ($a): elseif ($b): else: endif;"));
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->ColonToken, nullptr);
  ASSERT_EQ(s->ElseIfs.size(), 1u);
  EXPECT_NE(ast::Cast<ast::StmtElseIf>(s->ElseIfs[0])->ColonToken, nullptr);
  auto* e = ast::As<ast::StmtElse>(s->Else);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->ColonToken, nullptr);
  EXPECT_NE(s->EndIfToken, nullptr);
  EXPECT_NE(s->SemicolonToken, nullptr);
}

// A dangling else belongs to the nearest if.
TEST(StatementTest, ElseBindsToTheNearestIf) {
  TestParser t;
  auto* outer =
      ast::As<ast::StmtIf>(OnlyStatement(t, "<?php if ($a) if ($b) echo 1; else echo 2;"));
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->Else, nullptr);
  auto* inner = ast::As<ast::StmtIf>(outer->Stmt);
  ASSERT_NE(inner, nullptr);
  EXPECT_NE(inner->Else, nullptr);
}

}  // namespace
}  // namespace phpq::parser
