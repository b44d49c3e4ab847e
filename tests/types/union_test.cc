/*
 * Checks the rules that merge, compare and simplify types. NewUnion flattens and reduces a list of
 * types, TypeEqual compares structure, and NormalizeType removes the leading backslash from class
 * names and rebuilds what contains them, except in shapes. MakeUnionType keeps its members as
 * given, duplicates included, so the tests use it for inputs that NewUnion would reduce. Different
 * types can share a hash, so one test forces such a clash.
 */
#include "types/union.h"

#include <gtest/gtest.h>

#include "types/type.h"
#include "types/type_text.h"

namespace phpq::types {
namespace {

Type C(const char* name) { return MakeClassType(name); }

TEST(NewUnionTest, Table) {
  const Type arr_int = MakeArrayType(IntType());
  const Type arr_str = MakeArrayType(StringType());
  // Members keep the order of their first appearance, but arrays merge into one that moves to the
  // end, and true with false becomes a bool placed behind string. Absent types are dropped, never
  // goes when something else is left, and unknown goes beside mixed but stays beside int. For
  // int[], int and int[][] the elements int and int[] are joined, giving int|(int|int[])[].
  const struct {
    std::vector<Type> in;
    const char* want;
  } cases[] = {
      {{}, "unknown"},
      {{Type(), Type()}, "unknown"},
      {{IntType(), IntType()}, "int"},
      {{IntType(), MakeUnionType({StringType(), IntType()})}, "int|string"},
      {{MakeUnionType({C("A"), MakeUnionType({C("B"), C("A")})}), C("C")}, "A|B|C"},
      {{TrueType(), FalseType()}, "bool"},
      {{TrueType(), StringType(), FalseType()}, "string|bool"},
      {{FalseType(), BoolType(), TrueType()}, "bool"},
      {{TrueType(), IntType()}, "true|int"},
      {{NeverType()}, "never"},
      {{NeverType(), IntType()}, "int"},
      {{MixedType(), UnknownValue(), IntType()}, "mixed|int"},
      {{UnknownValue(), IntType()}, "unknown|int"},
      {{arr_int, arr_str}, "(int|string)[]"},
      {{arr_int, UntypedArray(), StringType()}, "string|array"},
      {{IntType(), arr_str}, "int|string[]"},
      {{arr_str, IntType()}, "int|string[]"},
      {{arr_int, arr_int, MakeArrayType(C("A")), NullType()}, "null|(int|A)[]"},
      {{arr_int, IntType(), MakeArrayType(MakeArrayType(IntType()))}, "int|(int|int[])[]"},
      {{MakeSimpleType("int"), IntType()}, "int"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NewUnion(c.in).TypeString(), c.want);
  }
}

TEST(NewUnionTest, ConfirmsEqualHashesStructurally) {
  // A&A and B&B both hash as the empty intersection; neither may be lost.
  const Type aa = MakeIntersectionType({C("A"), C("A")});
  const Type bb = MakeIntersectionType({C("B"), C("B")});
  // Equal members cancel in the hash, so both come out alike. The assertion guards that clash;
  // without it the test would no longer show that structure decides.
  ASSERT_EQ(aa.Hash(), bb.Hash());
  const Type u = NewUnion(std::vector<Type>{aa, bb});
  EXPECT_EQ(u.TypeString(), "A&A|B&B");
  EXPECT_EQ(NewUnion(std::vector<Type>{aa, MakeIntersectionType({C("A"), C("A")})}).TypeString(),
            "A&A");
}

TEST(NewUnionTest, LargeUnionsDeduplicate) {
  // The second round adds new records with the same names, 400 members in all, so duplicates must
  // be found by content. C199 at index 199 fits an order set by first appearance.
  std::vector<Type> in;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 200; ++i)
      in.push_back(MakeClassType(std::string("C").append(std::to_string(i))));
  const Type u = NewUnion(in);
  ASSERT_TRUE(u.Is(TypeKind::kUnion));
  EXPECT_EQ(u.As<UnionType>()->types.size(), 200u);
  EXPECT_EQ(u.As<UnionType>()->types[199].TypeString(), "C199");
}

TEST(TypeEqualTest, Table) {
  const auto P = ParseTypeText;
  // Union members pair off in any order, and each can be used once: with A, A, B against A, B, B
  // the second A finds no partner. Shape fields and generic arguments must match in order. Two
  // absent types on their own are not equal, yet as callable parameters they are.
  const struct {
    Type a, b;
    bool want;
  } cases[] = {
      {P("int|string"), P("string|int"), true},
      {MakeUnionType({IntType(), IntType()}), P("int|string"), false},
      {Type(), Type(), false},
      {Type(), IntType(), false},
      {IntType(), Type(), false},
      {P("Foo"), P("foo"), false},
      {P("int"), MakeClassType("int"), false},
      {UnknownValue(), MakeSimpleType("unknown"), false},
      {P("A&B"), P("B&A"), true},
      {P("array<int, string>"), P("array<int, string>"), true},
      {P("array<int, string>"), P("array<string, int>"), false},
      {P("array{a: int, b?: string}"), P("array{'a': int, \"b\"?: string}"), true},
      {P("array{a: int, b?: string}"), P("array{a: int, b: string}"), false},
      {P("array{a: int}"), P("array{a: int, ...}"), false},
      {P("array{b: int, a: int}"), P("array{a: int, b: int}"), false},
      {P("callable(int): void"), P("callable(int):void"), true},
      {P("callable(int)"), P("callable(int): void"), false},
      {MakeCallableType({Type()}, Type()), MakeCallableType({Type()}, Type()), true},
      {MakeCallableType({Type()}, Type()), P("callable(unknown)"), false},
      {UntypedArray(), MakeArrayType(Type()), true},
      {UntypedArray(), MakeArrayType(MixedType()), false},
      {P("?int"), P("?int"), true},
      {MakeUnionType({C("A"), C("A"), C("B")}), MakeUnionType({C("A"), C("B"), C("B")}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TypeEqual(c.a, c.b), c.want) << c.a.TypeString() << " vs " << c.b.TypeString();
  }
}

TEST(TypeEqualTest, ManyMembersUseTheLargeTakenArea) {
  std::vector<Type> a, b;
  for (int i = 0; i < 40; ++i) {
    a.push_back(MakeClassType(std::string("C").append(std::to_string(i))));
    // Inserting at the front makes b run from C39 down to C0, so partners sit at differing
    // positions. Replacing b[0] later leaves C39 in a without a partner.
    b.insert(b.begin(), MakeClassType(std::string("C").append(std::to_string(i))));
  }
  EXPECT_TRUE(TypeEqual(MakeUnionType(a), MakeUnionType(b)));
  b[0] = MakeClassType("other");
  EXPECT_FALSE(TypeEqual(MakeUnionType(a), MakeUnionType(b)));
}

TEST(NormalizeTypeTest, Table) {
  // Union members are reduced again once the backslash is gone, so \Foo and Foo become one, while
  // the intersection keeps both. A callable's absent parameter becomes unknown, but its absent
  // return type stays absent. Shape fields keep their backslash.
  const struct {
    Type in;
    const char* want;
    TypeKind kind;
  } cases[] = {
      {Type(), "unknown", TypeKind::kUnknown},
      {MakeClassType("\\int"), "int", TypeKind::kSimple},
      {MakeClassType("\\Foo\\Bar"), "Foo\\Bar", TypeKind::kClass},
      {MakeClassType("Foo"), "Foo", TypeKind::kClass},
      {MakeNullableType(MakeClassType("\\Foo")), "?Foo", TypeKind::kNullable},
      {MakeUnionType({MakeClassType("\\Foo"), MakeClassType("Foo"), TrueType(), FalseType()}),
       "Foo|bool", TypeKind::kUnion},
      {MakeIntersectionType({MakeClassType("\\A"), MakeClassType("A")}), "A&A",
       TypeKind::kIntersection},
      {MakeArrayType(MakeClassType("\\int")), "int[]", TypeKind::kArray},
      {MakeArrayType(Type()), "array", TypeKind::kArray},
      {MakeCallableType({Type(), MakeClassType("\\A")}, Type()), "callable(unknown, A)",
       TypeKind::kCallable},
      {MakeCallableType({}, MakeClassType("\\A")), "callable():A", TypeKind::kCallable},
      {MakeShapeType({{"a", MakeClassType("\\A"), false}}, false), "array{a: \\A}",
       TypeKind::kShape},
  };
  for (const auto& c : cases) {
    const Type n = NormalizeType(c.in);
    EXPECT_EQ(n.TypeString(), c.want);
    EXPECT_EQ(n.Kind(), c.kind) << c.want;
  }
  // An untyped callable parameter becomes unknown, so hash and text change.
  const Type cb = MakeCallableType({Type()}, Type());
  EXPECT_NE(NormalizeType(cb).Hash(), cb.Hash());
  // Generic: rebuilt with the generic hash and no cached text.
  const Type g = MakeGenericTypeRaw(MakeClassType("\\G"), {MakeClassType("\\int")}, "stale", 99);
  const Type ng = NormalizeType(g);
  EXPECT_EQ(ng.TypeString(), "G<int>");
  EXPECT_EQ(ng.As<GenericType>()->cached_text, "");
  EXPECT_EQ(ng.Hash(), GenericHash(MakeClassType("G"), {IntType()}));
  // Shapes and simple types come back as the very same record.
  const Type shape = MakeShapeType({}, true);
  EXPECT_TRUE(NormalizeType(shape).SameRecord(shape));
}

}  // namespace
}  // namespace phpq::types
