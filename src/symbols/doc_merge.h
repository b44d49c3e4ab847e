#pragma once

// The conservative merge of a native type hint with its PHPDoc type.

#include <string>
#include <string_view>

#include "symbols/decl_scope.h"
#include "types/type.h"

namespace phpq::symbols {

// The native text unless the doc type names a local type, replaces the
// broad keyword or refines the hint (typed arrays, generic arguments).
std::string MergeDocType(std::string_view native, const types::Type& doc, const DeclScope& scope,
                         const NameSet* locals);
bool DocRefinesNative(const types::Type& doc, const types::Type& native);
bool IsArrayLikeDocType(const types::Type& t, bool allow_nullable);
bool DocNamesClass(const types::Type& doc, std::string_view name);
bool MentionsLocalType(const types::Type& t, const NameSet* locals);
bool MentionsLocalTypeText(std::string_view text, const NameSet* locals);

}  // namespace phpq::symbols
