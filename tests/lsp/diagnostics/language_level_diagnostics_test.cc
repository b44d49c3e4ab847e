// Feature-version and deprecated-declaration reports over a small indexed
// project: ranges in UTF-16 units, the settings that drop or change them,
// one report per kind and name, and built-in deprecations by version.
#include "lsp/diagnostics/language_level_diagnostics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "inspect/suppression.h"
#include "tests/support/annotations.h"
#include "tests/support/parse_for_test.h"

namespace phpq::lsp::diagnostics {
namespace {

namespace fs = std::filesystem;

// Indexes a one-file PHP project in a temporary folder at a chosen PHP version, then compares the
// reports of the feature-version and deprecation checks over it. Project() writes and indexes the
// file and leaves its full path in path_, so it has to run before a test reads path_. The checks
// append to a list that the tests clear between calls. Some tests change the version on the same
// workspace and ask again without indexing again.
class LanguageLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at once out of each other's folder. Removing it
    // first clears what an aborted run with the same id left behind.
    base_ = (fs::temp_directory_path() / ("langlevel-" + std::to_string(::getpid()))).string();
    fs::remove_all(base_);
  }
  void TearDown() override { fs::remove_all(base_); }

  // Writes the file below `dir` (under the test's folder) and indexes it
  // there at `version`.
  std::shared_ptr<workspace::Workspace> Project(const std::string& dir, const std::string& file,
                                                std::string_view text, std::string version) {
    const fs::path root = fs::path(base_) / dir;
    fs::create_directories(root);
    path_ = (root / file).string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the indexer reads it.
    std::ofstream(path_) << text;
    auto created = workspace::Workspace::CreateWithoutCache(root.string(), version);
    // The fatal ASSERT macros only work in functions returning void, so this helper has to use
    // EXPECT.
    EXPECT_TRUE(created.has_value());
    auto ws = *created;
    ws->MarkVendorReady();
    EXPECT_FALSE(ws->EnsureIndexed({}).has_value());
    return ws;
  }

  std::string base_;
  std::string path_;
};

std::shared_ptr<const inspect::InspectionSettings> Settings(inspect::SettingsInput input) {
  return inspect::BuildProjectSettings(input);
}

// The project's settings with the file's suppression comments.
std::shared_ptr<inspect::InspectionSettings> WithSuppressions(
    const std::shared_ptr<const inspect::InspectionSettings>& project,
    const parsecache::ParsedFile& parsed) {
  // Works on a new object because the project's settings are shared and const, while suppressions
  // belong to one file. A null project leaves the default settings.
  auto own = std::make_shared<inspect::InspectionSettings>();
  if (project) *own = *project;
  own->Suppressions = inspect::BuildSuppressions(parsed.root, *parsed.text);
  return own;
}

TEST_F(LanguageLevelTest, FeatureUsesAboveTheProjectVersion) {
  const test::Annotations a(
      "<?php\n$r = [[match]] (1) { default => 2 };\n"
      "// @phpstan-ignore-next-line\n$s = match (1) { default => 3 };\n");
  auto ws = Project("features", "a.php", a.text(), "7.4");
  const auto parsed = test::ParseForTest(a.text());
  const auto settings = WithSuppressions(nullptr, *parsed);
  std::vector<DocumentDiagnostic> out;
  FeatureVersionDiagnostics(parsed->root, *ws, a.text(), settings.get(), &out);
  // The suppressed line gives nothing.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code, kFeatureVersionCode);
  EXPECT_EQ(out[0].source, kFeatureVersionSource);
  EXPECT_EQ(out[0].severity, 1);
  // The marked offset counts from the start of the text, and the first line "<?php\n" takes six
  // bytes. "match" is at offset 11, so it is character 5 of its line.
  EXPECT_EQ(out[0].start, (DocumentPosition{1, a.range().start.offset - 6}));
  EXPECT_NE(out[0].message.find("8.0"), std::string::npos) << out[0].message;
  EXPECT_TRUE(out[0].tags.empty());

  // These settings carry no suppressions, so both uses of match count here. Level 8 drops the
  // check and level 9 lets it report; the override to "hint" turns severity 1 into 4. Rows with
  // count 0 never compare their severity.
  const struct {
    inspect::SettingsInput input;
    size_t count;
    int64_t severity;
  } cases[] = {
      {{"", {"FeatureVersion"}, {}}, 0, 0},
      {{"", {}, {{"FeatureVersion", "hint"}}}, 2, 4},
      {{"8", {}, {}}, 0, 0},
      {{"9", {}, {}}, 2, 1},
  };
  for (const auto& c : cases) {
    out.clear();
    FeatureVersionDiagnostics(parsed->root, *ws, a.text(), Settings(c.input).get(), &out);
    ASSERT_EQ(out.size(), c.count) << c.input.level;
    for (const auto& d : out) EXPECT_EQ(d.severity, c.severity);
  }
  out.clear();
  FeatureVersionDiagnostics(nullptr, *ws, a.text(), nullptr, &out);
  EXPECT_TRUE(out.empty());
  // At a version that has the feature: nothing.
  ws->SetPHPVersion("8.0");
  FeatureVersionDiagnostics(parsed->root, *ws, a.text(), nullptr, &out);
  EXPECT_TRUE(out.empty());
}

