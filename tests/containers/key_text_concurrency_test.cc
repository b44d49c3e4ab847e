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

// Enough new keys that every shard's table grows several times while the
// other threads look keys up in it: each text still has one copy, and every
// lookup finds it.
TEST(KeyTextConcurrencyTest, KeysStayOneWhileTablesGrow) {
  constexpr int kKeys = 200000;
  constexpr int kThreads = 8;
  // Prime to the key count: each thread meets every key once.
  constexpr int64_t kSteps[kThreads] = {1, 3, 7, 9, 11, 13, 17, 19};
  std::vector<std::string> texts;
  texts.reserve(kKeys);
  for (int i = 0; i < kKeys; ++i) texts.push_back("grow\\n" + std::to_string(i) + "::m");
  std::vector<std::vector<const char*>> seen(kThreads, std::vector<const char*>(kKeys));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread goes its own way through the keys, and asks twice.
      for (int k = 0; k < kKeys; ++k) {
        const int64_t step = kSteps[t];
        const int i = static_cast<int>((k * step + t * 7919) % kKeys);
        const char* first = KeyText(texts[i]).data();
        if (KeyText(texts[i]).data() != first) first = nullptr;
        seen[t][i] = first;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kKeys; ++i) {
    const KeyText key(texts[i]);
    ASSERT_EQ(key, texts[i]);
    for (int t = 0; t < kThreads; ++t) ASSERT_EQ(seen[t][i], key.data()) << texts[i];
  }
}

}  // namespace
}  // namespace phpq::containers
