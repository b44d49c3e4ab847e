/*
 * Checks which members completion offers after "->" and "::", how they are badged and scored, and
 * what choosing one inserts. Most tests call MemberCompletion directly through the Members helper,
 * which builds the document, scans the cursor and works out the receiver's class first, so that
 * scores can be read before ranking. One test goes through FindCompletion to see the ranked
 * answer. The marked project is shared, and one test opens a second project nested inside it.
 */
#include "lsp/completion/member_completion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "lsp/completion/completion.h"
#include "lsp/completion/cursor_context.h"
#include "lsp/lookups/locations.h"
#include "lsp/navigation/keyword_items.h"
#include "marked_project.h"

namespace phpq::lsp::completion {
namespace {

using testing::MarkedProject;

// Some marks stand in front of a letter, as in "$own^x": the cursor is before the "x", so nothing
// counts as typed yet. Account has members of each visibility, static and not, and inherits from
// Base; Other is unrelated to both. The directory lib has its own composer.json, which makes it a
// project of its own.
const MarkedProject::Files& FixtureFiles() {
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/members","autoload":{"psr-4":{"App\\":"src/"}}})"},
      {"src/Account.php", R"php(<?php
namespace App;

class Base
{
    protected function shared(): void {}
    private function basePrivate(): void {}
}

class Account extends Base
{
    private int $count = 0;
    protected string $label = '';
    public static int $total = 0;
    public const LIMIT = 3;

    public function open(int $id, string $name = ''): void {}
    public function close(): void {}
    public static function create(): static {}
    private function secret(): void {}

    public function inside(): void
    {
        $this->$own^x;
    }
}

class Other
{
    public function look(Account $a): void
    {
        $a->$other^x;
    }
}

function outside(Account $a): void
{
    Account::$static^X;
    /* ünï 😀 */ $a->$utfstart^cl$utf^ose();
}
)php"},
      {"src/Outer.php", R"php(<?php
namespace App;

class Outer
{
    public const KIND = 'outer';
    public static function make(): self {}
}
)php"},
      {"lib/composer.json", R"({"name":"phpq/members-lib"})"},
      {"lib/src/Asks.php", "<?php\nnamespace Lib;\n\\App\\Outer::$related^\n"},
  };
  return files;
}

// The helpers are static and share one project, which stays alive for the whole suite.
class MemberCompletionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { project_ = new MarkedProject("members", FixtureFiles()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }

  // The scored items at the point, by label.
  static std::map<std::string, ScoredItem> Members(const std::string& rel, const std::string& point,
                                                   bool label_details,
                                                   lookups::ProjectPtr project = nullptr) {
    const std::string path = project_->Path(rel);
    const test::Annotations& a = project_->Marks(rel);
    // The project that owns the file is used unless a test names another one to ask from.
    if (project == nullptr) project = project_->projects().ProjectFor(path);
    lookups::Document doc(project_->env(), project, path, a.text());
    const int64_t offset = a.point(point).offset;
    const CursorContext cursor = ScanCursorContext(a.text(), offset);
    MemberRequest request;
    // The request holds pointers to the document and the cursor, so both are locals that outlive
    // the call.
    request.doc = &doc;
    request.uri = "file:///members";
    request.offset = offset;
    request.cursor = &cursor;
    request.label_details = label_details;
    // MemberCompletion is given the receiver's class and does not work it out here; the class
    // comes from the document's types and the kind of access at the cursor.
    request.receiver_class =
        lookups::ReceiverClassName(doc, lookups::DocumentTypeGraph(doc), AccessOf(cursor));
    ScoredItems items;
    EXPECT_TRUE(MemberCompletion(request, items)) << point;
    std::map<std::string, ScoredItem> by_label;
    // The map sorts by label and keeps the first of equal ones, so the expected lists below are in
    // byte order. The key is copied before the item is moved, because a pair builds its first part
    // first.
    for (ScoredItem& s : items) by_label.emplace(s.item.label, std::move(s));
    return by_label;
  }

  static std::vector<std::string> Labels(const std::map<std::string, ScoredItem>& items) {
    std::vector<std::string> out;
    for (const auto& [label, _] : items) out.push_back(label);
    return out;
  }

  // Takes the full path of an editor request, with label details on.
  static CompletionAnswer At(const std::string& rel, const std::string& point) {
    const test::Point p = project_->Marks(rel).point(point);
    return FindCompletion(project_->env(), PathToUri(project_->Path(rel)), project_->Path(rel),
                          p.line - 1, p.utf16_column, CompletionContext{}, true);
  }

  static MarkedProject* project_;
};
MarkedProject* MemberCompletionTest::project_ = nullptr;

