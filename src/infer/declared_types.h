#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "infer/symbol_source.h"
#include "types/type.h"

namespace phpq::infer {

// A scope a symbol's type text was written in: a class, function or method
// name and its namespace. Views of the symbol's own fields: valid while the
// symbol lives.
struct ScopePair {
  std::string_view scope;
  std::string_view namespace_name;
};

// Lower-cased type-alias names being expanded, against cycles.
using AliasVisitSet = std::unordered_set<std::string>;

// The type of a type text stored with a symbol, its short class names,
// template parameters and type aliases resolved in the symbol's scopes.
// The symbol and the source may be null. Unknown for a blank text.
types::Type ResolveDeclaredType(std::string_view text, const symbols::Symbol* symbol,
                                const SymbolSource* source);
std::vector<ScopePair> DeclarationScopes(const symbols::Symbol* symbol);
types::Type ResolveTypeNames(const types::Type& type, const std::vector<ScopePair>& scopes,
                             const SymbolSource* source, AliasVisitSet* visited);
// Unknown when the alias cannot be expanded or refers back to itself.
types::Type ExpandTypeAlias(const symbols::Symbol* alias, const SymbolSource* source,
                            AliasVisitSet* visited);

}  // namespace phpq::infer
