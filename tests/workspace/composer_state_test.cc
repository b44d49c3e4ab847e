/*
 * Tests the stored Composer state and the vendor index cache it guards, first with single state
 * files, then with whole loads of a small project on disk. The load tests are sequences: each
 * LoadVendorIndex call leaves behind the cache that the next call reuses or refuses, and
 * from_cache tells which of the two happened. Reordering calls inside such a test therefore
 * changes what its later checks prove.
 */
#include "workspace/composer_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "binser/version_stamp.h"
#include "outside_tree.h"
#include "typecache/cache_dir.h"
#include "workspace/vendor_index.h"

namespace phpq::workspace {
namespace {

using testing::TempTree;

// The state file as another writer might have left it.
std::string StateJson(int64_t format, const std::string& generator, const std::string& hash,
                      int64_t lock, int64_t installed, int64_t autoload) {
  // Values are pasted in without JSON escaping, so arguments must not contain quotes or
  // backslashes. An empty generator and zero installed or autoload times leave their keys out,
  // while lock_mtime is written even when it is 0.
  std::string out = "{\"format\":" + std::to_string(format);
  if (!generator.empty()) out += ",\"generator_version\":\"" + generator + "\"";
  out += ",\"lock_hash\":\"" + hash + "\",\"lock_mtime\":" + std::to_string(lock);
  if (installed != 0) out += ",\"installed_mtime\":" + std::to_string(installed);
  if (autoload != 0) out += ",\"autoload_mtime\":" + std::to_string(autoload);
  return out + "}";
}

TEST(ComposerStateTest, FreshnessTable) {
  TempTree t;
  const std::string path = t.Path("state.json");
  const std::string me = binser::VersionStamp();
  const ComposerStateInputs now{"h", 10, 20, 30};
  struct Case {
    const char* what;
    std::string stored;
    ComposerStateInputs inputs;
    bool fresh;
  };
  // Most rows change one thing against the state h, 10, 20, 30, so a failure points at one check.
  // Equal hashes are not enough when both are empty. Zero means different things by field: a
  // current lock time of 0 skips that comparison, so stored 11 still passes, but an installed time
  // of 0 against a stored 20 is a real difference. Formats 6 and 8 both fail, so the format must
  // match exactly.
  const Case cases[] = {
      {"same values", StateJson(7, me, "h", 10, 20, 30), now, true},
      {"no lock file", StateJson(7, me, "", 10, 20, 30), {"", 10, 20, 30}, false},
      {"format 6", StateJson(6, me, "h", 10, 20, 30), now, false},
      {"format 8", StateJson(8, me, "h", 10, 20, 30), now, false},
      {"other lock hash", StateJson(7, me, "g", 10, 20, 30), now, false},
      {"other lock time", StateJson(7, me, "h", 11, 20, 30), now, false},
      {"lock time unknown now", StateJson(7, me, "h", 11, 20, 30), {"h", 0, 20, 30}, true},
      {"installed touched", StateJson(7, me, "h", 10, 21, 30), now, false},
      {"installed appeared", StateJson(7, me, "h", 10, 0, 30), now, false},
      {"installed gone", StateJson(7, me, "h", 10, 20, 30), {"h", 10, 0, 30}, false},
      {"both missing both times", StateJson(7, me, "h", 10, 0, 0), {"h", 10, 0, 0}, true},
      {"autoload touched", StateJson(7, me, "h", 10, 20, 31), now, false},
      {"another build", StateJson(7, "0123456789abcdef", "h", 10, 20, 30), now, false},
      {"no generator", StateJson(7, "", "h", 10, 20, 30), now, false},
      {"not json", "{", now, false},
      {"wrong kind", "{\"format\":\"7\"}", now, false},
  };
  for (const Case& c : cases) {
    t.Write("state.json", c.stored);
    EXPECT_EQ(IsStateFileFresh(path, c.inputs), c.fresh) << c.what;
  }
  // A state file that cannot be found counts as stale and is not reported as an error.
  EXPECT_FALSE(IsStateFileFresh(t.Path("missing.json"), now));
}

TEST(ComposerStateTest, WrittenStateLeavesOutZeroTimesAndReadsFresh) {
  TempTree t;
  const std::string path = t.Path("state.json");
  // The returned value is true when it holds an error, so ASSERT_FALSE here means that the write
  // succeeded.
  ASSERT_FALSE(WriteComposerState(path, {"abc", 5, 0, 0}));
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Comparing the whole text pins the key order as well as the missing keys.
  EXPECT_EQ(text, "{\"format\":7,\"generator_version\":\"" + binser::VersionStamp() +
                      "\",\"lock_hash\":\"abc\",\"lock_mtime\":5}");
  EXPECT_TRUE(IsStateFileFresh(path, {"abc", 5, 0, 0}));
  // A key left out reads back as 0, so a current installed time of 1 no longer matches.
  EXPECT_FALSE(IsStateFileFresh(path, {"abc", 5, 1, 0}));
}

TEST(ComposerStateTest, MeasuresLockAndComposerFiles) {
  TempTree t;
  // A missing lock file gives an empty hash, which the table above shows is never fresh.
  EXPECT_EQ(LockHash(t.root()), "");
  EXPECT_EQ(LockMtime(t.root()), 0);
  EXPECT_EQ(FileMtime(""), 0);
  t.Write("composer.lock", "abc");
  EXPECT_EQ(LockHash(t.root()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  t.SetTime("composer.lock", 1000);
  // SetTime takes seconds and the measured times are in nanoseconds, so 1000 becomes
  // 1000000000000. The LL suffix makes the product 64 bits wide; a 32-bit int would overflow.
  EXPECT_EQ(LockMtime(t.root()), 1000LL * 1000000000);
  t.Write("vendor/composer/installed.json", "[]");
  t.SetTime("vendor/composer/installed.json", 7);
  EXPECT_EQ(ComposerFileMtime(t.root(), kInstalledPackagesFile), 7LL * 1000000000);
}

// A project with one package, its cache in the tree's cache directory.
struct Project {
  TempTree t;
  Project() {
    t.Write("composer.json", "{}");
    t.Write("composer.lock", "{\"packages\":[]}");
    // The psr-4 entry leads from the package to its src folder, where the two classes below live.
    // JSON needs the doubled backslash, and the raw string passes it through unchanged.
    t.Write("vendor/composer/installed.json",
            R"([{"name":"acme/lib","autoload":{"psr-4":{"Acme\\":"src"}}}])");
    t.Write("vendor/acme/lib/src/Base.php", "<?php\nnamespace Acme;\nclass Base {}\n");
    t.Write("vendor/acme/lib/src/Child.php",
            "<?php\nnamespace Acme;\nclass Child extends Base {}\n");
  }
  // Dereferences the cache directory unchecked, so call it only while that directory can be
  // determined.
  std::string CacheFile(std::string_view name) const {
    return *typecache::ProjectCacheDir(t.root()) + "/" + std::string(name);
  }
};

TEST(ComposerStateTest, LoadBuildsThenReusesWithEdges) {
  Project p;
  auto first = LoadVendorIndex(p.t.root(), false);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_FALSE(first->from_cache);
  ASSERT_TRUE(first->index);
  EXPECT_EQ(first->files, 2u);
  const size_t edges = first->index->EdgesTo("Acme\\Base").size();
  EXPECT_EQ(edges, 1u);
  // An assertion and not an expectation, because the at() calls below throw if the key is missing.
  // Counter keys are lower case, unlike the name given to EdgesTo.
  ASSERT_TRUE(first->counters->contains("acme\\base"));

  auto second = LoadVendorIndex(p.t.root(), false);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->from_cache);
  EXPECT_EQ(second->index->Len(), first->index->Len());
  EXPECT_EQ(second->files, 2u);
  // The reloaded index answers find-references as the built one did.
  const auto reloaded = second->index->EdgesTo("Acme\\Base");
  ASSERT_EQ(reloaded.size(), edges);
  EXPECT_EQ(reloaded[0].file, p.t.Path("vendor/acme/lib/src/Child.php"));
  EXPECT_EQ(second->counters->at("acme\\base"), first->counters->at("acme\\base"));

  // The cache is fresh at this point, so only the true argument can cause the rebuild.
  auto forced = LoadVendorIndex(p.t.root(), true);
  ASSERT_TRUE(forced);
  EXPECT_FALSE(forced->from_cache);
}

TEST(ComposerStateTest, StaleAndDamagedCachesRebuild) {
  Project p;
  ASSERT_TRUE(LoadVendorIndex(p.t.root(), false));
  EXPECT_TRUE(IsComposerStateFresh(p.t.root()));

  // Touching the installed-packages file makes the cache stale.
  p.t.SetTime("vendor/composer/installed.json", 12345);
  // The content of the file is unchanged; its time alone makes the state stale.
  EXPECT_FALSE(IsComposerStateFresh(p.t.root()));
  auto rebuilt = LoadVendorIndex(p.t.root(), false);
  ASSERT_TRUE(rebuilt);
  EXPECT_FALSE(rebuilt->from_cache);
  // The rebuild has stored the new time, so the state matches again.
  EXPECT_TRUE(IsComposerStateFresh(p.t.root()));

  // A symbols file cut in the middle is deleted and the index rebuilt.
  const std::string symbols = p.CacheFile(kVendorSymbolsFile);
  // The state file stays fresh here, so the load has to notice the damage from the symbols file
  // itself.
  std::filesystem::resize_file(symbols, std::filesystem::file_size(symbols) / 2);
  auto after_damage = LoadVendorIndex(p.t.root(), false);
  ASSERT_TRUE(after_damage);
  EXPECT_FALSE(after_damage->from_cache);
  EXPECT_EQ(after_damage->index->Len(), rebuilt->index->Len());
  auto again = LoadVendorIndex(p.t.root(), false);
  ASSERT_TRUE(again);
  // Reuse here shows that the rebuild replaced the damaged file with a readable one.
  EXPECT_TRUE(again->from_cache);

  // A symbols file missing beside a fresh state file is rebuilt too.
  std::filesystem::remove(symbols);
  auto after_removal = LoadVendorIndex(p.t.root(), false);
  ASSERT_TRUE(after_removal);
  EXPECT_FALSE(after_removal->from_cache);

  ASSERT_FALSE(InvalidateComposerCache(p.t.root()));
  EXPECT_FALSE(std::filesystem::exists(symbols));
  EXPECT_FALSE(std::filesystem::exists(p.CacheFile(kComposerStateFile)));
  EXPECT_FALSE(InvalidateComposerCache(p.t.root())) << "missing files are no error";
}

TEST(ComposerStateTest, WithoutLockOrManifest) {
  Project p;
  std::filesystem::remove(p.t.Path("composer.lock"));
  // The second round matters: by then the first load has had its chance to leave a cache, and it
  // still must not be reused.
  for (int i = 0; i < 2; ++i) {
    auto loaded = LoadVendorIndex(p.t.root(), false);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->from_cache) << "no lock file never reuses the cache";
    EXPECT_TRUE(loaded->index);
  }
  std::filesystem::remove(p.t.Path("composer.json"));
  // Without composer.json the load succeeds with a null index, although the vendor folder is still
  // there. Callers must test the index as well as the result.
  auto none = LoadVendorIndex(p.t.root(), false);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->index);
}

TEST(ComposerStateTest, WithoutCacheDirectoryBuildsInMemory) {
  Project p;
  // A regular file cannot have children, so a cache directory below it cannot be created, whatever
  // rights the test runs with.
  p.t.Write("plain-file", "x");
  ::setenv("PHPQUENRIX_CACHE_DIR", p.t.Path("plain-file/below").c_str(), 1);
  auto loaded = LoadVendorIndex(p.t.root(), false);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_FALSE(loaded->from_cache);
  EXPECT_EQ(loaded->index->Len(), 2u);
  EXPECT_FALSE(IsComposerStateFresh(p.t.root()));
  // True means an error here: an unusable cache directory is reported, whereas files that are
  // merely missing are not.
  EXPECT_TRUE(InvalidateComposerCache(p.t.root()));
}

}  // namespace
}  // namespace phpq::workspace
