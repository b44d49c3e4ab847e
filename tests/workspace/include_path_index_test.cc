/*
 * Tests the index of include paths outside a project, from the normalised path list and its cache
 * key to building, reuse, invalidation and purging. Most tests load the same small library several
 * times, and each load depends on the cache left by the one before it.
 */
#include "workspace/include_path_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "binser/version_stamp.h"
#include "outside_tree.h"
#include "typecache/cache_dir.h"

namespace phpq::workspace {
namespace {

using testing::TempTree;

TEST(IncludePathIndexTest, NormalisedListAndOrderSensitiveKey) {
  TempTree t;
  const std::string a = t.Path("a"), b = t.Path("b");
  // Blanks around an entry, a trailing slash and a "/./" part all reduce to the same path, and
  // blank entries vanish, so five entries become one.
  EXPECT_EQ(NormalizeIncludePaths({" " + a + "/ ", a, "", "  ", a + "/./"}),
            std::vector<std::string>{a});
  // The first occurrence keeps its place: b, a, b becomes b, a.
  EXPECT_EQ(NormalizeIncludePaths({b, a, b}), (std::vector<std::string>{b, a}));
  const std::string ab = IncludePathCacheKey({a, b});
  EXPECT_EQ(ab.size(), 12u);
  EXPECT_NE(ab, IncludePathCacheKey({b, a}));
  EXPECT_EQ(IncludePathCacheKey(NormalizeIncludePaths({a, a, " "})), IncludePathCacheKey({a}));
  // The key names the folder below the cache directory, so each ordered list has files of its own.
  EXPECT_EQ(IncludePathCachePaths("/c", ab).data, "/c/incpath-" + ab + "/symbols.bin");
}

TEST(IncludePathIndexTest, EmptyListHasNoIndex) {
  TempTree t;
  const IncludePathIndex loaded = LoadIncludePathIndex({"", "  "});
  EXPECT_FALSE(loaded.outside.index);
  EXPECT_TRUE(loaded.paths.empty());
}

// A library directory and a single file, both outside any project.
struct Library {
  TempTree t;
  std::vector<std::string> paths;
  Library() {
    t.Write("lib/Base.php", "<?php\nclass Base {}\n");
    t.Write("lib/sub/Child.php", "<?php\nclass Child extends Base {}\n");
    t.Write("lib/readme.txt", "text");
    t.Write("one.php", "<?php\nfunction one() {}\n");
    t.Write("view.phtml", "<?php\nfunction view() {}\n");
    // The last entry lies inside the first, which makes the list overlap on purpose.
    paths = {t.Path("lib"), t.Path("one.php"), t.Path("view.phtml"), t.Path("lib/sub")};
  }
  IncludePathIndex Load() const { return LoadIncludePathIndex(paths); }
};

TEST(IncludePathIndexTest, BuildsThenReusesWithEdges) {
  Library lib;
  const IncludePathIndex first = lib.Load();
  ASSERT_TRUE(first.outside.index);
  EXPECT_FALSE(first.outside.from_cache);
  const symbols::SymbolIndex& index = *first.outside.index;
  EXPECT_NE(index.Lookup("one"), nullptr);
  // The second built-in extension, configured alone, is not indexed.
  EXPECT_EQ(index.Lookup("view"), nullptr);
  // A directory listed inside an earlier one files nothing twice.
  EXPECT_EQ(index.LookupAll("Child").size(), 1u);
  // The three are Base.php, Child.php and one.php. Child.php is reached through two entries but
  // counted once.
  EXPECT_EQ(first.outside.files, 3u);
  ASSERT_EQ(index.EdgesTo("Base").size(), 1u);

  const IncludePathIndex second = lib.Load();
  ASSERT_TRUE(second.outside.index);
  EXPECT_TRUE(second.outside.from_cache);
  EXPECT_EQ(second.outside.index->Len(), index.Len());
  // Compares the edges in full, not just their number, so the file and position data they carry
  // must survive the reload too.
  EXPECT_EQ(second.outside.index->EdgesTo("Base"), index.EdgesTo("Base"));
  EXPECT_EQ(second.outside.counters->at("base"), first.outside.counters->at("base"));

  // The phtml file's time is watched although it is not indexed.
  const typecache::FileTimes times = IncludePathMTimes(second.paths);
  EXPECT_TRUE(times.contains(lib.t.Path("view.phtml")));
  EXPECT_FALSE(times.contains(lib.t.Path("lib/readme.txt")));
}

TEST(IncludePathIndexTest, ChangesThatInvalidate) {
  Library lib;
  // The first load builds and the second proves the cache usable, so a later miss can only come
  // from the change made just before it.
  ASSERT_FALSE(lib.Load().outside.from_cache);
  ASSERT_TRUE(lib.Load().outside.from_cache);

  lib.t.Write("lib/notes.md", "not php");
  EXPECT_TRUE(lib.Load().outside.from_cache) << "a non-PHP file changes nothing";

  lib.t.SetTime("lib/Base.php", 4242);
  EXPECT_FALSE(lib.Load().outside.from_cache) << "touching a PHP file invalidates";
  // Reuse after the miss shows that the rebuild also recorded the new time.
  EXPECT_TRUE(lib.Load().outside.from_cache);

  lib.t.Write("lib/New.php", "<?php\nclass Fresh {}\n");
  const IncludePathIndex added = lib.Load();
  EXPECT_FALSE(added.outside.from_cache) << "a new PHP file invalidates";
  EXPECT_NE(added.outside.index->Lookup("Fresh"), nullptr);

  // This file adds nothing to the index, yet its changed time forces a rebuild.
  lib.t.SetTime("view.phtml", 99);
  EXPECT_FALSE(lib.Load().outside.from_cache);

  // Another order is another cache.
  std::vector<std::string> reversed(lib.paths.rbegin(), lib.paths.rend());
  EXPECT_FALSE(LoadIncludePathIndex(reversed).outside.from_cache);
  // The reversed list was stored under another key, so the cache of the first order is still
  // intact.
  EXPECT_TRUE(lib.Load().outside.from_cache);
}

TEST(IncludePathIndexTest, ManifestChecks) {
  Library lib;
  const IncludePathIndex loaded = lib.Load();
  // Uses the normalised list that the load returned, since that is what the key was made from.
  const IncludePathFiles files =
      IncludePathCachePaths(*typecache::CacheDir(), IncludePathCacheKey(loaded.paths));
  const typecache::FileTimes times = IncludePathMTimes(loaded.paths);
  EXPECT_TRUE(IncludePathManifestValid(files.manifest, loaded.paths, times));
  EXPECT_EQ(std::filesystem::status(files.manifest).permissions(), std::filesystem::perms(0644));
  std::vector<std::string> shorter(loaded.paths.begin(), loaded.paths.end() - 1);
  // The recorded list must match as a whole; dropping one path is enough to refuse the manifest.
  EXPECT_FALSE(IncludePathManifestValid(files.manifest, shorter, times));
  ASSERT_FALSE(WriteIncludePathManifest(files.manifest, loaded.paths, times));
  EXPECT_TRUE(IncludePathManifestValid(files.manifest, loaded.paths, times));

  const std::string generator = "\"generator_version\":\"" + binser::VersionStamp() + "\",";
  const std::string m = lib.t.Path("m.json");
  // The manifests here differ in one point each, with empty lists that match the empty arguments,
  // so only the format or the generator can decide.
  lib.t.Write("m.json", "{\"format\":7," + generator + "\"paths\":[],\"files\":{}}");
  EXPECT_FALSE(IncludePathManifestValid(m, {}, {})) << "format 7";
  lib.t.Write("m.json", "{\"format\":8," + generator + "\"paths\":[],\"files\":{}}");
  EXPECT_TRUE(IncludePathManifestValid(m, {}, {}));
  lib.t.Write("m.json", "{\"format\":8,\"paths\":[],\"files\":{}}");
  EXPECT_FALSE(IncludePathManifestValid(m, {}, {})) << "a manifest of another generator";

  // A path is bytes: one that is not UTF-8 reads back as it was written.
  const std::string latin1 = lib.t.Path("caf\xe9");
  const typecache::FileTimes latin1_times{{latin1 + "/x.php", times.begin()->second}};
  // Nothing exists at this path. Writing and checking work only on the list and times passed in,
  // so any time value will do.
  ASSERT_FALSE(WriteIncludePathManifest(m, {latin1}, latin1_times));
  EXPECT_TRUE(IncludePathManifestValid(m, {latin1}, latin1_times));
}

TEST(IncludePathIndexTest, WithoutCacheDirectoryAndPurge) {
  Library lib;
  ASSERT_TRUE(lib.Load().outside.index);
  // Makes sure there is a directory to walk; the iterator below would throw if it were missing.
  ASSERT_TRUE(std::filesystem::exists(lib.t.cache()));
  ASSERT_FALSE(PurgeIncludePathCaches());
  for (const auto& entry : std::filesystem::directory_iterator(lib.t.cache())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("incpath-")) << entry.path();
  }
  // The purge removed the stored index, so this load has to build again.
  EXPECT_FALSE(lib.Load().outside.from_cache);

  lib.t.Write("plain-file", "x");
  ::setenv("PHPQUENRIX_CACHE_DIR", lib.t.Path("plain-file/below").c_str(), 1);
  // Losing the cache directory costs only the reuse: the index is still built in memory.
  const IncludePathIndex uncached = lib.Load();
  ASSERT_TRUE(uncached.outside.index);
  EXPECT_NE(uncached.outside.index->Lookup("Base"), nullptr);
  // With no usable cache directory the purge returns an error, unlike the successful one above.
  EXPECT_TRUE(PurgeIncludePathCaches());
}

}  // namespace
}  // namespace phpq::workspace
