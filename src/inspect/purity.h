#pragma once

// Calls of functions and static methods declared impure from inside the
// body of a function or method declared pure.

#include <string_view>
#include <vector>

#include "ast/node.h"
#include "inspect/settings.h"
#include "inspect/views.h"
#include "inspect/walker.h"

namespace phpq::inspect {

// "ImpureCallInPureContext", at level 8 and above. Returns the findings
// with its own appended in the order found.
std::vector<DiagnosticRecord> RunPurityCheck(const ast::Node* root, const WorkspaceView* workspace,
                                             std::vector<DiagnosticRecord> findings,
                                             const InspectionSettings* settings);

// The function for a name: as written (one leading backslash dropped),
// then by its short name; null unless a function.
symbols::SymbolPtr LookupPureFunction(const WorkspaceView* workspace, std::string_view name);

}  // namespace phpq::inspect
