#pragma once

// The declarations a name means at a place, gathered from the document's
// project, the built-ins, the other projects that contain the file and the
// open sub-projects, without duplicates, scored against the asking document
// and ranked in one total order: score, canonical path, start offset, kind
// name.

#include <cstdint>
#include <string>
#include <string_view>

#include "lsp/lookups/lookup_env.h"
#include "workspace/workspace.h"

namespace phpq::lsp::lookups {

// 1000 (0 for imports), 1500 (500) in the asking file, +200 when `keys`
// holds the candidate, +80 in the asking file's directory, +40 inside the
// project's root.
int CandidateScore(const Project* project, std::string_view file, const symbols::Symbol& candidate,
                   const workspace::VisibleKeySet* keys);

// De-duplicated by identity and sorted best first.
SymbolList RankCandidates(Project* project, const std::string& file, const SymbolList& candidates);
// The best candidate and those tied with it (scored without the key set),
// appended to `out`.
void PickBestCandidates(Project* project, const std::string& file, const SymbolList& candidates,
                        SymbolList& out);

// Every candidate of the name, appended to `out`.
void LookupAcrossProjects(const LookupEnv& env, const ProjectPtr& project, const std::string& file,
                          std::string_view name, SymbolList& out);
// The best candidates of the name, appended to `out`.
void LookupBestSymbols(const LookupEnv& env, const ProjectPtr& project, const std::string& file,
                       std::string_view name, SymbolList& out);
SymbolPtr LookupSymbolWithKey(const LookupEnv& env, const ProjectPtr& project,
                              const std::string& file, std::string_view name, std::string_view key);
// The best global declarations whose name, without namespace, is `name`.
void LookupGlobalByShortName(const LookupEnv& env, const ProjectPtr& project,
                             const std::string& file, std::string_view name, bool from_file,
                             SymbolList& out);

class Document;
// The functions a call at the offset names.
void FunctionCallTargets(const Document& doc, int64_t offset, SymbolList& out);
// The function name a call's name, as written (`foo`, `A\foo`, `\foo`) at
// `start`, stands for: its `use function` import, else for an unqualified
// name the namespace's function with `global_fallback` set (PHP tries the
// global one next), else the qualified name resolved in the file. Class
// imports and the scope's own symbols (a method of the same name) never
// apply. Empty when the name is.
struct FunctionName {
  std::string resolved;
  bool global_fallback = false;
};
FunctionName ResolveFunctionName(const Document& doc, std::string_view written, int64_t start);
// The constants the name at the offset names.
void ConstantTargets(const Document& doc, int64_t offset, SymbolList& out);

}  // namespace phpq::lsp::lookups
