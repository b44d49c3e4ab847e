// The settings store's derived values: PHP versions, include paths by
// folder, the inspection configuration and the code-fix settings of a
// project root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lsp/settings/session_settings.h"

namespace phpq::lsp::settings {
namespace {

namespace fs = std::filesystem;

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = (fs::temp_directory_path() / ("settings-" + std::to_string(::getpid()))).string();
    fs::remove_all(base_);
    for (const char* dir : {"a", "a/sub", "a/sub/deep", "ab", "lib1", "lib2", "lib3"}) {
      fs::create_directories(base_ + "/" + dir);
    }
    // Include-path indexes are cached there, not in the user's folder.
    ::setenv("PHPQUENRIX_CACHE_DIR", P("cache").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(base_); }
  std::string P(const std::string& rel) { return base_ + "/" + rel; }

  std::string base_;
  SettingsStore store_;
};

TEST_F(SettingsStoreTest, VersionPrecedence) {
  EXPECT_EQ(store_.PhpVersionFor(P("a")), "8.5");
  EXPECT_EQ(store_.PhpVersionFor(""), "8.5");
  std::ofstream(P("a/composer.json")) << R"({"require":{"php":"^7.4"}})";
  const std::string manifest = store_.PhpVersionFor(P("a"));
  EXPECT_NE(manifest, "8.5");
  store_.SetPhpVersion(" 8.1 ");
  EXPECT_EQ(store_.PhpVersionFor(P("a")), "8.1");
  EXPECT_EQ(store_.PhpVersionFor(""), "8.1");
  store_.SetPhpVersionOverrides({{P("a") + "/", "8.3"}, {P("ab"), "   "}});
  EXPECT_EQ(store_.PhpVersionFor(P("a")), "8.3");
  // A blank override is dropped; the configured version applies.
  EXPECT_EQ(store_.PhpVersionFor(P("ab")), "8.1");
  store_.SetPhpVersion("");
  EXPECT_EQ(store_.PhpVersionFor(P("ab")), "8.5");
}

TEST_F(SettingsStoreTest, IncludePathsOfTheLongestFolder) {
  EXPECT_TRUE(
      store_.SetIncludePaths({P("lib1")}, {}, {{P("a"), {P("lib2")}}, {P("a/sub"), {P("lib3")}}}));
  EXPECT_EQ(store_.IncludePathsFor(P("a")), (std::vector<std::string>{P("lib1"), P("lib2")}));
  EXPECT_EQ(store_.IncludePathsFor(P("a/sub/deep")),
            (std::vector<std::string>{P("lib1"), P("lib3")}));
  // "/a" is no folder of "/ab".
  EXPECT_EQ(store_.IncludePathsFor(P("ab")), (std::vector<std::string>{P("lib1")}));
  EXPECT_FALSE(
      store_.SetIncludePaths({P("lib1")}, {}, {{P("a"), {P("lib2")}}, {P("a/sub"), {P("lib3")}}}));
}

TEST_F(SettingsStoreTest, EqualListsShareOneIncludePathIndex) {
  std::ofstream(P("lib1/f.php")) << "<?php\nfunction shared_helper() {}\n";
  EXPECT_EQ(store_.IncludePathIndexFor(P("a")), nullptr);
  ASSERT_TRUE(store_.SetIncludePaths({}, {}, {{P("a"), {P("lib1")}}, {P("ab"), {P("lib1")}}}));
  const auto index = store_.IncludePathIndexFor(P("a"));
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(store_.IncludePathIndexFor(P("ab")), index);
  EXPECT_EQ(store_.IncludePathIndexFor(P("lib2")), nullptr);
  // The same settings again keep it; other settings build anew.
  EXPECT_FALSE(store_.SetIncludePaths({}, {}, {{P("a"), {P("lib1")}}, {P("ab"), {P("lib1")}}}));
  EXPECT_EQ(store_.IncludePathIndexFor(P("a")), index);
  ASSERT_TRUE(store_.SetIncludePaths({}, {}, {{P("a"), {P("lib1")}}}));
  const auto rebuilt = store_.IncludePathIndexFor(P("a"));
  EXPECT_NE(rebuilt, index);
  // A re-index forgets them too.
  store_.ResetProjectCaches(1);
  EXPECT_NE(store_.IncludePathIndexFor(P("a")), rebuilt);
}

TEST(InspectionConfigTest, LevelTexts) {
  const struct {
    const char* text;
    inspect::InspectionLevel level;
  } cases[] = {{"3", 3},
               {"0", 0},
               {"max", inspect::kLevelMax},
               {"", inspect::kLevelMax},
               {"10", inspect::kLevelMax},
               {"high", inspect::kLevelMax}};
  for (const auto& c : cases) {
    SessionSettings s;
    s.diagnostics_level = c.text;
    EXPECT_EQ(BuildInspectionConfig(s, "")->Level, c.level) << c.text;
  }
}

TEST_F(SettingsStoreTest, GlobalAndFolderRules) {
  const std::string root = P("a");
  store_.Update([&](SessionSettings& s) {
    s.diagnostics_level = "5";
    s.diagnostics_disabled_rules = {"Unused"};
    s.diagnostics_rule_severities = {
        {"UndefinedMethod", "Hint"}, {"UndefinedClass", "fatal"}, {"UndefinedFunction", "warning"}};
    s.diagnostics_by_folder[FolderKey(root)] = {
        "2", {"UndefinedClass"}, {{"UndefinedFunction", "info"}}};
  });
  const auto global = store_.InspectionConfigFor(P("ab"));
  EXPECT_EQ(global->Level, 5);
  // The group's member codes are disabled.
  EXPECT_TRUE(global->IsDisabled("UnusedVariable"));
  EXPECT_TRUE(global->IsDisabled("UnusedParameter"));
  EXPECT_EQ(global->OverrideOf("UndefinedMethod"), 4);
  EXPECT_EQ(global->OverrideOf("UndefinedClass"), 0);  // "fatal" is no severity
  EXPECT_EQ(global->OverrideOf("UndefinedFunction"), 2);

  // Exactly the folder: its level replaces, its rules add, its
  // severities win; a folder below it gets the global record.
  const auto folder = store_.InspectionConfigFor(root + "/");
  EXPECT_EQ(folder->Level, 2);
  EXPECT_TRUE(folder->IsDisabled("UnusedVariable"));
  EXPECT_TRUE(folder->IsDisabled("UndefinedClass"));
  EXPECT_EQ(folder->OverrideOf("UndefinedFunction"), 3);
  EXPECT_EQ(store_.InspectionConfigFor(P("a/sub"))->Level, 5);

  // One record per root until the settings change.
  EXPECT_EQ(store_.InspectionConfigFor(root), folder);
  store_.Update([](SessionSettings& s) { s.diagnostics_level = "max"; });
  EXPECT_NE(store_.InspectionConfigFor(root), folder);
  EXPECT_EQ(store_.InspectionConfigFor(P("ab"))->Level, inspect::kLevelMax);
}

TEST_F(SettingsStoreTest, CodeFixesByFolder) {
  store_.Update([&](SessionSettings& s) {
    s.code_fixes_enabled = false;
    s.disabled_fixes = {"a.fix", "b.fix"};
    s.code_fixes_by_folder[FolderKey(P("a"))] = {true, {}, true};
    s.code_fixes_by_folder[FolderKey(P("ab"))] = {std::nullopt, {"z.fix", "c.fix"}, true};
    s.code_fixes_by_folder[FolderKey(P("lib1"))] = {std::nullopt, {}, false};
  });
  // On in the folder only, and an empty list re-enables the global fixes.
  CodeFixSettings a = store_.CodeFixSettingsFor(P("a"));
  EXPECT_EQ(a.enabled, true);
  EXPECT_TRUE(a.disabled_fixes.empty());
  // The folder's list replaces the global one, in the folder's order.
  CodeFixSettings ab = store_.CodeFixSettingsFor(P("ab"));
  EXPECT_EQ(ab.enabled, false);
  EXPECT_EQ(ab.disabled_fixes, (std::vector<std::string>{"z.fix", "c.fix"}));
  // No list given, no folder at all: the global ones.
  EXPECT_EQ(store_.CodeFixSettingsFor(P("lib1")).disabled_fixes,
            (std::vector<std::string>{"a.fix", "b.fix"}));
  EXPECT_EQ(store_.CodeFixSettingsFor(P("a/sub")).disabled_fixes,
            (std::vector<std::string>{"a.fix", "b.fix"}));
}

}  // namespace
}  // namespace phpq::lsp::settings
