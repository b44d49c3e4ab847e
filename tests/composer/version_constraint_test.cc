/*
 * Pins down how version texts are parsed, ordered, matched against constraints and looked up in a
 * list. Parsing, matching and list lookup return results that may hold an error, so the tests
 * check for a value before using it, or dereference at once where the input is known to parse.
 * Most rules live in tables of cases, and each failure prints its input.
 */
#include "composer/version_constraint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phpq::composer {
namespace {

TEST(VersionConstraintTest, ParsesVersionTexts) {
  auto v = ParseVersion(" v1.2.3 ");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->parts, (std::vector<int64_t>{1, 2, 3}));
  // The surrounding spaces are trimmed, but the leading v stays in the text even though the parts
  // ignore it.
  EXPECT_EQ(v->text, "v1.2.3");
  auto full = ParseVersion("1.2.3-beta.1+build.7");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->parts, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(full->pre_release, "beta.1");
  EXPECT_EQ(full->build, "build.7");
  auto branch = ParseVersion("dev-main");
  ASSERT_TRUE(branch);
  EXPECT_TRUE(branch->dev);
  EXPECT_EQ(branch->branch, "main");
  // A named branch carries no numbers at all.
  EXPECT_TRUE(branch->parts.empty());
  auto suffix = ParseVersion("2.1.x-dev");
  ASSERT_TRUE(suffix);
  EXPECT_TRUE(suffix->dev);
  // The x before -dev leaves no entry, so two parts remain rather than three.
  EXPECT_EQ(suffix->parts, (std::vector<int64_t>{2, 1}));
  auto wild = ParseVersion("1.X.*");
  ASSERT_TRUE(wild);
  // Here a wildcard does keep its position, stored as -1, whether written X or *.
  EXPECT_EQ(wild->parts, (std::vector<int64_t>{1, -1, -1}));
  // The last text has twenty digits and does not fit in int64_t, so it must be refused instead of
  // wrapping.
  for (const char* bad : {"", "  ", "v", "version", "1..2", "1.a", "99999999999999999999"}) {
    EXPECT_FALSE(ParseVersion(bad)) << bad;
  }
}

TEST(VersionConstraintTest, ComparesVersions) {
  // Both results are dereferenced unchecked, so pass only texts that parse.
  auto cmp = [](const char* a, const char* b) {
    return CompareVersions(*ParseVersion(a), *ParseVersion(b));
  };
  // Absent trailing parts count as zero.
  EXPECT_EQ(cmp("1.0.0", "1.0"), 0);
  EXPECT_EQ(cmp("1.0.0", "1"), 0);
  EXPECT_EQ(cmp("1.0.0-beta", "1.0.0"), -1);
  EXPECT_EQ(cmp("1.0.0-dev", "1.0.0-beta"), -1);
  // Parts compare as numbers; as text, "10" would sort before "9".
  EXPECT_EQ(cmp("1.10", "1.9"), 1);
  EXPECT_EQ(cmp("dev-a", "dev-b"), -1);
  EXPECT_EQ(cmp("dev-a", "1.0"), -1);
  EXPECT_EQ(cmp("1.0", "dev-a"), 1);
}