TEST_F(MemberCompletionTest, OwnClassSeesPrivateAndProtectedWithBadges) {
  const auto items = Members("src/Account.php", "own", true);
  // The inherited protected method is there and the private one of Base is not. The static method
  // can be reached through an instance, while the static property and the constant are left out.
  // Properties are labelled without their dollar.
  EXPECT_EQ(Labels(items), (std::vector<std::string>{"close", "count", "create", "inside", "label",
                                                     "open", "secret", "shared"}));
  const auto badge = [&](const std::string& label) {
    return items.at(label).item.label_details->description;
  };
  EXPECT_EQ(badge("secret"), std::string(kPrivateBadge) + "App\\Account");
  EXPECT_EQ(badge("count"), std::string(kPrivateBadge) + "App\\Account");
  EXPECT_EQ(badge("label"), std::string(kProtectedBadge) + "App\\Account");
  // The badge is followed by the class that declares the member, which for an inherited one is not
  // the class of the receiver.
  EXPECT_EQ(badge("shared"), std::string(kProtectedBadge) + "App\\Base");
  EXPECT_EQ(badge("open"), std::string(kPublicBadge) + "App\\Account");
  // Without label details the badge goes in front of the detail.
  const auto plain = Members("src/Account.php", "own", false);
  EXPECT_FALSE(plain.at("secret").item.label_details.has_value());
  EXPECT_EQ(plain.at("secret").item.detail, std::string(kPrivateBadge) + "App\\Account");
}

TEST_F(MemberCompletionTest, AnotherClassSeesOnlyWhatItMay) {
  const auto items = Members("src/Account.php", "other", true);
  // From an unrelated class the private and protected members are gone.
  EXPECT_EQ(Labels(items), (std::vector<std::string>{"close", "create", "inside", "open"}));
}

TEST_F(MemberCompletionTest, StaticMethodThroughAnInstanceIsMarkedAndScoredLower) {
  const auto items = Members("src/Account.php", "other", true);
  const ScoredItem& create = items.at("create");
  // The marker comes first, then the visibility badge, then the class.
  EXPECT_EQ(create.item.label_details->description,
            std::string(kStaticViaInstanceMarker) + std::string(kPublicBadge) + "App\\Account");
  const symbols::SymbolPtr symbol =
      project_->Project("src/Account.php")->LookupSymbol("App\\Account::create");
  ASSERT_NE(symbol, nullptr);
  // The expected score is computed with the same scoring function and lowered by the penalty, so
  // the test holds when the scoring itself is tuned. The query is empty because no letter is typed
  // before the cursor.
  EXPECT_EQ(create.score,
            lookups::CompletionScore(*symbol, "", project_->Path("src/Account.php"), false) -
                kStaticViaInstancePenalty);
  EXPECT_EQ(items.at("close").item.label_details->description,
            std::string(kPublicBadge) + "App\\Account");
}

TEST_F(MemberCompletionTest, MethodsInsertACallSnippetAndAskForParameterHints) {
  const auto items = Members("src/Account.php", "other", true);
  for (const char* label : {"open", "close"}) {
    const CompletionItem& item = items.at(label).item;
    const symbols::SymbolPtr symbol =
        project_->Project("src/Account.php")->LookupSymbol(std::string("App\\Account::") + label);
    ASSERT_NE(symbol, nullptr);
    ASSERT_TRUE(item.text_edit.has_value());
    // The snippet is built from the symbol's own parameters, so this checks that the item uses the
    // shared snippet builder; the literal "close()" at the end pins the result for a method
    // without parameters.
    EXPECT_EQ(item.text_edit->new_text, navigation::CallSnippet(label, symbol->params).first);
    EXPECT_EQ(item.insert_text_format, 2);
    // The text is in the edit alone, which also fixes the range it replaces.
    EXPECT_TRUE(item.insert_text.empty());
    ASSERT_TRUE(item.command.has_value());
    EXPECT_EQ(item.command->title, "Trigger Parameter Hints");
    EXPECT_EQ(item.command->command, "editor.action.triggerParameterHints");
  }
  EXPECT_EQ(items.at("close").item.text_edit->new_text, "close()");
}

