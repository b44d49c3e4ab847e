/*
 * Checks which entries of a cache directory the cleanup removes, which it must leave alone, and
 * how a stamp file limits how often it runs. Each fixture test fills a scratch directory with
 * files whose times are set back from a fixed present, runs the cleanup with that same present,
 * and compares the sorted names it reports. The real clock therefore plays no part in the ages
 * given to files. The last test covers the file name matching by itself.
 */
#include "typecache/stale_caches.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "typecache/cache_names.h"

namespace phpq::typecache {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

const FileTime kNow = *ParseFileTime("2025-06-15T12:00:00.5Z");

// Splits the time into whole seconds and a nanosecond remainder. The remainder must lie between 0
// and 999999999, which holds for times from 1970 on. A symlink would get the time itself, not its
// target.
void SetTime(const fs::path& path, FileTime t) {
  const auto since = t.time_since_epoch();
  struct timespec times[2];
  times[0].tv_sec = duration_cast<seconds>(since).count();
  times[0].tv_nsec = (since - seconds(times[0].tv_sec)).count();
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class StaleCachesTest : public ::testing::Test {
 protected:
  // The process id keeps parallel test processes apart. Clearing first matters because an earlier
  // process with the same id may have left files behind.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("typecache_stale_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A file written `age` before now.
  fs::path File(const fs::path& rel, hours age) {
    const fs::path p = dir_ / rel;
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so the write is done before the
    // time is set; a later flush would put the real time back.
    std::ofstream(p) << "x";
    SetTime(p, kNow - age);
    return p;
  }
  // Expects the cleanup to report no error and returns the names passed to its callback, sorted so
  // that tests need not depend on directory order.
  std::vector<std::string> Run(int days, bool* ran = nullptr) {
    std::vector<std::string> removed;
    EXPECT_FALSE(CleanStaleCachesIn(
        dir_.string(), days, kNow, [&](std::string_view n) { removed.emplace_back(n); }, ran));
    std::sort(removed.begin(), removed.end());
    return removed;
  }

  fs::path dir_;
};

constexpr hours Days(int n) { return hours(24 * n); }

TEST_F(StaleCachesTest, StampHoldsOffRunsForADay) {
  File("0123456789abcdef/manifest.json", Days(40));
  const fs::path stamp = File(kCleanupStampFile, hours(23));
  // Starts as true so that the check below proves the call itself wrote false.
  bool ran = true;
  EXPECT_TRUE(Run(30, &ran).empty());
  EXPECT_FALSE(ran);
  // One byte is the "x" that File wrote. As that text holds no time, the 23 hours can only come
  // from the file's own time.
  EXPECT_EQ(fs::file_size(stamp), 1u);  // not rewritten

  SetTime(stamp, kNow - hours(25));
  EXPECT_EQ(Run(30, &ran), std::vector<std::string>{"0123456789abcdef"});
  EXPECT_TRUE(ran);
  std::ifstream in(stamp);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "2025-06-15T12:00:00.5Z");
  EXPECT_TRUE(CleanupIsRecent(dir_.string(), kNow + hours(23)));
  // The day is a half-open span: at exactly 24 hours the stamp no longer holds off a run.
  EXPECT_FALSE(CleanupIsRecent(dir_.string(), kNow + hours(24)));
}

TEST_F(StaleCachesTest, RemovesOnlyOwnStaleEntries) {
  File("aaaaaaaaaaaaaaaa/snapshot.bin", Days(31));  // stale project cache
  File("bbbbbbbbbbbbbbbb/snapshot.bin", Days(29));  // recent project cache
  // The hour-old file in sub does not save the folder, since old.bin directly inside it is 31 days
  // old.
  File("cccccccccccccccc/sub/new.bin", hours(1));   // only files directly inside count
  File("cccccccccccccccc/old.bin", Days(31));
  fs::create_directories(dir_ / "dddddddddddddddd");  // own and empty
  File(std::string(kIncludePathCachePrefix) + "k1/data.bin", Days(31));
  File("foreign/old.bin", Days(90));  // not ours
  fs::create_directories(dir_ / "foreign-empty");
  // Files sharing a stem are judged together: the two-hour-old snapshot also keeps the 31-day-old
  // manifest, whereas both files of stubs-8.2 are past 30 days and go.
  File("stubs-8.1-manifest.json", Days(31));  // one recent file keeps the group
  File("stubs-8.1.snapshot", hours(2));
  File("stubs-8.2-manifest.json", Days(31));
  File("stubs-8.2.snapshot", Days(32));
  File("stubs-8.3.tmp", Days(99));  // prefix without a suffix
  File("counters-p-manifest.json", Days(31));
  File("counters-p-counters.cache", Days(31));
  File("counters-p.cache", Days(31));
  File("notes.snapshot", Days(99));
  const fs::path target = File("linked/old.bin", Days(99));
  // The link has a name like an own project cache but points at a foreign folder. Neither the link
  // nor the file behind it may be removed.
  fs::create_directory_symlink(dir_ / "linked", dir_ / "eeeeeeeeeeeeeeee");

  // A removed folder is reported once by its name, without its files. This list must stay in
  // sorted order, so a changed prefix constant may need its entry moved.
  EXPECT_EQ(Run(30), (std::vector<std::string>{
                         "aaaaaaaaaaaaaaaa", "cccccccccccccccc", "counters-p-counters.cache",
                         "counters-p-manifest.json", "counters-p.cache", "dddddddddddddddd",
                         std::string(kIncludePathCachePrefix) + "k1", "stubs-8.2-manifest.json",
                         "stubs-8.2.snapshot"}));
  for (const char* kept :
       {"bbbbbbbbbbbbbbbb", "foreign/old.bin", "foreign-empty", "stubs-8.1-manifest.json",
        "stubs-8.1.snapshot", "stubs-8.3.tmp", "notes.snapshot", "eeeeeeeeeeeeeeee"}) {
    // symlink_status looks at the link itself, so the check on the link does not depend on its
    // target.
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / kept))) << kept;
  }
  EXPECT_TRUE(fs::exists(target));
}

