/*
 * Renders PHP types as text along two routes. Hints of the syntax tree are joined from their
 * parts, either as written or with each class name resolved against a scope. Doc types go through
 * a recursive renderer that appends to a string and reports failure as false, which becomes an
 * empty string at the top. Generic references, template bounds and type maps are built on that
 * string, and the first two parse it back into type records. Nothing is kept between calls.
 */
#include "symbols/type_hint_text.h"

#include <algorithm>

#include "ast/nodes.h"
#include "base/text.h"
#include "phpdoc/doc_text.h"
#include "symbols/decl_texts.h"
#include "symbols/name_resolution.h"
#include "types/fixed_texts.h"
#include "types/intern.h"
#include "types/text_builder.h"
#include "types/type_text.h"

namespace phpq::symbols {
namespace {

// Doc types come from the type reader, whose nesting is bounded; hints are
// bounded by the grammar. The limit only keeps a hand-built record from
// exhausting the stack.
constexpr int kMaxDepth = 256;

bool IsReservedTypeWord(std::string_view text) {
  return std::any_of(decl_texts::kReservedTypeWords.begin(), decl_texts::kReservedTypeWords.end(),
                     [&](std::string_view w) {
                       return w.size() == text.size() &&
                              types::CompareFold(w, text, 0, 0, w.size(), text.size()) == 0;
                     });
}

// An intersection inside a union keeps its parentheses: "(A&B)|null" read
// back as "A&B|null" would be another type.
template <typename Member>
std::string JoinMembers(const ast::NodeList& members, char separator, Member member) {
  std::string out;
  bool first = true;
  for (const ast::Node* m : members) {
    // A null member counts as empty text, so the return below is taken before m->node_type is
    // read. One member without text voids the whole hint, since a union short of a member would be
    // another type.
    std::string text = m == nullptr ? std::string() : member(m);
    if (text.empty()) return {};
    if (!first) out += separator;
    if (separator == '|' && m->node_type == ast::NodeType::IntersectionType) {
      out += '(' + text + ')';
    } else {
      out += text;
    }
    first = false;
  }
  return out;
}

// Appends the text of a type to the caller's string. When Render returns false, that string may
// already hold part of a type, such as a generic's base and its '<', so a caller must fail too or
// render into a string it can discard. Both pointers are borrowed and must outlive the renderer;
// names may be null.
class DocRenderer {
 public:
  DocRenderer(const DeclScope* scope, const NameSet* names) : scope_(scope), names_(names) {}

  bool Render(const types::Type& t, std::string& out, int depth) {
    // The outermost type has depth 0 and each nested one is one deeper, so depth 256 still renders
    // and 257 fails. An unset type fails here as well.
    if (!t || depth > kMaxDepth) return false;
    switch (t.Kind()) {
      case types::TypeKind::kNullable: {
        std::string inner;
        if (!Render(t.As<types::NullableType>()->inner, inner, depth + 1)) return false;
        out += '?';
        out.append(std::string_view(inner).substr(inner.starts_with('?') ? 1 : 0));
        return true;
      }
      case types::TypeKind::kGeneric: {
        const auto* g = t.As<types::GenericType>();
        if (!Render(g->base, out, depth + 1)) return false;
        out += '<';
        for (size_t i = 0; i < g->args.size(); ++i) {
          if (i > 0) out += ", ";
          if (!Render(g->args[i], out, depth + 1)) return false;
        }
        out += '>';
        return true;
      }
      case types::TypeKind::kClass:
        return RenderClass(t.As<types::ClassType>()->fqcn, out);
      case types::TypeKind::kIntersection:
        return RenderMembers(t.As<types::IntersectionType>()->types, '&', out, depth);
      case types::TypeKind::kUnion:
        return RenderMembers(t.As<types::UnionType>()->types, '|', out, depth);
      case types::TypeKind::kShape:
        return RenderShape(*t.As<types::ShapeType>(), out, depth);
      case types::TypeKind::kArray: {
        const types::Type& elem = t.As<types::ArrayType>()->elem;
        std::string e;
        // An element that is unset, fails or has no text does not fail the array, which becomes
        // the untyped array text. Rendering into e first keeps a half-written element out of the
        // result.
        if (!elem || !Render(elem, e, depth + 1) || e.empty()) {
          out += types::texts::kUntypedArray;
          return true;
        }
        // Without parentheses the suffix would apply to the last member of a union only, so an
        // element A|B is written (A|B) in front of it.
        bool wrap = elem.Is(types::TypeKind::kNullable) || elem.Is(types::TypeKind::kUnion);
        if (wrap) out += '(';
        out += e;
        if (wrap) out += ')';
        out += types::texts::kArraySuffix;
        return true;
      }
      case types::TypeKind::kCallable: {
        const auto* c = t.As<types::CallableType>();
        if (c->params.empty() && !c->ret) {
          t.AppendTypeString(out);
          return true;
        }
        out += types::texts::kCallableOpener;
        for (size_t i = 0; i < c->params.size(); ++i) {
          if (i > 0) out += ", ";
          RenderOrMixed(c->params[i], out, depth);
        }
        out += ')';
        if (c->ret) {
          out += ':';
          RenderOrMixed(c->ret, out, depth);
        }
        return true;
      }
      default:
        t.AppendTypeString(out);
        return true;
    }
  }

