// The arithmetic rules of binary operators and compound assignments.
#include "ast/nodes.h"
#include "infer/infer_context.h"
#include "types/union.h"

namespace phpq::infer {
namespace {

// Simple-type names of the integer group and the float name.
constexpr std::string_view kIntegerGroup[] = {"int", "integer", "positive-int"};
constexpr std::string_view kFloatName = "float";

bool IsIntegerGroup(const Type& t) {
  const auto* s = t.As<types::SimpleType>();
  if (s == nullptr) return false;
  for (std::string_view n : kIntegerGroup)
    if (s->name == n) return true;
  return false;
}

bool IsFloat(const Type& t) {
  const auto* s = t.As<types::SimpleType>();
  return s != nullptr && s->name == kFloatName;
}

}  // namespace

Type IntOrFloat() {
  // Built once, on the first call, and never deleted, so the shared union stays usable even while
  // other statics are being torn down.
  static const Type* both = [] {
    const Type members[] = {types::IntType(), types::FloatType()};
    return new Type(types::NewUnion(members));
  }();
  return *both;
}

// Strips what arithmetic does not care about: nullable and generic wrappers, then mixed and
// unknown members of a union. So ?int becomes int, and int|mixed becomes int as well.
Type NumericNormalForm(const Type& type) {
  if (type.IsAbsent()) return type;
  if (const auto* n = type.As<types::NullableType>()) return NumericNormalForm(n->inner);
  if (const auto* g = type.As<types::GenericType>()) return NumericNormalForm(g->base);
  const auto* u = type.As<types::UnionType>();
  if (u == nullptr) return type;
  std::vector<Type> rest;
  for (const Type& m : u->types)
    if (!types::IsSimple(m, "mixed") && !m.Is(types::TypeKind::kUnknown)) rest.push_back(m);
  // A union of nothing but mixed and unknown members has no better reading, so it comes back as it
  // was.
  if (rest.empty()) return type;
  if (rest.size() == 1) return NumericNormalForm(rest[0]);
  bool all_int = true;
  bool any_float = false;
  for (const Type& m : rest) {
    const Type n = NumericNormalForm(m);
    all_int = all_int && IsIntegerGroup(n);
    any_float = any_float || IsFloat(n);
  }
  // The integer test comes first and needs every member: positive-int|int gives int. One float
  // member is enough for float, so int|float gives float, while int|string stays a union.
  if (all_int) return types::IntType();
  if (any_float) return types::FloatType();
  return types::NewUnion(rest);
}

// Looks through wrappers and into each member, so one array among several alternatives is enough.
bool ContainsArrayType(const Type& type) {
  if (type.IsAbsent()) return false;
  switch (type.Kind()) {
    case types::TypeKind::kArray:
      return true;
    case types::TypeKind::kNullable:
      return ContainsArrayType(type.As<types::NullableType>()->inner);
    case types::TypeKind::kGeneric:
      return ContainsArrayType(type.As<types::GenericType>()->base);
    case types::TypeKind::kUnion:
      for (const Type& m : type.As<types::UnionType>()->types)
        if (ContainsArrayType(m)) return true;
      return false;
    case types::TypeKind::kIntersection:
      for (const Type& m : type.As<types::IntersectionType>()->types)
        if (ContainsArrayType(m)) return true;
      return false;
    default:
      return false;
  }
}

Type ArithmeticResultType(ast::NodeType kind, const Type& left, const Type& right) {
  using ast::NodeType;
  // PHP turns both operands of % into integers.
  if (kind == NodeType::ExprBinaryMod) return types::IntType();
  const Type l = NumericNormalForm(left);
  const Type r = NumericNormalForm(right);
  // Tested before the numeric rules because + on arrays is PHP's array union; no other operator
  // here yields an array.
  if (kind == NodeType::ExprBinaryPlus && (ContainsArrayType(l) || ContainsArrayType(r)))
    return types::UntypedArray();
  const bool il = IsIntegerGroup(l), ir = IsIntegerGroup(r);
  // One float operand decides the result even if the other is unknown, so this must precede the
  // rules that need both sides to be integers.
  if (IsFloat(l) || IsFloat(r)) return types::FloatType();
  // Exact division and small non-negative powers stay integers; the rest
  // become floats.
  if (il && ir && (kind == NodeType::ExprBinaryDiv || kind == NodeType::ExprBinaryPow))
    return IntOrFloat();
  if (il && ir) return types::IntType();
  // Reached when no side is a float and at least one is not an integer, such as int + string.
  return types::MixedType();
}

// Unlike the binary rules, an operand that is neither integer nor float gives int|float here, not
// mixed.
Type UnaryNumericType(const Type& operand) {
  const Type n = NumericNormalForm(operand);
  if (IsIntegerGroup(n)) return types::IntType();
  if (IsFloat(n)) return types::FloatType();
  return IntOrFloat();
}

}  // namespace phpq::infer
