// Interning keys from many threads at once; run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "containers/compact_text.h"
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

// Enough new texts that every shard's table grows several times while the
// other threads look texts up in it: each text still has one copy, and every
// lookup finds it. intern returns the address of text's copy.
template <typename Intern>
void ExpectOneCopyWhileTablesGrow(const std::string& prefix, Intern intern) {
  constexpr int kKeys = 200000;
  constexpr int kThreads = 8;
  // Prime to the key count: each thread meets every key once.
  constexpr int64_t kSteps[kThreads] = {1, 3, 7, 9, 11, 13, 17, 19};
  std::vector<std::string> texts;
  texts.reserve(kKeys);
  for (int i = 0; i < kKeys; ++i) texts.push_back(prefix + std::to_string(i) + "::m");
  std::vector<std::vector<const char*>> seen(kThreads, std::vector<const char*>(kKeys));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread goes its own way through the keys, and asks twice.
      for (int k = 0; k < kKeys; ++k) {
        const int64_t step = kSteps[t];
        const int i = static_cast<int>((k * step + t * 7919) % kKeys);
        const char* first = intern(texts[i]).data();
        if (intern(texts[i]).data() != first) first = nullptr;
        seen[t][i] = first;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kKeys; ++i) {
    const std::string_view copy = intern(texts[i]);
    ASSERT_EQ(copy, texts[i]);
    ASSERT_NE(copy.data(), texts[i].data());
    for (int t = 0; t < kThreads; ++t) ASSERT_EQ(seen[t][i], copy.data()) << texts[i];
  }
}

TEST(KeyTextConcurrencyTest, KeysStayOneWhileTablesGrow) {
  ExpectOneCopyWhileTablesGrow("grow\\n", [](const std::string& s) { return KeyText(s).view(); });
}

TEST(KeyTextConcurrencyTest, InternedTextsStayOneWhileTablesGrow) {
  ExpectOneCopyWhileTablesGrow(
      "grow\\text", [](const std::string& s) { return std::string_view(InternText(s)); });
}

}  // namespace
}  // namespace phpq::containers
