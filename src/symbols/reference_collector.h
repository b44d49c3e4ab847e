#pragma once

// The reference-edge collector: every place where a file names a
// class-like, function, constant, static member, a property the class
// initialises, or a global variable, as RefEdges.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "symbols/ref_edge.h"

namespace phpq::symbols {

class SymbolIndex;

// Whether a variable used inside a function body is the global of that
// name (a `global` statement brought it in). Type inference supplies it.
class GlobalStatementChecker {
 public:
  virtual ~GlobalStatementChecker() = default;
  // `name` without "$"; `offset` is the variable's start offset.
  virtual bool DefinitionIsGlobalStatement(std::string_view name, int64_t offset) const = 0;
};

// The edges of the tree below `root`, in walk order. `index` (may be null)
// resolves unqualified function and constant names; the first checker, if
// any, decides about variables inside function bodies.
std::vector<RefEdge> CollectReferences(std::string_view file, const ast::Node* root,
                                       const SymbolIndex* index,
                                       const std::vector<const GlobalStatementChecker*>& checkers);

// A class name written in the file, resolved against the file's top-level
// imports, or against those in force at a byte offset.
std::string ResolveClassNameInFile(const ast::Node* root, const SymbolIndex* index,
                                   std::string_view name);
std::string ResolveClassNameAtOffset(const ast::Node* root, const SymbolIndex* index,
                                     std::string_view name, int64_t offset);

}  // namespace phpq::symbols