TEST_F(MemberCompletionTest, StaticAccessListsStaticMembersAndKeepsThePropertysDollar) {
  const auto items = Members("src/Account.php", "static", true);
  // Capitals come before small letters in byte order, so LIMIT is first. Instance members do not
  // appear after "::".
  EXPECT_EQ(Labels(items), (std::vector<std::string>{"LIMIT", "create", "total"}));
  const CompletionItem& total = items.at("total").item;
  ASSERT_TRUE(total.text_edit.has_value());
  // PHP writes a static property with its dollar after "::", so the edit has it while the label
  // does not.
  EXPECT_EQ(total.text_edit->new_text, "$total");
  // The edit's range holds a typed "$": the editor filters with it.
  EXPECT_EQ(total.filter_text, "$total");
  // The item is not marked as a snippet; in a snippet "$total" would be read as a variable.
  EXPECT_EQ(total.insert_text_format, 0);
  EXPECT_EQ(items.at("LIMIT").item.text_edit->new_text, "LIMIT");
  // Called through the class, the same static method carries no marker.
  EXPECT_EQ(items.at("create").item.label_details->description,
            std::string(kPublicBadge) + "App\\Account");
}

TEST_F(MemberCompletionTest, TheEditReplacesTheTypedWordInUtf16Columns) {
  const test::Annotations& a = project_->Marks("src/Account.php");
  // The cursor stands between "cl" and "ose", so the range covers the two typed letters and ends
  // at the cursor.
  const auto items = Members("src/Account.php", "utf", true);
  const CompletionItem& close = items.at("close").item;
  ASSERT_TRUE(close.text_edit.has_value());
  const Range& r = close.text_edit->range;
  EXPECT_EQ(r.start.line, a.point("utfstart").line - 1);
  EXPECT_EQ(r.start.character, a.point("utfstart").utf16_column);
  EXPECT_EQ(r.end.character, a.point("utf").utf16_column);
  // Bytes would count more: the comment's letters take two and four each.
  EXPECT_LT(r.start.character, a.point("utfstart").column);
}

TEST_F(MemberCompletionTest, StaticAccessToAClassOnlyARelatedProjectDeclares) {
  // The nested project opened beside the outer one; it does not see the
  // outer project's files itself.
  projects::Projects& all = project_->projects();
  const std::string lib = project_->Path("lib");
  auto opened = all.registry().GetOrCreate(lib, all.project_settings().PhpVersionForRoot(lib));
  ASSERT_NE(opened.workspace, nullptr);
  all.StartProject(opened.workspace, nullptr);
  // Waits for the started work to end before anything is looked up in the new project.
  all.Join();
  const lookups::ProjectPtr asking = opened.workspace;
  // Makes sure of the premise: if the nested project knew the class itself, the lookup across
  // projects would not be tested.
  ASSERT_EQ(asking->LookupSymbol("App\\Outer"), nullptr);
  // The nested project is passed in explicitly, so the request is made from its side.
  const auto items = Members("lib/src/Asks.php", "related", true, asking);
  EXPECT_EQ(Labels(items), (std::vector<std::string>{"KIND", "make"}));
}

TEST_F(MemberCompletionTest, TheRequestAnswersMembersRanked) {
  const CompletionAnswer answer = At("src/Account.php", "own");
  EXPECT_EQ(answer.source, CompletionSource::kMembers);
  ASSERT_TRUE(answer.list.items.has_value());
  EXPECT_FALSE(answer.list.is_incomplete);
  std::vector<std::string> labels;
  for (const CompletionItem& item : *answer.list.items) {
    labels.push_back(item.label);
    EXPECT_FALSE(item.sort_text.empty()) << item.label;
    EXPECT_TRUE(item.text_edit.has_value()) << item.label;
  }
  // Sorted for the comparison, since the exact ranking is not checked here, just that each item
  // has a sort text and the first one is preselected.
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::string>{"close", "count", "create", "inside", "label", "open",
                                              "secret", "shared"}));
  EXPECT_TRUE(answer.list.items->front().preselect);
}

TEST_F(MemberCompletionTest, NoReceiverClassGivesNothing) {
  const std::string text = "<?php\n$unknown->";
  // The text is handed over directly under a path that is not in the fixture, so the document does
  // not depend on a file there.
  lookups::Document doc(project_->env(), project_->Project("src/Account.php"),
                        project_->Path("src/Nowhere.php"), text);
  const CursorContext cursor = ScanCursorContext(text, static_cast<int64_t>(text.size()));
  MemberRequest request;
  request.doc = &doc;
  request.offset = static_cast<int64_t>(text.size());
  request.cursor = &cursor;
  ScoredItems items;
  // The receiver's class is left unset, as it is for a variable of unknown type. The result is
  // false and the list stays empty.
  EXPECT_FALSE(MemberCompletion(request, items));
  EXPECT_TRUE(items.empty());
  // A request without a document or cursor is turned down in the same way.
  EXPECT_FALSE(MemberCompletion(MemberRequest{}, items));
}

}  // namespace
}  // namespace phpq::lsp::completion
