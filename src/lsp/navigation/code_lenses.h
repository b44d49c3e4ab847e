#pragma once

// Code lenses above a document's declarations: counts of their uses,
// subclasses, implementations and overriders, and what a class extends or
// implements and which method a method overrides. Every lens runs the
// command that lists what it counts. Lists are kept per document version
// in this module's code-lens cache.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lsp/document_store.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/projects/projects.h"
#include "lsp/records.h"

namespace phpq::lsp::navigation {

// The lens kinds, as the lenses and their clicks carry them.
inline constexpr std::string_view kBadgeUsages = "usages";
inline constexpr std::string_view kBadgeSubclasses = "subclasses";
inline constexpr std::string_view kBadgeImplementations = "implementations";
inline constexpr std::string_view kBadgeUses = "uses";
inline constexpr std::string_view kBadgeExtendsClass = "extends_class";
inline constexpr std::string_view kBadgeImplementsIfaces = "implements_ifaces";
inline constexpr std::string_view kBadgeOverrides = "overrides";
inline constexpr std::string_view kBadgeOverrideCount = "overridecount";
inline constexpr std::string_view kBadgeImplementationCount = "implementationcount";
// The lens above each test; the editor runs the test its argument names
// ({"uri", "id"}, the id the test view knows it by).
inline constexpr std::string_view kRunTestTitle = "Run test";
inline constexpr std::string_view kRunTestCommand = "phpQuenrix.runTest";

// The part of a qualified name after its last backslash, outer backslashes
// dropped first (a name of backslashes alone is returned as it is).
std::string_view LensShortName(std::string_view name);

// Looks a full name up: across the document's search scope when it has
// more than one project, else in its project.
using SymbolFinder = std::function<lookups::SymbolPtr(std::string_view)>;
SymbolFinder LensSymbolFinder(const lookups::LookupEnv& env, const lookups::ProjectPtr& project,
                              const std::string& path);

// The method that `method_fqcn` overrides or implements: the index's
// answer, else a depth-first search of its owner's parents, interfaces and
// traits for a same-named method that is neither private nor doc-declared.
lookups::SymbolPtr OverriddenMethod(lookups::Project* project, const SymbolFinder& finder,
                                    std::string_view method_fqcn);

// Whether a file counts for `project_key` (the canonical root): the file's
// owner is the first project containing it, remembered per file for one
// build or request.
class FileOwnership {
 public:
  explicit FileOwnership(const projects::Projects* projects) : projects_(projects) {}
  bool Belongs(std::string_view file, std::string_view project_key);

 private:
  const projects::Projects* projects_;
  std::unordered_map<std::string, std::string> owners_;
};

struct LensBuild {
  std::vector<CodeLens> lenses;
  uint64_t version = 0;  // the document's version when the build began
};

// One "Run test" lens above each test the parsed file declares.
std::vector<CodeLens> TestLenses(projects::Project& project, const std::string& path,
                                 const std::string& uri, const ast::Node* root);

// The lenses of the document at `path`, after its declarations' lenses
// those of its tests; `uri` as the editor names it.
LensBuild BuildDocumentLenses(const lookups::LookupEnv& env, const lookups::ProjectPtr& project,
                              const std::string& path, const std::string& uri);

// Builds the lenses and stores them under the version the build began
// with (the document notifications call it ahead of the request).
void PrecomputeCodeLenses(const lookups::LookupEnv& env, DocumentStore& documents,
                          const lookups::ProjectPtr& project, const std::string& path,
                          const std::string& uri);

// The stale lens rule accepts lenses that run this command.
inline constexpr std::string_view kShowCodeLensReferencesCommand =
    "phpQuenrix.showCodeLensReferences";

// The cached lenses of the document (by URI). Of the current version; or,
// while an edit is pending, of an older one when every lens is a whole-line
// anchor without a command of its own (or the references command) and the
// line count is unchanged. GetAny: of whatever version. A store only lands
// while its version is current, and while an edit is pending never replaces
// a longer list. Dropped on close; DocumentStore::PruneResultCaches keeps
// only the named and the pending documents.
CacheLookup<std::vector<CodeLens>> GetCodeLenses(const DocumentStore& documents,
                                                 std::string_view uri);
CacheLookup<std::vector<CodeLens>> GetAnyCodeLenses(const DocumentStore& documents,
                                                    std::string_view uri);
void PutCodeLenses(const DocumentStore& documents, std::string_view uri, uint64_t version,
                   std::vector<CodeLens> lenses);

struct CodeLensAnswer {
  std::vector<CodeLens> lenses;
  bool cancelled = false;
};

// The answer to "textDocument/codeLens": the cached list of the current
// version, else one built once the project's references are in (waiting at
// most 5 s for each wait) and stored. No project: an empty list.
CodeLensAnswer DocumentCodeLenses(const lookups::LookupEnv& env, DocumentStore& documents,
                                  const std::string& uri);

}  // namespace phpq::lsp::navigation
