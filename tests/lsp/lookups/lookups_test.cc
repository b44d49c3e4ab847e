/*
 * Exercises the lookup helpers at two levels. The tree, location, attribute and text helpers run
 * on parsed snippets or symbols built by hand, while ranking, visibility, members and class scopes
 * run against an indexed fixture project. The ProjectLookups tests share one such project, which
 * gtest builds before the first of them and deletes after the last, so its files are common input
 * for them all. Offsets come from marks in the sources, which are removed before the text is used.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "lsp/lookups/attributes.h"
#include "lsp/lookups/locations.h"
#include "lsp/lookups/ranking.h"
#include "lsp/lookups/symbol_texts.h"
#include "lsp/lookups/tree_walks.h"
#include "marked_project.h"
#include "parsecache/parse_text.h"
#include "types/type_text.h"

namespace phpq::lsp::lookups {
namespace {

using testing::MarkedProject;

parsecache::ParsedFilePtr Parse(const std::string& text) { return parsecache::ParseText(text); }

// --- Tree walks, class names and class scopes ---------------------------

TEST(TreeWalks, AroundWithInvertedBoundsVisitsNothing) {
  auto file = Parse("<?php f(1);");
  int visited = 0;
  // This visitor returns true on each call, so the count of zero comes from the bounds and not
  // from a walk that was stopped.
  WalkNodesAround(file->root, 5, 4, [&](const ast::Node*) { return ++visited > 0; });
  EXPECT_EQ(visited, 0);
}

TEST(TreeWalks, FalseFromTheVisitorEndsTheWalkAtOnce) {
  auto file = Parse("<?php f(1); g(2);");
  int visited = 0;
  // The visitor's false is also the result of the walk, so a caller can tell a stopped walk from a
  // finished one.
  EXPECT_FALSE(WalkNodes(file->root, nullptr, [&](const ast::Node*) {
    ++visited;
    return false;
  }));
  EXPECT_EQ(visited, 1);
  int all = 0;
  WalkAllNodes(file->root, [&](const ast::Node*) { ++all; });
  // The full count proves that the tree has more nodes to visit, so the single visit above was due
  // to the early stop.
  EXPECT_GT(all, 4);
}

TEST(TreeWalks, FilterSkipsWholeSubtrees) {
  const test::Annotations a("<?php [[f(1)]]; g(2);");
  auto file = Parse(a.text());
  bool saw_g = false;
  // Start and end are the same offset, the first byte of `f(1)`. The second statement does not
  // cover it, so its subtree is left out although the visitor asks to go on.
  WalkNodesAround(file->root, a.range().start.offset, a.range().start.offset,
                  [&](const ast::Node* n) {
                    if (const auto* name = ast::As<ast::NameNamePart>(n))
                      saw_g = saw_g || name->Value == "g";
                    return true;
                  });
  EXPECT_FALSE(saw_g);
}

TEST(TreeWalks, ClassNameOfType) {
  // A type names a class only when exactly one remains: the nullable mark, type arguments and a
  // null member are dropped, but two classes in a union give an empty name, as do `static` and
  // scalar types.
  const struct {
    const char* type;
    const char* want;
  } cases[] = {{"?\\App\\Box<int>", "App\\Box"},
               {"App\\A|App\\B", ""},
               {"App\\A|null", "App\\A"},
               {"static", ""},
               {"int", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(ClassNameOfType(types::ParseTypeText(c.type)), c.want) << c.type;
}

TEST(TreeWalks, ResolveClassNameInScope) {
  // A leading backslash marks a full name, so no scope is needed. The spaces around it and the
  // backslash itself are removed.
  EXPECT_EQ(ResolveClassNameInScope(nullptr, nullptr, nullptr, "  \\App\\Foo  "), "App\\Foo");
  symbols::Scope file_scope;
  symbols::Scope ns;
  ns.kind = symbols::ScopeKind::kNamespace;
  ns.name = containers::KeyText("App\\Models");
  // The parent is a plain pointer to a local, so file_scope must outlive ns.
  ns.parent = &file_scope;
  EXPECT_EQ(ResolveClassNameInScope(nullptr, nullptr, &ns, "User"), "App\\Models\\User");
  EXPECT_EQ(ResolveClassNameInScope(nullptr, nullptr, nullptr, "User"), "User");
  auto file = Parse("<?php\nnamespace N;\nuse Other\\Thing as T;\nnew T();\n");
  // With no scope given, the alias T can only be resolved through the `use` statement in the
  // file's tree.
  EXPECT_EQ(ResolveClassNameInScope(nullptr, file->root, nullptr, "T"), "Other\\Thing");
}

TEST(TreeWalks, MatchGlobalShortName) {
  symbols::Symbol s;
  s.kind = symbols::SymbolKind::kFunction;
  s.name = "helper";
  s.fqcn = "helper";
  auto global = symbols::Share(s);
  // One s builds both symbols, so the first must keep the full name it had when it was shared.
  // Function names match without regard to case, but a short name must not reach a function inside
  // a namespace.
  s.fqcn = "N\\helper";
  auto namespaced = symbols::Share(s);
  EXPECT_EQ(MatchGlobalShortName(global, "HELPER"), global);
  EXPECT_EQ(MatchGlobalShortName(namespaced, "helper"), nullptr);
}

// Holds the project that these tests share. Treat it as read-only and extend its files with care:
// the ranking test counts exactly three `Dup` classes, and others rely on `dupfn` and `LIMIT`
// being declared both in namespace N and globally.
class ProjectLookups : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    project_ = new MarkedProject(
        "lookups", {{"composer.json", "{}"},
                    {"a/One.php", "<?php\nclass Dup {}\nclass $oneclass[[Solo]] {}\n"},
                    {"a/Two.php", "<?php\nclass Dup {}\n"},
                    {"b/Three.php", "<?php\nclass Dup {}\n"},
                    {"c/Ask.php", R"php(<?php
namespace N;
const LIMIT = 1;
$x = new \Du$fqdup^p();
$y = new Du$plaindup^p();
$x->dup$arrowcall^fn();
new dup$newcall^fn();
function dup$declcall^fn() {}
echo LIM$limit^IT;
)php"},
                    {"c/globals.php", "<?php\nconst LIMIT = 2;\nfunction dupfn() {}\n"},
                    {"d/Members.php", R"php(<?php
trait Counts
{
    private int $count = 0;
}

class Root
{
    protected function guarded() {}
    public function getName() {}
}

class Middle extends Root
{
    use Counts;
}

class Leaf extends Middle
{
}

class_alias('Root', 'RootAlias');

class $classopen[[Shape]]
{
    public function area() {}
}
$after^
)php"}});
  }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  static ProjectPtr Project() { return project_->Project("a/One.php"); }
  static SymbolPtr Find(std::string_view name) { return Project()->LookupSymbol(name); }
  static MarkedProject* project_;
};
MarkedProject* ProjectLookups::project_ = nullptr;

// Gives the first symbol whose file ends in file_end, or null. The score test dereferences the
// result at once, so each file it names must hold a candidate. Include the directory in the suffix
// to keep it unambiguous.
SymbolPtr InFile(const SymbolList& list, std::string_view file_end) {
  for (const SymbolPtr& s : list)
    if (std::string_view(s->file).ends_with(file_end)) return s;
  return nullptr;
}

TEST_F(ProjectLookups, ScoresAndTiesOverThreeFiles) {
  SymbolList all;
  LookupAcrossProjects(project_->env(), Project(), project_->Path("a/One.php"), "Dup", all);
  ASSERT_EQ(all.size(), 3u);
  const std::string asking = project_->Path("a/One.php");
  // The asking file, the same directory (1000 + 80 + 40), elsewhere in the project.
  EXPECT_EQ(CandidateScore(Project().get(), asking, *InFile(all, "a/One.php"), nullptr), 1620);
  EXPECT_EQ(CandidateScore(Project().get(), asking, *InFile(all, "a/Two.php"), nullptr), 1120);
  // b/Three.php lacks the 80 that a shared directory adds, 1120 - 80 = 1040, and the asking file
  // stands 500 above its neighbour.
  EXPECT_EQ(CandidateScore(Project().get(), asking, *InFile(all, "b/Three.php"), nullptr), 1040);
  SymbolList best;
  LookupBestSymbols(project_->env(), Project(), asking, "Dup", best);
  // Only the candidates with the top score are kept, and 1620 has no equal.
  ASSERT_EQ(best.size(), 1u);
  EXPECT_TRUE(std::string_view(best[0]->file).ends_with("a/One.php"));
  // From a fourth directory all three tie and come in path order.
  SymbolList tied;
  LookupBestSymbols(project_->env(), Project(), project_->Path("c/Ask.php"), "Dup", tied);
  // No `Dup` lives in c/, so none gains from the asking file or its directory. With equal scores
  // all three are kept, and the path order makes the answer stable.
  ASSERT_EQ(tied.size(), 3u);
  EXPECT_TRUE(std::string_view(tied[0]->file).ends_with("a/One.php"));
  EXPECT_TRUE(std::string_view(tied[1]->file).ends_with("a/Two.php"));
  EXPECT_TRUE(std::string_view(tied[2]->file).ends_with("b/Three.php"));
}

TEST_F(ProjectLookups, LeadingBackslashFindsTheSameCandidates) {
  SymbolList plain, qualified;
  LookupBestSymbols(project_->env(), Project(), project_->Path("c/Ask.php"), "Dup", plain);
  LookupBestSymbols(project_->env(), Project(), project_->Path("c/Ask.php"), "\\Dup", qualified);
  // The lists are compared element by element, so the order must agree as well.
  EXPECT_EQ(plain, qualified);
  // Written with its backslash in a namespace, the name is the global class:
  // all three tie, as a list.
  const navigation::DefinitionAnswer fq = project_->DefinitionAt("c/Ask.php", "fqdup");
  EXPECT_EQ(fq.step, 11);
  EXPECT_TRUE(fq.json.starts_with("[")) << fq.json;
  // Unqualified there, it means N\Dup, which nothing declares.
  EXPECT_EQ(project_->DefinitionAt("c/Ask.php", "plaindup").json, "null");
}

TEST_F(ProjectLookups, NoFunctionTargetsAfterArrowNewOrFunction) {
  const std::string path = project_->Path("c/Ask.php");
  const test::Annotations& a = project_->Marks("c/Ask.php");
  Document doc(project_->env(), Project(), path, a.text());
  // `dupfn` is declared both here and in c/globals.php, so an empty answer comes from the token
  // before the name and not from a missing function.
  for (const char* point : {"arrowcall", "newcall", "declcall"}) {
    SymbolList out;
    FunctionCallTargets(doc, a.point(point).offset, out);
    EXPECT_TRUE(out.empty()) << point;
  }
}

TEST_F(ProjectLookups, NamespacedConstantComesFirst) {
  const std::string path = project_->Path("c/Ask.php");
  const test::Annotations& a = project_->Marks("c/Ask.php");
  Document doc(project_->env(), Project(), path, a.text());
  SymbolList out;
  ConstantTargets(doc, a.point("limit").offset, out);
  // This must stop the test, because front() on an empty list is undefined.
  ASSERT_FALSE(out.empty());
  // Both `N\LIMIT` and the global `LIMIT` fit the bare name. PHP looks in the current namespace
  // first and falls back to the global constant, so the order of the targets matters.
  EXPECT_EQ(out.front()->fqcn, "N\\LIMIT");
}

TEST_F(ProjectLookups, VisibilityOfTraitPrivateAndDeepProtectedMembers) {
  const lookups::Project& p = *Project();
  const SymbolPtr count = Find("Counts::$count");
  const SymbolPtr guarded = Find("Root::guarded");
  ASSERT_NE(count, nullptr);
  ASSERT_NE(guarded, nullptr);
  // A trait's private member becomes a private member of the class that uses the trait, so Middle
  // may access `$count` while its parent Root may not.
  EXPECT_TRUE(MemberAccessible(p, "Middle", *count));
  EXPECT_FALSE(MemberAccessible(p, "Root", *count));
  // Protected access holds through more than one level: Leaf reaches Root by way of Middle. The
  // empty class name stands for code outside a class, which gets neither member.
  EXPECT_TRUE(MemberAccessible(p, "Leaf", *guarded));
  EXPECT_FALSE(MemberAccessible(p, "", *guarded));
  EXPECT_FALSE(MemberAccessible(p, "", *count));
  // The ancestor comes first and the descendant second. Swapping them turns the answer round.
  EXPECT_TRUE(ClassExtends(p, "Root", "Leaf"));
  EXPECT_FALSE(ClassExtends(p, "Leaf", "Root"));
}

TEST_F(ProjectLookups, AliasContributesTheMembersOfItsTarget) {
  // RootAlias has no declaration of its own, only the class_alias call, so `getName` can come only
  // from Root.
  const SymbolList members = ProjectMembers(*Project(), "RootAlias");
  bool found = false;
  for (const SymbolPtr& m : members) found = found || m->name == "getName";
  EXPECT_TRUE(found);
}

// The methods a class takes from its traits, as Reflection lists them: an
// `as` alias adds the method under its new name beside the old one,
// `insteadof` drops the excluded trait's, a visibility-only rule renames
// nothing.
TEST(ProjectMembersTest, TraitAdaptations) {
  MarkedProject project("trait-adaptations", {{"composer.json", "{}"}, {"a/Traits.php", R"php(<?php
trait Macroable { public function __call($m, $a) {} public static function macro($n) {} }
trait Hello { public function hi() {} }
trait World { public function hi() {} }
trait Inner { public function deep() {} }
trait Outer { use Inner; public function shallow() {} }
class Renamed { use Macroable { __call as macroCall; } }
class Named { use Macroable { Macroable::__call as macroCall; } }
class Chosen { use World, Hello { Hello::hi insteadof World; World::hi as worldHi; } }
class Hidden { use Hello { hi as protected; } }
class Both { use Hello { hi as private greet; } }
class Nested { use Outer { deep as deeper; } }
class Missing { use Hello { nothing as something; } }
class Own { use Hello { hi as mine; } public function mine() {} }
)php"}});
  // The name after the arrow is the trait that declares the method, not the class that uses it. In
  // Chosen, World's `hi` loses to Hello's but lives on as `worldHi`. In Nested, `deeper` still
  // belongs to Inner, though it arrives through Outer. An alias for a method that does not exist
  // adds nothing, and in Own the class's own `mine` wins over the alias of that name.
  const struct {
    const char* cls;
    std::vector<std::string> want;  // name<-declaring class, sorted
  } cases[] = {
      {"Renamed", {"__call<-Macroable", "macro<-Macroable", "macroCall<-Macroable"}},
      {"Named", {"__call<-Macroable", "macro<-Macroable", "macroCall<-Macroable"}},
      {"Chosen", {"hi<-Hello", "worldHi<-World"}},
      {"Hidden", {"hi<-Hello"}},
      {"Both", {"greet<-Hello", "hi<-Hello"}},
      {"Nested", {"deep<-Inner", "deeper<-Inner", "shallow<-Outer"}},
      {"Missing", {"hi<-Hello"}},
      {"Own", {"hi<-Hello", "mine<-Own"}},
  };
  const ProjectPtr p = project.Project("a/Traits.php");
  ASSERT_NE(p, nullptr);
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const SymbolPtr& m : ProjectMembers(*p, c.cls))
      if (m->kind == symbols::SymbolKind::kMethod) got.push_back(m->name + "<-" + m->owner_fqcn);
    // Sorted because the order of the members is not part of what is checked. Duplicates would
    // still show, since they are not removed.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want) << c.cls;
  }
  // Access filtering keeps the alias beside the method it copies.
  std::vector<std::string> offered;
  for (const SymbolPtr& m : FilterMembersForAccess(ProjectMembers(*p, "Renamed"), false, "", *p))
    offered.push_back(m->name);
  std::sort(offered.begin(), offered.end());
  EXPECT_EQ(offered, (std::vector<std::string>{"__call", "macro", "macroCall"}));
}

TEST_F(ProjectLookups, GetNameScore) {
  const SymbolPtr get_name = Find("Root::getName");
  ASSERT_NE(get_name, nullptr);
  // Prefix, public, not deprecated, no parameters, a method.
  EXPECT_EQ(CompletionScore(*get_name, "get", "", /*static_context=*/true), 65);
  // Two arguments differ from the call above, the file and static_context, so the 15 points
  // between 65 and 80 are their joint effect.
  EXPECT_EQ(CompletionScore(*get_name, "get", std::string(get_name->file), false), 80);
}

