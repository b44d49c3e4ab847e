/*
 * Decides whether a PHPDoc type replaces the native hint of a declaration. MergeDocType renders
 * the doc type as resolved text, then parses that text back to compare it with the native hint.
 * The tests on the parsed types recurse through nested types and share no state. Where no rule
 * lets the doc type win, the native text comes back unchanged.
 */
#include "symbols/doc_merge.h"

#include "base/text.h"
#include "phpdoc/doc_text.h"
#include "symbols/decl_texts.h"
#include "symbols/type_hint_text.h"
#include "types/intern.h"
#include "types/type_text.h"

namespace phpq::symbols {
namespace {

// Deepest nesting the recursive tests follow. Beyond it they answer false, which for a merge means
// "no local type, no refinement", so a very deep type can't exhaust the stack.
constexpr int kMaxDepth = 256;

std::string_view Trim(std::string_view s) { return base::TrimAsciiSpace(s); }

std::string_view NoLeadingBackslash(std::string_view s) {
  if (s.starts_with('\\')) s.remove_prefix(1);
  return s;
}

// Name of a SimpleType or fqcn of a ClassType; empty for other kinds.
std::string_view PlainName(const types::Type& t) {
  // The returned view points into the type's own storage, so the type must outlive it.
  if (const auto* s = t.As<types::SimpleType>()) return s->name;
  if (const auto* c = t.As<types::ClassType>()) return c->fqcn;
  return {};
}

bool IsArrayOrIterable(std::string_view name) { return name == "array" || name == "iterable"; }

// Searches every nested position, such as generic arguments, shape fields and callable parameters,
// and stops at the first hit. It dereferences locals without a check, so it must be entered
// through MentionsLocalType, which turns away a null set.
bool Mentions(const types::Type& t, const NameSet* locals, int depth) {
  if (!t || depth > kMaxDepth) return false;
  auto any = [&](const std::vector<types::Type>& list) {
    for (const auto& m : list)
      if (Mentions(m, locals, depth + 1)) return true;
    return false;
  };
  switch (t.Kind()) {
    case types::TypeKind::kTemplate:
      return locals->Contains(Trim(t.As<types::TemplateType>()->name));
    case types::TypeKind::kClass:
      return locals->Contains(Trim(t.As<types::ClassType>()->fqcn));
    case types::TypeKind::kNullable:
      return Mentions(t.As<types::NullableType>()->inner, locals, depth + 1);
    case types::TypeKind::kGeneric: {
      const auto* g = t.As<types::GenericType>();
      return Mentions(g->base, locals, depth + 1) || any(g->args);
    }
    case types::TypeKind::kUnion:
      return any(t.As<types::UnionType>()->types);
    case types::TypeKind::kIntersection:
      return any(t.As<types::IntersectionType>()->types);
    case types::TypeKind::kShape:
      for (const auto& f : t.As<types::ShapeType>()->fields)
        if (Mentions(f.type, locals, depth + 1)) return true;
      return false;
    case types::TypeKind::kArray:
      return Mentions(t.As<types::ArrayType>()->elem, locals, depth + 1);
    case types::TypeKind::kCallable: {
      const auto* c = t.As<types::CallableType>();
      return any(c->params) || Mentions(c->ret, locals, depth + 1);
    }
    default:
      return false;
  }
}

// True only for types that say more than a bare array. Permission for null is spent on the
// outermost layer, since each recursive call passes false.
bool ArrayLike(const types::Type& t, bool allow_nullable, int depth) {
  if (!t || depth > kMaxDepth) return false;
  switch (t.Kind()) {
    case types::TypeKind::kNullable:
      return allow_nullable && ArrayLike(t.As<types::NullableType>()->inner, false, depth + 1);
    case types::TypeKind::kGeneric: {
      const auto* g = t.As<types::GenericType>();
      std::string base = types::LowerText(Trim(g->base.TypeString()));
      // The argument list must not be empty, because a plain "array" or "list" tells nothing about
      // its elements.
      return (base == "list" || base == "array" || base == "non-empty-list" ||
              base == "non-empty-array") &&
             !g->args.empty();
    }
    case types::TypeKind::kUnion: {
      bool array_member = false, null_member = false;
      // Every member must be null or array-like. With allow_nullable, list<int>|null passes.
      // Without it the same union fails, and list<int>|string fails either way because of the
      // string member.
      for (const auto& m : t.As<types::UnionType>()->types) {
        if (types::EqualsNameFold(Trim(m.TypeString()), "null")) {
          null_member = true;
        } else if (ArrayLike(m, false, depth + 1)) {
          array_member = true;
        } else {
          return false;
        }
      }
      // A union holding nothing but null is no array, hence the separate array_member flag.
      return array_member && (!null_member || allow_nullable);
    }
    case types::TypeKind::kShape:
      return !t.As<types::ShapeType>()->fields.empty();
    case types::TypeKind::kArray:
      return static_cast<bool>(t.As<types::ArrayType>()->elem);
    default:
      return false;
  }
}

// Matches only where the class appears as the base of a generic, as in Collection<int>, since a
// plain class name adds nothing to the native hint. One matching union member is enough, so
// Collection<int>|null names Collection. The name must come without its leading backslash, which
// DocNamesClass sees to.
bool NamesClass(const types::Type& doc, std::string_view name, int depth) {
  if (!doc || depth > kMaxDepth) return false;
  switch (doc.Kind()) {
    case types::TypeKind::kGeneric:
      return types::EqualsNameFold(
          NoLeadingBackslash(Trim(doc.As<types::GenericType>()->base.TypeString())), name);
    case types::TypeKind::kUnion:
      for (const auto& m : doc.As<types::UnionType>()->types)
        if (NamesClass(m, name, depth + 1)) return true;
      return false;
    case types::TypeKind::kNullable:
      return NamesClass(doc.As<types::NullableType>()->inner, name, depth + 1);
    default:
      return false;
  }
}

}  // namespace

bool MentionsLocalType(const types::Type& t, const NameSet* locals) {
  if (locals == nullptr || locals->IsAbsent()) return false;
  return Mentions(t, locals, 0);
}

bool MentionsLocalTypeText(std::string_view text, const NameSet* locals) {
  if (text.empty() || locals == nullptr) return false;
  return MentionsLocalType(types::ParseTypeText(text), locals);
}

bool IsArrayLikeDocType(const types::Type& t, bool allow_nullable) {
  return ArrayLike(t, allow_nullable, 0);
}

bool DocNamesClass(const types::Type& doc, std::string_view name) {
  return NamesClass(doc, NoLeadingBackslash(name), 0);
}

bool DocRefinesNative(const types::Type& doc, const types::Type& native) {
  if (!native) return false;
  if (const auto* a = native.As<types::ArrayType>()) {
    // A native array that already has an element type is left as it is.
    return !a->elem && IsArrayLikeDocType(doc, false);
  }
  if (native.Is(types::TypeKind::kSimple) || native.Is(types::TypeKind::kClass)) {
    std::string_view name = PlainName(native);
    if (IsArrayOrIterable(name) && IsArrayLikeDocType(doc, false)) return true;
    return DocNamesClass(doc, name);
  }
  if (const auto* n = native.As<types::NullableType>()) {
    const types::Type& inner = n->inner;
    if (const auto* a = inner.As<types::ArrayType>()) {
      // The native hint already admits null here, so the doc type may as well.
      return !a->elem && IsArrayLikeDocType(doc, true);
    }
    if (inner.Is(types::TypeKind::kSimple) || inner.Is(types::TypeKind::kClass)) {
      std::string_view name = PlainName(inner);
      if (inner.Is(types::TypeKind::kSimple) && IsArrayOrIterable(name) &&
          IsArrayLikeDocType(doc, true)) {
        return true;
      }
      return DocNamesClass(doc, name);
    }
  }
  return false;
}

// The order of the tests matters. Empty sides are settled first, then local type names win over
// any hint, then the broad keyword gives way, and only then must the doc type prove that it
// refines the hint.
std::string MergeDocType(std::string_view native, const types::Type& doc, const DeclScope& scope,
                         const NameSet* locals) {
  std::string rendering = ResolvedTypeString(doc, &scope, locals);
  if (rendering.empty()) return std::string(native);
  if (native.empty()) return rendering;
  const bool broad = types::EqualsNameFold(Trim(native), decl_texts::kBroadNativeKeyword);
  if (broad && locals != nullptr && locals->Contains(Trim(rendering))) return rendering;
  if (locals != nullptr && MentionsLocalTypeText(rendering, locals)) return rendering;
  if (broad) {
    // Parses the rendering and not doc itself, because name resolution may have changed the text.
    // Array-like types don't return here but go on to the refinement test below.
    types::Type parsed = types::ParseTypeText(rendering);
    if (parsed && !types::IsSimple(parsed, "mixed") && !parsed.Is(types::TypeKind::kUnknown) &&
        !IsArrayLikeDocType(parsed, false)) {
      return rendering;
    }
  }
  if (!DocRefinesNative(types::ParseTypeText(rendering), types::ParseTypeText(native))) {
    return std::string(native);
  }
  // Keeps the fully qualified spelling of the hint. With native "\A\B" and rendering "A\B<int>",
  // the head is cut at "<" to "A\B", equals the native name without its backslash, and the result
  // is "\A\B<int>".
  if (native.starts_with('\\') && !rendering.starts_with('\\')) {
    std::string_view head = rendering;
    size_t cut = head.find_first_of("&<[|");
    if (cut != std::string_view::npos) head = head.substr(0, cut);
    if (types::EqualsNameFold(native.substr(1), head)) return "\\" + rendering;
  }
  return rendering;
}

}  // namespace phpq::symbols
