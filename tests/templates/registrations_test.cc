/*
 * Checks what the template tooling learns from PHP code: the filters, functions and blocks
 * registered on the engine, and the variables handed to templates. FakeWorkspace stands in for a
 * project; its maps hold file texts and the call edges that lead the collectors to positions in
 * them. A test fills the workspace, runs a collector and compares the names, parameters,
 * descriptions or origins that come out. Project rules are cached by project root outside the
 * workspace, so tests that set a root use one of their own or collect without the cache.
 */
#include "templates/registrations.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "annotations.h"
#include "symbols/symbol.h"
#include "templates/catalogue.h"
#include "templates/php_variables.h"
#include "templates/text_utils.h"
#include "templates/texts.h"

namespace phpq::templates {
namespace {

// A workspace of in-memory rules, symbols, files and member edges.
class FakeWorkspace : public TemplateWorkspace {
 public:
  std::string root;
  std::vector<metafiles::TessaryFilter> filters;
  std::vector<metafiles::TessaryFunction> functions;
  std::vector<metafiles::TessaryDirective> blocks;
  symbols::SymbolList symbols;
  std::map<std::string, std::string> files;
  std::map<std::string, std::vector<symbols::RefEdge>> edges;
  // Counts read attempts, failed ones included. It is mutable because the overridden read method
  // is const.
  mutable int reads = 0;

  const std::string& ProjectRoot() const override { return root; }
  std::vector<metafiles::TessaryFilter> TessaryFilterRules() const override { return filters; }
  std::vector<metafiles::TessaryFunction> TessaryFunctionRules() const override {
    return functions;
  }
  std::vector<metafiles::TessaryDirective> TessaryBlockRules() const override { return blocks; }
  symbols::SymbolList AllSymbols() const override { return symbols; }
  // Keys are looked up exactly as written, so edges must be filed under the lower-case
  // "class::method" form the collectors ask for. An unknown key gives an empty list.
  std::vector<symbols::RefEdge> FindEdgesForMember(std::string_view key) const override {
    const auto it = edges.find(std::string(key));
    return it == edges.end() ? std::vector<symbols::RefEdge>{} : it->second;
  }
  // Leaves *out untouched when the path is unknown, so callers must check the result.
  bool ReadProjectFile(std::string_view path, std::string* out) const override {
    ++reads;
    const auto it = files.find(std::string(path));
    if (it == files.end()) return false;
    *out = it->second;
    return true;
  }

  // A file whose "^" marks are calls on the engine, filed under `method`.
  void AddCalls(const std::string& path, std::string_view marked, const std::string& method,
                const std::string& cls = "tessary\\tessaryengine") {
    // The annotation helper strips the marks and reports where they stood. The stored text is
    // therefore plain PHP and the offsets fit it.
    const test::Annotations a(marked);
    files[path] = a.text();
    for (const test::Point& p : a.points()) {
      symbols::RefEdge edge;
      edge.kind = symbols::RefKind::kCallsMethod;
      edge.file = path;
      edge.pos = base::Position{p.line, p.line, p.offset, p.offset + 1};
      edges[cls + "::" + method].push_back(edge);
    }
  }
};

metafiles::TessaryFilter FilterRule(std::string name, std::string description = "") {
  metafiles::TessaryFilter r;
  r.name = std::move(name);
  r.description = std::move(description);
  return r;
}

metafiles::TessaryDirective BlockRecord(std::string keyword, std::string syntax) {
  metafiles::TessaryDirective r;
  r.keyword = std::move(keyword);
  r.syntax = std::move(syntax);
  return r;
}

// Writes each parameter as "name=default;", so one without a default shows as "value=;".
std::string Params(const FunctionRule& rule) {
  std::string out;
  for (const RuleParam& p : rule.Params) out += p.Name + "=" + p.Default + ";";
  return out;
}

// Compares case exactly, which lets a test tell "Upper" from "upper". The pointer refers into the
// given vector and lasts only as long as that vector is unchanged.
const FunctionRule* Named(const std::vector<FunctionRule>& rules, std::string_view name) {
  for (const FunctionRule& r : rules) {
    if (r.Name == name) return &r;
  }
  return nullptr;
}

TEST(RegistrationsTest, ProjectRuleHidesBuiltinOfAnyCase) {
  FakeWorkspace ws;
  ws.filters.push_back(FilterRule("Upper", "mine"));
  std::vector<FunctionRule> out;
  AllFilters(&ws, out);
  // The project rule adds one entry and hides the built-in "upper", so the total stays at the
  // built-in count.
  EXPECT_EQ(out.size(), BuiltinFilters().size());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].Name, "Upper");
  EXPECT_EQ(out[0].Description, "mine");
  EXPECT_EQ(Named(out, "upper"), nullptr);
}

