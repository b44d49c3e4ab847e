#pragma once

// What a document's edit may change for the other documents, taken before
// and after it is indexed again: its declarations (the digest of their
// signatures), the global variables it writes, and a fingerprint of its
// outgoing references. And the guard that keeps the declarations of a file
// whose new text has syntax errors. And the last declarations digest of each
// open document, to tell when its code lenses need building again.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/parse_error.h"
#include "lsp/document_store.h"
#include "parsecache/parse_text.h"
#include "symbols/ref_edge.h"
#include "symbols/symbol.h"

namespace phpq::lsp::projects {

// One declaration's signature: the fields that other files can see, lists
// of names sorted; empty for none and for a use statement.
std::string SymbolSignature(const symbols::Symbol* symbol);
// The sorted signatures, one a line; the order of the symbols does not
// count.
std::string DeclarationsDigest(const std::vector<symbols::SymbolPtr>& symbols);
// The distinct global variables written, sorted, comma-separated.
std::string GlobalWriteNames(const std::vector<symbols::RefEdge>& references);
// A 64-bit FNV-1a hash of the references (but those to global variables)
// by kind, lower-cased target and start; 0 when none counts.
uint64_t ReferenceFingerprint(const std::vector<symbols::RefEdge>& references);

// Whether the digest differs from the one last kept for the open document
// (by its key), which it then replaces; an empty digest never counts. The
// kept digests go when the document closes.
bool DeclarationsChanged(const DocumentStore& documents, std::string_view key,
                         std::string_view digest);

// Whether indexing a parse with syntax errors would remove a declaration
// the index holds for the file (by lower-cased name).
bool WouldDropDeclarations(std::string_view path, const parsecache::ParsedFile& parsed,
                           const std::vector<symbols::SymbolPtr>& indexed);

}  // namespace phpq::lsp::projects
