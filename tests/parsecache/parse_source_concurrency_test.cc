/*
 * Runs the real parser from sixteen threads, first directly and then through ParseCache, and
 * compares printed trees. Trees made while other parses run must equal those made on their own,
 * and must stay whole after the parser has gone on to other text.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ast/tree_printer.h"
#include "fake_parse.h"
#include "parsecache/parse_cache.h"
#include "parsecache/parse_source.h"

namespace phpq::parsecache {
namespace {

constexpr int kThreads = 16;

// The index appears in the namespace, class and function names, so a tree that got mixed up with
// another one prints differently.
std::string Source(int i) {
  return "<?php\nnamespace N" + std::to_string(i) + ";\nclass C" + std::to_string(i) +
         " { public function m(int $a): int { return $a; } }\nfunction f" + std::to_string(i) +
         "() { if (1) { echo 'x'; } }\n";
}

TEST(ParseSourceConcurrency, PooledParsesFromManyThreadsKeepTheirTrees) {
  constexpr int kRounds = 20;
  std::vector<std::string> expected;
  for (int i = 0; i < kThreads; ++i) {
    // The expected trees are printed before any worker starts, so no other parse can disturb them.
    expected.push_back(ast::DumpTree(ParseText(Source(i))->root));
  }
  std::vector<int> bad(kThreads, 0);
  std::barrier start(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        std::vector<ParsedFilePtr> kept;
        for (int r = 0; r < kRounds; ++r) {
          int i = (t + r) % kThreads;
          kept.push_back(ParseText(Source(i), ParseOptions{.mode = ParseMode::kPooled}));
          // Parses another text between the kept ones, so that any parser memory reused too early
          // would damage a tree in kept.
          WithParsed(Source(t), 0, [](const ast::Node*, const std::vector<SyntaxError>&) {});
        }
        // Trees are compared only after all rounds, when the oldest has outlived 39 later parses
        // on its thread.
        for (int r = 0; r < kRounds; ++r) {
          // Each thread writes its own element, so no lock is needed.
          if (ast::DumpTree(kept[r]->root) != expected[(t + r) % kThreads]) ++bad[t];
        }
      });
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[t], 0) << t;
}

TEST(ParseSourceConcurrency, SixteenThreadsGetOneSharedRealParsePerFile) {
  auto dir = testing::TempDir("realconc");
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) {
    paths.push_back((dir / (std::to_string(i) + ".php")).string());
    testing::WriteFile(paths.back(), Source(i));
  }
  ParseCache cache;
  std::vector<std::vector<ParsedFilePtr>> got(kThreads, std::vector<ParsedFilePtr>(paths.size()));
  std::barrier start(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ReusableParser own(true);
        // Done before the barrier so that the setup does not spread out the calls that should
        // meet.
        own.Prepare();
        start.arrive_and_wait();
        for (size_t i = 0; i < paths.size(); ++i) {
          size_t f = (t + i) % paths.size();
          // Odd threads use the parsers of the cache and even ones bring their own. Whichever
          // parses first, all must get its result.
          auto r = t % 2 ? cache.GetParse(paths[f], 0) : cache.GetParseWith(paths[f], 0, own);
          if (r) got[t][f] = *r;
        }
      });
    }
  }
  for (size_t f = 0; f < paths.size(); ++f) {
    ASSERT_NE(got[0][f], nullptr);
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(got[t][f], got[0][f]);
    // The threads and their own parsers are gone by now, so a shared tree must not depend on the
    // parser that built it.
    EXPECT_EQ(ast::DumpTree(got[0][f]->root), ast::DumpTree(ParseText(Source(f))->root));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace phpq::parsecache
