/*
 * Checks the texts shown for PHP symbols and the lookups that feed them: declaration lines,
 * deprecation notices, doc comments, cursor positions and the choice between several built-ins of
 * one name. The simplest tests fill in a symbol by hand and compare the text made from it. Where
 * source has to be read, a fixture writes PHP files into a scratch directory, and the symbol's
 * file and start line lead the code under test to them. Inherited docs, templates and cursor
 * lookups run over one indexed project shared by a suite, while the test of built-ins makes a
 * fresh index and project for each case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "annotations.h"
#include "golden.h"
#include "lsp/lookups/declaration_text.h"
#include "lsp/lookups/doc_comments.h"
#include "lsp/lookups/symbol_texts.h"
#include "marked_project.h"
#include "types/type_text.h"

namespace phpq::lsp::lookups {
namespace {

using symbols::SymbolKind;
namespace fs = std::filesystem;

// A file of its own for each test, removed with the fixture.
class TempFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep the directories of parallel runs and of
    // different tests apart, so none removes the files of another in TearDown.
    dir_ = fs::temp_directory_path() /
           ("lookups-texts-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    // Binary mode keeps the \r\n line ends that some texts contain. The stream is a temporary and
    // closes at the end of this statement, so the file is complete before its path is handed out.
    // A second call with the same name replaces the file.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  fs::path dir_;
};

// The name goes in without its dollar, and the declaration text adds it: id is printed as $id.
// Property symbols differ, as their names carry the dollar themselves.
symbols::ParamInfo Param(std::string name, std::string type = "") {
  symbols::ParamInfo p;
  p.name = std::move(name);
  p.type = type;
  return p;
}

symbols::Symbol Method(std::string owner, std::string name) {
  symbols::Symbol s;
  s.kind = SymbolKind::kMethod;
  s.owner_fqcn = owner;
  s.name = name;
  s.fqcn = owner + "::" + name;
  return s;
}

// --- Declaration text -----------------------------------------------------

TEST(DeclarationText, CallForm) {
  symbols::Symbol find = Method("App\\Repo", "find");
  find.params.push_back(Param("id"));
  symbols::ParamInfo more = Param("more", "int");
  more.variadic = true;
  // No default_value comes with this flag, so a placeholder in angle brackets is printed. The
  // parameter flag further down also has the value false, and there the value itself is printed.
  more.has_default = true;
  find.params.push_back(more);
  find.return_type = "int";
  EXPECT_EQ(DeclarationText(find), "App\\Repo::find($id, int ...$more = <default>): int");

  symbols::Symbol bare = Method("App\\Repo", "all");
  EXPECT_EQ(DeclarationText(bare), "App\\Repo::all()");
  symbols::Symbol fn;
  fn.kind = SymbolKind::kFunction;
  // A function is printed by its short name, helper, although its full name is App\helper. The
  // methods above are printed with their full names.
  fn.name = "helper";
  fn.fqcn = "App\\helper";
  symbols::ParamInfo ref = Param("rest");
  // With both flags set, the reference sign comes before the dots, as PHP itself writes it.
  ref.by_ref = true;
  ref.variadic = true;
  fn.params.push_back(ref);
  symbols::ParamInfo flag = Param("flag", "bool");
  flag.has_default = true;
  flag.default_value = "false";
  fn.params.push_back(flag);
  EXPECT_EQ(DeclarationText(fn), "helper(&...$rest, bool $flag = false)");
}

TEST(DeclarationText, DocOnlyTypesShowForDocTagSymbolsAlone) {
  symbols::Symbol m = Method("App\\Box", "put");
  symbols::ParamInfo p = Param("item", "string");
  // The type string was read from a doc comment, so a method declared in code hides it. The same
  // symbol is then printed again with only is_docblock changed, which shows that this flag alone
  // brings the type back.
  p.type_from_docblock = true;
  m.params.push_back(p);
  EXPECT_EQ(DeclarationText(m), "App\\Box::put($item)");
  m.is_docblock = true;
  EXPECT_EQ(DeclarationText(m), "App\\Box::put(string $item)");
}

TEST(DeclarationText, TypesAreNormalised) {
  symbols::Symbol m = Method("App\\Repo", "user");
  m.return_type = "\\App\\User";
  EXPECT_EQ(DeclarationText(m), "App\\Repo::user(): App\\User");
  // Blanks at both ends go, and so does the leading backslash of each member of the union, not
  // just the first one.
  EXPECT_EQ(NormalizeTypeText(" \\App\\A|\\App\\B "), "App\\A|App\\B");
  // The expected value comes from the type parser instead of a literal, so this line pins that
  // both agree on nullable types and leaves the spelling to the parser.
  EXPECT_EQ(NormalizeTypeText("?\\Foo"), types::ParseTypeText("?Foo").TypeString());
  EXPECT_EQ(NormalizeTypeText("   "), "");
}

TEST(DeclarationText, EveryKind) {
  // Takes the parts that differ between the kinds. An empty value or type means the part is left
  // out of the text, together with its equals sign or colon.
  const auto make = [](SymbolKind kind, std::string name, std::string fqcn, std::string owner,
                       std::string value, std::string type) {
    symbols::Symbol s;
    s.kind = kind;
    s.name = std::move(name);
    s.fqcn = std::move(fqcn);
    s.owner_fqcn = owner;
    s.value = value;
    s.return_type = type;
    return s;
  };
  // The kinds differ in what goes in front: a global constant gets the word const, a class
  // constant does not. An import is printed as its full name alone, and a variable, which has no
  // full name here, by its short name.
  const struct {
    symbols::Symbol symbol;
    const char* want;
  } cases[] = {
      {make(SymbolKind::kClass, "Box", "App\\Box", "", "", ""), "class App\\Box"},
      {make(SymbolKind::kInterface, "I", "App\\I", "", "", ""), "interface App\\I"},
      {make(SymbolKind::kTrait, "T", "App\\T", "", "", ""), "trait App\\T"},
      {make(SymbolKind::kEnum, "E", "App\\E", "", "", ""), "enum App\\E"},
      {make(SymbolKind::kEnumCase, "On", "App\\E::On", "App\\E", "'on'", ""), "App\\E::On = 'on'"},
      {make(SymbolKind::kProperty, "$size", "App\\Box::$size", "App\\Box", "", "?\\App\\Size"),
       "App\\Box::$size: ?App\\Size"},
      {make(SymbolKind::kProperty, "$any", "App\\Box::$any", "App\\Box", "", ""), "App\\Box::$any"},
      {make(SymbolKind::kClassConst, "MAX", "App\\Box::MAX", "App\\Box", "", ""), "App\\Box::MAX"},
      {make(SymbolKind::kClassConst, "MIN", "App\\Box::MIN", "App\\Box", "1", ""),
       "App\\Box::MIN = 1"},
      {make(SymbolKind::kConst, "LIMIT", "App\\LIMIT", "", "10", ""), "const App\\LIMIT = 10"},
      {make(SymbolKind::kUse, "Thing", "Other\\Thing", "", "", ""), "Other\\Thing"},
      {make(SymbolKind::kVar, "$g", "", "", "", ""), "$g"},
  };
  for (const auto& c : cases) EXPECT_EQ(DeclarationText(c.symbol), c.want) << c.want;
}

TEST(DeclarationText, FourDeprecationFormats) {
  symbols::Symbol s = Method("App\\Box", "old");
  EXPECT_EQ(DeprecationNotice(s, "8.3"), "");
  // A dash marks the symbol as deprecated with no version known, so the notice has no since part.
  // The detail and the version are then added one by one to the same symbol, giving the other
  // formats.
  s.set_deprecated_in("-");
  EXPECT_EQ(DeprecationNotice(s, "8.3"), "old is deprecated");
  s.set_deprecated_detail("use make() instead");
  EXPECT_EQ(DeprecationNotice(s, "8.3"), "old is deprecated: use make() instead");
  s.set_deprecated_in("2.0");
  EXPECT_EQ(DeprecationNotice(s, "8.3"), "old is deprecated since 2.0: use make() instead");

  symbols::Symbol stub;
  stub.kind = SymbolKind::kFunction;
  stub.name = "utf8_encode";
  // For this symbol from the stubs the version is one of PHP itself, and the project's version
  // decides: 8.1 is below 8.2 and gives no notice, 8.2 gives one. An empty project version gives
  // the notice too.
  stub.file = "@stubs/standard.php";
  stub.set_deprecated_in("8.2");
  EXPECT_EQ(DeprecationNotice(stub, "8.1"), "");
  EXPECT_EQ(DeprecationNotice(stub, "8.2"), "utf8_encode is deprecated since PHP 8.2");
  EXPECT_EQ(DeprecationNotice(stub, ""), "utf8_encode is deprecated since PHP 8.2");
}

TEST_F(TempFiles, SourceLineSkipsAttributesAndStopsAfterSeventeenLines) {
  symbols::Symbol s;
  s.kind = SymbolKind::kFunction;
  s.name = "f";
  s.file = Write(
      "a.php", "<?php\n#[Pure]\n[Attr(1)]\n  /** doc\n   * more\n   */\n\r\n  function f() {}\r\n");
  s.pos = base::Position{2, 9, 0, 0};
  EXPECT_EQ(DeclarationSourceLine(s), "function f() {}");
  EXPECT_TRUE(DeclarationLineHasPrefix(s));

  std::string text = "<?php\n";
  for (int i = 0; i < 17; ++i) text += "// comment\n";
  text += "function late() {}\n";
  s.file = Write("b.php", text);
  s.pos = base::Position{2, 19, 0, 0};
  // The lines from 2 to 18 hold comments only: the code line is the 19th.
  EXPECT_EQ(DeclarationSourceLine(s), "// comment");
  std::string blank = "<?php\n";
  for (int i = 0; i < 17; ++i) blank += "  * \n";
  blank += "function late() {}\n";
  s.file = Write("c.php", blank);
  EXPECT_EQ(DeclarationSourceLine(s), "");
  s.pos = base::Position{3, 19, 0, 0};
  EXPECT_EQ(DeclarationSourceLine(s), "function late() {}");
  // A file that cannot be read gives an empty line, not an error.
  s.file = (dir_ / "missing.php").string();
  EXPECT_EQ(DeclarationSourceLine(s), "");
}