TEST_F(ProjectLookups, ClassScopeFromSymbolsByLines) {
  const std::string path = project_->Path("d/Members.php");
  const test::Annotations& a = project_->Marks("d/Members.php");
  // The class name on the first line of the declaration already counts as inside the class, while
  // the mark on the line after the closing brace does not.
  auto open =
      ClassScopeFromSymbols(Project().get(), path, a.text(), a.range("classopen").start.offset);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(std::string_view(open->fqcn), "Shape");
  EXPECT_EQ(ClassScopeFromSymbols(Project().get(), path, a.text(), a.point("after").offset),
            nullptr);
}

TEST_F(ProjectLookups, ClassScopeAtInUnsavedCode) {
  // A file the index does not know yet.
  const std::string path = project_->Path("d/New.php");
  const test::Annotations edited(R"php(<?php
namespace Fresh;
class Unsaved
{
    public function m() { $here^ }
}
)php");
  // No file of this path is in the project, so the class has to be found in the text passed in.
  auto scope = ClassScopeAt(Project().get(), path, edited.text(), edited.point("here").offset);
  ASSERT_NE(scope, nullptr);
  // The cursor is in a method body, so the innermost scope need not be the class and the loop
  // climbs the parents. These are plain pointers, so scope has to stay alive meanwhile.
  const symbols::Scope* s = scope.get();
  while (s != nullptr && s->kind != symbols::ScopeKind::kClass) s = s->parent;
  ASSERT_NE(s, nullptr);
  // A substring check, which holds with or without the namespace in front of the name.
  EXPECT_NE(std::string_view(s->fqcn).find("Unsaved"), std::string_view::npos);
}

