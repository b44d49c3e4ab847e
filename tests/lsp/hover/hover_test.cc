#include "lsp/hover/hover.h"

#include <gtest/gtest.h>

#include <string>

#include "marked_project.h"

namespace phpq::lsp::hover {
namespace {

using testing::MarkedProject;

const MarkedProject::Files& FixtureFiles() {
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/hover"})"},
      {"src/Greeter.php", R"php(<?php
namespace App;

/**
 * Greets people.
 */
class Gree$classdecl^ter
{
    public function __construct(int $n) {}

    /** Says hi. */
    public function hi(string $who): string { return $who; }
}

#[\Deprecated(message: "use greet")]
function hel$fndecl^per(int $a): int { return $a; }

function twice(int $a): int { return hel$callonline^per($a) * 2; }
)php"},
      {"src/main.php", R"php(<?php
namespace App\Main;

use App\Greeter;
use const App\Consts\LI$useconst^MIT;
use App\Missing\Thing;

$g = new Gree$newclass^ter(1);
$t = new Thi$newunknown^ng();
echo \App\hel$fqcall^per(2);
echo comp$twocalls^at(1);
echo nothing_h$nocall^ere(1);
echo 'Gree$instring^ter';
function conv(in$inttype^t $x): bo$booltype^ol { return (bool) $x; }
echo $g$variable^;
?>
<p>Gree$html^ter</p>
)php"},
      {"src/Consts.php", R"php(<?php
namespace App\Consts;

const LIMIT = 10;
function LIMIT() {}
)php"},
      {"lib/compat_a.php", R"php(<?php
if (!function_exists('compat')) {
    function compat(int $a): int { return $a; }
}
)php"},
      // A template known by its suffix: the template hover answers, with
      // no PHP fall-back.
      {"templates/page.tpl", "{{ name | $filter^upper }} $none^ {{ nobody }}<?php $x = 1; ?>\n"},
      {"lib/compat_b.php", R"php(<?php
if (!function_exists('compat')) {
    function compat(string $a): string { return $a; }
}
)php"},
  };
  return files;
}

class HoverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { project_ = new MarkedProject("hover", FixtureFiles()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  static std::string HoverAt(const std::string& rel, const std::string& point,
                             const HoverOptions& options = {}) {
    const test::Point p = project_->Marks(rel).point(point);
    return HoverAnswerJson(
        FindHover(project_->env(), project_->Path(rel), p.line - 1, p.utf16_column, options));
  }
  static MarkedProject* project_;
};
MarkedProject* HoverTest::project_ = nullptr;

std::string Markdown(const std::string& value) {
  std::string escaped;
  for (char c : value) {
    if (c == '\n') {
      escaped += "\\n";
    } else if (c == '"' || c == '\\') {
      escaped.push_back('\\');
      escaped.push_back(c);
    } else {
      escaped.push_back(c);
    }
  }
  return R"({"contents":{"kind":"markdown","value":")" + escaped + R"("}})";
}

TEST_F(HoverTest, SequenceAnswersEachCursor) {
  const std::string greeter = "```php\nclass App\\Greeter\n```\n\nGreets people.";
  const std::string helper = "```php\nhelper(int $a): int\n```\n\nhelper is deprecated: use greet";
  struct Case {
    const char* file;
    const char* point;
    std::string expected;
  } cases[] = {
      {"src/Greeter.php", "classdecl", Markdown(greeter)},
      {"src/main.php", "newclass",
       Markdown(greeter + "\n\n---\n\n```php\nApp\\Greeter::__construct(int $n)\n```")},
      // An import to a class that exists nowhere finds no declaration; the
      // type fall-back shows the expression's class as resolved.
      {"src/main.php", "newunknown", Markdown("```php\nApp\\Missing\\Thing\n```")},
      {"src/main.php", "fqcall", Markdown(helper)},
      // A constant import prefers the constant over the function of its name.
      {"src/main.php", "useconst", Markdown("```php\nconst App\\Consts\\LIMIT = 10\n```")},
      // Two candidate functions: one numbered list.
      {"src/main.php", "twocalls",
       Markdown("**1.**\n\n```php\ncompat(int $a): int\n```\n\n---\n\n**2.**\n\n"
                "```php\ncompat(string $a): string\n```\n\n")},
      {"src/main.php", "nocall", "null"},
      // Inside a string only the include, type and diagnostic hovers run.
      {"src/main.php", "instring", Markdown("```php\nstring\n```")},
      // Scalar type words name no declaration, only a typed span.
      {"src/main.php", "inttype", "null"},
      {"src/main.php", "booltype", Markdown("```php\nbool\n```")},
      {"src/main.php", "html", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.point);
    EXPECT_EQ(HoverAt(c.file, c.point), c.expected);
  }
}

TEST_F(HoverTest, DeclarationOnItsLineBeatsACallOnAnother) {
  const std::string decl = HoverAt("src/Greeter.php", "fndecl");
  EXPECT_NE(decl.find("helper(int $a): int"), std::string::npos) << decl;
  // The call on twice's line still finds helper, never twice.
  const std::string call = HoverAt("src/Greeter.php", "callonline");
  EXPECT_NE(call.find("helper(int $a): int"), std::string::npos) << call;
  EXPECT_EQ(call.find("twice"), std::string::npos) << call;
}

TEST_F(HoverTest, TemplateDocumentsGetTheTemplateHover) {
  EXPECT_NE(HoverAt("templates/page.tpl", "filter").find("```tessary\\nupper\\n"),
            std::string::npos)
      << HoverAt("templates/page.tpl", "filter");
  EXPECT_EQ(HoverAt("templates/page.tpl", "none"), "null");
}

TEST_F(HoverTest, NoAnswerCarriesARange) {
  for (const char* point : {"newclass", "fqcall", "twocalls", "useconst"})
    EXPECT_EQ(HoverAt("src/main.php", point).find("\"range\""), std::string::npos) << point;
}

TEST_F(HoverTest, PositionPastAStaleBufferIsAnsweredFromDisk) {
  const std::string path = project_->Path("src/main.php");
  const test::Point p = project_->Marks("src/main.php").point("newclass");
  // The editor's buffer holds only the first line.
  project_->documents().StoreOpenText(path, "<?php\n");
  const std::string past =
      HoverAnswerJson(FindHover(project_->env(), path, p.line - 1, p.utf16_column, {}));
  // On line 0 the buffer is kept, however short.
  const std::string first = HoverAnswerJson(FindHover(project_->env(), path, 0, 40, {}));
  project_->documents().CloseDocument(path);
  EXPECT_NE(past.find("class App\\\\Greeter"), std::string::npos) << past;
  EXPECT_EQ(first, "null");
}

TEST_F(HoverTest, DiagnosticsAtTheCursorAreTheLastResort) {
  const std::string rel = "src/main.php";
  const test::Point call = project_->Marks(rel).point("nocall");
  const test::Point var = project_->Marks(rel).point("variable");
  const int64_t line = call.line - 1;
  typecache::CachedDiagnostic unknown{
      line, 0, line, call.utf16_column, 1, "undefined-function", "phpq", "Call to unknown function",
      {}};
  typecache::CachedDiagnostic plain{line, call.utf16_column, line + 5, 0, 0, "", "", "Plain", {}};
  typecache::CachedDiagnostic on_var{var.line - 1, 0, var.line - 1, 80, 2, "", "", "Var", {}};
  project_->Project(rel)->SetDiagnostics(project_->Path(rel), {unknown, plain, on_var});
  // Both cover the call (the first ends exactly at the cursor), in stored
  // order; severity 0 without code or source is the message alone.
  EXPECT_EQ(HoverAt(rel, "nocall"),
            Markdown("**Error** `undefined-function` _phpq_\n\nCall to unknown function"
                     "\n\n---\n\nPlain\n\n---\n\n"));
  EXPECT_EQ(HoverAt(rel, "nocall", HoverOptions{.diagnostic_fallback = false}), "null");
  // A variable never falls back to diagnostics: it answers its type.
  EXPECT_EQ(HoverAt(rel, "variable"), Markdown("```php\nApp\\Greeter $g\n```\n\nGreets people."));
  project_->Project(rel)->DropDiagnostics(project_->Path(rel));
}

}  // namespace
}  // namespace phpq::lsp::hover
