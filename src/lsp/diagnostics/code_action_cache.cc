/*
 * Keeps finished code-action analyses in one process-wide cache, so that later requests for the
 * same document version can read them back instead of computing them again.
 */
#include "lsp/diagnostics/code_action_cache.h"

#include <utility>

namespace phpq::lsp::diagnostics {
namespace {

VersionedCache<CodeActionAnalysis>& CodeActionAnalyses() {
  // Allocated on first use and never deleted, so no static destructor can pull it away from a
  // request still running at exit.
  static auto* cache = new VersionedCache<CodeActionAnalysis>(
      CachePolicy{.drop_on_close = true, .drop_on_reanalysis = true});
  return *cache;
}

}  // namespace

CacheLookup<std::shared_ptr<const CodeActionAnalysis>> GetCodeActionAnalysis(
    const DocumentStore& documents, std::string_view key, uint64_t version) {
  CacheLookup<std::shared_ptr<const CodeActionAnalysis>> out;
  out.version = version;
  out.value = CodeActionAnalyses().Get(documents, key, version);
  out.hit = out.value != nullptr;
  return out;
}

void PutCodeActionAnalysis(const DocumentStore& documents, std::string_view key, uint64_t version,
                           std::shared_ptr<const CodeActionAnalysis> analysis) {
  CodeActionAnalyses().Put(documents, key, {version, std::move(analysis)});
}

}  // namespace phpq::lsp::diagnostics
