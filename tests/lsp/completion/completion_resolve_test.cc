/*
 * Checks what ResolveCompletionItem adds to a completion item once the editor asks for its
 * details: documentation, a use statement, an alias, or a full name on an import line. Item packs
 * a declared name, a file and a marked cursor offset into the item's data, and the resolver reads
 * that record back to find the symbol. Results are compared as JSON or short strings, so a field
 * that changes without being expected shows up. The tests share one marked PHP project, built once
 * and not modified by them.
 */
#include "lsp/completion/completion_resolve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lsp/completion/completion_items.h"
#include "lsp/marshal.h"
#include "marked_project.h"

namespace phpq::lsp::completion {
namespace {

using testing::MarkedProject;

// The layout matters as much as the text: expected edits name exact lines, so a line added above a
// use statement moves them. Text such as "$here^" is a mark and not PHP; it names a cursor
// position. App\Twice is declared in two files on purpose, so that one name has two candidates,
// and App\Lib\Foo and App\Other\Foo share a short name for the alias case.
const MarkedProject::Files& FixtureFiles() {
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/resolve","autoload":{"psr-4":{"App\\":"src/"}}})"},
      {"src/Lib/Foo.php", R"php(<?php
namespace App\Lib;

/**
 * Makes foos.
 */
class Foo
{
    /**
     * Runs the foo quickly.
     *
     * @param int $n how many
     */
    public function run(int $n): void {}
}

/** Greets someone. */
function greet(): void {}

const LIMIT = 3;

$same^
)php"},
      {"src/Lib/Bar.php", R"php(<?php
namespace App\Lib;

/** A bar. */
class Bar {}
)php"},
      {"src/Other/Foo.php", R"php(<?php
namespace App\Other;

class Foo {}
)php"},
      {"src/Page.php", R"php(<?php
namespace App\Web;

use App\Lib\Bar;

class Page
{
    public function show()
    {
        $here^
    }
}
)php"},
      {"src/Imports.php", R"php(<?php
namespace App\Web;

use $usestart^App\Li$useline^
)php"},
      {"src/Twice/One.php", R"php(<?php
namespace App;

/** The first. */
class Twice {}
)php"},
      {"src/Twice/Two.php", R"php(<?php
namespace App;

/** The second. */
class Twice {}
)php"},
      {"src/Clash.php", R"php(<?php
namespace App\Web;

use App\Other\Foo;

$clash^
)php"},
  };
  return files;
}

