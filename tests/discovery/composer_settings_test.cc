/*
 * Checks how PHP settings are read from composer.json: a table drives VersionFromConstraint, and a
 * fixture feeds whole files to ReadComposerSettings. The fixture gives each test a fresh directory
 * in dir_. Write replaces the file there, so one test can try several contents in turn.
 */
#include "discovery/composer_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace phpq::discovery {
namespace {

namespace fs = std::filesystem;

TEST(ComposerSettingsTest, VersionFromConstraint) {
  // The first version in the text wins, cut to two parts: ">=7.4 <8.3" gives "7.4" and "8.2.1"
  // gives "8.2". Without a digit the result is empty.
  const std::pair<const char*, const char*> cases[] = {
      {">=7.4 <8.3", "7.4"},
      {">=8.1,<8.4", "8.1"},
      {"8.*", "8"},
      {"^8.1 || ^8.2", "8.1"},
      {"8.2.1", "8.2"},
      {"~8.0", "8.0"},
      {" >= 8.1 ", "8.1"},
      {"8", "8"},
      {"*", ""},
      {"", ""},
      {"v8.1", "8.1"},
      {"^7.2.5|^8.0", "7.2"},
  };
  for (const auto& [constraint, want] : cases) {
    EXPECT_EQ(VersionFromConstraint(constraint), want) << constraint;
  }
}

class ComposerFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it must be writable; dir_ copies the
    // result before the array goes out of scope.
    char tmpl[] = "/tmp/phpq-composer-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& text) { std::ofstream(dir_ + "/composer.json") << text; }
  std::string dir_;
};

TEST_F(ComposerFileTest, MissingOrInvalidGivesEmptySettings) {
  auto missing = ReadComposerSettings(dir_);
  ASSERT_TRUE(missing.has_value());
  EXPECT_TRUE(missing->phpVersion.empty() && missing->psr4.empty());
  Write("{ not json");
  auto invalid = ReadComposerSettings(dir_);
  ASSERT_TRUE(invalid.has_value());
  EXPECT_TRUE(invalid->extensions.empty());
  Write("{\"require\": [\"php\"]}");
  EXPECT_TRUE(ReadComposerSettings(dir_)->phpVersion.empty());
  // The file has to go first, since a directory cannot be made under a taken name. A composer.json
  // that exists but cannot be read as a file is an error, unlike an absent or malformed one.
  fs::remove(dir_ + "/composer.json");
  fs::create_directory(dir_ + "/composer.json");
  EXPECT_FALSE(ReadComposerSettings(dir_).has_value());
}

TEST_F(ComposerFileTest, ReadsVersionExtensionsAndAutoload) {
  // In the raw string both backslashes reach the JSON parser, which turns them into one, so the
  // key is App followed by a single backslash.
  Write(R"({"require": {"php": "^8.1 || ^8.2", "ext-json": "*", "acme/x": "1.0"},
            "autoload": {"psr-4": {"App\\": "src/", "Lib\\": ["a/", "b/"], "Bad\\": 3},
                         "classmap": ["legacy/", "x.php"]}})");
  auto s = ReadComposerSettings(dir_);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->phpVersion, "8.1");
  EXPECT_EQ(s->extensions, std::vector<std::string>{"json"});
  EXPECT_EQ(s->psr4.at("App\\"), std::vector<std::string>{"src/"});
  EXPECT_EQ(s->psr4.at("Lib\\"), (std::vector<std::string>{"a/", "b/"}));
  // A value of the wrong type keeps its key with an empty list; at() would throw if the key were
  // dropped.
  EXPECT_TRUE(s->psr4.at("Bad\\").empty());
  EXPECT_EQ(s->classmap, (std::vector<std::string>{"legacy/", "x.php"}));
}

}  // namespace
}  // namespace phpq::discovery
