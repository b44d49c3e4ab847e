// Interning keys from many threads at once; run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "containers/key_text.h"

namespace phpq::containers {
namespace {

TEST(KeyTextConcurrencyTest, EveryThreadGetsTheOneSharedCopy) {
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) texts.push_back("app\\module" + std::to_string(i) + "\\thing");
  std::vector<std::vector<const char*>> seen(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3000; ++i) seen[t].push_back(KeyText(texts[(i + t * 37) % 3000]).data());
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) {
    for (int i = 0; i < 3000; ++i) {
      const std::string& text = texts[(i + t * 37) % 3000];
      ASSERT_EQ(seen[t][i], KeyText(text).data());
      ASSERT_EQ(KeyText(text), text);
    }
  }
}

}  // namespace
}  // namespace phpq::containers
