/*
 * Pins how type notation in text becomes type records. Text goes through ParseTypeText, and the
 * result is checked by record kind, by printed form and, for some compound types, by looking into
 * the record. Further tests check that equal texts share one record, that very deep nesting is
 * survived and that random notation, once printed, reads back to the same text. The last test
 * calls the scanners for separators, parentheses and quotes directly.
 */
#include "types/type_text.h"

#include <gtest/gtest.h>

#include "types/type.h"
#include "types/union.h"

namespace phpq::types {
namespace {

// Reads a text and describes the result as kind:text so that a table can pin
// both the record kind and its structure.
std::string Describe(const Type& t) {
  // The kind is needed because the printed form can be ambiguous: ?int[] is the text of a nullable
  // array and also of an array of nullable ints.
  return std::string(KindName(t.Kind())) + ":" + t.TypeString();
}

TEST(ParseTypeTextTest, RulePrecedence) {
  // The order in which operators are tried decides the outer kind. A leading ? wins over | and [],
  // so ?Foo|null is a nullable around a union and ?int[] a nullable around an array. Then & splits
  // before |, so A&B|C is an intersection of A and B|C. Outer parentheses are removed only when
  // they pair with each other, which is why (A)|(B) is still a union. Text that fits no rule ends
  // as a class name, such as callable(int without its closing parenthesis.
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"", "UnknownType:unknown"},
      {" \t\n", "UnknownType:unknown"},
      {"  int  ", "SimpleType:int"},
      {"?int", "NullableType:?int"},
      {"?Foo|null", "NullableType:?Foo|null"},
      {"int|string", "UnionType:int|string"},
      {"int|int", "SimpleType:int"},
      {"Foo&Bar", "IntersectionType:Foo&Bar"},
      {"A&B|C", "IntersectionType:A&B|C"},
      {"(int|string)", "UnionType:int|string"},
      {"(A)|(B)", "UnionType:A|B"},
      {"(A)", "ClassType:A"},
      {"()", "ClassType:()"},
      {"int[]", "ArrayType:int[]"},
      {"(int|string)[]", "ArrayType:(int|string)[]"},
      {"?int[]", "NullableType:?int[]"},
      {"Foo<A, B|C>", "GenericType:Foo<A, B|C>"},
      {"array<int, string>", "GenericType:array<int, string>"},
      {"array<string>", "ArrayType:string[]"},
      {"array<A, B, C>", "ArrayType:C[]"},
      {"ARRAY<A, B>", "GenericType:array<A, B>"},
      {"list<Foo>", "ArrayType:Foo[]"},
      {"non-empty-list<int, Foo>", "ArrayType:int[]"},
      {"Collection<>", "GenericType:Collection<unknown>"},
      {"<int>", "ClassType:<int>"},
      {"array{a: int, b?: string}", "ShapeType:array{a: int, b?: string}"},
      {"ARRAY{a: int}", "ShapeType:array{a: int}"},
      {"array{}", "ShapeType:array{}"},
      {"array{ }", "ShapeType:array{}"},
      {"array{...}", "ShapeType:array{...}"},
      {"array{int, string, ...}", "ShapeType:array{int, string, ...}"},
      {"array{0: int, 1: string}", "ShapeType:array{int, string}"},
      {"array{1: int}", "ShapeType:array{1: int}"},
      {"list{int, string}", "ShapeType:array{int, string}"},
      {"non-empty-list{int}", "ShapeType:array{int}"},
      {"non-empty-array{a: int,}", "ShapeType:array{a: int}"},
      {"array{'a': int, \"b c\": string}", "ShapeType:array{a: int, b c: string}"},
      {"array{'a:b': int}", "ShapeType:array{a: b': int}"},
      {"array{a: array{b: int}}", "ShapeType:array{a: array{b: int}}"},
      {"callable", "CallableType:callable"},
      {"callable(int): void", "CallableType:callable(int):void"},
      {"callable(): void", "CallableType:callable():void"},
      {"callable(int=, string...): int|null", "CallableType:callable(int, string):int|null"},
      {"callable(array{a: int}, callable(int): int): void",
       "CallableType:callable(array{a: int}, callable(int):int):void"},
      {"Closure(int): void", "CallableType:callable(int):void"},
      {"callable(int) x", "ClassType:callable(int) x"},
      {"callable(int", "ClassType:callable(int"},
      {"Closure", "ClassType:Closure"},
      {"closure", "CallableType:callable"},
      {"'foo'", "SimpleType:literal-string"},
      {"\"a\\\"b\"", "SimpleType:literal-string"},
      {"'a'b'", "ClassType:'a'b'"},
      {"'a'|'b'", "SimpleType:literal-string"},
      {"numeric-string", "ClassType:numeric-string"},
      {"\\Foo", "ClassType:\\Foo"},
      {"INTEGER", "SimpleType:int"},
      {"Boolean", "SimpleType:bool"},
      {"double", "SimpleType:float"},
      {"real", "SimpleType:float"},
      {"True", "SimpleType:true"},
      {"NULL", "SimpleType:null"},
      {"array", "ArrayType:array"},
      {"object", "ClassType:object"},
      {"Unknown", "UnknownType:unknown"},
      {"self", "ClassType:self"},
      {"static", "ClassType:static"},
      {"$this", "ClassType:$this"},
      {"int<0, max>", "GenericType:int<0, max>"},
      {"true|false", "SimpleType:bool"},
  };
  // Argument counts matter as well: array with two arguments stays a generic, with one or three it
  // becomes an array of the last one, while non-empty-list<int, Foo> takes the first. Unions are
  // reduced on reading, so int|int gives int and true|false gives bool.
  for (const auto& c : cases) {
    EXPECT_EQ(Describe(ParseTypeText(c.in)), c.want) << "input: " << c.in;
  }
}

