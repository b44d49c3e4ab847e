#pragma once

// The alias table of one template, alias expansion with a guard against
// cycles and deep nesting, and the keys of a type for completion after a
// member chain ("user.profile."). Everything is computed afresh from the
// template text; nothing is cached.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "templates/annotations.h"
#include "templates/name_set.h"
#include "templates/type_expr.h"

namespace phpq::templates {

// By lower-cased alias name; of two aliases with the same name the later
// one wins. A null table means the template has none.
using TypeAliasTable = std::unordered_map<std::string, TypeAlias, NameHash, std::equal_to<>>;
// Lower-cased variable name to its declared type text.
using DeclaredTypes = std::unordered_map<std::string, std::string, NameHash, std::equal_to<>>;

struct TypeKey {
  std::string Name = {};  // as written, quotes removed
  std::string Type = {};  // aliases expanded when a table was given
  std::string_view Kind;  // kShapeKeyLabel or kListKeyLabel
};

// Nesting beyond this stays unexpanded (user text is unbounded).
inline constexpr int kMaxTypeDepth = 64;

TypeAliasTable NewTypeAliasTable(const std::vector<TypeAlias>& aliases);
TypeAliasTable TypeAliasTableOf(std::string_view text, std::string_view path);
// Empty when the template declares nothing; a later declaration of a name
// replaces an earlier one, also with an empty type.
DeclaredTypes DeclaredTypeMap(std::string_view text);

// `visiting` holds the lower-cased alias names being expanded; null starts
// an empty set. It is the same on return as on entry.
TypeExpr ExpandAliases(const TypeAliasTable* table, const TypeExpr& expr,
                       std::vector<std::string>* visiting = nullptr);
TypeExpr ParseAndExpandType(std::string_view text, const TypeAliasTable* table);

std::vector<TypeKey> KeysOfType(const TypeAliasTable* table, const TypeExpr& expr);
std::vector<TypeKey> KeysOfTypeText(std::string_view text, const TypeAliasTable* table);
std::vector<TypeKey> KeysOfTypeWithPrefix(std::string_view text, const TypeAliasTable* table,
                                          std::string_view prefix);

// The keys offered after a member chain of a template: the declared type of
// chain[0], then through the key of each further name (compared without
// regard to case), then the keys of the last type that start with prefix.
// Nothing when a step has no such key.
std::vector<TypeKey> KeysOfMemberChain(std::string_view text, std::string_view path,
                                       const std::vector<std::string>& chain,
                                       std::string_view prefix);

}  // namespace phpq::templates
