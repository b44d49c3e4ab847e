#pragma once

// Name nodes of the syntax tree as text, and class names resolved against
// a file's namespace and class imports.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/node.h"
#include "phpdoc/docblock.h"
#include "symbols/decl_scope.h"
#include "types/type.h"

namespace phpq::symbols {

// An identifier's text, interned; empty for any other node.
std::string_view IdentifierText(const ast::Node* node);
std::string_view IdentifierTextLower(const ast::Node* node);
// An identifier's text as a view of the tree's own bytes, valid only while
// the tree lives: for callers that compare it or copy it at once.
std::string_view IdentifierView(const ast::Node* node);
// The name-part texts joined with "\"; other entries are skipped.
std::string JoinNameParts(const ast::NodeList& parts);
// A name as written, without a leading "\" or "namespace\"; empty for
// nodes that are no names.
std::string NameText(const ast::Node* node);
// The qualified name of a name node (see ResolveClassName).
std::string ResolveNameNode(const ast::Node* node, const DeclScope& scope);
// A class name written in code: generic arguments dropped, imports first,
// then the namespace.
std::string ResolveClassName(std::string_view text, const DeclScope& scope);
// "Foo" becomes "\Foo"; names with a backslash, and "", stay.
std::string QualifyGlobalName(std::string_view name);
// (namespace, short name), split at the last backslash.
std::pair<std::string, std::string> SplitNamespace(std::string_view name);
std::string_view ShortNameLower(std::string_view name);

// A class name written in a doc comment (scope may be null).
std::string ResolveDocTypeName(std::string_view name, const DeclScope* scope);
// Whether a bare doc name is taken for a class.
bool LooksLikeClassName(std::string_view name, const DeclScope* scope);

// Adds the parent set (when it is another set) and the template names.
void TemplateNameSet(const NameSet* parent, NameSet* target,
                     const std::vector<types::TemplateParam>& templates);
// Adds the file set, the doc templates, its type aliases and imported
// aliases to target and returns it; without a doc block, the file set.
const NameSet* LocalTypeNameSet(const NameSet* file_set, NameSet* target,
                                const phpdoc::DocBlock* doc);

}  // namespace phpq::symbols
