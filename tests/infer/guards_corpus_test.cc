// The guard collectors over every file of real code bases, as Debian
// packages them: nothing may crash, and every result is a node of its kind
// inside its file. Prints the counts of each kind per code base. Skipped
// when no code base is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ast/nodes.h"
#include "infer/guards_function.h"
#include "infer/guards_member.h"
#include "parsecache/parse_text.h"

namespace phpq::infer {
namespace {

namespace fs = std::filesystem;

TEST(GuardsCorpusTest, RealCodeBases) {
  const char* dirs[] = {"/usr/share/wordpress", "/usr/share/php/Illuminate",
                        "/usr/share/php/Symfony"};
  size_t files = 0;
  for (const char* dir : dirs) {
    if (!fs::exists(dir)) continue;
    size_t counts[3] = {0, 0, 0};
    for (const auto& e :
         fs::recursive_directory_iterator(dir, fs::directory_options::follow_directory_symlink)) {
      if (!e.is_regular_file() || e.path().extension() != ".php") continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      const int32_t size = static_cast<int32_t>(text.str().size());
      auto file = parsecache::ParseText(text.str());
      GuardedNodes sets[3];
      CollectFunctionGuards(file->root, &sets[0]);
      CollectMemberGuards(file->root, &sets[1], &sets[2]);
      const ast::NodeType kinds[3] = {ast::NodeType::ExprFunctionCall,
                                      ast::NodeType::ExprMethodCall,
                                      ast::NodeType::ExprPropertyFetch};
      for (int k = 0; k < 3; ++k) {
        counts[k] += sets[k].size();
        for (const ast::Node* n : sets[k].InOrder()) {
          EXPECT_EQ(n->node_type, kinds[k]) << e.path();
          EXPECT_TRUE(n->Position.StartPos >= 0 && n->Position.EndPos <= size) << e.path();
        }
      }
      ++files;
    }
    std::printf("%s: function %zu, method %zu, property %zu\n", dir, counts[0], counts[1],
                counts[2]);
  }
  if (files == 0) GTEST_SKIP() << "no code base installed";
}

}  // namespace
}  // namespace phpq::infer
