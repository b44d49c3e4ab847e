/*
 * Tests the helpers for reading declarations one at a time: type hints and names, doc types,
 * constant expressions, stub attributes, parameters, modifiers and property hooks. The usual path
 * is to parse a short snippet, take out the node a helper needs and compare the text or record it
 * returns. TestScope supplies what names are resolved against (namespace, imports, constants,
 * symbols so far) without running the collector. Nodes belong to the parsed tree, so the parse
 * handle has to stay in a variable while they are in use.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "parsecache/parse_text.h"
#include "phpdoc/parse_doc_comment.h"
#include "symbols/const_expr.h"
#include "symbols/decl_parts.h"
#include "symbols/decl_scope.h"
#include "symbols/name_resolution.h"
#include "symbols/stub_attributes.h"
#include "symbols/type_hint_text.h"
#include "types/type_text.h"

namespace phpq::symbols {
namespace {

// A scope with its pooled maps, filled from a table's columns.
struct TestScope {
  StringMapLease imports = TakeStringMap();
  StringMapLease consts = TakeStringMap();
  NameSetLease names = TakeNameSet();
  FileSymbols symbols;
  DeclScope scope;

  explicit TestScope(std::string ns = "",
                     std::vector<std::pair<std::string, std::string>> uses = {}) {
    scope.namespace_name = std::move(ns);
    for (auto& [alias, name] : uses) imports->Set(alias, name, true);
    // The scope holds plain pointers to the leased maps and to this object's own `symbols`. A
    // copied or moved TestScope would have a scope that still points into the old object, so the
    // tests build it in place as a local.
    scope.class_imports = imports.get();
    scope.known_constants = consts.get();
    scope.result = &symbols;
  }
};

// Returns the first function declared at file level, or null. The node lives in the tree behind
// `parsed`, which the caller must keep.
const ast::StmtFunction* ParseFunction(const parsecache::ParsedFilePtr& parsed) {
  for (const ast::Node* s : ast::Cast<ast::Root>(parsed->root)->Statements) {
    if (const auto* f = ast::As<ast::StmtFunction>(s)) return f;
  }
  return nullptr;
}

// Returns the expression of the first constant in the first `const` statement at file level, or
// null when there is no such statement.
const ast::Node* ConstExpr(const parsecache::ParsedFilePtr& parsed) {
  for (const ast::Node* s : ast::Cast<ast::Root>(parsed->root)->Statements) {
    if (const auto* list = ast::As<ast::StmtConstList>(s)) {
      return ast::Cast<ast::StmtConstant>(list->Consts[0])->Expr;
    }
  }
  return nullptr;
}

// Renders each hint twice, as written and resolved. Without a namespace Foo becomes \Foo, in App
// it becomes App\Foo, and a written \A\B loses its backslash. Only the first segment is looked up
// among the imports, without regard to case: bar\Baz with Bar imported as Lib\Bar gives
// Lib\Bar\Baz. Built-in names such as STRING and self keep their spelling.
TEST(TypeHintTextTest, ResolvesClassNamesAgainstNamespaceAndImports) {
  struct Case {
    std::string hint, ns;
    std::vector<std::pair<std::string, std::string>> uses;
    std::string source, resolved;
  } cases[] = {
      {"?Foo", "", {}, "?Foo", "?\\Foo"},
      {"int|Foo", "App", {}, "int|Foo", "int|App\\Foo"},
      {"STRING", "App", {}, "STRING", "STRING"},
      {"self", "App", {}, "self", "self"},
      {"\\A\\B|null", "App", {}, "\\A\\B|null", "A\\B|null"},
      {"namespace\\Sub\\C", "App", {}, "namespace\\Sub\\C", "App\\Sub\\C"},
      {"bar\\Baz", "App", {{"Bar", "Lib\\Bar"}}, "bar\\Baz", "Lib\\Bar\\Baz"},
      {"B", "App", {{"B", "Other\\Bar"}}, "B", "Other\\Bar"},
      {"(A&B)|null", "N", {}, "(A&B)|null", "(N\\A&N\\B)|null"},
  };
  for (const Case& c : cases) {
    TestScope ts(c.ns, c.uses);
    auto parsed = parsecache::ParseText("<?php function f(): " + c.hint + " {}");
    const ast::StmtFunction* f = ParseFunction(parsed);
    ASSERT_NE(f, nullptr) << c.hint;
    EXPECT_EQ(TypeHintSourceText(f->ReturnType), c.source) << c.hint;
    EXPECT_EQ(TypeHintText(f->ReturnType, ts.scope), c.resolved) << c.hint;
  }
}

// Doc names follow a looser rule than names in code: in App\Web a doc name that already begins
// with App is kept as a full name, while Models\User gets the namespace put before it.
TEST(NameResolutionTest, ClassAndDocNames) {
  TestScope app("App", {{"Bar", "Lib\\Bar"}});
  // Type arguments are cut off before the name is resolved, so Foo<int> gives App\Foo.
  EXPECT_EQ(ResolveClassName("Foo<int>", app.scope), "App\\Foo");
  EXPECT_EQ(ResolveClassName("bar\\Baz", app.scope), "Lib\\Bar\\Baz");
  TestScope web("App\\Web");
  EXPECT_EQ(ResolveDocTypeName("App\\Models\\User", &web.scope), "App\\Models\\User");
  EXPECT_EQ(ResolveDocTypeName("Models\\User", &web.scope), "App\\Web\\Models\\User");
  EXPECT_EQ(ResolveDocTypeName("\\Top", &web.scope), "Top");
  // The backslash is added only to a name that has no namespace; A\Foo comes back unchanged.
  EXPECT_EQ(QualifyGlobalName("Foo"), "\\Foo");
  EXPECT_EQ(QualifyGlobalName("A\\Foo"), "A\\Foo");
  EXPECT_EQ(SplitNamespace("A\\B\\C"), (std::pair<std::string, std::string>{"A\\B", "C"}));
  // Neither a built-in type nor an unknown lower-case word counts as a class, while a capital at
  // the start is enough.
  EXPECT_FALSE(LooksLikeClassName("int", &web.scope));
  EXPECT_FALSE(LooksLikeClassName("foo", &web.scope));
  EXPECT_TRUE(LooksLikeClassName("Foo", &web.scope));
}

// An element type that is a union or nullable goes in parentheses before [], since int|string[]
// would read as int or a list of strings. Keys that only count up from 0 are dropped, so array{0:
// int, 1: string} gives array{int, string}; named keys, the "?" mark and the open end stay.
TEST(ResolvedTypeStringTest, RendersDocTypesInScope) {
  TestScope ts("App");
  // T is entered as a template name, so it is left alone where any other class name, such as Foo,
  // gets the namespace.
  AddName(ts.names.get(), "T");
  struct Case {
    std::string doc, want;
  } cases[] = {
      {"list<int>", "int[]"},
      {"array<int|string>", "(int|string)[]"},
      {"array<?int>", "(?int)[]"},
      {"array{0: int, 1: string}", "array{int, string}"},
      {"array{name?: string}", "array{name?: string}"},
      {"array{id: Foo, ...}", "array{id: App\\Foo, ...}"},
      {"callable():void", "callable():void"},
      {"callable(int, Foo): Bar", "callable(int, App\\Foo):App\\Bar"},
      {"T", "T"},
      {"?T", "?T"},
      {"Collection<int, T>", "App\\Collection<int, T>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolvedTypeString(types::ParseTypeText(c.doc), &ts.scope, ts.names.get()), c.want)
        << c.doc;
  }
  // A type that holds nothing renders as an empty text, and the set of template names may be null.
  EXPECT_EQ(ResolvedTypeString(types::Type(), &ts.scope, nullptr), "");
  // A callable parameter that renders empty is written as mixed.
  types::Type blank = types::MakeCallableType({types::IntType(), types::MakeClassType(" ")}, {});
  EXPECT_EQ(ResolvedTypeString(blank, &ts.scope, nullptr), "callable(int, mixed)");
}

// Checks that the three wrappers for generic references, template bounds and type maps resolve
// names by the same rules as single types.
TEST(ResolvedTypeStringTest, GenericRefsTemplateBoundsAndTypeMaps) {
  TestScope ts("App", {{"Base", "Lib\\Base"}});
  AddName(ts.names.get(), "T");
  std::vector<types::GenericRef> refs = {
      {"Base", {types::ParseTypeText("T"), types::ParseTypeText("Item")}},
      {"\\Top\\Iface", {}},
  };
  // Base goes through its import to Lib\Base and \Top\Iface loses its backslash. Among the
  // arguments T stays because it is in the name set, while Item becomes App\Item.
  std::vector<types::GenericRef> out = ResolveGenericRefs(refs, &ts.scope, ts.names.get());
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].fqcn, "Lib\\Base");
  EXPECT_EQ(out[0].args[0].TypeString(), "T");
  EXPECT_EQ(out[0].args[1].TypeString(), "App\\Item");
  EXPECT_EQ(out[1].fqcn, "Top\\Iface");

  std::vector<types::TemplateParam> plain = {
      {"T", types::Type(), types::Variance::kInvariant},
      {"U", types::ParseTypeText("int"), types::Variance::kInvariant}};
  // A parameter without a bound and one bound to a built-in type need no resolving, so int must
  // come back as it went in.
  std::vector<types::TemplateParam> same = ResolveTemplateBounds(plain, &ts.scope, nullptr);
  EXPECT_EQ(same[1].bound.TypeString(), "int");
  std::vector<types::TemplateParam> bounded = {
      {"T", types::ParseTypeText("Model"), types::Variance::kCovariant}};
  EXPECT_EQ(ResolveTemplateBounds(bounded, &ts.scope, nullptr)[0].bound.TypeString(), "App\\Model");

  // The values are type texts and the keys are parameter names, which stay as they are; list<Foo>
  // comes back rendered as App\Foo[].
  std::map<std::string, std::string> map = {{"cb", "Model"}, {"x", "list<Foo>"}};
  std::map<std::string, std::string> resolved = ResolveTypeMap(map, &ts.scope);
  EXPECT_EQ(resolved["cb"], "App\\Model");
  EXPECT_EQ(resolved["x"], "App\\Foo[]");
  EXPECT_TRUE(ResolveTypeMap({}, &ts.scope).empty());
}

// Two functions read the same expression for different ends. EvalConstExpr computes a value and
// gives "" when it has none; DefaultValueText writes the expression back and clears `rendered` for
// forms it does not write. So ~5 has the value -6 and the text "~5", 'a' . 'b' has only a value,
// and FOO, which is not a known constant, has only a text.
TEST(ConstExprTest, EvaluatesAndRenders) {
  struct Case {
    std::string expr, value, text;
    bool rendered;
  } cases[] = {
      {"1 << 64", "", "", false},
      {"1 << -1", "", "", false},
      {"-7 % -1", "0", "", false},
      {"7 / 2", "3", "", false},
      {"7 / 0", "", "", false},
      {"-9223372036854775807 - 1", "-9223372036854775808", "", false},
      {"(-9223372036854775807 - 1) / -1", "-9223372036854775808", "", false},
      {"2 ** 10", "1024", "", false},
      {"2 ** 9223372036854775807", "0", "", false},
      {"1_000 + 1", "1001", "", false},
      {"~5", "-6", "~5", true},
      {"'a' . 'b'", "ab", "", false},
      {"'It\\'s'", "It's", "'It\\'s'", true},
      {"'x\\''", "x'", "'x\\''", true},
      {"TRUE", "true", "true", true},
      {"FOO", "", "FOO", true},
      {"Limit + 1", "11", "", false},
      {"['k' => 1, 2]", "", "['k' => 1, 2]", true},
      {"[&$a]", "", "", false},
      {"[...$a]", "", "", false},
      {"\\Foo\\Bar::BAZ", "", "\\Foo\\Bar::BAZ", true},
      {"-(1)", "-1", "-(1)", true},
      {"dirname(__DIR__, 2)", "/a", "", false},
      {"dirname(__FILE__)", "/a/b/c", "", false},
      {"dirname(__FILE__, 0)", "", "", false},
      {"dirname('/x', 99)", "/", "", false},
  };
  for (const Case& c : cases) {
    TestScope ts;
    // The constant is entered as LIMIT and the table asks for Limit + 1, which must give 11, so
    // the lookup disregards case.
    ts.consts->Set("LIMIT", "10", true);
    auto parsed = parsecache::ParseText("<?php const X = " + c.expr + ";");
    const ast::Node* expr = ConstExpr(parsed);
    ASSERT_NE(expr, nullptr) << c.expr;
    // The path stands behind __FILE__ and __DIR__: here __DIR__ is /a/b/c, and two levels up is
    // /a. A level of 0 gives no value, and more levels than the path has stop at "/".
    EXPECT_EQ(EvalConstExpr(expr, "/a/b/c/d.php", ts.consts.get(), &ts.scope), c.value) << c.expr;
    DefaultText d = DefaultValueText(expr);
    EXPECT_EQ(d.rendered, c.rendered) << c.expr;
    // The text is compared only when there is one; the other rows of the table leave it empty.
    if (c.rendered) {
      EXPECT_EQ(d.text, c.text) << c.expr;
    }
  }
}

// Additions group to the left, so this tree is about 100000 levels deep. Both functions have to
// give up at some depth, and the result is then no value at all rather than a partial sum. The
// constants and the scope may be null.
TEST(ConstExprTest, DeepChainsGetNoValueInsteadOfExhaustingTheStack) {
  std::string expr = "1";
  for (int i = 0; i < 100000; ++i) expr += " + 1";
  auto parsed = parsecache::ParseText("<?php const X = " + expr + ";");
  const ast::Node* e = ConstExpr(parsed);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(EvalConstExpr(e, "", nullptr, nullptr), "");
  EXPECT_FALSE(DefaultValueText(e).rendered);
}

// The enum case is put by hand among the symbols so far, where the evaluation looks for it. Suit
// reaches App\Suit through the namespace and self through current_class. HEARTS finds the case in
// spite of its letters, but ->name gives the declared spelling, quoted as a PHP literal. An
// unknown case, parent, or a property other than name and value gives "".
TEST(ConstExprTest, EnumCaseProperties) {
  TestScope ts("App");
  ts.scope.current_class = "App\\Suit";
  Symbol hearts;
  hearts.kind = SymbolKind::kEnumCase;
  hearts.name = "Hearts";
  hearts.owner_fqcn = "App\\Suit";
  hearts.value = "'H'";
  ts.symbols.push_back(hearts);
  struct Case {
    std::string expr, want;
  } cases[] = {
      {"Suit::Hearts->value", "'H'"}, {"self::HEARTS->name", "'Hearts'"},
      {"parent::Hearts->name", ""},   {"Suit::Spades->name", ""},
      {"Suit::Hearts->other", ""},
  };
  for (const Case& c : cases) {
    auto parsed = parsecache::ParseText("<?php const X = " + c.expr + ";");
    EXPECT_EQ(EvalConstExpr(ConstExpr(parsed), "", nullptr, &ts.scope), c.want) << c.expr;
  }
}

TEST(StubAttributesTest, ReadsVersionsDeprecationAndShapes) {
  // Returns the parse handle together with the node, because the node lives in the handle's tree;
  // callers bind the handle even though they never read it.
  auto attrs_of = [](const std::string& attrs) {
    auto parsed = parsecache::ParseText("<?php " + attrs + " function f() {}");
    return std::make_pair(parsed, ParseFunction(parsed));
  };
  {
    auto [p, f] = attrs_of("#[Deprecated]");
    StubAttributes a = ReadStubAttributes(f->AttributeGroups);
    // Without arguments the version is "-" and not empty, so the bare attribute still leaves a
    // mark.
    EXPECT_EQ(a.deprecated_since, "-");
    EXPECT_EQ(a.deprecated_reason, "");
  }
  {
    auto [p, f] = attrs_of("#[Deprecated(\"use x\", \"8.1\")]");
    // Positional arguments come in the order reason, then version.
    StubAttributes a = ReadStubAttributes(f->AttributeGroups);
    EXPECT_EQ(a.deprecated_reason, "use x");
    EXPECT_EQ(a.deprecated_since, "8.1");
  }
  {
    auto [p, f] = attrs_of("#[PhpStormStubsElementAvailable(from: '7.0', to: '7.4')]");
    StubAttributes a = ReadStubAttributes(f->AttributeGroups);
    EXPECT_EQ(a.available_from, "7.0");
    EXPECT_EQ(a.available_to, "7.4");
  }
  {
    auto [p, f] = attrs_of("#[PhpStormStubsElementAvailable('8.1')]");
    // A single positional argument sets the start of the range and leaves its end open.
    StubAttributes a = ReadStubAttributes(f->AttributeGroups);
    EXPECT_EQ(a.available_from, "8.1");
    EXPECT_EQ(a.available_to, "");
  }
  {
    auto [p, f] =
        attrs_of("#[\\Stubs\\Attributes\\ArrayShape(['id' => 'int', 'name' => 'string'])]");
    EXPECT_EQ(ReadStubAttributes(f->AttributeGroups).array_shape, "array{id: int, name: string}");
    auto [q, g] = attrs_of("#[arrayshape(['id' => 'int'])]");
    // The attribute is recognised under a qualified name, as above, but its last part must match
    // in letter case: arrayshape is not taken for ArrayShape.
    EXPECT_EQ(ReadStubAttributes(g->AttributeGroups).array_shape, "");
  }
  {
    auto [p, f] = attrs_of("#[A(1, x: 'b', c: Foo\\BAR, d: $v)] #[B]");
    std::vector<AttributeRef> refs = BuildAttributeRefs(f->AttributeGroups);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].name, "A");
    // Argument names are dropped and strings lose their quotes. The variable $v is left out, so
    // four arguments give three texts.
    EXPECT_EQ(refs[0].args, (std::vector<std::string>{"1", "b", "Foo\\BAR"}));
    EXPECT_EQ(refs[1].name, "B");
  }
  // The minor number goes up by one, except that 7.4 is followed by 8.0. A text that is not of the
  // form major.minor comes back unchanged.
  EXPECT_EQ(NextPhpVersion("7.4"), "8.0");
  EXPECT_EQ(NextPhpVersion("8.6"), "8.7");
  EXPECT_EQ(NextPhpVersion("5.5"), "5.6");
  EXPECT_EQ(NextPhpVersion("8.0.1"), "8.0.1");
  EXPECT_EQ(NextPhpVersion("8"), "8");
}

// The lexer attaches a doc comment to the token after it, which may be the attribute, a modifier
// or the keyword, so DocCommentText is given all three places. Of two comments before the same
// token the later one wins.
TEST(StubAttributesTest, DocCommentBeforeAttributesModifiersOrKeyword) {
  auto parsed = parsecache::ParseText(
      "<?php class C {\n"
      "/** first */ /** on attr */ #[A] public function a() {}\n"
      "/** on modifier */ public function b() {}\n"
      "/** on keyword */ function c() {}\n"
      "}");
  const auto* cls = ast::Cast<ast::StmtClass>(ast::Cast<ast::Root>(parsed->root)->Statements[0]);
  std::vector<std::string> docs;
  for (const ast::Node* s : cls->Statements) {
    const auto* m = ast::Cast<ast::StmtClassMethod>(s);
    docs.emplace_back(DocCommentText(m->AttributeGroups, m->Modifiers, m->FunctionToken));
  }
  EXPECT_EQ(docs, (std::vector<std::string>{"/** on attr */", "/** on modifier */",
                                            "/** on keyword */"}));
}