// --- Doc comment text -----------------------------------------------------

TEST(DocComments, MarkdownGolden) {
  // One comment that mixes HTML, an inline reference, fences with and without a language, and tags
  // with and without text. The expected Markdown is kept in the golden file, so a changed rule
  // shows up as a difference there.
  const std::string raw = R"(/**
 * Sums the <b>values</b>.<br>Line two.
 *
 * <ul><li>first</li><li>second</li></ul>
 * See {@see Box::make()} too.
 *
 * ```
 *     indented code
 *   $x = 1;
 * ```
 * ```js
 * f();
 * ```
 * @param int $a the first
 *   and more of it
 * @internal
 * A line after a dropped tag.
 * @return int <em>sum</em>
 * @throws \RuntimeException
 * @deprecated
 * @since 1.2
 * @see https://example.org/doc
 * @see
 */)";
  std::string got = DocToMarkdown(raw);
  // The separator lets one golden file hold the results of two functions. The text cleaned below
  // has trailing blanks, a long run of empty lines and an indented fence.
  got += "\n--- clean ---\n";
  got += CleanDocText("  a\r\n\n\n\n\nb  \n   ```\n  kept\n   ```  ");
  got += "\n";
  test::ExpectGolden(std::string(PHPQ_LOOKUPS_TESTDATA) + "/doc_markdown.golden", got);
}

