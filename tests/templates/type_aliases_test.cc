/*
 * Checks how type annotations in template comments turn into the keys offered after a chain of
 * members. Most tests go through Offered, which has KeysOfMemberChain find the variable's declared
 * type, expand its aliases and step through the chain. The later tests build an alias table and
 * call the expansion directly. Expansion has to end on cycles, on very deep nesting and on unions
 * that name the same alias again and again, so several inputs exist only to provoke these.
 */
#include "templates/type_aliases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phpq::templates {
namespace {

// "name:type:kind" per key offered after the chain.
std::vector<std::string> Offered(std::string_view text, std::vector<std::string> chain,
                                 std::string_view prefix = "") {
  // The first chain element names the variable and each later one a key inside the type reached so
  // far. The prefix filters only the keys of the last level.
  std::vector<std::string> out;
  for (const TypeKey& k : KeysOfMemberChain(text, "t.tpl", chain, prefix)) {
    out.push_back(k.Name + ":" + k.Type + ":" + std::string(k.Kind));
  }
  return out;
}

using S = std::vector<std::string>;

TEST(TypeKeysTest, ShapeAndListKeys) {
  // Quotes around a key are removed, and "other" is not offered because it has no key.
  EXPECT_EQ(Offered("{# @var u: {name: string, 'age': int, other} #}", {"u"}),
            (S{"name:string:shape key", "age:int:shape key"}));
  // Square brackets with keyed entries work like a shape, but the kind reported is "list key".
  EXPECT_EQ(Offered("{# @var u: [id: int, label: string] #}", {"u"}),
            (S{"id:int:list key", "label:string:list key"}));
  // An empty shape, a variable without a type and an undeclared variable all give an empty result
  // rather than a failure.
  EXPECT_EQ(Offered("{# @var u: {} #}", {"u"}), S{});
  EXPECT_EQ(Offered("{# @var u #}", {"u"}), S{});
  EXPECT_EQ(Offered("{# @var u: int #}", {"nosuch"}), S{});
}

TEST(TypeKeysTest, Aliases) {
  const std::string text =
      "{# @type Profile = {bio: string, avatar: Url}\n"
      "   @type User = {name: string, profile: Profile}\n"
      "   @type Loop = Loop\n"
      "   @type Box<T> = {value: T}\n"
      "   @var user: User\n"
      "   @var loop: Loop\n"
      "   @var boxed: Box<int>\n"
      "#}";
  // A key's type is shown with its alias replaced: Profile appears as its shape text. Url has no
  // alias, so its name stays.
  EXPECT_EQ(Offered(text, {"user"}),
            (S{"name:string:shape key", "profile:{bio: string, avatar: Url}:shape key"}));
  // A nested chain through an alias.
  EXPECT_EQ(Offered(text, {"user", "profile"}),
            (S{"bio:string:shape key", "avatar:Url:shape key"}));
  // Variable, chain key and prefix are all matched without case, while the offered key keeps its
  // declared spelling.
  EXPECT_EQ(Offered(text, {"USER", "Profile"}, "AV"), (S{"avatar:Url:shape key"}));
  EXPECT_EQ(Offered(text, {"user", "nosuch"}), S{});
  // A self-alias ends and gives nothing; a generic use is not expanded.
  EXPECT_EQ(Offered(text, {"loop"}), S{});
  EXPECT_EQ(Offered(text, {"boxed"}), S{});
}

TEST(TypeKeysTest, Unions) {
  // A union offers only the keys that every member has, matched without case. Order, spelling and
  // type come from the first member: "a" and "B" stay, and "c" is missing from the second.
  EXPECT_EQ(Offered("{# @var u: {a: int, B: int, c: int} | {b: string, a: string} #}", {"u"}),
            (S{"a:int:shape key", "B:int:shape key"}));
  // User has no alias and so no known keys, which leaves nothing common to both members.
  EXPECT_EQ(Offered("{# @var u: {a: int} | User #}", {"u"}), S{});
  EXPECT_EQ(Offered("{# @type A = {x: int, y: int}\n@type B = {y: int}\n@var u: A | B #}", {"u"}),
            (S{"y:int:shape key"}));
}

// Alias names ignore case, so "P" and "p" are one alias, and even the use written as "P" gets the
// second definition.
TEST(TypeKeysTest, LaterAliasWins) {
  EXPECT_EQ(Offered("{# @type P = {a: int}\n@type p = {b: int}\n@var u: P #}", {"u"}),
            (S{"b:int:shape key"}));
}

TEST(TypeKeysTest, PrefixIgnoresCase) {
  const std::string text = "{# @var u: {Name: string, nick: string, age: int} #}";
  EXPECT_EQ(Offered(text, {"u"}, "n"), (S{"Name:string:shape key", "nick:string:shape key"}));
  EXPECT_EQ(Offered(text, {"u"}, ""),
            (S{"Name:string:shape key", "nick:string:shape key", "age:int:shape key"}));
}

// Keys are lower-cased variable names, which makes "User" and "user" one entry.
TEST(TypeKeysTest, DeclaredTypeMap) {
  const DeclaredTypes map = DeclaredTypeMap("{# @var User: int\n@var user #}");
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at("user"), "");  // the later one, with its empty type
  EXPECT_TRUE(DeclaredTypeMap("no annotations").empty());
}

