#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "containers/hash_map.h"
#include "infer/flow_scope.h"

namespace phpq::infer {

struct VarFinding {
  std::string_view Name;  // interned, without `$`
  Position Pos;
  bool HasThis = false;  // of the frame the finding was made in
};

struct NamedPosition {
  std::string_view Name;
  Position Pos;
};

// Queries on a built scope. Names may start with `$`. A null scope gives the
// empty answer. Findings follow frame creation order, then the order names
// were first met, then list order; each offset is reported once per call.
// All but AddByRefArgument are read only and safe to call from several
// threads at once.

// Every occurrence of the variable in the innermost frame at offset,
// appended to out; an empty list when there is none.
std::vector<Position> OccurrencesAt(const FlowScope* scope, std::string_view name, int32_t offset,
                                    std::vector<Position> out = {});
// The definition nearest before offset (else the first after it), then the
// same among element writes and occurrences.
std::optional<Position> DefinitionAt(const FlowScope* scope, std::string_view name, int32_t offset);
// The variable at offset was named by a `global` statement.
bool DefinitionIsGlobalStatement(const FlowScope* scope, std::string_view name, int32_t offset);
// The variable node is passed to a by-reference parameter; call before the
// finding queries.
void AddByRefArgument(FlowScope* scope, const ast::Node* variable);

std::vector<NamedPosition> GlobalDeclarations(const FlowScope* scope);
std::vector<VarFinding> UndefinedInFunctions(const FlowScope* scope);
std::vector<VarFinding> UndefinedAtFileLevel(const FlowScope* scope);
std::vector<VarFinding> MaybeUndefinedReads(const FlowScope* scope);
std::vector<NamedPosition> UnusedVariables(const FlowScope* scope);
// ignored: names never reported (true); excluded_offsets: definitions whose
// start offset is in the set give no finding (may be null).
std::vector<NamedPosition> UnusedParameters(
    const FlowScope* scope, const containers::HashMap<std::string_view, bool>* ignored,
    std::vector<NamedPosition> out = {},
    const containers::HashMap<int32_t, bool>* excluded_offsets = nullptr);

// The parameter name UnusedParameters never reports, besides `_`.
inline constexpr std::string_view kIgnoredParameterName = "unused";

}  // namespace phpq::infer