// --- Locations and import contexts -------------------------------------

TEST(Locations, InvertedOrEmptyRangeBecomesOneCharacter) {
  const std::string text = "<?php\nclass A {}\n";
  base::Position inverted{2, 2, 12, 9};
  Location loc = PositionRange("/p/a.php", text, inverted);
  EXPECT_EQ(loc.range.start, (Position{1, 6}));
  EXPECT_EQ(loc.range.end, (Position{1, 7}));
  // With no position there is no start to widen from, so the range stays at its zero default.
  Location none = PositionRange("/p/a.php", text, std::nullopt);
  EXPECT_EQ(none.range, Range{});
  symbols::Symbol s;
  s.file = containers::InternedText("/p/a.php");
  EXPECT_EQ(SymbolLocationWith(s, nullptr).range, Range{});
}

TEST(Locations, ImportContexts) {
  // `use function` and `use const` give 2 and 3, and `new` and `instanceof` give 1. A lone
  // `function` gives 0, so the word before it has to be looked at too.
  const struct {
    const char* marked;
    int want;
  } cases[] = {{"<?php use function ^", 2}, {"<?php use const ^", 3},     {"<?php new ^", 1},
               {"<?php function ^", 0},     {"<?php $x instanceof ^", 1}, {"<?php echo ^", 0}};
  for (const auto& c : cases) {
    const test::Annotations a(c.marked);
    EXPECT_EQ(ImportContextAt(a.text(), a.point().offset), c.want) << c.marked;
  }
}

