#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::types {

class TextBuilder;

// The closed set of type record kinds, in the order the cache codec registers
// them under their kind names.
enum class TypeKind : uint8_t {
  kSimple,
  kClass,
  kArray,
  kUnion,
  kIntersection,
  kNullable,
  kCallable,
  kUnknown,
  kTemplate,
  kGeneric,
  kShape,
};
inline constexpr int kTypeKindCount = 11;

// "SimpleType", "ClassType", ... "ShapeType".
std::string_view KindName(TypeKind kind);
std::optional<TypeKind> KindFromName(std::string_view name);

struct TypeRecord;
struct ShapeType;

// A shared, immutable PHP type: a cheap handle to one record. A null handle
// is "absent" (no type written), which is not the unknown type. Records are
// never changed after they are built, so handles may be copied and read from
// any thread. One word: the record counts its own handles, so that the many
// handles a project's type graphs hold cost a pointer each.
class Type {
 public:
  Type() = default;
  Type(const Type& other) noexcept : bits_(other.bits_) { Retain(); }
  Type(Type&& other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
  Type& operator=(const Type& other) noexcept {
    other.Retain();
    Release();
    bits_ = other.bits_;
    return *this;
  }
  Type& operator=(Type&& other) noexcept {
    if (this != &other) {
      Release();
      bits_ = other.bits_;
      other.bits_ = 0;
    }
    return *this;
  }
  ~Type() { Release(); }

  // The first handle of a record just built, which nothing else holds.
  static Type Adopt(const TypeRecord* fresh);
  // A handle to a record kept for the life of the process, or by a holder
  // that outlives every handle made here: it owns nothing and counts nothing.
  static Type Unowned(const TypeRecord* kept);

  bool IsAbsent() const { return bits_ == 0; }
  explicit operator bool() const { return bits_ != 0; }

  // Kind of a present type.
  TypeKind Kind() const;
  bool Is(TypeKind kind) const { return bits_ != 0 && Kind() == kind; }
  // The record as its concrete kind, or nullptr when absent or of another kind.
  template <typename Record>
  const Record* As() const {
    return Is(Record::kKind) ? static_cast<const Record*>(this->Record()) : nullptr;
  }
  const TypeRecord* Record() const {
    return reinterpret_cast<const TypeRecord*>(bits_ & ~kUnowned);
  }

  // Structural hash; 0 for an absent type.
  uint64_t Hash() const;
  // The PHP/PHPDoc notation; empty for an absent type.
  std::string TypeString() const;
  // Appends exactly what TypeString returns.
  void TypeStringBuilder(TextBuilder& builder) const;
  void AppendTypeString(std::string& out) const;

  // The same record (not structural equality: see TypeEqual).
  bool SameRecord(const Type& other) const { return Record() == other.Record(); }
  // A record kept for the life of the process (the predeclared values, the
  // kept readings of type texts): its handles own nothing and count nothing,
  // so copies of it are free.
  bool IsPermanent() const { return (bits_ & kUnowned) != 0; }

 private:
  // Set in the handles that count nothing; records are aligned beyond it.
  static constexpr uintptr_t kUnowned = 1;

  inline void Retain() const noexcept;
  inline void Release() noexcept;
  // Destroys a record whose last handle went.
  static void Destroy(const TypeRecord* record) noexcept;

  uintptr_t bits_ = 0;
};

struct TypeRecord {
  const TypeKind kind;

 protected:
  explicit TypeRecord(TypeKind k) : kind(k) {}
  // A copy is a record of its own, held by no handle yet.
  TypeRecord(const TypeRecord& other) : kind(other.kind) {}
  TypeRecord& operator=(const TypeRecord&) = delete;

