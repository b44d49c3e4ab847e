/*
 * Checks the lenses shown above PHP declarations: how they are counted and worded, how built lists
 * are cached, and what a click on one lists. Most tests share one marked project, build the lenses
 * of a file and reduce them to short lines of text, whose expected line numbers come from the
 * marks. The cache tests use a document store of their own, where document versions and a
 * pending-edit mark decide whether an older list may still be answered. The click tests send a
 * full name and a badge back and compare the resulting places with the marks.
 */
#include "lsp/navigation/code_lenses.h"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <string>
#include <vector>

#include "lsp/document_paths.h"
#include "lsp/navigation/lens_references.h"
#include "marked_project.h"

namespace phpq::lsp::navigation {
namespace {

using symbols::RefKind;
using symbols::SymbolKind;
using testing::MarkedProject;

// A hierarchy with an interface, an abstract class, overrides and a trait;
// a nested project whose file both projects see.
const MarkedProject::Files& FixtureFiles() {
  // Built on first use and then shared. A mark is either a point, `$name^`, or a range,
  // `$name[[...]]`; ranges may nest, as `sub` around `write2` does. Adding a reference anywhere in
  // these texts changes the counts expected below.
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/lenses"})"},
      {"src/Shapes.php", R"php(<?php
namespace App;

$contract^interface Contract
{
    $crun^public function run(): void;
}

interface Other {}

$base^abstract class Base implements Contract, Other
{
    $brun^public function run(): void {}
    $bgo^abstract public function go(): void;
    $bhidden^private function hidden(): void {}
    $bcount^public static $count = 0;
}

$one^class One extends Base
{
    $onerun^public function run(): void { $this->go(); }
    $onego^public function go(): void {}
    $onehidden^private function hidden(): void {}
}

class Two extends Base { public function run(): void {} public function go(): void {} }
class Three extends Base { public function run(): void {} public function go(): void {} }

$greets^trait Greets { public function hi(): void {} }
$lonely^class Lonely { use Greets; }

$helper^function helper(): int { return 1; }

$solo^class Solo
{
    $solostay^public function stay(): void {}
}
)php"},
      {"src/main.php", R"php(<?php
namespace App;

$new[[new One()]];
echo $call[[helper()]];
$write[[Base::$count]] = 1;
echo $read[[Base::$count]];
$sub[[$write2[[Base::$count]] = 2]];
)php"},
      {"tests/GreeterTest.php", R"php(<?php
namespace Tests;

$greeter^final class GreeterTest extends \PHPUnit\Framework\TestCase
{
    $greets^public function testGreets(): void {}
    public function helper(): void {}
    $waves^public function testWaves(): void {}
}
)php"},
      {"lib/composer.json", R"({"name":"phpq/lenses-lib"})"},
      {"lib/src/Tool.php", R"php(<?php
namespace Lib;

$tool^class Tool {}

$tooluse[[new Tool()]];
)php"},
  };
  return files;
}

// The project is shared by the suite, so what a test changes in it is seen by those that run
// later. Tests that open a text in its document store therefore close it again.
class CodeLensesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { project_ = new MarkedProject("lenses", FixtureFiles()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  static MarkedProject* project_;

  // One "LINE TITLE BADGE FQCN" per lens, lines from 0.
  static std::vector<std::string> Summary(const std::vector<CodeLens>& lenses) {
    std::vector<std::string> out;
    for (const CodeLens& l : lenses) {
      // Expects a command whose first argument has a badge and a full name. The lenses that run
      // tests carry a uri and an id instead, and `at` throws on a missing key, so this helper is
      // for files without tests.
      const auto& args = l.command->arguments.at(0).as_object();
      out.push_back(std::to_string(l.range.start.line) + " " + l.command->title + " " +
                    std::string(args.at("badge").as_string()) + " " +
                    std::string(args.at("fqcn").as_string()));
    }
    return out;
  }
  static std::string Line(const std::string& rel, const std::string& point) {
    // Marks count lines from 1 and lenses from 0.
    return std::to_string(project_->Marks(rel).point(point).line - 1);
  }
  static std::vector<CodeLens> Lenses(const std::string& rel) {
    // Builds the list directly instead of asking through DocumentCodeLenses, which may answer from
    // the cache.
    return BuildDocumentLenses(project_->env(), project_->Project(rel), project_->Path(rel),
                               PathToUri(project_->Path(rel)))
        .lenses;
  }
};
MarkedProject* CodeLensesTest::project_ = nullptr;

TEST_F(CodeLensesTest, CountAndRelationLensesAboveEachDeclaration) {
  const std::string f = "src/Shapes.php";
  const std::vector<std::string> expected = {
      // Implementing is no use of an interface.
      Line(f, "contract") + " 0 usages usages App\\Contract",
      Line(f, "contract") + " 1 implementation implementations App\\Contract",
      Line(f, "crun") + " 0 usages usages App\\Contract::run",
      Line(f, "crun") + " 4 implementations implementationcount App\\Contract::run",
  };
  const std::vector<std::string> got = Summary(Lenses(f));
  // Must stop the test when the list is too short, since the next line takes the first four
  // elements.
  ASSERT_GE(got.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 4), expected);

