// Members through the class hierarchy, in the order PHP resolves them: a
// class's own members, then those its traits bring (which override what it
// inherits), then its parent's, its @mixin classes' and its interfaces'.
#include "infer/hierarchy.h"

#include "base/text.h"
#include "infer/declared_types.h"
#include "symbols/names.h"
#include "types/intern.h"

namespace phpq::infer {
namespace {

using symbols::SymbolKind;
using types::Type;

// Hierarchies deeper than this are user errors; the search ends there.
constexpr int kMaxDepth = 128;

// The getter hook whose type a property reads as.
constexpr std::string_view kGetHook = "get";

// The result is a view into the argument: " \App\User" gives App\User. Case is kept, so later
// comparisons have to fold it.
std::string_view CleanName(std::string_view name) {
  name = base::TrimAsciiSpace(name);
  if (name.starts_with('\\')) name.remove_prefix(1);
  return name;
}

// "owner<separator>name" in `key`, whose room is reused from one member
// key to the next.
std::string_view MemberKey(std::string_view owner, std::string_view separator,
                           std::string_view name, std::string& key) {
  // The returned view points into key, so it goes stale when the next member key is built in the
  // same buffer.
  key.clear();
  key += owner;
  key += separator;
  key += name;
  return key;
}

// FindMemberAnew turns these values into the digits '0', '1' and '2' that tag kept answers, so
// each enumerator needs a value of its own.
enum class MemberKind { kMethod, kProperty, kConstant };

// An enum case counts as a constant, because PHP reads both with the same Name::MEMBER syntax.
bool IsTheKind(const symbols::Symbol& s, MemberKind kind) {
  switch (kind) {
    case MemberKind::kMethod:
      return s.kind == SymbolKind::kMethod;
    case MemberKind::kProperty:
      return s.kind == SymbolKind::kProperty;
    case MemberKind::kConstant:
      return s.kind == SymbolKind::kClassConst || s.kind == SymbolKind::kEnumCase;
  }
  return false;
}

// A search for one member. A declaration that PHP itself does not take
// while a real one exists further on (a doc-comment @method or @property,
// an abstract method a trait brings) is kept as the fallback and the search
// goes on.
struct MemberSearch {
  MemberKind kind;
  const SymbolSource* source;
  // Belongs to the caller and is shared by the whole recursion, which is what stops cycles among
  // parents, traits and mixins.
  HierarchyVisit& visited;
  SymbolPtr fallback;
  // The member key asked last.
  std::string key{};

  // True when `found` ends the search.
  bool Take(SymbolPtr found, bool in_trait) {
    // An abstract method is weak only when a trait brings it; one declared in an abstract class or
    // an interface ends the search.
    const bool weak = found->is_docblock || (in_trait && found->is_abstract);
    if (!weak) return true;
    // The first weak declaration stays, so the one nearest in resolution order wins among several.
    if (fallback == nullptr) fallback = std::move(found);
    return false;
  }

  // Looks only at what class_name itself declares; Find does the climbing. Returns null when the
  // key is unknown or holds no symbol of the wanted kind.
  SymbolPtr Own(std::string_view class_name, std::string_view member) {
    const std::string_view separator =
        kind == MemberKind::kProperty ? symbols::kPropertySeparator : symbols::kMemberSeparator;
    // This view lies in the member buffer that the next Own call overwrites, so it is used up
    // here, before Find recurses.
    const std::string_view key = MemberKey(class_name, separator, member, this->key);
    SymbolPtr own = source->Lookup(key);
    if (own == nullptr || IsTheKind(*own, kind)) return own;
    // A method and a constant may share a key.
    for (SymbolPtr& other : source->LookupAll(key))
      if (other != nullptr && IsTheKind(*other, kind)) return other;
    return nullptr;
  }

