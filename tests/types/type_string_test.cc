/*
 * Pins how type records print, how their handles manage lifetime and how they hash. The tests
 * build types through the Make functions, not from text, and compare TypeString with literal
 * output and Hash with values worked out from steps of the form (h ^ x) * kP. The exact numbers
 * matter because a compound type folds in the hashes of the types inside it, so a change to one
 * step spreads to the types built on it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "types/text_builder.h"
#include "types/type.h"
#include "types/union.h"

namespace phpq::types {
namespace {

constexpr uint64_t kP = 0x100000001b3ULL;

Type C(const char* name) { return MakeClassType(name); }

TEST(TypeStringTest, Table) {
  const Type int_or_string = MakeUnionType({IntType(), StringType()});
  // An array element gets parentheses when it holds a union or intersection. A union element with
  // mixed or unknown in it, also below a nullable or an intersection, turns the whole text into
  // array, while a plain mixed element gives mixed[]. A shape key is left out when the field is
  // required and the key's number equals its position: 0 at position 0 is dropped, 1 at position 0
  // stays, and -0 and +1 count as 0 and 1.
  const struct {
    Type t;
    const char* want;
  } cases[] = {
      {IntType(), "int"},
      {C("\\Foo\\Bar"), "\\Foo\\Bar"},
      {MakeTemplateType("T"), "T"},
      {UnknownValue(), "unknown"},
      {MakeNullableType(IntType()), "?int"},
      {MakeNullableType(int_or_string), "?int|string"},
      {MakeUnionType({}), ""},
      {MakeUnionType({C("A")}), "A"},
      {MakeUnionType({C("A"), MakeIntersectionType({C("B"), C("C")})}), "A|B&C"},
      {MakeGenericType(C("Foo"), {}), "Foo<>"},
      {MakeGenericType(C("Map"), {IntType(), C("Foo")}), "Map<int, Foo>"},
      {MakeGenericType(C("G"), {C("A"), C("B"), C("C"), C("D")}), "G<A, B, C, D>"},
      {MakeGenericTypeRaw(C("Foo"), {IntType()}, "Shown<As>", 0), "Shown<As>"},
      {UntypedArray(), "array"},
      {MakeArrayType(IntType()), "int[]"},
      {MakeArrayType(int_or_string), "(int|string)[]"},
      {MakeArrayType(MakeNullableType(int_or_string)), "(?int|string)[]"},
      {MakeArrayType(MakeNullableType(IntType())), "?int[]"},
      {MakeArrayType(MakeIntersectionType({C("A"), C("B")})), "(A&B)[]"},
      {MakeArrayType(MakeUnionType({IntType(), MixedType()})), "array"},
      {MakeArrayType(MakeUnionType({IntType(), UnknownValue()})), "array"},
      {MakeArrayType(MakeNullableType(MakeUnionType({C("A"), MixedType()}))), "array"},
      {MakeArrayType(MakeIntersectionType({C("A"), MakeUnionType({C("B"), MixedType()})})),
       "array"},
      {MakeArrayType(MixedType()), "mixed[]"},
      {MakeArrayType(UnknownValue()), "unknown[]"},
      {MakeArrayType(MakeGenericType(C("Collection"), {C("Foo")})), "Collection<Foo>"},
      {MakeArrayType(MakeArrayType(IntType())), "int[][]"},
      {MakeCallableType({}, Type()), "callable"},
      {MakeCallableType({}, VoidType()), "callable():void"},
      {MakeCallableType({IntType(), Type()}, Type()), "callable(int, unknown)"},
      {MakeCallableType({IntType()}, MakeUnionType({IntType(), NullType()})),
       "callable(int):int|null"},
      {MakeShapeType({}, false), "array{}"},
      {MakeShapeType({}, true), "array{...}"},
      {MakeShapeType({{"0", IntType(), false}, {"1", StringType(), false}}, false),
       "array{int, string}"},
      {MakeShapeType({{"0", IntType(), true}}, false), "array{0?: int}"},
      {MakeShapeType({{"1", IntType(), false}}, false), "array{1: int}"},
      {MakeShapeType({{"-0", IntType(), false}, {"+1", IntType(), false}}, false),
       "array{int, int}"},
      {MakeShapeType({{"a", IntType(), false}, {"b", StringType(), true}}, true),
       "array{a: int, b?: string, ...}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.t.TypeString(), c.want);
    TextBuilder b;
    // The prefix shows that the builder form appends and leaves alone what is already there.
    b.WriteString(">");
    c.t.TypeStringBuilder(b);
    EXPECT_EQ(b.String(), std::string(">") + c.want);
  }
  EXPECT_EQ(Type().TypeString(), "");
}

TEST(TypeStringTest, ExpandedShape) {
  EXPECT_EQ(ExpandedTypeString(*MakeShapeType({}, false).As<ShapeType>()), "array{}");
  const Type s = MakeShapeType({{"0", IntType(), false}, {"b", StringType(), true}}, true);
  EXPECT_EQ(ExpandedTypeString(*s.As<ShapeType>()),
            "array{\n    int,\n    b?: string,\n    ...\n}");
}

// The predeclared values are present, one record each, whatever copies of
// them come and go.
TEST(TypeTest, PredeclaredValuesStayOneRecord) {
  const TypeRecord* unknown = UnknownValue().Record();
  {
    std::vector<Type> copies(100, UnknownValue());
    copies.push_back(IntType());
    Type moved = std::move(copies.back());
    EXPECT_TRUE(moved.SameRecord(IntType()));
  }
  EXPECT_FALSE(UnknownValue().IsAbsent());
  EXPECT_EQ(UnknownValue().Record(), unknown);
  EXPECT_EQ(UnknownValue().Kind(), TypeKind::kUnknown);
  EXPECT_EQ(UntypedArray().TypeString(), "array");
  EXPECT_EQ(IntType().TypeString(), "int");
  Type reset = IntType();
  reset = Type();
  EXPECT_TRUE(reset.IsAbsent());
  EXPECT_EQ(IntType().TypeString(), "int");
}

// A built record lives while any counting handle holds it; copies, moves
// and assignments, to itself too, keep the count right (the sanitizer runs
// see a record freed early or never).
TEST(TypeTest, CountedHandlesKeepTheirRecord) {
  Type first = MakeClassType("Foo\\Bar");
  const TypeRecord* record = first.Record();
  EXPECT_FALSE(first.IsPermanent());
  std::vector<Type> copies(50, first);
  Type moved = std::move(first);
  EXPECT_TRUE(first.IsAbsent());
  const Type& alias = moved;
  // alias names the same handle, so this is a copy onto itself and the next line a move onto
  // itself. Neither may upset the count or leave the handle absent.
  moved = alias;
  moved = std::move(moved);
  copies.front() = copies.back();
  copies.resize(1);
  EXPECT_EQ(moved.Record(), record);
  EXPECT_EQ(moved.TypeString(), "Foo\\Bar");
  // The union holds its own reference to the class record. Once moved is overwritten and copies is
  // cleared, that member is the only counting handle left on it, and the text must still read
  // Foo\Bar.
  Type other = MakeUnionType({moved, IntType()});
  moved = other;
  EXPECT_EQ(copies.front().Record(), record);
  copies.clear();
  EXPECT_EQ(moved.TypeString(), "Foo\\Bar|int");

  // Unowned wraps the raw pointer without counting, so other must outlive this handle. IsPermanent
  // is true for it even though the record is a built union.
  const Type unowned = Type::Unowned(other.Record());
  EXPECT_TRUE(unowned.IsPermanent());
  EXPECT_TRUE(Type(unowned).SameRecord(other));
  EXPECT_TRUE(Type::Unowned(nullptr).IsAbsent());
  EXPECT_TRUE(IntType().IsPermanent());
}

TEST(TypeHashTest, FixedValues) {
  auto fnv = [](std::string_view s) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : s) h = (h ^ c) * kP;
    return h;
  };
  EXPECT_EQ(FnvHash("int"), fnv("int"));
  EXPECT_EQ(MakeCallableType({}, Type()).Hash(), 7u);
  EXPECT_EQ(UnknownValue().Hash(), 8u);
  // An absent element hashes as 0, so this is (0 ^ 3) * kP, three times 0x100000001b3.
  EXPECT_EQ(UntypedArray().Hash(), 0x30000000519u);
  EXPECT_EQ(IntType().Hash(), (fnv("int") ^ 1) * kP);
  EXPECT_EQ(C("Foo").Hash(), (fnv("Foo") ^ 2) * kP);
  EXPECT_NE(C("Foo").Hash(), C("foo").Hash());
  EXPECT_EQ(MakeTemplateType("T").Hash(), (fnv("T") ^ 9) * kP);
  EXPECT_EQ(MakeArrayType(IntType()).Hash(), (IntType().Hash() ^ 3) * kP);
  EXPECT_EQ(MakeNullableType(IntType()).Hash(), (IntType().Hash() ^ 6) * kP);
  // Callable: an absent parameter still advances the hash.
  const uint64_t c = ((7 ^ IntType().Hash()) * kP) * kP;
  // Xor with 0 changes nothing, so the absent second parameter adds just a multiplication by kP.
  // An absent return type adds no step at all, while void adds one.
  EXPECT_EQ(MakeCallableType({IntType(), Type()}, Type()).Hash(), c);
  EXPECT_EQ(MakeCallableType({IntType(), Type()}, VoidType()).Hash(), (c ^ VoidType().Hash()) * kP);
  // Shape fields: keys, optional flags and the unsealed flag all count.
  const uint64_t f = (IntType().Hash() ^ fnv("a")) * kP;
  EXPECT_EQ(MakeShapeType({{"a", IntType(), false}}, false).Hash(), (11 ^ f) * kP);
  // An optional field goes through one more step with 1, and an unsealed shape through one more
  // with 3, so both flags change the result.
  EXPECT_EQ(MakeShapeType({{"a", IntType(), true}}, true).Hash(),
            (((11 ^ ((f ^ 1) * kP)) * kP) ^ 3) * kP);
  // Generic: cached hash when set, else the generic hash.
  const Type g = MakeGenericType(C("G"), {IntType()});
  const uint64_t gh = (((C("G").Hash() ^ 10) * kP) ^ IntType().Hash()) * kP;
  EXPECT_EQ(g.Hash(), gh);
  EXPECT_EQ(g.As<GenericType>()->cached_hash, gh);
  EXPECT_EQ(MakeGenericTypeRaw(C("G"), {IntType()}, "", 0).Hash(), gh);
  // A nonzero stored hash is returned as it stands, here 12345 in place of gh, so whoever builds a
  // raw generic must pass 0 or the matching value.
  EXPECT_EQ(MakeGenericTypeRaw(C("G"), {IntType()}, "", 12345).Hash(), 12345u);
  EXPECT_EQ(Type().Hash(), 0u);
}

TEST(TypeHashTest, UnionsAreOrderIndependent) {
  const Type ab = MakeUnionType({C("A"), C("B"), IntType()});
  const Type ba = MakeUnionType({IntType(), C("B"), C("A")});
  EXPECT_EQ(ab.Hash(), ba.Hash());
  EXPECT_NE(ab.Hash(), MakeIntersectionType({C("A"), C("B"), IntType()}).Hash());
  // Equal members cancel.
  EXPECT_EQ(MakeUnionType({C("A"), C("A")}).Hash(), MakeUnionType({}).Hash());
  // With nothing folded in, the start is 0 and (0 ^ 4) * kP follows. Since a pair of equal members
  // gives this same number, equal hashes do not prove equal types.
  EXPECT_EQ(MakeUnionType({}).Hash(), 4 * kP);
}

TEST(TypeRecordTest, KindsAndPredeclared) {
  EXPECT_EQ(KindName(TypeKind::kSimple), "SimpleType");
  EXPECT_EQ(KindName(TypeKind::kShape), "ShapeType");
  EXPECT_EQ(KindFromName("GenericType"), TypeKind::kGeneric);
  EXPECT_EQ(KindFromName("Nope"), std::nullopt);
  EXPECT_TRUE(IsSimple(MakeSimpleType("mixed"), "mixed"));
  EXPECT_TRUE(TypeEqual(MakeSimpleType("mixed"), MixedType()));
  EXPECT_TRUE(IntType().SameRecord(IntType()));
  EXPECT_FALSE(UnknownValue().IsAbsent());
  EXPECT_TRUE(Type().IsAbsent());
  EXPECT_EQ(NumericStringType().TypeString(), "numeric-string");
  // An absent element is what marks the untyped array and sets it apart from an array of mixed.
  EXPECT_EQ(UntypedArray().As<ArrayType>()->elem.IsAbsent(), true);
  EXPECT_EQ(IntType().As<ClassType>(), nullptr);
}

}  // namespace
}  // namespace phpq::types
