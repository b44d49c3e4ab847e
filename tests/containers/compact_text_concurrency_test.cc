// Interning from many threads at once; run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "containers/compact_text.h"

namespace phpq::containers {
namespace {

TEST(CompactTextConcurrencyTest, EveryThreadGetsTheOneSharedCopy) {
  std::vector<std::string> texts;
  for (int i = 0; i < 500; ++i) texts.push_back("/srv/app/src/File" + std::to_string(i) + ".php");
  // All eight lists exist before any thread starts, and each thread appends only to its own, so
  // the recording needs no lock.
  std::vector<std::vector<const std::string*>> seen(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // Each thread starts 37 texts after the previous one and wraps around, so all 500 are met
        // once per thread, in shifted order.
        InternedText text = texts[(i + t * 37) % 500];
        seen[t].push_back(&text.str());
      }
    });
  }
  // The lists may be read only after every writer has finished.
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) {
    for (int i = 0; i < 500; ++i) {
      const std::string* p = seen[t][i];
      EXPECT_EQ(*p, texts[(i + t * 37) % 500]);
      EXPECT_EQ(p, &InternText(texts[(i + t * 37) % 500]));
    }
  }
}

}  // namespace
}  // namespace phpq::containers
