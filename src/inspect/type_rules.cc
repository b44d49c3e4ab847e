/*
 * Decides whether an overriding method's parameter and return types fit the parent's, and prints
 * types for messages. Two paths feed the comparison: the child's syntax nodes become text through
 * TypeNodeText and are then parsed, while the parent's declared text is picked by PHP version and
 * parsed with self, static and parent replaced by the owner's names. Both end as type values
 * without leading backslashes, which inference's assignability test compares. When that test says
 * no, looser comparisons by name get a last say. Missing type information counts as compatible, so
 * an unknown declaration raises no mismatch.
 */
#include "inspect/type_rules.h"

#include <functional>
#include <vector>

#include "ast/nodes.h"
#include "infer/assignability.h"
#include "inspect/hierarchy_texts.h"
#include "inspect/lookups.h"
#include "inspect/names.h"
#include "inspect/text_util.h"
#include "inspect/texts.h"
#include "inspect/walker.h"
#include "symbols/versions.h"
#include "types/intern.h"
#include "types/type_text.h"
#include "types/union.h"

namespace phpq::inspect {
namespace {

using util::DropLeadingBackslash;
using util::EqualsFold;
using util::TrimBlanks;

// The match covers the whole name, so "\self" is not self-like here.
bool IsSelfLike(std::string_view name) {
  return EqualsFold(name, "self") || EqualsFold(name, "object") || EqualsFold(name, "parent") ||
         EqualsFold(name, "static");
}

// Every numeric part in order: "8.2.10" above "8.2.9", "8.2" below "8.2.0"
// only when the rest differs.
int CompareWholeVersions(std::string_view a, std::string_view b) {
  // A side that has run out yields 0 for each further part, so "8.2" and "8.2.0" compare equal
  // while "8.2.1" is above both.
  while (!a.empty() || !b.empty()) {
    const auto take = [](std::string_view& s) {
      int64_t n = 0;
      size_t i = 0;
      // The bound is tested before each multiplication, so n stays below about ten times 2^40 and
      // cannot overflow int64_t. Digits past the bound, like a suffix such as "-dev", are skipped
      // up to the next dot.
      while (i < s.size() && s[i] >= '0' && s[i] <= '9' && n < (int64_t{1} << 40)) {
        n = n * 10 + (s[i++] - '0');
      }
      while (i < s.size() && s[i] != '.') ++i;
      // The dot goes with the part. A non-empty view thus shrinks on every call, which is what
      // ends the outer loop.
      s.remove_prefix(i < s.size() ? i + 1 : i);
      return n;
    };
    const int64_t x = take(a), y = take(b);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// One member without text empties the whole result: a union printed with a member missing would be
// a narrower type than the one declared.
std::string JoinMembers(InspectionWalker& w, const ast::NodeList& members, char sep) {
  std::string out;
  bool first = true;
  for (const ast::Node* m : members) {
    const std::string t = TypeNodeText(w, m);
    if (t.empty()) return {};
    if (!first) out.push_back(sep);
    out += t;
    first = false;
  }
  return out;
}

// The result carries no leading backslash, the form in which this code keeps resolved names.
std::string JoinParts(const ast::NodeList& parts) {
  std::string out;
  for (const ast::Node* p : parts) {
    if (!out.empty()) out.push_back('\\');
    if (const auto* part = ast::As<ast::NameNamePart>(p)) out += part->Value;
  }
  return out;
}

// Rebuilds the type from the inside out, replacing class names at the leaves and leaving other
// kinds as they are. A null resolve keeps ordinary names as written; self, static and parent are
// still substituted.
types::Type ResolveTypeNamesImpl(const types::Type& type,
                                 const std::function<std::string(std::string_view)>* resolve,
                                 std::string_view self_name, std::string_view parent_name,
                                 int depth) {
  if (type.IsAbsent()) return types::MixedType();
  // Bounds the recursion on deeply nested types; whatever lies below this depth keeps its names
  // unresolved.
  if (depth > 64) return type;
  switch (type.Kind()) {
    case types::TypeKind::kNullable:
      return types::MakeNullableType(ResolveTypeNamesImpl(
          type.As<types::NullableType>()->inner, resolve, self_name, parent_name, depth + 1));
    case types::TypeKind::kGeneric: {
      const auto* g = type.As<types::GenericType>();
      std::vector<types::Type> args;
      args.reserve(g->args.size());
      for (const types::Type& a : g->args) {
        args.push_back(ResolveTypeNamesImpl(a, resolve, self_name, parent_name, depth + 1));
      }
      return types::MakeGenericType(
          ResolveTypeNamesImpl(g->base, resolve, self_name, parent_name, depth + 1),
          std::move(args));
    }
    case types::TypeKind::kClass: {
      std::string_view name = TrimBlanks(type.As<types::ClassType>()->fqcn);
      const bool rooted = name.starts_with('\\');
      name = DropLeadingBackslash(name);
      // These keywords are tested before the resolver runs, since it would take them for ordinary
      // class names. With no owner name known, the keyword itself stays in the type.
      if (EqualsFold(name, texts::kSelfKeyword) || EqualsFold(name, texts::kStaticKeyword)) {
        return self_name.empty() ? type : types::MakeClassType(std::string(self_name));
      }
      if (EqualsFold(name, texts::kParentKeyword)) {
        return parent_name.empty() ? type : types::MakeClassType(std::string(parent_name));
      }
      // A leading backslash marks a name as already complete, so it must bypass the resolver,
      // which could otherwise put it under a namespace or an import.
      if (rooted) return types::ParseTypeText(name);
      if (resolve != nullptr) {
        const std::string r = (*resolve)(name);
        // An empty answer from the resolver means no result, and the name is then kept as written.
        if (!r.empty()) return types::MakeClassType(std::string(DropLeadingBackslash(r)));
      }
      return types::MakeClassType(std::string(name));
    }
    case types::TypeKind::kUnion: {
      std::vector<types::Type> members;
      for (const types::Type& m : type.As<types::UnionType>()->types) {
        members.push_back(ResolveTypeNamesImpl(m, resolve, self_name, parent_name, depth + 1));
      }
      return types::NewUnion(members);
    }
    case types::TypeKind::kIntersection: {
      std::vector<types::Type> members;
      for (const types::Type& m : type.As<types::IntersectionType>()->types) {
        members.push_back(ResolveTypeNamesImpl(m, resolve, self_name, parent_name, depth + 1));
      }
      return types::MakeIntersectionType(std::move(members));
    }
    case types::TypeKind::kArray: {
      const auto* a = type.As<types::ArrayType>();
      // A bare array has no element type. Recursing would turn the absent element into mixed and
      // so change "array" into an array of mixed.
      if (a->elem.IsAbsent()) return type;
      return types::MakeArrayType(
          ResolveTypeNamesImpl(a->elem, resolve, self_name, parent_name, depth + 1));
    }
    default:
      return type;
  }
}

// Shared by RenderType and RenderShortType. With short_names "App\Foo" prints as "Foo", without it
// as "\App\Foo".
std::string RenderImpl(const types::Type& type, bool short_names, int depth) {
  if (type.IsAbsent() || type.Is(types::TypeKind::kUnknown)) {
    return std::string(texts::kAnyTypeWord);
  }
  if (depth > 64) return type.TypeString();
  const auto join = [&](const std::vector<types::Type>& members, char sep) {
    std::string out;
    for (size_t i = 0; i < members.size(); ++i) {
      if (i > 0) out.push_back(sep);
      out += RenderImpl(members[i], short_names, depth + 1);
    }
    return out;
  };
  switch (type.Kind()) {
    case types::TypeKind::kIntersection:
      return join(type.As<types::IntersectionType>()->types, '&');
    case types::TypeKind::kUnion: {
      const auto& members = type.As<types::UnionType>()->types;
      for (const types::Type& m : members) {
        // A union with an unknown member tells the reader nothing definite, so the one word
        // replaces the whole list.
        if (m.Is(types::TypeKind::kUnknown)) return "mixed";
      }
      return join(members, '|');
    }
    case types::TypeKind::kClass: {
      std::string_view name = TrimBlanks(type.As<types::ClassType>()->fqcn);
      if (name.empty()) return {};
      if (short_names) {
        // Keywords are returned before any name handling, so they print the same in both modes.
        if (IsSelfLike(name)) return std::string(name);
        return std::string(util::ShortName(DropLeadingBackslash(name)));
      }
      // A name without a namespace is printed bare: "Foo" stays "Foo", while "App\Foo" gains its
      // leading backslash.
      if (IsSelfLike(name) || name.find('\\') == std::string_view::npos) return std::string(name);
      return "\\" + std::string(DropLeadingBackslash(name));
    }
    case types::TypeKind::kGeneric: {
      const auto* g = type.As<types::GenericType>();
      std::string out = RenderImpl(g->base, short_names, depth + 1);
      out.push_back('<');
      for (size_t i = 0; i < g->args.size(); ++i) {
        if (i > 0) out += ", ";
        out += RenderImpl(g->args[i], short_names, depth + 1);
      }
      out.push_back('>');
      return out;
    }
    case types::TypeKind::kNullable: {
      std::string inner = RenderImpl(type.As<types::NullableType>()->inner, short_names, depth + 1);
      if (inner.starts_with('?')) inner.erase(0, 1);
      return "?" + inner;
    }
    case types::TypeKind::kArray: {
      const types::Type& elem = type.As<types::ArrayType>()->elem;
      if (elem.IsAbsent()) return "array";
      std::string e = RenderImpl(elem, short_names, depth + 1);
      // Without the parentheses "?int[]" would read as a nullable array and "int|string[]" as an
      // int or an array of strings. The element types give "(?int)[]" and "(int|string)[]".
      if (elem.Is(types::TypeKind::kNullable) || elem.Is(types::TypeKind::kUnion)) {
        e = "(" + e + ")";
      }
      return e + "[]";
    }
    default:
      return type.TypeString();
  }
}

}  // namespace

std::vector<symbols::SymbolPtr> SymbolLookupAdapter::All() const {
  return workspace_ != nullptr ? workspace_->All() : std::vector<symbols::SymbolPtr>{};
}
// Appends to the list and keeps what it already holds; without a workspace the list comes back
// untouched.
std::vector<symbols::SymbolPtr>& SymbolLookupAdapter::AllTo(
    std::vector<symbols::SymbolPtr>& list) const {
  if (workspace_ != nullptr) {
    for (symbols::SymbolPtr& s : workspace_->All()) list.push_back(std::move(s));
  }
  return list;
}
// The leading backslash is dropped because the lookup is made with names in their unrooted form. A
// missing workspace answers null, as for an unknown class.
symbols::SymbolPtr SymbolLookupAdapter::Lookup(std::string_view name) const {
  return workspace_ != nullptr ? workspace_->LookupSymbol(DropLeadingBackslash(name)) : nullptr;
}
std::vector<symbols::SymbolPtr> SymbolLookupAdapter::LookupAll(std::string_view name) const {
  std::vector<symbols::SymbolPtr> out;
  LookupCandidates(workspace_, DropLeadingBackslash(name), &out);
  return out;
}
symbols::SymbolPtr SymbolLookupAdapter::LookupByShortName(std::string_view name) const {
  return workspace_ != nullptr ? workspace_->LookupSymbolByShortName(name) : nullptr;
}

// With keys "8.0" and "8.1", version 8.0 picks the first, 8.3 the second, and 7.4 falls to the
// default.
VersionedPick PickVersionedType(const containers::CompactMap<std::string, std::string>& versions,
                                std::string_view default_text, std::string_view php_version) {
  const std::string_view fallback = TrimBlanks(default_text);
  if (versions.empty() && fallback.empty()) return {};
  std::string_view best_key;
  const std::string* best = nullptr;
  for (const auto& [key, value] : versions) {
    const std::string_view k = TrimBlanks(key);
    // Blank keys and keys newer than the project's version never apply.
    if (k.empty() || symbols::CompareVersions(k, php_version) > 0) continue;
    if (best != nullptr) {
      // Keys that CompareVersions holds equal are ranked by all their numeric parts, so "8.2.10"
      // beats "8.2.9" whatever the map's order. On a full tie the earlier entry stays.
      const int c = symbols::CompareVersions(k, best_key);
      if (c < 0 || (c == 0 && CompareWholeVersions(k, best_key) <= 0)) continue;
    }
    best_key = k;
    best = &value;
  }
  if (best != nullptr) return {std::string(TrimBlanks(*best)), true};
  // found is true even if the default is blank: the versioned data then says that no type is
  // declared for this version, and callers must not fall back to the plain type.
  return {std::string(fallback), true};
}

std::string ParentParameterTypeText(const InspectionWalker& w, const symbols::ParamInfo& param) {
  VersionedPick pick =
      PickVersionedType(param.versioned_types, param.versioned_default_type, w.phpVersion);
  // Versioned data outranks the plain type, also when the picked text is empty. Such a parameter
  // ends up unconstrained in ParameterTypeCompatible.
  if (pick.found) return std::move(pick.text);
  if (param.type_from_docblock) return {};
  return std::string(TrimBlanks(param.type.view()));
}

std::string ParentReturnTypeText(const InspectionWalker& w, const symbols::Symbol* method) {
  if (method == nullptr) return {};
  // PHP versions before tentative return types do not enforce them, so this test comes before the
  // versioned map and hides the type altogether.
  if (method->has_tentative_return_type &&
      symbols::CompareVersions(w.phpVersion, texts::kTentativeReturnVersion) < 0) {
    return {};
  }
  VersionedPick pick = PickVersionedType(method->versioned_return_types(),
                                         method->versioned_return_default_type(), w.phpVersion);
  if (pick.found) return std::move(pick.text);
  if (method->return_type_from_docblock) return {};
  return std::string(TrimBlanks(method->return_type.view()));
}

std::string ParentClassName(const WorkspaceView* workspace, std::string_view class_name) {
  const symbols::SymbolPtr cls = LookupClassLike(workspace, DropLeadingBackslash(class_name));
  if (cls == nullptr || cls->extends().empty()) return {};
  // An interface may extend several others; just the first one stands for parent.
  return std::string(cls->extends().front());
}

// Turns a name written in the inspected file into its resolved form without a leading backslash,
// using the walker's current class and imports. Its result depends on where the walker stands when
// it is called.
std::string NormalizeTypeName(InspectionWalker& w, std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) return {};
  if (text.starts_with('\\')) return std::string(text.substr(1));
  const std::string lower = types::LowerText(text);
  // Outside a class there is nothing to substitute, so the keyword is returned as written.
  if (lower == texts::kSelfKeyword || lower == texts::kStaticKeyword) {
    return std::string(w.className.empty() ? text : w.className);
  }
  if (lower == texts::kParentKeyword) {
    std::string parent = ParentClassName(w.workspace, w.className);
    return parent.empty() ? std::string(text) : parent;
  }
  // Builtin words must leave before ResolveClassName, or "int" inside namespace App could be taken
  // for a class of that namespace.
  if (lower == "void" || lower == "mixed" || lower == "never" ||
      util::IsOneOfFold(lower, texts::kBuiltinTypeKeywords)) {
    return std::string(text);
  }
  return std::string(w.ResolveClassName(text));
}

// Recurses through composite nodes and resolves each name on the way: "?Foo" in namespace App,
// with no import for Foo, gives "?App\Foo". An unreadable inner type makes the whole text empty.
std::string TypeNodeText(InspectionWalker& w, const ast::Node* node) {
  if (node == nullptr) return {};
  switch (node->node_type) {
    case ast::NodeType::IntersectionType:
      return JoinMembers(w, ast::Cast<ast::IntersectionType>(node)->Types, '&');
    case ast::NodeType::UnionType:
      return JoinMembers(w, ast::Cast<ast::UnionType>(node)->Types, '|');
    case ast::NodeType::Nullable: {
      std::string inner = TypeNodeText(w, ast::Cast<ast::Nullable>(node)->Expr);
      if (inner.empty()) return {};
      if (inner.starts_with('?')) inner.erase(0, 1);
      return "?" + inner;
    }
    // Fully qualified names skip NormalizeTypeName: joining drops the leading backslash, and a
    // second resolution could wrongly prefix the current namespace.
    case ast::NodeType::NameFullyQualified:
      return JoinParts(ast::Cast<ast::NameFullyQualified>(node)->Parts);
    // The form "namespace\Foo" always means the current namespace, so imports are not consulted:
    // in App it gives "App\Foo".
    case ast::NodeType::NameRelative: {
      std::string parts = JoinParts(ast::Cast<ast::NameRelative>(node)->Parts);
      if (w.currentNamespace.empty()) return parts;
      return std::string(w.currentNamespace) + "\\" + parts;
    }
    default:
      return NormalizeTypeName(w, NameText(node));
  }
}

// The names are already resolved in the text, so the parsed type needs no further substitution,
// unlike the parent's side in ParseDeclaredType.
types::Type TypeOfTypeNode(InspectionWalker& w, const ast::Node* node) {
  const std::string text = TypeNodeText(w, node);
  if (text.empty()) return types::MixedType();
  return types::ParseTypeText(text);
}

// For example, "?self" declared by owner "App\Base" becomes a nullable App\Base, so it can be
// compared with a child that names that class outright.
types::Type ParseDeclaredType(InspectionWalker& w, std::string_view text, std::string_view owner,
                              std::string_view file, int32_t offset) {
  text = TrimBlanks(text);
  if (text.empty()) return types::MixedType();
  const WorkspaceView* ws = w.workspace;
  std::function<std::string(std::string_view)> resolver;
  // Without a file or a view that can resolve names, the resolver stays empty and ordinary names
  // are compared as they were written.
  if (ws != nullptr && !file.empty() && ws->CanResolveNamesAt()) {
    // The lambda holds the file as a view, so it must not outlive this call.
    resolver = [ws, file, offset](std::string_view name) -> std::string {
      name = DropLeadingBackslash(TrimBlanks(name));
      if (name.empty()) return {};
      // A name with a namespace inside is taken as resolved already; sending it on could prefix it
      // twice.
      if (name.find('\\') != std::string_view::npos) return std::string(name);
      // The index keeps its names resolved: a known class stays itself.
      if (LookupClassLike(ws, name) != nullptr) return std::string(name);
      const std::string r = ws->ResolveNameAt(file, offset, name);
      const std::string_view v = DropLeadingBackslash(r);
      return std::string(v.empty() ? name : v);
    };
  }
  const std::string parent = ParentClassName(ws, owner);
  return ResolveTypeNamesImpl(types::ParseTypeText(text), resolver ? &resolver : nullptr, owner,
                              parent, 0);
}

std::string RenderType(const types::Type& type) { return RenderImpl(type, false, 0); }
std::string RenderShortType(const types::Type& type) { return RenderImpl(type, true, 0); }

// Gives text only for types whose values are surely not objects. One member that may be an object
// empties the whole union, so "int|string" prints while "int|Foo" gives an empty string.
std::string ConcreteTypeText(const types::Type& type) {
  if (type.IsAbsent()) return {};
  const auto join = [](const std::vector<types::Type>& members, char sep) -> std::string {
    std::string out;
    for (size_t i = 0; i < members.size(); ++i) {
      const std::string t = ConcreteTypeText(members[i]);
      if (t.empty()) return {};
      if (i > 0) out.push_back(sep);
      out += t;
    }
    return out;
  };
  switch (type.Kind()) {
    // The array or callable is itself the receiver, so its element types do not matter, even when
    // they are classes.
    case types::TypeKind::kCallable:
    case types::TypeKind::kArray:
      return type.TypeString();
    case types::TypeKind::kUnion:
      return join(type.As<types::UnionType>()->types, '|');
    case types::TypeKind::kIntersection:
      return join(type.As<types::IntersectionType>()->types, '&');
    case types::TypeKind::kNullable: {
      std::string inner = ConcreteTypeText(type.As<types::NullableType>()->inner);
      if (inner.empty()) return {};
      if (inner.starts_with('?')) inner.erase(0, 1);
      return "?" + inner;
    }
    case types::TypeKind::kSimple: {
      const std::string& name = type.As<types::SimpleType>()->name;
      const std::string lower = types::LowerText(TrimBlanks(name));
      // Each of these words can also cover an object, so none proves a non-object receiver.
      if (lower == "mixed" || lower == "object" || lower == "unknown" || lower == "iterable") {
        return {};
      }
      return name;
    }
    default:
      return {};
  }
}

// Last resort for a parent text whose namespace is not known: a child "App\Foo" matches a parent
// "Foo" by the last segment. A parent text that contains a backslash is precise enough to be held
// to the real test, so it is refused here.
bool SameShortType(const types::Type& child, std::string_view parent_text) {
  parent_text = TrimBlanks(parent_text);
  if (parent_text.empty() || parent_text.find('\\') != std::string_view::npos) return false;
  return EqualsFold(RenderShortType(child), RenderShortType(types::ParseTypeText(parent_text)));
}

// Generics are peeled down to their base class. Nullable, union and other kinds give an empty
// string, which callers read as not being a single class.
std::string ClassNameOf(const types::Type& type) {
  if (const auto* g = type.As<types::GenericType>()) return ClassNameOf(g->base);
  if (const auto* c = type.As<types::ClassType>()) {
    return std::string(DropLeadingBackslash(c->fqcn));
  }
  return {};
}

// Settles a parent parameter written as a bare class name when the assignability test has failed.
// It tries the most certain reading first: the resolved parent name, then the name inside the
// owner's namespace, and last a comparison of short names.
bool ClassParameterFallback(InspectionWalker& w, std::string_view parent_text,
                            const types::Type& parent, std::string_view parent_owner,
                            const types::Type& child) {
  const std::string cn = ClassNameOf(child);
  if (cn.empty()) return false;
  SymbolLookupAdapter lookup(w.workspace);
  const auto related = [&](const std::string& pn) {
    // The parent's class is the source and the child's the target, because an overriding parameter
    // may only widen what it accepts.
    return EqualsFold(pn, cn) ||
           infer::IsAssignable(types::MakeClassType(pn), types::MakeClassType(cn), &lookup);
  };
  const std::string pn = ClassNameOf(parent);
  // A namespace in the parsed parent shows that the name was resolved, so the answer is final and
  // no guessing follows.
  if (pn.find('\\') != std::string::npos) return related(pn);
  std::string candidate(TrimBlanks(parent_text));
  // For owner "App\Base" and text "Foo" the candidate is "App\Foo"; an owner without a namespace
  // leaves "Foo" as it is.
  if (const size_t slash = parent_owner.rfind('\\'); slash != std::string_view::npos) {
    candidate = std::string(parent_owner.substr(0, slash)) + "\\" + candidate;
  }
  if (LookupClassLike(w.workspace, candidate) != nullptr) return related(candidate);
  // If the child's class is known but the parent's is not, equal short names prove nothing. They
  // count only when neither class can be found.
  if (LookupClassLike(w.workspace, cn) != nullptr) return false;
  return EqualsFold(util::ShortName(cn), TrimBlanks(parent_text));
}

// Accepts one plain identifier of ASCII letters, digits and underscores that is not a type
// keyword: "Foo" passes, while "?Foo", "App\Foo" and "int" do not.
bool IsBareClassName(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty() || text.find('\\') != std::string_view::npos) return false;
  if (text.find_first_of(texts::kCompositeTypeChars) != std::string_view::npos) return false;
  const std::string lower = types::LowerText(text);
  if (lower == "void" || lower == "mixed" || lower == "never" ||
      util::IsOneOfFold(lower, texts::kTypeKeywords)) {
    return false;
  }
  if (text[0] >= '0' && text[0] <= '9') return false;
  for (char c : text) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A nullable wrapper is ignored, so "?App\Foo" counts as namespaced. The self-like words name no
// class of their own and are left out.
bool IsNamespacedClassType(const types::Type& type) {
  if (const auto* n = type.As<types::NullableType>()) return IsNamespacedClassType(n->inner);
  const auto* c = type.As<types::ClassType>();
  if (c == nullptr) return false;
  const std::string_view name = DropLeadingBackslash(TrimBlanks(c->fqcn));
  return !name.empty() && !IsSelfLike(name) && name.find('\\') != std::string_view::npos;
}

bool ParameterTypeCompatible(InspectionWalker& w, const ast::Node* child_type,
                             std::string_view parent_owner, std::string_view parent_file,
                             const symbols::ParamInfo& parent) {
  const std::string p = ParentParameterTypeText(w, parent);
  // An untyped child parameter accepts every value, and a parent without a type sets no demand, so
  // both pass.
  if (p.empty() || child_type == nullptr) return true;
  const types::Type c = TypeOfTypeNode(w, child_type);
  const types::Type pt = ParseDeclaredType(w, p, parent_owner, parent_file, 0);
  SymbolLookupAdapter lookup(w.workspace);
  // Parameters are contravariant, so the parent's type is the source: a child taking Animal may
  // override a parent taking Cat, but not the reverse.
  if (infer::IsAssignable(pt, c, &lookup)) return true;
  // In this case the fallback's answer is final. Going on to SameShortType would accept classes
  // from different namespaces merely because their last segments agree.
  if (IsBareClassName(p) && IsNamespacedClassType(c)) {
    return ClassParameterFallback(w, p, pt, parent_owner, c);
  }
  return SameShortType(c, p);
}

bool ReturnTypeCompatible(InspectionWalker& w, const ast::Node* child_return,
                          const symbols::Symbol& parent) {
  const std::string p = ParentReturnTypeText(w, &parent);
  if (p.empty()) return true;
  // A function of type never does not return, so it satisfies any declared return type. Testing
  // the text first spares this rule from depending on how the parent's type parses.
  if (child_return != nullptr && EqualsFold(TypeNodeText(w, child_return), texts::kNeverType)) {
    return true;
  }
  // A child without a return type becomes mixed here and is then held against the parent's type;
  // it does not pass just for being absent, as an untyped parameter does.
  const types::Type c = TypeOfTypeNode(w, child_return);
  const types::Type pt =
      ParseDeclaredType(w, p, parent.owner_fqcn, parent.file,
                        parent.pos ? static_cast<int32_t>(parent.pos->StartPos) : 0);
  SymbolLookupAdapter lookup(w.workspace);
  // Return types are covariant, so the arguments are swapped compared with parameters: a child
  // returning Cat fits a parent returning Animal.
  if (infer::IsAssignable(c, pt, &lookup)) return true;
  return SameShortType(c, p);
}

}  // namespace phpq::inspect
