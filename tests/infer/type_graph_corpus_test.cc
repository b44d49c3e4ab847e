// Type graphs of every file of real code bases, as Debian packages them:
// nothing may crash, every vertex and binding lies in its file, and every
// function-like answers its return types. Skipped when no code base is
// installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ast/nodes.h"
#include "infer/infer_context.h"
#include "infer/subtree_walk.h"
#include "parsecache/parse_text.h"

namespace phpq::infer {
namespace {

namespace fs = std::filesystem;

TEST(TypeGraphCorpusTest, RealCodeBases) {
  const char* dirs[] = {"/usr/share/wordpress", "/usr/share/php/Illuminate",
                        "/usr/share/php/Symfony"};
  size_t files = 0;
  for (const char* dir : dirs) {
    if (!fs::exists(dir)) continue;
    for (const auto& e :
         fs::recursive_directory_iterator(dir, fs::directory_options::follow_directory_symlink)) {
      if (!e.is_regular_file() || e.path().extension() != ".php") continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      const int32_t size = static_cast<int32_t>(text.str().size());
      auto file = parsecache::ParseText(text.str());
      for (bool lean : {false, true}) {
        auto graph = BuildTypeGraph(e.path().string(), file->root, nullptr, lean);
        for (const TypeVertex& v : graph->Vertices())
          ASSERT_TRUE(v.Start <= v.End && v.End <= size && v.type) << e.path();
        for (const VarBinding& b : graph->VarBindings())
          ASSERT_TRUE(b.Pos >= 0 && b.Pos <= size && !b.Name.empty()) << e.path();
        internal::WalkPreOrder(file->root, [&](const ast::Node* n) {
          if (n->node_type == ast::NodeType::StmtFunction ||
              n->node_type == ast::NodeType::StmtClassMethod)
            for (const Type& t : graph->ReturnTypesOf(n).Types) EXPECT_TRUE(t) << e.path();
          return true;
        });
      }
      ++files;
    }
  }
  if (files == 0) GTEST_SKIP() << "no code base installed";
}

}  // namespace
}  // namespace phpq::infer
