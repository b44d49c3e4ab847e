// Parsers on several threads at once share only the constant tables and the
// verbose-text switch: each thread's trees and error texts are exactly those
// of a single-threaded run. Run under ThreadSanitizer in CI.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "parse_helpers.h"

namespace phpq::parser {
namespace {

TEST(ParserConcurrencyTest, ThreadsParseIndependently) {
  std::vector<std::string> texts;
  for (const char* dir : {"statements", "declarations"}) {
    for (const std::string& name : testing::GoldenFixtures(dir)) {
      texts.push_back(
          testing::ReadFile(std::string(PHPQ_PARSER_TESTDATA) + "/" + dir + "/" + name + ".php"));
    }
  }
  ASSERT_FALSE(texts.empty());
  std::vector<std::string> expected;
  {
    testing::TestParser t;
    for (const std::string& text : texts) {
      t.Parse(text);
      expected.push_back(t.Dump() + t.ErrorText());
    }
  }
  constexpr int kThreads = 4;
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      testing::TestParser t;
      for (int round = 0; round < 5; ++round) {
        for (const std::string& text : texts) {
          // Alternate the pool modes so both are exercised side by side.
          t.Parse(text, 85, (round + i) % 2 == 1);
          if (round == 4) got[i].push_back(t.Dump() + t.ErrorText());
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(got[i], expected) << "thread " << i;
}

}  // namespace
}  // namespace phpq::parser