  // From here on only membership is checked, so the order of the remaining lenses is left open.
  auto has = [&](const std::string& line) {
    return std::find(got.begin(), got.end(), line) != got.end();
  };
  // The numbers follow from the fixture. One, Two and Three extend Base, which gives 3 subclasses,
  // 3 overrides of run and 3 implementations of go. The counter is written twice and read once in
  // main.php, which gives 3 usages. The single usage of One::go is the call inside One::run.
  const std::vector<std::string> present = {
      // A class nobody uses: one count lens at 0.
      Line(f, "solo") + " 0 usages usages App\\Solo",
      Line(f, "base") + " 3 subclasses subclasses App\\Base",
      Line(f, "base") + " Implements (2) implements_ifaces App\\Base",
      Line(f, "one") + " 1 usage usages App\\One",
      Line(f, "one") + " Extends Base extends_class App\\One",
      // 3 implementations of an abstract method, 3 overrides of a concrete one.
      Line(f, "bgo") + " 3 implementations implementationcount App\\Base::go",
      Line(f, "brun") + " 3 overrides overridecount App\\Base::run",
      Line(f, "brun") + " Implements Contract::run overrides App\\Base::run",
      Line(f, "onerun") + " Overrides Base::run overrides App\\One::run",
      Line(f, "onego") + " 1 usage usages App\\One::go",
      Line(f, "bcount") + " 3 usages usages App\\Base::$count",
      Line(f, "greets") + " 1 use uses App\\Greets",
      Line(f, "helper") + " 1 usage usages App\\helper",
      Line(f, "onehidden") + " 0 usages usages App\\One::hidden",
  };
  for (const std::string& line : present) EXPECT_TRUE(has(line)) << line;
  // A private method gets no relation lens, though its parent declares the
  // same name.
  const std::string hidden = Line(f, "onehidden") + " ";
  for (const std::string& line : got) {
    // The blank that ends `hidden` keeps a line number from matching a longer one that starts with
    // the same digits.
    if (line.starts_with(hidden)) {
      EXPECT_EQ(line, hidden + "0 usages usages App\\One::hidden");
    }
  }
  // A relation lens is left out when it would show 0; only the usage count is shown at 0.
  EXPECT_FALSE(has(Line(f, "solo") + " 0 subclasses subclasses App\\Solo"));
}

TEST_F(CodeLensesTest, TheLensJsonCarriesTheClickArguments) {
  const std::string f = "src/Shapes.php";
  const std::string uri = PathToUri(project_->Path(f));
  const std::string line = Line(f, "solo");
  std::string expected;
  // If no lens fits, `expected` stays empty and the comparison below fails.
  for (const CodeLens& l : Lenses(f)) {
    if (l.command->title == "0 usages" &&
        l.command->arguments.at(0).as_object().at("fqcn").as_string() == "App\\Solo") {
      expected = *MarshalJSON(l);
    }
  }
  // The comparison covers the order of the members too. The range is empty and sits at the start
  // of the line, and the anchor repeats that position for the click. In the raw literal the
  // doubled backslash is the JSON escape of a single one.
  EXPECT_EQ(expected,
            R"({"range":{"start":{"line":)" + line + R"(,"character":0},"end":{"line":)" + line +
                R"(,"character":0}},"command":{"title":"0 usages","command":)"
                R"("phpQuenrix.showCodeLensReferences","arguments":[{"uri":")" +
                uri + R"(","fqcn":"App\\Solo","badge":"usages","anchor":{"line":)" + line +
                R"(,"character":0}}]},"data":{"fqcn":"App\\Solo","badge":"usages"}})");
}

