/*
 * Sends inlay hint requests over a small PHP project and looks up the expected hints by marks set
 * in the PHP text. Ask passes the shared project and the shared document states to InlayHintsFor,
 * and HintAt picks the hint at a mark out of the answer. Other tests check block rounding, the
 * resolve step and the name helpers without a project. Both the project and the states last for
 * the whole suite, so tests that open a document close it before they end.
 */
#include "lsp/navigation/inlay_hints.h"

#include <gtest/gtest.h>

#include <optional>
#include <stop_token>
#include <string>

#include "lsp/document_paths.h"
#include "lsp/navigation/inlay_hint_cache.h"
#include "marked_project.h"

namespace phpq::lsp::navigation {
namespace {

using testing::MarkedProject;

// A point mark is written `$name^` and is taken out before the file is stored, so
// `user($userfn^'u')` reaches the indexer as `user('u')`. Names are looked up per file and must
// match those in the tests' tables. The names user and collect are used on purpose both for global
// functions and for methods of Shop, so a mix-up between them would show as a wrong or missing
// label.
const MarkedProject::Files& FixtureFiles() {
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/inlay"})"},
      {"src/Model/User.php", R"php(<?php
namespace App\Model;

class User
{
    public function __construct(string $name, int $age = 0)
    {
    }
}

class Admin extends User
{
}
)php"},
      {"src/helpers.php", R"php(<?php
if (! function_exists('collect')) {
    function collect($value = null)
    {
        return $value;
    }
}

function user($who)
{
    return $who;
}
)php"},
      {"src/Shop.php", R"php(<?php
namespace App;

use App\Model\User;

class Plain
{
}

class PlainChild extends Plain
{
}

class Guest extends User
{
    public static function make()
    {
        return new static($staticnew^'g');
    }
}

class Base
{
    public function hello(string $greeting)
    {
        return 'x';
    }
}

trait Helper
{
    public function call()
    {
        parent::hello($traitarg^'t');
    }
}

class Shop extends Base
{
    public function __construct()$ctor^
    {
    }

    abstract public function nobody()$abstract^;

    public function me()$me^
    {
        return $this;
    }

    public function nothing()$void^
    {
    }

    /** @return string[] */
    public function names()$list^
    {
        return ['a'];
    }

    /** @return resource */
    public function handle()$resource^
    {
        return $this->handle();
    }

    public function user()$user^
    {
        return new User($ctorarg^'a', $agearg^3);
    }

    public function collect()
    {
        return collect($collectarg^[1]);
    }

    public function run()
    {
        user($userfn^'u');
        log_all($first^1, $second^2, $third^3);
        pair($named^left: 1, $right^2);
        new Plain($plain^1);
        parent::hello($parentarg^'p');
        $this->hello($thisarg^'s');
        $s = 'é😀'; pair($wide^1, 2);
        new Model\Admin($inherited^'b');
        new PlainChild($plainchild^1);
    }
}

function log_all($first, ...$rest)$logall^
{
}

function pair($left, $right)
{
    return 1;
}
)php"},
  };
  return files;
}

class InlayHintsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { project_ = new MarkedProject("inlay", FixtureFiles()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }

  static Range WholeFile() {
    Range r;
    r.end = {200, 0};
    return r;
  }
  static InlayHintAnswer Ask(const std::string& rel, const Range& range,
                             std::stop_token stop = {}) {
    // The environment is copied, so the stop token applies to this one request and the shared
    // project's environment keeps its own.
    lookups::LookupEnv env = project_->env();
    env.stop = stop;
    return InlayHintsFor(env, project_->documents(), &states_, PathToUri(project_->Path(rel)),
                         range);
  }
  // The hint at a marked point of src/Shop.php, if any.
  static std::optional<InlayHint> HintAt(const InlayHintAnswer& answer, const std::string& mark) {
    // Marks count lines from 1 and hints from 0, hence the subtraction. The column is already in
    // UTF-16 units from 0 and is compared as it is.
    const test::Point p = project_->Marks("src/Shop.php").point(mark);
    for (const InlayHint& h : answer.hints)
      if (h.position.line == p.line - 1 && h.position.character == p.utf16_column) return h;
    return std::nullopt;
  }

