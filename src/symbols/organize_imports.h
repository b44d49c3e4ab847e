#pragma once

// Rewrites each block of use statements to exactly the imports its code
// needs, sorted; names several declarations could satisfy become choices.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "symbols/import_statements.h"
#include "symbols/symbol.h"

namespace phpq::symbols {

// What organizing needs of the symbol index.
class ImportCandidateLookup {
 public:
  virtual ~ImportCandidateLookup() = default;
  // The symbol filed under the full name, or null.
  virtual SymbolPtr Lookup(std::string_view fqcn) const = 0;
  // The top-level symbols of that short name (any case), sorted by fqcn.
  virtual std::vector<SymbolPtr> ShortNameCandidates(std::string_view short_name) const = 0;
};

struct ImportChoice {
  std::string name;  // as written
  std::vector<SymbolPtr> candidates;
};

struct OrganizeResult {
  std::vector<LineEdit> edits;  // at most one per namespace section
  std::vector<ImportChoice> choices;
};

// One block per namespace section (a braced body, or the statements of an
// unbraced namespace up to the next): its imports that any name of the
// section uses, plus one for each unqualified class name no import covers
// that exactly one class-like of another namespace declares.
OrganizeResult OrganizeImports(std::string_view text, const ast::Node* root,
                               const ImportCandidateLookup* index);

}  // namespace phpq::symbols
