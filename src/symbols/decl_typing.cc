/*
 * Works out the types and version fields of declarations from three sources: native hint, doc
 * block and stub attributes. Each typing function first renders the hint with TypeHintText, and
 * all but TypeClassConst then pass it to MergeDocType when the doc block has a type to offer.
 * ApplyVersionFields writes into a Symbol directly and overwrites its version and deprecation
 * fields, so values set there earlier are lost.
 */
#include "symbols/decl_typing.h"

#include "ast/nodes.h"
#include "symbols/decl_parts.h"
#include "symbols/doc_merge.h"
#include "symbols/name_resolution.h"
#include "symbols/type_hint_text.h"

namespace phpq::symbols {

ReturnTyping TypeReturn(const ast::Node* return_hint, const phpdoc::DocBlock& doc,
                        const StubAttributes& attrs, const DeclScope& scope,
                        const NameSet* locals) {
  ReturnTyping out;
  std::string native = TypeHintText(return_hint, scope);
  out.return_type = native;
  if (doc.return_type) {
    out.return_type = MergeDocType(native, doc.return_type, scope, locals);
    out.from_docblock = out.return_type != native;
  }
  // An array shape attribute beats hint and doc alike, and clears the flag that the doc merge may
  // have set.
  if (!attrs.array_shape.empty()) {
    out.return_type = attrs.array_shape;
    out.from_docblock = false;
  }
  out.array_shape = attrs.array_shape;
  return out;
}

std::string TypePropertyList(const ast::Node* type_hint, const phpdoc::DocBlock& doc,
                             const DeclScope& scope, const NameSet* locals) {
  std::string type = TypeHintText(type_hint, scope);
  if (doc.var_type) type = MergeDocType(type, doc.var_type, scope, locals);
  return type;
}

std::string TypePromotedProperty(const ast::Node* parameter, const phpdoc::DocBlock* doc,
                                 const DeclScope& scope, const NameSet* locals) {
  const auto* p = ast::As<ast::Parameter>(parameter);
  if (p == nullptr) return {};
  std::string type = TypeHintText(p->Type, scope);
  const auto* var = ast::As<ast::ExprVariable>(p->Var);
  if (doc == nullptr || var == nullptr) return type;
  std::string_view name = IdentifierView(var->Name);
  if (name.starts_with('$')) name.remove_prefix(1);
  const phpdoc::ParamTag* tag = DocParamFor(*doc, name);
  if (tag != nullptr && tag->type) type = MergeDocType(type, tag->type, scope, locals);
  return type;
}

std::string TypeClassConst(const ast::Node* type_hint, const DeclScope& scope) {
  return TypeHintText(type_hint, scope);
}

void ApplyVersionFields(const phpdoc::DocBlock& doc, const StubAttributes& attrs,
                        DeprecationSource source, Symbol& symbol) {
  symbol.since = !attrs.available_from.empty() ? attrs.available_from : doc.since;
  // The attribute's upper bound is the last version that still has the symbol, so removal is the
  // version after it; the doc's version is taken as it stands.
  symbol.set_removed_in(!attrs.available_to.empty() ? NextPhpVersion(attrs.available_to)
                                                    : doc.removed);
  symbol.set_deprecated_in(doc.deprecated_version);
  symbol.set_deprecated_detail(doc.deprecated_text);
  symbol.deprecated_from_attribute = false;
  if (source == DeprecationSource::kDocBlockOnly) return;
  bool from_attribute = false;
  if (symbol.deprecated_in().empty() && !attrs.deprecated_since.empty()) {
    symbol.set_deprecated_in(attrs.deprecated_since);
    from_attribute = true;
  }
  // Version and reason are filled separately: a doc with a version but no text keeps its version
  // and takes the attribute's reason, and that alone sets from_attribute.
  if (symbol.deprecated_detail().empty() && !attrs.deprecated_reason.empty()) {
    symbol.set_deprecated_detail(attrs.deprecated_reason);
    from_attribute = true;
  }
  symbol.deprecated_from_attribute = source == DeprecationSource::kFull && from_attribute;
}

}  // namespace phpq::symbols
