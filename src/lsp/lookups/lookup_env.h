#pragma once

// What the shared lookups of the language server read: the server's
// projects, the open documents and the request's stop token; the document a
// request is about with its one parse; and the scratch lists they fill,
// leased from the symbols' list pool.

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "lsp/document_store.h"
#include "lsp/projects/projects.h"
#include "parsecache/parse_text.h"
#include "symbols/pools.h"
#include "symbols/symbol_index.h"

namespace phpq::lsp::lookups {

using projects::Project;
using projects::ProjectPtr;
using symbols::SymbolList;
using symbols::SymbolPtr;

struct LookupEnv {
  projects::Projects* projects = nullptr;  // null: this project alone
  const DocumentStore* documents = nullptr;
  std::stop_token stop;
};

// A list of the small-list pool on loan, given back (emptied) on every way
// out of the scope.
class SymbolListLease {
 public:
  SymbolListLease() : list_(symbols::SmallSymbolLists().Get()) {}
  ~SymbolListLease() {
    if (list_) symbols::SmallSymbolLists().Put(std::move(list_));
  }
  SymbolListLease(const SymbolListLease&) = delete;
  SymbolListLease& operator=(const SymbolListLease&) = delete;
  SymbolList& operator*() { return *list_; }
  SymbolList* operator->() { return list_.get(); }

 private:
  std::unique_ptr<SymbolList> list_;
};

// One document of a request: its project, path and text, and its tree,
// parsed once per text (the project's parse cache serves it when it holds
// this very text).
class Document {
 public:
  Document(const LookupEnv& env, ProjectPtr project, std::string path, std::string_view text)
      : env_(env), project_(std::move(project)), path_(std::move(path)), text_(text) {}

  const LookupEnv& env() const { return env_; }
  const ProjectPtr& project() const { return project_; }
  const std::string& path() const { return path_; }
  std::string_view text() const { return text_; }
  // Never null once a text is given; an empty tree for a text that does not
  // parse at all.
  const parsecache::ParsedFilePtr& parsed() const;
  const ast::Node* root() const { return parsed() ? parsed()->root : nullptr; }

 private:
  const LookupEnv& env_;
  ProjectPtr project_;
  std::string path_;
  std::string_view text_;
  mutable parsecache::ParsedFilePtr parsed_;
  mutable bool tried_ = false;
};

// The parse of `text` for `path`: the cache's when it holds these bytes.
parsecache::ParsedFilePtr ParseDocument(Project* project, const std::string& path,
                                        std::string_view text);

// The open text, else the file's bytes; null when neither can be read.
Text ReadDocumentText(const LookupEnv& env, std::string_view path);

// The built-in declarations of the project's PHP version; null without.
std::shared_ptr<symbols::SymbolIndex> BuiltinIndex(const LookupEnv& env, const Project* project);

}  // namespace phpq::lsp::lookups
