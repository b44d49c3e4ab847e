/*
 * Runs go-to-definition against a small PHP project and checks both where each name leads and
 * which step of the lookup chain answered. The sources carry named marks: a test asks for the
 * definition at a point mark and compares the JSON answer with the location of a range mark. One
 * project serves the whole fixture, so a test that changes an open document has to put its text
 * back. Stub answers, unsaved text, cancellation and a lookup with no project have tests of their
 * own.
 */
#include "lsp/navigation/definition.h"

#include <gtest/gtest.h>

#include <string>

#include "marked_project.h"

namespace phpq::lsp::navigation {
namespace {

using testing::MarkedProject;

// In these sources $name^ marks a cursor position, often in the middle of a word, and $name[[...]]
// marks a target range. The marks are looked up by file and name, so renaming one means changing
// the rows that use it. In $$sharedglobal[[shared]] the first dollar sign is PHP, and the range
// covers the name without it, whereas $greetdef[[$greeting]] includes the dollar sign.
const MarkedProject::Files& FixtureFiles() {
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/definition"})"},
      {"src/Shapes.php", R"php(<?php
namespace App;

use App\Util\Tool;
use function App\Util\format_name;

#[\Attribute]
class $marker[[Marker]]
{
}

interface Speaks
{
    public function speak(): string;
}

trait Loud
{
    public function $shout[[shout]](string $text): string
    {
        return $text;
    }
}

class $base[[Base]]
{
    public const $kind[[KIND]] = 'base';

    public function $getname[[getName]](): string
    {
        return 'b';
    }
}

class $greeter[[Greeter]] extends Base implements Speaks
{
    use Loud;

    public const $ownkind[[KIND]] = 'greeter';

    public function $ctor[[__construct]](private Tool $tool)
    {
    }

    #[Mar$attr^ker]
    public function speak(): string
    {
        $greetdef[[$greeting]] = format_$fncall^name($this->getN$getcall^ame());
        $copy = $gree$greetuse^ting;
        $udef[[$grüße]] = 1;
        $copy2 = $grü$uuse^ße;
        goto do$gotouse^ne;
        $label[[done:]]
        goto Do$gotocase^ne;
        return $this->sho$shoutcall^ut($copy) . self::KI$selfkind^ND . parent::KI$parentkind^ND;
    }
}

class NoParent
{
    public function f(): string
    {
        return par$noparent^ent::x();
    }
}
)php"},
      {"src/Util/Tool.php", R"php(<?php
namespace App\Util;

const GREETING = 'Hello, ';

function $formatname[[format_name]](string $name): string
{
    return $name;
}

class $toolclass[[Tool]]
{
    public function run(): string
    {
        return '!';
    }
}
)php"},
      {"src/main.php", R"php(<?php
require __DIR__ . '/Util/To$inc^ol.php';
require __DIR__ . '/Util/Mis$incmissing^sing.php';

use App\Greeter;
use App\Util\Tool;

$greeter = new Gree$newname^ter(new To$newtool^ol());
echo 'App\Gree$instring^ter';
echo $greeter->str$arrowfn^len();
echo Greeter::GREE$colonconst^TING;
echo $sha$sharedvar^red;
echo \App\Util\format_$fqfn^name('x');
echo \App\Gree$fqclass^ter::class;
echo str$builtin^len('x');
?>
<p>Gree$html^ter</p>
)php"},
      {"lib/globals.php", R"php(<?php
$$sharedglobal[[shared]] = 1;
)php"},
      // Class imports do not apply to function names.
      {"src/Other/calls.php", R"php(<?php
namespace App\Other;

use App\Util\Tool;
use App\Util\Helper_Fn;

function $toolfn[[tool]]() {}
to$toolcall^ol();
helper$helpercall^_fn();
)php"},
      // PHP keeps a class and a function of one name apart.
      {"lib/same_names.php", R"php(<?php
class $wpclass[[WP]] {}
function $wpfn[[wp]]() {}
function $editorfn[[wp_editor]]() {}
function $helperfn[[helper_fn]]() {}
class $editorclass[[WP_Editor]] {}
w$wpcall^p();
$x instanceof W$wpinstanceof^P;
$y instanceof WP_Ed$editorinstanceof^itor;
wp_ed$editorcall^itor();
)php"},
  };
  return files;
}

