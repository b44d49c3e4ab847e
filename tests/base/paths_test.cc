/*
 * Checks the path functions from the purely lexical to those that ask the file system. CleanPath
 * works on the text alone, AbsoluteCleanPath and CanonicalPath also join the working directory,
 * and ResolvedCanonicalPath follows links on disk. The last test builds a real directory with a
 * link to it, so the two canonical forms give different answers.
 */
#include "base/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

namespace phpq::base {
namespace {

TEST(PathsTest, CleanPathCollapsesSegmentsLexically) {
  // A ".." removes the segment before it, is dropped at the root, and is kept when a relative path
  // has nothing left to remove: in "../x/../../y" the second ".." takes x and the third stays,
  // giving "../../y".
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {"/", "/"},
      {"//", "/"},
      {"/p/src/../lib/./a.php", "/p/lib/a.php"},
      {"/p//src///x.php", "/p/src/x.php"},
      {"/p/src/", "/p/src"},
      {"/..", "/"},
      {"/../../a", "/a"},
      {"a/../..", ".."},
      {"../x/../../y", "../../y"},
      {"./a", "a"},
      {"a/..", "."},
      {"a//b/./c/../d/", "a/b/d"},
      {"../../a", "../../a"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CleanPath(in), want) << in;
}

TEST(PathsTest, AbsoluteCleanPathJoinsTheWorkingDirectoryAndKeepsLinks) {
  const std::string cwd = std::filesystem::current_path().string();
  // Empty stays empty here, while CleanPath turns it into ".".
  EXPECT_EQ(AbsoluteCleanPath(""), "");
  EXPECT_EQ(AbsoluteCleanPath("/a/./b/../c"), "/a/c");
  EXPECT_EQ(AbsoluteCleanPath("x/../y.php"), CleanPath(cwd + "/y.php"));
  EXPECT_EQ(CanonicalPath("x/../y.php"), CleanPath(cwd + "/y.php"));
  EXPECT_EQ(CanonicalPath(""), "");
}

TEST(PathsTest, ResolvedCanonicalPathFollowsLinksAndFallsBackToThePath) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("phpq_paths_" + std::to_string(::getpid()));
  // Creating the link would throw if one were left over from an earlier run with the same process
  // id.
  fs::remove_all(dir);
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  const std::string via_link = (dir / "link" / "." / "a.php").string();
  {
    std::FILE* f = std::fopen((dir / "real" / "a.php").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  EXPECT_EQ(CanonicalPath(via_link), (dir / "link" / "a.php").string());
  // The temporary directory may itself be reached through a link, so the expected path starts from
  // its resolved form.
  const std::string real = fs::canonical(dir).string() + "/real/a.php";
  EXPECT_EQ(ResolvedCanonicalPath(via_link), real);
  // A path that does not exist keeps its links unresolved, but is cleaned.
  EXPECT_EQ(ResolvedCanonicalPath((dir / "link" / "missing" / ".." / "b.php").string()),
            (dir / "link" / "b.php").string());
  EXPECT_EQ(ResolvedCanonicalPath(""), "");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace phpq::base