  // Depth-first search from class_name upwards. It returns the first declaration that Take
  // accepts; weaker ones are left in fallback on the way.
  SymbolPtr Find(std::string_view class_name, std::string_view member, int depth) {
    class_name = CleanName(class_name);
    if (class_name.empty() || depth > kMaxDepth) return nullptr;
    SymbolPtr cls = source->Lookup(class_name);
    // The class's own member is asked for before cls is tested, so a member the source knows is
    // found even when its class symbol is not.
    if (SymbolPtr own = Own(class_name, member)) {
      const bool in_trait = cls != nullptr && cls->kind == SymbolKind::kTrait;
      if (Take(own, in_trait)) return own;
    }
    // The visit is keyed by class and member together, since an alias can lead into the same trait
    // under another name: with "foo as bar", a search for bar visits the trait for foo, and that
    // must not block a search of it for bar.
    if (cls == nullptr || !symbols::IsClassLike(cls->kind) || !visited.Insert(cls, member))
      return nullptr;
    if (kind == MemberKind::kMethod) {
      for (const symbols::TraitAlias& a : cls->trait_aliases()) {
        // An alias without a new name changes only the visibility in PHP, so it leads to no other
        // method.
        if (a.alias_name.empty() || !base::EqualsAsciiFold(a.alias_name, member)) continue;
        // When the alias names its trait, that trait alone is searched. This path skips
        // InsteadofExcludes, so with "A::foo insteadof B; B::foo as bar" a search for bar still
        // reaches B's foo.
        if (!a.trait_fqcn.empty()) {
          if (SymbolPtr found = Find(a.trait_fqcn, a.original_name, depth + 1)) return found;
          continue;
        }
        // Without a named trait, the used traits are tried in order for the original name.
        for (const std::string& trait : cls->used_traits())
          if (SymbolPtr found = Find(trait, a.original_name, depth + 1)) return found;
      }
    }
    for (const std::string& trait : cls->used_traits()) {
      // Only methods are subject to insteadof; properties and constants are looked up in every
      // used trait.
      if (kind == MemberKind::kMethod && InsteadofExcludes(*cls, trait, member)) continue;
      if (SymbolPtr found = Find(trait, member, depth + 1)) return found;
    }
    for (const std::string& parent : cls->extends())
      if (SymbolPtr found = Find(parent, member, depth + 1)) return found;
    // Mixins are searched for methods and properties, not for constants.
    if (kind != MemberKind::kConstant) {
      for (const std::string& mixin : cls->mixins())
        if (SymbolPtr found = Find(mixin, member, depth + 1)) return found;
    }
    // Interfaces are searched for methods and constants, not for properties.
    if (kind != MemberKind::kProperty) {
      for (const std::string& iface : cls->implements())
        if (SymbolPtr found = Find(iface, member, depth + 1)) return found;
    }
    // Null here means that no declaration ended the search; fallback may still hold a weak one.
    return nullptr;
  }
};

SymbolPtr FindMember(std::string_view class_name, std::string_view member, MemberKind kind,
                     const SymbolSource* source, HierarchyVisit& visited) {
  if (source == nullptr) return nullptr;
  MemberSearch search{kind, source, visited, nullptr};
  SymbolPtr found = search.Find(class_name, member, 0);
  // A class with a doc-comment @method save and a parent that really declares save gives the
  // parent's; if no ancestor has a real one, the @method is returned.
  return found != nullptr ? found : std::move(search.fallback);
}

// A search of its own, through no class visited before: its answer depends
// on the source's answers alone, so a source that keeps those keeps it too.
SymbolPtr FindMemberAnew(std::string_view class_name, std::string_view member, MemberKind kind,
                         const SymbolSource* source) {
  if (source == nullptr) return nullptr;
  // A source may keep no answers and return null here; each call then searches from the start.
  KeptMembers* kept = source->Members();
  const char tag = static_cast<char>('0' + static_cast<int>(kind));
  if (kept != nullptr) {
    // A null pointer means the question was not asked before, while a pointer to a null symbol is
    // a kept "not found". Failed searches are therefore not repeated either.
    if (const SymbolPtr* answer = kept->Find(tag, class_name, member)) return *answer;
  }
  HierarchyVisit visited;
  SymbolPtr found = FindMember(class_name, member, kind, source, visited);
  if (kept != nullptr) kept->Keep(tag, class_name, member, found);
  return found;
}

// through_uses: used traits and @mixin classes count as ancestors too.
bool Descends(std::string_view name, std::string_view target, const SymbolSource* source,
              ClassNameVisit& visited, int depth, bool through_uses) {
  name = CleanName(name);
  // Names are compared before any lookup, so equal names match even without a source or when the
  // class is unknown. The target is compared as given, so callers clean it first.
  if (base::EqualsAsciiFold(name, target)) return true;
  if (source == nullptr || name.empty() || depth > kMaxDepth) return false;
  SymbolPtr cls = source->Lookup(name);
  if (cls == nullptr) return false;
  // A class reached a second time, through a cycle or a shared interface, has already had its
  // ancestors examined or is being examined now, so that path can stop.
  if (!visited.Insert(*cls)) return false;
  for (const auto* list : {&cls->extends(), &cls->implements()}) {
    for (const std::string& parent : *list)
      if (Descends(parent, target, source, visited, depth + 1, through_uses)) return true;
  }
  if (!through_uses) return false;
  for (const std::string& trait : cls->used_traits())
    if (Descends(trait, target, source, visited, depth + 1, through_uses)) return true;
  for (const std::string& mixin : cls->mixins())
    if (Descends(mixin, target, source, visited, depth + 1, through_uses)) return true;
  return false;
}

}  // namespace

// For "A::hello insteadof B", the method hello is excluded from B and not from A. The scan goes on
// past a rule that names the method but not the trait, because another rule may name both.
bool InsteadofExcludes(const symbols::Symbol& cls, std::string_view trait,
                       std::string_view method) {
  for (const symbols::TraitPrecedence& p : cls.trait_precedences()) {
    if (!base::EqualsAsciiFold(p.method_name, method)) continue;
    for (const std::string& excluded : p.excluded_traits)
      if (base::EqualsAsciiFold(CleanName(excluded), CleanName(trait))) return true;
  }
  return false;
}

// Returns false when this pair was seen before. Classes are compared by symbol address and members
// without regard to ASCII case.
bool HierarchyVisit::Insert(const SymbolPtr& class_symbol, std::string_view member) {
  auto same = [&](const Entry& e) {
    return e.symbol.get() == class_symbol.get() && base::EqualsAsciiFold(e.member, member);
  };
  for (size_t i = 0; i < size_ && i < kInline; ++i)
    if (same(inline_[i])) return false;
  for (const Entry& e : more_)
    if (same(e)) return false;
  Entry entry{class_symbol, base::AsciiLowerText(member)};
  // The first kInline entries fill the inline array and later ones go to more_; size_ counts both,
  // so before the increment it is the next free inline slot.
  if (size_ < kInline) {
    inline_[size_] = std::move(entry);
  } else {
    more_.push_back(std::move(entry));
  }
  ++size_;
  return true;
}

bool ClassNameVisit::Insert(const symbols::Symbol& class_symbol) {
  // The symbol's interned key: a name is interned only once it is known.
  const std::string_view key = class_symbol.fqcn_key.empty()
                                   ? types::InternLower(class_symbol.fqcn, false)
                                   : class_symbol.fqcn_key.view();
  for (size_t i = 0; i < size_ && i < kInline; ++i)
    if (inline_[i] == key) return false;
  for (std::string_view n : more_)
    if (n == key) return false;
  if (size_ < kInline) {
    // Only a view is stored, and the caller may release the symbol while the visit goes on; the
    // bytes must be interned to outlive it.
    inline_[size_] = key;
  } else {
    more_.push_back(key);
  }
  ++size_;
  return true;
}

SymbolPtr FindMethodInHierarchy(std::string_view class_name, std::string_view method,
                                const SymbolSource* source) {
  return FindMemberAnew(class_name, base::TrimAsciiSpace(method), MemberKind::kMethod, source);
}

// Goes past the kept answers, because the result also depends on what the caller's visited already
// holds.
SymbolPtr FindMethodInHierarchy(std::string_view class_name, std::string_view method,
                                const SymbolSource* source, HierarchyVisit& visited) {
  return FindMember(class_name, base::TrimAsciiSpace(method), MemberKind::kMethod, source, visited);
}

SymbolPtr FindPropertyInHierarchy(std::string_view class_name, std::string_view property,
                                  const SymbolSource* source) {
  property = base::TrimAsciiSpace(property);
  // Properties are searched without the sigil, so $name and name ask the same question.
  if (property.starts_with('$')) property.remove_prefix(1);
  return FindMemberAnew(class_name, property, MemberKind::kProperty, source);
}

SymbolPtr FindClassConstantInHierarchy(std::string_view class_name, std::string_view constant,
                                       const SymbolSource* source) {
  return FindMemberAnew(class_name, base::TrimAsciiSpace(constant), MemberKind::kConstant, source);
}

// Besides parents and interfaces, used traits and @mixin classes count, and a class matches
// itself.
bool IsSameOrDescendant(std::string_view class_name, std::string_view target,
                        const SymbolSource* source) {
  ClassNameVisit visited;
  return Descends(class_name, CleanName(target), source, visited, 0, true);
}

// Follows only extends and implements. Equal names give true here as well.
bool IsSubclassOf(std::string_view class_name, std::string_view target,
                  const SymbolSource* source) {
  // Two empty names would compare equal in Descends, so they are turned away first.
  if (CleanName(class_name).empty() || CleanName(target).empty()) return false;
  ClassNameVisit visited;
  return Descends(class_name, CleanName(target), source, visited, 0, false);
}

// Gives the one class a value of this type can be, or an empty string: ?Foo and Foo|false give
// Foo, a generic gives its base, and Foo|Bar gives nothing.
std::string ClassNameOfType(const Type& type) {
  if (const auto* c = type.As<types::ClassType>()) {
    std::string_view n = c->fqcn;
    if (n.starts_with('\\')) n.remove_prefix(1);
    return std::string(n);
  }
  if (const auto* n = type.As<types::NullableType>()) return ClassNameOfType(n->inner);
  if (const auto* g = type.As<types::GenericType>()) return ClassNameOfType(g->base);
  if (const auto* u = type.As<types::UnionType>()) {
    const Type* only = nullptr;
    for (const Type& m : u->types) {
      if (m.IsAbsent() || m.Is(types::TypeKind::kUnknown) || types::IsSimple(m, "null") ||
          types::IsSimple(m, "false"))
        continue;
      // A second remaining member makes the class ambiguous. In int|Foo the int counts too, so the
      // result is empty.
      if (only != nullptr) return {};
      only = &m;
    }
    // Unions are flat, so the member is no union and this goes one deep.
    return only != nullptr && !only->Is(types::TypeKind::kUnion) ? ClassNameOfType(*only)
                                                                 : std::string();
  }
  return {};
}

// For a property with a get hook, the hook's own type comes before the declared one. Text that is
// only spaces counts as no type, and a symbol with no type gives the unknown value.
Type DeclaredTypeOf(const symbols::Symbol& symbol, const SymbolSource* source) {
  if (symbol.kind == SymbolKind::kProperty) {
    for (const symbols::PropertyHook& h : symbol.hooks()) {
      if (!base::EqualsAsciiFold(h.name, kGetHook)) continue;
      if (!base::TrimAsciiSpace(h.body_type).empty())
        return ResolveDeclaredType(h.body_type, &symbol, source);
      // Only the first get hook is considered; when it has no type, the declared type below is
      // used.
      break;
    }
  }
  if (!base::TrimAsciiSpace(symbol.return_type).empty())
    return ResolveDeclaredType(symbol.return_type, &symbol, source);
  return types::UnknownValue();
}

}  // namespace phpq::infer
