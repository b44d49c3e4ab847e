/*
 * Runs eight threads of 400 steps against one DocumentStore and one VersionedCache. The thread and
 * step numbers pick both the path and the operation, so the plan is the same in each run and just
 * the interleaving differs. Workers count bad texts in a shared atomic, which is checked after
 * they have been joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lsp/document_paths.h"
#include "lsp/document_store.h"
#include "lsp/versioned_cache.h"

namespace phpq::lsp {
namespace {

// Stores, reads, closes and cache puts on a few shared documents from many
// threads; the sanitizers judge, and every text read is one that was stored.
TEST(DocumentStoreConcurrencyTest, ManyThreadsShareDocuments) {
  DocumentStore store;
  VersionedCache<std::vector<int>> cache(CachePolicy{.drop_on_close = true, .prune = true});
  auto put = [&](const std::string& uri, uint64_t version) {
    const std::string key = store.ResultKey(uri);
    // The caller read this version earlier. If a store or close has raised it since, the result
    // belongs to an older text and is not put.
    if (version != store.VersionOf(key)) return;
    cache.Put(store, key,
              {version, std::make_shared<const std::vector<int>>(1, 1), store.LineCount(key)});
  };
  const std::vector<std::string> paths = {"/tmp/phpq_conc/a.php", "/tmp/phpq_conc/b.php",
                                          "/tmp/phpq_conc/c.php"};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is copied because the loop changes it. The rest is captured by reference,
    // which holds because the threads are joined before those locals go away.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 400; ++i) {
        const std::string& path = paths[(t + i) % paths.size()];
        const std::string uri = PathToUri(path);
        switch ((t * 7 + i) % 6) {
          case 0:
            store.StoreOpenText(path, "text " + std::to_string(i) + "\nline");
            break;
          case 1:
            // Null means that no document is open under the path, which is a valid outcome and not
            // counted.
            if (Text text = store.OpenText(path); text && !text->starts_with("text ")) ++bad;
            break;
          case 2:
            store.CloseDocument(path);
            break;
          case 3:
            put(uri, store.VersionOf(store.ResultKey(uri)));
            break;
          case 4:
            store.MarkPending(path);
            put(uri, store.VersionOf(path));
            store.PruneResultCaches({path});
            break;
          case 5:
            (void)cache.Get(store, store.ResultKey(uri), store.VersionOf(path));
            (void)store.DocumentKey(path);
            store.ClearPending(path);
            break;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace phpq::lsp
