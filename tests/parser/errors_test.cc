// Syntax errors: the texts and positions of the reports, the limit on
// expected tokens, the three-token rule, recovery and the give-up rules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/nodes.h"
#include "ast/tree_printer.h"
#include "lexer/token.h"
#include "parse_helpers.h"
#include "parser/parse_state.h"

namespace phpq::parser {
namespace {

using testing::TestParser;

// The token only views value, so the text must outlive it. The remaining fields are zeroed.
lexer::Token MakeToken(lexer::ID kind, std::string_view value) {
  lexer::Token t{};
  t.ID = kind;
  t.Value = value;
  return t;
}

// The name comes from the token's ID and the quoted part from its bytes. ID 0 is the end of file
// whatever its value. An empty value gives the name alone, except for a keyword, which falls back
// to its fixed spelling, and for a character token, which falls back to its number: ';' is 59.
TEST(DescribeTokenTest, Table) {
  struct Case {
    lexer::ID kind;
    std::string_view value;
    std::string want;
  };
  // A T_STRING whose text is a keyword is reported as one, without regard to case but with the
  // source's spelling. Double quotes, line breaks and control bytes are escaped, so a report stays
  // on one line.
  const std::vector<Case> cases = {
      {0, "", "end of file"},
      {0, "x", "end of file"},
      {lexer::T_STRING, "Match", "keyword \"Match\""},
      {lexer::T_STRING, "readonly", "keyword \"readonly\""},
      {lexer::T_STRING, "foo", "identifier \"foo\""},
      {lexer::T_STRING, "", "identifier"},
      {lexer::T_VARIABLE, "", "variable"},
      {lexer::T_VARIABLE, "$a", "variable \"$a\""},
      {lexer::T_LNUMBER, "12", "number \"12\""},
      {lexer::T_DNUMBER, "", "number"},
      {lexer::T_FUNCTION, "", "keyword \"function\""},
      {lexer::T_CLASS, "CLASS", "keyword \"CLASS\""},
      {lexer::T_DOUBLE_ARROW, "", "double arrow"},
      {lexer::T_DOUBLE_ARROW, "=>", "double arrow \"=>\""},
      {lexer::T_CONSTANT_ENCAPSED_STRING, "'a\"b'", "constant encapsed string \"'a\\\"b'\""},
      {';', ";", "token \";\""},
      {';', "", "ID(59)"},
      {lexer::T_INLINE_HTML, "a\nb\x01", "inline html \"a\\nb\\x01\""},
  };
  for (const auto& c : cases) {
    lexer::Token t = MakeToken(c.kind, c.value);
    EXPECT_EQ(DescribeToken(&t), c.want) << c.kind << " " << c.value;
  }
  EXPECT_EQ(DescribeToken(nullptr), "nothing");
}

TEST(TokenDisplayNameTest, Table) {
  // These are the grammar's symbol names, with no token behind them, so T_STRING can only read as
  // identifier. Relative and qualified names share one text, and a name of no known form, such as
  // ID(59), passes through unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"$end", "end of file"},
      {"T_NAME_FULLY_QUALIFIED", "fully qualified name"},
      {"T_NAME_QUALIFIED", "qualified name"},
      {"T_NAME_RELATIVE", "qualified name"},
      {"T_DOUBLE_ARROW", "double arrow"},
      {"T_STRING", "identifier"},
      {"T_ENUM", "keyword \"enum\""},
      {"';'", "';'"},
      {"ID(59)", "ID(59)"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(TokenDisplayName(name), want) << name;
}

TEST(SyntaxErrorTextTest, NamesTheTokenAndTheExpectedSymbols) {
  lexer::Token t = MakeToken(lexer::T_VARIABLE, "$x");
  const std::vector<std::string_view> expected = {"T_STRING", "';'"};
  EXPECT_EQ(SyntaxErrorText(&t, expected),
            "syntax error: unexpected variable \"$x\", expecting identifier or ';'");
  // An empty list drops the whole expecting part. A null token is named "nothing" here, while the
  // plain text leaves the token out altogether.
  EXPECT_EQ(SyntaxErrorText(&t, {}), "syntax error: unexpected variable \"$x\"");
  EXPECT_EQ(SyntaxErrorText(nullptr, {}), "syntax error: unexpected nothing");
  EXPECT_EQ(PlainSyntaxErrorText(&t), "syntax error: unexpected variable \"$x\"");
  EXPECT_EQ(PlainSyntaxErrorText(nullptr), "syntax error");
}

// Broken inputs: every report with the offsets of the token it names.
TEST(SyntaxErrorTest, TextsAndPositions) {
  struct Case {
    std::string text;
    // One line for each report: the message, then the start and the end of the token in bytes, the
    // end exclusive.
    std::string want;
  };
  // In the first case the open tag takes 6 bytes and "$a = " takes 5, so the semicolon is at
  // 11..12. A trailing comment counts as last bytes: with it the third input ends at 20. "function
  // () {}" is a complete closure expression, so the error is found only at the end, where the
  // semicolon is lacking.
  const std::vector<Case> cases = {
      {"<?php $a = ;", "syntax error: unexpected token \";\" @11..12\n"},
      // A report at the end of input points at the end of the last bytes.
      {"<?php class", "syntax error: unexpected end of file, expecting identifier @11..11\n"},
      {"<?php echo 1 /* c */",
       "syntax error: unexpected end of file, expecting ';' or ',' @20..20\n"},
      {"<?php class 1 {}", "syntax error: unexpected number \"1\", expecting identifier @12..13\n"},
      {"<?php function () {}", "syntax error: unexpected end of file @20..20\n"},
      {"<?php foreach ($a as $k => $v => $w) {}",
       "syntax error: unexpected double arrow \"=>\", expecting object operator or nullsafe "
       "object operator or '[' or '{' @30..32\n"},
      // An identifier after the word `enum` is reported at `enum`.
      {"<?php $a->enum X;", "syntax error: unexpected keyword \"enum\" @10..14\n"},
      {"<?php use A\\{B C};", "syntax error: unexpected identifier \"C\", expecting '}' @15..16\n"},
      // Too many expected tokens (every keyword can name a method): no list.
      {"<?php class C { public function }", "syntax error: unexpected token \"}\" @32..33\n"},
  };
  TestParser t;
  for (const auto& c : cases) {
    t.Parse(c.text);
    EXPECT_EQ(t.ErrorText(), c.want) << c.text;
  }
}

// Reports right after a literal or an operator expression, where the
// grammar reduces straight to an expression: the state that finds the error
// and the tokens it expects are those of the longer rule chain before.
TEST(SyntaxErrorTest, ReportsRightAfterLiteralsAndOperators) {
  struct Case {
    std::string text;
    std::string want;
  };
  // The lists are not uniform, and that is expected: after echo 1 the report names ';' or ',',
  // after an assigned string it names nothing. A grammar change that alters when a literal is
  // reduced shows up here.
  const std::vector<Case> cases = {
      {"<?php echo 1 2;", "syntax error: unexpected number \"2\", expecting ';' or ',' @13..14\n"},
      {"<?php echo 1.5 $x;",
       "syntax error: unexpected variable \"$x\", expecting ';' or ',' @15..17\n"},
      {"<?php foo(1 2);", "syntax error: unexpected number \"2\", expecting ')' @12..13\n"},
      {"<?php $a = [1] [;", "syntax error: unexpected token \";\", expecting ']' @16..17\n"},
      {"<?php $a = 1 + ;", "syntax error: unexpected token \";\" @15..16\n"},
      {"<?php $a = 1 ? 2;", "syntax error: unexpected token \";\" @16..17\n"},
      {"<?php $a = \"x\" $b;", "syntax error: unexpected variable \"$b\" @15..17\n"},
      {"<?php $a = 'a' 'b';",
       "syntax error: unexpected constant encapsed string \"'b'\" @15..18\n"},
      {"<?php $a = __LINE__ __FILE__;", "syntax error: unexpected file \"__FILE__\" @20..28\n"},
      {"<?php $a = <<<EOT\nx\nEOT\n 5;", "syntax error: unexpected number \"5\" @25..26\n"},
      {"<?php $a = `ls` 1;", "syntax error: unexpected number \"1\" @16..17\n"},
      {"<?php $a = fn() => 1 2;", "syntax error: unexpected number \"2\" @21..22\n"},
      {"<?php $a = -1 ];", "syntax error: unexpected token \"]\" @14..15\n"},
  };
  TestParser t;
  for (const auto& c : cases) {
    t.Parse(c.text);
    EXPECT_EQ(t.ErrorText(), c.want) << c.text;
  }
}

// At most four expected tokens are listed; a state expecting more lists none.
TEST(SyntaxErrorTest, ExpectedTokenLimit) {
  TestParser t;
  // In these two states more than four tokens fit, so the list is left out entirely rather than
  // cut to four.
  for (const char* text : {"<?php $a = ;", "<?php class C { public function }"}) {
    t.Parse(text);
    ASSERT_EQ(t.errors.size(), 1u);
    EXPECT_EQ(t.errors[0].Message.find("expecting"), std::string::npos) << text;
  }
  for (const char* text : {"<?php class", "<?php echo 1", "<?php use A\\{B C};"}) {
    t.Parse(text);
    ASSERT_EQ(t.errors.size(), 1u) << text;
    const std::string& m = t.errors[0].Message;
    const size_t at = m.find(", expecting ");
    ASSERT_NE(at, std::string::npos) << m;
    size_t alternatives = 1;
    // Counts the separators after "expecting": "';' or ','" has one, hence two alternatives. The
    // search begins there so that an " or " in the name of the unexpected token is not counted.
    for (size_t p = m.find(" or ", at); p != std::string::npos; p = m.find(" or ", p + 1))
      ++alternatives;
    EXPECT_LE(alternatives, 4u) << m;
  }
}

// After a report, three tokens must be shifted before the next one is made.
TEST(SyntaxErrorTest, ThreeTokensBeforeTheNextReport) {
  TestParser t;
  // The second error comes right after the first recovery point.
  t.Parse("<?php $a = ; ) ) ) echo 1;");
  // The stray parentheses come before three tokens have been shifted since the first report, so
  // they add none.
  EXPECT_EQ(t.errors.size(), 1u) << t.ErrorText();
  t.Parse("<?php $a = ; echo 1; echo 2; $b = ;");
  // The two echo statements shift six tokens, enough for the missing value of $b to be reported as
  // well.
  EXPECT_EQ(t.errors.size(), 2u) << t.ErrorText();
}

// A broken statement is dropped; the statements around it stay.
TEST(RecoveryTest, BrokenStatementIsDroppedNeighboursKept) {
  TestParser t;
  ast::Node* root = t.Parse("<?php echo 1; 1 2; echo 3;");
  // The result is 0 although an error was reported: it tells that the parse recovered and reached
  // the end, so the error list has to be looked at separately.
  EXPECT_EQ(t.result, 0);
  ASSERT_EQ(t.errors.size(), 1u);
  auto* r = ast::Cast<ast::Root>(root);
  // At least two, not exactly two: what may remain of the broken statement is left open, but no
  // null may stand in for it.
  ASSERT_GE(r->Statements.size(), 2u);
  EXPECT_NE(ast::As<ast::StmtEcho>(r->Statements.front()), nullptr);
  EXPECT_NE(ast::As<ast::StmtEcho>(r->Statements.back()), nullptr);
  for (ast::Node* s : r->Statements) EXPECT_NE(s, nullptr);

  root = t.Parse("<?php function f() { echo 1; 1 2; echo 3; }");
  auto* f = ast::As<ast::StmtFunction>(ast::Cast<ast::Root>(root)->Statements[0]);
  ASSERT_NE(f, nullptr);
  ASSERT_GE(f->Statements.size(), 2u);
  EXPECT_NE(ast::As<ast::StmtEcho>(f->Statements.front()), nullptr);
  EXPECT_NE(ast::As<ast::StmtEcho>(f->Statements.back()), nullptr);
  for (ast::Node* s : f->Statements) EXPECT_NE(s, nullptr);
}

// When recovery is impossible the parse gives up: result 1 and the fallback
// root with a zero position, no statements and no end token.
TEST(RecoveryTest, GiveUpLeavesTheFallbackRoot) {
  TestParser t;
  // The input ends inside a class or enum body, so recovery runs out of tokens before it finds a
  // point to go on from.
  for (const char* text : {"<?php class A {", "<?php class A { public", "<?php enum E { case"}) {
    ast::Node* root = t.Parse(text);
    EXPECT_EQ(t.result, 1) << text;
    EXPECT_FALSE(t.errors.empty()) << text;
    auto* r = ast::Cast<ast::Root>(root);
    ASSERT_NE(r, nullptr) << text;
    // The position is null, unlike that of an empty file, so code that reads a root's position
    // must check it.
    EXPECT_EQ(r->GetPosition(), nullptr);
    EXPECT_TRUE(r->Statements.empty());
    EXPECT_EQ(r->EndOfFileToken, nullptr);
  }
}

TEST(DriverTest, EmptyFileAndTrailingComment) {
  TestParser t;
  auto* r = ast::Cast<ast::Root>(t.Parse(""));
  EXPECT_EQ(t.result, 0);
  ASSERT_NE(r->GetPosition(), nullptr);
  // There is no token to take a position from: the position exists, but its four fields are -1.
  EXPECT_EQ(*r->GetPosition(), (lexer::Position{-1, -1, -1, -1}));
  ASSERT_NE(r->EndOfFileToken, nullptr);
  EXPECT_EQ(r->EndOfFileToken->ID, 0);
  EXPECT_EQ(r->EndOfFileToken->Value, "");

  r = ast::Cast<ast::Root>(t.Parse("<?php echo 1; // end"));
  ASSERT_EQ(r->Statements.size(), 1u);
  ASSERT_NE(r->EndOfFileToken, nullptr);
  EXPECT_EQ(r->EndOfFileToken->Value, "");
  // The end token carries the text skipped before it, so a trailing comment is not lost. The call
  // to back() needs a non-empty list.
  ASSERT_FALSE(r->EndOfFileToken->FreeFloating.empty());
  EXPECT_EQ(r->EndOfFileToken->FreeFloating.back()->Value, "// end");
}

TEST(DriverTest, NoCallbackDropsErrorsSilently) {
  lexer::Lexer lx;
  Parser p;
  const std::string text = "<?php $a = ; class {";
  lx.Reset(text, 85, false, false, nullptr);
  p.Reset(&lx, nullptr, false);
  EXPECT_EQ(p.Parse(), 1);
  EXPECT_NE(p.Root(), nullptr);
}

TEST(DriverTest, ParseWithoutResetYieldsTheFallbackRoot) {
  Parser p;
  EXPECT_EQ(p.Parse(), 1);
  auto* r = ast::As<ast::Root>(p.Root());
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->Statements.empty());
}

// The value stack starts small and doubles; depth is limited by memory only.
TEST(DriverTest, DeepNestingGrowsTheStack) {
  TestParser t;
  for (int depth : {17, 40, 5000}) {
    std::string text = "<?php ";
    // For a depth of 2 the text is "<?php { { echo 1; } }".
    for (int i = 0; i < depth; ++i) text += "{ ";
    text += "echo 1;";
    for (int i = 0; i < depth; ++i) text += " }";
    auto* r = ast::Cast<ast::Root>(t.Parse(text));
    EXPECT_EQ(t.result, 0) << depth;
    EXPECT_TRUE(t.errors.empty()) << t.ErrorText();
    ASSERT_EQ(r->Statements.size(), 1u);
    int seen = 0;
    // Steps into the first statement of each block and stops at the echo, which is no block, so
    // seen counts the blocks.
    for (ast::Node* n = r->Statements[0]; auto* list = ast::As<ast::StmtStmtList>(n);
         n = list->Statements.empty() ? nullptr : list->Statements[0])
      ++seen;
    EXPECT_EQ(seen, depth);
  }
}

// One parser serves many parses; reuse and fresh mode give the same trees.
TEST(DriverTest, ReuseAndFreshModesAgree) {
  const std::string a = "<?php namespace N; class C { function f() {} } echo 1;";
  const std::string b = "<?php if ($x): else: endif; while (1): endwhile;";
  TestParser reuse, fresh;
  // From the second round on, reuse parses with records that earlier parses have already filled,
  // so a field left from the other tree would make the dumps differ.
  for (int round = 0; round < 3; ++round) {
    for (const std::string* text : {&a, &b}) {
      reuse.Parse(*text, 85, false);
      fresh.Parse(*text, 85, true);
      EXPECT_EQ(reuse.Dump(), fresh.Dump());
    }
  }
}

TEST(DriverTest, FreshTreeOutlivesTheNextParse) {
  const std::string first = "<?php class Kept {}";
  const std::string second = "<?php function other() {}";
  lexer::Lexer lx;
  Parser p;
  // Lexer and parser are both set to fresh mode, since the tree holds tokens from the one and
  // nodes from the other.
  lx.Reset(first, 85, true, false, nullptr);
  p.Reset(&lx, nullptr, true);
  p.Parse();
  // Has to come before the next reset: from here on kept holds the tree independently of what the
  // parser does.
  KeptTree kept = p.KeepTree();
  const std::string before = ast::DumpTree(kept.root);
  for (int i = 0; i < 2; ++i) {
    lx.Reset(second, 85, true, false, nullptr);
    p.Reset(&lx, nullptr, true);
    p.Parse();
  }
  EXPECT_EQ(ast::DumpTree(kept.root), before);
}

}  // namespace
}  // namespace phpq::parser