// In the folders it owns and keeps, the removal takes the temporaries of
// killed saves whatever their age; elsewhere nothing.
TEST_F(StaleCachesTest, RemovesTemporariesInTheFoldersItOwns) {
  File("bbbbbbbbbbbbbbbb/snapshot.bin", Days(1));
  const fs::path fresh = File("bbbbbbbbbbbbbbbb/.snapshot.bin.tmp-Ab12Cd", hours(0));
  const fs::path old = File("bbbbbbbbbbbbbbbb/.auxiliary.bin.tmp-Xy98Zw", Days(3));
  // Lacks the leading dot of a temporary's name, so it stays even in an owned folder.
  const fs::path named_alike = File("bbbbbbbbbbbbbbbb/notes.tmp-Ab12Cd", Days(3));
  const fs::path foreign = File("foreign/.snapshot.bin.tmp-Ab12Cd", Days(3));
  EXPECT_EQ(Run(30), (std::vector<std::string>{"bbbbbbbbbbbbbbbb/.auxiliary.bin.tmp-Xy98Zw",
                                               "bbbbbbbbbbbbbbbb/.snapshot.bin.tmp-Ab12Cd"}));
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(named_alike));
  EXPECT_TRUE(fs::exists(foreign));
  EXPECT_TRUE(fs::exists(dir_ / "bbbbbbbbbbbbbbbb/snapshot.bin"));
}

TEST_F(StaleCachesTest, MissingDirectoryIsNoError) {
  bool ran = true;
  // Nothing may be created either: a stamp written here would bring the missing directory into
  // being.
  EXPECT_FALSE(CleanStaleCachesIn((dir_ / "none").string(), 30, kNow, {}, &ran));
  EXPECT_FALSE(ran);
  EXPECT_FALSE(fs::exists(dir_ / "none"));
}

// "counters-x-counters.cache" also ends in ".cache", yet its stem must be "counters-x". Cutting
// only the shorter suffix would give "counters-x-counters" and split one group of files in two.
TEST(CacheNamesTest, Recognisers) {
  struct Case {
    const char* name;
    const char* snapshot_stem;  // null: not recognised
    const char* counters_stem;
  } cases[] = {
      {"stubs-8.1-manifest.json", "stubs-8.1", nullptr},
      {"stubs-8.1.snapshot", "stubs-8.1", nullptr},
      {"stubs-8.1.cache", nullptr, nullptr},
      {"counters-x-manifest.json", nullptr, "counters-x"},
      {"counters-x-counters.cache", nullptr, "counters-x"},
      {"counters-x.cache", nullptr, "counters-x"},
      {"counters-x.snapshot", nullptr, nullptr},
      {"other.cache", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchSnapshotFileName(c.name),
              c.snapshot_stem ? std::optional<std::string>(c.snapshot_stem) : std::nullopt)
        << c.name;
    EXPECT_EQ(MatchCountersFileName(c.name),
              c.counters_stem ? std::optional<std::string>(c.counters_stem) : std::nullopt)
        << c.name;
  }
}

}  // namespace
}  // namespace phpq::typecache