TEST_F(CodeLensesTest, TestLensesFollowTheDeclarationLenses) {
  const std::string f = "tests/GreeterTest.php";
  const std::string uri = PathToUri(project_->Path(f));
  const std::vector<CodeLens> lenses = Lenses(f);
  std::vector<std::string> tests;
  // Starts past the last index, so the minimum below ends at the first test lens, or stays at the
  // size when there is none.
  size_t first_test = lenses.size();
  for (size_t i = 0; i < lenses.size(); ++i) {
    if (lenses[i].command->command != kRunTestCommand) continue;
    first_test = std::min(first_test, i);
    tests.push_back(std::to_string(lenses[i].range.start.line) + " " + lenses[i].command->title +
                    " " + boost::json::serialize(lenses[i].command->arguments.at(0)));
  }
  // Two of the three methods get a lens: the public method named helper is not a test. The id
  // joins the full class name and the method name.
  EXPECT_EQ(tests, (std::vector<std::string>{
                       Line(f, "greets") + R"( Run test {"uri":")" + uri +
                           R"(","id":"Tests\\GreeterTest::testGreets"})",
                       Line(f, "waves") + R"( Run test {"uri":")" + uri +
                           R"(","id":"Tests\\GreeterTest::testWaves"})",
                   }));
  // After every declaration's lenses.
  EXPECT_EQ(first_test, lenses.size() - 2);
  // Guards against a list that holds nothing but test lenses, for which the order would prove
  // nothing.
  EXPECT_GT(first_test, 0u);
}

TEST_F(CodeLensesTest, AReferenceSeenByTwoProjectsCountsOnce) {
  const std::string f = "lib/src/Tool.php";
  // The nested project opened beside the outer one, which indexes its
  // files too.
  projects::Projects& all = project_->projects();
  const std::string lib = project_->Path("lib");
  // The nested project joins the shared registry and stays there for the tests that run after this
  // one.
  auto opened = all.registry().GetOrCreate(lib, all.project_settings().PhpVersionForRoot(lib));
  ASSERT_NE(opened.workspace, nullptr);
  all.StartProject(opened.workspace, nullptr);
  // Waits until the started work is done; otherwise the second project's references might not be
  // there yet when the lenses are counted.
  all.Join();
  int projects = 0;
  project_->projects().registry().ForEach([&](const lookups::ProjectPtr&) { ++projects; });
  ASSERT_EQ(projects, 2);
  const std::vector<std::string> got = Summary(Lenses(f));
  // The only `new Tool()` is indexed by both projects. Adding up their answers would give 2, so
  // the same place has to be recognized.
  EXPECT_EQ(got, std::vector<std::string>{Line(f, "tool") + " 1 usage usages Lib\\Tool"});
}

TEST_F(CodeLensesTest, AnInFileInferredCallCounts) {
  const std::string f = "src/Shapes.php";
  const std::string path = project_->Path(f);
  // The open text calls Solo::stay; the index has not seen it.
  std::string text = project_->Marks(f).text();
  // Added at the end, so the lines of the marks stay right. The call can be tied to Solo only
  // through the type of the parameter $s.
  text += "\nfunction caller(Solo $s): void { $s->stay(); }\n";
  project_->documents().StoreOpenText(path, text);
  const std::vector<std::string> got = Summary(Lenses(f));
  // Closed before the check, so the changed text does not reach other tests even if the check
  // fails.
  project_->documents().CloseDocument(path);
  EXPECT_NE(
      std::find(got.begin(), got.end(), Line(f, "solostay") + " 1 usage usages App\\Solo::stay"),
      got.end());
}

