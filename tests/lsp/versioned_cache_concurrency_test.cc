/*
 * Runs a fixed mix of store and cache calls from many threads over three paths and two sub-keys. A
 * value is the decimal text of its own version, so a reader can tell a mismatched entry without
 * knowing who wrote it. Misses are allowed, since other threads drop entries at any moment.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lsp/document_store.h"
#include "lsp/versioned_cache.h"

namespace phpq::lsp {
namespace {

// Sixteen threads read, store, drop and prune while the store closes and
// analyses the same documents; the sanitizers judge, and every hit holds the
// value stored for its version.
TEST(VersionedCacheConcurrencyTest, SixteenThreadsShareOneCache) {
  DocumentStore store;
  VersionedCache<std::string, int> cache(
      CachePolicy{.drop_on_close = true, .drop_on_reanalysis = true, .prune = true});
  const std::vector<std::string> keys = {"/tmp/phpq_vc/a.php", "/tmp/phpq_vc/b.php",
                                         "/tmp/phpq_vc/c.php"};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        const std::string& key = keys[(t + i) % keys.size()];
        const int sub = i % 2;
        // The operation repeats every 7 steps, the key every 3 and the sub-key every 2, so each
        // thread meets all 42 combinations well within its 300 steps.
        switch ((t * 5 + i) % 7) {
          case 0:
            store.StoreOpenText(key, "x");
            break;
          case 1: {
            // The version is read once and used for both the number and the text, so the entry
            // agrees with itself even if another thread moves the version on.
            const uint64_t v = store.VersionOf(key);
            cache.Put(store, key, {v, std::make_shared<const std::string>(std::to_string(v)), 1},
                      sub);
            break;
          }
          case 2: {
            const uint64_t v = store.VersionOf(key);
            if (auto got = cache.Get(store, key, v, sub); got && *got != std::to_string(v)) ++bad;
            break;
          }
          case 3:
            if (auto any = cache.Find(store, key, sub);
                any && *any->value != std::to_string(any->version)) {
              ++bad;
            }
            break;
          case 4:
            store.CloseDocument(key);
            break;
          case 5:
            store.DropResultCaches(key);
            store.MarkPending(key);
            break;
          case 6:
            store.PruneResultCaches({key});
            cache.Drop(store, keys[i % keys.size()]);
            store.ClearPending(key);
            break;
        }
      }
    });
  }
  // The threads hold the store, the cache and the counter by reference, so they must end before
  // the count is read and those objects go away.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace phpq::lsp
