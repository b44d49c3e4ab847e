// The list printers over WordPress, Symfony and Composer under three option
// sets (the defaults; every list "auto" with short arrays and added trailing
// commas; every list on one line with long arrays and trailing commas
// removed): every expression statement's expression keeps its PHP tokens
// (white space, the array syntax and commas before a closing bracket
// aside), prints the same a second time, and every file with its printed
// expressions parses with PHP.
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
#include "expr_corpus.h"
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

// Whether the node holds a ternary written on one line.
bool HasOneLineTernary(std::string_view source, const ast::Node* n) {
  if (n == nullptr) return false;
  if (ast::As<ast::ExprTernary>(n) != nullptr &&
      NodeSource(source, n).find('\n') == std::string_view::npos) {
    return true;
  }
  bool found = false;
  ast::ForEachChild(const_cast<ast::Node*>(n),
                    [&](ast::Node* c) { found = found || HasOneLineTernary(source, c); });
  return found;
}

struct OptionSet {
  const char* name;
  FormatOptions (*make)();
};

FormatOptions Defaults() { return test::DefaultOptions(); }

FormatOptions AllAuto() {
  FormatOptions o = test::DefaultOptions();
  o.arrays = o.arguments = o.parameters = o.matchArms = "auto";
  o.shortArraySyntax = "force-short";
  o.trailingCommaMultilineArrays = o.trailingCommaMultilineArgs = "add";
  return o;
}

FormatOptions AllSingleLong() {
  FormatOptions o = test::DefaultOptions();
  o.arrays = o.arguments = o.parameters = o.matchArms = "force-single-line";
  o.shortArraySyntax = "force-long";
  o.trailingCommaMultilineArrays = o.trailingCommaMultilineArgs = "remove";
  return o;
}

const OptionSet kSets[] = {
    {"defaults", Defaults}, {"auto", AllAuto}, {"single_long", AllSingleLong}};

class ListsCorpusTest : public ::testing::TestWithParam<OptionSet> {};

TEST_P(ListsCorpusTest, ExpressionsKeepTheirTokensAndPrintTheSameAgain) {
  const std::vector<std::string> paths = phpq::test::SortedPhpFiles(
      {"/usr/share/wordpress", "/usr/share/php/Symfony", "/usr/share/php/Composer"});
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  test::RunOnLargeStack([&] {
    const FormatOptions options = GetParam().make();
    size_t expressions = 0, changed = 0, failures = 0, ternary_rebroken = 0;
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
          // A ternary breaks only at line feeds next to "?" and ":", so one
          // whose list this set expands stays on its line: counted apart,
          // and there must be none.
          if (HasOneLineTernary(source, s->Expr) && printed.find('\n') != std::string::npos) {
            ++ternary_rebroken;
            continue;
          }
          fail("prints differently again:\n" + second.CodeBuffer->String());
        }
      }
    }
    EXPECT_EQ(failures, 0u);
    EXPECT_GT(expressions, 10000u);
    std::printf("%s: %zu expressions, %zu changed, %zu ternaries broken again\n", GetParam().name,
                expressions, changed, ternary_rebroken);
    EXPECT_EQ(ternary_rebroken, 0u);
  });
}

// Every file with its outermost expression statements printed parses with
// PHP's own parser.
TEST_P(ListsCorpusTest, FilesWithPrintedExpressionsParseWithPhp) {
  if (std::system("XDEBUG_MODE=off php -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "no php";
  const std::vector<std::string> paths = phpq::test::SortedPhpFiles(
      {"/usr/share/wordpress", "/usr/share/php/Symfony", "/usr/share/php/Composer"});
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  size_t written = 0;
  const std::string report = test::PhpReportOnPrintedFiles(
      paths, GetParam().make(), "lists-" + std::string(GetParam().name), &written);
  EXPECT_GT(written, 100u);
  EXPECT_EQ(report, "");
}

INSTANTIATE_TEST_SUITE_P(Sets, ListsCorpusTest, ::testing::ValuesIn(kSets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace phpq::format::php
