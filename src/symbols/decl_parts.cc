/*
 * Turns the syntax of a declaration into fields of its Symbol: modifiers, property hooks and
 * parameters, plus a made-up name for a class that has none. Parameters are built in steps:
 * BuildParams takes what the code says, then MarkOptionalParams and ApplyDocParamTypes add to that
 * same list what the doc block says. Both match tags by name through DocParamFor, so BuildParams
 * stores names without the dollar sign.
 */
#include "symbols/decl_parts.h"

#include <fmt/format.h>

#include <iterator>

#include "ast/nodes.h"
#include "symbols/const_expr.h"
#include "symbols/decl_texts.h"
#include "symbols/doc_merge.h"
#include "symbols/name_resolution.h"
#include "symbols/stub_attributes.h"
#include "symbols/type_hint_text.h"
#include "symbols/versions.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

std::string_view ModifierText(const ast::Node* n) {
  const auto* id = ast::As<ast::Identifier>(n);
  return id == nullptr ? std::string_view() : id->Value;
}

}  // namespace

std::pair<Visibility, bool> VisibilityKeyword(std::string_view text) {
  std::string lower = types::LowerText(text);
  if (lower == "public") return {Visibility::kPublic, true};
  if (lower == "protected") return {Visibility::kProtected, true};
  if (lower == "private") return {Visibility::kPrivate, true};
  // The false tells an unknown word such as "static" apart from a real "public", since both carry
  // kPublic.
  return {Visibility::kPublic, false};
}

void ApplyModifiers(const ast::NodeList& modifiers, Symbol& symbol) {
  for (const ast::Node* m : modifiers) {
    std::string_view text = ModifierText(m);
    if (auto [v, found] = VisibilityKeyword(text); found) {
      // With two visibility words the later one wins; with none the Symbol keeps the visibility it
      // came with.
      symbol.visibility = v;
      continue;
    }
    std::string lower = types::LowerText(text);
    if (lower == "abstract") symbol.is_abstract = true;
    if (lower == "final") symbol.is_final = true;
    if (lower == "static") symbol.is_static = true;
    if (lower == "readonly") symbol.is_readonly = true;
  }
}

std::vector<PropertyHook> BuildPropertyHooks(const ast::NodeList& hooks) {
  std::vector<PropertyHook> out;
  for (const ast::Node* n : hooks) {
    const auto* hook = ast::As<ast::StmtPropertyHook>(n);
    if (hook == nullptr) continue;
    PropertyHook h;
    if (hook->NameToken != nullptr) h.name = types::LowerText(hook->NameToken->Value);
    // `get => $x;` ends in a semicolon as well, so the semicolon means "no body" only when Body is
    // null. The statement block is tested before the plain non-null check, which would otherwise
    // match it too.
    if (hook->BodySemicolonToken != nullptr && hook->Body == nullptr) {
      h.body_kind = 1;
    } else if (ast::As<ast::StmtStmtList>(hook->Body) != nullptr) {
      h.body_kind = 3;
    } else if (hook->Body != nullptr) {
      h.body_kind = 2;
    }
    for (const ast::Node* m : hook->Modifiers) {
      if (auto [v, found] = VisibilityKeyword(ModifierText(m)); found) {
        h.visibility = v;
        h.has_visibility = true;
      }
    }
    out.push_back(std::move(h));
  }
  return out;
}

std::vector<ParamInfo> BuildParams(const ast::NodeList& parameters, const DeclScope& scope) {
  std::vector<ParamInfo> out;
  out.reserve(parameters.size());  // held for good by the Symbol: no slack
  for (const ast::Node* n : parameters) {
    const auto* p = ast::As<ast::Parameter>(n);
    // A parameter with an upper bound on its availability is left out, so later ones move up and
    // an index here may differ from the index in the source.
    if (p == nullptr || ParamHasAvailabilityUpperBound(p->AttributeGroups)) continue;
    StubAttributes attrs = ReadStubAttributes(p->AttributeGroups);
    ParamInfo info;
    info.versioned_types = std::move(attrs.versioned_types);
    info.versioned_default_type = std::move(attrs.versioned_default_type);
    if (const auto* var = ast::As<ast::ExprVariable>(p->Var)) {
      std::string_view name = IdentifierView(var->Name);
      if (name.starts_with('$')) name.remove_prefix(1);
      info.name = std::string(name);
    }
    info.type = TypeHintText(p->Type, scope);
    if (p->DefaultValue != nullptr) {
      // Set even when the default cannot be written back as text, so an empty default_value does
      // not mean that the parameter is required.
      info.has_default = true;
      DefaultText d = DefaultValueText(p->DefaultValue);
      if (d.rendered) info.default_value = std::move(d.text);
    }
    info.variadic = p->EllipsisToken != nullptr;
    info.by_ref = p->AmpersandToken != nullptr;
    out.push_back(std::move(info));
  }
  return out;
}

const phpdoc::ParamTag* DocParamFor(const phpdoc::DocBlock& doc, std::string_view name) {
  const phpdoc::ParamTag* first = nullptr;
  for (const auto& tag : doc.params) {
    if (tag.name != name) continue;
    if (tag.marked) return &tag;
    if (first == nullptr) first = &tag;
  }
  return first;
}

void MarkOptionalParams(std::vector<ParamInfo>& params, const phpdoc::DocBlock& doc,
                        std::string_view file) {
  if (doc.params.empty() || !IsStubPath(file)) return;
  for (ParamInfo& p : params) {
    if (p.has_default || p.name.empty()) continue;
    const phpdoc::ParamTag* tag = DocParamFor(doc, p.name);
    if (tag != nullptr && tag->marked) p.optional = true;
  }
}

void ApplyDocParamTypes(std::vector<ParamInfo>& params, const phpdoc::DocBlock& doc,
                        const DeclScope& scope, const NameSet* names) {
  if (doc.params.empty()) return;
  for (ParamInfo& p : params) {
    if (p.name.empty()) continue;
    const phpdoc::ParamTag* tag = DocParamFor(doc, p.name);
    if (tag == nullptr || !tag->type) continue;
    if (!p.type.empty()) {
      std::string merged = MergeDocType(p.type, tag->type, scope, names);
      // The docblock flag goes up only when the merge changed the text; a doc type that repeats
      // the hint leaves type and flag alone.
      if (!merged.empty() && merged != p.type) {
        p.type = std::move(merged);
        p.type_from_docblock = true;
      }
    } else {
      p.type = ResolvedTypeString(tag->type, &scope, names);
      p.type_from_docblock = !p.type.empty();
    }
  }
}

std::string AnonymousClassName(int64_t start_offset, std::string_view file) {
  std::string out;
  AnonymousClassNameTo(start_offset, file, &out);
  return out;
}

void AnonymousClassNameTo(int64_t start_offset, std::string_view file, std::string* out) {
  uint64_t h = 0x14650fb0739d0383ULL;
  // Reading the bytes as unsigned char keeps a non-ASCII path from being sign-extended, which
  // would change the hash on platforms with signed char. The name depends on the exact path text
  // and the offset, so a moved file or a shifted class gets a new one.
  for (unsigned char c : file) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  out->clear();
  fmt::format_to(std::back_inserter(*out), "{}{:x}_{}", decl_texts::kAnonymousClassPrefix, h,
                 start_offset);
}

}  // namespace phpq::symbols