TEST(DocComments, LineOperations) {
  // Takes off the blanks in front, the star and one single space after it. Of the three spaces
  // here two remain, which keeps the indentation of code inside a comment.
  EXPECT_EQ(StripDocLinePrefix("   *   indented"), "  indented");
  EXPECT_EQ(StripDocLinePrefix("*x"), "x");
  EXPECT_EQ(SplitDocLines("/** a\n * b */"), (std::vector<std::string>{"a", "b"}));
  // The second argument is false for a fence that opens a block, and a bare one then gets php as
  // its language. With true, as for a closing fence, it must stay bare, and a language already
  // given is kept.
  EXPECT_EQ(NormalizeFenceLine("  ```  ", false), "```php");
  EXPECT_EQ(NormalizeFenceLine("```", true), "```");
  EXPECT_EQ(NormalizeFenceLine("```sql", false), "```sql");
  EXPECT_EQ(TextAfterParameterName("@param int $count how many", "count"), "how many");
  EXPECT_EQ(TextAfterParameterName("@param int $count", "other"), "");
  int64_t start = 0, end = 0;
  ASSERT_TRUE(ParamNameRangeInLine(" * @param int $count how many", "count", &start, &end));
  // The range takes in the dollar and its end is exclusive: the dollar stands at offset 14 and the
  // five letters of count at 15 to 19, so the end is 20.
  EXPECT_EQ(start, 14);
  EXPECT_EQ(end, 20);
  // A longer name that merely begins with the wanted one is no match.
  EXPECT_FALSE(ParamNameRangeInLine(" * @param int $countAll", "count", &start, &end));
  EXPECT_FALSE(ParamNameRangeInLine(" * @return int", "count", &start, &end));
  phpdoc::ParamTag tag;
  // The tag is accepted with a vendor prefix too, and the type may hold angle brackets. The name
  // comes back without its dollar.
  ASSERT_TRUE(ParseParamTagLine("* @psalm-param list<int> $ids", &tag));
  EXPECT_EQ(tag.name, "ids");
  const std::string doc =
      "/**\n * Text.\n * @param int $a first\n *   continued\n *\n * @param int $b second\n */";
  // The description includes the tag itself. The continuation line is joined on with a single
  // space, and the text stops before the next tag.
  EXPECT_EQ(ParamDescription(doc, "a"), "@param int $a first continued");
  EXPECT_EQ(ParamDescription(doc, "b"), "@param int $b second");
  EXPECT_EQ(ParamDescription(doc, "c"), "");
  // Both the braced and the bare form go, whatever their letter case, and the blanks left at the
  // ends go with them.
  EXPECT_EQ(RemoveInheritDocTag("  {@InheritDoc}  Own text. @inheritdoc "), "Own text.");
}

