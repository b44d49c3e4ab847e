/*
 * Checks how meta files shipped by Composer packages are found, read from JSON, matched to a
 * version and merged. Discovery reads vendor/composer/installed.json and looks in the package
 * folders; the parsers pick out the usable entries and skip the rest. AppliesTo then decides by
 * version, and MergeMetaRules joins the rules of several sources in the order given. Only the
 * discovery tests need files, so the others run without the fixture.
 */
#include "metafiles/meta_sources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace phpq::metafiles {
namespace {

namespace fs = std::filesystem;

class MetaSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("phpq_meta_sources_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "vendor/composer");
  }
  void TearDown() override { fs::remove_all(root_); }
  // Creates the parent folders first, because an ofstream does not, and would silently write
  // nothing.
  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << text;
  }
  fs::path root_;
};

TEST_F(MetaSourcesTest, BareListInstalledFileAndFallbacks) {
  // The top level is a bare array, not an object with "packages". It names b/two first, yet a/one
  // comes first in the result.
  Write("vendor/composer/installed.json",
        R"([{"name": "b/two", "version": "1.0"}, {"name": "a/one", "version": "2.0"}])");
  // Neither package declares a meta file or an install path, so the file is found by its usual
  // name under vendor/<package>, in the package root or in its resources folder.
  Write("vendor/a/one/resources/.phpstorm.meta.php", "<?php");
  Write("vendor/b/two/.phpstorm.meta.php", "<?php");
  auto sources = DiscoverPackageMetaSources(root_.string());
  ASSERT_TRUE(sources);
  ASSERT_EQ(sources->size(), 2u);
  EXPECT_EQ((*sources)[0].path, (root_ / "vendor/a/one/resources/.phpstorm.meta.php").string());
  EXPECT_EQ((*sources)[0].kind, "vendor");
  // The source carries the version of its package from installed.json.
  EXPECT_EQ((*sources)[0].version, "2.0");
  EXPECT_EQ((*sources)[1].path, (root_ / "vendor/b/two/.phpstorm.meta.php").string());
}

TEST_F(MetaSourcesTest, MissingOrBrokenInstalledFileGivesNoSources) {
  auto none = DiscoverPackageMetaSources(root_.string());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // Unparsable JSON is treated like a missing file: the call succeeds with an empty list.
  Write("vendor/composer/installed.json", "{not json");
  auto broken = DiscoverPackageMetaSources(root_.string());
  ASSERT_TRUE(broken);
  EXPECT_TRUE(broken->empty());
  // A folder where the file should be cannot be read.
  fs::remove(root_ / "vendor/composer/installed.json");
  fs::create_directories(root_ / "vendor/composer/installed.json");
  std::ifstream probe(root_ / "vendor/composer/installed.json");
  // Whether a stream can open a folder depends on the platform and library, so the error is
  // demanded only where the probe itself could not open it.
  if (!probe) EXPECT_FALSE(DiscoverPackageMetaSources(root_.string()));
}

TEST(PackageFilesTest, EntryShapes) {
  struct Case {
    const char* json;
    std::vector<std::string> paths;
  } cases[] = {
      {R"({"extra":{"phpstorm-meta":"meta/ide.php"}})", {"meta/ide.php"}},
      {R"({"extra":{"phpstorm-meta":["a.php", {"path":"b.php","version":"^2"}, 3, {"path":" "}]}})",
       {"a.php", "b.php"}},
      {R"({"extra":{"phpstorm-meta":{"path":"c.php","versions":["1.0"]}}})", {"c.php"}},
      {R"({"extra":{"phpstorm-meta":{"path":1}}})", {}},
      {R"({"extra":{"phpstorm-meta":""}})", {""}},
      {R"({"extra":{}})", {}},
      {"[1,2", {}},
  };
  // One path, a list and an object are all accepted. In the list, the number 3 and the object with
  // a blank path are skipped and their neighbours kept, while a plain empty string outside a list
  // still gives an entry with an empty path.
  for (const Case& c : cases) {
    std::vector<std::string> paths;
    for (const auto& e : ParsePackageMetaEntries(c.json)) paths.push_back(e.path);
    EXPECT_EQ(paths, c.paths) << c.json;
  }
  auto entries = ParsePackageMetaEntries(
      R"({"extra":{"phpstorm-meta":[{"path":"b.php","version":"^2","versions":["2.1"]}]}})");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].version, "^2");
  EXPECT_EQ(entries[0].versions, std::vector<std::string>{"2.1"});
  EXPECT_EQ(ParseInstalledPackages(R"({"packages":[]})").size(), 0u);
  // A package whose name is not a string is left out.
  EXPECT_EQ(ParseInstalledPackages(R"({"packages":[{"name":1}]})").size(), 0u);
  auto bare = ParseInstalledPackages(R"([{"name":"a/b","version":"1.0","install-path":"../a/b"}])");
  ASSERT_EQ(bare.size(), 1u);
  // The install path is kept as written and not resolved here.
  EXPECT_EQ(bare[0].install_path, "../a/b");
}