 private:
  // Keeps the place of a part that cannot be rendered. Leaving out the second of three callable
  // parameters would move the third into its position, so "mixed" is written instead, replacing
  // whatever the failed attempt left in s.
  void RenderOrMixed(const types::Type& t, std::string& out, int depth) {
    std::string s;
    if (!Render(t, s, depth + 1) || s.empty()) s = "mixed";
    out += s;
  }

  // A member that fails takes the whole type down, unlike a callable parameter. An empty list
  // succeeds without adding text, so a true result alone does not mean that there is text.
  bool RenderMembers(const std::vector<types::Type>& members, char sep, std::string& out,
                     int depth) {
    for (size_t i = 0; i < members.size(); ++i) {
      std::string s;
      if (!Render(members[i], s, depth + 1) || s.empty()) return false;
      if (i > 0) out += sep;
      out += s;
    }
    return true;
  }

  bool RenderClass(std::string_view fqcn, std::string& out) {
    std::string_view name = base::TrimAsciiSpace(fqcn);
    if (name.empty()) return false;
    // Looking in names first keeps a listed name, say T, from being resolved as a class. Such
    // names and words that do not look like classes are copied trimmed.
    if ((names_ != nullptr && names_->Contains(name)) || !LooksLikeClassName(name, scope_)) {
      out += name;
      return true;
    }
    std::string resolved = ResolveDocTypeName(name, scope_);
    out += resolved.empty() ? std::string(name) : resolved;
    return true;
  }

  bool RenderShape(const types::ShapeType& shape, std::string& out, int depth) {
    if (shape.fields.empty() && !shape.unsealed) {
      out += types::texts::kEmptyShape;
      return true;
    }
    out += types::texts::kShapeOpener;
    for (size_t i = 0; i < shape.fields.size(); ++i) {
      const types::ShapeField& f = shape.fields[i];
      if (i > 0) out += types::texts::kListSeparator;
      std::string value;
      if (!Render(f.type, value, depth + 1) || value.empty()) return false;
      // A key equal to the field's position is left out: keys 0 and 1 in this order give two bare
      // values, while with 0 and 2 the second value shows its key. An optional field shows its key
      // in either case, because the question mark is attached to it.
      if (f.optional || f.key != std::to_string(i)) {
        out += f.key;
        if (f.optional) out += '?';
        out += types::texts::kKeySeparator;
      }
      out += value;
    }
    if (shape.unsealed) {
      if (!shape.fields.empty()) out += types::texts::kListSeparator;
      out += types::texts::kMoreMarker;
    }
    out += '}';
    return true;
  }

