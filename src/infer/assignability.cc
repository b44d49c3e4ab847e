// Whether one PHP type may stand where another is declared: text rules for
// the built-in and pseudo types, structure for unions, intersections and
// arrays, and the class hierarchy for class types.
#include "infer/assignability.h"

#include <algorithm>

#include "base/text.h"
#include "infer/hierarchy.h"
#include "infer/type_roles.h"
#include "types/type_text.h"

namespace phpq::infer {
namespace {

using types::Type;
using types::TypeKind;
namespace roles = type_roles;

// Class hierarchies of user code may be cyclic or absurdly deep.
constexpr int kMaxDepth = 64;

// Type names are compared as lower-case text, since PHP ignores case in type and class names.
std::string LowerTypeText(const Type& t) { return base::AsciiLowerText(t.TypeString()); }

template <size_t N>
bool OneOf(std::string_view s, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), s) != names.end();
}

// Takes off surrounding space and one leading backslash, so "\Foo" and "Foo" compare equal. The
// result is a view into name.
std::string_view CleanClassName(std::string_view name) {
  name = base::TrimAsciiSpace(name);
  if (name.starts_with('\\')) name.remove_prefix(1);
  return name;
}

// A class type's name, or a generic's whose base is a class type.
std::string_view SourceClassName(const Type& t) {
  // The returned view points into the type and is valid only as long as the type is. An empty view
  // means the type names no class.
  if (const auto* c = t.As<types::ClassType>()) return CleanClassName(c->fqcn);
  if (const auto* g = t.As<types::GenericType>()) {
    if (const auto* c = g->base.As<types::ClassType>()) return CleanClassName(c->fqcn);
  }
  return {};
}

// Walks parents, interfaces and used traits depth first until a name matches the target. The
// visited set is shared by all branches, so a class reached by two routes is expanded once and a
// cycle ends.
bool IsSubclass(std::string_view source, std::string_view target, const SymbolSource* lookup,
                ClassNameVisit& visited, int depth) {
  source = CleanClassName(source);
  target = CleanClassName(target);
  // Tested before the lookup, so a class matches itself even when its symbol is not found or there
  // is no lookup.
  if (base::EqualsAsciiFold(source, target)) return true;
  if (depth > kMaxDepth || lookup == nullptr) return false;
  SymbolPtr s = lookup->Lookup(source);
  if (s == nullptr || !visited.Insert(*s)) return false;
  for (const auto* list : {&s->extends(), &s->implements(), &s->used_traits()}) {
    for (const std::string& parent : *list)
      if (IsSubclass(parent, target, lookup, visited, depth + 1)) return true;
  }
  return false;
}

// The class or an ancestor declares an invocation method.
bool HasInvoke(std::string_view name, const SymbolSource* lookup, ClassNameVisit& visited,
               int depth) {
  // The lookup is used without a null test, so callers must pass one. The method is asked for
  // under the class name plus kInvokeSuffix, first on the class itself and then up the same three
  // lists IsSubclass follows.
  name = CleanClassName(name);
  if (depth > kMaxDepth || name.empty()) return false;
  std::string key(name);
  key += roles::kInvokeSuffix;
  if (SymbolPtr m = lookup->Lookup(key); m != nullptr) return true;
  SymbolPtr s = lookup->Lookup(name);
  if (s == nullptr || !visited.Insert(*s)) return false;
  for (const auto* list : {&s->extends(), &s->implements(), &s->used_traits()}) {
    for (const std::string& parent : *list)
      if (HasInvoke(parent, lookup, visited, depth + 1)) return true;
  }
  return false;
}

// Rule 3's sources: classes, class-based generics, and nullables,
// intersections and unions of them (null members of a union ignored, as
// the nullable form ignores its null).
bool IsObjectLike(const Type& t, int depth) {
  // Nesting beyond the limit counts as not object-like, whereas Assignable accepts a pair that is
  // too deep.
  if (t.IsAbsent() || depth > kMaxDepth) return false;
  switch (t.Kind()) {
    case TypeKind::kClass:
      return true;
    case TypeKind::kGeneric:
      return t.As<types::GenericType>()->base.Is(TypeKind::kClass);
    case TypeKind::kNullable:
      return IsObjectLike(t.As<types::NullableType>()->inner, depth + 1);
    case TypeKind::kIntersection: {
      const auto& members = t.As<types::IntersectionType>()->types;
      // The test for an empty list is needed because all_of is true for no members.
      return !members.empty() && std::all_of(members.begin(), members.end(), [&](const Type& m) {
        return IsObjectLike(m, depth + 1);
      });
    }
    case TypeKind::kUnion: {
      // Foo|null passes and Foo|int does not. A union with nothing but null leaves this false, so
      // it is not taken for an object.
      bool any = false;
      for (const Type& m : t.As<types::UnionType>()->types) {
        if (types::IsSimple(m, roles::kNull)) continue;
        if (!IsObjectLike(m, depth + 1)) return false;
        any = true;
      }
      return any;
    }
    default:
      return false;
  }
}

