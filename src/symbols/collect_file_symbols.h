#pragma once

// The declaration collector: every declaration of one parsed file as a
// Symbol, in walk order.

#include <string_view>
#include <vector>

#include "ast/node.h"
#include "symbols/decl_scope.h"

namespace phpq::symbols {

// The Symbols of the tree below `root`, not yet shared: the index computes
// their keys and shares them through Share. Each Symbol holds its own copy
// of its position, so the tree may be rewound as soon as this returns.
// Recovered trees of broken files are taken as they are.
FileSymbols CollectFileSymbols(std::string_view path, const ast::Node* root);

// CollectFileSymbols, each Symbol shared read-only, for callers that use the
// declarations without an index.
std::vector<SymbolPtr> CollectSharedFileSymbols(std::string_view path, const ast::Node* root);

}  // namespace phpq::symbols