TEST_F(TempFiles, RawDocCommentSearches) {
  std::string text =
      "<?php\n"
      "/**\n * Above blank lines.\n */\n\n\nfunction a() {}\n"                  // a: line 7
      "/** Own. */\n$x = 1;\nfunction b() {}\n"                                 // b: line 10
      "/**\n * Above attributes.\n */\n#[Pure]\n\n#[A(1)]\nfunction c() {}\n";  // c: 17
  const std::string path = Write("d.php", text);
  symbols::Symbol s;
  s.kind = SymbolKind::kFunction;
  s.file = path;
  // Moves the one symbol to another line of the same file. The reader is null, so the text comes
  // from disk.
  const auto at = [&](int line) {
    s.pos = base::Position{line, line, 0, 0};
    return RawDocComment(s, nullptr);
  };
  EXPECT_EQ(at(7), "/**\n * Above blank lines.\n */");
  // The comment above belongs to the assignment between it and the function, so b must not take it
  // over.
  EXPECT_EQ(at(10), "");
  EXPECT_EQ(at(17), "/**\n * Above attributes.\n */");
  EXPECT_EQ(at(1), "");

  // The open buffer wins over the file; a stored doc over both.
  const FileTextReader reader = [&](std::string_view p) -> Text {
    if (p != path) return nullptr;
    return std::make_shared<const std::string>("<?php\n/** From the buffer. */\nfunction a() {}\n");
  };
  s.pos = base::Position{3, 3, 0, 0};
  EXPECT_EQ(RawDocComment(s, reader), "/** From the buffer. */");
  // A stored doc made of blanks counts as none, so the search goes on to the buffer.
  s.doc = symbols::ShareText("  \n ");
  EXPECT_EQ(RawDocComment(s, reader), "/** From the buffer. */");
  s.doc = symbols::ShareText("/** Stored. */");
  EXPECT_EQ(RawDocComment(s, reader), "/** Stored. */");
}

