// The guard collectors over every file of real code bases, as Debian
// packages them: nothing may crash, and every result is a node of its kind
// inside its file. Prints the counts of each kind per code base. Skipped
// when no code base is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ast/nodes.h"
#include "folded_word_starts.h"
#include "infer/guards_common.h"
#include "infer/guards_function.h"
#include "infer/guards_member.h"
#include "parsecache/parse_text.h"
#include "php_corpus.h"

namespace phpq::infer {
namespace {

namespace fs = std::filesystem;

TEST(GuardsCorpusTest, RealCodeBases) {
  size_t files = 0;
  for (const char* dir : test::kCorpusFolders) {
    if (!fs::exists(dir)) continue;
    size_t counts[3] = {0, 0, 0};
    files += test::ForEachPhpFile(dir, [&](const fs::path& path, const std::string& text) {
      const int32_t size = static_cast<int32_t>(text.size());
      // The word finder the told walks skip by agrees with a plain search.
      constexpr std::string_view kWords[] = {
          "isset", "empty", "unset", "??", "method_exists", "property_exists", "function_exists"};
      std::vector<int32_t> starts;
      guards::WordSpans spans(text, kWords, &starts);
      if (spans.None() || !starts.empty()) {  // else the text holds every word everywhere
        EXPECT_EQ(starts, testing::FoldedWordStarts(text, kWords)) << path;
      }
      auto file = parsecache::ParseText(text);
      GuardedNodes sets[3];
      CollectFunctionGuards(file->root, &sets[0]);
      CollectMemberGuards(file->root, &sets[1], &sets[2]);
      const ast::NodeType kinds[3] = {ast::NodeType::ExprFunctionCall,
                                      ast::NodeType::ExprMethodCall,
                                      ast::NodeType::ExprPropertyFetch};
      // Told the text, the walks skip subtrees and find the same, in order.
      GuardedNodes told[3];
      CollectFunctionGuards(file->root, &told[0], text);
      CollectMemberGuards(file->root, &told[1], &told[2], text);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(told[k].InOrder(), sets[k].InOrder()) << path;
        counts[k] += sets[k].size();
        for (const ast::Node* n : sets[k].InOrder()) {
          EXPECT_EQ(n->node_type, kinds[k]) << path;
          EXPECT_TRUE(n->Position.StartPos >= 0 && n->Position.EndPos <= size) << path;
        }
      }
    });
    std::printf("%s: function %zu, method %zu, property %zu\n", dir, counts[0], counts[1],
                counts[2]);
  }
  if (files == 0) GTEST_SKIP() << "no code base installed";
}

}  // namespace
}  // namespace phpq::infer