TEST(AppliesToTest, ConstraintsAndLists) {
  // The fields are path, constraint and version list; with neither constraint nor list the entry
  // applies.
  EXPECT_TRUE(AppliesTo({"a.php", "", {}}, "1.0"));
  EXPECT_TRUE(AppliesTo({"a.php", "^2.0", {}}, "2.1.0"));
  EXPECT_FALSE(AppliesTo({"a.php", "^1.0", {}}, "2.1.0"));
  // A malformed constraint makes the entry not apply, rather than being ignored.
  EXPECT_FALSE(AppliesTo({"a.php", "^^1.0", {}}, "1.0"));
  // A list needs one match, and "2.1" matches 2.1.0.
  EXPECT_TRUE(AppliesTo({"a.php", "", {"1.0", "2.1"}}, "2.1.0"));
  // Constraint and list must both hold: ^2.0 accepts 2.1.0, but the list names just 2.0.
  EXPECT_FALSE(AppliesTo({"a.php", "^2.0", {"2.0"}}, "2.1.0"));
  EXPECT_FALSE(AppliesTo({"a.php", "", {"bad"}}, "2.1.0"));
}

TEST(MergeMetaRulesTest, FirstSourceWinsPerKey) {
  auto first = std::make_shared<MetaRules>();
  first->overrides = {{"f", 0, {}}};
  first->literal_rules = {{"g", 0, {"a"}}};
  first->arguments_sets = {{"s", {"1"}}};
  TessaryFilter upper;
  upper.name = "Upper";
  first->tessary_filters = {upper};
  auto second = std::make_shared<MetaRules>();
  second->overrides = {{"f", 0, {}}, {"f", 1, {}}};
  second->literal_rules = {{"g", 0, {"b"}}, {"g", 1, {"c"}}};
  second->arguments_sets = {{"s", {"2"}}, {"t", {"3"}}};
  TessaryFilter lower;
  // Differs from the first source's "Upper" in case alone, so the two share a key and the first
  // spelling is kept.
  lower.name = "upper";
  second->tessary_filters = {lower};
  // The middle source has no rules; the merge has to step over the null pointer.
  std::vector<MetaSource> sources = {{"a", "root", "", "", {}, first},
                                     {"none", "vendor", "", "", {}, nullptr},
                                     {"b", "extra", "", "", {}, second}};
  MetaRulesPtr merged = MergeMetaRules(sources);
  // An override's key is its target with its argument index: f with 0 comes from the first source,
  // f with 1 from the second.
  ASSERT_EQ(merged->overrides.size(), 2u);
  EXPECT_EQ(merged->overrides[1].arg_index, 1);
  // For a key both sources hold, the values are not combined: g with 0 keeps {"a"} and "b" is
  // dropped.
  EXPECT_EQ(merged->literal_rules, (std::vector<LiteralRule>{{"g", 0, {"a"}}, {"g", 1, {"c"}}}));
  EXPECT_EQ(merged->arguments_sets, (std::vector<ArgumentSet>{{"s", {"1"}}, {"t", {"3"}}}));
  ASSERT_EQ(merged->tessary_filters.size(), 1u);
  EXPECT_EQ(merged->tessary_filters[0].name, "Upper");
}

}  // namespace
}  // namespace phpq::metafiles
