/*
 * Computes a document's semantic tokens, caches them by version and answers the full-tokens
 * request. SemanticTokensOf tries the cache, and on a miss reads the text, encodes it as a
 * template or as PHP and offers the result to PutSemanticTokens. RefreshSemanticTokens fills the
 * same process-wide cache for a caller that already holds the text and its version.
 */
#include "lsp/session/semantic_tokens_handlers.h"

#include "lsp/assist/semantic_tokens.h"
#include "lsp/document_paths.h"
#include "lsp/formatting/template_documents.h"
#include "lsp/marshal.h"
#include "lsp/params.h"
#include "lsp/rpc_conn.h"
#include "lsp/versioned_cache.h"
#include "workspace/workspace.h"

namespace phpq::lsp::session {
namespace {

// Created on first use and deliberately never deleted, so no destructor can run at exit while
// another thread still uses the cache.
VersionedCache<std::vector<uint32_t>>& SemanticTokensCache() {
  static auto* cache =
      new VersionedCache<std::vector<uint32_t>>(CachePolicy{.drop_on_close = true});
  return *cache;
}

}  // namespace

CacheLookup<std::shared_ptr<const std::vector<uint32_t>>> GetSemanticTokens(
    const DocumentStore& documents, std::string_view uri) {
  CacheLookup<std::shared_ptr<const std::vector<uint32_t>>> out;
  const std::string key = documents.ResultKey(uri);
  if (key.empty()) return out;
  // The version is handed out on a miss too, because SemanticTokensOf passes it back when it
  // stores what it computed.
  out.version = documents.VersionOf(key);
  out.value = SemanticTokensCache().Get(documents, key, out.version);
  out.hit = out.value != nullptr;
  return out;
}

void PutSemanticTokens(const DocumentStore& documents, std::string_view uri, uint64_t version,
                       std::vector<uint32_t> data) {
  const std::string key = documents.ResultKey(uri);
  // Tokens computed for version 7 are dropped if the document has since moved to version 8.
  if (key.empty() || version != documents.VersionOf(key)) return;
  SemanticTokensCache().Put(
      documents, key, {version, std::make_shared<const std::vector<uint32_t>>(std::move(data))});
}

std::vector<uint32_t> SemanticTokensOf(DocumentStore& documents, std::string_view uri,
                                       const PHPVersionOf& php_version_of) {
  const auto cached = GetSemanticTokens(documents, uri);
  if (cached.hit && cached.value) return *cached.value;
  const std::string path = UriToPath(uri);
  if (path.empty()) return {};
  auto text = documents.ReadDocumentText(path);
  // An unreadable document gives an empty list that is not cached, so the next request tries
  // again.
  if (!text || !*text) return {};
  std::vector<uint32_t> data;
  if (formatting::IsTemplateDocument(documents.LanguageIdOf(path), path)) {
    data = formatting::EncodeTemplateSemanticTokens(**text);
  } else {
    // A missing callback counts as level 0, the same as a document without a project.
    const int php_version = php_version_of ? php_version_of(path) : 0;
    data = assist::ComputePHPSemanticTokens(**text, php_version);
  }
  PutSemanticTokens(documents, uri, cached.version, data);
  return data;
}

// Goes straight to the PHP encoder without the template check of SemanticTokensOf, so the text
// must be PHP.
void RefreshSemanticTokens(DocumentStore& documents, std::string_view uri, uint64_t version,
                           std::string_view text, int php_version) {
  PutSemanticTokens(documents, uri, version, assist::ComputePHPSemanticTokens(text, php_version));
}

std::string SemanticTokensJson(const std::vector<uint32_t>& data) {
  std::string out = R"({"data":[)";
  // Three characters per number is only an estimate: five numbers reserve 9 + 15 + 2 = 26, and
  // longer numbers simply make the string grow.
  out.reserve(out.size() + data.size() * 3 + 2);
  for (size_t i = 0; i < data.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(data[i]);
  }
  out += "]}";
  return out;
}

void RegisterSemanticTokensHandlers(Server& server, projects::Projects& projects) {
  server.SetHandler(std::string(kSemanticTokensFullMethod),
                    [&projects](Server& s, const RequestContext&, const Message& message) {
                      DocumentParams params;
                      if (auto err = DecodeParams(&message, &params)) {
                        (void)s.conn().SendError(message.id, kInvalidParams, err->message);
                        return;
                      }
                      // Passed as a function so that the project is looked up only when PHP tokens
                      // must be computed, not on a cache hit.
                      const PHPVersionOf version_of = [&projects](const std::string& path) {
                        const projects::ProjectPtr project = projects.ProjectFor(path);
                        return project ? project->LexerPHPVersion() : 0;
                      };
                      const std::vector<uint32_t> data =
                          SemanticTokensOf(s.documents(), params.text_document.uri, version_of);
                      (void)s.conn().SendResultJson(message.id, SemanticTokensJson(data));
                    });
}

}  // namespace phpq::lsp::session