// Follows one parameter list from the tree to its records, then covers the doc tag [optional],
// modifiers, property hooks and the names of anonymous classes.
TEST(DeclPartsTest, ParamsModifiersHooksAndAnonymousNames) {
  TestScope ts("App");
  auto parsed = parsecache::ParseText(
      "<?php function f(int &...$xs = null, #[PhpStormStubsElementAvailable(to: '7.4')] $gone,"
      " ?Foo $y = [1, 'a' => \\X::Y]) {}");
  std::vector<ParamInfo> params = BuildParams(ParseFunction(parsed)->Parameters, ts.scope);
  // Three parameters are written, but $gone is dropped because its attribute ends it at 7.4; $y
  // therefore sits at index 1.
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0].name, "xs");
  EXPECT_TRUE(params[0].by_ref && params[0].variadic && params[0].has_default);
  EXPECT_EQ(params[0].default_value, "null");
  EXPECT_EQ(params[1].name, "y");
  EXPECT_EQ(params[1].type, "?App\\Foo");
  EXPECT_EQ(params[1].default_value, "[1, 'a' => \\X::Y]");

  phpdoc::DocBlock doc = phpdoc::ParseDocComment(
      "/**\n * @param string $xs [optional]\n * @param Bar $y\n * @param Baz $y [optional]\n */");
  std::vector<ParamInfo> in_project = params;
  // The path decides here: in a project file the [optional] mark on $xs changes nothing, while
  // under @stubs/ below the same mark makes $a optional.
  MarkOptionalParams(in_project, doc, "/p/src/f.php");
  EXPECT_FALSE(in_project[0].optional);
  auto stub_parsed = parsecache::ParseText("<?php function f($a, $b = 1) {}");
  std::vector<ParamInfo> stub = BuildParams(ParseFunction(stub_parsed)->Parameters, ts.scope);
  phpdoc::DocBlock stub_doc =
      phpdoc::ParseDocComment("/**\n * @param int $a [optional]\n * @param int $b [optional]\n */");
  MarkOptionalParams(stub, stub_doc, "@stubs/standard/f.php");
  EXPECT_TRUE(stub[0].optional);
  EXPECT_FALSE(stub[1].optional);  // has a default
  // The marked tag wins over the earlier unmarked one.
  EXPECT_EQ(DocParamFor(doc, "y")->type.TypeString(), "Baz");

  auto cls = parsecache::ParseText(
      "<?php class C { PUBLIC STATIC int $a; private readonly int $b;"
      " public int $c { get => 1; set { } } public int $d { get; } }");
  const auto* c = ast::Cast<ast::StmtClass>(ast::Cast<ast::Root>(cls->root)->Statements[0]);
  Symbol a, b;
  // PHP keywords may be written in any letter case, so PUBLIC STATIC must count the same as the
  // lower-case form.
  ApplyModifiers(ast::Cast<ast::StmtPropertyList>(c->Statements[0])->Modifiers, a);
  ApplyModifiers(ast::Cast<ast::StmtPropertyList>(c->Statements[1])->Modifiers, b);
  EXPECT_EQ(a.visibility, Visibility::kPublic);
  EXPECT_TRUE(a.is_static);
  EXPECT_EQ(b.visibility, Visibility::kPrivate);
  EXPECT_TRUE(b.is_readonly);
  // Takes the statement's first property, which is enough because each property statement in this
  // snippet declares one.
  auto hooks_of = [&](int i) {
    const auto* list = ast::Cast<ast::StmtPropertyList>(c->Statements[i]);
    return BuildPropertyHooks(ast::Cast<ast::StmtProperty>(list->Properties[0])->Hooks);
  };
  std::vector<PropertyHook> hooks = hooks_of(2);
  ASSERT_EQ(hooks.size(), 2u);
  EXPECT_EQ(hooks[0].name, "get");
  // The three body kinds appear in this class: 1 for a hook without a body (`get;`), 2 for an
  // expression after =>, and 3 for a block.
  EXPECT_EQ(hooks[0].body_kind, 2);
  EXPECT_EQ(hooks[1].body_kind, 3);
  EXPECT_EQ(hooks_of(3)[0].body_kind, 1);

  // Each pair differs in one input only, first the offset and then the path, so either one alone
  // must change the name.
  EXPECT_NE(AnonymousClassName(10, "/a.php"), AnonymousClassName(11, "/a.php"));
  EXPECT_NE(AnonymousClassName(10, "/a.php"), AnonymousClassName(10, "/b.php"));
  // Pins the whole text for one input, which ends in the offset 7. A change to how names are built
  // fails here even if they stay distinct.
  EXPECT_EQ(AnonymousClassName(7, ""), "class@anonymous#14650fb0739d0383_7");
  // The buffer form replaces what the buffer held, with the same name.
  std::string buffer = "left over from an earlier, much longer name";
  AnonymousClassNameTo(7, "", &buffer);
  EXPECT_EQ(buffer, "class@anonymous#14650fb0739d0383_7");
  AnonymousClassNameTo(123456, "/a.php", &buffer);
  EXPECT_EQ(buffer, AnonymousClassName(123456, "/a.php"));
}

}  // namespace
}  // namespace phpq::symbols
