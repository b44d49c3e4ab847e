/*
 * Checks three path helpers on plain strings: taking the directory part, joining a value to a
 * directory, and comparing two paths after cleaning.
 */
#include "includes/paths.h"

#include <gtest/gtest.h>

namespace phpq::includes {
namespace {

TEST(PathsTest, DirNameTakesTheDirectoryPartLikePhp) {
  const std::pair<const char*, const char*> cases[] = {
      {"/p/src/x.php", "/p/src"},
      {"/p/src/", "/p"},
      {"/p//src", "/p"},
      {"/x.php", "/"},
      {"/", "/"},
      {"///", "/"},
      {"x.php", "."},
      {"a/b", "a"},
      {".", "."},
      {"", "."},
  };
  // The input is printed on failure, since all rows share this one check.
  for (const auto& [in, want] : cases) EXPECT_EQ(DirName(in), want) << in;
}

TEST(PathsTest, ResolveAgainstJoinsRelativeValuesToTheDirectory) {
  EXPECT_EQ(ResolveAgainst("/p/src", "b.php"), "/p/src/b.php");
  // The ".." drops src and the "." vanishes, so /p/src/../c/./d.php becomes /p/c/d.php.
  EXPECT_EQ(ResolveAgainst("/p/src", "../c/./d.php"), "/p/c/d.php");
  // An absolute value replaces the directory but is still cleaned.
  EXPECT_EQ(ResolveAgainst("/p/src", "/abs//e.php"), "/abs/e.php");
  // A "." directory leaves no "./" in front.
  EXPECT_EQ(ResolveAgainst(".", "f.php"), "f.php");
}

TEST(PathsTest, SamePathComparesAbsolutePathsCleaned) {
  EXPECT_TRUE(SamePath("/p/src", "/p/src"));
  EXPECT_TRUE(SamePath("/p/src", "/p/./lib/../src"));
  EXPECT_TRUE(SamePath("/p/src/", "/p//src/"));
  EXPECT_FALSE(SamePath("/p/src", "/p/src/"));  // a trailing slash counts
  EXPECT_TRUE(SamePath("/", "//"));
  EXPECT_FALSE(SamePath("src", "./src"));  // relative values must be equal
  EXPECT_TRUE(SamePath("app", "app"));
}

}  // namespace
}  // namespace phpq::includes
