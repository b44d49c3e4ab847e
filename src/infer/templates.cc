// PHPDoc generics: binding template names from arguments, substituting
// them, and the bindings a generic receiver gives its class's inheritance
// chain through @extends, @implements and @use.
#include "infer/templates.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "base/text.h"
#include "infer/assignability.h"
#include "infer/hierarchy.h"
#include "types/union.h"

namespace phpq::infer {
namespace {

using types::Type;
using types::TypeKind;

// Recursion limit for types: depth 64 is still handled, and past it Match binds nothing,
// Substitute returns its input unchanged and the receiver helpers answer empty.
constexpr int kMaxDepth = 64;
// Inheritance chains deeper than this are user errors.
constexpr int kMaxChain = 128;

bool IsTemplateName(std::string_view name, std::span<const types::TemplateParam> templates) {
  for (const types::TemplateParam& t : templates)
    if (t.name == name) return true;
  return false;
}

// The name a template reference is written with: a template type, or a
// class type that the type model read before knowing it is a template.
std::string_view ReferenceName(const Type& t) {
  if (const auto* tt = t.As<types::TemplateType>()) return tt->name;
  if (const auto* c = t.As<types::ClassType>()) return c->fqcn;
  return {};
}

bool IsGenericArrayBase(const Type& base) {
  // A bare "array" reads as the untyped array.
  if (base.Is(TypeKind::kArray)) return true;
  const auto* s = base.As<types::SimpleType>();
  if (s == nullptr) return false;
  for (std::string_view name : {"array", "iterable", "list", "non-empty-array", "non-empty-list"})
    if (base::EqualsAsciiFold(s->name, name)) return true;
  return false;
}

// Walks a declared parameter type and an argument's type side by side, and binds a template name
// met on the declared side to what stands opposite it. Shapes that do not correspond bind nothing
// and raise no error.
void Match(const Type& declared, const Type& actual,
           std::span<const types::TemplateParam> templates, TemplateBindingMap& map, int depth) {
  // An argument of unknown type tells nothing about a template.
  if (declared.IsAbsent() || actual.IsAbsent() || actual.Is(TypeKind::kUnknown) ||
      depth > kMaxDepth)
    return;
  switch (declared.Kind()) {
    case TypeKind::kNullable: {
      // ?T against ?Foo strips both sides and binds T to Foo; against plain Foo only the declared
      // side is stripped, with the same result.
      const Type& inner = declared.As<types::NullableType>()->inner;
      if (const auto* n = actual.As<types::NullableType>()) {
        Match(inner, n->inner, templates, map, depth + 1);
      } else {
        Match(inner, actual, templates, map, depth + 1);
      }
      return;
    }
    case TypeKind::kTemplate:
    case TypeKind::kClass: {
      const std::string_view name = ReferenceName(declared);
      if (!IsTemplateName(name, templates)) return;
      if ((actual.Is(TypeKind::kTemplate) || actual.Is(TypeKind::kClass)) &&
          ReferenceName(actual) == name)
        return;
      map.Insert(name, actual);
      return;
    }
    case TypeKind::kGeneric: {
      const auto* d = declared.As<types::GenericType>();
      if (const auto* a = actual.As<types::GenericType>()) {
        Match(d->base, a->base, templates, map, depth + 1);
        // Arguments pair by position and surplus ones on either side are ignored: array<K, V>
        // against array<int, Foo> gives K = int and V = Foo.
        for (size_t i = 0; i < d->args.size() && i < a->args.size(); ++i)
          Match(d->args[i], a->args[i], templates, map, depth + 1);
      } else if (const auto* a = actual.As<types::ArrayType>();
                 a != nullptr && a->elem && !d->args.empty() && IsGenericArrayBase(d->base)) {
        // array<K, V> or iterable<V> against V[]: the value is the element.
        Match(d->args.back(), a->elem, templates, map, depth + 1);
      }
      return;
    }
    case TypeKind::kIntersection: {
      const auto& members = declared.As<types::IntersectionType>()->types;
      // Two intersections pair by position; any other argument is offered whole to each member, so
      // T&Countable against Foo binds T to Foo.
      if (const auto* a = actual.As<types::IntersectionType>()) {
        for (size_t i = 0; i < members.size() && i < a->types.size(); ++i)
          Match(members[i], a->types[i], templates, map, depth + 1);
      } else {
        for (const Type& m : members) Match(m, actual, templates, map, depth + 1);
      }
      return;
    }
    case TypeKind::kUnion:
      // The whole argument is offered to every member: T|null against Foo binds T to Foo, while
      // null holds no template name and binds nothing.
      for (const Type& m : declared.As<types::UnionType>()->types)
        Match(m, actual, templates, map, depth + 1);
      return;
    case TypeKind::kArray: {
      const Type& elem = declared.As<types::ArrayType>()->elem;
      if (!elem) return;
      if (const auto* a = actual.As<types::ArrayType>(); a != nullptr && a->elem) {
        Match(elem, a->elem, templates, map, depth + 1);
      } else if (const auto* g = actual.As<types::GenericType>();
                 g != nullptr && !g->args.empty()) {
        Match(elem, g->args.back(), templates, map, depth + 1);
      }
      return;
    }
    case TypeKind::kCallable: {
      const auto* d = declared.As<types::CallableType>();
      const auto* a = actual.As<types::CallableType>();
      if (a == nullptr) return;
      for (size_t i = 0; i < d->params.size() && i < a->params.size(); ++i)
        Match(d->params[i], a->params[i], templates, map, depth + 1);
      if (d->ret && a->ret) Match(d->ret, a->ret, templates, map, depth + 1);
      return;
    }
    default:
      return;
  }
}

// The template names whose bindings are being substituted: a name met again
// inside its own binding stays as it is, so bindings that refer to
// themselves end at once. Chains of distinct names end past a few, since
// each level may copy the binding several times.
class Expanding {
 public:
  bool Contains(std::string_view name) const {
    for (size_t i = 0; i < size_; ++i)
      if (names_[i] == name) return true;
    return false;
  }
  // Push does not check for room, so Full must be asked first; there are eight slots.
  bool Full() const { return size_ == names_.size(); }
  void Push(std::string_view name) { names_[size_++] = name; }
  void Pop() { --size_; }

