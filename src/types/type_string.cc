// Printing and hashing of type records.
#include <charconv>

#include "types/fixed_texts.h"
#include "types/text_builder.h"
#include "types/type.h"

namespace phpq::types {
namespace {

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kPrime = 0x100000001b3ULL;

// Folds a value into a running hash; the product wraps modulo 2^64. Type::Hash passes a different
// number for each named kind, so a class and a template parameter of the same name hash apart.
constexpr uint64_t Tag(uint64_t h, uint64_t t) { return (h ^ t) * kPrime; }

// Members are combined by XOR, so order does not count: int|string and string|int hash alike.
// Equal members cancel in pairs, and an absent member, whose hash is 0, adds nothing. Each hash is
// mixed first, so that its high bits also reach the low ones.
uint64_t MemberSetHash(const std::vector<Type>& types, uint64_t tag) {
  uint64_t a = 0;
  for (const Type& m : types) {
    uint64_t x = m.Hash();
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    a ^= x;
  }
  return Tag(a, tag);
}

// Declared ahead because the helpers below and Append call each other for nested types.
void Append(std::string& out, const Type& t);

void AppendJoined(std::string& out, const std::vector<Type>& types, std::string_view sep) {
  for (size_t i = 0; i < types.size(); ++i) {
    if (i > 0) out.append(sep);
    Append(out, types[i]);
  }
}

// A union (or intersection) with mixed or the unknown type among its members,
// looked through nullables.
bool ContainsMixed(const Type& t) {
  if (t.IsAbsent()) return false;
  switch (t.Kind()) {
    case TypeKind::kUnion:
      for (const Type& m : t.As<UnionType>()->types)
        if (IsSimple(m, "mixed") || m.Is(TypeKind::kUnknown)) return true;
      return false;
    case TypeKind::kNullable:
      return ContainsMixed(t.As<NullableType>()->inner);
    case TypeKind::kIntersection:
      for (const Type& m : t.As<IntersectionType>()->types)
        if (ContainsMixed(m)) return true;
      return false;
    // A bare mixed ends here too and gives false, so an array of it prints as "mixed[]" and not as
    // the untyped array.
    default:
      return false;
  }
}

void AppendArray(std::string& out, const ArrayType& a) {
  const Type& e = a.elem;
  if (e.IsAbsent()) {
    out.append(texts::kUntypedArray);
    return;
  }
  // The case is chosen by what stands under a nullable, but e itself is printed, so the "?" is
  // kept.
  const Type& u = e.Is(TypeKind::kNullable) ? e.As<NullableType>()->inner : e;
  if (ContainsMixed(u)) {
    out.append(texts::kUntypedArray);
  } else if (u.Is(TypeKind::kGeneric)) {
    Append(out, e);
  } else if (u.Is(TypeKind::kUnion) || u.Is(TypeKind::kIntersection)) {
    // Without the parentheses, "int|string[]" would read back as a union of int and string[],
    // because the reader splits at "|" before it looks for the array suffix.
    out.push_back('(');
    Append(out, e);
    out.append(")[]");
  } else {
    Append(out, e);
    out.append("[]");
  }
}

void AppendCallable(std::string& out, const CallableType& c) {
  if (c.params.empty()) {
    out.append(texts::kCallable);
    // Without parameters the bare text would swallow the return type when
    // read back ("callable:void" is no callable notation), so a callable
    // with a return type keeps its empty parameter list.
    if (!c.ret.IsAbsent()) {
      out.append("():");
      Append(out, c.ret);
    }
    return;
  }
  out.append(texts::kCallableOpener);
  for (size_t i = 0; i < c.params.size(); ++i) {
    if (i > 0) out.append(texts::kListSeparator);
    // Append writes nothing for an absent type, so the unknown text fills the slot and the
    // parameter stays visible in the list.
    if (c.params[i].IsAbsent()) {
      out.append(texts::kUnknown);
    } else {
      Append(out, c.params[i]);
    }
  }
  out.push_back(')');
  if (!c.ret.IsAbsent()) {
    out.push_back(':');
    Append(out, c.ret);
  }
}

// A key that is left out when printing: not optional and reading as the
// decimal integer equal to its position.
bool IsPositionalKey(const ShapeField& f, size_t i) {
  // An optional key is kept whatever it reads as, since the "?" is written after it.
  if (f.optional) return false;
  std::string_view k = f.key;
  bool negative = false;
  // The sign is taken off by hand because from_chars accepts none for an unsigned value.
  if (!k.empty() && (k[0] == '+' || k[0] == '-')) {
    negative = k[0] == '-';
    k.remove_prefix(1);
  }
  if (k.empty()) return false;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(k.data(), k.data() + k.size(), v);
  // Text after the digits, as in "1a", or a number beyond 64 bits makes this an ordinary key.
  if (ec != std::errc() || end != k.data() + k.size()) return false;
  // At position 1 the keys "1", "+1" and "01" are all left out. A negative key matches only as
  // "-0" at position 0.
  return negative ? v == 0 && i == 0 : v == i;
}

void AppendKey(std::string& out, const ShapeField& f, size_t i) {
  if (IsPositionalKey(f, i)) return;
  out.append(f.key);
  if (f.optional) out.push_back('?');
  out.append(texts::kKeySeparator);
}

void AppendShape(std::string& out, const ShapeType& s) {
  if (s.fields.empty() && !s.unsealed) {
    out.append(texts::kEmptyShape);
    return;
  }
  out.append(texts::kShapeOpener);
  for (size_t i = 0; i < s.fields.size(); ++i) {
    if (i > 0) out.append(texts::kListSeparator);
    AppendKey(out, s.fields[i], i);
    Append(out, s.fields[i].type);
  }
  if (s.unsealed) {
    // An unsealed shape without fields has nothing to separate, so the marker directly follows the
    // opener.
    if (!s.fields.empty()) out.append(texts::kListSeparator);
    out.append(texts::kMoreMarker);
  }
  out.push_back('}');
}

void AppendGeneric(std::string& out, const Type& base, const std::vector<Type>& args) {
  Append(out, base);
  out.push_back('<');
  // The separator depends on the number of arguments. Whoever fills cached_text must follow the
  // same choice, or equal types would print differently.
  const std::string_view sep = args.size() <= 3 ? std::string_view(", ") : texts::kListSeparator;
  AppendJoined(out, args, sep);
  out.push_back('>');
}

// The recursive core of all printing: it adds to the end of out and never clears it, so nested
// types share one buffer. An absent type adds nothing.
void Append(std::string& out, const Type& t) {
  if (t.IsAbsent()) return;
  switch (t.Kind()) {
    case TypeKind::kSimple:
      out.append(t.As<SimpleType>()->name);
      return;
    case TypeKind::kClass:
      out.append(t.As<ClassType>()->fqcn);
      return;
    case TypeKind::kTemplate:
      out.append(t.As<TemplateType>()->name);
      return;
    case TypeKind::kUnknown:
      out.append(texts::kUnknown);
      return;
    case TypeKind::kNullable:
      out.push_back('?');
      Append(out, t.As<NullableType>()->inner);
      return;
    case TypeKind::kUnion:
      AppendJoined(out, t.As<UnionType>()->types, "|");
      return;
    case TypeKind::kIntersection:
      AppendJoined(out, t.As<IntersectionType>()->types, "&");
      return;
    case TypeKind::kGeneric: {
      const auto* g = t.As<GenericType>();
      // The cached text is used as it stands, without comparing it with base and args.
      if (!g->cached_text.empty()) {
        out.append(g->cached_text);
      } else {
        AppendGeneric(out, g->base, g->args);
      }
      return;
    }
    case TypeKind::kArray:
      AppendArray(out, *t.As<ArrayType>());
      return;
    case TypeKind::kCallable:
      AppendCallable(out, *t.As<CallableType>());
      return;
    case TypeKind::kShape:
      AppendShape(out, *t.As<ShapeType>());
      return;
  }
}

}  // namespace

uint64_t FnvHash(std::string_view text) {
  uint64_t h = kFnvOffset;
  // Bytes are read as unsigned, so those above 0x7f give the same hash whether or not plain char
  // is signed.
  for (unsigned char c : text) h = (h ^ c) * kPrime;
  return h;
}

// Arguments are chained, so their order counts: a base with <int, string> hashes apart from
// <string, int>. An absent argument still multiplies and so holds its place.
uint64_t GenericHash(const Type& base, const std::vector<Type>& args) {
  uint64_t g = Tag(base.Hash(), 10);
  for (const Type& a : args) g = (g ^ a.Hash()) * kPrime;
  return g;
}

uint64_t Type::Hash() const {
  if (IsAbsent()) return 0;
  switch (Kind()) {
    case TypeKind::kSimple:
      return Tag(FnvHash(As<SimpleType>()->name), 1);
    case TypeKind::kClass:
      return Tag(FnvHash(As<ClassType>()->fqcn), 2);
    case TypeKind::kArray: {
      const Type& e = As<ArrayType>()->elem;
      // Both branches agree on an absent element: its hash is 0, and Tag(0, 3) is 3 * kPrime.
      return e.IsAbsent() ? 3 * kPrime : Tag(e.Hash(), 3);
    }
    case TypeKind::kUnion:
      return MemberSetHash(As<UnionType>()->types, 4);
    case TypeKind::kIntersection:
      return MemberSetHash(As<IntersectionType>()->types, 5);
    case TypeKind::kNullable:
      return Tag(As<NullableType>()->inner.Hash(), 6);
    case TypeKind::kCallable: {
      const auto* c = As<CallableType>();
      uint64_t h = 7;
      for (const Type& p : c->params) {
        // An absent parameter skips the XOR but not the multiplication, so one untyped parameter
        // gives 7 * kPrime, while an empty list leaves 7.
        if (!p.IsAbsent()) h ^= p.Hash();
        h *= kPrime;
      }
      return c->ret.IsAbsent() ? h : Tag(h, c->ret.Hash());
    }
    case TypeKind::kUnknown:
      return 8;
    case TypeKind::kTemplate:
      return Tag(FnvHash(As<TemplateType>()->name), 9);
    case TypeKind::kGeneric: {
      const auto* g = As<GenericType>();
      // A cached 0 means the hash is computed on every call; the result is not written back, as
      // records never change.
      return g->cached_hash != 0 ? g->cached_hash : GenericHash(g->base, g->args);
    }
    case TypeKind::kShape: {
      const auto* s = As<ShapeType>();
      uint64_t h = 11;
      for (const ShapeField& f : s->fields) {
        uint64_t c = (f.type.Hash() ^ FnvHash(f.key)) * kPrime;
        if (f.optional) c = Tag(c, 1);
        // Fields are chained in order, so two shapes with the same fields in another order hash
        // apart, unlike unions.
        h = (h ^ c) * kPrime;
      }
      return s->unsealed ? Tag(h, 3) : h;
    }
  }
  return 0;
}

void Type::AppendTypeString(std::string& out) const { Append(out, *this); }

std::string Type::TypeString() const {
  std::string out;
  Append(out, *this);
  return out;
}

// Writes straight into the builder's own string, with no temporary in between.
void Type::TypeStringBuilder(TextBuilder& builder) const { Append(builder.Str(), *this); }

// Takes the parts instead of a record, so the text can be made before the GenericType that will
// cache it.
std::string GenericTypeString(const Type& base, const std::vector<Type>& args) {
  std::string out;
  AppendGeneric(out, base, args);
  return out;
}

void WriteGenericTypeString(TextBuilder& builder, const Type& base, const std::vector<Type>& args) {
  AppendGeneric(builder.Str(), base, args);
}

// Only the outer shape is spread over lines; a shape inside a field goes through Append and prints
// in the compact form. Keys equal to their position are left out here too.
std::string ExpandedTypeString(const ShapeType& s) {
  if (s.fields.empty() && !s.unsealed) return std::string(texts::kEmptyShape);
  std::string out(texts::kExpandedOpener);
  for (size_t i = 0; i < s.fields.size(); ++i) {
    out.append(texts::kFieldOpener);
    AppendKey(out, s.fields[i], i);
    Append(out, s.fields[i].type);
    out.append(texts::kFieldCloser);
  }
  if (s.unsealed) out.append(texts::kExpandedMoreMarker);
  out.push_back('}');
  return out;
}

}  // namespace phpq::types