TEST(ParseTypeTextTest, StructureOfCompoundResults) {
  const Type g = ParseTypeText("Foo<A, B|C>");
  const auto* gen = g.As<GenericType>();
  ASSERT_NE(gen, nullptr);
  ASSERT_EQ(gen->args.size(), 2u);
  EXPECT_TRUE(gen->args[1].Is(TypeKind::kUnion));
  EXPECT_EQ(gen->cached_text, "");
  EXPECT_EQ(gen->cached_hash, GenericHash(gen->base, gen->args));

  const Type n = ParseTypeText("?Foo|null");
  EXPECT_TRUE(n.As<NullableType>()->inner.Is(TypeKind::kUnion));

  const Type s = ParseTypeText("array{a?: int, ...}");
  const auto* shape = s.As<ShapeType>();
  // The ... sets the unsealed flag and is not a field, and the ? after the name goes to the
  // optional flag and not into the key.
  ASSERT_EQ(shape->fields.size(), 1u);
  EXPECT_EQ(shape->fields[0].key, "a");
  EXPECT_TRUE(shape->fields[0].optional);
  EXPECT_TRUE(shape->unsealed);

  const Type p = ParseTypeText("array{int, b: string, float}");
  // A field without a key gets its position as key, counting named fields too: float is third, so
  // its key is 2. Because the key equals the position, printing leaves it out again.
  EXPECT_EQ(p.As<ShapeType>()->fields[2].key, "2");
  EXPECT_EQ(p.TypeString(), "array{int, b: string, float}");

  // Intersections are not flattened and keep duplicates.
  EXPECT_EQ(ParseTypeText("A&A").As<IntersectionType>()->types.size(), 2u);
}

TEST(ParseTypeTextTest, GenericFromTheCacheMatchesTheReader) {
  // The cache reader builds generics with no cached text and hash 0.
  const Type read = ParseTypeText("Map<int, Foo|null>");
  const auto* g = read.As<GenericType>();
  ASSERT_NE(g, nullptr);
  // A stored hash of 0 means none is set, so Hash must work it out from base and arguments and
  // reach the value the reader stored.
  const Type stored = MakeGenericTypeRaw(g->base, g->args, "", 0);
  EXPECT_EQ(stored.Hash(), read.Hash());
  EXPECT_EQ(stored.TypeString(), read.TypeString());
  EXPECT_TRUE(TypeEqual(stored, read));
}

TEST(ParseTypeTextTest, CachedAndShared) {
  const Type a = ParseTypeText("Some\\Cached<Type>");
  EXPECT_TRUE(a.SameRecord(ParseTypeText("  Some\\Cached<Type>\n")));
  EXPECT_TRUE(ParseTypeText("int").SameRecord(IntType()));
  EXPECT_TRUE(ParseTypeText("mixed").SameRecord(MixedType()));
}

TEST(ParseTypeTextTest, HostileInputDoesNotExhaustTheStack) {
  // Reading with one stack frame per level could overflow at these depths. The checks look only at
  // the outer kind, or for the parentheses just that a type came back, so they do not fix how the
  // inner levels are read.
  const std::string deep_nullable(100000, '?');
  EXPECT_TRUE(ParseTypeText(deep_nullable + "int").Is(TypeKind::kNullable));
  const std::string parens = std::string(50000, '(') + "int" + std::string(50000, ')');
  EXPECT_FALSE(ParseTypeText(parens).IsAbsent());
  std::string generic;
  for (int i = 0; i < 20000; ++i) generic += "A<";
  generic += "int" + std::string(20000, '>');
  EXPECT_TRUE(ParseTypeText(generic).Is(TypeKind::kGeneric));
  std::string arrays = "int";
  for (int i = 0; i < 20000; ++i) arrays += "[]";
  EXPECT_TRUE(ParseTypeText(arrays).Is(TypeKind::kArray));
  // A shallow prefix of a deep text still reads the same later.
  EXPECT_EQ(ParseTypeText("??int").TypeString(), "??int");
}