  static MarkedProject* project_;
  static DocumentStates states_;
};
MarkedProject* InlayHintsTest::project_ = nullptr;
DocumentStates InlayHintsTest::states_;

// The start goes down to a multiple of 128 and the end goes up to the next one: 120-130 becomes
// 0-256, since 120 falls in the first block and 130 in the second. An end on a boundary still
// takes in the block that begins there, so 128-128 gives 128-256. A reversed range such as 300-5
// keeps its lines.
TEST(InlayBlockTest, RangesRoundOutToBlocksOf128Lines) {
  struct Case {
    int64_t start, end, want_start, want_end;
  };
  const Case cases[] = {
      {10, 40, 0, 128},     {50, 60, 0, 128}, {120, 130, 0, 256},
      {128, 128, 128, 256}, {300, 5, 300, 5},
  };
  for (const Case& c : cases) {
    Range r;
    r.start = {c.start, 3};
    r.end = {c.end, 7};
    const Range block = InlayBlockOf(r);
    EXPECT_EQ(block.start.line, c.want_start) << c.start << "-" << c.end;
    EXPECT_EQ(block.end.line, c.want_end) << c.start << "-" << c.end;
    // Rounded ranges begin and end at column 0. For the reversed case only the lines are checked.
    if (c.end >= c.start) {
      EXPECT_EQ(block.start.character, 0);
      EXPECT_EQ(block.end.character, 0);
    }
  }
}

TEST_F(InlayHintsTest, HintsOfCallsAndDeclarations) {
  const InlayHintAnswer answer = Ask("src/Shop.php", WholeFile());
  // The table below would only report missing hints one by one if the request had been cancelled,
  // so the test ends here in that case.
  ASSERT_FALSE(answer.cancelled);
  struct Case {
    const char* mark;
    const char* label;  // null: no hint there
    int64_t kind;
  };
  const Case cases[] = {
      // A plain parameter, then a variadic one: the first argument only.
      {"first", "first:", 2},
      {"second", nullptr, 0},
      {"third", nullptr, 0},
      // A named argument has none; the next one still gets its index's.
      {"named", nullptr, 0},
      {"right", "right:", 2},
      // Constructor parameters; a class without constructor gives none.
      {"ctorarg", "name:", 2},
      {"agearg", "age:", 2},
      {"plain", nullptr, 0},
      // An inherited constructor is the one called; none in the hierarchy
      // gives none.
      {"inherited", "name:", 2},
      {"plainchild", nullptr, 0},
      {"staticnew", "name:", 2},
      // parent:: in a class reaches its parent, in a trait nothing.
      {"parentarg", "greeting:", 2},
      {"traitarg", nullptr, 0},
      {"thisarg", "greeting:", 2},
      // Return types.
      {"me", ": self", 1},
      {"void", ": void", 1},
      {"logall", ": void", 1},
      {"user", ": User", 1},
      {"ctor", nullptr, 0},
      {"abstract", nullptr, 0},
      // An unqualified call in a namespace falls back to the global
      // function, a conditionally declared one too; a method of the same
      // name or a class import (`User`) never stands for it.
      {"collectarg", "value:", 2},
      {"userfn", "who:", 2},
      // Behind multi-byte text the column counts UTF-16 units.
      {"wide", "left:", 2},
  };
  for (const Case& c : cases) {
    const auto hint = HintAt(answer, c.mark);
    if (c.label == nullptr) {
      // The message reads the label through the optional, which is fine only because it is
      // evaluated when the check fails, that is, when there is a hint.
      EXPECT_FALSE(hint.has_value()) << c.mark << ": " << hint->label;
      continue;
    }
    // Ends the test on a missing hint, as the checks below dereference it.
    ASSERT_TRUE(hint.has_value()) << c.mark;
    EXPECT_EQ(hint->label, c.label) << c.mark;
    EXPECT_EQ(hint->kind, c.kind) << c.mark;
    // Parameter hints (kind 2) stand before an argument and need space after them. Return type
    // hints (kind 1) must not ask for it.
    EXPECT_EQ(hint->padding_right, c.kind == 2) << c.mark;
  }
}