 private:
  std::array<std::string_view, 8> names_;
  size_t size_ = 0;
};

Type Substitute(const Type& type, const TemplateBindingMap& bindings, int depth,
                Expanding& expanding);

// Copy-on-write substitution of a list: a new list from the first element
// that changes on; false when none did.
bool SubstituteList(const std::vector<Type>& list, const TemplateBindingMap& bindings, int depth,
                    Expanding& expanding, std::vector<Type>& out) {
  // The caller must pass out empty, since its emptiness is the sign that nothing has changed yet.
  // For [int, T, string] with T = Foo, int is skipped, T makes out start as [int] and adds Foo,
  // and string is then added though unchanged.
  for (size_t i = 0; i < list.size(); ++i) {
    Type s = Substitute(list[i], bindings, depth, expanding);
    if (out.empty() && s.SameRecord(list[i])) continue;
    if (out.empty()) {
      out.reserve(list.size());
      out.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i));
    }
    out.push_back(std::move(s));
  }
  return !out.empty();
}

Type Substitute(const Type& type, const TemplateBindingMap& bindings, int depth,
                Expanding& expanding) {
  if (type.IsAbsent() || bindings.empty() || depth > kMaxDepth) return type;
  const int next = depth + 1;
  switch (type.Kind()) {
    case TypeKind::kNullable: {
      const Type& inner = type.As<types::NullableType>()->inner;
      Type s = Substitute(inner, bindings, next, expanding);
      return s.SameRecord(inner) ? type : types::MakeNullableType(std::move(s));
    }
    case TypeKind::kTemplate:
    case TypeKind::kClass: {
      const std::string_view name = ReferenceName(type);
      const Type* bound = bindings.Find(name);
      if (bound == nullptr) return type;
      // With T bound to U and U to T, expanding T goes to U, then meets T again and returns it as
      // it stands. With eight names already open, a further reference is also left unsubstituted.
      if (expanding.Contains(name) || expanding.Full()) return type;
      expanding.Push(name);
      Type s = Substitute(*bound, bindings, next, expanding);
      // Popped once its binding is done, so a sibling can expand the same name: in array<T, T>
      // both arguments are replaced.
      expanding.Pop();
      return s;
    }
    case TypeKind::kGeneric: {
      const auto* g = type.As<types::GenericType>();
      Type base = Substitute(g->base, bindings, next, expanding);
      std::vector<Type> args;
      const bool args_changed = SubstituteList(g->args, bindings, next, expanding, args);
      if (!args_changed && base.SameRecord(g->base)) return type;
      return types::MakeGenericType(std::move(base), args_changed ? std::move(args) : g->args);
    }
    case TypeKind::kIntersection: {
      std::vector<Type> members;
      if (!SubstituteList(type.As<types::IntersectionType>()->types, bindings, next, expanding,
                          members))
        return type;
      return types::MakeIntersectionType(std::move(members));
    }
    case TypeKind::kUnion: {
      std::vector<Type> members;
      if (!SubstituteList(type.As<types::UnionType>()->types, bindings, next, expanding, members))
        return type;
      return types::NewUnion(members);
    }
    case TypeKind::kArray: {
      const Type& elem = type.As<types::ArrayType>()->elem;
      if (!elem) return type;
      Type s = Substitute(elem, bindings, next, expanding);
      return s.SameRecord(elem) ? type : types::MakeArrayType(std::move(s));
    }
    case TypeKind::kCallable: {
      const auto* c = type.As<types::CallableType>();
      if (c->params.empty() && !c->ret) return type;
      std::vector<Type> params;
      const bool params_changed = SubstituteList(c->params, bindings, next, expanding, params);
      Type ret = c->ret ? Substitute(c->ret, bindings, next, expanding) : c->ret;
      if (!params_changed && ret.SameRecord(c->ret)) return type;
      return types::MakeCallableType(params_changed ? std::move(params) : c->params,
                                     std::move(ret));
    }
    default:
      return type;
  }
}

