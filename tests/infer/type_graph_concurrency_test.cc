/*
 * Runs sixteen threads over one hand-filled type graph and counts wrong answers. The lists are
 * filled first and only read after that, while the return-type cache fills during the queries.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ast/nodes.h"
#include "infer/subtree_walk.h"
#include "infer/type_graph.h"
#include "parse_helpers.h"
#include "types/type_text.h"

namespace phpq::infer {
namespace {

Type T(std::string_view text) { return types::ParseTypeText(text); }

// Many threads query one graph, return types included, while the cache
// fills.
TEST(TypeGraphConcurrencyTest, SixteenReaders) {
  std::string code;
  for (int i = 0; i < 40; ++i)
    code += "function f" + std::to_string(i) + "($a) { $x = 1; return $x; }\n";
  auto p = testing::Parse(code);
  auto graph = std::make_shared<TypeGraph>(64, 64);
  std::vector<const ast::Node*> functions;
  internal::WalkPreOrder(p.root(), [&](const ast::Node* n) {
    if (n->node_type == ast::NodeType::StmtFunction) functions.push_back(n);
    if (n->node_type == ast::NodeType::ExprVariable) {
      graph->MutableVertices().push_back({n->Position.StartPos, n->Position.EndPos, T("int")});
      graph->MutableBindings().push_back({"x", n->Position.StartPos, T("int")});
    }
    return true;
  });
  std::shared_ptr<const TypeGraph> g = graph;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (size_t i = 0; i < functions.size(); ++i) {
          // Thread t starts at function t and wraps around, so the threads first ask about
          // different functions and later meet entries that others have cached.
          const ast::Node* fn = functions[(i + t) % functions.size()];
          if (g->ReturnTypesOf(fn).Types.size() != 1) ++wrong;
          if (!g->VarTypeAtEx("x", fn->Position.EndPos - 3).found) ++wrong;
        }
      }
    });
  }
  // The threads hold references to these locals, and the total is final only once all have ended.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace phpq::infer
