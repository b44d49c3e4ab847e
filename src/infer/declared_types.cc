/*
 * Turns the type text stored with a symbol into a type whose short names are resolved. The text is
 * parsed, the scopes it was written in are gathered from the symbol, and the type tree is then
 * rebuilt with each class name looked up as a type alias, a template parameter or a class. Resolve
 * and ExpandAlias call each other, because an alias's definition is again a type text with names
 * in it. Both carry a set of the aliases now being expanded and a depth count, which end cycles
 * and overly deep nesting.
 */
#include "infer/declared_types.h"

#include "base/text.h"
#include "types/type_text.h"
#include "types/union.h"

namespace phpq::infer {
namespace {

using symbols::Symbol;
using symbols::SymbolKind;
using types::Type;

// Nested types deeper than this are left as they are: texts come from users.
constexpr int kMaxDepth = 64;

// Both parts are compared without regard to ASCII case, as PHP treats class and namespace names.
bool HasScope(const std::vector<ScopePair>& pairs, std::string_view scope, std::string_view ns) {
  for (const ScopePair& p : pairs)
    if (base::EqualsAsciiFold(p.scope, scope) && base::EqualsAsciiFold(p.namespace_name, ns))
      return true;
  return false;
}

// Drops a pair with both parts empty and a pair already present. One with just a namespace is
// kept, since ResolveScopedClassName can still use it. The list holds views, so the strings passed
// in must outlive it.
void AddScope(std::vector<ScopePair>& pairs, std::string_view scope, std::string_view ns) {
  if (scope.empty() && ns.empty()) return;
  if (!HasScope(pairs, scope, ns)) pairs.push_back({scope, ns});
}

bool IsClassNameKind(SymbolKind k) {
  return symbols::IsClassLike(k) || k == SymbolKind::kClassAlias;
}

// The first scope that has the alias wins, so the order of the scopes decides between aliases of
// the same name. A symbol of another kind under the key is passed over and the search goes on.
SymbolPtr FindTypeAlias(std::string_view name, const std::vector<ScopePair>& scopes,
                        const SymbolSource* source) {
  for (const ScopePair& p : scopes) {
    const std::string key = symbols::TypeAliasFqcn(p.scope, p.namespace_name, name);
    if (key.empty()) continue;
    SymbolPtr s = source->Lookup(key);
    if (s != nullptr && s->kind == SymbolKind::kTypeAlias) return s;
  }
  return nullptr;
}

// Answers by asking the scope symbols for their template parameters. A method's scopes include its
// owner, so a T declared on the class is found from the method too. A scope that the source does
// not know is skipped.
bool IsTemplateInScope(std::string_view name, const std::vector<ScopePair>& scopes,
                       const SymbolSource* source) {
  for (const ScopePair& p : scopes) {
    if (p.scope.empty()) continue;
    SymbolPtr s = source->Lookup(p.scope);
    if (s == nullptr) continue;
    for (const types::TemplateParam& t : s->templates())
      if (base::EqualsAsciiFold(t.name, name)) return true;
  }
  return false;
}

// Tries the name in the namespace of each scope, then on its own: Foo written in App\Models is
// looked up as App\Models\Foo and then as Foo. The result is the found symbol's fqcn, not the key,
// and is empty when nothing fits.
std::string ResolveScopedClassName(std::string_view name, const std::vector<ScopePair>& scopes,
                                   const SymbolSource* source) {
  auto class_fqcn = [&](const std::string& key) -> std::string {
    SymbolPtr s = source->Lookup(key);
    if (s != nullptr && IsClassNameKind(s->kind) && !s->fqcn.empty()) return s->fqcn;
    return {};
  };
  for (const ScopePair& p : scopes) {
    std::string_view ns = p.namespace_name;
    if (ns.starts_with('\\')) ns.remove_prefix(1);
    ns = base::TrimAsciiSpace(ns);
    if (ns.empty()) continue;
    if (std::string f = class_fqcn(std::string(ns) + "\\" + std::string(name)); !f.empty())
      return f;
  }
  return class_fqcn(std::string(name));
}

Type Resolve(const Type& type, const std::vector<ScopePair>& scopes, const SymbolSource* source,
             AliasVisitSet* visited, int depth);

// Adds the extra level of depth itself, so callers pass their own depth unchanged.
std::vector<Type> ResolveAll(const std::vector<Type>& list, const std::vector<ScopePair>& scopes,
                             const SymbolSource* source, AliasVisitSet* visited, int depth) {
  std::vector<Type> out;
  out.reserve(list.size());
  for (const Type& t : list) out.push_back(Resolve(t, scopes, source, visited, depth + 1));
  return out;
}

Type ExpandAlias(const Symbol* alias, const SymbolSource* source, AliasVisitSet* visited,
                 int depth);

// Builds a new type and leaves the given one as it is. The source must not be null here;
// ResolveTypeNames and ExpandAlias check that before calling.
Type Resolve(const Type& type, const std::vector<ScopePair>& scopes, const SymbolSource* source,
             AliasVisitSet* visited, int depth) {
  if (type.IsAbsent() || depth > kMaxDepth) return type;
  switch (type.Kind()) {
    case types::TypeKind::kNullable:
      return types::MakeNullableType(
          Resolve(type.As<types::NullableType>()->inner, scopes, source, visited, depth + 1));
    case types::TypeKind::kGeneric: {
      const auto* g = type.As<types::GenericType>();
      return types::MakeGenericType(Resolve(g->base, scopes, source, visited, depth + 1),
                                    ResolveAll(g->args, scopes, source, visited, depth));
    }
    case types::TypeKind::kClass: {
      std::string_view name = base::TrimAsciiSpace(type.As<types::ClassType>()->fqcn);
      // A name with a backslash inside counts as already qualified and is returned untouched.
      if (name.empty() || name.find('\\') != std::string_view::npos) return type;
      // These words have a meaning of their own in PHP. They must be caught before the lookups, or
      // a symbol that happens to share the name could replace them.
      for (std::string_view word : {"self", "object", "parent", "static"})
        if (base::EqualsAsciiFold(name, word)) return type;
      // The order settles clashes: an alias hides a template parameter of the same name, and
      // either hides a class.
      if (SymbolPtr alias = FindTypeAlias(name, scopes, source))
        return ExpandAlias(alias.get(), source, visited, depth + 1);
      if (IsTemplateInScope(name, scopes, source))
        return types::MakeTemplateType(std::string(name));
      if (std::string f = ResolveScopedClassName(name, scopes, source); !f.empty())
        return types::MakeClassType(std::move(f));
      // Last resort when no scope leads to a class: the short name alone, whatever its namespace.
      // If this fails too, the type keeps the name as written.
      if (SymbolPtr s = source->LookupByShortName(name); s != nullptr && !s->fqcn.empty())
        return types::MakeClassType(s->fqcn);
      return type;
    }
    case types::TypeKind::kIntersection:
      return types::MakeIntersectionType(
          ResolveAll(type.As<types::IntersectionType>()->types, scopes, source, visited, depth));
    case types::TypeKind::kUnion:
      return types::NewUnion(
          ResolveAll(type.As<types::UnionType>()->types, scopes, source, visited, depth));
    case types::TypeKind::kShape: {
      const auto* s = type.As<types::ShapeType>();
      // Works on a copy of the fields, so that only their types change; whatever else a field
      // holds, and the unsealed flag, carry over.
      std::vector<types::ShapeField> fields = s->fields;
      for (types::ShapeField& f : fields)
        f.type = Resolve(f.type, scopes, source, visited, depth + 1);
      return types::MakeShapeType(std::move(fields), s->unsealed);
    }
    case types::TypeKind::kArray: {
      const auto* a = type.As<types::ArrayType>();
      // An array without an element type has nothing to resolve.
      if (a->elem.IsAbsent()) return type;
      return types::MakeArrayType(Resolve(a->elem, scopes, source, visited, depth + 1));
    }
    case types::TypeKind::kCallable: {
      const auto* c = type.As<types::CallableType>();
      // A callable without a return type keeps it absent.
      Type ret = c->ret ? Resolve(c->ret, scopes, source, visited, depth + 1) : c->ret;
      return types::MakeCallableType(ResolveAll(c->params, scopes, source, visited, depth),
                                     std::move(ret));
    }
    default:
      return type;
  }
}

Type ExpandAlias(const Symbol* alias, const SymbolSource* source, AliasVisitSet* visited,
                 int depth) {
  if (alias == nullptr || source == nullptr || depth > kMaxDepth) return types::UnknownValue();
  const std::string key = base::AsciiLowerText(alias->fqcn);
  // A failed insert means this alias is already being expanded further up. With A defined as
  // list<B> and B as A|null, expanding A reaches B and then A again, and that inner A becomes
  // unknown. The key is lower-cased so that spelling cannot hide the cycle.
  if (!visited->insert(key).second) return types::UnknownValue();
  Type out = types::UnknownValue();
  if (!alias->type_alias_definition().empty()) {
    // The definition is resolved in the alias's own scopes, not in those of the type that uses it,
    // so its names mean what they meant where they were written.
    const std::vector<ScopePair> scopes = DeclarationScopes(alias);
    const Type parsed = types::ParseTypeText(alias->type_alias_definition());
    out = scopes.empty() ? parsed : Resolve(parsed, scopes, source, visited, depth + 1);
  } else if (!alias->imported_type_alias_source().empty() &&
             !alias->imported_type_alias_name().empty()) {
    // An imported alias has no definition of its own and is followed to the one it names. That one
    // may be an import as well; the visited set also ends a ring of imports.
    SymbolPtr target = source->Lookup(symbols::TypeAliasFqcn(
        alias->imported_type_alias_source(), "", alias->imported_type_alias_name()));
    if (target != nullptr) out = ExpandAlias(target.get(), source, visited, depth + 1);
  }
  // The set holds just the aliases on the current path. Without the erase, the second Id in
  // Id|list<Id> would look like a cycle and become unknown.
  visited->erase(key);
  return out;
}

// Whether Resolve may change the type: the kinds its switch takes apart.
bool MayHoldNames(const Type& type) {
  // Must keep step with the switch in Resolve: a kind handled there but left out here would leave
  // ResolveDeclaredType with its names unresolved.
  switch (type.Kind()) {
    case types::TypeKind::kNullable:
    case types::TypeKind::kGeneric:
    case types::TypeKind::kClass:
    case types::TypeKind::kIntersection:
    case types::TypeKind::kUnion:
    case types::TypeKind::kShape:
    case types::TypeKind::kArray:
    case types::TypeKind::kCallable:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The order of the pairs is the order of search: the alias's scope, then the function or method
// itself, then the owning class. A null symbol, or one with none of these, gives an empty list.
std::vector<ScopePair> DeclarationScopes(const Symbol* symbol) {
  std::vector<ScopePair> pairs;
  if (symbol == nullptr) return pairs;
  pairs.reserve(3);  // at most one of each kind below
  if (!symbol->type_alias_scope().empty())
    AddScope(pairs, symbol->type_alias_scope(), symbol->namespace_name);
  if (symbol->kind == SymbolKind::kFunction || symbol->kind == SymbolKind::kMethod)
    AddScope(pairs, symbol->fqcn, symbol->namespace_name);
  // A class-like symbol serves as its own scope only when it has no owner.
  if (!symbol->owner_fqcn.empty()) {
    AddScope(pairs, symbol->owner_fqcn, symbol->namespace_name);
  } else if (symbols::IsClassLike(symbol->kind)) {
    AddScope(pairs, symbol->fqcn, symbol->namespace_name);
  }
  return pairs;
}

// Without scopes the type comes back as it is, and not even the lookup by bare name is tried. A
// caller already expanding aliases passes its set so that cycles are seen across calls; with null,
// a set for this call alone is used.
Type ResolveTypeNames(const Type& type, const std::vector<ScopePair>& scopes,
                      const SymbolSource* source, AliasVisitSet* visited) {
  if (type.IsAbsent() || scopes.empty() || source == nullptr) return type;
  AliasVisitSet local;
  return Resolve(type, scopes, source, visited != nullptr ? visited : &local, 0);
}

Type ExpandTypeAlias(const Symbol* alias, const SymbolSource* source, AliasVisitSet* visited) {
  AliasVisitSet local;
  return ExpandAlias(alias, source, visited != nullptr ? visited : &local, 0);
}

Type ResolveDeclaredType(std::string_view text, const Symbol* symbol, const SymbolSource* source) {
  text = base::TrimAsciiSpace(text);
  if (text.empty()) return types::UnknownValue();
  // A leading backslash marks a fully qualified name, so \App\User becomes App\User without any
  // lookup.
  if (text.starts_with('\\')) return types::NormalizeType(types::ParseTypeText(text.substr(1)));
  const Type parsed = types::ParseTypeText(text);
  // A keyword type names nothing to resolve: no scopes are gathered for it.
  if (parsed.IsAbsent() || !MayHoldNames(parsed)) return types::NormalizeType(parsed);
  AliasVisitSet visited;
  return types::NormalizeType(
      ResolveTypeNames(parsed, DeclarationScopes(symbol), source, &visited));
}

}  // namespace phpq::infer
