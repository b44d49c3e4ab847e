/*
 * Splices freshly printed expressions into PHP files and collects what the php command has to say
 * about the results. PhpReportOnPrintedFiles reads a path with ReadFile, takes the replaceable
 * statements from CollectOutermost, and rebuilds the text from untouched stretches of source and
 * RenderExpr output. The changed files, the list that pairs them with their origins and the
 * checking script share one temporary folder, which lives until PHP has finished.
 * CollectExpressionStatements gathers nested statements too, for callers that print them one at a
 * time.
 */
#pragma once

// What the expression corpus tests share: the statements to print, and
// PHP's own parser over files whose expression statements were printed anew.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "ast/walk.h"
#include "expr_test_support.h"
#include "format/php/expr_printer.h"
#include "format/php/format_state.h"
#include "format/php/source_text.h"
#include "parse_for_test.h"

namespace phpq::format::php::test {

// Binary mode hands over the bytes as stored, carriage returns included. A path that cannot be
// opened gives an empty string.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The expression statements that no other one holds.
inline void CollectOutermost(const ast::Node* n, std::vector<const ast::StmtExpression*>& out) {
  if (n == nullptr) return;
  if (const auto* s = ast::As<ast::StmtExpression>(n)) {
    // Stops at a match, so `$f = function () { g(); };` gives one entry, whose replacement already
    // holds the inner call. A statement whose expression has no position cannot be spliced; its
    // children are searched instead.
    if (s->Expr != nullptr && s->Expr->GetPosition() != nullptr) {
      out.push_back(s);
      return;
    }
  }
  ast::ForEachChild(n, [&](ast::Node* c) { CollectOutermost(c, out); });
}

// Walks on below a statement it took: the closure assignment above gives two entries here, the
// outer one first. Their ranges overlap, so they do not suit splicing into one text.
inline void CollectExpressionStatements(const ast::Node* n,
                                        std::vector<const ast::StmtExpression*>& out) {
  if (n == nullptr) return;
  if (const auto* s = ast::As<ast::StmtExpression>(n)) {
    if (s->Expr != nullptr && s->Expr->GetPosition() != nullptr) out.push_back(s);
  }
  ast::ForEachChild(n, [&](ast::Node* c) { CollectExpressionStatements(c, out); });
}

// Each of `paths` that parses, with its outermost expression statements
// printed anew under `options`, written to a folder of its own when that
// changed it, and handed to PHP's parser (token_get_all with TOKEN_PARSE):
// what PHP reports, one line per failing file; `written` counts the files.
inline std::string PhpReportOnPrintedFiles(const std::vector<std::string>& paths,
                                           const FormatOptions& options, const std::string& tag,
                                           size_t* written) {
  // Tag and process id keep apart the folders of test programs that run side by side.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("phpq-" + tag + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string list = (dir / "list").string(), script = (dir / "check.php").string();
  *written = 0;
  RunOnLargeStack([&] {
    std::ofstream l(list);
    for (const std::string& path : paths) {
      auto parsed = phpq::test::ParseForTest(ReadFile(path));
      if (!parsed->errors.empty()) continue;
      const std::string& source = *parsed->text;
      std::vector<const ast::StmtExpression*> statements;
      CollectOutermost(parsed->root, statements);
      FormatState state(source, "    ", options);
      std::string out;
      int64_t cursor = 0;
      bool changed = false;
      for (const ast::StmtExpression* s : statements) {
        const ast::Position* p = s->Expr->GetPosition();
        // A start before the cursor would make the length below negative, which the cast turns
        // into a huge count.
        if (p->StartPos < cursor) continue;
        const std::string indent(LineIndentAt(source, p->StartPos));
        const std::string printed = RenderExpr(state, source, s->Expr, indent);
        // The cursor stays put, so the original expression goes out with the next stretch of
        // source.
        if (printed.empty()) continue;
        // For "<?php $a+$b;" the expression spans 6 to 11: "<?php " is copied, "$a + $b" added,
        // the cursor set to 11, and the tail ";" follows after the loop.
        out.append(source, static_cast<size_t>(cursor), static_cast<size_t>(p->StartPos - cursor));
        out += printed;
        cursor = p->EndPos;
        changed = changed || printed != NodeSource(source, s->Expr);
      }
      if (!changed) continue;
      out.append(source, static_cast<size_t>(cursor));
      const std::string target = (dir / (std::to_string((*written)++) + ".php")).string();
      std::ofstream(target, std::ios::binary) << out;
      l << target << "\t" << path << "\n";
    }
  });
  {
    std::ofstream php(script);
    php << "<?php\nforeach (file($argv[1], FILE_IGNORE_NEW_LINES) as $line) {\n"
           "  [$file, $from] = explode(\"\\t\", $line);\n"
           "  try { token_get_all(file_get_contents($file), TOKEN_PARSE); }\n"
           "  catch (\\Throwable $e) { echo $from, ': ', $e->getMessage(), \"\\n\"; }\n"
           "}\n";
  }
  // With 2>&1 PHP's own warnings land in the report as well, so they count as findings.
  const std::string command = "XDEBUG_MODE=off php -d short_open_tag=0 -d memory_limit=1G '" +
                              script + "' '" + list + "' 2>&1";
  std::string report;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) report.append(buffer, n);
    // The script catches parse errors, so those still exit with 0; another status means that php
    // itself did not run through.
    EXPECT_EQ(::pclose(pipe), 0);
  }
  std::filesystem::remove_all(dir);
  return report;
}

}  // namespace phpq::format::php::test