// The label shows the short `User`, while the data carries the full name for the edit. The resolve
// step is given nothing but the hint, so whatever the edit needs has to be in that data.
TEST_F(InlayHintsTest, ResolvedReturnHintInsertsTheQualifiedType) {
  const InlayHintAnswer answer = Ask("src/Shop.php", WholeFile());
  const auto hint = HintAt(answer, "user");
  ASSERT_TRUE(hint.has_value());
  // In this raw string the doubled backslashes are JSON escapes, so the decoded text is `:
  // \App\Model\User`.
  EXPECT_EQ(hint->data.bytes, R"({"kind":"returnTypeInsert","insertText":": \\App\\Model\\User"})");
  EXPECT_TRUE(hint->text_edits.empty());
  const InlayHint resolved = BuildResolvedInlayHint(*hint);
  ASSERT_EQ(resolved.text_edits.size(), 1u);
  EXPECT_EQ(resolved.text_edits[0].new_text, ": \\App\\Model\\User");
  // Start and end are both the hint's position, so the edit inserts text and replaces nothing.
  EXPECT_EQ(resolved.text_edits[0].range.start, hint->position);
  EXPECT_EQ(resolved.text_edits[0].range.end, hint->position);
  EXPECT_EQ(resolved.label, hint->label);

  // What is inserted is a declaration PHP accepts: a documented list
  // becomes `array`, a type no declaration can name inserts nothing.
  const auto list = HintAt(answer, "list");
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->label, ": string[]");
  const InlayHint list_resolved = BuildResolvedInlayHint(*list);
  ASSERT_EQ(list_resolved.text_edits.size(), 1u);
  EXPECT_EQ(list_resolved.text_edits[0].new_text, ": array");
  const auto resource = HintAt(answer, "resource");
  ASSERT_TRUE(resource.has_value());
  EXPECT_EQ(resource->label, ": resource");
  EXPECT_TRUE(BuildResolvedInlayHint(*resource).text_edits.empty());

  // Other data, or a hint that has its edits, is returned as it came.
  InlayHint other = *hint;
  other.data.bytes = R"({"kind":"somethingElse","insertText":": int"})";
  EXPECT_TRUE(BuildResolvedInlayHint(other).text_edits.empty());
  other.data.bytes = "not json";
  EXPECT_TRUE(BuildResolvedInlayHint(other).text_edits.empty());
  // Resolving twice must not add a second edit.
  EXPECT_EQ(BuildResolvedInlayHint(resolved).text_edits.size(), 1u);
}

// With the range's end at the hint's own column the hint is out, and one column more brings it in.
// The last part moves the start one column behind the hint, which must be left out as well, even
// though it is on a requested line.
TEST_F(InlayHintsTest, RangeEndCharacterIsLeftOut) {
  const test::Point first = project_->Marks("src/Shop.php").point("first");
  Range range;
  range.end = {first.line - 1, first.utf16_column};
  EXPECT_FALSE(HintAt(Ask("src/Shop.php", range), "first").has_value());
  range.end.character += 1;
  EXPECT_TRUE(HintAt(Ask("src/Shop.php", range), "first").has_value());
  range.start = {first.line - 1, first.utf16_column + 1};
  range.end = {first.line, 0};
  EXPECT_FALSE(HintAt(Ask("src/Shop.php", range), "first").has_value());
}

