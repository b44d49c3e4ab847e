/*
 * Checks which entries a VersionedCache returns, replaces and drops. Get wants the exact version
 * while Find hands out whatever version is held, and Put refuses to go back to an older one.
 * Entries belong to a pair of store and path, and the store's own events (close, reanalysis,
 * cleared roots, prune, destruction) remove them according to each cache's policy.
 */
#include "lsp/versioned_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "lsp/document_store.h"

namespace phpq::lsp {
namespace {

using Cache = VersionedCache<std::string>;

Cache::Entry Made(uint64_t version, std::string value, int64_t lines = 0) {
  return {version, std::make_shared<const std::string>(std::move(value)), lines};
}

TEST(VersionedCacheTest, AHitNeedsTheStoredVersion) {
  DocumentStore store;
  Cache cache;
  EXPECT_EQ(cache.Get(store, "/a.php", 1), nullptr);
  EXPECT_TRUE(cache.Put(store, "/a.php", Made(1, "one")));
  EXPECT_EQ(*cache.Get(store, "/a.php", 1), "one");
  EXPECT_EQ(cache.Get(store, "/a.php", 2), nullptr);
  EXPECT_EQ(cache.Get(store, "/b.php", 1), nullptr);
  // An empty path is refused, and Put reports that by returning false.
  EXPECT_FALSE(cache.Put(store, "", Made(1, "none")));
}

TEST(VersionedCacheTest, TheStaleEntryStaysForAnyVersionReads) {
  DocumentStore store;
  Cache cache;
  cache.Put(store, "/a.php", Made(3, "three", 12));
  const auto found = cache.Find(store, "/a.php");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->version, 3u);
  EXPECT_EQ(found->line_count, 12);
  // The version, line count and value come back together, so a caller of Find can tell how old the
  // value is.
  EXPECT_EQ(*found->value, "three");
  // A late writer of an older version never replaces its successor.
  EXPECT_FALSE(cache.Put(store, "/a.php", Made(2, "two")));
  EXPECT_EQ(*cache.Find(store, "/a.php")->value, "three");
  EXPECT_TRUE(cache.Put(store, "/a.php", Made(4, "four")));
  EXPECT_EQ(*cache.Find(store, "/a.php")->value, "four");
  // The caller may keep the entry it has.
  EXPECT_FALSE(cache.PutIf(store, "/a.php", Made(5, "five"), {},
                           [](const Cache::Entry& old) { return *old.value != "four"; }));
  EXPECT_EQ(cache.Find(store, "/a.php")->version, 4u);
}

TEST(VersionedCacheTest, SubKeysAreExactAndDroppedTogether) {
  DocumentStore store;
  using Ranged = VersionedCache<std::string, std::tuple<int, int>>;
  Ranged cache;
  cache.Put(store, "/a.php", {1, std::make_shared<const std::string>("0-10"), 0}, {0, 10});
  cache.Put(store, "/a.php", {1, std::make_shared<const std::string>("0-5"), 0}, {0, 5});
  EXPECT_EQ(*cache.Get(store, "/a.php", 1, {0, 10}), "0-10");
  EXPECT_EQ(*cache.Get(store, "/a.php", 1, {0, 5}), "0-5");
  // Sub-keys are compared for equality: the range 0 to 6 lies inside the stored 0 to 10 and still
  // misses.
  EXPECT_EQ(cache.Get(store, "/a.php", 1, {0, 6}), nullptr);
  // Drop takes no sub-key here and removes both ranges of the document.
  cache.Drop(store, "/a.php");
  EXPECT_EQ(cache.Get(store, "/a.php", 1, {0, 10}), nullptr);
  EXPECT_EQ(cache.Get(store, "/a.php", 1, {0, 5}), nullptr);
}

TEST(VersionedCacheTest, TheStoreDropsByPolicy) {
  DocumentStore store;
  const std::string path = "/tmp/phpq_vcache/a.php";
  store.StoreOpenText(path, "x");
  Cache kept(CachePolicy{.drop_on_close = false});
  Cache closing(CachePolicy{.drop_on_close = true});
  Cache analysed(CachePolicy{.drop_on_close = false, .drop_on_reanalysis = true});
  Cache rooted(CachePolicy{.drop_on_close = false, .drop_on_roots_cleared = true});
  // Refills the four caches before each event, so a missing entry can be blamed on that event
  // alone.
  auto fill = [&] {
    for (Cache* c : {&kept, &closing, &analysed, &rooted}) c->Put(store, path, Made(9, "v"));
  };
  // Asks through Find, which ignores the version, so the made-up 9 need not match the store's
  // count for the path.
  auto held = [&](const Cache& c) { return c.Find(store, path).has_value(); };

  fill();
  // Dropping result caches is the reanalysis event; it touches just the cache that set
  // drop_on_reanalysis, and the document stays open.
  store.DropResultCaches(path);
  EXPECT_TRUE(held(kept));
  EXPECT_TRUE(held(closing));
  EXPECT_FALSE(held(analysed));
  EXPECT_TRUE(held(rooted));

  fill();
  // Takes no path: the cache with drop_on_roots_cleared loses its entry whichever document it
  // belongs to.
  store.ClearProjectRoots();
  EXPECT_TRUE(held(analysed));
  EXPECT_FALSE(held(rooted));

  fill();
  store.CloseDocument(path);
  EXPECT_TRUE(held(kept));
  EXPECT_FALSE(held(closing));
  // Closing analyses nothing again, but the document's analysis goes too.
  EXPECT_FALSE(held(analysed));
  EXPECT_TRUE(held(rooted));
}

TEST(VersionedCacheTest, PruneKeepsTheListedAndPendingDocumentsOfThatStore) {
  DocumentStore store;
  DocumentStore other_store;
  Cache pruned(CachePolicy{.prune = true});
  Cache unpruned;
  for (const char* key : {"/a.php", "/b.php", "/c.php"}) {
    store.StoreOpenText(key, "x");
    pruned.Put(store, key, Made(1, key));
    unpruned.Put(store, key, Made(1, key));
  }
  // The same path under a second store, to show that a prune stays within the store it is called
  // on.
  pruned.Put(other_store, "/a.php", Made(1, "other"));
  store.MarkPending("/c.php");
  // Of the three documents "/b.php" is listed and "/c.php" is pending, so "/a.php" is the one to
  // go.
  store.PruneResultCaches({"/b.php"});
  EXPECT_FALSE(pruned.Find(store, "/a.php"));
  EXPECT_TRUE(pruned.Find(store, "/b.php"));
  EXPECT_TRUE(pruned.Find(store, "/c.php"));
  EXPECT_TRUE(pruned.Find(other_store, "/a.php"));
  EXPECT_TRUE(unpruned.Find(store, "/a.php"));
}

TEST(VersionedCacheTest, AStoreGoneTakesOnlyItsEntries) {
  // Declared before the stores so that it outlives them; a store's end must clean up a cache that
  // is still in use.
  Cache cache;
  DocumentStore kept;
  cache.Put(kept, "/a.php", Made(1, "kept"));
  {
    DocumentStore gone;
    cache.Put(gone, "/a.php", Made(1, "gone"));
    cache.Put(gone, "/b.php", Made(1, "gone"));
    // Counts pairs of store and path: "/a.php" counts once for each store, which with "/b.php"
    // makes three.
    EXPECT_EQ(cache.DocumentCount(), 3u);
  }
  EXPECT_EQ(cache.DocumentCount(), 1u);
  EXPECT_EQ(*cache.Get(kept, "/a.php", 1), "kept");
}

}  // namespace
}  // namespace phpq::lsp
