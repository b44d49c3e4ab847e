/*
 * Asks for the import edits of whole documents and compares the serialised answer with exact JSON,
 * in which an empty object means that there is nothing to do. Expected ranges come from marks
 * around the import block, so they follow the fixture's text. The tests share one project and its
 * document store.
 */
#include "lsp/navigation/organize_imports_request.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "marked_project.h"

namespace phpq::lsp::navigation {
namespace {

using testing::MarkedProject;

// Each file stands for one case. Untidy has its imports out of order and one that is never used,
// Broken has the same disorder plus a syntax error, and Mail\Exception exists only to tempt the
// lookup away from PHP's own class.
const MarkedProject::Files& FixtureFiles() {
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/organize"})"},
      {"src/Lib/Alpha.php", "<?php\nnamespace App\\Lib;\nclass Alpha {}\n"},
      {"src/Lib/Zeta.php", "<?php\nnamespace App\\Lib;\nclass Zeta {}\n"},
      {"src/Untidy.php", R"php(<?php
namespace App;

$block[[use App\Lib\Zeta;
use App\Gone\Unused;
use App\Lib\Alpha;]]

new Alpha();
new Zeta();
)php"},
      {"src/Broken.php", R"php(<?php
namespace App;

use App\Lib\Zeta;
use App\Lib\Alpha;

new Alpha(;
)php"},
      {"src/Tidy.php", R"php(<?php
namespace App;

use App\Lib\Alpha;

new Alpha();
)php"},
      {"src/Mail/Exception.php",
       "<?php\nnamespace Mail;\nclass Exception extends \\Exception {}\n"},
      {"src/Legacy.php", "<?php\nclass LegacyError extends Exception {}\n"},
      {"src/Thrower.php", "<?php\nnamespace App;\n\nthrow new Exception();\n"},
  };
  return files;
}

class OrganizeImportsRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { project_ = new MarkedProject("organize", FixtureFiles()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  static MarkedProject* project_;

  static std::string Answer(const std::string& path, std::stop_token stop = {}) {
    // The stop token is set on a copy, so it ends with this request.
    lookups::LookupEnv env = project_->env();
    env.stop = stop;
    return *MarshalJSON(OrganizeDocumentImports(env, path));
  }
};
MarkedProject* OrganizeImportsRequestTest::project_ = nullptr;

TEST_F(OrganizeImportsRequestTest, OneDocumentsEditsOrTheEmptyObject) {
  const test::Range block = project_->Marks("src/Untidy.php").range("block");
  // One edit replaces the block from its first `use` to its last semicolon. Unused is dropped and
  // Alpha moves before Zeta. The doubled backslashes are JSON escapes.
  const std::string tidied =
      R"({"changes":{")" + PathToUri(project_->Path("src/Untidy.php")) +
      R"(":[{"range":{"start":{"line":)" + std::to_string(block.start.line - 1) +
      R"(,"character":0},"end":{"line":)" + std::to_string(block.end.line - 1) +
      R"(,"character":)" + std::to_string(block.end.utf16_column) +
      R"(}},"newText":"use App\\Lib\\Alpha;\nuse App\\Lib\\Zeta;"}]}})";
  struct Case {
    const char* name;
    std::string path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"untidy imports", project_->Path("src/Untidy.php"), tidied},
      // The key is the URI of the cleaned local path, not the request's
      // spelling.
      {"key from the local path", project_->Path("src/./Lib/../Untidy.php"), tidied},
      {"one syntax error", project_->Path("src/Broken.php"), "{}"},
      {"nothing to change", project_->Path("src/Tidy.php"), "{}"},
      // PHP's own Exception is what the global namespace's name means: no
      // import of the project's other Exception.
      {"a built-in class", project_->Path("src/Legacy.php"), "{}"},
      {"a built-in class from a namespace", project_->Path("src/Thrower.php"),
       R"({"changes":{")" + PathToUri(project_->Path("src/Thrower.php")) +
           R"(":[{"range":{"start":{"line":1,"character":14},"end":{"line":2,"character":0}},)"
           R"("newText":"\n\nuse Exception;\n"}]}})"},
      {"unreadable document", project_->Path("src/Missing.php"), "{}"},
      {"no project", "/nowhere/at/all.php", "{}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Answer(c.path), c.expected) << c.name;
}

// The same document gives an edit when it is not stopped, so the empty object can only come from
// the stop.
TEST_F(OrganizeImportsRequestTest, AStoppedRequestGetsTheEmptyObject) {
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_EQ(Answer(project_->Path("src/Untidy.php"), stopped.get_token()), "{}");
}

TEST_F(OrganizeImportsRequestTest, AnOpenDocumentIsOrganisedFromItsText) {
  const std::string path = project_->Path("src/Tidy.php");
  // On disk this file is tidy and would give the empty object. The open text adds an unused import
  // of Zeta, so an edit that removes it proves that the open text was read.
  const test::Annotations open(
      "<?php\nnamespace App;\n\n$block[[use App\\Lib\\Alpha;\nuse App\\Lib\\Zeta;]]\n\nnew "
      "Alpha();\n");
  project_->documents().StoreOpenText(path, open.text());
  const test::Range block = open.range("block");
  EXPECT_EQ(Answer(path),
            R"({"changes":{")" + PathToUri(path) + R"(":[{"range":{"start":{"line":)" +
                std::to_string(block.start.line - 1) + R"(,"character":0},"end":{"line":)" +
                std::to_string(block.end.line - 1) + R"(,"character":)" +
                std::to_string(block.end.utf16_column) +
                R"(}},"newText":"use App\\Lib\\Alpha;"}]}})");
}

}  // namespace
}  // namespace phpq::lsp::navigation
