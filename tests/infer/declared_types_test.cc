/*
 * Checks how declared type text is resolved to a printed type against symbols read from a JSON
 * lines fixture, and which scopes a declaration yields. The resolution and scope tests draw on one
 * shared fixture, which is also the source that resolution looks names up in. The last test covers
 * the fixture loader itself, both its lookups and its errors.
 */
#include "infer/declared_types.h"

#include <gtest/gtest.h>

#include "infer/fixture_symbols.h"

namespace phpq::infer {
namespace {

// Loaded on first use and never deleted, so symbols stay available to every test. A failed load
// records a failure and leaves an empty source, which makes later lookups fail instead of
// dereferencing an error.
const FixtureSymbols& Fixture() {
  static const FixtureSymbols* fixture = [] {
    auto f = FixtureSymbols::Load(PHPQ_INFER_TESTDATA "/declared_symbols.jsonl");
    if (!f) ADD_FAILURE() << f.error().message;
    return new FixtureSymbols(f ? std::move(*f) : FixtureSymbols());
  }();
  return *fixture;
}

// An empty key means resolving without a declaring symbol. A key that is not found records a
// failure and then resolves with a null symbol, so a mistyped key cannot pass unnoticed.
std::string Declared(std::string_view text, std::string_view symbol_key) {
  SymbolPtr symbol = symbol_key.empty() ? nullptr : Fixture().Lookup(symbol_key);
  if (!symbol_key.empty() && symbol == nullptr) ADD_FAILURE() << "no symbol " << symbol_key;
  return ResolveDeclaredType(text, symbol.get(), &Fixture()).TypeString();
}

TEST(DeclaredTypesTest, ResolveDeclaredType) {
  struct Case {
    std::string text, symbol, want;
  };
  // Blank text gives unknown, while a name that no lookup finds, such as Missing, is kept as
  // written.
  const std::vector<Case> cases = {
      {"", "", "unknown"},
      {"   ", "App\\Box::get", "unknown"},
      {"\\Foo\\Bar", "App\\Box::get", "Foo\\Bar"},
      {"T", "App\\Box::get", "T"},
      {"T[]", "App\\Box::get", "T[]"},
      {"self|static|parent|object", "App\\Box::get", "self|static|parent|object"},
      // The namespace's class before a short-name hit elsewhere.
      {"Item", "App\\Box::get", "App\\Item"},
      {"?Item", "App\\Box", "?App\\Item"},
      {"Only", "App\\Box::get", "Lib\\Only"},
      {"Missing", "App\\Box::get", "Missing"},
      {"Lib\\Item", "App\\Box::get", "Lib\\Item"},
      {"Pair", "App\\Box::get", "array{App\\Item, App\\Item}"},
      {"Imported", "App\\Box::get", "App\\Item[]"},
      // The repeat inside the alias stops at unknown; a sibling use expands.
      {"Loop", "App\\Box::get", "int|unknown[]"},
      {"array<Loop, Loop>", "App\\Box::get", "array<int|unknown[], int|unknown[]>"},
      {"callable(Item): T", "App\\Box::get", "callable(App\\Item):T"},
      {"Item", "", "Item"},
  };
  for (const Case& c : cases) EXPECT_EQ(Declared(c.text, c.symbol), c.want) << c.text;
  // Without a source nothing is looked up.
  EXPECT_EQ(ResolveDeclaredType("Item", Fixture().Lookup("App\\Box").get(), nullptr).TypeString(),
            "Item");
}

TEST(DeclaredTypesTest, DeclarationScopes) {
  // The key's case differs from the declared name, yet the scopes carry the declared spelling.
  // Order matters: the method's scope comes before that of its class.
  std::vector<ScopePair> method = DeclarationScopes(Fixture().Lookup("app\\box::GET").get());
  ASSERT_EQ(method.size(), 2u);
  EXPECT_EQ(method[0].scope, "App\\Box::get");
  EXPECT_EQ(method[1].scope, "App\\Box");
  std::vector<ScopePair> alias =
      DeclarationScopes(Fixture().Lookup("App\\Box::@typealias:Loop").get());
  ASSERT_EQ(alias.size(), 1u);
  EXPECT_TRUE(DeclarationScopes(nullptr).empty());
}

TEST(FixtureSymbolsTest, LookupsAndErrors) {
  EXPECT_NE(Fixture().Lookup("\\APP\\ITEM"), nullptr);
  EXPECT_EQ(Fixture().LookupAll("app\\item").size(), 1u);
  EXPECT_EQ(Fixture().LookupByShortName("only")->fqcn, "Lib\\Only");
  EXPECT_EQ(Fixture().Lookup("App\\Nope"), nullptr);
  EXPECT_GE(Fixture().All().size(), 9u);
  // The error must name the line that failed, here the second, where name is a number.
  auto bad = FixtureSymbols::FromText("{\"kind\":2}\n{\"name\":3}\n");
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().message.find("line 2"), std::string::npos) << bad.error().message;
  EXPECT_FALSE(FixtureSymbols::FromText("[1]").has_value());
  // A missing file has to be distinguishable from malformed content.
  EXPECT_TRUE(FixtureSymbols::Load("/nonexistent/fixture").error().IsNotFound());
}

}  // namespace
}  // namespace phpq::infer