TEST_F(CodeLensesTest, ALongerListStaysOverASyntaxError) {
  const std::string f = "src/Shapes.php";
  const std::string path = project_->Path(f);
  const std::string uri = PathToUri(path);
  DocumentStore& store = project_->documents();
  store.StoreOpenText(path, project_->Marks(f).text());
  // Fills the cache for the intact text. The list is read back at once, and the test stops if it
  // did not land, because the comparison at the end relies on it.
  PrecomputeCodeLenses(project_->env(), store, project_->Project(f), path, uri);
  const CacheLookup<std::vector<CodeLens>> before = GetCodeLenses(store, uri);
  ASSERT_TRUE(before.hit);
  // Cut off after the interface: fewer declarations, and a syntax error.
  const std::string text = project_->Marks(f).text();
  // What remains is Contract and a class that is never closed. A list built from this text alone
  // would lack the lenses of the later declarations.
  store.StoreOpenText(path, text.substr(0, text.find("interface Other")) + "class Broken {");
  const LensBuild build = BuildDocumentLenses(project_->env(), project_->Project(f), path, uri);
  store.CloseDocument(path);
  // The earlier list is returned unchanged, so lenses do not vanish while somebody is in the
  // middle of typing.
  EXPECT_EQ(build.lenses, before.value);
}

TEST_F(CodeLensesTest, ACachedListIsAnsweredWithoutABuild) {
  const std::string f = "src/main.php";
  const std::string path = project_->Path(f);
  const std::string uri = PathToUri(path);
  DocumentStore& store = project_->documents();
  store.StoreOpenText(path, project_->Marks(f).text());
  // A lens without a command, in a file that declares nothing, is not what a build would give.
  // Getting it back proves that the cached list was used.
  CodeLens marker;
  marker.range.start = {7, 0};
  marker.range.end = {7, 0};
  // The list is stored under the current version of the text, which is what makes it a valid
  // answer for the request below.
  PutCodeLenses(store, uri, store.VersionOf(path), {marker});
  const CodeLensAnswer answer = DocumentCodeLenses(project_->env(), store, uri);
  store.CloseDocument(path);
  EXPECT_EQ(answer.lenses, std::vector<CodeLens>{marker});
}

TEST_F(CodeLensesTest, NoProjectGivesNoLenses) {
  const CodeLensAnswer answer = DocumentCodeLenses(project_->env(), project_->documents(),
                                                   "file:///nonexistent-phpq/outside.php");
  EXPECT_TRUE(answer.lenses.empty());
  // An empty answer for a file outside a project is a finished answer, which the caller can tell
  // from a cancelled one.
  EXPECT_FALSE(answer.cancelled);
}

// The cache of the built lists, on a store of its own.
class CodeLensCacheTest : public ::testing::Test {
 protected:
  // The fixture object is new for each test, so each starts with an empty cache and a text of
  // three lines.
  void SetUp() override { store_.StoreOpenText(path_, "l0\nl1\nl2"); }
  // The command stays unset when its name is empty. A `character` other than 0 moves only the
  // start of the range, which is enough to break the rule about character 0.
  static CodeLens Lens(int64_t line, std::string command = "", int64_t character = 0) {
    CodeLens lens;
    lens.range = Range{{line, character}, {line, 0}};
    if (!command.empty()) lens.command = Command{"title", command, {}};
    return lens;
  }
  DocumentStore store_;
  // Has to be declared before uri_, because members are initialized in the order of declaration
  // and uri_ is made from it.
  const std::string path_ = "/nonexistent-phpq/lens-cache/a.php";
  const std::string uri_ = PathToUri(path_);
};

