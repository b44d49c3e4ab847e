/*
 * Builds, compares and normalises PHP types structurally. A union build flattens its input into a
 * per-thread scratch list, dropping duplicates by hash and then by TypeEqual, applies the
 * simplification rules in a fixed order, and calls itself again for the merged element type of
 * several arrays. Normalising rebuilds a type from its parts and sends unions back through that
 * build. The scratch lists are the only state kept between calls, and each thread has its own.
 */
#include "types/union.h"

#include <bitset>
#include <memory>
#include <unordered_map>

#include "types/type_text.h"

namespace phpq::types {
namespace {

// Scratch lists of one union build. NewUnion recurses for merged array
// elements, so each thread keeps a small stack of them.
struct UnionScratch {
  UnionScratch() {
    types.reserve(8);
    hashes.reserve(8);
  }
  // Parallel to hashes while members are collected: hashes[i] belongs to types[i]. The later steps
  // of NewUnion erase from and append to types alone, so the hashes must not be used after
  // collection.
  std::vector<Type> types;
  std::vector<uint64_t> hashes;
  // Hash index, used once a union grows past a linear scan's worth.
  std::unordered_multimap<uint64_t, size_t> index;
};

constexpr size_t kLinearScanLimit = 32;
constexpr size_t kMaxKeptScratches = 8;

// Takes a scratch out of the thread's free list for its own lifetime. A nested NewUnion therefore
// gets a different one, and the outer call's reference into its list stays valid.
class ScratchLease {
 public:
  ScratchLease() {
    auto& free = Free();
    if (free.empty()) {
      scratch_ = std::make_unique<UnionScratch>();
    } else {
      scratch_ = std::move(free.back());
      free.pop_back();
    }
    // The destructor empties only types, so hashes and index may still hold the previous build's
    // entries here. Clearing the vectors keeps their capacity for reuse.
    scratch_->types.clear();
    scratch_->hashes.clear();
    scratch_->index.clear();
  }
  ~ScratchLease() {
    auto& free = Free();
    // Bounds what an idle thread holds on to: a scratch beyond the eighth, or one whose list has
    // grown past 1024 slots, is freed with the lease.
    if (free.size() < kMaxKeptScratches && scratch_->types.capacity() <= 1024) {
      scratch_->types.clear();  // drop the references now
      free.push_back(std::move(scratch_));
    }
  }
  UnionScratch* operator->() { return scratch_.get(); }