 private:
  friend class Type;
  // The counting handles; the first comes with the record.
  mutable std::atomic<uint32_t> handles_{1};
};

inline void Type::Retain() const noexcept {
  if ((bits_ & kUnowned) != 0 || bits_ == 0) return;
  Record()->handles_.fetch_add(1, std::memory_order_relaxed);
}

inline void Type::Release() noexcept {
  if ((bits_ & kUnowned) != 0 || bits_ == 0) return;
  const TypeRecord* record = Record();
  if (record->handles_.fetch_sub(1, std::memory_order_acq_rel) == 1) Destroy(record);
}

// A built-in or pseudo type written by keyword: int, string, literal-string.
struct SimpleType final : TypeRecord {
  static constexpr TypeKind kKind = TypeKind::kSimple;
  explicit SimpleType(std::string n) : TypeRecord(kKind), name(std::move(n)) {}
  std::string name;
};
#define PHPQ_SIMPLE_TYPE_FIELDS(X) X(name, "name")

// A class-like type by name, as written or resolved; case is significant and
// a leading backslash may remain until normalisation.
struct ClassType final : TypeRecord {
  static constexpr TypeKind kKind = TypeKind::kClass;
  explicit ClassType(std::string f) : TypeRecord(kKind), fqcn(std::move(f)) {}
  std::string fqcn;
};
#define PHPQ_CLASS_TYPE_FIELDS(X) X(fqcn, "fqcn")

// An array of one element type; an absent elem is the untyped array.
struct ArrayType final : TypeRecord {
  static constexpr TypeKind kKind = TypeKind::kArray;
  explicit ArrayType(Type e) : TypeRecord(kKind), elem(std::move(e)) {}
  Type elem;
};
#define PHPQ_ARRAY_TYPE_FIELDS(X) X(elem, "elem")

// Alternatives joined by "|". Build through NewUnion to keep them flat.
struct UnionType final : TypeRecord {
  static constexpr TypeKind kKind = TypeKind::kUnion;
  explicit UnionType(std::vector<Type> t) : TypeRecord(kKind), types(std::move(t)) {}
  std::vector<Type> types;
};
#define PHPQ_UNION_TYPE_FIELDS(X) X(types, "types")

// Types joined by "&".
struct IntersectionType final : TypeRecord {
  static constexpr TypeKind kKind = TypeKind::kIntersection;
  explicit IntersectionType(std::vector<Type> t) : TypeRecord(kKind), types(std::move(t)) {}
  std::vector<Type> types;
};
#define PHPQ_INTERSECTION_TYPE_FIELDS(X) X(types, "types")

// ?T
struct NullableType final : TypeRecord {
  static constexpr TypeKind kKind = TypeKind::kNullable;
  explicit NullableType(Type i) : TypeRecord(kKind), inner(std::move(i)) {}
  Type inner;
};
#define PHPQ_NULLABLE_TYPE_FIELDS(X) X(inner, "inner")

// A callable or closure signature. An absent parameter entry is untyped; an
// absent ret means no return type was written.
struct CallableType final : TypeRecord {
  static constexpr TypeKind kKind = TypeKind::kCallable;
  CallableType(std::vector<Type> p, Type r)
      : TypeRecord(kKind), params(std::move(p)), ret(std::move(r)) {}
  std::vector<Type> params;
  Type ret;  // serialised as "return"
};
#define PHPQ_CALLABLE_TYPE_FIELDS(X) \
  X(params, "params")                \
  X(ret, "return")

// Nothing is known.
struct UnknownType final : TypeRecord {
  static constexpr TypeKind kKind = TypeKind::kUnknown;
  UnknownType() : TypeRecord(kKind) {}
};
#define PHPQ_UNKNOWN_TYPE_FIELDS(X)

// A reference to a template parameter by name.
struct TemplateType final : TypeRecord {
  static constexpr TypeKind kKind = TypeKind::kTemplate;
  explicit TemplateType(std::string n) : TypeRecord(kKind), name(std::move(n)) {}
  std::string name;
};
#define PHPQ_TEMPLATE_TYPE_FIELDS(X) X(name, "name")

// A base type with type arguments. cached_text (empty: computed) and
// cached_hash (0: computed) are never serialised; builders that fill them
// fill them with GenericTypeString / GenericHash of base and args.
struct GenericType final : TypeRecord {
  static constexpr TypeKind kKind = TypeKind::kGeneric;
  GenericType(Type b, std::vector<Type> a, std::string text, uint64_t hash)
      : TypeRecord(kKind),
        base(std::move(b)),
        args(std::move(a)),
        cached_text(std::move(text)),
        cached_hash(hash) {}
  Type base;
  std::vector<Type> args;
  std::string cached_text;
  uint64_t cached_hash;
};
// The cached text and hash are not stored.
#define PHPQ_GENERIC_TYPE_FIELDS(X) \
  X(base, "base")                   \
  X(args, "args")

// One entry of an array shape.
struct ShapeField {
  std::string key;  // as written, quotes trimmed; the position for unkeyed fields
  Type type;
  bool optional = false;  // written with a trailing "?"
};
#define PHPQ_SHAPE_FIELD_FIELDS(X) \
  X(key, "key")                    \
  X(type, "type")                  \
  X(optional, "optional")

// An array shape; unsealed allows further keys.
struct ShapeType final : TypeRecord {
  static constexpr TypeKind kKind = TypeKind::kShape;
  ShapeType(std::vector<ShapeField> f, bool u)
      : TypeRecord(kKind), fields(std::move(f)), unsealed(u) {}
  std::vector<ShapeField> fields;
  bool unsealed;
};
#define PHPQ_SHAPE_TYPE_FIELDS(X) \
  X(fields, "fields")             \
  X(unsealed, "unsealed")

// Builders. Each makes one new record; nothing is normalised.
Type MakeSimpleType(std::string name);
Type MakeClassType(std::string fqcn);
Type MakeArrayType(Type elem);
// A union exactly as given; prefer NewUnion.
Type MakeUnionType(std::vector<Type> types);
Type MakeIntersectionType(std::vector<Type> types);
Type MakeNullableType(Type inner);
Type MakeCallableType(std::vector<Type> params, Type ret);
Type MakeTemplateType(std::string name);
// Fills the cached hash with GenericHash(base, args), leaves the text empty.
Type MakeGenericType(Type base, std::vector<Type> args);
// With the cached fields as given (the cache reader passes "" and 0).
Type MakeGenericTypeRaw(Type base, std::vector<Type> args, std::string cached_text,
                        uint64_t cached_hash);
Type MakeShapeType(std::vector<ShapeField> fields, bool unsealed);

// Predeclared shared values. Code compares against them and returns them
// instead of building new records.
const Type& IntType();
const Type& FloatType();
const Type& StringType();
const Type& BoolType();
const Type& NullType();
const Type& TrueType();
const Type& FalseType();
const Type& VoidType();
const Type& NeverType();
const Type& MixedType();
const Type& IterableType();
const Type& NumericStringType();
const Type& UnknownValue();
const Type& UntypedArray();

// A SimpleType of this name (how values compare with the predeclared ones:
// any SimpleType named "mixed" is the mixed type).
bool IsSimple(const Type& t, std::string_view name);

// Hashing and printing (also reachable through Type).
uint64_t FnvHash(std::string_view text);
uint64_t GenericHash(const Type& base, const std::vector<Type>& args);
std::string GenericTypeString(const Type& base, const std::vector<Type>& args);
void WriteGenericTypeString(TextBuilder& builder, const Type& base, const std::vector<Type>& args);
// The multi-line form of a shape shown by editing assistance.
std::string ExpandedTypeString(const ShapeType& shape);

// One @template declaration.
enum class Variance : int32_t { kInvariant = 0, kCovariant = 1, kContravariant = 2 };

struct TemplateParam {
  std::string name;
  Type bound;  // the "of" bound; absent when none
  Variance variance = Variance::kInvariant;
};
#define PHPQ_TEMPLATE_PARAM_FIELDS(X) \
  X(name, "name")                     \
  X(bound, "bound")                   \
  X(variance, "variance")

// A generic supertype reference from @extends, @implements or @use.
struct GenericRef {
  std::string fqcn;
  std::vector<Type> args;
};
#define PHPQ_GENERIC_REF_FIELDS(X) \
  X(fqcn, "fqcn")                  \
  X(args, "args")

}  // namespace phpq::types
