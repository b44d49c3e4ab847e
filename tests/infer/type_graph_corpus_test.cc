// Type graphs of every file of real code bases, as Debian packages them:
// nothing may crash, every vertex and binding lies in its file, and every
// function-like answers its return types. Skipped when no code base is
// installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ast/nodes.h"
#include "infer/infer_context.h"
#include "infer/subtree_walk.h"
#include "parsecache/parse_text.h"
#include "php_corpus.h"

namespace phpq::infer {
namespace {

namespace fs = std::filesystem;

TEST(TypeGraphCorpusTest, RealCodeBases) {
  size_t files = 0;
  for (const char* dir : test::kCorpusFolders) {
    files += test::ForEachPhpFile(dir, [](const fs::path& path, const std::string& text) {
      const int32_t size = static_cast<int32_t>(text.size());
      auto file = parsecache::ParseText(text);
      for (bool lean : {false, true}) {
        auto graph = BuildTypeGraph(path.string(), file->root, nullptr, lean);
        for (const TypeVertex& v : graph->Vertices())
          ASSERT_TRUE(v.Start <= v.End && v.End <= size && v.type) << path;
        for (const VarBinding& b : graph->VarBindings())
          ASSERT_TRUE(b.Pos >= 0 && b.Pos <= size && !b.Name.empty()) << path;
        internal::WalkPreOrder(file->root, [&](const ast::Node* n) {
          if (n->node_type == ast::NodeType::StmtFunction ||
              n->node_type == ast::NodeType::StmtClassMethod)
            for (const Type& t : graph->ReturnTypesOf(n).Types) EXPECT_TRUE(t) << path;
          return true;
        });
      }
    });
  }
  if (files == 0) GTEST_SKIP() << "no code base installed";
}

}  // namespace
}  // namespace phpq::infer