 private:
  static std::vector<std::unique_ptr<UnionScratch>>& Free() {
    thread_local std::vector<std::unique_ptr<UnionScratch>> free;
    return free;
  }
  std::unique_ptr<UnionScratch> scratch_;
};

// Up to 32 held members are scanned directly. The first lookup with 33 held builds the index from
// all hashes so far, and Collect adds each later member to it.
bool AlreadyCollected(UnionScratch& s, const Type& t, uint64_t h) {
  if (s.types.size() <= kLinearScanLimit) {
    for (size_t i = 0; i < s.hashes.size(); ++i)
      if (s.hashes[i] == h && TypeEqual(s.types[i], t)) return true;
    return false;
  }
  if (s.index.empty())
    for (size_t i = 0; i < s.hashes.size(); ++i) s.index.emplace(s.hashes[i], i);
  auto [lo, hi] = s.index.equal_range(h);
  for (auto it = lo; it != hi; ++it)
    if (TypeEqual(s.types[it->second], t)) return true;
  return false;
}

// Spreads unions depth first, so int|(string|int) collects int, then string. A nullable is not
// spread and counts as one member.
void Collect(UnionScratch& s, const Type& t) {
  if (t.IsAbsent()) return;
  if (const auto* u = t.As<UnionType>()) {
    for (const Type& m : u->types) Collect(s, m);
    return;
  }
  const uint64_t h = t.Hash();
  // Equal hashes are confirmed structurally: a colliding but different
  // member (A&A and B&B hash alike) must not be lost.
  if (AlreadyCollected(s, t, h)) return;
  // The size before the push is the position the new member is about to take.
  if (!s.index.empty()) s.index.emplace(h, s.types.size());
  s.types.push_back(t);
  s.hashes.push_back(h);
}

template <typename Pred>
size_t RemoveIf(std::vector<Type>& v, Pred pred) {
  const size_t before = v.size();
  std::erase_if(v, pred);
  return before - v.size();
}

// Pairs each member of a with a member of b not yet taken, so repeats count: [int, int] does not
// match [int, string], because the second int finds no free partner.
bool MembersEqual(const std::vector<Type>& a, const std::vector<Type>& b) {
  if (a.size() != b.size()) return false;
  std::bitset<32> fixed;
  std::vector<bool> big;
  const bool use_fixed = b.size() <= 32;
  if (!use_fixed) big.assign(b.size(), false);
  // Members before first_free are all taken; lists in the same order thus
  // match in linear time.
  size_t first_free = 0;
  auto taken_at = [&](size_t j) { return use_fixed ? fixed[j] : static_cast<bool>(big[j]); };
  for (const Type& m : a) {
    while (first_free < b.size() && taken_at(first_free)) ++first_free;
    bool found = false;
    for (size_t j = first_free; j < b.size(); ++j) {
      if (taken_at(j) || !TypeEqual(m, b[j])) continue;
      if (use_fixed) {
        fixed[j] = true;
      } else {
        big[j] = true;
      }
      found = true;
      break;
    }
    if (!found) return false;
  }
  return true;
}

// TypeEqual is false for two absent types; here they match, which makes two arrays without an
// element type equal.
bool OptionalEqual(const Type& a, const Type& b) {
  if (a.IsAbsent() || b.IsAbsent()) return a.IsAbsent() && b.IsAbsent();
  return TypeEqual(a, b);
}

std::vector<Type> NormalizeAll(const std::vector<Type>& types) {
  std::vector<Type> out;
  out.reserve(types.size());
  for (const Type& t : types) out.push_back(NormalizeType(t));
  return out;
}

}  // namespace

Type NewUnion(std::span<const Type> input) {
  ScratchLease s;
  for (const Type& t : input) Collect(*s.operator->(), t);
  std::vector<Type>& types = s->types;
  if (types.empty()) return UnknownValue();

  bool has_bool = false, has_true = false, has_false = false;
  for (const Type& t : types) {
    has_bool |= IsSimple(t, "bool");
    has_true |= IsSimple(t, "true");
    has_false |= IsSimple(t, "false");
  }
  // int|true|false becomes int|bool with bool at the end; a bool already in the list keeps its
  // place. A lone true or false stays as it is.
  if (has_bool || (has_true && has_false)) {
    RemoveIf(types, [](const Type& t) { return IsSimple(t, "true") || IsSimple(t, "false"); });
    if (!has_bool) types.push_back(BoolType());
  }

  // The list was not empty before, so it is empty now only if never was the sole member.
  if (RemoveIf(types, [](const Type& t) { return IsSimple(t, "never"); }) > 0 && types.empty())
    return NeverType();

  bool has_mixed = false;
  for (const Type& t : types) has_mixed |= IsSimple(t, "mixed");
  if (has_mixed) RemoveIf(types, [](const Type& t) { return t.Is(TypeKind::kUnknown); });

  // A single survivor is returned as it is, so the steps below always see at least two members.
  if (types.size() == 1) return types[0];

  // Merge the array members into one array at the end.
  bool any_array = false, untyped = false;
  Type elems_fixed[2];
  std::vector<Type> elems;
  size_t elem_count = 0;
  std::vector<Type> rest;
  for (const Type& t : types) {
    const auto* a = t.As<ArrayType>();
    if (a == nullptr) continue;
    any_array = true;
    // One array without an element type decides the result: array|array<int> becomes array.
    if (a->elem.IsAbsent()) {
      untyped = true;
    } else if (elem_count < 2 && elems.empty()) {
      // The first two element types stay in the fixed pair; a third moves all of them to the
      // vector.
      elems_fixed[elem_count++] = a->elem;
    } else {
      if (elems.empty()) elems.assign(elems_fixed, elems_fixed + elem_count);
      elems.push_back(a->elem);
      ++elem_count;
    }
  }
  if (any_array) {
    std::erase_if(types, [](const Type& t) { return t.Is(TypeKind::kArray); });
    if (untyped) {
      types.push_back(UntypedArray());
    } else if (elem_count == 1) {
      types.push_back(MakeArrayType(elems_fixed[0]));
    } else if (elems.empty()) {
      // array<int>|string|array<float> becomes string|array<int|float>. The element types go
      // through the full build, so nested arrays merge too.
      types.push_back(MakeArrayType(NewUnion(std::span<const Type>(elems_fixed, elem_count))));
    } else {
      types.push_back(MakeArrayType(NewUnion(elems)));
    }
  }

  // Merging can leave one member: array<int>|array<string> is now just array<int|string>, not a
  // union.
  if (types.size() == 1) return types[0];
  // Copies the members, as the list itself goes back to the thread's free list.
  return MakeUnionType(std::vector<Type>(types.begin(), types.end()));
}

bool TypeEqual(const Type& a, const Type& b) {
  // Different kinds never match, so a nullable is not equal to a union that lists null.
  if (a.IsAbsent() || b.IsAbsent() || a.Kind() != b.Kind()) return false;
  if (a.SameRecord(b)) return true;
  switch (a.Kind()) {
    case TypeKind::kSimple:
      return a.As<SimpleType>()->name == b.As<SimpleType>()->name;
    case TypeKind::kTemplate:
      return a.As<TemplateType>()->name == b.As<TemplateType>()->name;
    case TypeKind::kClass:
      // Compared as spelled: \Foo and Foo differ until NormalizeType has removed the backslash.
      return a.As<ClassType>()->fqcn == b.As<ClassType>()->fqcn;
    case TypeKind::kUnknown:
      return true;
    case TypeKind::kNullable:
      return TypeEqual(a.As<NullableType>()->inner, b.As<NullableType>()->inner);
    case TypeKind::kArray:
      return OptionalEqual(a.As<ArrayType>()->elem, b.As<ArrayType>()->elem);
    case TypeKind::kGeneric: {
      const auto* ga = a.As<GenericType>();
      const auto* gb = b.As<GenericType>();
      if (!TypeEqual(ga->base, gb->base) || ga->args.size() != gb->args.size()) return false;
      for (size_t i = 0; i < ga->args.size(); ++i)
        if (!TypeEqual(ga->args[i], gb->args[i])) return false;
      return true;
    }
    case TypeKind::kShape: {
      const auto* sa = a.As<ShapeType>();
      const auto* sb = b.As<ShapeType>();
      if (sa->fields.size() != sb->fields.size() || sa->unsealed != sb->unsealed) return false;
      // Fields are compared by position, so the same keys in another order make a different shape.
      for (size_t i = 0; i < sa->fields.size(); ++i) {
        const ShapeField& fa = sa->fields[i];
        const ShapeField& fb = sb->fields[i];
        if (fa.key != fb.key || fa.optional != fb.optional || !TypeEqual(fa.type, fb.type))
          return false;
      }
      return true;
    }
    case TypeKind::kCallable: {
      const auto* ca = a.As<CallableType>();
      const auto* cb = b.As<CallableType>();
      if (ca->params.size() != cb->params.size()) return false;
      for (size_t i = 0; i < ca->params.size(); ++i)
        if (!OptionalEqual(ca->params[i], cb->params[i])) return false;
      return OptionalEqual(ca->ret, cb->ret);
    }
    case TypeKind::kUnion:
      return MembersEqual(a.As<UnionType>()->types, b.As<UnionType>()->types);
    case TypeKind::kIntersection:
      return MembersEqual(a.As<IntersectionType>()->types, b.As<IntersectionType>()->types);
  }
  return false;
}

Type NormalizeType(const Type& t) {
  if (t.IsAbsent()) return UnknownValue();
  switch (t.Kind()) {
    case TypeKind::kNullable:
      return MakeNullableType(NormalizeType(t.As<NullableType>()->inner));
    case TypeKind::kGeneric: {
      const auto* g = t.As<GenericType>();
      return MakeGenericType(NormalizeType(g->base), NormalizeAll(g->args));
    }
    case TypeKind::kClass: {
      const std::string& fqcn = t.As<ClassType>()->fqcn;
      // The rest is parsed as type text again, so the result need not be a class; a lone backslash
      // leaves empty text and gives the unknown value.
      if (!fqcn.empty() && fqcn[0] == '\\') return ParseTypeText(std::string_view(fqcn).substr(1));
      return MakeClassType(fqcn);
    }
    case TypeKind::kIntersection:
      return MakeIntersectionType(NormalizeAll(t.As<IntersectionType>()->types));
    case TypeKind::kUnion: {
      const std::vector<Type> members = NormalizeAll(t.As<UnionType>()->types);
      return NewUnion(members);
    }
    case TypeKind::kArray: {
      const Type& e = t.As<ArrayType>()->elem;
      // An absent element type stays absent; normalising it would turn a plain array into an array
      // of unknown.
      return e.IsAbsent() ? MakeArrayType(Type()) : MakeArrayType(NormalizeType(e));
    }
    case TypeKind::kCallable: {
      const auto* c = t.As<CallableType>();
      // Absent parameters become unknown in NormalizeAll, while an absent return type is kept
      // absent, and OptionalEqual tells that apart from an unknown one.
      return MakeCallableType(NormalizeAll(c->params),
                              c->ret.IsAbsent() ? Type() : NormalizeType(c->ret));
    }
    case TypeKind::kSimple:
    case TypeKind::kTemplate:
    case TypeKind::kUnknown:
    case TypeKind::kShape:
      return t;
  }
  return t;
}

}  // namespace phpq::types
