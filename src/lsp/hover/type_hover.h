#pragma once

// Inferred types as hover shows them: the printed type (with a fixed word for
// types that say nothing and for arrays too deep or long to read), the class
// a type names, and the card of the expression under the cursor.

#include <cstdint>
#include <optional>
#include <string>

#include "lsp/lookups/lookup_env.h"
#include "types/type.h"

namespace phpq::lsp::hover {

// Arrays nest at most this deep before they print as the long-array word.
inline constexpr int kMaxPrintedArrayDepth = 6;
// Longer array texts print as the long-array word.
inline constexpr size_t kMaxPrintedArrayBytes = 120;

std::string PrintableType(const types::Type& type);
// How deeply arrays nest in the type; the walk stops below depth 7, deep
// enough to tell a seven-deep array from a printable one.
int TypeNestingDepth(const types::Type& type, int depth);
// No type, or one that prints as nothing, "mixed" or "unknown".
bool IsMixedOrUnknown(const types::Type& type);

// The class-like a type names: a class type, the first member of a union
// that names one, the inner type of a nullable. self, static, parent and
// object name none.
lookups::SymbolPtr ClassOfType(const lookups::LookupEnv& env, const lookups::Project* project,
                               const types::Type& type);

// The class's declaration (or the printed type without a class-like) in a
// fenced block, then the class's deprecation note and doc text.
std::string TypeHoverText(const lookups::LookupEnv& env, const lookups::Project* project,
                          const types::Type& type, const lookups::SymbolPtr& symbol);

// The type of the narrowest typed expression holding the offset (the later
// of equal ones), in the document's own type graph; none without one.
std::optional<std::string> TypeAtPositionMarkdown(const lookups::Document& doc, int64_t offset);

}  // namespace phpq::lsp::hover
