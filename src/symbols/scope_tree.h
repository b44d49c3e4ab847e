#pragma once

// The tree of lexical scopes of one PHP file: which scope holds an offset,
// and what a short name means there.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "base/position.h"
#include "containers/key_text.h"
#include "symbols/scope_table.h"
#include "symbols/symbol.h"

namespace phpq::symbols {

// The numbers are stored in cache files.
enum class ScopeKind : uint8_t {
  kFile = 1,
  kNamespace = 2,
  kClass = 3,
  kInterface = 4,
  kTrait = 5,
  kEnum = 6,
  kFunction = 7,
  kMethod = 8,
  kClosure = 9,
};

// "file", "namespace", "class", ...; "unknown" for a value outside the enum.
std::string_view String(ScopeKind kind);

// The name of closure and arrow-function scopes.
inline constexpr std::string_view kClosureScopeName = "closure";

struct Scope {
  ScopeKind kind = ScopeKind::kFile;
  // Interned: trees live as long as the workspace, and a file's scope
  // names are mostly its declarations' own.
  containers::KeyText name;
  // May begin with a backslash when adopted from a declaration.
  containers::KeyText fqcn;
  std::optional<base::Position> pos;  // none for the root
  Scope* parent = nullptr;            // none only for the root
  std::vector<Scope*> children;       // in the order the walk met them
  // Lower-cased name -> the declaration or synthesized "use" symbol.
  ScopeTable<SymbolPtr> symbols;
  // Lower-cased alias -> imported class name; File and Namespace scopes only.
  ScopeTable<containers::KeyText> imports;
  int32_t depth = 0;

  // What the name means here: the nearest scope's symbol, else its class
  // import as a new "use" symbol carrying the name as asked. Writes nothing.
  SymbolPtr Resolve(std::string_view name) const;
  // Files the symbol under its lower-cased name; nothing for an empty name.
  void AddSymbol(SymbolPtr symbol);
};

// Owns its scopes; read-only once published as std::shared_ptr<const
// ScopeTree>, so any number of threads may ask it at once.
class ScopeTree {
 public:
  // A tree holding a new File root alone.
  explicit ScopeTree(std::string path);
  // Takes scopes whose parent, children and depth links are already set;
  // the first one is the root. An empty list gives a new root alone.
  ScopeTree(std::string path, std::vector<std::unique_ptr<Scope>> nodes);

  const std::string& path() const { return path_; }
  const Scope* root() const { return root_; }
  // Every scope, the root included, in the order SortNodes leaves.
  std::span<const std::unique_ptr<Scope>> nodes() const { return nodes_; }

  // The innermost scope whose range holds the offset (both ends inclusive);
  // the root when none does. Allocates nothing.
  const Scope* ScopeAt(int64_t offset) const;
  // Files the file's declarations into their scopes and its class imports
  // into the enclosing File or Namespace scope.
  void AttachSymbols(std::span<const SymbolPtr> symbols);
  // Sorts the scopes by position and rebuilds the import symbols.
  void SortNodes();

 private:
  friend class ScopeTreeBuilder;
  // AttachSymbols; without `file_declarations` only the names scopes adopt
  // and the imports, as a pass whose symbol maps are rebuilt anyway.
  void AttachSymbols(std::span<const SymbolPtr> symbols, bool file_declarations);
  // SortNodes without rebuilding the import symbols.
  void SortByPosition();
  // A scope with a position and its place in nodes_.
  struct OrderedScope {
    Scope* scope;
    uint32_t order;
  };
  // The scopes with a position, by start, then by their place in nodes_.
  void ScopesByStart(std::vector<OrderedScope>& starts) const;
  // ScopeAt over ScopesByStart, without reading every scope: the entry of
  // `starts` it picks, starts.size() for the root.
  size_t ScopeAt(std::span<const OrderedScope> starts, int64_t offset) const;
  void RebuildImportSymbols();
  // Whether every scope's symbols are those RebuildImportSymbols would make
  // from its imports, and nothing else.
  bool HoldsImportSymbolsOnly() const;

  std::string path_;
  Scope* root_ = nullptr;
  std::vector<std::unique_ptr<Scope>> nodes_;
};

using ScopeTreePtr = std::shared_ptr<const ScopeTree>;

// The tree of a file as the index pass builds it, with the file's own
// declarations attached. A null root gives a root alone.
std::unique_ptr<ScopeTree> BuildScopeTree(std::string path, const ast::Node* root,
                                          std::span<const SymbolPtr> symbols);

// A tree from a flat list whose links the caller restored (the cache
// loader); the list is sorted.
std::unique_ptr<ScopeTree> ScopeTreeFromNodes(std::string path,
                                              std::vector<std::unique_ptr<Scope>> nodes);

// Whether a "use" symbol imports a class-like (not a function or constant):
// only those enter a scope's imports, as PHP keeps three import tables.
bool IsClassImport(const Symbol& use);

}  // namespace phpq::symbols