TEST(RegistrationsTest, EntriesHandedInStayInFront) {
  std::vector<FunctionRule> out = {{.Name = "abs"}};
  AllFilters(nullptr, out);
  // The entry handed in counts on top of all built-ins: it neither hides one nor is replaced. Its
  // empty description shows that the front entry is still the caller's.
  EXPECT_EQ(out.size(), BuiltinFilters().size() + 1);
  EXPECT_EQ(out[0].Description, "");
  std::vector<BlockRule> blocks;
  EXPECT_EQ(AllBlocks(nullptr, blocks).size(), BuiltinBlocks().size());
  std::vector<FunctionRule> fns;
  EXPECT_EQ(AllFunctions(nullptr, fns).size(), BuiltinFunctions().size());
}

TEST(RegistrationsTest, ProjectBlockRuleGetsFixedSyntaxAndCloser) {
  FakeWorkspace ws;
  ws.blocks.push_back(BlockRecord("card", ""));
  // Differs from the first keyword only in case, so it counts as a duplicate and the first record
  // wins. As that record has no syntax, the syntax is built from its keyword, giving "{% card %}".
  ws.blocks.push_back(BlockRecord("CARD", "{% CARD x %}"));
  const ProjectRules rules = CollectProjectRules(&ws);
  ASSERT_EQ(rules.Blocks.size(), 1u);
  EXPECT_EQ(rules.Blocks[0].Syntax, "{% card %}");
  EXPECT_EQ(rules.Blocks[0].Closer, "endcard");
}

TEST(RegistrationsTest, RegistrationCalls) {
  FakeWorkspace ws;
  // Names must be plain string literals: the concatenated 'x' . 'y' and the interpolated "pre$fix"
  // are dropped. 'Price' repeats 'price' in another case and loses to the earlier call. That
  // leaves five filters out of eight calls.
  ws.AddCalls("a.php", R"php(<?php
^$e->addFilter('price', fn($value, $decimals = 2, $sep = '.') => $value);
^$e->addFilter('byName', 'number_format');
^$e->addFilter('bare');
^$e->addFilter('x' . 'y', fn($v) => $v);
^$e->addFilter("pre$fix", fn($v) => $v);
^$e->addFilter('Price', fn($v) => $v);
^$e->addFilter('tagged',
    /** @tessary-filter tagged Makes it shine. */
    function ($v, $opts = [1], $none = [], $c = \Foo\BAR, $neg = -1, $n = null) { return $v; });
^$e->addFilter('emptytag', /** @tessary-filter emptytag */ fn($v) => $v);
)php",
              "addfilter");
  ws.AddCalls("b.php", R"php(<?php
^$e->addFunction('price', fn($value, $decimals = 2, $sep = '.') => $value);
^$e->addBlock('panel');
)php",
              "addfunction");
  // The block call's edge is filed under its own method.
  ws.edges["tessary\\tessaryengine::addblock"] = ws.edges["tessary\\tessaryengine::addfunction"];
  // Both marks of b.php were filed under addfunction in source order, and the list was then copied
  // to addblock. Dropping the last edge here and the first one there leaves each list with the
  // single edge that belongs to it.
  ws.edges["tessary\\tessaryengine::addfunction"].pop_back();
  ws.edges["tessary\\tessaryengine::addblock"].erase(
      ws.edges["tessary\\tessaryengine::addblock"].begin());

  const ProjectRules rules = CollectProjectRules(&ws);
  std::vector<std::string> names;
  for (const FunctionRule& r : rules.Filters) names.push_back(r.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"price", "byName", "bare", "tagged", "emptytag"}));

  const FunctionRule* price = Named(rules.Filters, "price");
  ASSERT_NE(price, nullptr);
  // A filter's first parameter receives the piped value, so $value is left out of the list. The
  // function registered with the same closure keeps it, as its expectation below shows.
  EXPECT_EQ(Params(*price), "decimals=2;sep='.';");
  EXPECT_EQ(price->Example, "{{ x |> price }}");
  EXPECT_EQ(price->Description, kRegisteredFilterDescription);
  EXPECT_FALSE(price->Variadic);

  const FunctionRule* by_name = Named(rules.Filters, "byName");
  ASSERT_NE(by_name, nullptr);
  // A callable given as a string adds no parameters, yet it still earns the standard description.
  // With no callable at all, as for 'bare', the description stays empty.
  EXPECT_EQ(Params(*by_name), "");
  EXPECT_EQ(by_name->Description, kRegisteredFilterDescription);
  const FunctionRule* bare = Named(rules.Filters, "bare");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->Description, "");

  const FunctionRule* tagged = Named(rules.Filters, "tagged");
  ASSERT_NE(tagged, nullptr);
  // The text after the tag and the name becomes the description, even though the doc comment sits
  // between the arguments. A tag with no text after the name, as for 'emptytag', falls back to the
  // standard description.
  EXPECT_EQ(tagged->Description, "Makes it shine.");
  // Defaults are shown in short form: an array becomes "[...]" whether filled or empty, and a
  // constant loses its leading backslash. The default -1 gives an empty text, so $neg looks like a
  // parameter without a default.
  EXPECT_EQ(Params(*tagged), "opts=[...];none=[];c=Foo\\BAR;neg=;n=null;");
  const FunctionRule* empty_tag = Named(rules.Filters, "emptytag");
  ASSERT_NE(empty_tag, nullptr);
  EXPECT_EQ(empty_tag->Description, kRegisteredFilterDescription);

  ASSERT_EQ(rules.Functions.size(), 1u);
  EXPECT_EQ(Params(rules.Functions[0]), "value=;decimals=2;sep='.';");
  EXPECT_EQ(rules.Functions[0].Example, "{{ price() }}");
  EXPECT_EQ(rules.Functions[0].Description, kRegisteredFunctionDescription);

  ASSERT_EQ(rules.Blocks.size(), 1u);
  EXPECT_EQ(rules.Blocks[0].Keyword, "panel");
  EXPECT_EQ(rules.Blocks[0].Syntax, "{% panel %}");
  EXPECT_EQ(rules.Blocks[0].Closer, "endpanel");
  EXPECT_EQ(rules.Blocks[0].Description, kRegisteredBlockDescription);
  // Each file is read once per collection.
  EXPECT_EQ(ws.reads, 2);
}

