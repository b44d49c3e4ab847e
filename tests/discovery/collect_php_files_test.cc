// CollectPhpFiles: the files of one project by the project rules, over small
// trees made for each case.
#include "discovery/collect_php_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace phpq::discovery {
namespace {

namespace fs = std::filesystem;

class CollectPhpFilesTest : public ::testing::Test {
 protected:
  // The process id and the test's name make the root distinct, so test processes running side by
  // side do not share a tree. A tree left behind under the same name is removed first.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("collect-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    // rm walks paths longer than the system's limit, which one case makes.
    const std::string command = "rm -rf '" + root_.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  void Write(const std::string& rel, const std::string& text = "<?php\n") {
    const fs::path path = root_ / rel;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  // The target is stored as given, so a relative one is resolved from the directory that holds the
  // link, not from root_.
  void Link(const std::string& target, const std::string& rel) {
    fs::create_directories((root_ / rel).parent_path());
    fs::create_directory_symlink(target, root_ / rel);
  }
  // Paths come back relative to root_; one outside the tree stays whole and shows up as a
  // mismatch. EXPECT_TRUE does not end the function, so the error case needs its own return before
  // *files is read.
  std::vector<std::string> Collect(const std::string& rel) {
    auto files = CollectPhpFiles((root_ / rel).string());
    EXPECT_TRUE(files.has_value()) << files.error().message;
    std::vector<std::string> out;
    if (!files) return out;
    const std::string prefix = root_.string() + "/";
    for (const std::string& f : *files) {
      out.push_back(f.starts_with(prefix) ? f.substr(prefix.size()) : f);
    }
    return out;
  }
  fs::path root_;
};

TEST_F(CollectPhpFilesTest, LinkBackToAnAncestorIsWalkedOnce) {
  Write("app/src/A.php");
  Write("app/src/deep/B.php");
  // From app/src/deep, "../.." is app, the start of the walk. Followed without a check it would
  // list A.php again as app/src/deep/up/src/A.php.
  Link("../..", "app/src/deep/up");
  EXPECT_EQ(Collect("app"), (std::vector<std::string>{"app/src/A.php", "app/src/deep/B.php"}));
}

TEST_F(CollectPhpFilesTest, NestedPackagesFollowTheRoot) {
  // A Composer root with PHP files takes in its packages' files.
  Write("mono/composer.json", "{}");
  Write("mono/src/App.php");
  Write("mono/packages/lib/composer.json", "{}");
  Write("mono/packages/lib/src/Lib.php");
  EXPECT_EQ(Collect("mono"),
            (std::vector<std::string>{"mono/packages/lib/src/Lib.php", "mono/src/App.php"}));
  // A root without a manifest leaves them to their own projects.
  Write("loose/tools/run.php");
  Write("loose/a/composer.json", "{}");
  Write("loose/a/A.php");
  EXPECT_EQ(Collect("loose"), (std::vector<std::string>{"loose/tools/run.php"}));
}

TEST_F(CollectPhpFilesTest, OnlyPackagesLinkedFromOutsideAreCollected) {
  Write("app/composer.json", "{}");
  Write("app/index.php");
  // This package really stands in the vendor directory, so its file is expected to be left out,
  // unlike that of the linked one.
  Write("app/vendor/acme/inplace/src/InPlace.php");
  Write("linked/composer.json", "{}");
  Write("linked/src/Linked.php");
  Write("linked/node_modules/x.php");
  // Three levels up from app/vendor/acme is the test root. The expected path runs through the
  // link, not through the target's own place.
  Link("../../../linked", "app/vendor/acme/linked");
  Write("app/node_modules/tool.php");
  Write("app/.git/hook.php");
  EXPECT_EQ(Collect("app"),
            (std::vector<std::string>{"app/index.php", "app/vendor/acme/linked/src/Linked.php"}));
}

TEST_F(CollectPhpFilesTest, SingleFiles) {
  Write("one.php");
  Write("notes.txt", "text");
  auto php = CollectPhpFiles((root_ / "one.php").string());
  ASSERT_TRUE(php.has_value());
  EXPECT_EQ(*php, (std::vector<std::string>{(root_ / "one.php").string()}));
  // A file that is not PHP is a success with an empty list, while a path that does not exist is an
  // error.
  EXPECT_EQ(Collect("notes.txt"), std::vector<std::string>{});
}

TEST_F(CollectPhpFilesTest, MissingPathFails) {
  EXPECT_FALSE(CollectPhpFiles((root_ / "missing").string()).has_value());
}

TEST_F(CollectPhpFilesTest, UnlistableSubdirectoryIsSkipped) {
  // A directory whose path is too long to open cannot be listed, even by
  // root: the walk skips it and keeps the rest.
  Write("app/a.php");
  Write("app/z.php");
  int fd = ::open((root_ / "app").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // 25 levels of 200 bytes and a slash make 5025 bytes, past Linux's path limit of 4096, though
  // each name alone is allowed. Working from the parent's descriptor keeps every call's own path
  // short.
  const std::string name(200, 'd');
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  const int file = ::openat(fd, "deep.php", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  ::close(file);
  ::close(fd);
  // The names a and z sort on either side of the directory of d's, so the list shows that the walk
  // goes on after the failure.
  EXPECT_EQ(Collect("app"), (std::vector<std::string>{"app/a.php", "app/z.php"}));
}

}  // namespace
}  // namespace phpq::discovery
