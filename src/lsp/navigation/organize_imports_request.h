#pragma once

// Organize imports of one document: the import organiser's edits for a
// document that parses cleanly, as a workspace change of that document.

#include <string>

#include "lsp/lookups/lookup_env.h"
#include "lsp/records.h"
#include "symbols/organize_imports.h"
#include "symbols/symbol_index.h"

namespace phpq::lsp::navigation {

// The organiser's view of one project's index and of PHP's own classes
// (`builtins`, may be null): a built-in class of the name is the class an
// unqualified name of the global namespace already means.
class IndexImportCandidates final : public symbols::ImportCandidateLookup {
 public:
  explicit IndexImportCandidates(const symbols::SymbolIndex& index,
                                 const symbols::SymbolIndex* builtins = nullptr)
      : index_(index), builtins_(builtins) {}
  symbols::SymbolPtr Lookup(std::string_view fqcn) const override;
  std::vector<symbols::SymbolPtr> ShortNameCandidates(std::string_view short_name) const override;

 private:
  const symbols::SymbolIndex& index_;
  const symbols::SymbolIndex* builtins_;
};

// The edits under the URI of the local path; empty (`{}` once marshalled)
// when the request was stopped, the document has no project, cannot be
// read, has syntax errors or nothing to change.
WorkspaceEdit OrganizeDocumentImports(const lookups::LookupEnv& env, const std::string& path);

}  // namespace phpq::lsp::navigation