TEST(ExpandAliasesTest, VisitingSetComesBackAsItWas) {
  const TypeAliasTable table =
      NewTypeAliasTable(ScanTypeAliases("{# @type A = B\n@type B = {x: A} #}", "t"));
  // The set starts with a name of the caller's, which must survive: expansion may add names while
  // it works but has to take its own out again.
  std::vector<std::string> visiting{"z"};
  const TypeExpr e = ExpandAliases(&table, ParseTypeExpr("A"), &visiting);
  EXPECT_EQ(visiting, std::vector<std::string>{"z"});
  EXPECT_EQ(e.Kind, TypeExprKind::kShape);
  ASSERT_EQ(e.Entries.size(), 1u);
  EXPECT_EQ(e.Entries[0].Value, "A");  // the cycle stops at the repeated name
  // Without a table the expression comes back unexpanded.
  EXPECT_EQ(ExpandAliases(nullptr, ParseTypeExpr("A")).Name, "A");
}

// The braces are opened 100000 times and never closed. One stack frame per level could exhaust the
// stack, yet the outer levels must still be usable: the chain v, a, a goes two levels in and finds
// one key.
TEST(ExpandAliasesTest, DeepNestingStaysBounded) {
  std::string deep = "{# @type A = ";
  for (int i = 0; i < 100000; ++i) deep += "{a: ";
  deep += "int #}\n{# @var v: A #}";
  const TypeAliasTable table = TypeAliasTableOf(deep, "t");
  const TypeExpr e = ParseAndExpandType("A", &table);
  EXPECT_EQ(e.Kind, TypeExprKind::kShape);
  EXPECT_EQ(Offered(deep, {"v", "a", "a"}).size(), 1u);
}

TEST(ExpandAliasesTest, SharedUnionMembersStayBounded) {
  // A1 = A2 | A2, ..., A40 = {x: int}: 2^40 member visits without a bound.
  std::string text = "{#\n";
  // Each alias names the next one twice, so the number of paths doubles with every step.
  for (int i = 1; i < 40; ++i) {
    text += "@type A" + std::to_string(i) + " = A" + std::to_string(i + 1) + " | A" +
            std::to_string(i + 1) + "\n";
  }
  text += "@type A40 = {x: int}\n@var v: A1\n#}";
  (void)Offered(text, {"v"});  // returns, whatever it offers
  EXPECT_EQ(Offered(text, {"v"}).size(), Offered(text, {"v"}).size());
  // The same pattern at a small size must still give its full result, with the key shared by both
  // members listed once.
  EXPECT_EQ(Offered("{# @type A3 = {x: int}\n@type A2 = A3 | A3\n@var v: A2 #}", {"v"}),
            (S{"x:int:shape key"}));
}

}  // namespace
}  // namespace phpq::templates