// ---- The bindings cache ---------------------------------------------------

// Entries per shard before the shard is emptied: receivers are few per
// project, and a runaway never holds more than this.
constexpr size_t kShardLimit = 2048;
// Sixteen shards of at most 2048 entries bound the whole cache at 32768.
constexpr size_t kShards = 16;

// The maps are const and shared, so a caller can go on reading one after its shard is emptied; mu
// guards only the table.
struct Shard {
  std::shared_mutex mu;
  std::unordered_map<std::string, std::shared_ptr<const TemplateBindingMap>> entries;
};

struct BindingsCache {
  std::array<Shard, kShards> shards;
  // Moved on by every clear, so that a value computed before a clear is not
  // stored after it.
  std::atomic<uint64_t> generation{0};

  Shard& ShardOf(std::string_view key) {
    return shards[std::hash<std::string_view>{}(key) % kShards];
  }
};

BindingsCache& Cache() {
  // Allocated once and never freed, so it can still be used while other statics are destroyed at
  // exit.
  static BindingsCache* cache = new BindingsCache();
  return *cache;
}

void AppendBase36(uint64_t v, std::string& out) {
  // Digits come out lowest first and are appended in reverse: 71 gives 'z', then '1', so "1z". The
  // largest 64-bit value takes 13 digits, and the do loop writes "0" for zero.
  char buf[16];
  size_t n = 0;
  do {
    const unsigned digit = static_cast<unsigned>(v % 36);
    buf[n++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + (digit - 10));
    v /= 36;
  } while (v != 0);
  while (n > 0) out += buf[--n];
}

// Reduces a receiver to the one class type or generic it stands for.
Type ReduceReceiver(const Type& t, int depth) {
  if (t.IsAbsent() || depth > kMaxDepth) return Type();
  if (const auto* n = t.As<types::NullableType>()) return ReduceReceiver(n->inner, depth + 1);
  if (const auto* u = t.As<types::UnionType>()) {
    Type only;
    for (const Type& m : u->types) {
      // These members name no class, so Foo|null|false reduces to Foo; a union of nothing else
      // leaves the result absent.
      if (m.IsAbsent() || m.Is(TypeKind::kUnknown) || types::IsSimple(m, "null") ||
          types::IsSimple(m, "false"))
        continue;
      Type reduced = ReduceReceiver(m, depth + 1);
      if (reduced.IsAbsent()) return Type();
      if (only.IsAbsent()) {
        only = std::move(reduced);
      } else if (!types::TypeEqual(only, reduced)) {
        // Members that differ name no single class: Foo|Bar gives an absent type, while Foo|?Foo
        // gives Foo.
        return Type();
      }
    }
    return only;
  }
  return t;
}