TEST(RegistrationsTest, FluentChainRegistersEveryCall) {
  FakeWorkspace ws;
  // The single mark gives one edge for the whole chain, filed under addfilter. Both addFilter
  // calls are picked up from it, while addBlock is left out because no edge under addblock leads
  // there.
  ws.AddCalls("c.php", "<?php\n^$e->addFilter('a', fn($v) => $v)->addFilter('b')->addBlock('c');\n",
              "addfilter");
  const ProjectRules rules = CollectProjectRules(&ws);
  ASSERT_EQ(rules.Filters.size(), 2u);
  EXPECT_EQ(rules.Filters[0].Name, "a");
  EXPECT_EQ(rules.Filters[1].Name, "b");
  EXPECT_TRUE(rules.Blocks.empty());
}

TEST(RegistrationsTest, UnreadableFilesAndOtherEdgesAreSkipped) {
  FakeWorkspace ws;
  symbols::RefEdge missing;
  missing.kind = symbols::RefKind::kCallsMethod;
  missing.file = "gone.php";
  missing.pos = base::Position{2, 2, 6, 7};
  // No text is stored for gone.php, so reading it fails and the edge has to be passed over without
  // ending the collection.
  ws.edges["tessary\\tessaryengine::addfilter"].push_back(missing);
  ws.AddCalls("d.php", "<?php\n^$e->addFilter('a');\n", "addfilter");
  // AddCalls appended its edge after the missing one, so back() is the edge into d.php. That file
  // is readable and holds a valid call, so the changed kind is what keeps 'a' out.
  ws.edges["tessary\\tessaryengine::addfilter"].back().kind = symbols::RefKind::kFunctionCall;
  EXPECT_TRUE(CollectProjectRules(&ws).Filters.empty());
}

TEST(RegistrationsTest, EngineClassesIncludeTraitUsers) {
  FakeWorkspace ws;
  auto user = std::make_shared<symbols::Symbol>();
  user->kind = symbols::SymbolKind::kClass;
  user->fqcn = "App\\View\\MyEngine";
  // The trait is written with a leading backslash and in mixed case to show that neither hinders
  // the match.
  user->mutable_used_traits().push_back("\\tessary\\TESSARYENGINETRAIT");
  auto other = std::make_shared<symbols::Symbol>();
  other->kind = symbols::SymbolKind::kClass;
  other->fqcn = "App\\Plain";
  other->mutable_used_traits().push_back("Other\\Trait");
  // The list holds a null entry and the same class twice. The null must be skipped, and the class
  // may add only one name to the built-in ones.
  ws.symbols = {nullptr, user, other, user};
  const std::vector<std::string> names = EngineClassNames(&ws);
  ASSERT_EQ(names.size(), BuiltinEngineClasses().size() + 1);
  EXPECT_EQ(names.back(), "app\\view\\myengine");

  // Files the call under the lower-cased class name returned above, so the rule is found only if
  // collection also looks at classes that use the trait.
  ws.AddCalls("e.php", "<?php\n^$mine->addFunction('greet');\n", "addfunction",
              "app\\view\\myengine");
  ASSERT_EQ(CollectProjectRules(&ws).Functions.size(), 1u);
}

