// Interning and lowering from many threads while the tables grow; run under
// ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "types/intern.h"

namespace phpq::types {
namespace {

// Every thread walks the same texts its own way, so each is first stored by
// one thread while others look it up, and the tables grow meanwhile.
TEST(InternConcurrencyTest, OneCopyAndTheRightLowerFormWhileTablesGrow) {
  constexpr int kTexts = 120000;
  constexpr int kThreads = 8;
  constexpr int64_t kSteps[kThreads] = {1, 7, 11, 13, 17, 19, 23, 29};  // prime to kTexts
  std::vector<std::string> texts;
  texts.reserve(kTexts);
  for (int i = 0; i < kTexts; ++i) {
    texts.push_back((i % 2 ? "App\\Model" : "app\\model") + std::to_string(i));
  }
  struct Seen {
    const char* bytes = nullptr;
    const char* lower = nullptr;
  };
  std::vector<std::vector<Seen>> seen(kThreads, std::vector<Seen>(kTexts));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kTexts; ++k) {
        const int i = static_cast<int>((k * kSteps[t] + t * 4001) % kTexts);
        const std::string_view lower = InternLower(texts[i], false);
        seen[t][i] = {InternBytes(texts[i]).data(),
                      lower == LowerText(texts[i]) ? lower.data() : nullptr};
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kTexts; ++i) {
    const std::string_view bytes = InternBytes(texts[i]);
    const std::string_view lower = InternLower(texts[i], false);
    ASSERT_EQ(bytes, texts[i]);
    ASSERT_NE(bytes.data(), texts[i].data());
    ASSERT_EQ(lower, LowerText(texts[i]));
    ASSERT_NE(lower.data(), texts[i].data());
    for (int t = 0; t < kThreads; ++t) {
      ASSERT_EQ(seen[t][i].bytes, bytes.data()) << texts[i];
      ASSERT_EQ(seen[t][i].lower, lower.data()) << texts[i];
    }
  }
}

}  // namespace
}  // namespace phpq::types
