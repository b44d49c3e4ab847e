#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "infer/type_graph.h"
#include "typecache/cache_store.h"

namespace phpq::typecache {
namespace {

// Writers, readers, pins and trims at once: the bound holds and pinned
// paths keep their graphs.
TEST(CacheStoreConcurrencyTest, ParallelUseKeepsBoundAndPins) {
  auto store = NewCacheStore();
  store->Trim();
  store->Pin("/pinned.php");
  store->Put("/pinned.php", std::make_shared<const infer::TypeGraph>(0, 0));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 2000; ++i) {
        const std::string path = "/f" + std::to_string(t) + "_" + std::to_string(i % 300);
        store->Put(path, std::make_shared<const infer::TypeGraph>(0, 0));
        (void)store->Get(path);
        if (i % 97 == 0) store->Trim();
        if (i % 50 == 0) (void)store->Snapshot();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_LE(store->RecentPaths().size(), CacheStore::kIdleCapacity);
  EXPECT_NE(store->Get("/pinned.php"), nullptr);
}

}  // namespace
}  // namespace phpq::typecache
