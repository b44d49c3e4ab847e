#pragma once

// "textDocument/semanticTokens/full": the doc-comment and comment-marker
// tokens of a document, answered from this module's cache of the document's
// current version, else computed (and kept when the version did not move
// meanwhile).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/document_store.h"
#include "lsp/projects/projects.h"
#include "lsp/server.h"

namespace phpq::lsp::session {

inline constexpr std::string_view kSemanticTokensFullMethod = "textDocument/semanticTokens/full";
inline constexpr std::string_view kSemanticTokensRefreshMethod = "workspace/semanticTokens/refresh";

// The lexer level of a document's project (0 without one).
using PHPVersionOf = std::function<int(const std::string& path)>;

// The cached tokens of the document's current version (the key the store
// names for the URI); a store only lands while its version is current.
// Dropped when the document closes.
CacheLookup<std::shared_ptr<const std::vector<uint32_t>>> GetSemanticTokens(
    const DocumentStore& documents, std::string_view uri);
void PutSemanticTokens(const DocumentStore& documents, std::string_view uri, uint64_t version,
                       std::vector<uint32_t> data);

// The encoded tokens of the document: the cached ones of its current
// version, else computed from its text (none when it cannot be read); the
// version is read before the text, so an answer of an older text is never
// kept under a newer version.
std::vector<uint32_t> SemanticTokensOf(DocumentStore& documents, std::string_view uri,
                                       const PHPVersionOf& php_version_of);

// Computes the tokens of `text`, the document's text at `version`, and
// keeps them while that version is current. Sends nothing.
void RefreshSemanticTokens(DocumentStore& documents, std::string_view uri, uint64_t version,
                           std::string_view text, int php_version);

// {"data":[...]}.
std::string SemanticTokensJson(const std::vector<uint32_t>& data);

// Before Serve.
void RegisterSemanticTokensHandlers(Server& server, projects::Projects& projects);

}  // namespace phpq::lsp::session