TEST(RegistrationsTest, CacheByRootUntilForgotten) {
  FakeWorkspace ws;
  ws.root = "/tmp/registrations-test-root";
  ws.filters.push_back(FilterRule("one"));
  const ProjectRulesPtr first = ProjectRulesOf(&ws);
  ws.filters.push_back(FilterRule("two"));
  // Comparing pointers proves the stored result was reused: a fresh collection would have returned
  // a new object, with "two" in it.
  EXPECT_EQ(ProjectRulesOf(&ws), first);
  ForgetProjectRules(ws.root);
  EXPECT_EQ(ProjectRulesOf(&ws)->Filters.size(), 2u);

  // An empty root collects every time.
  FakeWorkspace loose;
  loose.filters.push_back(FilterRule("one"));
  EXPECT_EQ(ProjectRulesOf(&loose)->Filters.size(), 1u);
  loose.filters.push_back(FilterRule("two"));
  EXPECT_EQ(ProjectRulesOf(&loose)->Filters.size(), 2u);
  // A null workspace still gives a result that can be dereferenced, with empty lists.
  EXPECT_TRUE(ProjectRulesOf(nullptr)->Filters.empty());
}

// A workspace that forgets its rules while they are being collected.
class ForgettingWorkspace : public FakeWorkspace {
 public:
  std::vector<metafiles::TessaryFilter> TessaryFilterRules() const override {
    // Runs in the middle of a collection, after the cache lookup has missed and before the result
    // could be stored.
    ForgetProjectRules(root);
    return filters;
  }
};

TEST(RegistrationsTest, CollectionRacingAForgetStoresNothing) {
  ForgettingWorkspace ws;
  ws.root = "/tmp/registrations-test-race";
  ws.filters.push_back(FilterRule("one"));
  // The caller still receives the rules gathered during the race; they are just not stored, since
  // they may predate the change that caused the forget.
  const ProjectRulesPtr first = ProjectRulesOf(&ws);
  EXPECT_EQ(first->Filters.size(), 1u);
  EXPECT_NE(ProjectRulesOf(&ws), first);  // not kept: collected again
}

std::string Infos(const std::vector<VariableInfo>& infos) {
  std::string out;
  for (const VariableInfo& v : infos) out += v.Name + " <" + v.Origin + ">\n";
  return out;
}

FakeWorkspace PhpSide() {
  FakeWorkspace ws;
  // 'App::/pages/Home' and 'pages/home' mean the same template. Of the first array only 'user' and
  // "items" count, as the integer key 3 and the variable key $k give no name. The last call passes
  // $vars, which has no literal keys to read.
  ws.AddCalls("/p/src/HomeController.php", R"php(<?php
^$e->render('App::/pages/Home', ['user' => $u, "items" => [], 3 => 'x', $k => 1]);
^$e->render('other', ['secret' => 1]);
^$e->render('pages/home', $vars);
)php",
              "render");
  ws.AddCalls("/p/src/Layouts.php", R"php(<?php
^$e->renderWithLayout('pages/home', ['USER' => 1, 'title' => 't']);
^$e->renderWithLayout('/pages/home');
)php",
              "renderwithlayout");
  ws.AddCalls("/p/src/Boot.php", R"php(<?php
^$e->setVar('site', 1)->setVar('Title', 2);
^$e->setVar($name, 3);
^$e->setVar('SITE', 4);
)php",
              "setvar");
  return ws;
}

