#pragma once

// What a click on a code lens lists: the declaration's place and exactly
// the places its lens counted (the uses of the lens's kind, the parents or
// interfaces it names, the method it overrides, the methods overriding it).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/lookups/lookup_env.h"
#include "lsp/records.h"
#include "symbols/ref_edge.h"
#include "symbols/symbol_kind.h"

namespace phpq::lsp::navigation {

// Whether a click on a lens of `badge` over a declaration of `kind` lists
// an edge of `ref`.
bool BadgeMatchesEdge(symbols::SymbolKind kind, std::string_view badge, symbols::RefKind ref);

// The declaration of `fqcn` in `project`, one in the file `path` (not
// doc-declared) preferred.
lookups::SymbolPtr FindLensSymbol(const lookups::Project* project, std::string_view fqcn,
                                  const std::string& path);

struct LensCollection {
  lookups::SymbolPtr declaration;  // null when no project declares the name
  std::vector<Location> locations;
  int64_t count = 0;  // the references listed
};

// The places a lens of `badge` over `fqcn` counts; `path` is the
// document's (may be empty).
LensCollection CollectLensReferences(const lookups::LookupEnv& env, const std::string& path,
                                     std::string_view fqcn, std::string_view badge);

// The answer to a lens click.
struct LensReferences {
  std::string uri;
  Position position;
  std::vector<Location> locations;
};
LensReferences LensReferencesFor(const lookups::LookupEnv& env, const std::string& uri,
                                 std::string_view fqcn, std::string_view badge);
// {"uri":U,"position":P,"locations":[...]}.
std::string LensReferencesJson(const LensReferences& answer);

}  // namespace phpq::lsp::navigation
