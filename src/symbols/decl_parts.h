#pragma once

// Modifiers, parameters and property hooks of declarations, and the names
// of anonymous classes.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/node.h"
#include "phpdoc/docblock.h"
#include "symbols/decl_scope.h"
#include "symbols/symbol.h"

namespace phpq::symbols {

void ApplyModifiers(const ast::NodeList& modifiers, Symbol& symbol);
// (visibility, found) of public, protected or private in any case.
std::pair<Visibility, bool> VisibilityKeyword(std::string_view text);
// body_kind: 1 declared without a body, 2 expression body, 3 statement block.
std::vector<PropertyHook> BuildPropertyHooks(const ast::NodeList& hooks);
std::vector<ParamInfo> BuildParams(const ast::NodeList& parameters, const DeclScope& scope);
// In stub files only: parameters without a default that the doc marks
// optional.
void MarkOptionalParams(std::vector<ParamInfo>& params, const phpdoc::DocBlock& doc,
                        std::string_view file);
void ApplyDocParamTypes(std::vector<ParamInfo>& params, const phpdoc::DocBlock& doc,
                        const DeclScope& scope, const NameSet* names);
// The doc @param tag for a parameter: the first marked one, else the first.
const phpdoc::ParamTag* DocParamFor(const phpdoc::DocBlock& doc, std::string_view name);
std::string AnonymousClassName(int64_t start_offset, std::string_view file);
// The same name written into out (its former content replaced), so that a
// caller's reused buffer makes no allocation once it is large enough.
void AnonymousClassNameTo(int64_t start_offset, std::string_view file, std::string* out);

}  // namespace phpq::symbols
