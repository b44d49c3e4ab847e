#pragma once

// The symbol lookups of the inspections over a WorkspaceView: which
// declaration a name means when the index holds several, and the functions
// and constants a reference reaches. The member lookups through the class
// hierarchy are walker methods (walker.h), since they cache per run.

#include <string_view>
#include <utility>
#include <vector>

#include "inspect/views.h"
#include "symbols/symbol.h"

namespace phpq::inspect {

using SymbolList = std::vector<symbols::SymbolPtr>;

// Every symbol registered under exactly this name (the view's candidate
// lookup), or the one LookupSymbol gives; appended to out.
void LookupCandidates(const WorkspaceView* workspace, std::string_view name, SymbolList* out);
// The same by unqualified name.
void LookupShortNameCandidates(const WorkspaceView* workspace, std::string_view short_name,
                               SymbolList* out);

bool IsClassLikeKind(symbols::SymbolKind kind);
// Class-like or class-alias.
bool IsClassLikeOrAlias(symbols::SymbolKind kind);

// Some class-like or class-alias candidate is registered under the name
// (by_short_name: under the unqualified name).
bool HasClassLikeCandidate(const WorkspaceView* workspace, std::string_view name,
                           bool by_short_name);

// The first class-like candidate of the name, else the first class alias:
// a real declaration wins over an alias of the same name.
symbols::SymbolPtr LookupClassLike(const WorkspaceView* workspace, std::string_view name);

// The functions a call may reach: by the resolved name, by the written
// name, then PHP's fallback of an unqualified name to the global function;
// each declaration once.
SymbolList FunctionCandidates(const WorkspaceView* workspace, std::string_view resolved,
                              std::string_view written);
// The same, appended to out.
void FunctionCandidatesTo(const WorkspaceView* workspace, std::string_view resolved,
                          std::string_view written, SymbolList* out);
// Its first entry, null when none.
symbols::SymbolPtr FirstFunctionCandidate(const WorkspaceView* workspace, std::string_view resolved,
                                          std::string_view written);
// The one function the call reaches: a declaration of the file itself
// first; null when none or ambiguous.
symbols::SymbolPtr FindFunction(const WorkspaceView* workspace, std::string_view file_path,
                                std::string_view resolved, std::string_view written);
// A constant: namespace without regard to case, short name exactly.
symbols::SymbolPtr FindConstant(const WorkspaceView* workspace, std::string_view name);

bool SameConstantName(std::string_view a, std::string_view b);
// At the last backslash: (namespace, short name).
std::pair<std::string_view, std::string_view> SplitQualifiedName(std::string_view name);
// The paths cleaned lexically and compared without regard to case; false
// when either is empty.
bool SameFilePath(std::string_view a, std::string_view b);

// Higher for a declaration that should win among same-named members: its
// own file, a real (not doc-comment) declaration, a position, parameters.
int64_t MemberScore(const symbols::Symbol* symbol, std::string_view file_path);

// The name of the built-in class whose objects take any property.
bool IsDynamicObjectClassName(std::string_view name);

}  // namespace phpq::inspect
