#pragma once

// Tree walks with a position filter and an early stop, class names resolved
// as written in a file, the class-like scope around an offset (with
// fall-backs for files whose index is stale), and the one class a type
// stands for.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ast/node.h"
#include "lsp/lookups/lookup_env.h"
#include "symbols/scope_tree.h"
#include "types/type.h"

namespace phpq::lsp::lookups {

// Lets a node (and its subtree) through; the position is null when the node
// has none.
using NodeFilter = std::function<bool(const ast::Position*)>;
// False ends the whole walk.
using NodeVisit = std::function<bool(const ast::Node*)>;

// Pre-order, children in field order. Returns false when `visit` ended the
// walk. A null root gives true. Trees deeper than the visitor's limit are
// walked down to the limit only.
bool WalkNodes(const ast::Node* root, const NodeFilter& filter, const NodeVisit& visit);
// The nodes without a position or whose span meets [start, end], both ends
// inclusive; nothing when end < start.
void WalkNodesAround(const ast::Node* root, int64_t start, int64_t end, const NodeVisit& visit);
// Every node, never ending early.
void WalkAllNodes(const ast::Node* root, const std::function<void(const ast::Node*)>& visit);

// The qualified name (no leading backslash) of a class name written in the
// file: fully qualified as it is, else the file's imports at the scope's
// start, else the scope's symbols and imports, else the namespace.
std::string ResolveClassNameInScope(const Project* project, const ast::Node* root,
                                    const symbols::Scope* scope, std::string_view name);
// The same with whether the name fell back to the global or namespaced
// guess: (name, flag).
std::pair<std::string, bool> ResolveClassNameMarked(const Project* project, const ast::Node* root,
                                                    const symbols::Scope* scope,
                                                    std::string_view name);
bool IsUnqualifiedUnimported(const symbols::Scope* scope, std::string_view name);

// The symbol when its global name (fqcn, else name) has no backslash and
// equals the word without regard to case.
SymbolPtr MatchGlobalShortName(const SymbolPtr& symbol, std::string_view word);

// The one class a type stands for; empty for self, static, parent, and for
// unions of different classes.
std::string ClassNameOfType(const types::Type& type);

// The innermost scope at the offset when a named class-like encloses it, in
// the project's scope tree, else in a fresh parse of `text`, else from the
// file's symbols; the project's innermost scope (possibly null) otherwise.
std::shared_ptr<const symbols::Scope> ClassScopeAt(const Project* project, const std::string& path,
                                                   std::string_view text, int64_t offset);
// A scope of its own made from the smallest class-like declaration of the
// file whose lines hold the offset's line; null when none.
std::shared_ptr<const symbols::Scope> ClassScopeFromSymbols(const Project* project,
                                                            const std::string& path,
                                                            std::string_view text, int64_t offset);

}  // namespace phpq::lsp::lookups
