// Returned values whose inferred type cannot stand where the declared
// return type is expected. The check leans towards silence: what the
// inference cannot settle is accepted.
#include "inspect/return_value_types.h"

#include <vector>

#include "ast/nodes.h"
#include "infer/assignability.h"
#include "inspect/flow_texts.h"
#include "inspect/names.h"
#include "inspect/termination_rules.h"
#include "inspect/type_rules.h"
#include "inspect/walker.h"
#include "types/intern.h"
#include "types/union.h"

namespace phpq::inspect {
namespace {

// Compares the inferred type of each returned expression with the declared return type.
// CheckReturnValueTypes resolves the declared type once, then for each return drops inferred types
// that say too little, puts real class names for self, static and parent, and tries plain
// assignability followed by several leniencies. What still fails is reported as a mismatch or,
// without strict types, as an implicit conversion. The other functions are small recursive
// questions and rewrites on type values; past the depth limit they give the type back unchanged or
// a negative or empty answer.
constexpr int kMaxTypeDepth = 64;  // type values nest no deeper in practice

bool EqualsFold(std::string_view a, std::string_view b) {
  return types::CompareFold(a, b, 0, 0, a.size(), b.size()) == 0;
}

bool IsMixed(const types::Type& t) { return types::IsSimple(t, "mixed"); }

bool IsUnknown(const types::Type& t) { return t.Is(types::TypeKind::kUnknown); }

// The words self, static and parent may arrive as a simple type or as a class type, and this reads
// both alike. The view points into t and must not outlive it.
std::string_view NamedWord(const types::Type& t) {
  if (const auto* s = t.As<types::SimpleType>()) return s->name;
  if (const auto* c = t.As<types::ClassType>()) return c->fqcn;
  return {};
}

// Rebuilds unions, intersections and nullable types around the replaced names: inside App\User,
// "?self" becomes "?App\User". Kinds not listed, generics among them, come back unchanged.
types::Type SubstituteImpl(const InspectionWalker& w, const types::Type& t, int depth) {
  if (depth > kMaxTypeDepth || t.IsAbsent()) return t;
  switch (t.Kind()) {
    case types::TypeKind::kSimple:
    case types::TypeKind::kClass: {
      const std::string_view word = NamedWord(t);
      // Static is narrowed to the class being walked, although at run time it may name a subclass.
      if (EqualsFold(word, "self") || EqualsFold(word, "static")) {
        return types::MakeClassType(std::string(w.className));
      }
      if (EqualsFold(word, "parent")) {
        std::string parent = ParentClassName(w.workspace, w.className);
        // With no known parent the word stays as it is, since an empty class name would stand for
        // nothing.
        return parent.empty() ? t : types::MakeClassType(std::move(parent));
      }
      return t;
    }
    case types::TypeKind::kUnion: {
      std::vector<types::Type> members;
      for (const types::Type& m : t.As<types::UnionType>()->types) {
        members.push_back(SubstituteImpl(w, m, depth + 1));
      }
      return types::NewUnion(members);
    }
    case types::TypeKind::kIntersection: {
      std::vector<types::Type> members;
      for (const types::Type& m : t.As<types::IntersectionType>()->types) {
        members.push_back(SubstituteImpl(w, m, depth + 1));
      }
      return types::MakeIntersectionType(std::move(members));
    }
    case types::TypeKind::kNullable:
      return types::MakeNullableType(
          SubstituteImpl(w, t.As<types::NullableType>()->inner, depth + 1));
    default:
      return t;
  }
}

// Asks for one single class, perhaps nullable or with type arguments. A union gives false even if
// all its members are classes; IsAllClassesImpl answers that question.
bool IsClassLikeImpl(const types::Type& t, int depth) {
  if (depth > kMaxTypeDepth) return false;
  if (t.Is(types::TypeKind::kClass)) return true;
  if (const auto* n = t.As<types::NullableType>()) return IsClassLikeImpl(n->inner, depth + 1);
  if (const auto* g = t.As<types::GenericType>()) return IsClassLikeImpl(g->base, depth + 1);
  return false;
}

// A|B gives true and A|int false. A nullable ?A gives true because only the inner type is asked,
// while the union A|null fails on its null member.
bool IsAllClassesImpl(const types::Type& t, int depth) {
  if (depth > kMaxTypeDepth) return false;
  if (t.Is(types::TypeKind::kClass)) return true;
  if (const auto* g = t.As<types::GenericType>()) return IsAllClassesImpl(g->base, depth + 1);
  if (const auto* n = t.As<types::NullableType>()) return IsAllClassesImpl(n->inner, depth + 1);
  const std::vector<types::Type>* members = nullptr;
  if (const auto* u = t.As<types::UnionType>()) members = &u->types;
  if (const auto* i = t.As<types::IntersectionType>()) members = &i->types;
  // Without the empty test a union or intersection with no members would pass the loop and count
  // as all classes.
  if (members == nullptr || members->empty()) return false;
  for (const types::Type& m : *members) {
    if (!IsAllClassesImpl(m, depth + 1)) return false;
  }
  return true;
}

// Unions and intersections give an empty name, as they name no single class.
std::string ClassNameImpl(const types::Type& t, int depth) {
  if (depth > kMaxTypeDepth) return {};
  if (const auto* c = t.As<types::ClassType>()) return c->fqcn;
  if (const auto* n = t.As<types::NullableType>()) return ClassNameImpl(n->inner, depth + 1);
  if (const auto* g = t.As<types::GenericType>()) return ClassNameImpl(g->base, depth + 1);
  return {};
}

types::Type StripBackslashImpl(const types::Type& t, int depth) {
  if (depth > kMaxTypeDepth || t.IsAbsent()) return t;
  switch (t.Kind()) {
    case types::TypeKind::kClass: {
      const std::string& name = t.As<types::ClassType>()->fqcn;
      return name.starts_with('\\') ? types::MakeClassType(name.substr(1)) : t;
    }
    case types::TypeKind::kUnion: {
      std::vector<types::Type> members;
      for (const types::Type& m : t.As<types::UnionType>()->types) {
        members.push_back(StripBackslashImpl(m, depth + 1));
      }
      return types::NewUnion(members);
    }
    case types::TypeKind::kIntersection: {
      std::vector<types::Type> members;
      for (const types::Type& m : t.As<types::IntersectionType>()->types) {
        members.push_back(StripBackslashImpl(m, depth + 1));
      }
      return types::MakeIntersectionType(std::move(members));
    }
    case types::TypeKind::kNullable:
      return types::MakeNullableType(
          StripBackslashImpl(t.As<types::NullableType>()->inner, depth + 1));
    case types::TypeKind::kGeneric: {
      const auto* g = t.As<types::GenericType>();
      // Only the base is rewritten; the type arguments keep their spelling.
      return types::MakeGenericType(StripBackslashImpl(g->base, depth + 1), g->args);
    }
    default:
      return t;
  }
}

// Results point at string literals, so they stay valid after the type is gone and can be compared
// directly. ?string gives "string", true|false gives "bool", int|null gives "int", and int|float
// gives "" because its members disagree.
std::string_view ScalarNameImpl(const types::Type& t, int depth) {
  if (depth > kMaxTypeDepth) return {};
  if (const auto* s = t.As<types::SimpleType>()) {
    const std::string_view n = s->name;
    for (std::string_view scalar : {"int", "float", "bool", "string"}) {
      if (EqualsFold(n, scalar)) return scalar;
    }
    if (EqualsFold(n, "true") || EqualsFold(n, "false")) return "bool";
    return {};
  }
  if (const auto* n = t.As<types::NullableType>()) return ScalarNameImpl(n->inner, depth + 1);
  if (const auto* g = t.As<types::GenericType>()) return ScalarNameImpl(g->base, depth + 1);
  if (const auto* u = t.As<types::UnionType>()) {
    std::string_view common;
    for (const types::Type& m : u->types) {
      // Null members neither count nor conflict. If nothing else is in the union, common stays
      // empty and the union has no scalar name.
      if (types::IsSimple(m, "null")) continue;
      const std::string_view name = ScalarNameImpl(m, depth + 1);
      if (name.empty() || (!common.empty() && name != common)) return {};
      common = name;
    }
    return common;
  }
  return {};
}

}  // namespace

bool IsVagueTypeText(const types::Type& type) {
  // Works on the printed form: both the marker and a question mark must occur, in any order and at
  // any distance.
  const std::string text = type.TypeString();
  return text.find(texts::kVagueTypeMarker) != std::string::npos &&
         text.find('?') != std::string::npos;
}

types::Type SubstituteSelf(const InspectionWalker& w, const types::Type& type) {
  // Outside a class the words self, static and parent have nothing to stand for.
  if (w.className.empty()) return type;
  return SubstituteImpl(w, type, 0);
}

bool IsClassLike(const types::Type& type) { return IsClassLikeImpl(type, 0); }
bool IsAllClasses(const types::Type& type) { return IsAllClassesImpl(type, 0); }
std::string ClassNameOfType(const types::Type& type) { return ClassNameImpl(type, 0); }

bool IsUnknownClass(const InspectionWalker& w, const types::Type& type) {
  const std::string name = ClassNameOfType(type);
  // A type that names no class is not an unknown class. Without a workspace, each named class
  // counts as unknown.
  return !name.empty() && (w.workspace == nullptr || w.workspace->LookupSymbol(name) == nullptr);
}

// Gives int for both int|null and ?int. A union of nothing but null gives an absent type, which
// callers must test for before using it. A lone null that is no union comes back unchanged.
types::Type StripNull(const types::Type& type) {
  if (const auto* u = type.As<types::UnionType>()) {
    std::vector<types::Type> rest;
    for (const types::Type& m : u->types) {
      const auto* s = m.As<types::SimpleType>();
      if (s != nullptr && EqualsFold(s->name, "null")) continue;
      rest.push_back(m);
    }
    if (rest.empty()) return types::Type();
    if (rest.size() == 1) return rest.front();
    return types::NewUnion(rest);
  }
  if (const auto* n = type.As<types::NullableType>()) return n->inner;
  return type;
}

types::Type StripLeadingBackslash(const types::Type& type) { return StripBackslashImpl(type, 0); }

std::string_view ScalarNameOf(const types::Type& type) { return ScalarNameImpl(type, 0); }

// True for int against string. False when both names agree, as with ?int against int, or when
// either side is no scalar, as with int against array.
bool IsScalarConversion(const types::Type& actual, const types::Type& declared) {
  const std::string_view a = ScalarNameOf(actual);
  const std::string_view d = ScalarNameOf(declared);
  return !a.empty() && !d.empty() && a != d;
}

void InspectionWalker::CheckReturnValueTypes(const ast::NodeList& statements,
                                             const ast::Node* return_type,
                                             std::string_view function) {
  if (typeGraph == nullptr) return;
  const types::Type declared = TypeOfTypeNode(*this, return_type);
  // Mixed takes any value, so no return can fail.
  if (IsMixed(declared)) return;
  const std::string declared_text = declared.TypeString();
  const SymbolLookupAdapter lookup(workspace);
  auto assignable = [&](const types::Type& from, const types::Type& to) {
    return infer::IsAssignable(from, to, &lookup);
  };
  auto accepted = [&](const ast::Node* expr, const types::Type& actual) {
    if (assignable(actual, declared)) return true;
    // The parents of an unknown class cannot be looked up, so it may well extend the declared one.
    // The excuse holds only if the declaration names nothing but classes: an unknown class
    // returned for int goes on to the tests below.
    if (IsUnknownClass(*this, actual) && IsAllClasses(declared)) return true;
    if (IsClassLike(actual)) {
      // The declared class narrows the returned one beyond the inference's reach.
      if (IsClassLike(declared) && assignable(declared, actual)) return true;
      // One narrower member is enough: with Dog|Cat declared and Animal returned, Dog is
      // assignable to Animal and the return passes.
      if (const auto* u = declared.As<types::UnionType>()) {
        for (const types::Type& m : u->types) {
          if (IsClassLike(m) && assignable(m, actual)) return true;
        }
      }
    }
    // Inside a trait className is the trait's own name, while the object at run time belongs to a
    // class using the trait. That class may well satisfy the declaration, so such a value is
    // accepted.
    if (classKind == symbols::SymbolKind::kTrait &&
        EqualsFold(ClassNameOfType(actual), className)) {
      return true;
    }
    // One fitting member is enough: int|string passes for a declared int. A mixed or unknown
    // member passes too, as it could be anything.
    if (const auto* u = actual.As<types::UnionType>()) {
      for (const types::Type& m : u->types) {
        if (assignable(m, declared) || IsMixed(m) || IsUnknown(m)) return true;
      }
    }
    // Meeting one part of a declared intersection suffices, and null is set aside first: ?A passes
    // for A&B.
    if (const auto* i = declared.As<types::IntersectionType>()) {
      const types::Type s = StripNull(actual);
      if (!s.IsAbsent()) {
        for (const types::Type& m : i->types) {
          if (assignable(s, m)) return true;
        }
      }
    }
    if (expr->node_type == ast::NodeType::ExprPropertyFetch ||
        expr->node_type == ast::NodeType::ExprStaticPropertyFetch) {
      // A property that may be null is not blamed for its null.
      const types::Type s = StripNull(actual);
      // A property typed ?\App\User passes for a declared App\User, as both the null and the
      // leading backslash are removed. The same type coming from a call does not get this excuse.
      if (!s.IsAbsent() && assignable(StripLeadingBackslash(s), declared)) return true;
    }
    return false;
  };
  // Holds for a declared ?string as well, because ScalarNameOf looks through the null. The
  // returned type must name a single class on which the conversion method is found.
  auto converts_to_string = [&](const types::Type& actual) {
    if (ScalarNameOf(declared) != "string") return false;
    const std::string name = ClassNameOfType(actual);
    if (name.empty()) return false;
    Lease<NameSet> visited = TakeNameSet();
    return FindMember(name, texts::kStringConversionMethod, visited.get()) != nullptr;
  };
  auto check = [&](const ast::Node* node) {
    const ast::Node* expr = ast::Cast<ast::StmtReturn>(node)->Expr;
    // Variables and match expressions are left out whatever their inferred type is, as is a return
    // without a value.
    if (expr == nullptr || expr->node_type == ast::NodeType::ExprVariable ||
        expr->node_type == ast::NodeType::ExprMatch) {
      return;
    }
    const types::Type found = typeGraph->TypeOfNode(expr);
    if (found.IsAbsent() || IsUnknown(found) || IsMixed(found) || IsVagueTypeText(found)) return;
    const types::Type actual = SubstituteSelf(*this, found);
    if (accepted(expr, actual)) return;
    const std::string actual_text = actual.TypeString();
    // Without strict types PHP also turns an object with __toString into
    // the declared string: a silent conversion, not a mismatch.
    const bool implicit =
        !strictTypes && (IsScalarConversion(actual, declared) || converts_to_string(actual));
    Report(PositionOf(node), implicit ? 4 : 1,
           FormatMessage(implicit ? texts::kImplicitConversionMessage : texts::kTypeMismatchMessage,
                         {function, actual_text, declared_text}),
           implicit ? texts::kImplicitConversion : texts::kTypeMismatch, 5);
  };
  for (const ast::Node* s : statements) ForEachReturnStatement(s, check);
}

}  // namespace phpq::inspect