// The class name of a generic's base, through nullable and generic bases.
std::string BaseClassName(const Type& t, int depth) {
  if (t.IsAbsent() || depth > kMaxDepth) return {};
  if (const auto* c = t.As<types::ClassType>()) {
    std::string_view n = c->fqcn;
    if (n.starts_with('\\')) n.remove_prefix(1);
    return std::string(n);
  }
  if (const auto* n = t.As<types::NullableType>()) return BaseClassName(n->inner, depth + 1);
  if (const auto* g = t.As<types::GenericType>()) return BaseClassName(g->base, depth + 1);
  return {};
}

bool BoundAcceptsChild(const Type& bound, std::string_view child, const SymbolSource* source) {
  const bool class_bound =
      bound.Is(TypeKind::kClass) ||
      (bound.Is(TypeKind::kGeneric) && bound.As<types::GenericType>()->base.Is(TypeKind::kClass));
  return class_bound && IsAssignable(types::MakeClassType(std::string(child)), bound, source);
}

// Binds one class's templates from args, then climbs to its parents, handing each the arguments
// this class gives it. The bindings of the whole hierarchy land in result, one flat map.
void Collect(std::string_view class_name, std::span<const Type> args, const SymbolSource* source,
             HierarchyVisit& visited, TemplateBindingMap& result, int depth) {
  if (source == nullptr || depth > kMaxChain) return;
  SymbolPtr cls = source->Lookup(class_name);
  // An unknown name ends this branch. A class already visited is not entered again, which stops
  // cycles and means that the first visit decides its arguments.
  if (cls == nullptr || !symbols::IsClassLike(cls->kind) || !visited.Insert(cls, {})) return;
  TemplateBindingMap own;
  const auto& templates = cls->templates();
  own.Reserve(templates.size());
  for (size_t i = 0; i < templates.size(); ++i) {
    const types::TemplateParam& t = templates[i];
    // A missing or absent argument falls back to the bound, then to mixed: for templates K and V
    // of Foo, the single argument int gives K = int and V = Foo.
    own.Insert(t.name, i < args.size() && args[i] ? args[i]
                       : t.bound                  ? t.bound
                                                  : types::MixedType());
  }
  // own stays apart from result because a child and its parent may both call a template T; parent
  // arguments must be substituted with this class's names only.
  for (const auto& [name, type] : own.Entries()) result.Insert(name, type);
  // Annotated parents go first because only the first visit counts: with @extends Repo<User>,
  // Repo's T becomes User, and the plain extends of Repo below then stops at once.
  for (const auto* refs :
       {&cls->generic_extends(), &cls->generic_implements(), &cls->generic_uses()}) {
    for (const types::GenericRef& ref : *refs) {
      std::vector<Type> parent_args;
      parent_args.reserve(ref.args.size());
      // If Box declares T and extends Base<array<T>>, a receiver Box<int> hands Base the argument
      // array<int>.
      for (const Type& a : ref.args) parent_args.push_back(SubstituteTemplates(a, own));
      Collect(ref.fqcn, parent_args, source, visited, result, depth + 1);
    }
  }
  for (const auto* names : {&cls->extends(), &cls->implements(), &cls->used_traits()}) {
    for (const std::string& name : *names) {
      SymbolPtr parent = source->Lookup(name);
      if (parent == nullptr) continue;
      std::vector<Type> parent_args;
      parent_args.reserve(parent->templates().size());
      for (const types::TemplateParam& t : parent->templates()) {
        // A parent named without arguments gets this class for each template whose class bound
        // accepts it, else mixed: a trait template bounded by Model becomes User when User uses
        // the trait and is assignable to Model.
        parent_args.push_back(BoundAcceptsChild(t.bound, cls->fqcn, source)
                                  ? types::MakeClassType(cls->fqcn)
                                  : types::MixedType());
      }
      Collect(name, parent_args, source, visited, result, depth + 1);
    }
  }
}

}  // namespace

// With overwrite false an existing binding stays and the answer is false; true means the entry was
// added or replaced.
bool TemplateBindingMap::Insert(std::string_view name, Type type, bool overwrite) {
  for (auto& [n, t] : entries_) {
    if (n != name) continue;
    if (!overwrite) return false;
    t = std::move(type);
    return true;
  }
  entries_.emplace_back(std::string(name), std::move(type));
  return true;
}

