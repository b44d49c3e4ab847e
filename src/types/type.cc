/*
 * Builds the immutable type records and hands them out as handles. The Make functions allocate a
 * record whose count starts at one, and the first handle takes that count over; when the last
 * counting handle goes, the record is deleted as its concrete kind. The predeclared values take
 * another path: each is built on first use, is never deleted, and is reached through a handle that
 * counts nothing.
 */
#include "types/type.h"

#include <array>
#include <memory>
#include <utility>

namespace phpq::types {
namespace {

// Indexed by the value of TypeKind, so the order must follow the enum: kClass is 1 and finds
// "ClassType". A missing entry would still compile and leave an empty name.
constexpr std::array<std::string_view, kTypeKindCount> kKindNames = {
    "SimpleType",       "ClassType",    "ArrayType",    "UnionType",
    "IntersectionType", "NullableType", "CallableType", "UnknownType",
    "TemplateType",     "GenericType",  "ShapeType",
};

// Predeclared values are never destroyed, so references to them stay valid
// during static destruction too. Their handles own nothing: every thread
// copies them all the time, and a shared count would be written by all.
template <typename Record, typename... Args>
const Type& Immortal(Args&&... args) {
  const auto* record = new Record(std::forward<Args>(args)...);
  return *new Type(Type::Unowned(record));
}

const Type& Predeclared(const char* name) { return Immortal<SimpleType>(name); }

// The first handle of a new record of this kind.
template <typename Record, typename... Args>
Type Make(Args&&... args) {
  return Type::Adopt(new Record(std::forward<Args>(args)...));
}

}  // namespace

std::string_view KindName(TypeKind kind) { return kKindNames[static_cast<size_t>(kind)]; }

std::optional<TypeKind> KindFromName(std::string_view name) {
  for (size_t i = 0; i < kKindNames.size(); ++i)
    if (kKindNames[i] == name) return static_cast<TypeKind>(i);
  return std::nullopt;
}

Type Type::Adopt(const TypeRecord* fresh) {
  Type t;
  // No Retain here: a new record already counts one handle, and this is it. A second Adopt of the
  // same record would make two handles share that one count.
  t.bits_ = reinterpret_cast<uintptr_t>(fresh);
  return t;
}

Type Type::Unowned(const TypeRecord* kept) {
  Type t;
  // Null stays unmarked: with the mark, bits_ would be 1 and the handle would no longer pass as
  // absent.
  if (kept != nullptr) t.bits_ = reinterpret_cast<uintptr_t>(kept) | kUnowned;
  return t;
}

// TypeRecord has no virtual destructor, so a record must be deleted as its own kind. That releases
// the handles it holds, which may bring further records here, as with the inner array of int[][].
// A kind without a case would leak.
void Type::Destroy(const TypeRecord* record) noexcept {
  switch (record->kind) {
    case TypeKind::kSimple:
      delete static_cast<const SimpleType*>(record);
      return;
    case TypeKind::kClass:
      delete static_cast<const ClassType*>(record);
      return;
    case TypeKind::kArray:
      delete static_cast<const ArrayType*>(record);
      return;
    case TypeKind::kUnion:
      delete static_cast<const UnionType*>(record);
      return;
    case TypeKind::kIntersection:
      delete static_cast<const IntersectionType*>(record);
      return;
    case TypeKind::kNullable:
      delete static_cast<const NullableType*>(record);
      return;
    case TypeKind::kCallable:
      delete static_cast<const CallableType*>(record);
      return;
    case TypeKind::kUnknown:
      delete static_cast<const UnknownType*>(record);
      return;
    case TypeKind::kTemplate:
      delete static_cast<const TemplateType*>(record);
      return;
    case TypeKind::kGeneric:
      delete static_cast<const GenericType*>(record);
      return;
    case TypeKind::kShape:
      delete static_cast<const ShapeType*>(record);
      return;
  }
}

// Reads the record, so the type must be present; Is checks that first.
TypeKind Type::Kind() const { return Record()->kind; }

Type MakeSimpleType(std::string name) { return Make<SimpleType>(std::move(name)); }
Type MakeClassType(std::string fqcn) { return Make<ClassType>(std::move(fqcn)); }
Type MakeArrayType(Type elem) { return Make<ArrayType>(std::move(elem)); }
Type MakeUnionType(std::vector<Type> types) { return Make<UnionType>(std::move(types)); }
Type MakeIntersectionType(std::vector<Type> types) {
  return Make<IntersectionType>(std::move(types));
}
Type MakeNullableType(Type inner) { return Make<NullableType>(std::move(inner)); }
Type MakeCallableType(std::vector<Type> params, Type ret) {
  return Make<CallableType>(std::move(params), std::move(ret));
}
Type MakeTemplateType(std::string name) { return Make<TemplateType>(std::move(name)); }
Type MakeGenericType(Type base, std::vector<Type> args) {
  // Hashed before the call below, which moves base and args away.
  const uint64_t hash = GenericHash(base, args);
  return MakeGenericTypeRaw(std::move(base), std::move(args), std::string(), hash);
}
Type MakeGenericTypeRaw(Type base, std::vector<Type> args, std::string cached_text,
                        uint64_t cached_hash) {
  return Make<GenericType>(std::move(base), std::move(args), std::move(cached_text), cached_hash);
}
Type MakeShapeType(std::vector<ShapeField> fields, bool unsealed) {
  return Make<ShapeType>(std::move(fields), unsealed);
}

// Built on the first call. The language runs this initialisation once even when threads race, and
// it also works from other static initialisers. The functions below follow the same pattern.
const Type& IntType() {
  static const Type& t = Predeclared("int");
  return t;
}
const Type& FloatType() {
  static const Type& t = Predeclared("float");
  return t;
}
const Type& StringType() {
  static const Type& t = Predeclared("string");
  return t;
}
const Type& BoolType() {
  static const Type& t = Predeclared("bool");
  return t;
}
const Type& NullType() {
  static const Type& t = Predeclared("null");
  return t;
}
const Type& TrueType() {
  static const Type& t = Predeclared("true");
  return t;
}
const Type& FalseType() {
  static const Type& t = Predeclared("false");
  return t;
}
const Type& VoidType() {
  static const Type& t = Predeclared("void");
  return t;
}
const Type& NeverType() {
  static const Type& t = Predeclared("never");
  return t;
}
const Type& MixedType() {
  static const Type& t = Predeclared("mixed");
  return t;
}
const Type& IterableType() {
  static const Type& t = Predeclared("iterable");
  return t;
}
const Type& NumericStringType() {
  static const Type& t = Predeclared("numeric-string");
  return t;
}
const Type& UnknownValue() {
  static const Type& t = Immortal<UnknownType>();
  return t;
}
// MakeArrayType(Type()) gives an equal type in another record, so test for an absent elem rather
// than for this handle.
const Type& UntypedArray() {
  static const Type& t = Immortal<ArrayType>(Type());
  return t;
}

// Compares the name, not the record. An absent type or another kind gives false, so a ClassType
// named "mixed" does not match.
bool IsSimple(const Type& t, std::string_view name) {
  const auto* s = t.As<SimpleType>();
  return s != nullptr && s->name == name;
}

}  // namespace phpq::types
