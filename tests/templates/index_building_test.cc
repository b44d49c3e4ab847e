/*
 * Checks how template files are found, named and put in an index. The first tests feed plain
 * strings to the suffix check, the path-to-name mapping and the indexing of one template. The walk
 * tests build a small directory tree on disk with a skipped directory, a hidden one and two
 * symbolic links, then compare the returned file list and the indexed names. SetUp and TearDown
 * create and delete that tree around each walk test, so the tests share no files.
 */
#include "templates/index_building.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace phpq::templates {
namespace {

namespace fs = std::filesystem;

TEST(IsTemplateFileTest, Suffixes) {
  EXPECT_TRUE(IsTemplateFile("a/page.tessary.html"));
  EXPECT_TRUE(IsTemplateFile("a/page.TESSARY.PHP"));
  EXPECT_TRUE(IsTemplateFile("page.tessary"));
  EXPECT_TRUE(IsTemplateFile("x.Tpl"));
  EXPECT_FALSE(IsTemplateFile("x.php"));
  EXPECT_FALSE(IsTemplateFile("x.tpl.bak"));
  EXPECT_FALSE(IsTemplateFile(""));
}

// A name is the path below a matching root, with the extension cut off. Backslashes count as
// slashes in both roots and paths, and a trailing slash on a root makes no difference. A path
// under none of the roots keeps just its base name, so "/elsewhere/deep/card.tessary.php" gives
// "card".
TEST(TemplateNameForPathTest, Cases) {
  const std::vector<std::string> roots{"/p/templates/", "/p"};
  EXPECT_EQ(TemplateNameForPath(roots, "/p/templates/page.tessary.html"), "page");
  EXPECT_EQ(TemplateNameForPath(roots, "/p/templates/emails/Welcome.tpl"), "emails/Welcome");
  // Only the last component is cut at its first dot.
  EXPECT_EQ(TemplateNameForPath(roots, "/p/templates/v1.2/list.tpl"), "v1.2/list");
  EXPECT_EQ(TemplateNameForPath(roots, "/p/other/x.tpl"), "other/x");
  EXPECT_EQ(TemplateNameForPath(roots, "\\p\\templates\\emails\\Welcome.tpl"), "emails/Welcome");
  EXPECT_EQ(TemplateNameForPath({"C:\\site\\views"}, "C:/site/views/a/b.tpl"), "a/b");
  EXPECT_EQ(TemplateNameForPath(roots, "/elsewhere/deep/card.tessary.php"), "card");
  EXPECT_EQ(TemplateNameForPath({}, "plain"), "plain");
  EXPECT_EQ(TemplateNameForPath(roots, ""), "");
  EXPECT_EQ(TemplateNameForPath({""}, "/a/b.tpl"), "b");
  EXPECT_EQ(TemplateNameForPath({"/p/t"}, "/p/tx/a.tpl"), "a");  // a prefix of a name is no root
}

TEST(IndexTemplateTest, EmptyNameIndexesNothing) {
  auto index = NewTemplateIndex();
  // Trimming spaces and slashes leaves nothing of " / ", so its text is not indexed under an empty
  // name. "App::/Pages/Home" below loses its namespace and leading slash and is lower-cased.
  IndexTemplate(index.get(), " / ", "f", "{% set a = 1 %}");
  EXPECT_TRUE(TemplateNames(index.get()).empty());
  IndexTemplate(index.get(), "App::/Pages/Home", "f", "{% set a = 1 %}");
  EXPECT_EQ(TemplateNames(index.get()), std::vector<std::string>{"pages/home"});
}

class TemplateWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("phpq-templates-walk-" +
            std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted earlier run may have left, since creating a symbolic link fails
    // when its name is already taken.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "views" / "sub");
    fs::create_directories(dir_ / "views" / "node_modules");
    fs::create_directories(dir_ / "views" / ".git");
    Write("views/a.tpl", "{% set a = 1 %}");
    Write("views/sub/b.tessary.html", "{% set b = 1 %}");
    Write("views/node_modules/c.tpl", "{% set c = 1 %}");
    Write("views/.git/d.tpl", "{% set d = 1 %}");
    Write("views/readme.md", "{% set e = 1 %}");
    // This link points back at its own ancestor, so a walk that followed links would list a.tpl
    // again through sub/loop.
    fs::create_directory_symlink(dir_ / "views", dir_ / "views" / "sub" / "loop");
    fs::create_directory_symlink(dir_ / "views", dir_ / "linked");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& rel, const std::string& text) { std::ofstream(dir_ / rel) << text; }
  fs::path dir_;
};

TEST_F(TemplateWalkTest, WalksInOrderSkippingAndNotFollowingLinks) {
  auto index = NewTemplateIndex();
  const std::string root = (dir_ / "views").string();
  // The walked root is also passed as the naming root, which is why the second template is called
  // "sub/b" and not "b".
  const auto files = IndexTemplateRoot(index.get(), root, {root});
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], root + "/a.tpl");
  EXPECT_EQ(files[1], root + "/sub/b.tessary.html");
  EXPECT_EQ(TemplateNames(index.get()), (std::vector<std::string>{"a", "sub/b"}));
}

TEST_F(TemplateWalkTest, LinkedRootIsResolved) {
  auto index = NewTemplateIndex();
  const std::string real = fs::canonical(dir_ / "views").string();
  // The files come back under the resolved path, so the naming root has to be the canonical path
  // too. With the linked path there, "sub/b" would match no root and shrink to "b".
  const auto files = IndexTemplateRoot(index.get(), (dir_ / "linked").string(), {real});
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], real + "/a.tpl");
  EXPECT_EQ(TemplateNames(index.get()), (std::vector<std::string>{"a", "sub/b"}));
}

TEST_F(TemplateWalkTest, SkippedRootAndMissingRootGiveNothing) {
  auto index = NewTemplateIndex();
  EXPECT_TRUE(
      IndexTemplateRoot(index.get(), (dir_ / "views" / "node_modules").string(), {}).empty());
  EXPECT_TRUE(IndexTemplateRoot(index.get(), (dir_ / "missing").string(), {}).empty());
  EXPECT_TRUE(IndexTemplateRoot(index.get(), "", {}).empty());
  EXPECT_TRUE(TemplateNames(index.get()).empty());
}

}  // namespace
}  // namespace phpq::templates
