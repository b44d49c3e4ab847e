/*
 * Checks that the build stamp is 16 hex digits drawn from the module path, module version and five
 * build settings, that it falls back to a fixed value when none of them is known, and that the
 * process keeps a single copy.
 */
#include "binser/version_stamp.h"

#include <gtest/gtest.h>

#include <set>

namespace phpq::binser {
namespace {

BuildInfo Facts() {
  return BuildInfo{"phpQuenrix",
                   "v1.2.0",
                   {{kBuildTargetOs, "Linux"},
                    {"compiler", "gcc"},
                    {kBuildTargetArch, "x86_64"},
                    {kBuildRevision, "abc123"},
                    {kBuildCommitTime, "2026-12-31T10:00:00Z"},
                    {kBuildModified, "false"}}};
}

TEST(VersionStampTest, SixteenLowerHexDigitsChangedByEveryFact) {
  const std::string base = BuildVersionStamp(Facts());
  ASSERT_EQ(base.size(), 16u);
  EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
  std::set<std::string> seen = {base};
  BuildInfo path = Facts();
  path.module_path = "other";
  seen.insert(BuildVersionStamp(path));
  BuildInfo version = Facts();
  version.module_version = "v1.2.1";
  seen.insert(BuildVersionStamp(version));
  // Index 1, the compiler, is left out because it is not one of the facts; it is changed
  // separately below.
  for (size_t i : {0, 2, 3, 4, 5}) {
    BuildInfo changed = Facts();
    changed.settings[i].second += "x";
    seen.insert(BuildVersionStamp(changed));
  }
  // One base stamp, one each for path and version, and five for the settings: 1 + 2 + 5 = 8, so no
  // two collide.
  EXPECT_EQ(seen.size(), 8u);
  // Settings outside the five facts do not count.
  BuildInfo other = Facts();
  other.settings[1].second = "clang";
  EXPECT_EQ(BuildVersionStamp(other), base);
}

TEST(VersionStampTest, NoFactsGiveTheFallback) {
  EXPECT_EQ(BuildVersionStamp(std::nullopt), kUnknownBuildStamp);
  EXPECT_EQ(BuildVersionStamp(BuildInfo{"", "", {{"compiler", "gcc"}}}), kUnknownBuildStamp);
  // A single known fact is enough for a computed stamp.
  EXPECT_EQ(BuildVersionStamp(BuildInfo{"", "", {{kBuildModified, "true"}}}).size(), 16u);
}

TEST(VersionStampTest, ComputedOncePerProcess) {
  // Equal addresses show that both calls return the same stored string.
  EXPECT_EQ(&VersionStamp(), &VersionStamp());
  EXPECT_EQ(VersionStamp(), BuildVersionStamp(CompiledBuildInfo()));
  EXPECT_EQ(VersionStamp().size(), 16u);
}

}  // namespace
}  // namespace phpq::binser
