#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "templates/template_index.h"

namespace phpq::templates {
namespace {

// Builders race invalidations. Only the dropping thread raises the root's
// generation, so after its drop every index it can see must have been built
// for the generation that followed that drop: a build begun earlier must
// not have stored its index.
TEST(TemplateIndexCacheConcurrencyTest, BuildsRacingDropsNeverStoreAnOlderIndex) {
  const std::string root = "/race/root";
  std::atomic<bool> stop{false};
  std::atomic<int> stale{0};
  std::atomic<int> seen{0};
  std::vector<std::thread> builders;
  for (int t = 0; t < 4; ++t) {
    builders.emplace_back([&] {
      while (!stop.load()) {
        const uint64_t generation = TemplateIndexGeneration(root);
        auto index = NewTemplateIndex();
        index->CreatedAt = static_cast<int64_t>(generation);  // what it was built for
        std::this_thread::yield();
        CacheTemplateIndex(root, std::move(index), generation);
      }
    });
  }
  for (int i = 0; i < 3000; ++i) {
    DropTemplateIndex(root);
    const uint64_t generation = TemplateIndexGeneration(root);
    for (int k = 0; k < 3; ++k) {
      if (TemplateIndexPtr got = CachedTemplateIndex(root)) {
        seen.fetch_add(1);
        if (static_cast<uint64_t>(got->CreatedAt) != generation) stale.fetch_add(1);
      }
      std::this_thread::yield();
    }
  }
  stop.store(true);
  for (std::thread& t : builders) t.join();
  EXPECT_EQ(stale.load(), 0);
  DropTemplateIndex(root);
}

}  // namespace
}  // namespace phpq::templates
