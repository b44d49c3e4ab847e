/*
 * Checks how ParseTypeExpr turns the text of a type into a TypeExpr, whose Kind tells which of the
 * other fields are filled. Parts of a compound type are kept as text, so a nested type is only
 * taken apart when its text is parsed in turn. Source holds the trimmed input even where parsing
 * stopped early. Malformed text gives whatever could be read up to that point rather than an
 * error.
 */
#include "templates/type_expr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phpq::templates {
namespace {

using Texts = std::vector<std::string>;

// Plain pairs keep the order of the entries and can be compared with a literal list.
std::vector<std::pair<std::string, std::string>> EntriesOf(const TypeExpr& e) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ShapeEntry& s : e.Entries) out.emplace_back(s.Key, s.Value);
  return out;
}
using Entries = std::vector<std::pair<std::string, std::string>>;

// Blank text has no kind of its own: it is a name whose Name is empty.
TEST(TypeExprTest, Blank) {
  for (std::string_view text : {"", "  \t\n"}) {
    const TypeExpr e = ParseTypeExpr(text);
    EXPECT_EQ(e.Kind, TypeExprKind::kName);
    EXPECT_EQ(e.Name, "");
    EXPECT_EQ(e.Source, "");
    EXPECT_TRUE(e.Entries.empty());
  }
}

// Only the first word is the type. The words after it survive in Source, while TypeExprText leaves
// them out.
TEST(TypeExprTest, NameFollowedByWords) {
  const TypeExpr e = ParseTypeExpr("  User with extras ");
  EXPECT_EQ(e.Kind, TypeExprKind::kName);
  EXPECT_EQ(e.Name, "User");
  EXPECT_EQ(e.Source, "User with extras");
  EXPECT_EQ(TypeExprText(e), "User");
}

TEST(TypeExprTest, NestedGenericKeepsTheInnerComma) {
  // Only commas outside nested angle brackets separate arguments, so the one in "Pair<A, B>" stays
  // inside the second argument.
  const TypeExpr e = ParseTypeExpr("Map<string, List<Pair<A, B>>>");
  EXPECT_EQ(e.Kind, TypeExprKind::kGeneric);
  EXPECT_EQ(e.Name, "Map");
  EXPECT_EQ(e.Args, (Texts{"string", "List<Pair<A, B>>"}));
  EXPECT_EQ(ParseTypeExpr("Box<>").Args, Texts{});
  // Empty arguments are dropped, so the positions of later ones shift: "b" is second, not third.
  EXPECT_EQ(ParseTypeExpr("Box<a, ,b").Args, (Texts{"a", "b"}));
}

TEST(TypeExprTest, Shapes) {
  TypeExpr e = ParseTypeExpr("{'name': string, \"age\": int, list: {a: b}}");
  EXPECT_EQ(e.Kind, TypeExprKind::kShape);
  EXPECT_EQ(EntriesOf(e), (Entries{{"name", "string"}, {"age", "int"}, {"list", "{a: b}"}}));
  // Unclosed: every entry read is kept.
  e = ParseTypeExpr("{a: int, b: list<string, int>");
  EXPECT_EQ(e.Kind, TypeExprKind::kShape);
  EXPECT_EQ(EntriesOf(e), (Entries{{"a", "int"}, {"b", "list<string, int>"}}));
  EXPECT_EQ(e.Source, "{a: int, b: list<string, int>");
  // Empty entries dropped, a colon without a key kept.
  e = ParseTypeExpr("{a, , : int,}");
  // An entry without a colon is stored as a value with an empty key, so "a" and ": int" come out
  // in the same form.
  EXPECT_EQ(EntriesOf(e), (Entries{{"", "a"}, {"", "int"}}));
  e = ParseTypeExpr("{'x': }");
  EXPECT_EQ(EntriesOf(e), (Entries{{"x", ""}}));
  e = ParseTypeExpr("{c: Foo::class}");
  // The key ends at the first colon; the later "::" belongs to the value.
  EXPECT_EQ(EntriesOf(e), (Entries{{"c", "Foo::class"}}));
}

TEST(TypeExprTest, Unions) {
  TypeExpr e = ParseTypeExpr("List<int> | Name | {a: b}");
  EXPECT_EQ(e.Kind, TypeExprKind::kUnion);
  // A generic member is reduced to its name, "List", while a shape member keeps its full text.
  EXPECT_EQ(e.Union, (Texts{"List", "Name", "{a: b}"}));
  // The first operator decides the kind, and reading ends at a different one, so "| C" is found
  // only in Source.
  e = ParseTypeExpr("A & B | C");
  EXPECT_EQ(e.Kind, TypeExprKind::kIntersection);
  EXPECT_EQ(e.Intersection, (Texts{"A", "B"}));
  EXPECT_EQ(e.Source, "A & B | C");
}

// Elem is set only for a single entry without a key. Several entries, or a keyed one, go to
// Entries and leave Elem empty.
TEST(TypeExprTest, Lists) {
  TypeExpr e = ParseTypeExpr("[User]");
  EXPECT_EQ(e.Kind, TypeExprKind::kList);
  EXPECT_EQ(e.Elem, "User");
  e = ParseTypeExpr("[User, Admin]");
  EXPECT_EQ(e.Elem, "");
  EXPECT_EQ(e.Entries.size(), 2u);
  e = ParseTypeExpr("[id: int]");
  EXPECT_EQ(e.Elem, "");
  EXPECT_EQ(EntriesOf(e), (Entries{{"id", "int"}}));
}

TEST(TypeExprTest, Literals) {
  TypeExpr e = ParseTypeExpr("'it\\'s' | x");
  // An escaped quote does not end the literal, and both the quotes and the backslash are kept in
  // the text.
  EXPECT_EQ(e.Union, (Texts{"'it\\'s'", "x"}));
  e = ParseTypeExpr("\"never closed");
  EXPECT_EQ(e.Kind, TypeExprKind::kLiteral);
  EXPECT_EQ(e.Literal, "\"never closed");
  e = ParseTypeExpr("1.2.3");
  EXPECT_EQ(e.Kind, TypeExprKind::kLiteral);
  EXPECT_EQ(e.Literal, "1.2.3");
  // A leading minus does not start a number, so this is a name and not a literal.
  e = ParseTypeExpr("-1");
  EXPECT_EQ(e.Kind, TypeExprKind::kName);
  EXPECT_EQ(e.Name, "-1");
  EXPECT_EQ(TypeExprText(ParseTypeExpr("'a'")), "'a'");
}

// Only a name that begins with a backslash runs on through later ones; otherwise the first
// backslash ends it.
TEST(TypeExprTest, NamespacedNames) {
  EXPECT_EQ(ParseTypeExpr("App\\User").Name, "App");
  EXPECT_EQ(ParseTypeExpr("\\App\\User").Name, "\\App\\User");
}

TEST(TypeExprTest, DeepNestingDoesNotRecurse) {
  // With 100000 open braces, a parser that called itself for each level could overflow the stack.
  const std::string deep(100000, '{');
  const TypeExpr e = ParseTypeExpr(deep);
  EXPECT_EQ(e.Kind, TypeExprKind::kShape);
}

}  // namespace
}  // namespace phpq::templates