const Type* TemplateBindingMap::Find(std::string_view name) const {
  for (const auto& [n, t] : entries_)
    if (n == name) return &t;
  return nullptr;
}

TemplateBindingMap BindTemplates(std::span<const types::TemplateParam> templates,
                                 std::span<const Type> parameter_types,
                                 std::span<const Type> argument_types, TemplateBindingMap given) {
  // Without templates the result is empty, even when given holds bindings.
  if (templates.empty()) return {};
  TemplateBindingMap map = std::move(given);
  if (map.empty()) map.Reserve(templates.size());
  for (size_t i = 0; i < parameter_types.size() && i < argument_types.size(); ++i) {
    if (parameter_types[i] && argument_types[i])
      Match(parameter_types[i], argument_types[i], templates, map, 0);
  }
  // After this loop every template has an entry, even one that no parameter mentions: its bound,
  // or mixed when it has none.
  for (const types::TemplateParam& t : templates)
    map.Insert(t.name, t.bound ? t.bound : types::MixedType());
  return map;
}

Type SubstituteTemplates(const Type& type, const TemplateBindingMap& bindings, int depth) {
  Expanding expanding;
  return Substitute(type, bindings, depth, expanding);
}

TemplateBindings ClassTemplateBindings(const Type& receiver, const SymbolSource* source) {
  if (source == nullptr) return {};
  const Type reduced = ReduceReceiver(receiver, 0);
  std::string class_name;
  // Views the list inside reduced, which must therefore outlive the walk below. For a plain class
  // it stays empty, and Collect turns to bounds and mixed.
  std::span<const Type> args;
  if (const auto* g = reduced.As<types::GenericType>()) {
    class_name = BaseClassName(g->base, 0);
    args = g->args;
  } else if (const auto* c = reduced.As<types::ClassType>()) {
    std::string_view n = c->fqcn;
    if (n.starts_with('\\')) n.remove_prefix(1);
    class_name = std::string(n);
  }
  if (class_name.empty()) return {};
  std::string key;
  // The source id leads the key, so sources with different ids never share an entry: id 71 and
  // class Repo without arguments give "1z|Repo".
  AppendBase36(source->SourceId(), key);
  key += '|';
  key += class_name;
  for (const Type& a : args) {
    key += '|';
    a.AppendTypeString(key);
  }
  BindingsCache& cache = Cache();
  Shard& shard = cache.ShardOf(key);
  {
    std::shared_lock lock(shard.mu);
    // A hit may hold null, which means that the walk found no bindings. The pointer is copied
    // while the lock is held.
    if (auto it = shard.entries.find(key); it != shard.entries.end()) return {it->second};
  }
  // Read before the walk and compared again under the shard lock: if a clear came between, the
  // symbols read may be outdated, so the value is returned but not stored. The shard is not locked
  // during the walk, so two threads may compute the same key.
  const uint64_t generation = cache.generation.load(std::memory_order_acquire);
  auto map = std::make_shared<TemplateBindingMap>();
  HierarchyVisit visited;
  Collect(class_name, args, source, visited, *map, 0);
  // A class without templates anywhere in its hierarchy (most of them) is
  // kept too, as null, so that its hierarchy is not walked at every call.
  std::shared_ptr<const TemplateBindingMap> value;
  if (!map->empty()) value = std::move(map);
  {
    std::unique_lock lock(shard.mu);
    if (cache.generation.load(std::memory_order_acquire) == generation) {
      if (shard.entries.size() >= kShardLimit) shard.entries.clear();
      shard.entries[std::move(key)] = value;
    }
  }
  return {std::move(value)};
}

void ClearTemplateBindingsCache(std::string_view path) {
  (void)path;
  BindingsCache& cache = Cache();
  // The generation must move before the shards are emptied. An entry stored just before the move
  // is swept below, and a later check sees the new number. Emptying first would let an old value
  // slip in behind the sweep.
  cache.generation.fetch_add(1, std::memory_order_acq_rel);
  for (Shard& shard : cache.shards) {
    std::unique_lock lock(shard.mu);
    shard.entries.clear();
  }
}

}  // namespace phpq::infer
