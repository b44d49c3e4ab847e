// The shared pools and the hasher cache used from many threads at once; run
// under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "containers/pools.h"

namespace phpq::containers {
namespace {

struct Key {
  std::string_view name;
  int32_t kind;
  static constexpr auto KeyFields() { return std::tuple(&Key::name, &Key::kind); }
};

TEST(PoolsConcurrencyTest, TakersGetClearedMapsOfTheirOwn) {
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back(std::string("n").append(std::to_string(i)));
  std::atomic<int> dirty{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        auto set = SmallStringSets().Get();
        auto fold = FoldStringSets().Get();
        if (set->Len() != 0 || fold->Len() != 0) ++dirty;
        // Some rounds outgrow the pool's limit, so maps are also dropped.
        const int n = (round + t) % 3 == 0 ? 200 : 10;
        for (int i = 0; i < n; ++i) {
          set->Set(names[i], Empty{}, false);
          fold->Set(names[i], Empty{}, false);
        }
        if (set->Len() != n) ++dirty;
        SmallStringSets().Put(std::move(set));
        FoldStringSets().Put(std::move(fold));
        HashMap<Key, int> m(2);
        m.Set(Key{names[round], t}, round, false);
        if (m.ValueOf(Key{names[round], t}) != round) ++dirty;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(dirty.load(), 0);
}

}  // namespace
}  // namespace phpq::containers
