/*
 * These tests check which PHP files are reported as test files and how changes to them are sent
 * on. One project on disk holds class-based tests, Pest calls, a lookalike class and a package
 * below vendor; it is searched both as a whole and file by file. The path filter and the memory of
 * sent updates are tested without that project, the latter by feeding one TestUpdates object a
 * sequence of results.
 */
#include "lsp/navigation/test_discovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marked_project.h"
#include "parsecache/parse_text.h"

namespace phpq::lsp::navigation {
namespace {

using testing::MarkedProject;

// The $name^ marks name points in the texts, which LineOf looks up, so that the expected lines
// follow when a text is edited. Plain has a test-like method but no test case as parent, and
// LibTest is a real test in the wrong place: both must stay out.
const MarkedProject::Files& FixtureFiles() {
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/tests"})"},
      {"tests/TwoTest.php", R"php(<?php
namespace Tests;

use PHPUnit\Framework\TestCase;

class FirstTest extends TestCase
{
$first^    public function testOne(): void {}
}

class SecondTest extends TestCase
{
$second^    public function testTwo(): void {}
}
)php"},
      {"tests/Base.php", R"php(<?php
namespace Tests;

abstract class Base extends \PHPUnit\Framework\TestCase {}
)php"},
      {"tests/BothTest.php", R"php(<?php
namespace Tests;

class BothTest extends Base
{
$both^    public function testBoth(): void {}
}

test('ignored here', function () {});
)php"},
      {"tests/pest.php", R"php(<?php
$pest^it('runs', function () {});
)php"},
      {"src/Plain.php", R"php(<?php
namespace App;

class Plain
{
    public function testLooksLikeOne(): void {}
}
)php"},
      {"vendor/acme/lib/tests/LibTest.php", R"php(<?php
class LibTest extends \PHPUnit\Framework\TestCase
{
    public function testLib(): void {}
}
test('vendor', function () {});
)php"},
  };
  return files;
}

class TestDiscoveryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { project_ = new MarkedProject("tests", FixtureFiles()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  static MarkedProject* project_;

  static std::string Uri(const std::string& rel) { return PathToUri(project_->Path(rel)); }
  // Marks count lines from 1 and the reported ranges from 0, hence the minus one.
  static int LineOf(const std::string& rel, const std::string& point) {
    return project_->Marks(rel).point(point).line - 1;
  }
};
MarkedProject* TestDiscoveryTest::project_ = nullptr;

TEST(IsExcludedTestPathTest, MatchesTheDependencyFolderWhateverTheSlashes) {
  struct Case {
    const char* path;
    bool excluded;
  };
  // A whole path segment has to equal vendor, also when it is the first one. Names that merely
  // contain it, such as vendors, myvendor or vendorTest.php, do not count, and both kinds of slash
  // separate segments, even mixed in one path.
  const std::vector<Case> cases = {
      {"", false},
      {"/p/vendor/a/b/Test.php", true},
      {"C:\\p\\vendor\\a\\Test.php", true},
      {"C:\\p/vendor\\a/Test.php", true},
      {"vendor/a/Test.php", true},
      {"/p/vendors/a/Test.php", false},
      {"/p/myvendor/Test.php", false},
      {"/p/tests/vendorTest.php", false},
      {"/p/tests/Test.php", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsExcludedTestPath(c.path), c.excluded) << c.path;
  }
}

TEST_F(TestDiscoveryTest, ReportsEachTestFileOnceClassBasedFirst) {
  const std::vector<workspace::FileTests> found = DiscoverAllTests(project_->projects());
  std::vector<std::string> uris;
  for (const auto& file : found) uris.push_back(file.uri);
  // Direct subclasses of the test case first, then through the abstract
  // base, then the files of test-defining calls not reported yet.
  EXPECT_EQ(uris, (std::vector<std::string>{Uri("tests/TwoTest.php"), Uri("tests/BothTest.php"),
                                            Uri("tests/pest.php")}));
  // Asserted rather than expected, because the lines below index into the list and would read past
  // its end.
  ASSERT_EQ(found.size(), 3u);
  ASSERT_EQ(found[0].tests.size(), 2u);
  EXPECT_EQ(found[0].tests[0].id, "Tests\\FirstTest::testOne");
  EXPECT_EQ(found[0].tests[0].methodRange.start.line, LineOf("tests/TwoTest.php", "first"));
  EXPECT_EQ(found[0].tests[1].id, "Tests\\SecondTest::testTwo");
  EXPECT_EQ(found[0].tests[1].methodRange.start.line, LineOf("tests/TwoTest.php", "second"));
  // A file of both kinds carries its class-based tests alone.
  ASSERT_EQ(found[1].tests.size(), 1u);
  EXPECT_EQ(found[1].tests[0].id, "Tests\\BothTest::testBoth");
  EXPECT_EQ(found[1].tests[0].methodRange.start.line, LineOf("tests/BothTest.php", "both"));
  ASSERT_EQ(found[2].tests.size(), 1u);
  EXPECT_EQ(found[2].tests[0].testKind, "pest");
  EXPECT_EQ(found[2].tests[0].methodRange.start.line, LineOf("tests/pest.php", "pest"));
}

TEST_F(TestDiscoveryTest, OneFileOfTheProjectAfterItsParse) {
  auto project = project_->Project("tests/TwoTest.php");
  ASSERT_TRUE(project);
  struct Case {
    const char* rel;
    size_t tests;  // 0: none
  };
  // BothTest.php gives 1, not 2: its class-based test hides the test() call beside it, as in the
  // search of the whole project. LibTest.php gives none because of its path, although its class
  // and its call would both qualify elsewhere.
  const std::vector<Case> cases = {
      {"tests/TwoTest.php", 2},
      {"tests/BothTest.php", 1},
      {"tests/pest.php", 1},
      {"src/Plain.php", 0},
      {"vendor/acme/lib/tests/LibTest.php", 0},
  };
  for (const Case& c : cases) {
    const std::string path = project_->Path(c.rel);
    auto parsed = parsecache::ParseText(project_->Marks(c.rel).text());
    auto tests = FileTestsOf(*project, path, PathToUri(path), parsed->root);
    // A missing result and an empty list both count as 0 here, so the table does not tell them
    // apart.
    EXPECT_EQ(tests ? tests->tests.size() : 0u, c.tests) << c.rel;
  }
}

TEST(DiscoverAllTestsTest, NoOpenProjectAnswersAnEmptyArray) {
  DocumentStore documents;
  projects::Projects projects(documents, nullptr);
  EXPECT_EQ(TestFilesJson(DiscoverAllTests(projects)), "[]");
  projects.Stop();
  projects.Join();
}

// A file that held tests and holds none now is sent once with an empty
// list, so the test view drops them; a file that never held tests sends
// nothing.
TEST(TestUpdatesTest, AnEmptyListOnceWhenTheTestsAreGone) {
  TestUpdates updates;
  workspace::TestItem item;
  item.id = "T::testA";
  // The same result serves each step that finds tests; only the path and the found flag vary.
  const workspace::FileTests some{"file:///p/t.php", {item}};
  struct Step {
    const char* path;
    bool found;
    const char* sent;  // null: nothing
  };
  // The steps share one TestUpdates, so their order matters. Found tests are sent again even when
  // unchanged, and /p/./t.php is handled like /p/t.php. The first miss after that sends the empty
  // list and forgets the file, so the second miss sends nothing.
  const std::vector<Step> steps = {
      {"/p/plain.php", false, nullptr},
      {"/p/t.php", true, R"({"uri":"file:///p/t.php","tests":[{"id":"T::testA")"},
      {"/p/./t.php", true, R"({"uri":"file:///p/t.php","tests":[{"id":"T::testA")"},
      {"/p/t.php", false, R"({"uri":"file:///p/t.php","tests":[]})"},
      {"/p/t.php", false, nullptr},
      {"/p/plain.php", false, nullptr},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    auto sent = updates.Next(s.path, "file:///p/t.php",
                             s.found ? std::optional<workspace::FileTests>(some) : std::nullopt);
    if (s.sent == nullptr) {
      EXPECT_FALSE(sent) << "step " << i;
    } else {
      ASSERT_TRUE(sent) << "step " << i;
      // Compared as a prefix, since the JSON of an item goes on after its id with fields this test
      // does not look at.
      EXPECT_TRUE(TestFileJson(*sent).starts_with(s.sent))
          << "step " << i << ": " << TestFileJson(*sent);
    }
  }
}

}  // namespace
}  // namespace phpq::lsp::navigation