// --- Attribute names -----------------------------------------------------

TEST(Attributes, NameAtTheCursor) {
  // Only the name counts, up to and including the offset just after it, and not the arguments. For
  // nested attributes the innermost one is found. The flag is true only for a name written with a
  // leading backslash, and a `namespace\` prefix is dropped without setting it.
  const struct {
    const char* marked;
    const char* name;  // nullptr: no attribute there
    bool fq;
  } cases[] = {
      {"<?php #[[[Attr]]$end^] class A {}", "Attr", false},
      {"<?php #[At^tr(1)] class A {}", "Attr", false},
      {"<?php #[Attr(^1)] class A {}", nullptr, false},
      {"<?php #[\\App\\A^ttr] class A {}", "App\\Attr", true},
      {"<?php #[namespace\\A^ttr] class A {}", "Attr", false},
      {"<?php #[Outer(new #[Inn^er] class {})] function f() {}", "Inner", false},
      {"<?php class ^A {}", nullptr, false},
  };
  for (const auto& c : cases) {
    const test::Annotations a(c.marked);
    auto file = Parse(a.text());
    // The first case needs a named mark, all others use the unnamed one.
    const std::string point =
        std::string_view(c.marked).find("$end^") != std::string_view::npos ? "end" : "";
    const auto* attr = ast::As<ast::Attribute>(AttributeAt(file->root, a.point(point).offset));
    if (c.name == nullptr) {
      EXPECT_EQ(attr, nullptr) << c.marked;
      // Without this the checks below would use a null attribute.
      continue;
    }
    ASSERT_NE(attr, nullptr) << c.marked;
    EXPECT_EQ(NameNodeText(attr->Name), std::make_pair(std::string(c.name), c.fq)) << c.marked;
  }
}

