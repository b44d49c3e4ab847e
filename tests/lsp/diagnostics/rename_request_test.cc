/*
 * Checks the prepare-rename and rename requests from a cursor position to the answer: an error,
 * null, a range with a placeholder, or text edits, plus the file move and the JSON for a class.
 * The PHP sources carry named marks; a test gives a file and a mark, the fixture turns them into a
 * request position, and the expected edits are built from marked ranges in the same sources. One
 * project is set up for the whole suite and shared, so the tests rely on a rename returning its
 * edits without applying them.
 */
#include "lsp/diagnostics/rename_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lsp/diagnostics/rename_texts.h"
#include "lsp/session/rename_handlers.h"
#include "marked_project.h"

namespace phpq::lsp::diagnostics {
namespace {

using Kind = RenameAnswer::Kind;
using testing::MarkedProject;

// In these sources `$name^` marks a point and `$name[[text]]` a range, and a point may sit inside
// a range, as in `[[C$aliasin^onn]]`. A doubled dollar leaves a real one before the range:
// `$$use1[[count]]` is the PHP text `$count` with only `count` marked, which is why expected
// variable edits carry no dollar. Adding or moving a mark is harmless to other tests, but changing
// the PHP around it can alter the edits they expect.
const MarkedProject::Files& FixtureFiles() {
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/rename-requests"})"},
      {"src/Client.php", R"php(<?php
namespace Lib\Net;

class $client[[Client]]
{
    public static $hits = 0;

    public function $senddecl[[send]](string $body): int
    {
        return 0;
    }
}
)php"},
      {"src/widget.php", R"php(<?php
namespace Lib;

class $widget^Widget
{
}
)php"},
      {"src/SplFixedArray.php", R"php(<?php
if (class_exists('SplFixedArray')) {
    return;
}

class $spl^SplFixedArray implements Countable
{
    public function count(): int
    {
        return 0;
    }

    public static function fromArray(array $values): SplFixedArray
    {
        return new SplFixedArray();
    }
}
)php"},
      {"src/legacy.php", R"php(<?php
class_alias('Vendor\Thing', 'Lib');
class_alias(Lib\Net\$legacy[[Client]]::class, 'OldClient');
)php"},
      {"src/helpers_a.php", R"php(<?php
namespace Lib;

function helper(): int
{
    return 1;
}
)php"},
      {"src/helpers_b.php", R"php(<?php
namespace Lib;

function helper(): int
{
    return 2;
}
)php"},
      {"src/calls.php", R"php(<?php
namespace Lib;

echo $call^helper();
)php"},
      {"src/aliases.php", R"php(<?php
namespace $ns^App;

use Lib\Net\$imported^Client as $alias[[C$aliasin^onn]];
use Lib\Net as $n[[N]];
use function Lib\helper as $fn^h;

#[$attr[[N]] ]
function make(?$nullable[[conn]] $c): $ret[[CONN]]
{
    $x = new $new[[Conn]]();
    $y = new $qualified[[N]]\Client();
    $z = $static[[N]]\Client::$hits;
    $w = \Conn::class;
    if ($c instanceof $inst[[Conn]]) {
        return $c;
    }
    echo $unknown^nothing_here;
    return $x->$send[[send]]('a') ? $x : $y;
}
)php"},
      {"src/locals.php", R"php(<?php
namespace App;

/**
 * @param int $$pdoc[[co$indoc^unt]] how many
 * @param int $countLonger not this one
 * mentions $count without a tag
 */
function run(int $$param[[co$inparam^unt]], int $countLonger): int
{
    $total = $$use1[[count]] + $countLonger;
    /** @var int $$inline[[count]] */
    $f = function () use ($$cap[[to$capin^tal]]) {
        return $$capbody[[total]] * 2;
    };
    $$t2[[total]] = $$t3[[total]] + 1;
    $g = fn() => $$arrow[[tot$arrowin^al]] + 1;
    return $$t4[[total]] + $f() + $g();
}

$dollar^$$top1[[top]] = 1;
echo $$top2[[top]];
$ws^
?>
<p>$html^html</p>
)php"},
  };
  return files;
}