TEST_F(CodeLensCacheTest, StaleLensesWhilePendingWithSameLineCount) {
  PutCodeLenses(store_, uri_, store_.VersionOf(path_),
                {Lens(0), Lens(1, std::string(kShowCodeLensReferencesCommand))});
  // Storing a text gives the document a new version, so the cached list is now one version behind,
  // though the line count is still 3.
  store_.StoreOpenText(path_, "l0\nl1 typed\nl2");
  EXPECT_FALSE(GetCodeLenses(store_, uri_).hit);  // no pending edit
  store_.MarkPending(path_);
  EXPECT_TRUE(GetCodeLenses(store_, uri_).hit);
  // With a fourth line the stored positions may be off, so the list no longer counts as a hit.
  // GetAnyCodeLenses does not ask about version or line count and still finds it.
  store_.StoreOpenText(path_, "l0\nl1 typed\nl2\nl3");  // a line added
  EXPECT_FALSE(GetCodeLenses(store_, uri_).hit);
  EXPECT_TRUE(GetAnyCodeLenses(store_, uri_).hit);

  // Any other command spoils the stale rule; so does a lens off character 0.
  store_.ClearPending(path_);
  // The pending mark had to go first: this list has one lens where the cached one has two, and a
  // shorter list is not stored while an edit is pending.
  PutCodeLenses(store_, uri_, store_.VersionOf(path_), {Lens(0, "other.command")});
  // Still four lines, and marked pending again, so the only thing that can cause the miss is the
  // unknown command.
  store_.StoreOpenText(path_, "l0\nl1 typed\nl2\nl3!");
  store_.MarkPending(path_);
  EXPECT_FALSE(GetCodeLenses(store_, uri_).hit);
  // Three lenses replace one, so the pending mark does not hold this list back. The start at
  // character 3 is the only thing wrong with it.
  PutCodeLenses(store_, uri_, store_.VersionOf(path_), {Lens(0, "", 3), Lens(1), Lens(2)});
  store_.StoreOpenText(path_, "l0\nl1 typed\nl2\nl3!!");
  EXPECT_FALSE(GetCodeLenses(store_, uri_).hit);
}

TEST_F(CodeLensCacheTest, ShorterListWaitsForThePendingEdit) {
  PutCodeLenses(store_, uri_, store_.VersionOf(path_), {Lens(0), Lens(1)});
  store_.StoreOpenText(path_, "l0\nl1\nl2 ");
  store_.MarkPending(path_);
  // The version is current, yet the shorter list is refused because the edit is still pending. The
  // two older lenses are answered under the stale rule.
  PutCodeLenses(store_, uri_, store_.VersionOf(path_), {Lens(0)});
  EXPECT_EQ(GetCodeLenses(store_, uri_).value.size(), 2u);
  store_.ClearPending(path_);
  // The same call succeeds once the mark is gone.
  PutCodeLenses(store_, uri_, store_.VersionOf(path_), {Lens(0)});
  EXPECT_EQ(GetCodeLenses(store_, uri_).value.size(), 1u);
  // A store of an older version never lands.
  const uint64_t old = store_.VersionOf(path_);
  store_.StoreOpenText(path_, "l0");
  PutCodeLenses(store_, uri_, old, {Lens(0), Lens(1), Lens(2)});
  // Asked without regard to the version, since the new text has no list of its own yet. The one
  // lens shows that the three late ones were refused.
  EXPECT_EQ(GetAnyCodeLenses(store_, uri_).value.size(), 1u);
}

TEST_F(CodeLensCacheTest, PruneKeepsListedAndPendingDocumentsAndCloseDrops) {
  const std::string other = "/nonexistent-phpq/lens-cache/b.php";
  const std::string pending = "/nonexistent-phpq/lens-cache/c.php";
  for (const std::string& p : {path_, other, pending}) {
    // For path_ this replaces the text from SetUp, so the three documents start out alike.
    store_.StoreOpenText(p, "x");
    PutCodeLenses(store_, PathToUri(p), store_.VersionOf(p), {Lens(0)});
  }
  store_.MarkPending(pending);
  // Only `other` is named to be kept. path_ loses its list, while the pending document keeps its
  // own without being named.
  store_.PruneResultCaches({other});
  EXPECT_FALSE(GetAnyCodeLenses(store_, uri_).hit);
  EXPECT_TRUE(GetAnyCodeLenses(store_, PathToUri(other)).hit);
  EXPECT_TRUE(GetAnyCodeLenses(store_, PathToUri(pending)).hit);
  // An empty list of names drops whatever is not pending.
  store_.PruneResultCaches({});
  EXPECT_FALSE(GetAnyCodeLenses(store_, PathToUri(other)).hit);
  EXPECT_TRUE(GetAnyCodeLenses(store_, PathToUri(pending)).hit);
  // Closing removes the list even though the document is still marked pending.
  store_.CloseDocument(pending);
  EXPECT_FALSE(GetAnyCodeLenses(store_, PathToUri(pending)).hit);
}

