/*
 * Supplies a request with its parse tree, file text and built-in declarations, reusing what the
 * project and the document store already hold.
 */
#include "lsp/lookups/lookup_env.h"

#include <fstream>
#include <sstream>

namespace phpq::lsp::lookups {

parsecache::ParsedFilePtr ParseDocument(Project* project, const std::string& path,
                                        std::string_view text) {
  parsecache::ParseOptions options;
  if (project != nullptr) {
    options.version = project->LexerPHPVersion();
    auto cached = project->FileCache().GetParse(path, options.version);
    // The cache is keyed by path and PHP version, so its entry may come from an earlier state of
    // the file; comparing the bytes keeps offsets and tree in agreement.
    if (cached && *cached && (*cached)->text && *(*cached)->text == text) return *cached;
  }
  return parsecache::ParseText(std::string(text), options);
}

const parsecache::ParsedFilePtr& Document::parsed() const {
  // The flag is set before parsing, so a null result is not tried again. The members are filled
  // without a lock, so threads must not share a Document.
  if (!tried_) {
    tried_ = true;
    parsed_ = ParseDocument(project_.get(), path_, text_);
  }
  return parsed_;
}

Text ReadDocumentText(const LookupEnv& env, std::string_view path) {
  // With a store its answer is final: a failed read gives null and the disk is not tried here.
  if (env.documents != nullptr) {
    auto read = env.documents->ReadDocumentText(path);
    return read ? *read : nullptr;
  }
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) return nullptr;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::make_shared<const std::string>(bytes.str());
}

std::shared_ptr<symbols::SymbolIndex> BuiltinIndex(const LookupEnv& env, const Project* project) {
  if (project == nullptr || env.projects == nullptr) return nullptr;
  return env.projects->project_settings().BuiltinsFor(project->PHPVersion());
}

}  // namespace phpq::lsp::lookups