TEST(ParseTypeTextTest, SpaceBeforeTheArgumentsKeepsTheBase) {
  EXPECT_EQ(ParseTypeText("list <A>").TypeString(), ParseTypeText("list<A>").TypeString());
  EXPECT_EQ(ParseTypeText("array <int, A>").TypeString(), "array<int, A>");
  // Printed and read again, the text stays what it was.
  const std::string printed = ParseTypeText("list <A...[]mixed>").TypeString();
  EXPECT_EQ(ParseTypeText(printed).TypeString(), printed);
}

// Whether every ">" closes an earlier "<" and none is left open.
bool AngleBracketsBalance(std::string_view text) {
  int depth = 0;
  for (char c : text) {
    depth += c == '<' ? 1 : c == '>' ? -1 : 0;
    // The final sum alone is not enough: >< adds up to 0 but closes before it opens, reaching -1
    // at the first character.
    if (depth < 0) return false;
  }
  return depth == 0;
}

// Texts made of the notation's own characters, in random order: every one
// reads, prints, hashes, normalises and compares without a fault, and
// printing what was read is idempotent where the angle brackets pair up
// (an unpaired one can move between union members when printed).
TEST(ParseTypeTextTest, RandomNotationNeverFaults) {
  static constexpr std::string_view kPieces[] = {
      "?",     "|",    "&", "(",   ")",     "<",         ">",        "[]", "{",     "}",
      ",",     ":",    "'", "\"",  "\\",    " ",         "...",      "=",  "array", "array{",
      "list{", "list", "A", "int", "mixed", "callable(", "Closure(", "-1", "0",     "\xff"};
  uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat after short cycles, which the remainders taken below
    // would pick up, so only the upper 31 bits are used.
    return seed >> 33;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const size_t n = next() % 24;
    for (size_t k = 0; k < n; ++k) text += kPieces[next() % std::size(kPieces)];
    const Type t = ParseTypeText(text);
    ASSERT_FALSE(t.IsAbsent()) << text;
    const Type back = ParseTypeText(t.TypeString());
    if (AngleBracketsBalance(text) && back.TypeString() != t.TypeString()) {
      ADD_FAILURE() << "text: " << text << "\nprinted: " << t.TypeString()
                    << "\nprinted again: " << back.TypeString();
    }
    (void)TypeEqual(t, back);
    (void)NormalizeType(t).Hash();
    (void)NewUnion(std::vector<Type>{t, back}).TypeString();
  }
}

TEST(TopLevelScanTest, SplitIndexMatch) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(SplitTopLevel("a|b", '|'), (V{"a", "b"}));
  // No separator gives an empty list and not a list of one, so a caller can recognise an unsplit
  // text. A trailing separator does split: a| gives two pieces, the last one empty.
  EXPECT_EQ(SplitTopLevel("a", '|'), V{});
  EXPECT_EQ(SplitTopLevel("a|", '|'), (V{"a", ""}));
  EXPECT_EQ(SplitTopLevel(" a , b<c, d> , (e, f), [g,h], {i, j}", ','),
            (V{"a", "b<c, d>", "(e, f)", "[g,h]", "{i, j}"}));
  EXPECT_EQ(SplitTopLevel("'a|b'|\"c\\\"|d\"|e", '|'), (V{"'a|b'", "\"c\\\"|d\"", "e"}));
  EXPECT_EQ(SplitTopLevel(")a|b", '|'), (V{")a", "b"}));  // depths never go below zero
  EXPECT_EQ(IndexTopLevel("a<b:c>:d", ':'), 6);
  EXPECT_EQ(IndexTopLevel("'a:b'", ':'), 2);  // quotes not recognised
  EXPECT_EQ(IndexTopLevel("abc", ':'), -1);
  // The second argument is the index of the opening parenthesis; the inner pair at 3 and 5 is
  // passed over and 7 returned. In the next case the ) at 3 is quoted and does not count.
  EXPECT_EQ(MatchParen("f(a(b)c)d", 1), 7);
  EXPECT_EQ(MatchParen("f(')'x)", 1), 6);
  EXPECT_EQ(MatchParen("f(a", 1), -1);
  EXPECT_EQ(MatchParen("", 5), -1);
  EXPECT_TRUE(IsQuotedLiteral("''"));
  EXPECT_TRUE(IsQuotedLiteral("'a\\'b'"));
  EXPECT_FALSE(IsQuotedLiteral("'a'b'"));
  EXPECT_FALSE(IsQuotedLiteral("'a\""));
  EXPECT_FALSE(IsQuotedLiteral("'"));
  EXPECT_FALSE(IsQuotedLiteral("ab"));
}

}  // namespace
}  // namespace phpq::types
