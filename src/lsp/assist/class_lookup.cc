/*
 * Finds the class-like symbol for a name. Callbacks supply the candidates and PickClassLike
 * chooses among them; FindClassLikeInFile also searches one file's own symbols when that yields
 * nothing. A missing lookup callback or an empty name gives null.
 */
#include "lsp/assist/class_lookup.h"

#include "base/utf8.h"
#include "symbols/symbol_kind.h"

namespace phpq::lsp::assist {

symbols::SymbolPtr PickClassLike(const symbols::SymbolList& candidates) {
  symbols::SymbolPtr alias;
  // A class-like symbol wins even behind an alias: for [alias, class] the class is returned. The
  // first alias is the answer only when the whole list holds no class-like symbol.
  for (const symbols::SymbolPtr& symbol : candidates) {
    if (!symbol) continue;
    if (symbols::IsClassLike(symbol->kind)) return symbol;
    if (!alias && symbol->kind == symbols::SymbolKind::kClassAlias) alias = symbol;
  }
  return alias;
}

symbols::SymbolPtr FindClassLike(const CandidateLookup& lookup, std::string_view name) {
  if (!lookup || name.empty()) return nullptr;
  symbols::SymbolListPool& pool = symbols::LargeSymbolLists();
  std::unique_ptr<symbols::SymbolList> list = pool.Get();
  // Gives the borrowed list back to the pool on every way out, an exception from lookup included;
  // the result is built before this runs.
  struct Return {
    symbols::SymbolListPool& pool;
    std::unique_ptr<symbols::SymbolList>& list;
    ~Return() { pool.Put(std::move(list)); }
  } give_back{pool, list};
  lookup(name, list.get());
  return PickClassLike(*list);
}

symbols::SymbolPtr FindClassLikeInIndex(const SymbolSource& lookup_all, std::string_view name) {
  if (!lookup_all || name.empty()) return nullptr;
  return PickClassLike(lookup_all(name));
}

symbols::SymbolPtr FindClassLikeInFile(const CandidateLookup& lookup,
                                       const SymbolSource& file_symbols, std::string_view name,
                                       std::string_view file) {
  if (!lookup || name.empty()) return nullptr;
  if (symbols::SymbolPtr found = FindClassLike(lookup, name)) return found;
  if (file.empty() || !file_symbols) return nullptr;
  // Here the first match in file order wins, alias or not, and names are compared without regard
  // to case.
  for (const symbols::SymbolPtr& symbol : file_symbols(file)) {
    if (!symbol) continue;
    const bool wanted =
        symbols::IsClassLike(symbol->kind) || symbol->kind == symbols::SymbolKind::kClassAlias;
    if (wanted && base::EqualFold(symbol->fqcn, name)) return symbol;
  }
  return nullptr;
}

}  // namespace phpq::lsp::assist