TEST(LensShortNameTest, DropsTheNamespaceAndOuterBackslashes) {
  // Outer backslashes are cut first, then the part after the last remaining one is taken. A name
  // made of backslashes alone comes back unchanged.
  EXPECT_EQ(LensShortName("\\App\\Model\\User\\"), "User");
  EXPECT_EQ(LensShortName("User"), "User");
  EXPECT_EQ(LensShortName("\\\\"), "\\\\");
  EXPECT_EQ(LensShortName(""), "");
}

// Lens clicks.

TEST(BadgeMatchesEdgeTest, EachBadgeListsItsKinds) {
  struct Case {
    SymbolKind kind;
    const char* badge;
    RefKind ref;
    bool listed;
  };
  // The rows show where a badge depends on the kind of symbol. Extending is no usage of a class,
  // as "subclasses" lists it, but it is a usage of an interface. A trait's "usages" leave out the
  // places that use it in a class, which belong to "uses". Badges that name a relation, such as
  // "overrides" or "extends_class", match no reference in these rows, while a badge that is not
  // known accepts even an unrelated kind.
  const std::vector<Case> cases = {
      {SymbolKind::kTrait, "uses", RefKind::kUsesTrait, true},
      {SymbolKind::kTrait, "uses", RefKind::kTypeRef, false},
      {SymbolKind::kMethod, "calls", RefKind::kStaticCall, true},
      {SymbolKind::kProperty, "reads", RefKind::kStaticPropRead, true},
      {SymbolKind::kProperty, "reads", RefKind::kWritesProperty, false},
      {SymbolKind::kProperty, "writes", RefKind::kPropInitWrite, true},
      {SymbolKind::kClass, "subclasses", RefKind::kExtends, true},
      {SymbolKind::kClass, "subclasses", RefKind::kInstantiates, false},
      {SymbolKind::kInterface, "implementations", RefKind::kImplements, true},
      {SymbolKind::kClass, "usages", RefKind::kInstantiates, true},
      {SymbolKind::kClass, "usages", RefKind::kExtends, false},
      {SymbolKind::kInterface, "usages", RefKind::kExtends, true},
      {SymbolKind::kTrait, "usages", RefKind::kUseStatement, true},
      {SymbolKind::kTrait, "usages", RefKind::kUsesTrait, false},
      {SymbolKind::kFunction, "usages", RefKind::kFunctionCall, true},
      {SymbolKind::kFunction, "usages", RefKind::kStaticCall, false},
      {SymbolKind::kMethod, "usages", RefKind::kCallsMethod, true},
      {SymbolKind::kProperty, "usages", RefKind::kStaticPropInitWrite, true},
      {SymbolKind::kClassConst, "usages", RefKind::kConstRead, true},
      {SymbolKind::kClassConst, "usages", RefKind::kStaticCall, false},
      {SymbolKind::kEnum, "usages", RefKind::kImplements, true},
      {SymbolKind::kEnum, "usages", RefKind::kCallsMethod, false},
      {SymbolKind::kMethod, "overrides", RefKind::kCallsMethod, false},
      {SymbolKind::kClass, "extends_class", RefKind::kExtends, false},
      {SymbolKind::kClass, "implements_ifaces", RefKind::kImplements, false},
      {SymbolKind::kMethod, "overridecount", RefKind::kCallsMethod, false},
      {SymbolKind::kMethod, "implementationcount", RefKind::kCallsMethod, false},
      {SymbolKind::kMethod, "anything", RefKind::kGlobalVar, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BadgeMatchesEdge(c.kind, c.badge, c.ref), c.listed)
        << c.badge << " " << static_cast<int>(c.kind) << " " << symbols::String(c.ref);
  }
}

