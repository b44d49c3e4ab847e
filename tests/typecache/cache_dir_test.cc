/*
 * Pins down how the cache directory is chosen from the environment and how a project root becomes
 * one directory name below it. The fixture gives each test an empty temporary tree and unsets the
 * cache variable afterwards, since environment settings outlive a test in the same process.
 */
#include "typecache/cache_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace phpq::typecache {
namespace {

namespace fs = std::filesystem;

class CacheDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at once out of each other's trees.
    tmp_ = fs::temp_directory_path() / ("typecache_dir_" + std::to_string(::getpid()));
    fs::remove_all(tmp_);
    fs::create_directories(tmp_);
  }
  void TearDown() override {
    ::unsetenv(kCacheDirEnv);
    fs::remove_all(tmp_);
  }
  fs::path tmp_;
};

TEST_F(CacheDirTest, BlankVariableCountsAsUnset) {
  ::setenv(kCacheDirEnv, "   ", 1);
  ::setenv("XDG_CACHE_HOME", tmp_.c_str(), 1);
  auto dir = CacheDir();
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_EQ(*dir, (tmp_ / kCacheSubdir).string());
}

TEST_F(CacheDirTest, VariableTrimmedCleanedAndCreatedPrivate) {
  // With tmp_ as /tmp/t this is "  /tmp/t/a/../cache/  " and must come out as /tmp/t/cache,
  // although /tmp/t/a does not exist.
  const std::string named = "  " + tmp_.string() + "/a/../cache/  ";
  ::setenv(kCacheDirEnv, named.c_str(), 1);
  auto dir = CacheDir();
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_EQ(*dir, (tmp_ / "cache").string());
  struct stat st;
  ASSERT_EQ(::stat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(CacheDirTest, OneDirectoryForEverySpellingOfARoot) {
  ::setenv(kCacheDirEnv, (tmp_ / "cache").c_str(), 1);
  fs::create_directories(tmp_ / "proj");
  fs::create_directory_symlink(tmp_ / "proj", tmp_ / "link");
  const fs::path cwd = fs::current_path();
  // The relative spelling resolves against the working directory, so that is changed for this one
  // call and put back at once.
  fs::current_path(tmp_);
  auto relative = ProjectCacheDir("proj");
  fs::current_path(cwd);
  auto linked = ProjectCacheDir((tmp_ / "link").string());
  auto trailing = ProjectCacheDir((tmp_ / "proj").string() + "/");
  auto doubled = ProjectCacheDir(tmp_.string() + "//proj");
  ASSERT_TRUE(relative && linked && trailing && doubled);
  EXPECT_EQ(*relative, *linked);
  EXPECT_EQ(*relative, *trailing);
  EXPECT_EQ(*relative, *doubled);
  const std::string name = fs::path(*relative).filename().string();
  EXPECT_TRUE(IsProjectCacheName(name)) << name;
  EXPECT_EQ(name, ProjectCacheName(CanonicalRoot((tmp_ / "proj").string())));
}

TEST(ProjectCacheNameTest, SixteenLowerHexDigits) {
  EXPECT_TRUE(IsProjectCacheName(ProjectCacheName("/srv/www")));
  EXPECT_NE(ProjectCacheName("/srv/www"), ProjectCacheName("/srv/www2"));
  // In order: empty, a capital among sixteen digits, fifteen digits, seventeen digits, and letters
  // that are not hexadecimal.
  for (const char* bad : {"", "0123456789abcdeF", "0123456789abcde", "0123456789abcdefa", "zz"}) {
    EXPECT_FALSE(IsProjectCacheName(bad)) << bad;
  }
}

}  // namespace
}  // namespace phpq::typecache