// Builds the project once for all tests of the suite, not once per test. The pointer is static
// because the suite hooks are static; it is valid from SetUpTestSuite until TearDownTestSuite
// deletes it.
class DefinitionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { project_ = new MarkedProject("chain", FixtureFiles()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  static MarkedProject* project_;
};
MarkedProject* DefinitionTest::project_ = nullptr;

struct Case {
  const char* file;
  // Name of the point mark in the file where the request is made.
  const char* point;
  // The expected target: a marked range of a file, the start of a file
  // ("^" as range), or nothing (null).
  const char* target_file;
  // Read only when target_file is set, so rows that expect no answer can leave it null.
  const char* target_range;
  // Number of the chain step that must answer; the rows that expect no target have 0 here.
  int step;
};

// Comparing the step as well as the location catches a name that reaches the right place by the
// wrong route. Changing the numbering or order of the steps therefore means updating this table,
// and the step 14 expected for the unsaved text below.
TEST_F(DefinitionTest, ChainAnswersTheDeclarationOfEachName) {
  // Several rows come in pairs that differ in one respect. With new, Greeter leads to its
  // constructor, but Tool has none and leads to the class. self::KIND finds the constant in
  // Greeter, parent::KIND the one in Base. The goto label is case-sensitive, so "Done" finds
  // nothing. The call wp() leads to the function and instanceof WP to the class, though the names
  // differ only in case. helper_fn() called in App\Other falls back to the global function.
  const Case cases[] = {
      {"src/Shapes.php", "attr", "src/Shapes.php", "marker", 7},
      {"src/main.php", "inc", "src/Util/Tool.php", "^", 8},
      {"src/main.php", "incmissing", nullptr, nullptr, 0},
      {"src/Shapes.php", "gotouse", "src/Shapes.php", "label", 9},
      {"src/Shapes.php", "gotocase", nullptr, nullptr, 0},
      {"src/main.php", "instring", nullptr, nullptr, 0},
      {"src/main.php", "fqclass", "src/Shapes.php", "greeter", 11},
      {"src/Shapes.php", "getcall", "src/Shapes.php", "getname", 14},
      {"src/Shapes.php", "shoutcall", "src/Shapes.php", "shout", 14},
      {"src/Shapes.php", "selfkind", "src/Shapes.php", "ownkind", 13},
      {"src/Shapes.php", "parentkind", "src/Shapes.php", "kind", 13},
      {"src/main.php", "arrowfn", nullptr, nullptr, 0},
      {"src/main.php", "colonconst", nullptr, nullptr, 0},
      {"src/Shapes.php", "noparent", nullptr, nullptr, 0},
      {"src/main.php", "newname", "src/Shapes.php", "ctor", 16},
      {"src/main.php", "newtool", "src/Util/Tool.php", "toolclass", 21},
      {"src/Shapes.php", "greetuse", "src/Shapes.php", "greetdef", 18},
      // The variable's range ends after its name in UTF-16 units, not bytes.
      {"src/Shapes.php", "uuse", "src/Shapes.php", "udef", 18},
      {"src/main.php", "sharedvar", "lib/globals.php", "sharedglobal", 18},
      {"src/main.php", "fqfn", "src/Util/Tool.php", "formatname", 23},
      {"src/Shapes.php", "fncall", "src/Util/Tool.php", "formatname", 23},
      {"src/main.php", "html", nullptr, nullptr, 0},
      {"lib/same_names.php", "wpcall", "lib/same_names.php", "wpfn", 21},
      {"src/Other/calls.php", "toolcall", "src/Other/calls.php", "toolfn", 23},
      {"src/Other/calls.php", "helpercall", "lib/same_names.php", "helperfn", 23},
      {"lib/same_names.php", "wpinstanceof", "lib/same_names.php", "wpclass", 21},
      {"lib/same_names.php", "editorinstanceof", "lib/same_names.php", "editorclass", 21},
      {"lib/same_names.php", "editorcall", "lib/same_names.php", "editorfn", 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + c.point);
    const DefinitionAnswer answer = project_->DefinitionAt(c.file, c.point);
    std::string expected = "null";
    if (c.target_file != nullptr) {
      // The conversion to std::string makes this compare the text; comparing two const char
      // pointers would compare addresses.
      expected = std::string(c.target_range) == "^"
                     ? project_->FileStart(c.target_file)
                     : project_->LocationOf(c.target_file, c.target_range);
    }
    EXPECT_EQ(answer.json, expected);
    EXPECT_EQ(answer.step, c.step);
  }
}

// Only the stub directory and a nonzero step are checked, so the test does not depend on where
// strlen stands within the stubs.
TEST_F(DefinitionTest, BuiltinFunctionsAnswerTheirStub) {
  const DefinitionAnswer answer = project_->DefinitionAt("src/main.php", "builtin");
  EXPECT_NE(answer.json.find("/stubs/"), std::string::npos) << answer.json;
  EXPECT_NE(answer.step, 0);
}

TEST_F(DefinitionTest, UnsavedTextIsReadFromTheOpenDocument) {
  // The open buffer gains a call before the file on disk does.
  const std::string path = project_->Path("src/main.php");
  const test::Annotations edited(R"php(<?php
use App\Greeter;
$g = new Greeter(null);
echo $g->spe$speak^ak();
)php");
  project_->documents().StoreOpenText(path, edited.text());
  const test::Point p = edited.point("speak");
  // The point's line counts from 1 and the request's from 0, hence the subtraction; the column is
  // passed on in UTF-16 units unchanged.
  const DefinitionAnswer answer = FindDefinition(project_->env(), path, p.line - 1, p.utf16_column);
  // Restored before the expectations, because the project is shared and later tests look up marks
  // in the fixture's version of this file.
  project_->documents().StoreOpenText(path, project_->Marks("src/main.php").text());
  EXPECT_EQ(answer.step, 14);
  EXPECT_NE(answer.json.find("Shapes.php"), std::string::npos) << answer.json;
}

TEST_F(DefinitionTest, StoppedRequestIsCancelled) {
  std::stop_source stop;
  stop.request_stop();
  // A local copy, so the stop token set on it does not reach requests made by other tests. The
  // same point gets an answer in the chain table, so it is the token that ends this request.
  lookups::LookupEnv env = project_->env();
  env.stop = stop.get_token();
  const test::Point p = project_->Marks("src/main.php").point("fqclass");
  EXPECT_TRUE(
      FindDefinition(env, project_->Path("src/main.php"), p.line - 1, p.utf16_column).cancelled);
}

// With a default environment and a path that does not exist, the answer is still the JSON text
// null, not an empty string.
TEST(DefinitionNoProject, FileOutsideEveryFolderWithoutProjectIsNull) {
  lookups::LookupEnv env;
  EXPECT_EQ(FindDefinition(env, "/nonexistent/x.php", 0, 0).json, "null");
}

}  // namespace
}  // namespace phpq::lsp::navigation
