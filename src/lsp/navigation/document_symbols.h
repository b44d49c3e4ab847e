#pragma once

// The outline of one PHP file: namespaces holding their class-likes and
// grouped free symbols; class-likes holding the traits they use, their
// members grouped by kind and the magic methods of their doc comment. An
// outline is kept per document version; while syntax errors hide
// declarations the last good one answers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/document_store.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/records.h"
#include "symbols/symbol.h"

namespace phpq::lsp::navigation {

// The top-level records of a file's declarations, in the collector's order.
std::vector<DocumentSymbol> BuildDocumentSymbols(const std::vector<symbols::SymbolPtr>& symbols);

// One record: lines of the declaration, name (methods and functions with
// "()"), detail and kind.
DocumentSymbol DocumentSymbolOf(const symbols::Symbol& symbol,
                                std::vector<DocumentSymbol> children = {});
// "case", the visibility word with static and return type, ...; empty for
// kinds without one.
std::string SymbolDetail(const symbols::Symbol& symbol);
// The protocol's symbol kind number.
int64_t DocumentSymbolKind(symbols::SymbolKind kind);

// The cached outline of the document's current version, or the last one
// stored for any version; kept when the document closes. A store only lands
// while its version is current.
CacheLookup<std::vector<DocumentSymbol>> GetDocumentSymbols(const DocumentStore& documents,
                                                            std::string_view uri);
CacheLookup<std::vector<DocumentSymbol>> GetAnyDocumentSymbols(const DocumentStore& documents,
                                                               std::string_view uri);
void PutDocumentSymbols(const DocumentStore& documents, std::string_view uri, uint64_t version,
                        std::vector<DocumentSymbol> symbols);

struct DocumentSymbolsAnswer {
  std::vector<DocumentSymbol> symbols;
  bool cache_hit = false;  // the stored outline of the current version
  bool fallback = false;   // the last stored outline of an older version
};

// The outline of the document `uri` names: from the cache of the
// current version, else built from a parse through the project's cache and
// stored under the version read before parsing; the last stored outline
// (else nothing) when the file cannot be read, its parse lost declarations
// the index holds, or the outline is empty.
DocumentSymbolsAnswer DocumentSymbolsOf(const lookups::LookupEnv& env, DocumentStore& documents,
                                        const std::string& uri);

}  // namespace phpq::lsp::navigation