// The project is built once for the suite and held in a static pointer, because the static helper
// Item needs it too.
class CompletionResolveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { project_ = new MarkedProject("resolve", FixtureFiles()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  // An item as completion gives it, carrying the data of a symbol found at
  // a mark.
  static CompletionItem Item(const std::string& fqcn, bool needs_import, const std::string& file,
                             const std::string& mark) {
    CompletionItem item;
    // The label is what follows the last backslash or colon: "App\Lib\Foo" gives "Foo" and
    // "App\Lib\Foo::run" gives "run". For a name with neither, npos + 1 wraps to 0 and the whole
    // name is kept.
    item.label = fqcn.substr(fqcn.find_last_of("\\:") + 1);
    // Kind 7 is Class in the protocol. Functions, constants and methods get it here as well, since
    // the tests only need to see it come back unchanged.
    item.kind = 7;
    item.insert_text = item.label;
    // File and offset travel with the name because the answer depends on the cursor's place: its
    // namespace and the use statements around it decide whether an import is needed.
    item.data = EncodeCompletionData(PathToUri(project_->Path(file)), fqcn, "", needs_import,
                                     project_->Marks(file).point(mark).offset);
    return item;
  }
  static std::string Json(const CompletionItem& item) { return *MarshalJSON(item); }
  static MarkedProject* project_;
};
MarkedProject* CompletionResolveTest::project_ = nullptr;

// A dash stands for no documentation at all, which keeps it apart from documentation with an empty
// value: that would give "markdown:".
std::string DocOf(const CompletionItem& item) {
  return item.documentation ? item.documentation->kind + ":" + item.documentation->value : "-";
}

std::string EditsOf(const CompletionItem& item) {
  std::string out;
  for (const TextEdit& e : item.additional_text_edits) out += *MarshalJSON(e);
  return out.empty() ? "-" : out;
}

TEST_F(CompletionResolveTest, DocumentationAndImports) {
  const struct {
    const char* fqcn;
    bool needs_import;
    const char* file;
    const char* mark;
    const char* doc;     // kind:value, or "-"
    const char* edits;   // the additional edits' JSON, or "-"
    const char* insert;  // insertText afterwards
  } cases[] = {
      // A class of another namespace: its use statement after the others.
      {"App\\Lib\\Foo", true, "src/Page.php", "here", "markdown:Makes foos.",
       R"({"range":{"start":{"line":4,"character":0},"end":{"line":4,"character":0}},)"
       R"("newText":"use App\\Lib\\Foo;\n"})",
       "Foo"},
      // Already imported: documentation only.
      {"App\\Lib\\Bar", true, "src/Page.php", "here", "markdown:A bar.", "-", "Bar"},
      // The short name is taken: the alias is imported (in name order) and
      // inserted.
      {"App\\Lib\\Foo", true, "src/Clash.php", "clash", "markdown:Makes foos.",
       R"({"range":{"start":{"line":3,"character":0},"end":{"line":3,"character":0}},)"
       R"("newText":"use App\\Lib\\Foo as LibFoo;\n"})",
       "LibFoo"},
      // The cursor's own namespace needs no import.
      {"App\\Lib\\Foo", true, "src/Lib/Foo.php", "same", "markdown:Makes foos.", "-", "Foo"},
      // Functions and constants are never imported.
      {"App\\Lib\\greet", true, "src/Page.php", "here", "markdown:Greets someone.", "-", "greet"},
      {"App\\Lib\\LIMIT", true, "src/Page.php", "here", "-", "-", "LIMIT"},
      // Without needsImport nothing is imported.
      {"App\\Lib\\Foo", false, "src/Page.php", "here", "markdown:Makes foos.", "-", "Foo"},
      // A method's description.
      {"App\\Lib\\Foo::run", false, "src/Page.php", "here",
       "markdown:Runs the foo quickly.\n\n@param int $n how many", "-", "run"},
  };
  for (const auto& c : cases) {
    const CompletionItem sent = Item(c.fqcn, c.needs_import, c.file, c.mark);
    const CompletionItem got = ResolveCompletionItem(project_->env(), sent);
    SCOPED_TRACE(std::string(c.fqcn) + " at " + c.file);
    EXPECT_EQ(DocOf(got), c.doc);
    EXPECT_EQ(EditsOf(got), c.edits);
    EXPECT_EQ(got.insert_text, c.insert);
    EXPECT_FALSE(got.text_edit);
    // Nothing else changes.
    CompletionItem rest = got;
    // The fields that resolving may change are put back to what was sent, and the whole item is
    // then compared. The inserted text needs this for the alias row, where "Foo" has become
    // "LibFoo".
    rest.documentation.reset();
    rest.additional_text_edits.clear();
    rest.insert_text = sent.insert_text;
    EXPECT_EQ(Json(rest), Json(sent));
  }
}

// With the cursor inside a use statement, an added import would be wrong, so the partly typed name
// is replaced where it stands.
TEST_F(CompletionResolveTest, ImportLineGetsTheFullName) {
  const CompletionItem got = ResolveCompletionItem(
      project_->env(), Item("App\\Lib\\Foo", true, "src/Imports.php", "useline"));
  ASSERT_TRUE(got.text_edit);
  const test::Point start = project_->Marks("src/Imports.php").point("usestart");
  const test::Point end = project_->Marks("src/Imports.php").point("useline");
  // Marks count lines from one and the protocol from zero, hence the subtraction; columns already
  // start at zero. The range covers the typed "App\Li" from its first letter to the cursor.
  const TextEdit want{Range{{start.line - 1, start.utf16_column}, {end.line - 1, end.utf16_column}},
                      "App\\Lib\\Foo"};
  EXPECT_EQ(*MarshalJSON(*got.text_edit), *MarshalJSON(want));
  // The edit carries the text, so the plain insert text is cleared.
  EXPECT_EQ(got.insert_text, "");
  EXPECT_TRUE(got.additional_text_edits.empty());
}

TEST_F(CompletionResolveTest, WhatTheItemHasIsKept) {
  // Its own documentation and its own extra edits.
  CompletionItem sent = Item("App\\Lib\\Foo", true, "src/Page.php", "here");
  sent.documentation = MarkupContent{"plaintext", "mine"};
  sent.additional_text_edits = {TextEdit{Range{{1, 0}, {1, 0}}, "use App\\Lib\\Foo;\n"}};
  EXPECT_EQ(Json(ResolveCompletionItem(project_->env(), sent)), Json(sent));

  // No data, data that is no record, a name nothing declares, and a
  // member the record does not name, byte for byte.
  CompletionItem keyword;
  keyword.label = "foreach";
  keyword.kind = 14;
  keyword.command = Command{"Trigger", "editor.action.triggerSuggest", {}};
  EXPECT_EQ(Json(ResolveCompletionItem(project_->env(), keyword)), Json(keyword));
  CompletionItem empty_data = keyword;
  // Valid JSON, but it names no symbol to look up.
  empty_data.data = RawJson{"{}"};
  EXPECT_EQ(Json(ResolveCompletionItem(project_->env(), empty_data)), Json(empty_data));
  const CompletionItem unknown = Item("App\\Lib\\Nothing", true, "src/Page.php", "here");
  EXPECT_EQ(Json(ResolveCompletionItem(project_->env(), unknown)), Json(unknown));
  CompletionItem elsewhere = unknown;
  // The record names a class that exists, but its file lies outside the project and the item's
  // label is still "Nothing".
  elsewhere.data = EncodeCompletionData("file:///nowhere/a.php", "App\\Lib\\Foo", "", true, 3);
  EXPECT_EQ(Json(ResolveCompletionItem(project_->env(), elsewhere)), Json(elsewhere));
}

TEST_F(CompletionResolveTest, CandidateKeyPicksTheDeclaration) {
  // A name declared twice: the key chooses; a stale key falls back to the
  // best candidate of the name.
  const lookups::ProjectPtr p = project_->Project("src/Page.php");
  ASSERT_NE(p, nullptr);
  const std::string uri = PathToUri(project_->Path("src/Page.php"));
  CompletionItem sent = Item("App\\Twice", false, "src/Page.php", "here");
  std::vector<std::string> docs;
  // Each candidate is asked for by its own identity key. If the key were ignored, both rounds
  // would return the same description and the comparison below would fail.
  for (const lookups::SymbolPtr& s : p->LookupSymbolCandidates("App\\Twice")) {
    sent.data = EncodeCompletionData(uri, "App\\Twice", s->IdentityKey(), false, 0);
    docs.push_back(DocOf(ResolveCompletionItem(project_->env(), sent)));
  }
  // Sorted because the order of the candidates is not part of what is checked.
  std::sort(docs.begin(), docs.end());
  EXPECT_EQ(docs, (std::vector<std::string>{"markdown:The first.", "markdown:The second."}));
  sent.data = EncodeCompletionData(uri, "App\\Twice", "stale|key", false, 0);
  // Either description will do here; what matters is that an unknown key does not leave the item
  // without one.
  EXPECT_NE(DocOf(ResolveCompletionItem(project_->env(), sent)), "-");
}

}  // namespace
}  // namespace phpq::lsp::completion