TEST_F(CodeLensesTest, AClickListsWhatTheLensCounted) {
  const std::string shapes = PathToUri(project_->Path("src/Shapes.php"));
  // Joins the places of the given marks in main.php into a JSON array, in the order given, so the
  // test also fixes the order of the answer. No capture is needed because project_ is static.
  auto locations = [](const std::vector<std::string>& marks) {
    std::string out = "[";
    for (size_t i = 0; i < marks.size(); ++i) {
      if (i > 0) out.push_back(',');
      out += project_->LocationOf("src/main.php", marks[i]);
    }
    return out + "]";
  };
  struct Case {
    const char* name;
    const char* fqcn;
    const char* badge;
    std::string locations;
  };
  const std::vector<Case> cases = {
      // Writes before reads, each group in file order.
      {"property usages", "App\\Base::$count", "usages", locations({"write", "write2", "read"})},
      {"function usages", "App\\helper", "usages", locations({"call"})},
      {"class usages", "App\\One", "usages", locations({"new"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LensReferences answer = LensReferencesFor(project_->env(), shapes, c.fqcn, c.badge);
    // The uri is that of the file with the declaration, while the places listed are in main.php.
    EXPECT_EQ(answer.uri, shapes);
    const std::string json = LensReferencesJson(answer);
    // The closing brace in the search text makes sure that the list is complete and ends the
    // object, with no further places after it.
    EXPECT_NE(json.find(R"("locations":)" + c.locations + "}"), std::string::npos) << json;
  }
}

TEST_F(CodeLensesTest, RelationClicksListTheirTargets) {
  const std::string f = "src/Shapes.php";
  const std::string uri = PathToUri(project_->Path(f));
  const LensReferences subclasses =
      LensReferencesFor(project_->env(), uri, "App\\Base", "subclasses");
  EXPECT_EQ(subclasses.locations.size(), 3u);
  const LensReferences ifaces =
      LensReferencesFor(project_->env(), uri, "App\\Base", "implements_ifaces");
  EXPECT_EQ(ifaces.locations.size(), 2u);
  const LensReferences overriders =
      LensReferencesFor(project_->env(), uri, "App\\Base::go", "implementationcount");
  ASSERT_EQ(overriders.locations.size(), 3u);
  // Places count lines from 0 and marks from 1, hence the added 1. One comes before Two and Three
  // in the file, so its method is first.
  EXPECT_EQ(overriders.locations[0].range.start.line + 1, project_->Marks(f).point("onego").line);
  // Only the nearest declaration is listed: Base::run, and not Contract::run above it.
  const LensReferences parent =
      LensReferencesFor(project_->env(), uri, "App\\One::run", "overrides");
  ASSERT_EQ(parent.locations.size(), 1u);
  EXPECT_EQ(parent.locations[0].range.start.line + 1, project_->Marks(f).point("brun").line);
  // No parent: no places, but the declaration all the same.
  const LensReferences none =
      LensReferencesFor(project_->env(), uri, "App\\Solo::stay", "overrides");
  EXPECT_TRUE(none.locations.empty());
  EXPECT_EQ(none.uri, uri);
  // The position is that of the method itself, so a click still has somewhere to point when the
  // list is empty.
  EXPECT_EQ(none.position.line + 1, project_->Marks(f).point("solostay").line);
}

TEST_F(CodeLensesTest, AnUnknownNameGivesTheRequestsUri) {
  const std::string uri = PathToUri(project_->Path("src/main.php"));
  const LensReferences answer =
      LensReferencesFor(project_->env(), uri, "App\\NoSuchThing", "usages");
  // Nothing is known about the name, so the position falls back to the start of the file and the
  // list is written as an empty array, not as null.
  EXPECT_EQ(LensReferencesJson(answer),
            R"({"uri":")" + uri + R"(","position":{"line":0,"character":0},"locations":[]})");
}

}  // namespace
}  // namespace phpq::lsp::navigation