// --- Symbol texts ----------------------------------------------------------

TEST(SymbolTexts, QualifiedNameAt) {
  // Only a name with a backslash in it is qualified, so a bare `Model` gives an empty text. The
  // leading backslash is dropped, and a part that starts with a digit makes the name invalid.
  const struct {
    const char* marked;
    const char* want;
  } cases[] = {{"<?php \\App\\Mo^del::x();", "App\\Model"},
               {"<?php App\\Mo^del::x();", "App\\Model"},
               {"<?php Mo^del::x();", ""},
               {"<?php \\1A^b\\C;", ""}};
  for (const auto& c : cases) {
    const test::Annotations a(c.marked);
    EXPECT_EQ(QualifiedNameAt(a.text(), a.point().offset), c.want) << c.marked;
  }
}

TEST(SymbolTexts, LineBoundsAndShortNames) {
  EXPECT_EQ(LineText("a\r\nb\n", 0), "a");
  EXPECT_EQ(LineText("a\r\nb\n", 2), "");
  EXPECT_EQ(LineText("a\r\nb\n", 3), std::nullopt);
  // The text after `::` wins over the text after the last backslash, and a property loses its `$`.
  EXPECT_EQ(ShortName("App\\Box::$size"), "size");
  EXPECT_EQ(ShortName("App\\Box"), "Box");
  EXPECT_EQ(ShortName("box"), "box");
}