class RenameRequestTest : public ::testing::Test {
 protected:
  // Built once for the suite rather than per test, so a test must not change the project in a way
  // that a later one would notice.
  static void SetUpTestSuite() { project_ = new MarkedProject("rename-requests", FixtureFiles()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  static MarkedProject* project_;

  // Takes the first point with this name and falls back to the start of the range so named, so a
  // range such as "new" can also serve as a cursor.
  static test::Point At(const std::string& rel, const std::string& mark) {
    const test::Annotations& m = project_->Marks(rel);
    for (const test::Point& p : m.points(mark)) return p;
    return m.range(mark).start;
  }
  static RenameAnswer Prepare(const std::string& rel, const std::string& mark) {
    const test::Point p = At(rel, mark);
    // Marks count lines from one and requests from zero, hence the subtraction. The column is
    // already in the UTF-16 units that the request takes and is passed on unchanged.
    return PrepareRenameAt(project_->env(), project_->Path(rel), p.line - 1, p.utf16_column);
  }
  static RenameAnswer Rename(const std::string& rel, const std::string& mark,
                             std::string_view name) {
    const test::Point p = At(rel, mark);
    return RenameAt(project_->env(), project_->Path(rel), p.line - 1, p.utf16_column, name);
  }
  // The edit of a marked range.
  static RenameTextEdit Edit(const std::string& rel, const std::string& range, std::string text) {
    // An edit holds one line and two columns, so a marked range has to begin and end on the same
    // line.
    const test::Range r = project_->Marks(rel).range(range);
    return {r.start.line - 1, r.start.utf16_column, r.end.utf16_column, std::move(text)};
  }
  // The results are compared as whole vectors, so the range names must be listed in the order of
  // the expected edits, from the top of the file down.
  static std::vector<RenameTextEdit> Edits(const std::string& rel,
                                           const std::vector<std::string>& ranges,
                                           const std::string& text) {
    std::vector<RenameTextEdit> out;
    for (const std::string& r : ranges) out.push_back(Edit(rel, r, text));
    return out;
  }
  // A file missing from the answer gives an empty list, and a wrong kind is reported here without
  // ending the test, so callers can compare the result directly.
  static std::vector<RenameTextEdit> EditsOf(const RenameAnswer& a, const std::string& rel) {
    EXPECT_EQ(a.kind, Kind::kEdit) << a.message;
    auto it = a.edits.find(project_->Path(rel));
    return it == a.edits.end() ? std::vector<RenameTextEdit>{} : it->second;
  }
};
MarkedProject* RenameRequestTest::project_ = nullptr;

// Each situation of the failure table, for both requests.
TEST_F(RenameRequestTest, FailureTable) {
  // Answers that aren't errors are expected to have code 0. A prefix is enough for the message,
  // which may go on to name paths or symbols.
  struct Expect {
    Kind kind;
    int code;
    std::string message;  // a prefix
  };
  struct Case {
    const char* what;
    std::string rel;
    std::string mark;
    std::string new_name;
    Expect prepare;
    Expect rename;
  };
  const std::string failed_prefix(kRenameNotPossible);
  // Prepare never sees the new name, so the first three rows succeed there and fail only in the
  // rename, with JSON-RPC's invalid-params code -32602. A position with nothing to rename goes the
  // other way: prepare explains itself with LSP's request-failed code -32803, while the rename
  // answers null. Targets that are recognised but refused, such as a namespace or an import, give
  // the same error from both.
  const std::vector<Case> cases = {
      {"lone dollar",
       "src/aliases.php",
       "new",
       "$",
       {Kind::kPrepare, 0, ""},
       {Kind::kError, -32602, "the new name is empty"}},
      {"empty name",
       "src/aliases.php",
       "new",
       "",
       {Kind::kPrepare, 0, ""},
       {Kind::kError, -32602, "the new name is empty"}},
      {"invalid name",
       "src/aliases.php",
       "new",
       "a-b",
       {Kind::kPrepare, 0, ""},
       {Kind::kError, -32602, "\"a-b\" is not a valid name"}},
      {"inline html",
       "src/locals.php",
       "html",
       "x",
       {Kind::kError, -32803, failed_prefix},
       {Kind::kNull, 0, ""}},
      {"no word",
       "src/locals.php",
       "ws",
       "x",
       {Kind::kError, -32803, failed_prefix},
       {Kind::kNull, 0, ""}},
      {"nothing resolvable",
       "src/aliases.php",
       "unknown",
       "x",
       {Kind::kError, -32803, std::string(kNothingToRename) + "nothing_here"},
       {Kind::kNull, 0, ""}},
      {"namespace",
       "src/aliases.php",
       "ns",
       "x",
       {Kind::kError, -32803, "renaming namespace declarations is not supported"},
       {Kind::kError, -32803, "renaming namespace declarations is not supported"}},
      {"use function alias is an import",
       "src/aliases.php",
       "fn",
       "x",
       {Kind::kError, -32803, "renaming use-statement imports is not supported"},
       {Kind::kError, -32803, "renaming use-statement imports is not supported"}},
      // PHP declares the class too: no file's use can be told to mean
      // the project's, and prepare says so as the rename does.
      {"stand-in for a built-in class",
       "src/SplFixedArray.php",
       "spl",
       "x",
       {Kind::kError, -32803, "cannot tell which declaration of SplFixedArray"},
       {Kind::kError, -32803, "cannot tell which declaration of SplFixedArray"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RenameAnswer p = Prepare(c.rel, c.mark);
    EXPECT_EQ(p.kind, c.prepare.kind) << p.message;
    EXPECT_EQ(p.code, c.prepare.code);
    // An empty expected prefix matches any message, so rows with "" check just the kind and the
    // code.
    EXPECT_TRUE(p.message.starts_with(c.prepare.message)) << p.message;
    const RenameAnswer r = Rename(c.rel, c.mark, c.new_name);
    EXPECT_EQ(r.kind, c.rename.kind) << r.message;
    EXPECT_EQ(r.code, c.rename.code);
    EXPECT_TRUE(r.message.starts_with(c.rename.message)) << r.message;
  }
  // The refusal says where the name is declared.
  EXPECT_NE(Prepare("src/SplFixedArray.php", "spl")
                .message.find("(declared by PHP itself and in " +
                              project_->Path("src/SplFixedArray.php") + ")"),
            std::string::npos)
      << Prepare("src/SplFixedArray.php", "spl").message;
  // A document no workspace holds.
  EXPECT_EQ(PrepareRenameAt(project_->env(), "/nowhere/x.php", 0, 0).kind, Kind::kNull);
  EXPECT_EQ(RenameAt(project_->env(), "/nowhere/x.php", 0, 0, "x").kind, Kind::kNull);
}

TEST_F(RenameRequestTest, AmbiguousFunctionListsEachCandidateOnce) {
  // Both helper files declare the same function in the same namespace, so the lookup by full name
  // yields two candidates.
  lookups::SymbolList both =
      project_->Project("src/calls.php")->LookupSymbolCandidates("Lib\\helper");
  ASSERT_EQ(both.size(), 2u);
  // Whatever the order found, and with repeats.
  both.push_back(both.front());
  std::reverse(both.begin(), both.end());
  // Three entries go in and two come out: the repeated candidate is folded into one. Each is shown
  // with its signature and its file's base name, not the full path.
  EXPECT_EQ(AmbiguousSymbolMessage(both), std::string(kAmbiguousSymbol) +
                                              "helper(): int (in helpers_a.php); "
                                              "helper(): int (in helpers_b.php)");
  // Renaming the called name is refused with the reason.
  const RenameAnswer r = Rename("src/calls.php", "call", "x");
  EXPECT_EQ(r.kind, Kind::kError);
  EXPECT_EQ(r.code, -32803);
  EXPECT_TRUE(r.message.starts_with("cannot tell which declaration of Lib\\helper")) << r.message;
}

TEST_F(RenameRequestTest, LocalVariableRangeAndPlaceholder) {
  // The cursor sits in the middle of the name, as `co|unt`, and the answer has to widen to the
  // whole of it. The range leaves out the dollar although the placeholder includes it.
  const RenameAnswer inside = Prepare("src/locals.php", "inparam");
  ASSERT_EQ(inside.kind, Kind::kPrepare) << inside.message;
  const test::Range name = project_->Marks("src/locals.php").range("param");
  EXPECT_EQ(inside.placeholder, "$count");
  EXPECT_EQ(inside.line, name.start.line - 1);
  EXPECT_EQ(inside.start_character, name.start.utf16_column);
  EXPECT_EQ(inside.end_character, name.end.utf16_column);
  // On the "$" itself: an empty range there.
  const RenameAnswer dollar = Prepare("src/locals.php", "dollar");
  ASSERT_EQ(dollar.kind, Kind::kPrepare) << dollar.message;
  EXPECT_EQ(dollar.placeholder, "$top");
  // The placeholder still gives the whole variable, so only the range shows that the cursor was on
  // the dollar and not in the name.
  EXPECT_EQ(dollar.start_character, dollar.end_character);
}

TEST_F(RenameRequestTest, ParameterRenameEditsBodyAndTaggedDocLines) {
  // Left out on purpose are `$countLonger`, which merely starts with the same letters, and the doc
  // line that mentions `$count` without a tag. The `@param` line comes first because the doc
  // comment stands above the function.
  const auto expected = Edits("src/locals.php", {"pdoc", "param", "use1", "inline"}, "amount");
  EXPECT_EQ(EditsOf(Rename("src/locals.php", "inparam", "amount"), "src/locals.php"), expected);
  // With or without its "$", and started in the doc comment.
  EXPECT_EQ(EditsOf(Rename("src/locals.php", "inparam", "$amount"), "src/locals.php"), expected);
  EXPECT_EQ(EditsOf(Rename("src/locals.php", "indoc", "amount"), "src/locals.php"), expected);
}

TEST_F(RenameRequestTest, CapturedVariablesStayOneVariable) {
  // The closure gets `$total` through its `use` list and the arrow function captures it
  // implicitly, so their bodies mean the same variable as the enclosing function.
  const auto expected =
      Edits("src/locals.php", {"cap", "capbody", "t2", "t3", "arrow", "t4"}, "sum");
  const auto outer = EditsOf(Rename("src/locals.php", "t2", "sum"), "src/locals.php");
  // The declaration `$total = ...` comes first.
  ASSERT_FALSE(outer.empty());
  // The declaration carries no mark, so it is skipped here and the rest is compared: seven edits
  // in all, six of them listed above.
  EXPECT_EQ(std::vector<RenameTextEdit>(outer.begin() + 1, outer.end()), expected);
  // Starting from the `use` list or from inside the arrow function must give the same seven edits,
  // the outer declaration included.
  EXPECT_EQ(EditsOf(Rename("src/locals.php", "capin", "sum"), "src/locals.php"), outer);
  EXPECT_EQ(EditsOf(Rename("src/locals.php", "arrowin", "sum"), "src/locals.php"), outer);
}

TEST_F(RenameRequestTest, FileLevelVariable) {
  // The new name is given with its dollar but the edits come without one, since the ranges begin
  // after the dollar already in the text.
  EXPECT_EQ(EditsOf(Rename("src/locals.php", "top1", "$other"), "src/locals.php"),
            Edits("src/locals.php", {"top1", "top2"}, "other"));
}

TEST_F(RenameRequestTest, ImportAlias) {
  // PHP compares class names without regard to case, so `conn` and `CONN` in the file mean this
  // alias as well. `\Conn` is fully qualified and bypasses the imports.
  const RenameAnswer p = Prepare("src/aliases.php", "aliasin");
  ASSERT_EQ(p.kind, Kind::kPrepare) << p.message;
  EXPECT_EQ(p.placeholder, "Conn");
  EXPECT_EQ(p.start_character,
            project_->Marks("src/aliases.php").range("alias").start.utf16_column);
  // Every usage in any case, sorted, the alias once; not `\Conn`.
  EXPECT_EQ(EditsOf(Rename("src/aliases.php", "aliasin", "Link"), "src/aliases.php"),
            Edits("src/aliases.php", {"alias", "nullable", "ret", "new", "inst"}, "Link"));
  // Qualified, static-property and attribute usages rename the first segment.
  EXPECT_EQ(EditsOf(Rename("src/aliases.php", "n", "Web"), "src/aliases.php"),
            Edits("src/aliases.php", {"n", "attr", "qualified", "static"}, "Web"));
  // On the imported name the alias rule does not apply: the class is renamed.
  const RenameAnswer imported = Prepare("src/aliases.php", "imported");
  ASSERT_EQ(imported.kind, Kind::kPrepare) << imported.message;
  // The placeholder is the last segment of the imported name, not the alias `Conn` that the same
  // statement introduces.
  EXPECT_EQ(imported.placeholder, "Client");
}

TEST_F(RenameRequestTest, ClassRenameMovesItsFile) {
  // Started from the `use` statement in another file, so the class has to be resolved through the
  // import before its declaration and its file can be found.
  const RenameAnswer a = Rename("src/aliases.php", "imported", "Socket");
  ASSERT_EQ(a.kind, Kind::kEdit) << a.message;
  // Client.php is named exactly after its class, so the file follows the new name and stays in its
  // directory: src/Client.php becomes src/Socket.php.
  ASSERT_EQ(a.moves.size(), 1u);
  EXPECT_EQ(a.moves[0].old_path, project_->Path("src/Client.php"));
  EXPECT_EQ(a.moves[0].new_path, project_->Path("src/Socket.php"));
  EXPECT_EQ(EditsOf(a, "src/Client.php"), Edits("src/Client.php", {"client"}, "Socket"));
  // After class_alias() made a class "Lib", a name starting with Lib\ still
  // names the namespace.
  EXPECT_EQ(EditsOf(a, "src/legacy.php"), Edits("src/legacy.php", {"legacy"}, "Socket"));
  const std::string json = session::RenameResultJson(a);
  const std::string client_uri = PathToUri(project_->Path("src/Client.php"));
  const size_t text_change =
      json.find("{\"textDocument\":{\"uri\":\"" + client_uri + "\",\"version\":null},\"edits\":[");
  const size_t move = json.find("{\"kind\":\"rename\",\"oldUri\":\"" + client_uri +
                                "\",\"newUri\":\"" + PathToUri(project_->Path("src/Socket.php")) +
                                "\",\"annotationId\":\"php-class-rename-file\"}");
  ASSERT_NE(text_change, std::string::npos) << json;
  ASSERT_NE(move, std::string::npos) << json;
  // The text edits address the file by its old URI, and a client carries out the listed operations
  // in order. If the move came first, the edits would point at a file that is no longer there.
  EXPECT_LT(text_change, move);
  // The plain "changes" map of LSP can hold only text edits, so an answer with a file move has to
  // use the other form.
  EXPECT_EQ(json.find("\"changes\""), std::string::npos);
  // Both annotation ids must be declared here for the operations to refer to them. Only the file
  // move asks for confirmation; the reference edits do not.
  EXPECT_NE(
      json.find(
          R"("changeAnnotations":{"php-class-rename-edits":{"label":"Rename PHP class references","description":"Apply declaration and usage changes"},"php-class-rename-file":{"label":"Rename PHP class file","needsConfirmation":true,"description":"Rename the file to match the class name"}})"),
      std::string::npos)
      << json;
}

TEST_F(RenameRequestTest, PlainRenameUsesChanges) {
  // A class whose file is named in another case keeps its file.
  const RenameAnswer widget = Rename("src/widget.php", "widget", "Gadget");
  ASSERT_EQ(widget.kind, Kind::kEdit) << widget.message;
  // The class is `Widget` but the file is widget.php, so the names differ in case and only the
  // text is edited.
  EXPECT_TRUE(widget.moves.empty());
  const std::string json = session::RenameResultJson(widget);
  // With no move the answer takes the simple form: "changes" opens the object and maps the file's
  // URI straight to its edits, with no annotations.
  EXPECT_TRUE(json.starts_with("{\"changes\":{\"" + PathToUri(project_->Path("src/widget.php")) +
                               "\":[{\"range\":"))
      << json;
  EXPECT_EQ(json.find("changeAnnotations"), std::string::npos);
  // A method: the declaration and the call, each file in path order.
  const RenameAnswer send = Rename("src/aliases.php", "send", "post");
  EXPECT_EQ(EditsOf(send, "src/Client.php"), Edits("src/Client.php", {"senddecl"}, "post"));
  EXPECT_EQ(EditsOf(send, "src/aliases.php"), Edits("src/aliases.php", {"send"}, "post"));
}

}  // namespace
}  // namespace phpq::lsp::diagnostics