TEST_F(InlayHintsTest, SecondRangeOfABlockIsACacheHit) {
  const std::string path = project_->Path("src/Model/User.php");
  project_->documents().StoreOpenText(path, project_->Marks("src/Model/User.php").text());
  Range a, b;
  a.start = {1, 0};
  a.end = {4, 0};
  b.start = {5, 0};
  b.end = {7, 0};
  EXPECT_FALSE(Ask("src/Model/User.php", a).cache_hit);
  EXPECT_TRUE(Ask("src/Model/User.php", b).cache_hit);
  project_->documents().CloseDocument(path);
}

TEST_F(InlayHintsTest, SyntaxErrorKeepsTheStoredHintsOfTheBlock) {
  const std::string path = project_->Path("src/Shop.php");
  const std::string good = project_->Marks("src/Shop.php").text();
  DocumentStore& documents = project_->documents();
  documents.StoreOpenText(path, good);
  const size_t before = Ask("src/Shop.php", WholeFile()).hints.size();
  // Guards the comparisons below, which would mean little with hardly any hints to keep.
  ASSERT_GT(before, 5u);
  // The same lines, one of them broken.
  std::string bad = good;
  // The 13 characters are the length of `return $this;`, whose first occurrence is in me(). The
  // replacement has no line break, so the line count stays the same, which the cache requires
  // before it hands out hints of an older version.
  bad.replace(bad.find("return $this;"), 13, "return $this +");
  documents.StoreOpenText(path, bad);
  documents.MarkPending(path);
  const InlayHintAnswer answer = Ask("src/Shop.php", WholeFile());
  EXPECT_EQ(answer.hints.size(), before);
  // Hints kept from the older text are not reported as a cache hit.
  EXPECT_FALSE(answer.cache_hit);
  // Without the stored hints the broken text gives fewer.
  DropInlayHints(documents, path);
  EXPECT_LT(Ask("src/Shop.php", WholeFile()).hints.size(), before);
  documents.CloseDocument(path);
}

// The stop is requested before the call, so the outcome does not depend on timing. The later
// request without a stop must miss the cache, which shows that the cancelled one did not leave an
// empty result behind for others.
TEST_F(InlayHintsTest, StoppedRequestAnswersCancelledAndStoresNothing) {
  const std::string path = project_->Path("src/Shop.php");
  project_->documents().StoreOpenText(path, project_->Marks("src/Shop.php").text());
  std::stop_source stopped;
  stopped.request_stop();
  const InlayHintAnswer answer = Ask("src/Shop.php", WholeFile(), stopped.get_token());
  EXPECT_TRUE(answer.cancelled);
  EXPECT_TRUE(answer.hints.empty());
  EXPECT_FALSE(Ask("src/Shop.php", WholeFile()).cache_hit);
  project_->documents().CloseDocument(path);
}

// A leading `?` is skipped before the name is judged, so `?App\User` gives the class and `?int`
// gives nothing. Keyword types and magic methods are matched without regard to case, as in PHP.
// `__call` is not in the fixed group because it may return anything, and empty hint data decodes
// to no value.
TEST(InlayNameHelpersTest, TypeTextsAndMagicMethods) {
  EXPECT_EQ(ClassNameOfTypeText("?App\\User"), "App\\User");
  EXPECT_EQ(ClassNameOfTypeText("?int"), "");
  EXPECT_EQ(ClassNameOfTypeText("unknown"), "");
  EXPECT_TRUE(IsKeywordType("Static"));
  EXPECT_TRUE(IsKeywordType("never"));
  EXPECT_FALSE(IsKeywordType("App\\User"));
  EXPECT_TRUE(IsFixedReturnMagicMethod("__Construct"));
  EXPECT_TRUE(IsFixedReturnMagicMethod("__toString"));
  EXPECT_FALSE(IsFixedReturnMagicMethod("__call"));
  EXPECT_FALSE(DecodeInlayHintData(RawJson{}).has_value());
}

}  // namespace
}  // namespace phpq::lsp::navigation
