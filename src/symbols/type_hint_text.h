#pragma once

// Type hints of the syntax tree and doc-comment type records as the type
// texts Symbols store.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ast/node.h"
#include "symbols/decl_scope.h"
#include "types/type.h"

namespace phpq::symbols {

// The hint as written ("?Foo", "\A\B|null", "namespace\C").
std::string TypeHintSourceText(const ast::Node* node);
// The hint with class names resolved; reserved type words keep their case.
std::string TypeHintText(const ast::Node* node, const DeclScope& scope);

// A doc type with class names qualified; names in `names` (and words that
// are no classes) stay as written. Empty when a part renders empty.
std::string ResolvedTypeString(const types::Type& type, const DeclScope* scope,
                               const NameSet* names);

// @extends / @implements / @use references with resolved names.
std::vector<types::GenericRef> ResolveGenericRefs(const std::vector<types::GenericRef>& refs,
                                                  const DeclScope* scope, const NameSet* names);
// Template bounds rendered in the scope; the input when nothing changes.
std::vector<types::TemplateParam> ResolveTemplateBounds(
    const std::vector<types::TemplateParam>& templates, const DeclScope* scope,
    const NameSet* names);
// Every value re-rendered in the scope; an empty map gives an empty map.
std::map<std::string, std::string> ResolveTypeMap(const std::map<std::string, std::string>& map,
                                                  const DeclScope* scope);

}  // namespace phpq::symbols