// The text rules of the built-in and pseudo types.
bool ScalarCompatible(std::string_view s, std::string_view t) {
  // s is the source and t the target, both already lower-cased. Equal texts are settled by the
  // callers, so only differing names need a rule here. Unions are split before this point, which
  // is why int|string against scalar arrives as two separate questions.
  if (t == roles::kScalar) {
    return s == "int" || s == "bool" || s == "true" || s == "false" || s == "float" ||
           s == "string";
  }
  if (OneOf(t, roles::kNumberTargets)) return s == roles::kInt || s == roles::kFloat;
  if (t == roles::kFloat && s == roles::kInt) return true;
  // PHP's bool accepts either of its values.
  if (t == "bool" && (s == "true" || s == "false")) return true;
  if (t == roles::kArrayKey && OneOf(s, roles::kArrayKeySources)) return true;
  if (t == roles::kIterable) return OneOf(s, roles::kArrayLike);
  if (t == roles::kArray && s == roles::kArrayLike[0]) return true;
  // The first entry for a refinement decides the answer, so a second base listed for the same name
  // would not be reached.
  for (const auto& [pseudo, base] : roles::kRefinements)
    if (s == pseudo) return base == t;
  return false;
}

// The base name, key and value of an array-like type: T[], array<V>,
// array<K, V>, list<V>, iterable<K, V> and the refinements of array.
struct ArrayParts {
  // False when the type is not array-like or gives no arguments; the other fields then mean
  // nothing.
  bool ok = false;
  std::string base;
  // Absent for the forms that name only a value, T[] and array<V>.
  Type key;
  Type value;
};

// Expects a lower-cased name.
bool IsArrayBaseName(std::string_view lower) {
  if (lower == roles::kIterable || lower == roles::kArray) return true;
  for (const auto& [pseudo, base] : roles::kRefinements)
    if (lower == pseudo && base == roles::kArray) return true;
  return false;
}

// Brings the different spellings to one form: array<string, int> gives base "array", key string
// and value int, while int[] gives the same base and value with no key.
ArrayParts ArrayPartsOf(const Type& t) {
  ArrayParts parts;
  if (const auto* a = t.As<types::ArrayType>()) {
    parts.ok = true;
    parts.base = roles::kArray;
    parts.value = a->elem;
    return parts;
  }
  const auto* g = t.As<types::GenericType>();
  if (g == nullptr) return parts;
  // The type model reads a bare "array" as the untyped array.
  const auto* base = g->base.As<types::SimpleType>();
  if (base == nullptr && !g->base.Is(TypeKind::kArray)) return parts;
  std::string lower =
      base != nullptr ? base::AsciiLowerText(base->name) : std::string(roles::kArray);
  if (!IsArrayBaseName(lower) || g->args.empty() || g->args.size() > 2) return parts;
  parts.ok = true;
  parts.base = std::move(lower);
  // The value is the last argument in both forms; with a single argument, first and last are the
  // same one, and it must not be read as a key.
  parts.value = g->args.back();
  if (g->args.size() == 2) parts.key = g->args.front();
  return parts;
}

// An element type that is absent or unknown cannot contradict the other side, so a plain array
// fits int[] and the reverse holds too.
bool ElementAssignable(const Type& source, const Type& target, const SymbolSource* lookup) {
  if (source.IsAbsent() || target.IsAbsent() || source.Is(TypeKind::kUnknown) ||
      target.Is(TypeKind::kUnknown))
    return true;
  return IsAssignable(source, target, lookup);
}

// Both ?Foo and Foo|null give Foo, whichever side of the union null is on. Other types come back
// as they are.
Type WithoutNull(const Type& source) {
  if (const auto* n = source.As<types::NullableType>()) return n->inner;
  if (const auto* u = source.As<types::UnionType>(); u != nullptr && u->types.size() == 2) {
    if (types::IsSimple(u->types[0], roles::kNull)) return u->types[1];
    if (types::IsSimple(u->types[1], roles::kNull)) return u->types[0];
  }
  return source;
}

