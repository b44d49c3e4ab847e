/*
 * Checks hovers on includes, construct keywords, operators and strings in one small PHP project.
 * Cursor positions are marks of the form "$name^" inside the fixture, looked up by name and passed
 * to FindHover, and the whole markdown is compared where it is fixed.
 */
#include "lsp/hover/construct_hovers.h"

#include <gtest/gtest.h>

#include <string>

#include "lsp/hover/hover.h"
#include "marked_project.h"

namespace phpq::lsp::hover {
namespace {

using testing::MarkedProject;

// A mark needs the closing "^", so plain PHP variables such as $where stay in the text. lib.php is
// part of the project and gone.php is not, which decides between "(exists)" and "(missing)".
const MarkedProject::Files& FixtureFiles() {
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/hover-construct"})"},
      {"src/lib.php", "<?php\nfunction lib_fn(): int { return 1; }\n"},
      {"src/main.php", R"php(<?php
require __DIR__ . '/li$exists^b.php';
require_once __DIR__ . '/go$missing^ne.php';
inc$unresolved^lude $where;
if (iss$isset^et($where)) {
    $total = 1 $plus^+ 2;
}
echo 'some$instring^ thing';
$obj->isset$member^;
)php"},
  };
  return files;
}

class ConstructHoverTest : public ::testing::Test {
 protected:
  // Built once and shared by the tests of the suite, so a test must not change it.
  static void SetUpTestSuite() { project_ = new MarkedProject("hover-construct", FixtureFiles()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  static std::string HoverAt(const std::string& point) {
    const test::Point p = project_->Marks("src/main.php").point(point);
    const HoverAnswer a =
        FindHover(project_->env(), project_->Path("src/main.php"), p.line - 1, p.utf16_column, {});
    // A missing answer becomes the word "null", so tests can compare plain strings.
    return a.markdown ? *a.markdown : "null";
  }
  static MarkedProject* project_;
};
MarkedProject* ConstructHoverTest::project_ = nullptr;

TEST_F(ConstructHoverTest, IncludesShowTheirTargetOrWhyNot) {
  EXPECT_EQ(HoverAt("exists"), "**Include** `require __DIR__ . '/lib.php'` → `" +
                                   project_->Path("src/lib.php") + "` (exists)");
  EXPECT_EQ(HoverAt("missing"), "**Include** `require_once __DIR__ . '/gone.php'` → `" +
                                    project_->Path("src/gone.php") + "` (missing)");
  const std::string unresolved = HoverAt("unresolved");
  EXPECT_TRUE(unresolved.starts_with("**Include** `include $where` (unresolved)\n\n"))
      << unresolved;
  // Being longer than the prefix shows that a reason follows the blank line, without fixing its
  // wording.
  EXPECT_GT(unresolved.size(), std::string("**Include** `include $where` (unresolved)\n\n").size());
}

TEST_F(ConstructHoverTest, KeywordsShowTheConstructAndTheOtherFourteen) {
  EXPECT_EQ(HoverAt("isset"),
            "```php\nisset(mixed ...$values): bool\n```\n\n"
            "Language construct that checks whether variables are defined and not null.\n\n"
            "Related: `array`, `declare`, `die`, `echo`, `empty`, `eval`, `exit`, `include`, "
            "`include_once`, `list`, `print`, `require`, `require_once`, `unset`");
  // A property named like a construct is no keyword.
  EXPECT_EQ(KeywordHover("<?php $o->isset;", 12), std::nullopt);
  // Offset 8 lies inside the name in both of these texts: the "$" makes it a variable, while the
  // upper-case keyword still counts, as PHP keywords ignore case.
  EXPECT_EQ(KeywordHover("<?php $isset;", 8), std::nullopt);
  EXPECT_NE(KeywordHover("<?php ISSET($a);", 8), std::nullopt);
}

TEST_F(ConstructHoverTest, ExpressionsAndStringsShowTheirType) {
  EXPECT_EQ(HoverAt("plus"), "```php\nint\n```");
  EXPECT_EQ(HoverAt("instring"), "```php\nstring\n```");
}

}  // namespace
}  // namespace phpq::lsp::hover
