/*
 * Checks the code actions offered for a PHP document, from the whole answer to a request down to
 * its helpers for kind filters, cursor names, report messages and member removal. One marked
 * project on disk is shared by the fixture's tests: a mark gives a position, the position and some
 * diagnostics make up the request parameters, and the returned actions are compared by title,
 * kind, edit and command. Since the project and its document caches outlive a single test, a test
 * that counts analyses must drop the cached results first. The table tests at the end need no
 * project and call the helpers on plain text.
 */
#include "lsp/diagnostics/code_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apply_edits.h"
#include "inspect/texts.h"
#include "lsp/diagnostics/code_action_families.h"
#include "lsp/diagnostics/document_diagnostic.h"
#include "lsp/diagnostics/import_fixes.h"
#include "lsp/diagnostics/unused_member_fix.h"
#include "lsp/document_paths.h"
#include "marked_project.h"
#include "parse_for_test.h"

namespace phpq::lsp::diagnostics {
namespace {

using testing::MarkedProject;

// The class names are chosen for the number of import candidates: User exists in App\Models and
// App\Other, Gadget in Lib and App\Other, Widget in Lib alone. Another class with one of these
// names would turn a direct import into a picker and change the expected titles.
const MarkedProject::Files& FixtureFiles() {
  // Marks are written into the PHP text: $name[[...]] names a range and $name^ a point. In private
  // $$prop[[unusedProp]] the first dollar belongs to PHP, so the range covers the name without its
  // sigil.
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/code-actions"})"},
      {"src/Models/User.php", "<?php\nnamespace App\\Models;\n\nclass User\n{\n}\n"},
      {"src/Other/User.php", "<?php\nnamespace App\\Other;\n\nclass User\n{\n}\n"},
      {"src/Lib/Helper.php", "<?php\nnamespace Lib;\n\nclass Helper\n{\n}\n"},
      {"src/Lib/Unused.php", "<?php\nnamespace Lib;\n\nclass Unused\n{\n}\n"},
      {"src/Lib/Widget.php", "<?php\nnamespace Lib;\n\nclass Widget\n{\n}\n"},
      {"src/Lib/Gadget.php", "<?php\nnamespace Lib;\n\nclass Gadget\n{\n}\n"},
      {"src/Other/Gadget.php", "<?php\nnamespace App\\Other;\n\nclass Gadget\n{\n}\n"},
      {"src/main.php", R"php(<?php
namespace App;

use Lib\Helper;
$unusedimport[[use Lib\Unused;]]
use App\Models\User as ModelUser;

class Main
{
    private $$prop[[unusedProp]];

    private function $method[[unusedMethod]]()
    {
    }

    public function run()
    {
        $u = new $user[[User]]();
        $w = new $widget[[Widget]]();
        $h = new $spelling[[\Lib\Helper]]();
        $m = new ModelUser();
        $z = $isnull[[is_null($u)]];
        return $w$ws^ ;
    }
}
)php"},
      {"src/broken.php", R"php(<?php
namespace App;

function broken( {
    return new User$cursor^();
}
)php"},
  };
  return files;
}

// Builds a report as the server itself would have sent it. The source has to be kDiagnosticSource,
// and code stays empty for reports that are recognised by their message.
Diagnostic Own(const test::Range& r, std::string message, std::string code = "") {
  Diagnostic d;
  // Marks count lines from 1 and the protocol from 0; the columns are already UTF-16 and pass
  // unchanged.
  d.range.start = {r.start.line - 1, r.start.utf16_column};
  d.range.end = {r.end.line - 1, r.end.utf16_column};
  d.severity = 3;
  d.code.text = std::move(code);
  d.source = std::string(kDiagnosticSource);
  d.message = std::move(message);
  return d;
}

// Holds the project in a static pointer because building it writes and indexes files; tests must
// therefore not rely on which of them ran before.
class CodeActionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { project_ = new MarkedProject("code-actions", FixtureFiles()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  static MarkedProject* project_;

  static const test::Annotations& Marks(const std::string& rel) { return project_->Marks(rel); }
  // Start and end are the same point, which makes the request a bare cursor. A test that needs
  // another position changes the range afterwards.
  static CodeActionParams At(const std::string& rel, const test::Point& p) {
    CodeActionParams params;
    params.text_document.uri = PathToUri(project_->Path(rel));
    params.range.start = {p.line - 1, p.utf16_column};
    params.range.end = params.range.start;
    return params;
  }
  // The stats pointer is optional; only the test that counts analyses passes one.
  static std::vector<CodeAction> Actions(const CodeActionParams& params,
                                         CodeActionStats* stats = nullptr) {
    return CodeActionsFor(project_->env(), &project_->documents(), params, stats);
  }
  static std::vector<std::string> Titles(const std::vector<CodeAction>& actions) {
    std::vector<std::string> out;
    for (const CodeAction& a : actions) out.push_back(a.title);
    return out;
  }
  // Every diagnostic of the fixture's main file.
  static std::vector<Diagnostic> MainDiagnostics() {
    const test::Annotations& m = Marks("src/main.php");
    // The text under the mark and the class in the message can differ: the widget range is used
    // twice, the second time for App\Gadget. The expected action is then for Gadget, so the
    // message supplies the name, cut to its last segment.
    return {
        Own(m.range("unusedimport"), "Import 'Lib\\Unused' is never used", "UnusedImport"),
        Own(m.range("method"), "Private method 'unusedMethod' is never used"),
        Own(m.range("prop"), "Private property '$unusedProp' is never read"),
        Own(m.range("user"), "Undefined class 'User'", "UndefinedClass"),
        Own(m.range("widget"), "Undefined class 'Widget'", "UndefinedClass"),
        Own(m.range("widget"), "Undefined class 'App\\Gadget'", "UndefinedClass"),
        Own(m.range("spelling"), "'\\Lib\\Helper' can be written as 'Helper'"),
        Own(m.range("isnull"), "is_null() can be written as a strict comparison with null",
            "CF003"),
    };
  }
};
MarkedProject* CodeActionsTest::project_ = nullptr;

// An empty filter opens all three groups, and a filter with several kinds opens the union of their
// groups.
TEST(CodeActionGroups, FromOnly) {
  struct Case {
    std::vector<std::string> only;
    ActionGroups want;
  };
  // Matching respects case and whole segments: refactor.extract opens the refactor group, but
  // refactorx and QuickFix open nothing. A kind below source is not enough by itself, as
  // source.fixAll opens nothing while source.organizeImports does.
  const std::vector<Case> cases = {
      {{}, {true, true, true}},
      {{"source"}, {true, false, false}},
      {{"source.organizeImports"}, {true, false, false}},
      {{"quickfix"}, {false, true, false}},
      {{"refactor"}, {false, false, true}},
      {{"refactor.extract"}, {false, false, true}},
      {{"source.fixAll", "refactorx", "QuickFix"}, {false, false, false}},
      {{"quickfix", "refactor.rewrite"}, {false, true, true}},
  };
  for (const Case& c : cases) {
    const ActionGroups g = GroupsFromOnly(c.only);
    EXPECT_EQ(g.source, c.want.source);
    EXPECT_EQ(g.quick_fix, c.want.quick_fix);
    EXPECT_EQ(g.refactor, c.want.refactor);
  }
}

// With every family offering something, the fixed order holds.
TEST_F(CodeActionsTest, FamiliesInTheirOrder) {
  // The cursor stands behind $w in run(), away from all the reported ranges, so the quick fixes
  // have to come from the diagnostics in the context and not from the cursor.
  CodeActionParams params = At("src/main.php", Marks("src/main.php").point("ws"));
  params.context.diagnostics = MainDiagnostics();
  const std::vector<CodeAction> actions = Actions(params);
  // Eight diagnostics give eight quick fixes; Organize Imports and the three generators bring the
  // list to twelve. Organize Imports stands among the quick fixes, after the removals and before
  // the imports, so the list is not grouped by kind.
  EXPECT_EQ(Titles(actions), (std::vector<std::string>{
                                 "Remove unused import",
                                 "Remove unused method 'unusedMethod'",
                                 "Remove unused property '$unusedProp'",
                                 "Organize Imports",
                                 "Choose import for 'User'",
                                 "Import 'Widget'",
                                 "Choose import for 'Gadget'",
                                 "Write 'Helper'",
                                 "Replace is_null() with === null",
                                 "Generate all getters",
                                 "Generate all setters",
                                 "Generate all getters and setters",
                             }));
  // Stops the test here on a wrong count, because the checks below index into the list.
  ASSERT_EQ(actions.size(), 12u);
  EXPECT_EQ(actions[0].diagnostics.size(), 1u);
  EXPECT_EQ(actions[3].kind, "source.organizeImports");
  // Unused is the one import to drop here, and removing it by quick fix gives exactly the edit
  // that organizing the imports gives.
  EXPECT_EQ(actions[0].edit, actions[3].edit);
  for (const CodeAction& a : actions) {
    if (a.kind != "source.organizeImports" && a.kind != "refactor")
      EXPECT_EQ(a.kind, "quickfix") << a.title;
    // Actions that carry a command instead of an edit are passed over.
    if (a.edit) EXPECT_EQ(a.edit->changes.begin()->first, params.text_document.uri) << a.title;
  }
  // The picker: a command with one edit list per candidate; the candidate
  // already imported under an alias cannot be imported again: null.
  const CodeAction& pick = actions[4];
  // The choice between candidates is left to the client, so the action must not carry an edit that
  // would be applied before anything is picked.
  EXPECT_FALSE(pick.edit.has_value());
  ASSERT_TRUE(pick.command.has_value());
  EXPECT_EQ(pick.command->command, "phpQuenrix.pickImport");
  EXPECT_EQ(pick.command->title, "Import 'User'");
  ASSERT_EQ(pick.command->arguments.size(), 1u);
  const boost::json::object& args = pick.command->arguments[0].as_object();
  EXPECT_EQ(args.at("uri").as_string(), params.text_document.uri);
  EXPECT_EQ(args.at("bareName").as_string(), "User");
  // The two arrays run in parallel: the edits at index i belong to the candidate at index i. A
  // candidate that cannot be imported keeps its place with null, otherwise the later indexes would
  // shift.
  const boost::json::array& candidates = args.at("candidates").as_array();
  const boost::json::array& edits = args.at("editsPerCandidate").as_array();
  ASSERT_EQ(candidates.size(), 2u);
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(candidates[0].as_string(), "App\\Models\\User");
  EXPECT_TRUE(edits[0].is_null());
  EXPECT_EQ(candidates[1].as_string(), "App\\Other\\User");
  ASSERT_TRUE(edits[1].is_array());
  // The inserted text is a whole line with its line break, so the statement that follows keeps its
  // own line.
  EXPECT_EQ(edits[1].as_array()[0].at("newText").as_string(), "use App\\Other\\User;\n");
  // One candidate imports directly; two give the picker, for the report only.
  EXPECT_TRUE(actions[5].edit.has_value());
  EXPECT_EQ(actions[5].diagnostics.size(), 1u);
  EXPECT_TRUE(actions[6].command.has_value());
  EXPECT_EQ(actions[6].diagnostics.size(), 1u);
}

// The client's spelling of the URI keys every edit.
TEST_F(CodeActionsTest, EditsKeyedByTheRequestUri) {
  // A server that rebuilt the URI from the decoded path would return a different string, and a
  // client could not match the edit to its open document.
  CodeActionParams params = At("src/main.php", Marks("src/main.php").point("ws"));
  params.text_document.uri = "file://" + project_->Path("src/main.php");
  std::string spelled;
  // Each m is percent-encoded, so main.php becomes %6Dain.php. The scheme has no m and stays
  // readable, and the decoded path is still that of the fixture file.
  for (char c : params.text_document.uri)
    spelled += c == 'm' ? std::string("%6D") : std::string(1, c);
  params.text_document.uri = spelled;
  params.context.diagnostics = MainDiagnostics();
  const std::vector<CodeAction> actions = Actions(params);
  ASSERT_FALSE(actions.empty());
  for (const CodeAction& a : actions)
    if (a.edit) EXPECT_EQ(a.edit->changes.begin()->first, spelled) << a.title;
}

TEST_F(CodeActionsTest, EmptyAnswers) {
  const test::Annotations& m = Marks("src/main.php");
  // Unknown kinds: nothing, the document is not even read.
  CodeActionParams params = At("src/main.php", m.point("ws"));
  params.text_document.uri = PathToUri(project_->Path("src/missing.php"));
  params.context.only = {"source.fixAll"};
  EXPECT_TRUE(Actions(params).empty());
  // Quick fixes only, with diagnostics none of the families answers.
  params = At("src/main.php", m.point("ws"));
  params.context.only = {"quickfix"};
  // The range lies on a class name that could be imported, but the message fits no family. With
  // diagnostics present, the name under the range alone yields nothing.
  params.context.diagnostics = {Own(m.range("user"), "Something else entirely")};
  EXPECT_TRUE(Actions(params).empty());
  params.context.diagnostics[0].source = "other";
  EXPECT_TRUE(Actions(params).empty());
  // A bare cursor on white space.
  params = At("src/main.php", m.point("ws"));
  // The mark touches the end of $w. One character further the blank is on the left and the
  // semicolon on the right, so the cursor touches no name.
  params.range.start.character += 1;
  params.range.end = params.range.start;
  // Without this filter the source and refactor groups would be open as well and could fill the
  // answer.
  params.context.only = {"quickfix"};
  EXPECT_TRUE(Actions(params).empty());
}

// A bare cursor on a plain name gets the pickers without diagnostics.
TEST_F(CodeActionsTest, BareCursorOnAName) {
  // No diagnostics are set, so the name has to be read from the text at the cursor. The title is
  // the same as for the undefined class report.
  CodeActionParams params = At("src/main.php", Marks("src/main.php").range("user").start);
  params.context.only = {"quickfix"};
  EXPECT_EQ(Titles(Actions(params)), (std::vector<std::string>{"Choose import for 'User'"}));
}

TEST_F(CodeActionsTest, SyntaxErrorDropsTheSourceGroup) {
  // The parameter list in this file is never closed, which gives the syntax error. The mark stands
  // directly behind User, so a cursor at the end of a name still counts as being on it.
  CodeActionParams params = At("src/broken.php", Marks("src/broken.php").point("cursor"));
  params.context.only = {"source"};
  EXPECT_TRUE(Actions(params).empty());
  // Quick fixes are still offered.
  params.context.only = {"quickfix"};
  EXPECT_EQ(Titles(Actions(params)), (std::vector<std::string>{"Choose import for 'User'"}));
}

TEST_F(CodeActionsTest, AnalysesOncePerVersion) {
  CodeActionParams params = At("src/main.php", Marks("src/main.php").point("ws"));
  params.context.diagnostics = MainDiagnostics();
  // The project is shared, so an earlier test may have left results for this file; the first
  // request would then analyse nothing and the counts would be 0.
  project_->documents().DropResultCaches(project_->Path("src/main.php"));
  // One object collects the counts of both requests. A total of 1 means that the first request
  // analysed and the second, on the unchanged text, reused the result.
  CodeActionStats stats;
  const std::vector<CodeAction> first = Actions(params, &stats);
  const std::vector<CodeAction> second = Actions(params, &stats);
  EXPECT_EQ(first, second);
  EXPECT_EQ(stats.import_analyses, 1);
  EXPECT_EQ(stats.name_analyses, 1);
}

// The cursor test of requests without diagnostics.
TEST(ClassifyCursorName, Table) {
  // The two answers are separate: proceed says whether the request goes on at all, identifier
  // whether a plain, unqualified name was found.
  struct Case {
    const char* marked;
    bool proceed;
    bool identifier;
  };
  // Variables and members behind -> or :: stop the request. A qualified name goes on without being
  // an identifier, and so does the blank after public in a class body, while a blank between
  // statements stops it.
  const std::vector<Case> cases = {
      {"<?php\nnew Us^er();\n", true, true},
      {"<?php\nnew \\App\\Us^er();\n", true, false},
      {"<?php\necho $$p^user;\n", false, false},
      {"<?php\n$a->us^er();\n", false, false},
      {"<?php\nA::us^er();\n", false, false},
      {"<?php\n  ^  \n", false, false},
      {"<?php\nclass A { public  ^ }\n", true, false},
      {"<?php\n[[Foo]] + 1;\n", true, true},
      {"<?php\n[[$foo]];\n", false, false},
  };
  for (const Case& c : cases) {
    const test::Annotations a(c.marked);
    Range r;
    const bool ranged = std::string_view(c.marked).find("[[") != std::string_view::npos;
    // A point directly behind a dollar needs a name, hence $$p^user: the text becomes $user with
    // the cursor between the dollar and the u.
    const bool named = std::string_view(c.marked).find("$p^") != std::string_view::npos;
    // Rows with brackets test a selection from start to end; the others a bare cursor, where both
    // ends are the same point.
    const test::Point p = ranged ? a.range().start : a.point(named ? "p" : "");
    const test::Point s = p;
    const test::Point e = ranged ? a.range().end : p;
    r.start = {s.line - 1, s.utf16_column};
    r.end = {e.line - 1, e.utf16_column};
    const CursorName got = ClassifyCursorName(a.text(), r);
    EXPECT_EQ(got.proceed, c.proceed) << c.marked;
    EXPECT_EQ(got.identifier, c.identifier) << c.marked;
  }
}

// The removal fix knows its member only through the message, so the wording of the reports and
// this parser must change together.
TEST(UnusedMemberMessage, Table) {
  struct Case {
    std::string message;
    bool ok;
    std::string name;
    std::string word;
  };
  // A property name keeps its dollar and a method name has none. An empty name, a missing ending,
  // a constant or a function is refused.
  const std::vector<Case> cases = {
      {"Private method 'run' is never used", true, "run", "method"},
      {"Private property '$x' is never read", true, "$x", "property"},
      {"Private property '$x' is never written", true, "$x", "property"},
      {"Private method '' is never used", false, "", ""},
      {"Private method run", false, "", ""},
      {"Private constant 'X' is never used", false, "", ""},
      {"Function 'f' is never called", false, "", ""},
  };
  for (const Case& c : cases) {
    const auto got = ParseUnusedMemberMessage(c.message);
    ASSERT_EQ(got.has_value(), c.ok) << c.message;
    // A refused message has no name or word to compare.
    if (!got) continue;
    EXPECT_EQ(got->name, c.name);
    EXPECT_EQ(got->word, c.word);
  }
}

// Applies one edit to the text so that tests can compare the resulting source instead of
// positions. The marker text is returned when ApplyEdits gives no result.
std::string Applied(std::string_view text, const TextEdit& e) {
  symbols::LineEdit l;
  l.start_line = static_cast<int32_t>(e.range.start.line);
  l.start_character = static_cast<int32_t>(e.range.start.character);
  l.end_line = static_cast<int32_t>(e.range.end.line);
  l.end_character = static_cast<int32_t>(e.range.end.character);
  l.new_text = e.new_text;
  const std::vector<symbols::LineEdit> edits = {l};
  return test::ApplyEdits(text, edits).value_or("<overlap>");
}

// The member the report stands on goes: whole lines when alone, else its
// span; one property of several with its comma.
TEST(RemoveUnusedMember, TheMemberUnderTheReport) {
  // Both classes have a private dup, so a search by name alone could remove the one in A; the
  // report stands on the one in B.
  const test::Annotations a(R"php(<?php
class A
{
    private function dup() { return 1; }

    public function f() { return $this->dup(); }
}

class B
{
    private $a, $$b[[b]];
    private $$c[[c]]; public $d;

    /** Not needed. */
    private function $dup[[dup]]()
    {
    }
}
)php");
  const std::string& text = a.text();
  const auto parsed = test::ParseForTest(text);
  // The mark gives the place and the message the name, which lets a test combine a range with a
  // member that is not there.
  auto at = [&](const char* mark, const char* message) {
    Diagnostic d = Own(a.range(mark), message);
    const std::optional<TextEdit> e = RemoveUnusedMemberEdit(text, parsed->root, d);
    return e ? Applied(text, *e) : std::string("<none>");
  };
  const std::string no_dup = at("dup", "Private method 'dup' is never used");
  EXPECT_NE(no_dup.find("private function dup() { return 1; }"), std::string::npos);
  EXPECT_EQ(no_dup.find("Not needed"), std::string::npos);
  // The doc comment goes with its method, and the blank line above it stays.
  EXPECT_NE(no_dup.find("public $d;\n\n}\n"), std::string::npos) << no_dup;
  EXPECT_NE(at("b", "Private property '$b' is never read").find("    private $a;\n"),
            std::string::npos);
  // The report stands on $b but names $a: within the declaration under the report the name
  // decides. From private $a, $b; the first entry goes with its comma and leaves private $b;.
  const std::string no_a = at("b", "Private property '$a' is never read");
  EXPECT_NE(no_a.find("    private $b;\n"), std::string::npos) << no_a;
  // Another declaration shares the line, so only the span of private $c; is cut. Four blanks of
  // indentation and the one before public remain, five in all.
  EXPECT_NE(at("c", "Private property '$c' is never read").find("\n     public $d;\n"),
            std::string::npos);
  // $d is on the same line but in a declaration of its own, and f belongs to the other class.
  // Neither is under the report, so there is no edit.
  EXPECT_EQ(at("c", "Private property '$d' is never read"), "<none>");
  EXPECT_EQ(at("c", "Private method 'f' is never used"), "<none>");
}

}  // namespace
}  // namespace phpq::lsp::diagnostics
