// The shortcuts the run takes from a file's text over every file of real
// code bases: each must give exactly what the full walk gives. Skipped when
// no code base is installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "ast/walk.h"
#include "infer/guards_function.h"
#include "inspect/run.h"
#include "inspect/views.h"
#include "parsecache/parse_text.h"
#include "php_corpus.h"

namespace phpq::inspect {
namespace {

namespace fs = std::filesystem;

std::vector<const ast::Node*> Order(const infer::GuardedNodes& set) { return set.InOrder(); }

// Walks the whole tree and gives the answer the text shortcut is measured against. Once a match is
// found, the remaining children are still visited but no longer descended into.
bool HasByRefForeach(const ast::Node* node) {
  if (node == nullptr) return false;
  if (const auto* f = ast::As<ast::StmtForeach>(node); f != nullptr && f->AmpersandToken) {
    return true;
  }
  bool found = false;
  ast::ForEachChild(node, [&](ast::Node* c) { found = found || HasByRefForeach(c); });
  return found;
}

// Every answer of a flow analysis, as text.
std::string Answers(FlowAnalysis& flow) {
  // The bars keep the lists apart, so a name that moves from one list to another changes the text
  // even if its position is the same.
  std::string out;
  auto add = [&](std::string_view name, const ast::Position& p) {
    out += std::string(name) + "@" + std::to_string(p.StartPos) + "-" + std::to_string(p.EndPos);
    out += ' ';
  };
  for (const auto& f : flow.UndefinedInFunctions()) add(f.Name, f.Pos);
  out += '|';
  for (const auto& f : flow.UndefinedAtTopLevel()) add(f.Name, f.Pos);
  out += '|';
  for (const auto& f : flow.MaybeUndefined()) add(f.Name, f.Pos);
  out += '|';
  for (const auto& f : flow.UnusedVariables()) add(f.Name, f.Pos);
  out += '|';
  for (const auto& f : flow.UnusedParameters({})) add(f.Name, f.Pos);
  out += '|';
  for (const auto& f : flow.GlobalStatementVariables()) add(f.Name, f.Pos);
  return out;
}

TEST(PrepassCorpusTest, TextShortcutsMatchFullWalks) {
  auto flow_view = NewInferFlowView();
  size_t files = 0;
  for (const char* dir : test::kCorpusFolders) {
    if (!fs::exists(dir)) continue;
    files += test::ForEachPhpFile(dir, [&](const fs::path& path, const std::string& text) {
      auto file = parsecache::ParseText(text);
      {
        infer::GuardedNodes full, skipping;
        // Both calls walk the same tree and differ only in the text argument, so any difference in
        // the nodes or their order comes from the shortcut.
        infer::CollectFunctionGuards(file->root, &full);
        infer::CollectFunctionGuards(file->root, &skipping, text);
        EXPECT_EQ(Order(full), Order(skipping)) << path;
      }
      // The check runs one way only: a "no" from the text must mean that the tree has no
      // by-reference foreach, while a "yes" promises nothing.
      if (!MayHoldByRefForeach(text)) {
        EXPECT_FALSE(HasByRefForeach(file->root)) << path;
      }
      std::string full_answers, skipping_answers;
      {
        // The empty text gives the analysis nothing to take a shortcut from, which makes this the
        // reference result.
        auto flow = flow_view->Build(file->root, infer::IsExitExpr, "");
        full_answers = Answers(*flow);
      }
      {
        auto flow = flow_view->Build(file->root, infer::IsExitExpr, text);
        skipping_answers = Answers(*flow);
      }
      EXPECT_EQ(full_answers, skipping_answers) << path;
    });
  }
  // One installed folder with files is enough for the test to count; it is skipped only when no
  // file was visited at all.
  if (files == 0) GTEST_SKIP() << "no code base installed";
}

}  // namespace
}  // namespace phpq::inspect
