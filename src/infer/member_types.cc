// Member types seen through a receiver: self references, the receiver's
// template bindings, inherited generic declarations, and a trait's members
// answered by the classes that use it.
#include "infer/member_types.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/text.h"
#include "infer/declared_types.h"
#include "infer/hierarchy.h"
#include "infer/templates.h"
#include "types/union.h"

namespace phpq::infer {
namespace {

using symbols::SymbolKind;
using types::Type;
using types::TypeKind;

// Bounds the recursion of BindSelf, FollowsReceiver, MethodReturn and PropertyType, which all
// start at depth 0. Depth 64 still runs; at 65 BindSelf gives the type back unbound,
// FollowsReceiver says false and the other two give an absent type.
constexpr int kMaxDepth = 64;
// Users of one trait asked for a member the trait lacks; traits used by
// hundreds of classes answer from the first ones.
constexpr size_t kMostTraitUsers = 64;
// A trait user's answer without information.
constexpr std::string_view kFallbackExcludedText = "unknown";

// Walks the type and rebuilds it around the replaced names, so with receiver Foo an array of
// `static` comes back as an array of Foo. Kinds the switch does not list come back unchanged.
Type BindSelf(const Type& type, const Type& receiver, std::string_view owner,
              std::string_view parent_name, bool fluent, const SymbolSource* source, int depth) {
  if (type.IsAbsent() || depth > kMaxDepth) return type;
  auto bind = [&](const Type& t) {
    return BindSelf(t, receiver, owner, parent_name, fluent, source, depth + 1);
  };
  switch (type.Kind()) {
    case TypeKind::kNullable:
      return types::MakeNullableType(bind(type.As<types::NullableType>()->inner));
    case TypeKind::kGeneric: {
      const auto* g = type.As<types::GenericType>();
      std::vector<Type> args;
      args.reserve(g->args.size());
      for (const Type& a : g->args) args.push_back(bind(a));
      return types::MakeGenericType(bind(g->base), std::move(args));
    }
    case TypeKind::kClass: {
      const std::string_view name = base::TrimAsciiSpace(type.As<types::ClassType>()->fqcn);
      // Without a receiver the word itself stays in the type; it does not turn into the owner.
      if (base::EqualsAsciiFold(name, "$this") || base::EqualsAsciiFold(name, "static"))
        return receiver ? receiver : type;
      if (base::EqualsAsciiFold(name, "parent"))
        return parent_name.empty() ? type : types::MakeClassType(std::string(parent_name));
      if (base::EqualsAsciiFold(name, "self")) {
        if (fluent && receiver) return receiver;
        return owner.empty() ? type : types::MakeClassType(std::string(owner));
      }
      // A fluent method may declare a class name instead of `static`. With receiver Child and a
      // method of Base declared to return Base, the name equals the owner and Child is returned;
      // an ancestor of Child would give the same through the hierarchy test.
      if (fluent && receiver) {
        std::string_view written = name;
        // The comparisons want the name without its leading backslash, so `\Base` matches an owner
        // Base.
        if (written.starts_with('\\')) written.remove_prefix(1);
        if (base::EqualsAsciiFold(written, owner)) return receiver;
        const std::string receiver_class = ClassNameOfType(receiver);
        if (!receiver_class.empty() && IsSameOrDescendant(receiver_class, written, source))
          return receiver;
      }
      return type;
    }
    case TypeKind::kUnion: {
      std::vector<Type> members;
      for (const Type& m : type.As<types::UnionType>()->types) members.push_back(bind(m));
      return types::NewUnion(members);
    }
    case TypeKind::kShape: {
      const auto* s = type.As<types::ShapeType>();
      // A copy is changed, since the shape is reached through a const pointer; the unsealed flag
      // has to be carried over by hand.
      std::vector<types::ShapeField> fields = s->fields;
      for (types::ShapeField& f : fields) f.type = bind(f.type);
      return types::MakeShapeType(std::move(fields), s->unsealed);
    }
    case TypeKind::kArray: {
      const Type& elem = type.As<types::ArrayType>()->elem;
      return elem ? types::MakeArrayType(bind(elem)) : type;
    }
    default:
      return type;
  }
}

// Follows the chain of methods that return each other's result until one is marked as returning
// `$this`. A method that names no next one, or a next one that is not found, ends the chain with
// false.
bool FollowsReceiver(const Type& receiver, const symbols::Symbol& method,
                     const SymbolSource* source, std::unordered_set<std::string>& seen, int depth) {
  if (depth > kMaxDepth) return false;
  // Stops cycles: if a() returns b() and b() returns a(), the second visit to a() answers false.
  if (!seen.insert(std::string(base::TrimAsciiSpace(method.fqcn))).second) return false;
  if (method.returns_this) return true;
  const std::string_view next = base::TrimAsciiSpace(method.returns_receiver_method);
  if (next.empty()) return false;
  // The receiver's class is asked first, so that its override of the next method decides; the
  // declaring class is only the second choice.
  SymbolPtr called = FindMethodInHierarchy(ClassNameOfType(receiver), next, source);
  if (called == nullptr) called = FindMethodInHierarchy(method.owner_fqcn, next, source);
  return called != nullptr && FollowsReceiver(receiver, *called, source, seen, depth + 1);
}

// The first parent of the owner class, for `parent`.
std::string ParentOf(std::string_view owner, const SymbolSource* source) {
  if (source == nullptr || owner.empty()) return {};
  SymbolPtr cls = source->Lookup(owner);
  if (cls == nullptr || cls->extends().empty()) return {};
  return cls->extends().front();
}

// A type that tells the caller nothing, which is when MethodReturnThroughReceiver turns to
// inherited declarations.
bool IsMixedOrUnknown(const Type& t) {
  return t.IsAbsent() || t.Is(TypeKind::kUnknown) || types::IsSimple(t, "mixed");
}

bool HasGenericParents(const symbols::Symbol& cls) {
  return !cls.generic_extends().empty() || !cls.generic_implements().empty() ||
         !cls.generic_uses().empty();
}

// The classes that use a trait: directly, through traits that use it, or by
// extending such a class; traits themselves left out.
std::vector<SymbolPtr> TraitUsers(const symbols::Symbol& trait, const SymbolSource* source) {
  std::vector<SymbolPtr> users;
  // Names are kept in lower case because PHP class names ignore case. The trait itself is in the
  // set from the start, so a cycle cannot list it as its own user.
  std::unordered_set<std::string> seen{base::AsciiLowerText(trait.fqcn)};
  std::deque<std::string> queue{trait.fqcn};
  // The limit is tested here to end the walk and again before each insertion, as one list of
  // subtypes can pass it on its own.
  while (!queue.empty() && users.size() < kMostTraitUsers) {
    const std::string name = std::move(queue.front());
    queue.pop_front();
    for (SymbolPtr& s : source->DirectSubtypes(name)) {
      if (s == nullptr || !seen.insert(base::AsciiLowerText(s->fqcn)).second) continue;
      // Queued before the pointer is moved into users, because s is empty after the move. Traits
      // are queued too, as the classes using them are users as well.
      queue.push_back(s->fqcn);
      if (s->kind != SymbolKind::kTrait && users.size() < kMostTraitUsers)
        users.push_back(std::move(s));
    }
  }
  return users;
}

// One type per distinct text of what each user of the trait gives.
template <typename Find>
Type TraitFallback(std::string_view class_name, const SymbolSource* source, const Find& find) {
  if (source == nullptr || class_name.empty()) return Type();
  SymbolPtr trait = source->Lookup(class_name);
  if (trait == nullptr || trait->kind != SymbolKind::kTrait) return Type();
  std::vector<Type> results;
  std::vector<std::string> texts;
  // Users that give int, string and int leave int and string, joined in that order of first
  // appearance. Absent and "unknown" answers are dropped so that they do not blur the others.
  for (const SymbolPtr& user : TraitUsers(*trait, source)) {
    Type t = find(user->fqcn);
    if (t.IsAbsent()) continue;
    std::string text = t.TypeString();
    if (text.empty() || text == kFallbackExcludedText) continue;
    if (std::find(texts.begin(), texts.end(), text) != texts.end()) continue;
    texts.push_back(std::move(text));
    results.push_back(std::move(t));
  }
  if (results.empty()) return Type();
  if (results.size() == 1) return results.front();
  return types::NewUnion(results);
}

Type MethodReturn(const Type& receiver, std::string_view method,
                  std::span<const Type> argument_types, bool with_arguments,
                  const SymbolSource* source, int depth) {
  if (receiver.IsAbsent() || source == nullptr || depth > kMaxDepth) return Type();
  if (const auto* i = receiver.As<types::IntersectionType>()) {
    // The first member of the intersection with an answer wins; the members after it are not
    // asked.
    for (const Type& m : i->types) {
      Type t = MethodReturn(m, method, argument_types, with_arguments, source, depth + 1);
      if (!t.IsAbsent()) return t;
    }
    return Type();
  }
  const std::string class_name = ClassNameOfType(receiver);
  if (class_name.empty()) return Type();
  if (SymbolPtr m = FindMethodInHierarchy(class_name, method, source))
    return MethodReturnThroughReceiver(receiver, *m, argument_types, source);
  // Tested through the flag and not through an empty argument list, so a call without arguments
  // made by MethodReturnTypeWithArguments also skips the trait users.
  if (with_arguments) return Type();
  return TraitFallback(class_name, source, [&](const std::string& user) -> Type {
    SymbolPtr m = FindMethodInHierarchy(user, method, source);
    if (m == nullptr) return Type();
    // The using class stands in as the receiver, so `static` in the found method becomes that
    // class and not the trait.
    return MethodReturnThroughReceiver(types::MakeClassType(user), *m, {}, source);
  });
}

Type PropertyType(const Type& receiver, std::string_view property, const SymbolSource* source,
                  int depth) {
  if (receiver.IsAbsent() || source == nullptr || depth > kMaxDepth) return Type();
  if (const auto* i = receiver.As<types::IntersectionType>()) {
    for (const Type& m : i->types) {
      Type t = PropertyType(m, property, source, depth + 1);
      if (!t.IsAbsent()) return t;
    }
    return Type();
  }
  if (property.starts_with('$')) property.remove_prefix(1);
  const std::string class_name = ClassNameOfType(receiver);
  if (class_name.empty()) return Type();
  Type type;
  if (SymbolPtr p = FindPropertyInHierarchy(class_name, property, source)) {
    type = DeclaredTypeOf(*p, source);
  } else {
    type = TraitFallback(class_name, source, [&](const std::string& user) -> Type {
      SymbolPtr p = FindPropertyInHierarchy(user, property, source);
      return p != nullptr ? DeclaredTypeOf(*p, source) : Type();
    });
    if (type.IsAbsent()) return type;
  }
  // Runs for a trait user's answer too, with the bindings of the original receiver. The map is
  // read only once the bindings are known not to be empty.
  if (TemplateBindings b = ClassTemplateBindings(receiver, source); !b.empty())
    type = SubstituteTemplates(type, *b.map);
  return type;
}

}  // namespace

Type BindSelfReferences(const Type& type, const Type& receiver, std::string_view owner,
                        std::string_view parent_name, bool fluent, const SymbolSource* source) {
  return BindSelf(type, receiver, owner, parent_name, fluent, source, 0);
}

bool ReturnsReceiver(const Type& receiver, const symbols::Symbol& method,
                     const SymbolSource* source) {
  const std::string receiver_class = ClassNameOfType(receiver);
  // A method of an unrelated class cannot return this receiver, so the chain is followed only when
  // the receiver's class is the owner or descends from it.
  if (receiver_class.empty() || !IsSameOrDescendant(receiver_class, method.owner_fqcn, source))
    return false;
  std::unordered_set<std::string> seen;
  return FollowsReceiver(receiver, method, source, seen, 0);
}

// The steps build on each other: self references are bound first, then the receiver's class
// templates, then an inherited declaration may replace a result that says nothing, and the
// method's own templates come last because they need the parameter types with the class bindings
// already in them.
Type MethodReturnThroughReceiver(const Type& receiver, const symbols::Symbol& method,
                                 std::span<const Type> argument_types, const SymbolSource* source) {
  const bool fluent = ReturnsReceiver(receiver, method, source);
  const std::string_view owner = method.owner_fqcn;
  Type type;
  // With no written return type there is nothing to bind, so a fluent method gives the receiver
  // whole, including its type arguments.
  if (base::TrimAsciiSpace(method.return_type).empty() && fluent) {
    type = receiver;
  } else {
    type = BindSelfReferences(DeclaredTypeOf(method, source), receiver, owner,
                              ParentOf(owner, source), fluent, source);
  }
  const TemplateBindings bindings = ClassTemplateBindings(receiver, source);
  if (!bindings.empty()) type = SubstituteTemplates(type, *bindings.map);
  SymbolPtr owner_class = source != nullptr && !owner.empty() ? source->Lookup(owner) : nullptr;
  // Concerns a receiver that is a plain class and not a generic type. If the class has a template
  // T bounded by Model and the result equals Model, the answer is mixed, and the steps below are
  // not reached. Methods with templates of their own skip this.
  if (owner_class != nullptr && receiver.Is(TypeKind::kClass) && method.templates().empty()) {
    for (const types::TemplateParam& t : owner_class->templates()) {
      if (t.bound && types::TypeEqual(type, t.bound)) return types::MixedType();
    }
  }
  if (IsMixedOrUnknown(type) && !bindings.empty() && owner_class != nullptr &&
      HasGenericParents(*owner_class)) {
    HierarchyVisit visited;
    // One visit record serves all the lookups below and begins with the method's own class, which
    // has already given its answer.
    visited.Insert(owner_class, method.name);
    bool found = false;
    // Interfaces come before parent classes, and the first declaration that says something is
    // taken.
    for (const auto* names : {&owner_class->implements(), &owner_class->extends()}) {
      for (const std::string& parent : *names) {
        SymbolPtr inherited = FindMethodInHierarchy(parent, method.name, source, visited);
        if (inherited == nullptr) continue;
        Type declared = DeclaredTypeOf(*inherited, source);
        if (IsMixedOrUnknown(declared)) continue;
        declared = SubstituteTemplates(declared, *bindings.map);
        // Tested again after substitution, since a template may itself be bound to mixed.
        if (IsMixedOrUnknown(declared)) continue;
        // `self` and `parent` now refer to the class that declared the inherited method, so its
        // owner is passed and not the first method's.
        type = BindSelfReferences(declared, receiver, inherited->owner_fqcn,
                                  ParentOf(inherited->owner_fqcn, source), false, source);
        found = true;
        break;
      }
      // The inner break leaves only the list of names; without this one the parent classes could
      // overwrite an interface's answer.
      if (found) break;
    }
  }
  if (!method.templates().empty() && !argument_types.empty()) {
    std::vector<Type> parameter_types;
    parameter_types.reserve(method.params.size());
    for (const symbols::ParamInfo& p : method.params) {
      Type t = ResolveDeclaredType(p.type, &method, source);
      // Class templates are replaced before the arguments are matched: on a receiver binding T to
      // int, a parameter of type T is compared as int, and only the method's own templates are
      // left to bind.
      if (!bindings.empty()) t = SubstituteTemplates(t, *bindings.map);
      parameter_types.push_back(std::move(t));
    }
    TemplateBindingMap bound =
        BindTemplates(method.templates().get(), parameter_types, argument_types);
    if (!bound.empty()) type = SubstituteTemplates(type, bound);
  }
  return type;
}

Type MethodReturnTypeOf(const Type& receiver, std::string_view method, const SymbolSource* source) {
  return MethodReturn(receiver, method, {}, false, source, 0);
}

Type MethodReturnTypeWithArguments(const Type& receiver, std::string_view method,
                                   std::span<const Type> argument_types,
                                   const SymbolSource* source) {
  return MethodReturn(receiver, method, argument_types, true, source, 0);
}

Type PropertyTypeOf(const Type& receiver, std::string_view property, const SymbolSource* source) {
  return PropertyType(receiver, property, source, 0);
}

}  // namespace phpq::infer
