// The expression printer over WordPress, Symfony and Composer: every
// expression statement's expression, printed at its statement's
// indentation, has the source's PHP tokens (white space aside, comment
// bodies compared without it, `exit()` losing its empty parentheses,
// `print`/`new` their letter case, and the array syntax and trailing commas
// the list options rewrite), parses again, prints the same a second
// time, and RenderExpr leaves the code stream as it found it.
#include "expr_corpus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "ast/walk.h"
#include "expr_test_support.h"
#include "format/php/expr_printer.h"
#include "format/php/format_state.h"
#include "format/php/source_text.h"
#include "lexer/lexer.h"
#include "parse_for_test.h"
#include "php_corpus.h"
#include "php_tokens.h"

namespace phpq::format::php {
namespace {

using test::CollectExpressionStatements;
using test::CollectOutermost;
using test::ReadFile;

TEST(ExprCorpusTest, ExpressionsKeepTheirTokensAndPrintTheSameAgain) {
  const std::vector<std::string> paths = phpq::test::SortedPhpFiles(
      {"/usr/share/wordpress", "/usr/share/php/Symfony", "/usr/share/php/Composer"});
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  test::RunOnLargeStack([&] {
    const FormatOptions options = test::DefaultOptions();
    size_t expressions = 0, changed = 0, failures = 0;
    for (const std::string& path : paths) {
      auto parsed = phpq::test::ParseForTest(ReadFile(path));
      if (!parsed->errors.empty()) continue;
      const std::string& source = *parsed->text;
      std::vector<const ast::StmtExpression*> statements;
      CollectExpressionStatements(parsed->root, statements);
      FormatState state(source, "    ", options);
      for (const ast::StmtExpression* s : statements) {
        ++expressions;
        const std::string indent(LineIndentAt(source, s->Expr->GetPosition()->StartPos));
        state.CodeBuffer->Reset();
        state.CodeBuffer->Write("#before");
        const std::string printed = RenderExpr(state, source, s->Expr, indent);
        const std::string_view original = VerbatimText(source, s->Expr);
        const auto fail = [&](const std::string& what) {
          if (++failures <= 40) {
            ADD_FAILURE() << path << " at " << s->Expr->GetPosition()->StartLine << ": " << what
                          << "\nsource:\n"
                          << original << "\nprinted:\n"
                          << printed;
          }
        };
        if (state.CodeBuffer->Bytes() != "#before") {
          fail("RenderExpr changed the code stream");
          continue;
        }
        if (printed == original) continue;
        ++changed;
        if (test::PhpTokens(printed) != test::PhpTokens(original)) {
          fail("tokens differ");
          continue;
        }
        const std::string again_text = "\n" + indent + printed + ";";
        auto again = phpq::test::ParseForTest("<?php" + again_text);
        if (!again->errors.empty()) {
          fail("does not parse: " + phpq::test::ErrorText(*again));
          continue;
        }
        const ast::Node* expr = test::FirstExpression(again->root);
        FormatState second(*again->text, "    ", options);
        PrintExprIndented(second, *again->text, expr, indent);
        if (second.CodeBuffer->Bytes() != printed) {
          fail("prints differently again:\n" + second.CodeBuffer->String());
        }
      }
    }
    EXPECT_EQ(failures, 0u);
    EXPECT_GT(expressions, 10000u);
    std::printf("%zu expressions, %zu changed\n", expressions, changed);
  });
}

// Every file with its outermost expression statements printed parses with
// PHP's own parser.
TEST(ExprCorpusTest, FilesWithPrintedExpressionsParseWithPhp) {
  if (std::system("XDEBUG_MODE=off php -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "no php";
  const std::vector<std::string> paths = phpq::test::SortedPhpFiles(
      {"/usr/share/wordpress", "/usr/share/php/Symfony", "/usr/share/php/Composer"});
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  size_t written = 0;
  const std::string report =
      test::PhpReportOnPrintedFiles(paths, test::DefaultOptions(), "expr", &written);
  EXPECT_GT(written, 100u);
  EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace phpq::format::php
