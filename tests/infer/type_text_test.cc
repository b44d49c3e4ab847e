/*
 * Checks how class names written in PHP become full names, in plain type texts, in parsed type
 * hints and in class-name arguments. An InferContext supplies what the answer depends on: the
 * namespace, the current class and the import table. Splitting and parsing of type text are tested
 * without one, as they need no context. Imports and aliases must be registered before a hint is
 * read, so the hint cases walk the statements first and read the function's types last.
 */
#include "types/type_text.h"

#include <gtest/gtest.h>

#include "ast/nodes.h"
#include "infer/infer_context.h"
#include "infer/subtree_walk.h"
#include "parse_helpers.h"

namespace phpq::infer {
namespace {

// The graph comes first because members are built in declaration order and ctx is given its
// address. With an empty class name, self and static stay as written.
struct Context {
  TypeGraph graph{8, 8};
  InferContext ctx{"x.php", nullptr, &graph, false};
  Context(std::string ns, std::string cls) {
    ctx.Namespace = std::move(ns);
    ctx.ClassName = std::move(cls);
  }
};

TEST(TypeTextTest, ResolveTypeText) {
  Context c("App", "App\\Model\\User");
  c.ctx.Imports->Set("Coll", "Lib\\Collection", true);
  // An import replaces the first segment whatever its case: coll\Item finds Coll and becomes
  // Lib\Collection\Item. A name without an import gets the namespace, so Foo becomes App\Foo,
  // while a built-in word keeps its spelling, as Mixed shows.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"   ", ""},
      {"Foo", "App\\Foo"},
      {"\\Foo", "\\Foo"},
      {"?Foo", "?App\\Foo"},
      {"Coll", "Lib\\Collection"},
      {"coll\\Item", "Lib\\Collection\\Item"},
      {"self", "App\\Model\\User"},
      {"STATIC", "App\\Model\\User"},
      {"parent", "parent"},
      {"void", "void"},
      {"Mixed", "Mixed"},
      {"never", "never"},
      {"Foo|Bar", "App\\Foo|App\\Bar"},
      {"Foo & Bar", "App\\Foo&App\\Bar"},
      {"Foo|", "App\\Foo|"},
      {"Foo<Bar, Baz>", "App\\Foo<App\\Bar,App\\Baz>"},
      {"Map<K, List<V>>", "App\\Map<App\\K,List<App\\V>>"},
      {"(Foo&Bar)", "(App\\Foo&App\\Bar)"},
      {"(Foo)[]", "(App\\Foo)[]"},
      {"array{a: int|string}|null", "array{a: int|string}|null"},
      // Array suffixes, shapes, literals, signatures and ranges.
      {"Foo[]", "App\\Foo[]"},
      {"Foo[][]", "App\\Foo[][]"},
      {"int[]", "int[]"},
      {"array<string, array{a: int, b: Foo}>", "array<string,array{a: int, b: App\\Foo}>"},
      {"array{0: Foo, 'k'?: int, ...}", "array{0: App\\Foo, 'k'?: int, ...}"},
      {"'literal'", "'literal'"},
      {"42", "42"},
      {"-1.5", "-1.5"},
      {"int<0, max>", "int<0, max>"},
      {"callable(Foo, int): Bar", "callable(App\\Foo, int): App\\Bar"},
      {"Closure(Foo $x=): void", "Closure(App\\Foo $x=): void"},
      // A fully qualified Closure still resolves its signature's names.
      {"\\Closure(Foo): int", "\\Closure(App\\Foo): int"},
      {"\\Foo\\Bar", "\\Foo\\Bar"},
      {"class-string<Foo>", "class-string<App\\Foo>"},
      {"list<Foo>", "list<App\\Foo>"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(c.ctx.ResolveTypeText(in), want) << in;
  Context global("", "");
  EXPECT_EQ(global.ctx.ResolveTypeText("Foo"), "Foo");
  EXPECT_EQ(global.ctx.ResolveTypeText("self"), "self");
  EXPECT_EQ(global.ctx.ResolveTypeText("static"), "static");
}

// Input nested thousands of levels deep must still return some text instead of exhausting the
// stack. What that text holds is left open.
TEST(TypeTextTest, DeepTextsStopWithoutCrashing) {
  Context c("App", "");
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "?(";
  deep += "Foo";
  for (int i = 0; i < 5000; ++i) deep += ")";
  EXPECT_FALSE(c.ctx.ResolveTypeText(deep).empty());
  std::string generic;
  for (int i = 0; i < 3000; ++i) generic += "A<";
  generic += "B" + std::string(3000, '>');
  EXPECT_FALSE(c.ctx.ResolveTypeText(generic).empty());
}

TEST(TypeTextTest, SplitGenericArgsCountsAllBrackets) {
  const auto two = SplitGenericArgs("string, array{a: int, b: string}");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1], "array{a: int, b: string}");
  EXPECT_EQ(SplitGenericArgs("K, List<V>").size(), 2u);
  EXPECT_EQ(SplitGenericArgs(" T ").size(), 1u);
  EXPECT_EQ(types::SplitTopLevel("array{a: int|string}|null", '|').size(), 2u);
  // Without a separator at the top level the result is an empty list, not a list of one, so a
  // caller must read empty as "not split". Empty parts do count: A||B gives three.
  EXPECT_TRUE(types::SplitTopLevel("Foo", '|').empty());
  EXPECT_EQ(types::SplitTopLevel("A||B", '|').size(), 3u);
}

TEST(TypeTextTest, ParseResolvedTypeAndClassStringTarget) {
  EXPECT_EQ(ParseResolvedType("\\Foo\\Bar|null").TypeString(), "Foo\\Bar|null");
  // Only class-string with an argument names a target; another generic or a bare class gives empty
  // text.
  EXPECT_EQ(ClassStringTarget(types::ParseTypeText("class-string<\\App\\A>")), "App\\A");
  EXPECT_EQ(ClassStringTarget(types::ParseTypeText("array<App\\A>")), "");
  EXPECT_EQ(ClassStringTarget(types::ParseTypeText("App\\A")), "");
}

// Statement-level registrations applied in order, then the hints of the last
// statement (a function) read.
struct HintCase {
  std::string code;
  std::vector<std::string> hints;  // parameter hints, then the return hint
};

std::vector<std::string> HintsOf(const std::string& code, std::string ns) {
  auto p = testing::Parse(code);
  Context c(std::move(ns), "App\\Model\\User");
  const auto* root = ast::Cast<ast::Root>(p.root());
  const ast::Node* fn = nullptr;
  for (const ast::Node* s : root->Statements) {
    // Both import calls receive each statement whatever its kind, so they must tolerate ones that
    // import nothing.
    c.ctx.RegisterUseImports(s);
    c.ctx.RegisterGroupUseImports(s);
    if (const auto* e = ast::As<ast::StmtExpression>(s)) c.ctx.RegisterClassAliasCall(e->Expr);
    if (s->node_type == ast::NodeType::StmtFunction) fn = s;
  }
  std::vector<std::string> out;
  // An empty list matches no row, since each row holds at least a return hint.
  if (fn == nullptr) return out;
  const auto* f = ast::Cast<ast::StmtFunction>(fn);
  for (const ast::Node* param : f->Parameters)
    out.push_back(c.ctx.TypeHintText(ast::Cast<ast::Parameter>(param)->Type));
  // A return type that is not declared reads as empty text, so the list is one longer than the
  // parameters.
  out.push_back(c.ctx.TypeHintText(f->ReturnType));
  return out;
}

TEST(TypeTextTest, TypeHintTextAndImports) {
  const std::vector<HintCase> cases = {
      {"function f(?\\Foo\\Bar $a, namespace\\Foo $b, int $c, $d): ?self {}",
       {"?Foo\\Bar", "App\\Foo", "int", "", "?App\\Model\\User"}},
      {"use A\\B, C\\D as E; function f(B $a, E $b, e\\X $c) {}", {"A\\B", "C\\D", "C\\D\\X", ""}},
      {"use P\\{X, Y as Z}; function f(X $a, Z $b, z $c) {}", {"P\\X", "P\\Y", "P\\Y", ""}},
      // Function and constant imports stay out of the class table.
      {"use function Lib\\helper; use const Lib\\LIMIT; function f(Helper $a, LIMIT $b) {}",
       {"App\\Helper", "App\\LIMIT", ""}},
      {"use P\\{function helper, Thing}; function f(Helper $a, Thing $b) {}",
       {"App\\Helper", "P\\Thing", ""}},
      {"class_alias(\\Lib\\Old::class, 'App\\Neu'); function f(Neu $a) {}", {"Lib\\Old", ""}},
      {"\\class_alias('\\Lib\\Old', \"Other\"); function f(Other $a) {}", {"Lib\\Old", ""}},
      {"function f(A|B|null $a, A&B $b, (A&B)|C $c): static {}",
       {"App\\A|App\\B|null", "App\\A&App\\B", "(App\\A&App\\B)|App\\C", "App\\Model\\User"}},
  };
  for (const HintCase& c : cases) EXPECT_EQ(HintsOf(c.code, "App"), c.hints) << c.code;
}

TEST(TypeTextTest, ClassNameArgText) {
  // Escapes apply twice: four backslashes here are two in the PHP source. An argument that is
  // neither a ::class fetch nor a string, such as Foo::BAR or 3, gives empty text.
  auto p = testing::Parse("f(Foo::class, Foo::CLASS, Foo::BAR, '\\\\X\\\\Y', \"\\\\Z\", 3);");
  Context c("App", "");
  std::vector<std::string> got;
  const auto* call = ast::Cast<ast::ExprFunctionCall>(p.Expr());
  for (const ast::Node* a : call->Arguments)
    got.push_back(c.ctx.ClassNameArgText(ast::Cast<ast::Argument>(a)->Expr));
  EXPECT_EQ(got, (std::vector<std::string>{"App\\Foo", "App\\Foo", "", "\\X\\\\Y", "\\Z", ""}));
}

}  // namespace
}  // namespace phpq::infer
