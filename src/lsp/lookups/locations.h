#pragma once

// Declarations as protocol locations, the kind of name expected at a
// cursor, members of a class under PHP's visibility rules, and the
// relevance score of a symbol for a typed query.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/position.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/records.h"

namespace phpq::lsp::lookups {

// Reads a file's text; null when it cannot be read.
using TextReader = std::function<Text(std::string_view path)>;

// The span of a position (lines from 1) as a protocol range; an empty or
// inverted span becomes one character at its start; none gives 0:0-0:0.
Location PositionRange(std::string_view path, std::string_view text,
                       const std::optional<base::Position>& position);
// The declared name's range on its line, else PositionRange.
Location NameLocation(std::string_view text, const symbols::Symbol& symbol);
Location SymbolLocationWith(const symbols::Symbol& symbol, const TextReader& reader);
// One location per identity, in list order; each file read once.
std::vector<Location> SymbolLocations(const SymbolList& symbols, const TextReader& reader);

// 1 a class name is expected, 2 a function import, 3 a constant import,
// 0 anything.
int ImportContextAt(std::string_view text, int64_t offset);

bool ClassExtends(const Project& project, std::string_view ancestor, std::string_view class_name);
bool UsesTrait(const Project& project, std::string_view class_name, std::string_view trait);
bool MemberAccessible(const Project& project, std::string_view context_class,
                      const symbols::Symbol& member);
SymbolList FilterMembersForAccess(const SymbolList& members, bool static_access,
                                  std::string_view context_class, const Project& project);
// The members of a class, its traits, parents and interfaces (a class
// alias: its target's), each member key once.
SymbolList ProjectMembers(const Project& project, std::string_view class_name);

int CompletionScore(const symbols::Symbol& symbol, std::string_view query,
                    std::string_view current_file, bool static_context);

}  // namespace phpq::lsp::lookups
