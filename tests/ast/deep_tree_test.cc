// Deep trees on the threads that run parses and analyses. Those threads get a
// 64 MiB stack; a walk that recurses through ForEachChild, the way analyses
// descend, must get through a 100 000-level chain on such a thread, and the
// layouts and walks must be usable from several threads at once.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ast/arena.h"
#include "ast/default_visitor.h"
#include "ast/nodes.h"
#include "ast/traversal.h"
#include "ast/tree_printer.h"
#include "ast/walk.h"

namespace phpq::ast {
namespace {

// ASan builds take about four times the stack per level (a recursive
// ForEachChildWithPrevious walk: some 270 bytes a level in release, 1 KiB
// under ASan), so they get a proportionally larger stack.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kAnalysisStack = size_t{256} << 20;
#else
constexpr size_t kAnalysisStack = size_t{64} << 20;
#endif
constexpr int kDepth = 100000;

// Runs fn on a new thread with a stack of `stack_bytes` and waits for it.
void RunOnThreadWithStack(size_t stack_bytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, stack_bytes), 0);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn)), 0);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

// $v . $v . ... . $v with kDepth operators: a left-nested chain of
// ExprBinaryConcat, each with a variable on its right.
Node* BuildConcatChain(NodeArena& a) {
  Node* n = a.NewExprVariable({1, 1, 0, 2}, nullptr, nullptr, nullptr, nullptr);
  for (int i = 0; i < kDepth; ++i) {
    Node* right = a.NewExprVariable({1, 1, 0, 2}, nullptr, nullptr, nullptr, nullptr);
    n = a.NewExprBinaryConcat({1, 1, 0, 2}, n, nullptr, right);
  }
  return n;
}

size_t CountRecursively(Node* n) {
  size_t count = 1;
  ForEachChild(n, [&](Node* c) { count += CountRecursively(c); });
  return count;
}

// The inspections' pattern: descend from the visit function and record
// each child's previous sibling.
void PairsRecursively(Node* n, size_t& pairs) {
  ForEachChildWithPrevious(
      n, [&](Node* c) { PairsRecursively(c, pairs); }, [&](Node*, Node*) { ++pairs; });
}

TEST(DeepTreeTest, RecursiveWalksAndPrintingOfA100000LevelChainFitTheAnalysisStack) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer keeps a call stack of its own per thread that is far
  // shorter than 100 000 levels; this test is about stack depth, not races.
  GTEST_SKIP() << "too deep for ThreadSanitizer's own call stack";
#endif
  NodeArena a;
  Node* root = BuildConcatChain(a);
  size_t count = 0, pairs = 0;
  std::string dump;
  RunOnThreadWithStack(kAnalysisStack, [&] {
    count = CountRecursively(root);
    PairsRecursively(root, pairs);
    dump = DumpTree(root);
  });
  EXPECT_EQ(count, 2u * kDepth + 1);
  EXPECT_EQ(pairs, static_cast<size_t>(kDepth));  // one per concatenation
  size_t lines = 0;
  for (char c : dump) lines += c == '\n';
  EXPECT_EQ(lines, 2u * kDepth + 1);
}

// The walker and NodePathAt keep their own stacks: the chain needs no more
// than the test thread's ordinary stack.
TEST(DeepTreeTest, IterativeWalkAndNodePathOfA100000LevelChain) {
  NodeArena a;
  Node* root = BuildConcatChain(a);
  size_t enters = 0, leaves = 0, deepest = 0;
  Walk(
      root,
      [&](WalkPath path) {
        ++enters;
        deepest = std::max(deepest, path.size());
        return WalkControl::kContinue;
      },
      [&](WalkPath) { ++leaves; });
  EXPECT_EQ(enters, 2u * kDepth + 1);
  EXPECT_EQ(leaves, enters);
  EXPECT_EQ(deepest, static_cast<size_t>(kDepth) + 1);
  std::vector<const Node*> chain = NodePathAt(root, 1);
  ASSERT_EQ(chain.size(), static_cast<size_t>(kDepth) + 1);
  EXPECT_EQ(chain.front(), root);
  EXPECT_EQ(chain.back()->node_type, NodeType::ExprVariable);
}

TEST(DeepTreeTest, ThreadsWalkOneTreeAtOnce) {
  NodeArena a;
  std::vector<Node*> stmts;
  for (int i = 0; i < 200; ++i) {
    Node* v = a.NewExprVariable({1, 1, 0, 2}, nullptr, nullptr, nullptr, nullptr);
    Node* e = a.NewExprBinaryPlus({1, 1, 0, 5}, v, nullptr, a.NewExprVariable());
    stmts.push_back(a.NewStmtExpression({1, 1, 0, 6}, e, nullptr));
  }
  NodeList list{};
  for (Node* s : stmts) list = a.AppendNode(list, s);
  Node* root = a.NewRoot({1, 1, 0, 6}, list, nullptr);
  const std::string want = DumpTree(root);

  std::vector<size_t> counts(4);
  std::vector<std::string> dumps(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < counts.size(); ++t) {
    threads.emplace_back([&, t] {
      counts[t] = CountRecursively(root);
      dumps[t] = DumpTree(root);
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t t = 0; t < counts.size(); ++t) {
    EXPECT_EQ(counts[t], 1u + 200u * 4u);
    EXPECT_EQ(dumps[t], want);
  }
}

// Nesting past the limit is told to the walker and not entered, so a tree
// of any depth is walked within the stack.
class DepthProbe : public DefaultVisitor<DepthProbe> {
 public:
  explicit DepthProbe(int limit) : DefaultVisitor(limit) {}
  void TooDeep(const Node*) { ++too_deep; }
  void VisitExprVariable(const ExprVariable*) { ++variables; }
  int too_deep = 0, variables = 0;
};

TEST(DeepTreeTest, DefaultVisitorDepthLimitEndsTheDescent) {
  RunOnThreadWithStack(kAnalysisStack, [] {
    NodeArena a;
    Node* n = a.NewExprVariable();
    for (int i = 0; i < 100000; ++i) n = a.NewExprBooleanNot({1, 1, 0, 1}, nullptr, n);
    DepthProbe probe(kDefaultVisitDepth);
    probe.Visit(n);
    EXPECT_EQ(probe.too_deep, 1);
    EXPECT_EQ(probe.variables, 0);
    DepthProbe shallow(3);
    shallow.Visit(a.NewExprBooleanNot(
        {1, 1, 0, 1}, nullptr, a.NewExprBooleanNot({1, 1, 0, 1}, nullptr, a.NewExprVariable())));
    EXPECT_EQ(shallow.too_deep, 0);
    EXPECT_EQ(shallow.variables, 1);
  });
}

}  // namespace
}  // namespace phpq::ast