TEST_F(LanguageLevelTest, DeprecatedDeclarationsOfTheFile) {
  // The name after a four-byte character counts it as two UTF-16 units.
  const test::Annotations a(
      "<?php\nnamespace N;\nuse N\\Old as Gone;\n/** @deprecated use New */\n"
      "/*💥*/class [[Old]] {}\n/** @deprecated */\nclass Old {}\n"
      "/** @deprecated 1.2 */\nfunction f() {}\nclass Fresh {}\n");
  auto ws = Project("own", "a.php", a.text(), "8.1");
  std::vector<DocumentDiagnostic> out;
  DeprecatedDeclarationDiagnostics(ws.get(), a.text(), path_, nullptr, &out);
  // One report is for Old and one for f. The second class Old, the use line with its alias and the
  // undeprecated Fresh add nothing.
  ASSERT_EQ(out.size(), 2u);
  // "/*", the four-byte character (two units), "*/" and "class ".
  EXPECT_EQ(out[0].start, (DocumentPosition{4, 12}));
  EXPECT_EQ(out[0].end, (DocumentPosition{4, 15}));
  EXPECT_EQ(a.range().start.line, 5);
  for (const auto& d : out) {
    EXPECT_EQ(d.code, kDeprecatedDeclarationCode);
    EXPECT_EQ(d.source, kDiagnosticSource);
    EXPECT_EQ(d.severity, 3);
    EXPECT_EQ(d.tags, (std::vector<int64_t>{2}));
  }
  EXPECT_EQ(out[0].message, "Old is deprecated: use New");
  // A number at the start of the @deprecated text becomes "since 1.2", while other text such as
  // "use New" follows a colon.
  EXPECT_EQ(out[1].message, "f is deprecated since 1.2");
  EXPECT_EQ(out[1].start.line, 8);

  const struct {
    inspect::SettingsInput input;
    size_t count;
  } cases[] = {
      {{"", {"DeprecatedDeclaration"}, {}}, 0},
      {{"8", {}, {}}, 0},
      {{"max", {}, {{"DeprecatedDeclaration", "warning"}}}, 2},
  };
  for (const auto& c : cases) {
    out.clear();
    DeprecatedDeclarationDiagnostics(ws.get(), a.text(), path_, Settings(c.input).get(), &out);
    EXPECT_EQ(out.size(), c.count) << c.input.level;
  }
  // Reads what the last row left in the list, since the loop clears it before each call and not
  // after. The row with the "warning" override therefore has to stay last.
  EXPECT_EQ(out[0].severity, 2);
  out.clear();
  DeprecatedDeclarationDiagnostics(nullptr, a.text(), path_, nullptr, &out);
  EXPECT_TRUE(out.empty());
}

TEST(DiagnosticRangeTest, FourByteCharacterCountsTwoUnits) {
  const test::Annotations a("<?php\n💥[[$name]] = 1;\n");
  const test::Range r = a.range();
  // The offsets are bytes: "$name" starts four bytes into its line, yet the report says character
  // 2 and ends at 2 + 5 = 7.
  const DocumentDiagnostic d = PositionedDiagnostic(
      base::Position{r.start.line, r.end.line, r.start.offset, r.end.offset}, a.text());
  EXPECT_EQ(d.start, (DocumentPosition{1, 2}));
  EXPECT_EQ(d.end, (DocumentPosition{1, 7}));
}

TEST_F(LanguageLevelTest, BuiltInDeprecationsCountFromTheirVersion) {
  const std::string text = "<?php\n/** @deprecated 8.2 */\nfunction utf8_old() {}\n";
  // Below this folder the number after @deprecated is read as a PHP version: the message says
  // "since PHP 8.2", where f() of the project test gets a plain "since 1.2".
  auto ws = Project("phpquenrix/stubs", "standard.php", text, "8.2");
  std::vector<DocumentDiagnostic> out;
  DeprecatedDeclarationDiagnostics(ws.get(), text, path_, nullptr, &out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].message, "utf8_old is deprecated since PHP 8.2");
  out.clear();
  // 8.1 is below the 8.2 of the doc comment, so the report goes. The version is compared when the
  // check runs, as the file is not indexed again.
  ws->SetPHPVersion("8.1");
  DeprecatedDeclarationDiagnostics(ws.get(), text, path_, nullptr, &out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace phpq::lsp::diagnostics