// Declared early because it and AssignableImpl call each other. Recursion goes through this
// function, which handles absent types and the depth limit before any structure is read.
bool Assignable(const Type& source, const Type& target, const SymbolSource* lookup, int depth);

// Applies the rules in a fixed order: equal text, nullables, unions, intersections, then names,
// arrays and classes. Several branches return at once, so moving one changes which later rules are
// ever tried.
bool AssignableImpl(const Type& source, const Type& target, const SymbolSource* lookup, int depth) {
  const std::string s = LowerTypeText(source);
  const std::string t = LowerTypeText(target);
  if (s == t || t == roles::kAcceptAll) return true;
  // Final for an object target: no later rule is tried when the source is not object-like.
  if (t == roles::kObject) return IsObjectLike(source, 0);
  if (const auto* n = target.As<types::NullableType>()) {
    if (s == roles::kNull) return true;
    // Null is accepted by the target, so it is taken off the source too: ?Child against ?Parent
    // becomes Child against Parent.
    return Assignable(WithoutNull(source), n->inner, lookup, depth + 1);
  }
  // A nullable source is judged by its inner type alone, so ?int fits a target of int.
  if (const auto* n = source.As<types::NullableType>())
    return Assignable(n->inner, target, lookup, depth + 1);
  // The source is split before the target. For int|string against string|int|null each source
  // member then finds its own place; splitting the target first would ask a single member to take
  // all of int|string.
  if (const auto* u = source.As<types::UnionType>()) {
    return std::all_of(u->types.begin(), u->types.end(),
                       [&](const Type& m) { return Assignable(m, target, lookup, depth + 1); });
  }
  if (const auto* u = target.As<types::UnionType>()) {
    return std::any_of(u->types.begin(), u->types.end(),
                       [&](const Type& m) { return Assignable(source, m, lookup, depth + 1); });
  }
  // The target is split first here, so A&B fits B&A: B is met by one source member and A by the
  // other. The other order would need one member that meets both.
  if (const auto* i = target.As<types::IntersectionType>()) {
    return std::all_of(i->types.begin(), i->types.end(),
                       [&](const Type& m) { return Assignable(source, m, lookup, depth + 1); });
  }
  // A value of an intersection is all of its members at once, so one fitting member is enough.
  if (const auto* i = source.As<types::IntersectionType>()) {
    return std::any_of(i->types.begin(), i->types.end(),
                       [&](const Type& m) { return Assignable(m, target, lookup, depth + 1); });
  }
  if (ScalarCompatible(s, t)) return true;
  if (source.Is(TypeKind::kCallable) && OneOf(t, roles::kCallableTargets)) return true;
  const std::string_view source_class = SourceClassName(source);
  // The first entry of kCallableTargets has rules of its own, so the order of that table matters.
  if (t == roles::kCallableTargets[0]) {
    if (!source_class.empty()) {
      // Answered by name, so Closure needs neither a lookup nor a declared invocation method.
      if (base::EqualsAsciiFold(source_class, roles::kClosureClass)) return true;
      ClassNameVisit visited;
      if (lookup != nullptr && HasInvoke(source_class, lookup, visited, 0)) return true;
    }
    if (const auto* a = source.As<types::ArrayType>()) {
      // The pair form of a callable, an object or class name with a method name, has a union as
      // its element type. One member may serve as both halves: string counts as class-like and as
      // string-like.
      if (const auto* u = a->elem.As<types::UnionType>()) {
        const bool class_like = std::any_of(u->types.begin(), u->types.end(), IsClassLikeValue);
        const bool string_like = std::any_of(u->types.begin(), u->types.end(), IsStringLike);
        if (class_like && string_like) return true;
      }
    }
  }
  // Arrays with element types: the base, then values, then keys when both
  // have them.
  if (const ArrayParts from = ArrayPartsOf(source), to = ArrayPartsOf(target); from.ok && to.ok) {
    // Differing bases must be related by the text rules. int[] against array<string, int> has
    // equal bases and values, and passes because the source names no key.
    if (from.base != to.base && !ScalarCompatible(from.base, to.base)) return false;
    return ElementAssignable(from.value, to.value, lookup) &&
           (from.key.IsAbsent() || to.key.IsAbsent() ||
            ElementAssignable(from.key, to.key, lookup));
  }
  // Comes after the array rules, which still need the arguments. From here only the base counts,
  // so Foo<int> is compared as Foo.
  if (const auto* g = source.As<types::GenericType>())
    return Assignable(g->base, target, lookup, depth + 1);
  // A target array without an element type takes any array or shape. Shapes need this rule because
  // ArrayPartsOf does not read them.
  if (const auto* a = target.As<types::ArrayType>();
      a != nullptr && a->elem.IsAbsent() &&
      (source.Is(TypeKind::kArray) || source.Is(TypeKind::kShape)))
    return true;
  const std::string_view target_class = SourceClassName(target);
  // Two class names are settled by the hierarchy alone. Without a lookup this is skipped, and
  // differing names end as not assignable.
  if (!source_class.empty() && !target_class.empty() && lookup != nullptr) {
    ClassNameVisit visited;
    return IsSubclass(source_class, target_class, lookup, visited, 0);
  }
  // What is left can fit only an iterable target: arrays, shapes, and classes that descend from
  // kTraversable.
  if (t != roles::kIterable) return false;
  if (source.Is(TypeKind::kArray) || source.Is(TypeKind::kShape)) return true;
  if (!source_class.empty() && lookup != nullptr) {
    ClassNameVisit visited;
    return IsSubclass(source_class, roles::kTraversable, lookup, visited, 0);
  }
  return false;
}