// A space or comma joins terms that must all hold, while || separates alternatives and blank
// alternatives are skipped. The caret fixes the leftmost nonzero part: ^0.3.1 takes 0.3.9 but not
// 0.4.0, and ^0.0.5 refuses 0.0.6.
TEST(VersionConstraintTest, Constraints) {
  struct Case {
    const char* version;
    const char* constraint;
    bool want;
  } cases[] = {
      {"1.2.3", "^1.0", true},
      {"1.2.3", ">=1.0 <2.0", true},
      {"1.2.3", "^1.0, <1.5", true},
      {"1.2.3", "^1.0, <1.2", false},
      {"2.0.0", "^1.0", false},
      {"2.0.0", "^1.0 || ^2.0", true},
      {"2.0.0", "|| ^2.0 ||", true},
      {"0.3.9", "^0.3.1", true},
      {"0.4.0", "^0.3.1", false},
      {"0.0.5", "^0.0.5", true},
      {"0.0.6", "^0.0.5", false},
      {"0.5.0", "^0.x", false},
      {"0.0.0", "^0.x", false},
      // Two-part tilde as Composer reads it; three parts raise the second.
      {"1.2.9", "~1.2", true},
      {"1.9.0", "~1.2", true},
      {"2.0.0", "~1.2", false},
      {"1.1.9", "~1.2", false},
      {"1.2.9", "~1.2.3", true},
      {"1.3.0", "~1.2.3", false},
      {"1.9", "~1", true},
      {"2.0", "~1", false},
      {"1.4.2", "1.4.*", true},
      {"1.4.2", "1.*", true},
      {"1.4.2", "==1.4.*", true},
      {"1.4.2", "*", true},
      {"1.5.0", "1.4.*", false},
      {"1.4.0-beta", "1.4.*", false},
      {"1.5.0", ">1.4.*", true},
      {"1.0.0", "1.0", true},
      {"1.0.0", "=1", true},
      {"1.0.1", "!=1.0.0", true},
      {"1.0.0", "<=1.0.0", true},
      {"1.0.0-beta", ">=1.0.0", false},
      {"dev-main", "dev-main", true},
      {"dev-main", "!=dev-main", false},
      {"dev-feature", "==dev-main", false},
  };
  for (const Case& c : cases) {
    auto got = SatisfiesConstraint(c.version, c.constraint);
    // An error is kept apart from a plain false answer, and it ends the test before the
    // dereference below.
    ASSERT_TRUE(got) << c.version << " " << c.constraint << ": " << got.error().message;
    EXPECT_EQ(*got, c.want) << c.version << " " << c.constraint;
  }
}

// The has text is only a fragment of the expected message. In ">= 1.0" the space splits the
// operator from its number, so the operator alone is reported.
TEST(VersionConstraintTest, ConstraintErrors) {
  struct Case {
    const char* version;
    const char* constraint;
    const char* has;
  } cases[] = {
      {"1.0", "", "empty version constraint"},
      {"1.0", " , ", "empty version constraint"},
      {"1.0", "1.0 - 2.0", "\"-\""},
      {"1.0", ">= 1.0", "\">=\""},
      {"1.0", "^1.a", "\"a\""},
      {"x.y", "^1.0", "version \"x.y\""},
      {"1.0", ">=dev-main", "operator \">=\" not supported for dev version \"dev-main\""},
  };
  for (const Case& c : cases) {
    auto got = SatisfiesConstraint(c.version, c.constraint);
    ASSERT_FALSE(got) << c.version << " " << c.constraint;
    EXPECT_NE(got.error().message.find(c.has), std::string::npos) << got.error().message;
  }
}

TEST(VersionConstraintTest, VersionInList) {
  const std::vector<std::string> listed = {"1.0", "v2.1.0"};
  // Entries match by parsed value, not spelling: 2.1 finds v2.1.0.
  EXPECT_TRUE(*VersionInList(listed, "2.1"));
  EXPECT_TRUE(*VersionInList(listed, "1.0.0"));
  EXPECT_FALSE(*VersionInList(listed, "1.1"));
  const std::vector<std::string> broken = {"1.0", "oops", "2.0"};
  auto found = VersionInList(broken, "2.0");
  // The list is read in order, so the unreadable entry is met before 2.0 and the lookup fails.
  ASSERT_FALSE(found);
  EXPECT_NE(found.error().message.find("\"oops\""), std::string::npos);
  // The match comes first here, so the bad entry does no harm.
  EXPECT_TRUE(*VersionInList(broken, "1.0"));
  // Without a dereference this checks for an error, not for a false answer.
  EXPECT_FALSE(VersionInList(listed, "bad.version"));
}

}  // namespace
}  // namespace phpq::composer