TEST_F(TempFiles, RawDocCommentBounds) {
  // A comment whose closing line lies 256 lines below its opening.
  std::string text = "<?php\n/**\n";
  for (int i = 0; i < 255; ++i) text += " * line\n";
  text += " */\nfunction far() {}\n";
  symbols::Symbol s;
  s.kind = SymbolKind::kFunction;
  s.file = Write("e.php", text);
  s.pos = base::Position{259, 259, 0, 0};
  // Not by the first search, but the second one reads up without a bound.
  EXPECT_FALSE(RawDocComment(s, nullptr).empty());
  // 256 lines of stars above the declaration hide the opening line.
  std::string deep = "<?php\n/**\n";
  for (int i = 0; i < 300; ++i) deep += " * line\n";
  deep += "$x = 1; */\nfunction far() {}\n";
  s.file = Write("f.php", deep);
  s.pos = base::Position{304, 304, 0, 0};
  // Found by the second search, since the line above holds the closing marker.
  EXPECT_TRUE(RawDocComment(s, nullptr).starts_with("/**"));
  // The same length again, but the comment is not closed above the function. Without a closing
  // marker on the line above, the long search does not give a result either.
  std::string stars = "<?php\n/**\n";
  for (int i = 0; i < 300; ++i) stars += " * line\n";
  stars += "function far() {}\n";
  s.file = Write("g.php", stars);
  s.pos = base::Position{303, 303, 0, 0};
  EXPECT_EQ(RawDocComment(s, nullptr), "");
}

// --- Over an indexed project: inheritance, templates and built-ins -------

class ProjectTexts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Marks such as $onname^ name a point in the text. They are taken out again, and tests ask for
    // the offset of a point by its name.
    project_ = new testing::MarkedProject("texts", {{"composer.json", "{}"},
                                                    {"src/All.php", R"php(<?php
namespace App;

interface Shape
{
    /** The area of the shape. */
    public function area(): float;
}

abstract class Base implements Shape
{
    /** {@INHERITDOC} */
    public function area(): float { return 0; }
    /** Base's name. */
    public function name() {}
}

class Square extends Base
{
    /** @inheritdoc */
    public function area(): float { return 1; }
    /** {@inheritDoc} */
    public function name() {}
    /** @inheritDoc */
    public function nowhere() {}
}

class Loop1 extends Loop2
{
    /** @inheritdoc */
    public function spin() {}
}

class Loop2 extends Loop1
{
    /** @inheritdoc */
    public function spin() {}
}

/**
 * @template TKey of array-key
 * @template TValue
 */
interface Listing {}

/** @template T */
class Holder {}

class Items extends Holder implements Listing, Listing {}

/** @template X */
class Own extends Holder {}

trait Greets
{
    /** @inheritdoc */
    public function greet() {}
    /** @inheritdoc */
    public function wave() {}
}

class ParentA
{
    /** Hello from A. */
    public function greet() {}
    /** Waves. */
    public function wave() {}
}

class ParentB
{
    /** Hello from B. */
    public function greet() {}
    /** Waves. */
    public function wave() {}
}

class UserA extends ParentA
{
    use Greets;
}

class UserB extends ParentB
{
    use Greets;
}
)php"},
                                                    {"src/Cursor.php", R"php(<?php
class Box { public int $ondollar^$size = 0; }
class Pox { public int $pe$onname^r = 0; }
$onkw^class Lox {}
class Mo$onname2^x {}
class Nox$after^ {}
class Ki$smallest^nd { const Kind = 1; }
)php"},
                                                    {"src/Enclosing.php", R"php(<?php
class Walker
{
    public $inclass^$depth = 0;
    public function walk() { return $inmethod^1; }
}
function step() { return $infunction^2; }
)php"}});
  }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  // The path of one file is enough to get the project. The tests on the other two files use the
  // same one, since all lie under one composer.json.
  static ProjectPtr Project() { return project_->Project("src/All.php"); }
  static SymbolPtr Find(std::string_view name) { return Project()->LookupSymbol(name); }
  static std::string Doc(std::string_view name) {
    SymbolPtr s = Find(name);
    // A symbol that is not found gives a text of its own, so a misspelt name in a test cannot pass
    // for a symbol without a doc.
    return s == nullptr ? "<none>" : SymbolDocComment(Project().get(), *s, nullptr);
  }
  static testing::MarkedProject* project_;
};
testing::MarkedProject* ProjectTexts::project_ = nullptr;

TEST_F(ProjectTexts, InheritDocInAnyCaseThroughParentsAndInterfaces) {
  // Takes two steps: the method in Base has only the tag itself, so the search goes on to the
  // interface Shape.
  EXPECT_EQ(Doc("App\\Square::area"), "/** The area of the shape. */");
  EXPECT_EQ(Doc("App\\Base::area"), "/** The area of the shape. */");
  EXPECT_EQ(Doc("App\\Square::name"), "/** Base's name. */");
  // Nobody documents it: the own text without the tag.
  EXPECT_EQ(Doc("App\\Square::nowhere"), "/**  */");
  // A cycle of parents ends.
  EXPECT_EQ(Doc("App\\Loop1::spin"), "/**  */");
}

