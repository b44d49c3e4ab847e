#pragma once

// The class of a name: a real class-like declaration (class, interface,
// trait, enum) wins over a class alias, whatever order the source lists
// them in. The sources are callables, so a workspace, an index or a file's
// symbols can each answer.

#include <functional>
#include <string_view>

#include "symbols/pools.h"
#include "symbols/symbol.h"

namespace phpq::lsp::assist {

// Fills `out` with the candidates of a name (a workspace's
// LookupSymbolCandidates).
using CandidateLookup = std::function<void(std::string_view name, symbols::SymbolList* out)>;
// The candidates of a name (an index's LookupAll), or a file's symbols.
using SymbolSource = std::function<symbols::SymbolList(std::string_view)>;

// The first class-like candidate, else the first class alias, else null;
// null entries are skipped.
symbols::SymbolPtr PickClassLike(const symbols::SymbolList& candidates);

// Over a workspace; the candidate list comes from the process-wide pool and
// goes back on every way out.
symbols::SymbolPtr FindClassLike(const CandidateLookup& lookup, std::string_view name);
symbols::SymbolPtr FindClassLikeInIndex(const SymbolSource& lookup_all, std::string_view name);
// FindClassLike, else the first class-like or alias symbol of the file whose
// fully qualified name equals `name` without regard to case.
symbols::SymbolPtr FindClassLikeInFile(const CandidateLookup& lookup,
                                       const SymbolSource& file_symbols, std::string_view name,
                                       std::string_view file);

}  // namespace phpq::lsp::assist
