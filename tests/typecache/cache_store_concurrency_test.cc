/*
 * Runs a cache store under several threads at once and checks what must still hold. One test has
 * four threads storing, reading, trimming and taking snapshots, then checks the size bound and a
 * pinned path after they join. The other saves and reloads snapshots while a writer thread keeps
 * changing the store and the include graph.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "infer/type_graph.h"
#include "typecache/cache_files.h"
#include "typecache/cache_store.h"
#include "types/type_text.h"

namespace phpq::typecache {
namespace {

// Writers, readers, pins and trims at once: the bound holds and pinned
// paths keep their graphs.
TEST(CacheStoreConcurrencyTest, ParallelUseKeepsBoundAndPins) {
  auto store = NewCacheStore();
  // A new store starts at kPassCapacity; trimming lowers it to kIdleCapacity, the bound checked at
  // the end.
  store->Trim();
  store->Pin("/pinned.php");
  store->Put("/pinned.php", std::make_shared<const infer::TypeGraph>(0, 0));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while threads run.
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 2000; ++i) {
        // Four threads with 300 paths each give 1200 distinct paths, well over the idle bound, so
        // paths keep being pushed out.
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

// The stream writer encodes twice (to count, then to write); saves taken
// while the store and the include graph change must still succeed whole.
TEST(CacheStoreConcurrencyTest, SavesWhileTheIndexChanges) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("typecache_busy_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto store = NewCacheStore();
  includes::IncludeGraph deps;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop.load(); ++i) {
      // Paths repeat after 5000 rounds: i = 5001 replaces the graph of /p/f1.php.
      const std::string path = "/p/f" + std::to_string(i % 5000) + ".php";
      auto graph = std::make_shared<infer::TypeGraph>(1, 0);
      graph->MutableVertices().push_back({i, i + 3, types::ParseTypeText("int")});
      store->Put(path, std::move(graph));
      includes::IncludeInfo info;
      info.path = path;
      info.static_includes = {"/p/lib.php"};
      deps.Update(info);
    }
  });
  CacheFiles files(dir.string());
  for (int save = 0; save < 20; ++save) {
    ASSERT_FALSE(files.SaveSnapshot({}, {}, store.get(), nullptr, deps, {}, {})) << save;
    auto loaded = files.LoadSnapshot();
    ASSERT_TRUE(loaded && *loaded) << save;
  }
  // The writer loops until it sees stop, so this must precede the join.
  stop = true;
  writer.join();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace phpq::typecache