// The trait has no parent to inherit from, so the docs come through the classes that use it. For
// greet, UserA leads to the text of ParentA and UserB to a different one in ParentB, so neither is
// taken. For wave both lead to the same text.
TEST_F(ProjectTexts, TraitUsersMustAgree) {
  EXPECT_EQ(Doc("App\\Greets::greet"), "/**  */");
  EXPECT_EQ(Doc("App\\Greets::wave"), "/** Waves. */");
}

TEST_F(ProjectTexts, InheritedTemplateLines) {
  SymbolPtr items = Find("App\\Items");
  ASSERT_NE(items, nullptr);
  // Lines of the parent class come before those of the interface. Items names Listing twice, yet
  // its templates are listed once.
  EXPECT_EQ(InheritedTemplateLines(*items, Project().get()),
            (std::vector<std::string>{"@template T (inherited from Holder)",
                                      "@template TKey of array-key (inherited from Listing)",
                                      "@template TValue (inherited from Listing)"}));
  // Own extends Holder as well, but has a template of its own, and that keeps the inherited ones
  // out.
  SymbolPtr own = Find("App\\Own");
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(InheritedTemplateLines(*own, Project().get()).empty());
  EXPECT_TRUE(InheritedTemplateLines(*items, nullptr).empty());
}

TEST_F(ProjectTexts, DeclarationAtCursor) {
  const test::Annotations& a = project_->Marks("src/Cursor.php");
  const std::string path = project_->Path("src/Cursor.php");
  // The name's range includes the dollar of a property and leaves out the byte after its last
  // letter, so the point after finds nothing. The class keyword is not part of the range either.
  const struct {
    const char* point;
    const char* fqcn;  // "" for none
  } cases[] = {
      {"ondollar", "Box::$size"},
      {"onname", "Pox::$per"},
      {"onkw", ""},
      {"onname2", "Mox"},
      {"after", ""},
      {"smallest", "Kind::Kind"},  // both names cover the cursor: the smaller wins
  };
  for (const auto& c : cases) {
    SymbolPtr s = DeclarationAtCursor(Project().get(), path, a.text(), a.point(c.point).offset);
    EXPECT_EQ(s == nullptr ? "" : s->fqcn, c.fqcn) << c.point;
  }
  // A property's name must match in case; a method's in any case.
  symbols::Symbol prop;
  prop.kind = SymbolKind::kProperty;
  prop.name = "$per";
  EXPECT_FALSE(SymbolNameMatches(prop, "Per"));
  EXPECT_TRUE(SymbolNameMatches(Method("Box", "make"), "MAKE"));
}

TEST_F(ProjectTexts, EnclosingFunctionAt) {
  const test::Annotations& a = project_->Marks("src/Enclosing.php");
  const std::string path = project_->Path("src/Enclosing.php");
  const auto at = [&](std::string_view point) {
    SymbolPtr s = EnclosingFunctionAt(Project().get(), path, a.point(point).offset);
    return s == nullptr ? std::string() : s->fqcn.str();
  };
  EXPECT_EQ(at("inmethod"), "Walker::walk");
  EXPECT_EQ(at("infunction"), "step");
  // The point lies inside the class but in a property declaration, outside the body of walk, so
  // the class alone does not count as a function.
  EXPECT_EQ(at("inclass"), "");
  EXPECT_EQ(EnclosingFunctionAt(nullptr, path, 0), nullptr);
}

// The built-ins of one version, made by the test.
class FixedBuiltins final : public settings::ProjectSettings {
 public:
  explicit FixedBuiltins(std::shared_ptr<symbols::SymbolIndex> index) : index_(std::move(index)) {}
  // This version, the one BuiltinsFor answers to and the one the test registers its project with
  // must stay equal, or the lookups get no index.
  std::string PhpVersionForRoot(std::string_view) override { return "8.3"; }
  std::shared_ptr<symbols::SymbolIndex> BuiltinsFor(std::string_view version) override {
    return version == "8.3" ? index_ : nullptr;
  }
  std::vector<std::string> IncludePathsFor(std::string_view) override { return {}; }

 private:
  std::shared_ptr<symbols::SymbolIndex> index_;
};

