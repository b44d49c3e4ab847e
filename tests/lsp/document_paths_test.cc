/*
 * Checks how file URIs turn into paths and back, how a vendor directory is recognised, and how
 * symbolic links are resolved to one spelling of a file. The URI, path and vendor tests compare
 * strings. The tests on CanonicalPathTest build real directories and links under /tmp, because the
 * answers there depend on what is on disk at the time of the call.
 */
#include "lsp/document_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace phpq::lsp {
namespace {

namespace fs = std::filesystem;

// Query and fragment are dropped, and a localhost host in either letter case counts as no host.
// Another host becomes a leading pair of backslashes. The slash before a drive goes away, so
// "/c:/work/a.php" gives "c:/work/a.php" with the letter's case kept. Input that is not a
// decodable file URI comes back unchanged.
TEST(UriToPathTest, Table) {
  struct Case {
    std::string uri;
    std::string path;
  } cases[] = {
      {"file:///home/u/a%20b.php", "/home/u/a b.php"},
      {"file:///c%3A/work/a.php", "c:/work/a.php"},
      {"file:///C:/work/a.php", "C:/work/a.php"},
      {"file:///home/u/a+b.php", "/home/u/a+b.php"},  // + stays +
      {"file:///home/u/a.php?x=1#frag", "/home/u/a.php"},
      {"FILE:///home/u/a.php", "/home/u/a.php"},
      {"file://localhost/home/u/a.php", "/home/u/a.php"},
      {"file://LocalHost/home/u/a.php", "/home/u/a.php"},
      {"file://server/share/a.php", "\\\\server/share/a.php"},
      {"file:///home/u/../a.php", "/home/u/../a.php"},  // not cleaned
      {"/home/u/a.php", "/home/u/a.php"},
      {"untitled:Untitled-1", "untitled:Untitled-1"},
      {"file:///home/u/a%zz.php", "file:///home/u/a%zz.php"},  // malformed escape
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UriToPath(c.uri), c.path) << c.uri;
}

TEST(PathToUriTest, Table) {
  EXPECT_EQ(PathToUri("/home/u/a b#1.php"), "file:///home/u/a%20b%231.php");
  EXPECT_EQ(PathToUri("/home/u/My Project/a.php"), "file:///home/u/My%20Project/a.php");
  // Cleaning is done on the text before encoding: "." and the doubled slash vanish and "c/.."
  // cancels out, which leaves /a/b/d.php.
  EXPECT_EQ(PathToUri("/a/./b//c/../d.php"), "file:///a/b/d.php");
  // The percent sign must itself be escaped, or decoding would take it for the start of an escape.
  // The two UTF-8 bytes of the last letter are escaped one by one.
  EXPECT_EQ(PathToUri("/x/-_.~$&+,:;=@%\xC3\xA9"), "file:///x/-_.~$&+,:;=@%25%C3%A9");
  EXPECT_EQ(PathToUri("rel/a.php"), "file://" + fs::current_path().string() + "/rel/a.php");
  EXPECT_EQ(PathToUri(""), "");
  // A network path keeps its host both ways.
  EXPECT_EQ(PathToUri("\\\\server/share/a b.php"), "file://server/share/a%20b.php");
  EXPECT_EQ(PathToUri(UriToPath("file://server/share/x/a.php")), "file://server/share/x/a.php");
  // A host without a share is no network path, so its backslashes are escaped like ordinary
  // characters.
  EXPECT_EQ(NetworkPathToUri("\\\\srv"), "file:///%5C%5Csrv");
}

TEST(IsVendorPathTest, Table) {
  EXPECT_TRUE(IsVendorPath("/p/vendor/a/b.php"));
  EXPECT_TRUE(IsVendorPath("/p/VENDOR/a.php"));
  EXPECT_TRUE(IsVendorPath("c:\\p\\Vendor\\a.php"));
  EXPECT_TRUE(IsVendorPath("vendor"));
  EXPECT_FALSE(IsVendorPath("/p/vendors/a.php"));
  EXPECT_FALSE(IsVendorPath("/p/myvendor/a.php"));
  EXPECT_FALSE(IsVendorPath(""));
  // Cleaned first: a climb out of the directory leaves no vendor segment.
  EXPECT_FALSE(IsVendorPath("/p/vendor/../a.php"));
}

class CanonicalPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh directory per test: the caches live as long as the process.
    char pattern[] = "/tmp/phpq_canonical_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // The expected strings are built from root_, so it has to be free of links itself, even where
    // /tmp is one.
    root_ = fs::canonical(pattern);
  }
  void TearDown() override { fs::remove_all(root_); }
  void Touch(const fs::path& p) {
    // An output stream does not create directories, so the parents must exist first.
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "<?php\n";
  }
  fs::path root_;
};

TEST_F(CanonicalPathTest, ResolvesLinksAndMissingFiles) {
  Touch(root_ / "real/a.php");
  fs::create_directory_symlink(root_ / "real", root_ / "link");
  const std::string real = (root_ / "real/a.php").string();
  EXPECT_EQ(CanonicalPath((root_ / "link/a.php").string()), real);
  // The directory x does not exist, yet "x/.." still has to cancel out.
  EXPECT_EQ(CanonicalPath((root_ / "link/./x/../a.php").string()), real);
  EXPECT_EQ(CanonicalPath(real), real);
  // Not there yet: the directory's resolution stands for it.
  EXPECT_EQ(CanonicalPath((root_ / "link/new.php").string()), (root_ / "real/new.php").string());
  EXPECT_EQ(CanonicalPath((root_ / "gone/new.php").string()), (root_ / "gone/new.php").string());
  EXPECT_EQ(CanonicalPath(""), "");
}

TEST_F(CanonicalPathTest, LinkedFileDoesNotMoveItsSiblings) {
  Touch(root_ / "target/a.php");
  Touch(root_ / "dir/b.php");
  fs::create_symlink(root_ / "target/a.php", root_ / "dir/a.php");
  // Asking for the linked file first matters: its target directory must not be remembered as the
  // resolution of dir, or b.php and c.php below would move to target.
  EXPECT_EQ(CanonicalPath((root_ / "dir/a.php").string()), (root_ / "target/a.php").string());
  // The sibling stays where it is.
  EXPECT_EQ(CanonicalPath((root_ / "dir/b.php").string()), (root_ / "dir/b.php").string());
  EXPECT_EQ(CanonicalPath((root_ / "dir/c.php").string()), (root_ / "dir/c.php").string());
  // A link met after its directory is known is still resolved.
  fs::create_symlink(root_ / "target/a.php", root_ / "dir/late.php");
  EXPECT_EQ(CanonicalPath((root_ / "dir/late.php").string()), (root_ / "target/a.php").string());
}

TEST_F(CanonicalPathTest, ResolvePath) {
  Touch(root_ / "real/a.php");
  fs::create_directory_symlink(root_ / "real", root_ / "link");
  EXPECT_EQ(ResolvePath((root_ / "link/a.php").string()), (root_ / "real/a.php").string());
  // Neither nope nor x.php exists, so the answer comes from cleaning the path.
  EXPECT_EQ(ResolvePath((root_ / "nope/../x.php").string()), (root_ / "x.php").string());
  EXPECT_EQ(ResolvePath(""), "");
}

}  // namespace
}  // namespace phpq::lsp