  const DeclScope* scope_;
  const NameSet* names_;
};

}  // namespace

// Recurses down to name nodes. A node kind not handled here gives empty text, which also empties
// the union, intersection or nullable around it.
std::string TypeHintSourceText(const ast::Node* node) {
  if (node == nullptr) return {};
  switch (node->node_type) {
    case ast::NodeType::IntersectionType:
      return JoinMembers(ast::Cast<ast::IntersectionType>(node)->Types, '&', TypeHintSourceText);
    case ast::NodeType::UnionType:
      return JoinMembers(ast::Cast<ast::UnionType>(node)->Types, '|', TypeHintSourceText);
    case ast::NodeType::Nullable: {
      std::string inner = TypeHintSourceText(ast::Cast<ast::Nullable>(node)->Expr);
      return inner.empty() ? std::string() : "?" + inner;
    }
    case ast::NodeType::Identifier:
    case ast::NodeType::NameName:
      return NameText(node);
    case ast::NodeType::NameFullyQualified: {
      std::string parts = NameText(node);
      return parts.empty() ? parts : "\\" + parts;
    }
    case ast::NodeType::NameRelative: {
      std::string parts = NameText(node);
      return parts.empty() ? parts : "namespace\\" + parts;
    }
    default:
      return {};
  }
}

// Takes composite hints apart and resolves each leaf on its own, so the reserved word test sees
// single words. A name without a resolution is returned as written.
std::string TypeHintText(const ast::Node* node, const DeclScope& scope) {
  if (node == nullptr) return {};
  auto member = [&scope](const ast::Node* m) { return TypeHintText(m, scope); };
  switch (node->node_type) {
    case ast::NodeType::IntersectionType:
      return JoinMembers(ast::Cast<ast::IntersectionType>(node)->Types, '&', member);
    case ast::NodeType::UnionType:
      return JoinMembers(ast::Cast<ast::UnionType>(node)->Types, '|', member);
    case ast::NodeType::Nullable: {
      // The grammar nests no nullable inside another, so this stays shallow.
      std::string inner = TypeHintText(ast::Cast<ast::Nullable>(node)->Expr, scope);
      return inner.empty() ? std::string() : "?" + inner;
    }
    default:
      break;
  }
  std::string text = TypeHintSourceText(node);
  if (text.empty() || IsReservedTypeWord(text)) return text;
  std::string resolved = ResolveNameNode(node, scope);
  return resolved.empty() ? text : QualifyGlobalName(resolved);
}

std::string ResolvedTypeString(const types::Type& type, const DeclScope* scope,
                               const NameSet* names) {
  if (!type) return {};
  // A string of its own: most type texts fit its inline room, and the
  // shared builder pool's lock is taken by every indexing thread.
  DocRenderer renderer(scope, names);
  std::string text;
  if (!renderer.Render(type, text, 0)) text.clear();
  return text;
}

std::vector<types::GenericRef> ResolveGenericRefs(const std::vector<types::GenericRef>& refs,
                                                  const DeclScope* scope, const NameSet* names) {
  if (refs.empty()) return refs;
  std::vector<types::GenericRef> out(refs.size());
  for (size_t i = 0; i < refs.size(); ++i) {
    std::string_view fqcn = refs[i].fqcn;
    // A leading backslash marks a complete name, so it is only stripped: \A\B becomes A\B without
    // a look at the scope.
    if (fqcn.starts_with('\\')) {
      out[i].fqcn = std::string(fqcn.substr(1));
    } else if (!fqcn.empty()) {
      out[i].fqcn = ResolveDocTypeName(fqcn, scope);
    }
    out[i].args.reserve(refs[i].args.size());
    for (const types::Type& arg : refs[i].args) {
      std::string text = ResolvedTypeString(arg, scope, names);
      // The renderer yields text, so a resolved argument is parsed back into a type. One that
      // renders empty keeps its original record, which leaves the number and order of arguments
      // unchanged.
      out[i].args.push_back(text.empty() ? arg : types::ParseTypeText(text));
    }
  }
  return out;
}

std::vector<types::TemplateParam> ResolveTemplateBounds(
    const std::vector<types::TemplateParam>& templates, const DeclScope* scope,
    const NameSet* names) {
  std::vector<types::TemplateParam> out;
  bool copied = false;
  for (size_t i = 0; i < templates.size(); ++i) {
    const types::Type& bound = templates[i].bound;
    if (!bound) continue;
    std::string text = ResolvedTypeString(bound, scope, names);
    if (text.empty() || text == bound.TypeString()) continue;
    // The whole list is copied at the first bound that changes, so out[i] lines up with
    // templates[i] and the other entries keep their records. If only bound 2 changes, the copy is
    // made at i = 2.
    if (!copied) {
      out = templates;
      copied = true;
    }
    out[i].bound = types::ParseTypeText(text);
  }
  return copied ? out : templates;
}

std::map<std::string, std::string> ResolveTypeMap(const std::map<std::string, std::string>& map,
                                                  const DeclScope* scope) {
  std::map<std::string, std::string> out;
  for (const auto& [key, text] : map) {
    // With no set of names to keep, each name that looks like a class is resolved. A value that
    // cannot be rendered stays under its key as empty text.
    out[key] = ResolvedTypeString(types::ParseTypeText(text), scope, nullptr);
  }
  return out;
}

}  // namespace phpq::symbols