TEST(PhpVariablesTest, PassedTemplateVariables) {
  const FakeWorkspace ws = PhpSide();
  // Names are matched without regard to case and the first source wins. 'USER' is dropped after
  // 'user', and the engine-wide 'Title' gives way to the passed 'title'. "content" appears because
  // the template is also used through renderWithLayout(), and 'secret' belongs to another
  // template.
  EXPECT_EQ(Infos(PassedTemplateVariables(&ws, "Pages/Home")),
            "user <Passed to render() in HomeController.php>\n"
            "items <Passed to render() in HomeController.php>\n"
            "title <Passed to renderWithLayout() in Layouts.php>\n"
            "content <Layout content variable (rendered child template)>\n"
            "site <Engine-wide variable (setVar)>\n");
  EXPECT_TRUE(PassedTemplateVariables(&ws, "").empty());
  EXPECT_TRUE(PassedTemplateVariables(nullptr, "pages/home").empty());
  ParsedFileCache cache;
  // Without passed variables to hide it, 'Title' is listed here. 'SITE' still folds into 'site',
  // and setVar($name, 3) has no literal name.
  EXPECT_EQ(EngineWideVariables(&ws, &cache), (std::vector<std::string>{"site", "Title"}));
}

TEST(PhpVariablesTest, ArrayLiteralKeys) {
  // The double brackets around 'a' mark a range and are not part of the PHP text. 'b' is a value
  // without a key and "" is an empty key, so neither gives an entry.
  const test::Annotations a("<?php\n$e->render('x', [ [['a']] => 1, 'b', \"\" => 2, 'c' => 3]);\n");
  parsecache::ParsedFilePtr parsed = parsecache::ParseText(a.text());
  std::vector<const ast::Node*> calls = FindCallsAt(parsed->root, base::Position{2, 2, 6, 7}, "");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(ArrayLiteralKeys(calls[0], 1), (std::vector<std::string>{"a", "c"}));
  const std::vector<ArrayKeyEntry> entries = ArrayLiteralKeyEntries(calls[0], 1);
  ASSERT_EQ(entries.size(), 2u);
  // The entry's range covers the quotes as well as the name, as the marked range does.
  EXPECT_EQ(entries[0].Start, a.range().start.offset);
  EXPECT_EQ(entries[0].End, a.range().end.offset);
  EXPECT_EQ(entries[0].Line, 2);
  // Argument 0 is a string, 2 lies past the last argument and -1 is below the first. All give an
  // empty list, as does a null call.
  EXPECT_TRUE(ArrayLiteralKeys(calls[0], 0).empty());
  EXPECT_TRUE(ArrayLiteralKeys(calls[0], 2).empty());
  EXPECT_TRUE(ArrayLiteralKeys(calls[0], -1).empty());
  EXPECT_TRUE(ArrayLiteralKeys(nullptr, 1).empty());
}

TEST(PhpVariablesTest, IndexPassedVariables) {
  const FakeWorkspace ws = PhpSide();
  TemplateIndex index;
  IndexPassedVariables(&index, &ws);
  std::string dump;
  for (const auto& [tpl, table] : index.Variables.Items()) {
    for (const auto& [key, entries] : table.Items()) {
      for (const TemplateIndexEntry& e : entries) {
        dump += tpl + ":" + e.Name + "@" + std::string(BaseName(e.File)) + ":" +
                std::to_string(e.Line) + ":" + std::to_string(static_cast<int>(e.Origin)) + "\n";
      }
    }
  }
  EXPECT_EQ(dump,
            "pages/home:user@HomeController.php:2:1\n"
            "pages/home:USER@Layouts.php:2:1\n"
            "pages/home:items@HomeController.php:2:1\n"
            "pages/home:title@Layouts.php:2:1\n"
            "pages/home:content@Layouts.php:0:1\n"
            "pages/home:content@Layouts.php:0:1\n"
            "other:secret@HomeController.php:3:1\n"
            ":site@Boot.php:2:2\n"
            ":SITE@Boot.php:4:2\n"
            ":Title@Boot.php:2:2\n");
}

TEST(PhpVariablesTest, TemplateRoots) {
  // Empty entries are skipped, absolute ones are kept and relative ones are joined to the project
  // root. Without a project root, as in the next check, a relative entry stays as it is.
  EXPECT_EQ(ResolveTemplateRoots("/p", {"", "templates", "/abs", "x/y"}),
            (std::vector<std::string>{"/p/templates", "/abs", "/p/x/y"}));
  EXPECT_EQ(ResolveTemplateRoots("", {"rel"}), (std::vector<std::string>{"rel"}));
  EXPECT_TRUE(TemplateRootsOf(nullptr).empty());
  FakeWorkspace ws;
  EXPECT_TRUE(TemplateRootsOf(&ws).empty());
  ws.root = "/p";
  // This workspace has a root but no files or symbols, and the project root itself then serves as
  // the only template root.
  EXPECT_EQ(TemplateRootsOf(&ws), (std::vector<std::string>{"/p"}));
  EXPECT_TRUE(TemplateNames(BuildTemplateIndex(nullptr).get()).empty());
}

}  // namespace
}  // namespace phpq::templates
