/*
 * Checks hovers whose answer depends on what surrounds the cursor: inferred variables, members,
 * enum cases, doc tags and class names in comments. A fixture project with marked cursors is
 * shared by the suite, and each mark is compared with its full markdown. The last tests call the
 * type printer directly, to fix the limits beyond which an array type is shortened.
 */
#include "lsp/hover/context_hovers.h"

#include <gtest/gtest.h>

#include <string>

#include "lsp/hover/hover.h"
#include "lsp/hover/type_hover.h"
#include "marked_project.h"
#include "types/type.h"

namespace phpq::lsp::hover {
namespace {

using testing::MarkedProject;

// App\Missing\Thing is imported but declared nowhere, so a comment that mentions Thing has nothing
// to show. The parameters of take have no native types; their class can come from the doc comment
// alone, and just one of the two has a description.
const MarkedProject::Files& FixtureFiles() {
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/hover-context"})"},
      {"src/Greeter.php", R"php(<?php
namespace App;

/**
 * Greets people.
 */
class Greeter
{
    /** Says hi. */
    public function hi(string $who): string { return $who; }

    public static function make(): static { return new static(); }
}

enum Suit: string
{
    case Hearts = 'H';
}

enum Plain
{
    case One;
}
)php"},
      {"src/main.php", R"php(<?php
namespace App\Main;

use App\Greeter;
use App\Suit;
use App\Plain;
use App\Missing\Thing;

$g = new Greeter();
echo $g$inferred^;
echo $g->h$method^i('x');
echo Greeter::ma$static^ke();
echo Suit::Hearts->na$casename^me;
echo Suit::Hearts->val$casevalue^ue;
echo Plain::One->val$plainvalue^ue;
echo $_SER$superglobal^VER['HOME'];
echo $nowhere$unknown^;
// The Gree$commentclass^ter says hello, the Thi$commentmissing^ng does not, in every lang$commentlower^uage.

/**
 * @param \App\Greeter $p$tagline^ the one to greet
 * @param \App\Greeter $q
 */
function take(&$p, $q)
{
    /** @var int $count$varline^ how many */
    $count = 1;
    return [$p$docparam^, $q$nodesc^];
}
)php"},
  };
  return files;
}

class ContextHoverTest : public ::testing::Test {
 protected:
  // One project serves the whole suite, so tests may read it but must not change it.
  static void SetUpTestSuite() { project_ = new MarkedProject("hover-context", FixtureFiles()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  static std::string HoverAt(const std::string& rel, const std::string& point) {
    // Marks count lines from one and FindHover from zero, hence the subtraction; the column needs
    // none.
    const test::Point p = project_->Marks(rel).point(point);
    const HoverAnswer a =
        FindHover(project_->env(), project_->Path(rel), p.line - 1, p.utf16_column, {});
    return a.markdown ? *a.markdown : "null";
  }
  static MarkedProject* project_;
};
MarkedProject* ContextHoverTest::project_ = nullptr;

// Builds the fenced code block that opens the expected answers; doc text follows it after a blank
// line.
std::string Php(const std::string& body) { return "```php\n" + body + "\n```"; }

TEST_F(ContextHoverTest, VariablesMembersAndCommentsAnswerEachCursor) {
  // Carries its own leading blank line, so it can be appended straight after a code block.
  const std::string greets = "\n\nGreets people.";
  struct Case {
    const char* point;
    // A std::string, because the expected text is put together at run time. In the "tagline" row
    // the type keeps the leading backslash of the tag, whereas hovers on the variables themselves
    // print App\Greeter without it.
    std::string expected;
  } cases[] = {
      // The inferred class, with the class's doc text.
      {"inferred", Php("App\\Greeter $g") + greets},
      {"method", Php("App\\Greeter::hi(string $who): string") + "\n\nSays hi."},
      {"static", Php("App\\Greeter::make(): static")},
      {"casename", Php("string App\\Suit::Hearts->name = 'Hearts'")},
      {"casevalue", Php("App\\Suit::Hearts->value = 'H'")},
      // A case without a value has no " = " part.
      {"plainvalue", Php("App\\Plain::One->value")},
      {"superglobal", Php("array<string, mixed> $_SERVER")},
      // An imported class named in a comment; an import of a class that
      // exists nowhere, and a lower-case word, give nothing.
      {"commentclass", Php("class App\\Greeter") + greets},
      {"commentmissing", "null"},
      {"commentlower", "null"},
      {"tagline", Php("@param \\App\\Greeter $p") + "\n\nthe one to greet"},
      {"varline", Php("int $count") + "\n\nhow many"},
      // An untyped parameter takes its documented class; by reference it
      // shows "&"; the tag's description replaces the class's doc text.
      {"docparam", Php("App\\Greeter &$p") + "\n\nthe one to greet"},
      {"nodesc", Php("App\\Greeter $q") + greets},
  };
  for (const Case& c : cases) {
    // Names the mark in a failure, as the rows share one assertion.
    SCOPED_TRACE(c.point);
    EXPECT_EQ(HoverAt("src/main.php", c.point), c.expected);
  }
}

// Two limits lead to the bare word "array". Six arrays around int are still printed in full and a
// seventh is too many; apart from depth, a text of more than 120 bytes is too long.
TEST(PrintableTypeTest, DeepAndLongArraysPrintAsTheLongArrayWord) {
  types::Type six = types::IntType();
  for (int i = 0; i < 6; ++i) six = types::MakeArrayType(six);
  const types::Type seven = types::MakeArrayType(six);
  EXPECT_EQ(PrintableType(six), six.TypeString());
  EXPECT_EQ(PrintableType(seven), "array");
  // A short array whose text passes 120 bytes.
  const types::Type long_name = types::MakeArrayType(types::MakeClassType(std::string(119, 'A')));
  // Confirms that the sample really passes the byte limit. It is nested just once, so its length
  // and not its depth causes the short form.
  ASSERT_GT(long_name.TypeString().size(), 120u);
  EXPECT_EQ(PrintableType(long_name), "array");
  const types::Type fits = types::MakeArrayType(types::MakeClassType(std::string(10, 'A')));
  EXPECT_EQ(PrintableType(fits), fits.TypeString());
  // A default type prints as "mixed", and one unknown member is enough to turn a whole union into
  // it, even beside int.
  EXPECT_EQ(PrintableType(types::Type()), "mixed");
  EXPECT_EQ(PrintableType(types::MakeUnionType({types::IntType(), types::UnknownValue()})),
            "mixed");
}

TEST(PrintableTypeTest, NestingDepthCountsPastThree) {
  types::Type t = types::IntType();
  for (int i = 0; i < 6; ++i) t = types::MakeArrayType(t);
  // The innermost int counts as a level too, so six arrays give 7. The same type is printed in
  // full in the test above, which makes 7 a depth that still passes.
  EXPECT_EQ(TypeNestingDepth(t, 0), 7);
  // Two members beside an array count one more.
  EXPECT_EQ(
      TypeNestingDepth(
          types::MakeUnionType({types::MakeArrayType(types::IntType()), types::StringType()}), 0),
      4);
}

}  // namespace
}  // namespace phpq::lsp::hover