TEST_F(TempFiles, BuiltinScores) {
  const std::string decl = Write("decl.php", "<?php\nfunction pick() {}\n");
  const std::string alias = Write("alias.php", "<?php\n// an alias\n");
  int made = 0;
  const auto make = [&](SymbolKind kind, std::string fqcn, const std::string& file, bool doc,
                        int params) {
    symbols::Symbol s;
    s.kind = kind;
    s.name = "pick";
    s.fqcn = std::move(fqcn);
    s.file = file;
    // Distinct declarations: the memos are per declaration.
    s.pos = base::Position{2, 2, ++made, 0};
    if (doc) s.doc = symbols::ShareText("/** Documented. */");
    for (int i = 0; i < params; ++i) s.params.push_back(Param("p" + std::to_string(i)));
    return symbols::Share(std::move(s));
  };
  struct Case {
    std::vector<SymbolPtr> candidates;
    size_t want;  // index of the winner
  };
  // The second case comes to 150 + 2 = 152 against 150 + 10 = 160. In the third both have 100, and
  // Pick wins because a capital P sorts before a small p in byte order.
  const Case function_cases[] = {
      // 150 + 1 beats 100 + 10 + 3.
      {{make(SymbolKind::kFunction, "pick", decl, false, 1),
        make(SymbolKind::kFunction, "pick", alias, true, 3)},
       0},
      // The doc comment's 10 beats two more parameters.
      {{make(SymbolKind::kFunction, "pick", decl, false, 2),
        make(SymbolKind::kFunction, "pick", decl, true, 0)},
       1},
      // Equal scores: the first full name in byte order.
      {{make(SymbolKind::kFunction, "pick", alias, false, 0),
        make(SymbolKind::kFunction, "Pick", alias, false, 0)},
       1},
      // A constant of the name is never the function.
      {{make(SymbolKind::kConst, "pick", alias, true, 0),
        make(SymbolKind::kFunction, "pick", alias, false, 0)},
       1},
  };
  // A doc comment counts for constants too: 100 against 110 in the first case. In the second the
  // function would score higher, but it is passed over for its kind.
  const Case constant_cases[] = {
      {{make(SymbolKind::kConst, "pick", alias, false, 0),
        make(SymbolKind::kConst, "pick", alias, true, 0)},
       1},
      {{make(SymbolKind::kFunction, "pick", decl, true, 3),
        make(SymbolKind::kConst, "pick", alias, false, 0)},
       1},
  };
  const auto winner = [&](const Case& c, bool function) {
    // Everything is made anew for each case, so that nothing remembered from one set of candidates
    // can answer for the next.
    auto index = std::make_shared<symbols::SymbolIndex>();
    index->AddSymbols(c.candidates);
    // Declared before the projects, which are given a reference to it, so it is destroyed after
    // them.
    DocumentStore documents;
    projects::Projects projects(documents, nullptr, std::make_unique<FixedBuiltins>(index));
    ProjectPtr project = projects.registry().GetOrCreate(dir_.string(), "8.3").workspace;
    const LookupEnv env{&projects, &documents, {}};
    SymbolPtr got = function ? LookupBuiltinFunction(env, project.get(), "pick")
                             : LookupBuiltinConstant(env, project.get(), "pick");
    EXPECT_EQ(LookupBuiltinFunction(env, project.get(), ""), nullptr);
    EXPECT_EQ(LookupBuiltinFunction(env, nullptr, "pick"), nullptr);
    // The workers are told to stop and waited for before the projects are closed and the locals
    // they use go out of scope. The winner is held by a shared pointer, so it can still be
    // returned.
    projects.Stop();
    projects.Join();
    projects.CloseAll();
    return got;
  };
  // Compares pointers, not contents, so the winner must be the very candidate at the wanted index.
  for (size_t i = 0; i < std::size(function_cases); ++i)
    EXPECT_EQ(winner(function_cases[i], true), function_cases[i].candidates[function_cases[i].want])
        << "function case " << i;
  for (size_t i = 0; i < std::size(constant_cases); ++i)
    EXPECT_EQ(winner(constant_cases[i], false),
              constant_cases[i].candidates[constant_cases[i].want])
        << "constant case " << i;
}

}  // namespace
}  // namespace phpq::lsp::lookups