bool Assignable(const Type& source, const Type& target, const SymbolSource* lookup, int depth) {
  // An undeclared type gives nothing to check against, so either side being absent counts as a
  // fit.
  if (source.IsAbsent() || target.IsAbsent()) return true;
  // Types nest as deep as the texts they were read from.
  if (depth > kMaxDepth) return true;
  return AssignableImpl(source, target, lookup, depth);
}

bool IsSimpleNamed(const Type& t, std::string_view lower) {
  const auto* s = t.As<types::SimpleType>();
  return s != nullptr && base::EqualsAsciiFold(s->name, lower);
}

// Asks whether a value could be the class half of a callable pair. That is a question of may, not
// must, so one member of a union is enough, unlike in IsObjectLike, and mixed and unknown count as
// well.
bool ClassLikeValue(const Type& t, int depth) {
  if (t.IsAbsent() || depth > kMaxDepth) return false;
  switch (t.Kind()) {
    case TypeKind::kClass:
      return true;
    case TypeKind::kGeneric: {
      // The type model may read the base as a class name.
      const Type& base = t.As<types::GenericType>()->base;
      const auto* c = base.As<types::ClassType>();
      return IsSimpleNamed(base, "class-string") ||
             (c != nullptr && base::EqualsAsciiFold(c->fqcn, "class-string"));
    }
    case TypeKind::kNullable:
      return ClassLikeValue(t.As<types::NullableType>()->inner, depth + 1);
    case TypeKind::kUnion:
    case TypeKind::kIntersection: {
      const auto& members = t.Is(TypeKind::kUnion) ? t.As<types::UnionType>()->types
                                                   : t.As<types::IntersectionType>()->types;
      return std::any_of(members.begin(), members.end(),
                         [&](const Type& m) { return ClassLikeValue(m, depth + 1); });
    }
    case TypeKind::kSimple:
      return IsSimpleNamed(t, "object") || IsSimpleNamed(t, "string") ||
             IsSimpleNamed(t, "unknown") || IsSimpleNamed(t, "mixed");
    default:
      return false;
  }
}

// The same kind of question for the method half. Here unknown does not count, though mixed does,
// and of the classes only Stringable is accepted.
bool StringLike(const Type& t, int depth) {
  if (t.IsAbsent() || depth > kMaxDepth) return false;
  switch (t.Kind()) {
    case TypeKind::kSimple:
      return IsSimpleNamed(t, "string") || IsSimpleNamed(t, "mixed");
    case TypeKind::kClass:
      return base::EqualsAsciiFold(CleanClassName(t.As<types::ClassType>()->fqcn), "stringable");
    case TypeKind::kNullable:
      return StringLike(t.As<types::NullableType>()->inner, depth + 1);
    case TypeKind::kUnion:
    case TypeKind::kIntersection: {
      const auto& members = t.Is(TypeKind::kUnion) ? t.As<types::UnionType>()->types
                                                   : t.As<types::IntersectionType>()->types;
      return std::any_of(members.begin(), members.end(),
                         [&](const Type& m) { return StringLike(m, depth + 1); });
    }
    default:
      return false;
  }
}

