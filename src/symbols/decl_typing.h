#pragma once

// The typed fields of each kind of declaration: native hints merged with
// the doc block, and versions and deprecation from doc and attributes.

#include <string>

#include "ast/node.h"
#include "phpdoc/docblock.h"
#include "symbols/decl_scope.h"
#include "symbols/stub_attributes.h"
#include "symbols/symbol.h"

namespace phpq::symbols {

struct ReturnTyping {
  std::string return_type;
  bool from_docblock = false;
  std::string array_shape;
};
// Functions and methods.
ReturnTyping TypeReturn(const ast::Node* return_hint, const phpdoc::DocBlock& doc,
                        const StubAttributes& attrs, const DeclScope& scope, const NameSet* locals);
// Declared properties: the list's hint merged with @var.
std::string TypePropertyList(const ast::Node* type_hint, const phpdoc::DocBlock& doc,
                             const DeclScope& scope, const NameSet* locals);
// A promoted constructor parameter, merged with the constructor's @param.
std::string TypePromotedProperty(const ast::Node* parameter, const phpdoc::DocBlock* doc,
                                 const DeclScope& scope, const NameSet* locals);
// Typed class constants; no doc merge.
std::string TypeClassConst(const ast::Node* type_hint, const DeclScope& scope);

// Who supplies the deprecation fields.
enum class DeprecationSource {
  kFull,          // doc first, then the attribute, which is recorded
  kClass,         // doc first, then the attribute, never recorded as such
  kDocBlockOnly,  // enums and enum cases
};
// since, removed_in, deprecated_in, deprecated_detail and
// deprecated_from_attribute.
void ApplyVersionFields(const phpdoc::DocBlock& doc, const StubAttributes& attrs,
                        DeprecationSource source, Symbol& symbol);

}  // namespace phpq::symbols
