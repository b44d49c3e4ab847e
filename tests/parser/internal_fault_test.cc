// The one policy for internal faults, seen from a parse: a fault injected
// through the lexer's error sink (no hook is left in the parser) either ends
// the parse with an "internal parser error" report at the last token read,
// or aborts, as fuzz and sanitizer builds do. ast::Cast follows the same
// policy as the grammar actions' Carrier.
#include "base/internal_fault.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ast/nodes.h"
#include "lexer/lexer.h"
#include "lexer/parse_error.h"
#include "lexer/php_version.h"
#include "parser/carrier.h"
#include "parser/parser.h"

namespace phpq::parser {
namespace {

class InternalFaultParseTest : public ::testing::Test {
 protected:
  void TearDown() override { base::SetFaultPolicy(saved_); }

  // Parses text whose first lexical error raises an internal fault.
  std::vector<lexer::ParseError> ParseWithInjectedFault(std::string_view text) {
    std::vector<lexer::ParseError> reported;
    auto inject = [](const lexer::ParseError&) { base::RaiseInternalFault("injected"); };
    auto record = [&reported](const lexer::ParseError& e) { reported.push_back(e); };
    lexer_.Reset(text, lexer::kPhpNewest, true, false, inject);
    parser_.Reset(&lexer_, record, true);
    result_ = parser_.Parse();
    return reported;
  }

  base::FaultPolicy saved_ = base::CurrentFaultPolicy();
  lexer::Lexer lexer_;
  Parser parser_;
  int result_ = 0;
};

// Line 3 opens a string it never closes: a lexical error.
constexpr std::string_view kFaulty = "<?php\n$a = 1;\n$b = 'open;\n";

TEST_F(InternalFaultParseTest, ReportPolicyGivesAnInternalParserErrorWithItsPosition) {
  base::SetFaultPolicy(base::FaultPolicy::kReport);
  const std::vector<lexer::ParseError> reported = ParseWithInjectedFault(kFaulty);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].Message, "internal parser error");
  ASSERT_TRUE(reported[0].Position.has_value());
  EXPECT_EQ(reported[0].Position->StartLine, 3);
  EXPECT_EQ(result_, 1);
  ASSERT_NE(parser_.Root(), nullptr);
  EXPECT_EQ(parser_.Root()->node_type, ast::NodeType::Root);
}

TEST_F(InternalFaultParseTest, AbortPolicyStopsAtTheFault) {
  base::SetFaultPolicy(base::FaultPolicy::kAbort);
  EXPECT_DEATH(ParseWithInjectedFault(kFaulty), "internal fault: injected");
}

TEST_F(InternalFaultParseTest, CastAndCarrierShareThePolicy) {
  base::SetFaultPolicy(base::FaultPolicy::kReport);
  ast::Root root;
  root.node_type = ast::NodeType::Root;
  EXPECT_THROW(ast::Cast<ast::StmtEcho>(&root), base::InternalFault);
  EXPECT_THROW(Carrier<ast::StmtEcho>(&root), base::InternalFault);
  EXPECT_THROW(Carrier<ast::StmtEcho>(nullptr), base::InternalFault);
  EXPECT_EQ(ast::Cast<ast::Root>(&root), &root);
  base::SetFaultPolicy(base::FaultPolicy::kAbort);
  EXPECT_DEATH(ast::Cast<ast::StmtEcho>(&root), "node of type Root used as StmtEcho");
  EXPECT_DEATH(Carrier<ast::StmtEcho>(&root), "unexpected value");
}

}  // namespace
}  // namespace phpq::parser