// The template and class names a type mentions: generic arguments, not
// their base.
void MentionedNames(const Type& t, std::vector<std::string>& out, int depth) {
  // Appends to out without clearing it, and keeps repeated names: Foo<T, T> adds T twice.
  if (t.IsAbsent() || depth > kMaxDepth) return;
  switch (t.Kind()) {
    case TypeKind::kTemplate:
      out.push_back(t.As<types::TemplateType>()->name);
      return;
    case TypeKind::kClass:
      // A type text is parsed without a list of templates in CheckTemplateVariance, so a T may
      // come back as a class type; class names are therefore collected too and filtered by the
      // caller.
      out.push_back(t.As<types::ClassType>()->fqcn);
      return;
    case TypeKind::kNullable:
      MentionedNames(t.As<types::NullableType>()->inner, out, depth + 1);
      return;
    case TypeKind::kGeneric:
      for (const Type& a : t.As<types::GenericType>()->args) MentionedNames(a, out, depth + 1);
      return;
    case TypeKind::kUnion:
      for (const Type& m : t.As<types::UnionType>()->types) MentionedNames(m, out, depth + 1);
      return;
    case TypeKind::kArray:
      MentionedNames(t.As<types::ArrayType>()->elem, out, depth + 1);
      return;
    default:
      return;
  }
}

// Replaces the first "{}" with first and the second with second; "{} in {}" with T and get gives
// "T in get". Further pairs and single braces are copied as they stand.
std::string FormatMessage(std::string_view format, std::string_view first,
                          std::string_view second) {
  std::string out;
  const std::string_view args[] = {first, second};
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '{' && i + 1 < format.size() && format[i + 1] == '}' && next < 2) {
      out += args[next++];
      // Steps over the closing brace, which belongs to the placeholder just replaced.
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace

// A null lookup is allowed. Text and structure are then still compared, but nothing is known of
// parents or interfaces.
bool IsAssignable(const Type& source, const Type& target, const SymbolSource* lookup) {
  return Assignable(source, target, lookup, 0);
}

bool IsClassLikeValue(const Type& type) { return ClassLikeValue(type, 0); }
bool IsStringLike(const Type& type) { return StringLike(type, 0); }

// Reports covariant templates mentioned in parameters and contravariant ones mentioned in return
// types. Invariant templates are in neither list and may stand anywhere.
std::vector<VarianceIssue> CheckTemplateVariance(std::span<const types::TemplateParam> templates,
                                                 std::span<const SymbolPtr> methods) {
  // Views into the names held by templates, which outlive this call.
  std::vector<std::string_view> covariant, contravariant;
  for (const types::TemplateParam& t : templates) {
    if (t.variance == types::Variance::kCovariant) covariant.push_back(t.name);
    if (t.variance == types::Variance::kContravariant) contravariant.push_back(t.name);
  }
  std::vector<VarianceIssue> issues;
  // Nothing can be reported without a variance, so no method's type text is parsed.
  if (covariant.empty() && contravariant.empty()) return issues;
  // Shared with report, which reads it by reference; it has to be cleared and refilled for each
  // place before report is called.
  std::vector<std::string> names;
  auto report = [&](const std::vector<std::string_view>& wanted, const symbols::Symbol& method,
                    std::string_view place, std::string_view format) {
    for (const std::string& n : names) {
      if (std::find(wanted.begin(), wanted.end(), n) == wanted.end()) continue;
      // One issue is added per mention, so a name that occurs twice in a type is reported twice.
      issues.push_back({n, method.name, std::string(place), FormatMessage(format, n, method.name)});
    }
  };
  for (const SymbolPtr& m : methods) {
    // Constructors are exempt because they are not called through an existing value whose type
    // arguments may have been widened or narrowed.
    if (m == nullptr || m->kind != symbols::SymbolKind::kMethod ||
        base::EqualsAsciiFold(m->name, type_roles::kConstructor))
      continue;
    for (const symbols::ParamInfo& p : m->params) {
      if (p.type.empty()) continue;
      names.clear();
      MentionedNames(types::ParseTypeText(p.type), names, 0);
      report(covariant, *m, "parameter", type_roles::kCovariantInParameter);
    }
    if (!m->return_type.empty()) {
      names.clear();
      MentionedNames(types::ParseTypeText(m->return_type), names, 0);
      // Returns are checked against the opposite list: a template that only goes in must not come
      // out.
      report(contravariant, *m, "return", type_roles::kContravariantInReturn);
    }
  }
  return issues;
}

}  // namespace phpq::infer