TEST(SymbolTexts, DeclarationNameRanges) {
  symbols::Symbol use;
  use.kind = symbols::SymbolKind::kUse;
  use.name = "Thing";
  use.fqcn = "Other\\Thing";
  // The position spans the whole statement, bytes 6 to 22 with the semicolon, and the result
  // narrows it to `Thing`, bytes 16 to 21.
  use.pos = base::Position{2, 2, 6, 22};
  const test::Annotations a("<?php\nuse Other\\[[Thing]];\n");
  EXPECT_EQ(DeclarationNameRange(a.text(), use),
            (ByteSpan{a.range().start.offset, a.range().end.offset}));
  symbols::Symbol cls = use;
  cls.kind = symbols::SymbolKind::kClass;
  // Read as a class, the same position holds no class declaration to find the name in, so there is
  // no range.
  EXPECT_EQ(DeclarationNameRange(a.text(), cls), std::nullopt);
  symbols::Symbol prop;
  prop.kind = symbols::SymbolKind::kProperty;
  prop.name = "$Size";
  // The `$` may be left out when matching a property, but the case must agree, as PHP property
  // names are case-sensitive.
  EXPECT_TRUE(SymbolNameMatches(prop, "Size"));
  EXPECT_FALSE(SymbolNameMatches(prop, "size"));
}

TEST(SymbolTexts, FindByFullNamePrefersClasses) {
  symbols::Symbol fn;
  fn.kind = symbols::SymbolKind::kFunction;
  fn.fqcn = "App\\Thing";
  symbols::Symbol cls = fn;
  cls.kind = symbols::SymbolKind::kClass;
  // The function comes first on purpose: picking the second entry proves that the kind decides and
  // not the order. The lookup also ignores the leading backslash and the case.
  const SymbolList list{symbols::Share(fn), symbols::Share(cls)};
  EXPECT_EQ(FindByFullName(list, "\\app\\thing"), list[1]);
}

TEST(SymbolTexts, InlineHtml) {
  const test::Annotations a("<p>h^i</p><?php echo 1; ?>af^ter");
  EXPECT_TRUE(IsInlineHTMLAt(a.text(), a.points()[0].offset));
  EXPECT_TRUE(IsInlineHTMLAt(a.text(), a.points()[1].offset));
  EXPECT_FALSE(IsInlineHTMLAt(a.text(), a.text().find("echo")));
  // The end offset lies past the last byte, so it is not inside, even though the text ends in
  // inline HTML.
  EXPECT_FALSE(IsInlineHTMLAt(a.text(), static_cast<int64_t>(a.text().size())));
  EXPECT_TRUE(IsInlineHTMLAt("no tags at all", 3));
}

}  // namespace
}  // namespace phpq::lsp::lookups
