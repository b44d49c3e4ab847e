/*
 * Runs completion requests against marked PHP projects and checks which context answers and what
 * its items hold. The At helpers turn a mark into a zero-based line and UTF-16 column and call
 * FindCompletion, whose answer names its source beside the item list. Two fixtures are used, one
 * for choosing between contexts and one for the items of variables, shape keys, doc tags and
 * names. Tables for the text helpers behind them run on plain strings without a project.
 */
#include "lsp/completion/completion.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "lsp/completion/doc_tag_items.h"
#include "lsp/completion/ranking.h"
#include "lsp/completion/shape_key_items.h"
#include "marked_project.h"

namespace phpq::lsp::completion {
namespace {

using testing::MarkedProject;

// A mark is taken out of the text before it is used, and the cursor stands where it was.
// "$$dollar^" therefore leaves a single "$" with the cursor after it, and "$this->$thisarrow^"
// leaves "$this->". Each mark puts the cursor in a place that a different context should claim.
const MarkedProject::Files& FixtureFiles() {
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/completion","autoload":{"psr-4":{"App\\":"src/"}}})"},
      {"src/Service.php", R"php(<?php
namespace App;

class Service
{
    private int $count = 0;

    /**$docblock^
    public function run(int $limit, $name, string ...$rest): string
    {
        $total = 1;
        $$dollar^
        $this->$thisarrow^
        $x = new $newblank^
        $y = new Fo$newfo^
        $s = "<?$opentag^";
        $k = $_SERVER['$shapekey^'];
        /** @$doctag^ */
        return "";
    }
}
/**$nodecl^
?>
<p>$this->$html^</p>
)php"},
      {"src/Foo.php", R"php(<?php
namespace App;

final class Foo {}
)php"},
      {"src/Made.php", R"php(<?php
namespace $nsdecl^
class $classdecl^
)php"},
  };
  return files;
}

// One project serves all tests of this class; they send requests and do not change its files.
class CompletionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { project_ = new MarkedProject("completion", FixtureFiles()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  // The defaults describe completion invoked by hand (trigger kind 1 in the protocol) from a
  // client without label details. Kind 2 means that a trigger character was typed.
  static CompletionAnswer At(const std::string& rel, const std::string& point,
                             int64_t trigger_kind = 1, bool label_details = false) {
    const test::Point p = project_->Marks(rel).point(point);
    CompletionContext context;
    context.trigger_kind = trigger_kind;
    return FindCompletion(project_->env(), PathToUri(project_->Path(rel)), project_->Path(rel),
                          p.line - 1, p.utf16_column, context, label_details);
  }
  static MarkedProject* project_;
};
MarkedProject* CompletionTest::project_ = nullptr;

// Several contexts could claim some of these places, so the source is checked and not just the
// items. After "?>", for instance, "$this->" looks like member access but is HTML text.
TEST_F(CompletionTest, FirstContextThatAppliesAnswers) {
  const struct {
    const char* file;
    const char* point;
    CompletionSource source;
    // An empty answer still has a list. A context that claims the place and offers nothing differs
    // from one that sets no items, which is why the loop asserts the list before reading it.
    bool empty;
  } cases[] = {
      {"src/Service.php", "html", CompletionSource::kInlineHtml, true},
      {"src/Service.php", "docblock", CompletionSource::kDocBlock, false},
      {"src/Service.php", "nodecl", CompletionSource::kNoWord, true},
      {"src/Service.php", "opentag", CompletionSource::kOpenTag, true},
      {"src/Service.php", "dollar", CompletionSource::kVariables, false},
      {"src/Service.php", "shapekey", CompletionSource::kShapeKeys, false},
      {"src/Service.php", "doctag", CompletionSource::kDocTag, false},
      {"src/Service.php", "newblank", CompletionSource::kKeywordContext, false},
      {"src/Service.php", "newfo", CompletionSource::kNames, false},
      {"src/Service.php", "thisarrow", CompletionSource::kMembers, false},
      {"src/Made.php", "nsdecl", CompletionSource::kNamespaceDeclaration, false},
      {"src/Made.php", "classdecl", CompletionSource::kClassNameFromFile, false},
  };
  for (const auto& c : cases) {
    const CompletionAnswer answer = At(c.file, c.point);
    EXPECT_EQ(answer.source, c.source) << c.point;
    ASSERT_TRUE(answer.list.items) << c.point;
    EXPECT_EQ(answer.list.items->empty(), c.empty) << c.point;
  }
}

// The whole comment is generated from the signature of the method that follows the opener.
TEST_F(CompletionTest, DocBlockReplacesTheOpener) {
  const CompletionAnswer answer = At("src/Service.php", "docblock");
  ASSERT_EQ(answer.list.items->size(), 1u);
  EXPECT_FALSE(answer.list.is_incomplete);
  const CompletionItem& item = answer.list.items->front();
  // $limit and $rest have declared types, which are written out. $name has none and gets the tab
  // stop "${3:mixed}" to fill in; stop 2 does not appear, as the typed $limit needs none. The
  // dollars of PHP variables are escaped, because a bare one would begin a snippet variable.
  const std::string body =
      " ${1}\n * @param int \\$limit\n * @param ${3:mixed} \\$name\n"
      " * @param string ...\\$rest\n * @return string\n";
  EXPECT_EQ(item.label, "/** PHPDoc Block */");
  // Kind 15 is Snippet in the protocol, and insert text format 2 below says that the text holds
  // tab stops.
  EXPECT_EQ(item.kind, 15);
  EXPECT_EQ(item.sort_text, "00000_phpdoc");
  // Editors filter an item against the text its edit replaces, here the typed opener, so the label
  // would not serve.
  EXPECT_EQ(item.filter_text, "/**");
  EXPECT_EQ(item.insert_text_format, 2);
  EXPECT_EQ(item.insert_text, body);
  ASSERT_TRUE(item.text_edit);
  const test::Point p = project_->Marks("src/Service.php").point("docblock");
  EXPECT_EQ(item.text_edit->range.start.line, p.line - 1);
  EXPECT_EQ(item.text_edit->range.start.character, p.utf16_column - 3);
  EXPECT_EQ(item.text_edit->range.end.character, p.utf16_column);
  EXPECT_EQ(item.text_edit->new_text, "/**" + body);
}

TEST_F(CompletionTest, KeywordContextIsRankedAndIncomplete) {
  const CompletionAnswer answer = At("src/Service.php", "newblank");
  // An incomplete list makes the editor ask again as typing goes on, instead of filtering what it
  // already has. That is needed because the list is cut: at most 200 items are sent.
  EXPECT_TRUE(answer.list.is_incomplete);
  ASSERT_FALSE(answer.list.items->empty());
  EXPECT_LE(answer.list.items->size(), 200u);
  // The current namespace's classes come first, this file's before the
  // others, each with its import asked.
  const CompletionItem& first = answer.list.items->front();
  EXPECT_EQ(first.label, "Service");
  EXPECT_EQ((*answer.list.items)[1].label, "Foo");
  EXPECT_TRUE(first.preselect);
  // The data is raw JSON, so the flag is looked for as text. It is what later tells the resolve
  // step to add a use statement.
  EXPECT_NE(first.data.bytes.find("\"needsImport\":true"), std::string::npos);
  // Only invoked completion has keyword contexts.
  EXPECT_EQ(At("src/Service.php", "newblank", 2).source, CompletionSource::kNoWord);
}

// Generated snippets mix wanted tab stops with PHP text, and the PHP text must not be read as
// snippet syntax.
TEST(EscapeSnippetOutsideTabStops, KeepsTabStopsEscapesTheRest) {
  // A tab stop is kept when it has a number and a plain placeholder, as in "${2:mixed}". "${x}"
  // has no number, and the placeholder of "${1:a$b}" holds a dollar, so both are escaped as
  // ordinary text. Escaping touches the dollar, the closing brace and the backslash; an opening
  // brace stays as it is.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"${1}", "${1}"},
      {"${2:mixed} $a", "${2:mixed} \\$a"},
      {"\\App\\X }", "\\\\App\\\\X \\}"},
      {"${x} ${", "\\${x\\} \\${"},
      {"${1:a$b}", "\\${1:a\\$b\\}"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeSnippetOutsideTabStops(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace phpq::lsp::completion

namespace phpq::lsp::completion {
namespace {

// Mover and MOVER are one class name to PHP, which ignores case there, and are declared in two
// files to test that duplicates fold. App\Missing is imported but declared nowhere. The functions
// in Vars.php hold variables with distinct names, so that a name leaking from one scope into
// another can be told from its label.
const MarkedProject::Files& ProviderFiles() {
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/providers","autoload":{"psr-4":{"App\\":"src/"}}})"},
      {"src/Vars.php", R"php(<?php
namespace App;

$top = 1;
$other = 2;
class User
{
    public function m($arg)
    {
        $Count = 1;
        $$v_method^
        $th$v_th^
        $this$v_this^
        $_S$v_super^
        $late = 2;
    }
    public function __con$magic_in^() {}
}
function other() { $notmine = 1; }
function g()
{
    global $$v_global^
}
function outer()
{
    $before = 1;
    $f = function () use ($$v_use^) { $inner = 1; };
}
$$v_file^
$s = $_SERVER['$sk_server^'];
$t = $_SERVER[ '$sk_blank^'];
$u = $_SERVER ["RE$sk_spaced^"];
$v = $row['a-$sk_dash^'];
__con$magic_out^;
)php"},
      {"src/Docs.php", R"php(<?php
namespace App;

/**
 * @$tag_all^
 * @pro$tag_pro^
 * @param $tag_type^
 * @param ?Mov$tag_nullable^
 * @param int $$tag_var^
 * @param int $al$tag_var_al^
 * @return int $tag_none^
 */
function documented(int $alpha, string $beta) {}

/**
 * @var \App\Mo$tag_qualified^
 */
)php"},
      {"src/Mover.php", R"php(<?php
namespace App;

class Mover {}
function helper_fn(int $a, $b = 1) {}
)php"},
      {"src/Dup.php", R"php(<?php
namespace App;

class MOVER {}
)php"},
      {"src/Other.php", R"php(<?php
namespace Other;

use Mov$n_use^;
use App\Mover as Person;
use App\Missing as Ghost;

$x = new Mov$n_short^;
\App\Mo$n_qualified^;
helper_$n_function^;
Person$n_alias_exact^;
Pers$n_alias_prefix^;
Gho$n_alias_missing^;
)php"},
  };
  return files;
}

// Works like CompletionTest on its own project, with each request invoked by hand.
class ProviderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { project_ = new MarkedProject("providers", ProviderFiles()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  static CompletionAnswer At(const std::string& rel, const std::string& point,
                             bool label_details = false) {
    const test::Point p = project_->Marks(rel).point(point);
    CompletionContext context;
    context.trigger_kind = 1;
    return FindCompletion(project_->env(), PathToUri(project_->Path(rel)), project_->Path(rel),
                          p.line - 1, p.utf16_column, context, label_details);
  }
  // Keeps the order of the answer, so callers can compare ranking as well as content.
  static std::vector<std::string> Labels(const CompletionAnswer& answer) {
    std::vector<std::string> out;
    for (const CompletionItem& item : *answer.list.items) out.push_back(item.label);
    return out;
  }
  // The result points into the answer's own list. Callers keep the answer in a named variable for
  // as long as they use the pointer; a temporary answer would leave it dangling.
  static const CompletionItem* Find(const CompletionAnswer& answer, std::string_view label) {
    for (const CompletionItem& item : *answer.list.items) {
      if (item.label == label) return &item;
    }
    return nullptr;
  }
  // Mover and MOVER share a full name: the index may hold either.
  static const CompletionItem* FindFolded(const CompletionAnswer& answer, std::string_view label) {
    for (const CompletionItem& item : *answer.list.items) {
      if (base::EqualsAsciiFold(item.label, label)) return &item;
    }
    return nullptr;
  }
  static MarkedProject* project_;
};
MarkedProject* ProviderTest::project_ = nullptr;

// The comparison is exact, case included, since labels keep the spelling of the declaration.
bool Has(const std::vector<std::string>& list, std::string_view label) {
  return std::find(list.begin(), list.end(), label) != list.end();
}

TEST_F(ProviderTest, VariablesOfTheScope) {
  // In a method the whole body counts: $late is offered although it is assigned after the cursor.
  // At file level the variables of functions, methods and closures are offered too, but not $this.
  // A closure's use list offers what the enclosing function has and leaves out the closure's own
  // $inner. After "global" the file's top-level variables are offered. A typed prefix narrows the
  // list, and a fully typed $this is not offered again.
  const struct {
    const char* point;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"v_method", {"$this", "$_SERVER", "$arg", "$Count", "$late"}, {"$notmine", "$top"}},
      {"v_th", {"$this"}, {"$_SERVER", "$arg"}},
      {"v_this", {}, {"$this"}},
      {"v_super", {"$_SERVER", "$_SESSION"}, {"$_GET", "$GLOBALS"}},
      {"v_file", {"$top", "$notmine", "$Count", "$inner"}, {"$this"}},
      {"v_use", {"$before", "$f"}, {"$inner", "$notmine", "$top"}},
      {"v_global", {"$top", "$other"}, {"$notmine"}},
  };
  for (const auto& c : cases) {
    const CompletionAnswer answer = At("src/Vars.php", c.point);
    EXPECT_EQ(answer.source, CompletionSource::kVariables) << c.point;
    // The list is complete, so the editor can narrow it by itself as more letters are typed.
    EXPECT_FALSE(answer.list.is_incomplete);
    const std::vector<std::string> labels = Labels(answer);
    for (const std::string& l : c.present) EXPECT_TRUE(Has(labels, l)) << c.point << " " << l;
    for (const std::string& l : c.absent) EXPECT_FALSE(Has(labels, l)) << c.point << " " << l;
  }
  const CompletionAnswer method = At("src/Vars.php", "v_method");
  ASSERT_FALSE(method.list.items->empty());
  const CompletionItem& self = method.list.items->front();
  EXPECT_EQ(self.label, "$this");
  // The digit groups the items: 0 for $this, 1 for superglobals, 2 for local variables. The name
  // follows in lower case, so "$Count" sorts as "2_$count" and case does not split a group.
  EXPECT_EQ(self.sort_text, "0_$this");
  // For $this the detail names the enclosing class.
  EXPECT_EQ(self.detail, "User");
  EXPECT_EQ(Find(method, "$Count")->sort_text, "2_$count");
  EXPECT_EQ(Find(method, "$Count")->detail, "local");
  EXPECT_EQ(Find(method, "$_SERVER")->sort_text, "1_$_server");
  const CompletionAnswer global = At("src/Vars.php", "v_global");
  ASSERT_TRUE(Find(global, "$top"));
  // The same kind of item is labelled "global" here and "local" in a method, depending on which
  // statement asks.
  EXPECT_EQ(Find(global, "$top")->detail, "global");
  // With label details the detail moves into their description.
  const CompletionAnswer described_answer = At("src/Vars.php", "v_method", true);
  const CompletionItem* described = Find(described_answer, "$this");
  ASSERT_TRUE(described && described->label_details);
  EXPECT_EQ(described->label_details->description, "User");
  EXPECT_EQ(described->detail, "");
}

// $_SERVER has a known set of keys without any declaration in the project.
TEST_F(ProviderTest, ServerShapeKeys) {
  const CompletionAnswer server = At("src/Vars.php", "sk_server");
  EXPECT_EQ(server.source, CompletionSource::kShapeKeys);
  // The count and the first item are pinned, so a change to the built-in keys has to be made here
  // as well.
  ASSERT_EQ(server.list.items->size(), 40u);
  const CompletionItem& first = server.list.items->front();
  EXPECT_EQ(first.label, "PHP_SELF");
  // Kind 5 is Field in the protocol.
  EXPECT_EQ(first.kind, 5);
  EXPECT_EQ(first.detail, "string (optional)");
  EXPECT_EQ(first.insert_text, "PHP_SELF");
  // A blank before the bracket is accepted, a blank between bracket and quote is not, and neither
  // is a dash in the key typed so far.
  EXPECT_EQ(At("src/Vars.php", "sk_spaced").source, CompletionSource::kShapeKeys);
  EXPECT_NE(At("src/Vars.php", "sk_blank").source, CompletionSource::kShapeKeys);
  EXPECT_NE(At("src/Vars.php", "sk_dash").source, CompletionSource::kShapeKeys);
}

TEST(ShapeKeyContext, Table) {
  // The variable is returned without its dollar: "$row ['na" gives "row". Blanks and tabs may
  // stand before the bracket. There is no context when the quote is missing, as in "$row[na", or
  // when nothing stands before the bracket, as in "['x".
  const struct {
    const char* marked;
    const char* variable;  // empty: no key context
  } cases[] = {
      {"$_SERVER['$c^", "_SERVER"}, {"$_SERVER[\"HTTP_$c^", "_SERVER"},
      {"$row ['na$c^", "row"},      {"$row\t['na$c^", "row"},
      {"$row[ 'na$c^", ""},         {"$row['a-$c^", ""},
      {"$row[na$c^", ""},           {"['x$c^", ""},
      {"$row['$c^", "row"},
  };
  for (const auto& c : cases) {
    const test::Annotations a(c.marked);
    const auto place = ShapeKeyContext(a.text(), a.point("c").offset);
    EXPECT_EQ(place ? place->variable : "", c.variable) << c.marked;
  }
  // The text is four bytes long, so offset 9 lies past its end and must give no context.
  EXPECT_FALSE(ShapeKeyContext("$a['", 9));
}

// Shape keys are also offered when the shape is wrapped in another type.
TEST(ShapeKeyItemsOfType, NullableAndUnionShapes) {
  // The last value of each field says whether the key is optional. Field "n" has no type, so its
  // detail is just " (optional)", and joining it to the label with a colon gives "n: (optional)".
  const types::Type one = types::MakeShapeType(
      {types::ShapeField{"id", types::IntType(), false}, types::ShapeField{"n", {}, true}}, false);
  const types::Type two =
      types::MakeShapeType({types::ShapeField{"id", types::StringType(), false}}, false);
  const auto labels = [](const std::vector<CompletionItem>& items) {
    std::vector<std::string> out;
    for (const CompletionItem& i : items) out.push_back(i.label + ":" + i.detail);
    return out;
  };
  EXPECT_EQ(labels(ShapeKeyItemsOfType(types::MakeNullableType(one))),
            (std::vector<std::string>{"id:int", "n: (optional)"}));
  // The fields of the members are listed one after the other. "id" comes twice because its type
  // differs between the two shapes.
  EXPECT_EQ(labels(ShapeKeyItemsOfType(types::MakeUnionType({one, two}))),
            (std::vector<std::string>{"id:int", "n: (optional)", "id:string"}));
  EXPECT_TRUE(ShapeKeyItemsOfType(types::IntType()).empty());
}

TEST(DocTagContext, Table) {
  const struct {
    const char* marked;
    int kind;
    const char* text;
  } cases[] = {
      {"/**\n * @$c^", kDocTagName, ""},
      {"/**\n * @pro$c^", kDocTagName, "pro"},
      {"/** @ret$c^", kDocTagName, "ret"},
      {"/**\n * @param $c^", kDocTagType, ""},
      {"/**\n * @param ?Foo$c^", kDocTagType, "Foo"},
      {"/**\n * @param int|Ba$c^", kDocTagType, "Ba"},
      {"/**\n * @param int $c^", kDocTagVariable, ""},
      {"/**\n * @param int $na$c^", kDocTagVariable, "na"},
      {"/**\n * @return int $c^", kNoDocTag, ""},
      {"/**\n * @see Foo $c^", kNoDocTag, ""},
      {"/**\n * @Param $c^", kNoDocTag, ""},
      {"/** */\n * @$c^", kNoDocTag, ""},
      {"/* \n * @$c^", kNoDocTag, ""},
      {"<?php @$c^", kNoDocTag, ""},
      {"/**\n * text @$c^", kNoDocTag, ""},
  };
  for (const auto& c : cases) {
    const test::Annotations a(c.marked);
    const auto [kind, text] = DocTagContext(a.text(), a.point("c").offset);
    EXPECT_EQ(kind, c.kind) << c.marked;
    EXPECT_EQ(text, c.text) << c.marked;
  }
}

TEST_F(ProviderTest, DocTagsTypesAndParameters) {
  const CompletionAnswer all = At("src/Docs.php", "tag_all");
  EXPECT_EQ(all.source, CompletionSource::kDocTag);
  // With nothing typed after the at sign the complete list of tags comes back, in a fixed order
  // beginning with @param.
  ASSERT_EQ(all.list.items->size(), 18u);
  EXPECT_EQ(all.list.items->front().label, "@param");
  // The inserted text ends in a blank, so the type can be typed straight away.
  EXPECT_EQ(all.list.items->front().insert_text, "@param ");
  EXPECT_EQ(all.list.items->front().detail, "Document a parameter type and name");
  EXPECT_EQ(Labels(At("src/Docs.php", "tag_pro")),
            (std::vector<std::string>{"@property", "@property-read", "@property-write"}));

  const CompletionAnswer types = At("src/Docs.php", "tag_type");
  const std::vector<std::string> type_labels = Labels(types);
  // A lower bound, since the project's own classes join the built-in type names.
  ASSERT_GE(type_labels.size(), 19u);
  EXPECT_EQ(type_labels.front(), "int");
  // Two class-likes whose full names differ in case only give one item.
  EXPECT_EQ(std::count(type_labels.begin(), type_labels.end(), "Mover") +
                std::count(type_labels.begin(), type_labels.end(), "MOVER"),
            1);

  const CompletionAnswer nullable = At("src/Docs.php", "tag_nullable");
  const CompletionItem* mover = Find(nullable, "Mover");
  // The item may carry either spelling of the class, so both are tried before the test gives up.
  if (mover == nullptr) mover = Find(nullable, "MOVER");
  ASSERT_TRUE(mover);
  EXPECT_NE(mover->data.bytes.find("\"needsImport\":true"), std::string::npos);
  // Sort text is in lower case, which makes it the same for Mover and MOVER.
  EXPECT_EQ(mover->sort_text, "1_mover");
  const std::vector<std::string> qualified = Labels(At("src/Docs.php", "tag_qualified"));
  // A type typed with a leading backslash keeps its full name, backslash included.
  EXPECT_TRUE(Has(qualified, "\\App\\Mover") || Has(qualified, "\\App\\MOVER"));

  // The names come from the signature of the function below the comment, in the order of its
  // parameters; "al" narrows them to $alpha.
  EXPECT_EQ(Labels(At("src/Docs.php", "tag_var")), (std::vector<std::string>{"$alpha", "$beta"}));
  EXPECT_EQ(Labels(At("src/Docs.php", "tag_var_al")), (std::vector<std::string>{"$alpha"}));
  EXPECT_NE(At("src/Docs.php", "tag_none").source, CompletionSource::kDocTag);
}

TEST(DocTypeItems, DuplicatesInCaseOnlyGiveOneItem) {
  // Without a project only the built-in names are offered, by prefix.
  const std::vector<CompletionItem> items = DocTypeItems(nullptr, "u", "/x.php", " St ", false, 0);
  std::vector<std::string> labels;
  for (const CompletionItem& i : items) labels.push_back(i.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"string", "static"}));
  // "\App\Mo" splits into the namespace "App" and the last part "Mo". The third value is true
  // there and false for "\Mo", which has no namespace in front. Text made of blanks gives the
  // default value.
  EXPECT_EQ(SplitQualifiedName("\\App\\Mo"), (QualifiedParts{"App", "Mo", true, true}));
  EXPECT_EQ(SplitQualifiedName("\\Mo"), (QualifiedParts{"", "Mo", false, true}));
  EXPECT_EQ(SplitQualifiedName("  "), QualifiedParts{});
}

// The way a class is written decides how it is inserted: a qualified name is replaced whole, a
// short name asks for an import, and a name inside a use statement becomes the full name.
TEST_F(ProviderTest, NamesWithImports) {
  const CompletionAnswer qualified = At("src/Other.php", "n_qualified");
  EXPECT_EQ(qualified.source, CompletionSource::kNames);
  const CompletionItem* mover = FindFolded(qualified, "\\App\\Mover");
  ASSERT_TRUE(mover);
  ASSERT_TRUE(mover->text_edit);
  // The edit writes the full name, and the filter text matches it because the typed text being
  // replaced already holds backslashes. A full name needs no import, so the flag is absent.
  EXPECT_EQ(mover->text_edit->new_text, mover->label);
  EXPECT_EQ(mover->filter_text, mover->label);
  EXPECT_EQ(mover->insert_text, "");
  EXPECT_EQ(mover->data.bytes.find("needsImport"), std::string::npos);
  // Kind 14 is Keyword; no keyword can follow a namespace prefix.
  for (const CompletionItem& item : *qualified.list.items) EXPECT_NE(item.kind, 14) << item.label;

  const CompletionAnswer plain_answer = At("src/Other.php", "n_short");
  const CompletionItem* plain = FindFolded(plain_answer, "Mover");
  ASSERT_TRUE(plain);
  // The short name is inserted as it stands, and the use statement is left to the resolve step.
  EXPECT_NE(plain->data.bytes.find("\"needsImport\":true"), std::string::npos);
  EXPECT_FALSE(plain->text_edit);
  EXPECT_FALSE(plain->command);

  const CompletionAnswer imported_answer = At("src/Other.php", "n_use");
  const CompletionItem* imported = FindFolded(imported_answer, "Mover");
  ASSERT_TRUE(imported && imported->text_edit);
  // Names in a use statement are written without a leading backslash. They are the import
  // themselves, so none is asked for.
  EXPECT_TRUE(base::EqualsAsciiFold(imported->text_edit->new_text, "App\\Mover"));
  EXPECT_EQ(imported->data.bytes.find("needsImport"), std::string::npos);

  const CompletionAnswer function_answer = At("src/Other.php", "n_function");
  const CompletionItem* function = Find(function_answer, "helper_fn");
  ASSERT_TRUE(function);
  // Another namespace's function: its full name, no import.
  EXPECT_EQ(function->insert_text, "\\\\App\\\\helper_fn(${1:a})");
  EXPECT_EQ(function->insert_text_format, 2);
  ASSERT_TRUE(function->command);
  // Opens the parameter hints once the call has been inserted.
  EXPECT_EQ(function->command->command, "editor.action.triggerParameterHints");
  EXPECT_EQ(function->data.bytes.find("needsImport"), std::string::npos);

  const CompletionAnswer exact_answer = At("src/Other.php", "n_alias_exact");
  // Both requests find the same alias, so the difference between their sort texts comes from how
  // much of it was typed.
  const CompletionItem* exact = Find(exact_answer, "Person");
  const CompletionAnswer prefix_answer = At("src/Other.php", "n_alias_prefix");
  const CompletionItem* prefix = Find(prefix_answer, "Person");
  ASSERT_TRUE(exact && prefix);
  // 20 for the whole alias, 15 for a prefix of it.
  EXPECT_EQ(std::stoi(prefix->sort_text.substr(0, 5)) - std::stoi(exact->sort_text.substr(0, 5)),
            5);
  const CompletionAnswer ghost_answer = At("src/Other.php", "n_alias_missing");
  const CompletionItem* ghost = Find(ghost_answer, "Ghost");
  ASSERT_TRUE(ghost);
  // An alias is offered as a class even when its target is not declared. With no symbol behind it
  // there is nothing to resolve later, hence the empty data.
  EXPECT_EQ(ghost->kind, 7);
  // No detail of its own (the best item carries the badge alone).
  EXPECT_TRUE(ghost->detail.empty() || ghost->detail == kTopItemBadge) << ghost->detail;
  EXPECT_TRUE(ghost->data.empty());
}

// The same letters, "__con", are typed as a method name inside a class and as plain code at file
// level.
TEST_F(ProviderTest, MagicMethodsOnlyInAClass) {
  EXPECT_TRUE(Has(Labels(At("src/Vars.php", "magic_in")), "__construct"));
  EXPECT_FALSE(Has(Labels(At("src/Vars.php", "magic_out")), "__construct"));
}

}  // namespace
}  // namespace phpq::lsp::completion
