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

// An unqualified function or constant name inside a namespace, collected
// before every declaration is indexed: its edges name the namespace's
// function or constant (`qualified`), which stands unless the finished
// index settles the name on the global one.
struct DeferredName {
  std::string qualified;
  std::string global;
  bool constant = false;
  // The edges that carry the name, by their place in the file's edges.
  std::vector<uint32_t> edges;
};

// Whether the index settles such a name on the global one: it holds no
// function (or constant) of the qualified name and holds the global one.
bool SettlesGlobal(const SymbolIndex& index, std::string_view qualified, std::string_view global,
                   bool constant);

// The edges CollectReferences gives without an index and without checkers,
// their file left empty for the caller that files them under it, and the
// names among them that the finished index has to settle. Retargeted as
// SettleDeferred says, they are the edges CollectReferences gives with
// that index.
std::vector<RefEdge> CollectReferencesDeferred(const ast::Node* root,
                                               std::vector<DeferredName>& deferred);

// The edges whose names the index settles on the global one, in the order
// of `deferred`; the texts view the names.
std::vector<EdgeRetarget> SettleDeferred(const SymbolIndex& index,
                                         const std::vector<DeferredName>& deferred);

// A class name written in the file, resolved against the file's top-level
// imports, or against those in force at a byte offset.
std::string ResolveClassNameInFile(const ast::Node* root, const SymbolIndex* index,
                                   std::string_view name);
std::string ResolveClassNameAtOffset(const ast::Node* root, const SymbolIndex* index,
                                     std::string_view name, int64_t offset);

}  // namespace phpq::symbols
