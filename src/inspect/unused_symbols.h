#pragma once

// The project-wide checks of one file's declarations: private members and
// top-level symbols that nothing in the project uses. The counts come from
// the workspace's usage counters; the file's tree only places the findings
// on the declarations as they stand now.

#include <string_view>
#include <vector>

#include "ast/node.h"
#include "inspect/settings.h"
#include "inspect/views.h"
#include "inspect/walker.h"

namespace phpq::inspect {

// "UnusedPrivateMember": private methods and properties never used, and
// private properties only written or only read. Returns the findings with
// its own appended.
std::vector<DiagnosticRecord> CheckUnusedPrivateMembers(const ast::Node* root,
                                                        std::string_view file_path,
                                                        const InspectionSettings* settings,
                                                        const WorkspaceView* workspace,
                                                        std::vector<DiagnosticRecord> findings);

// "UnusedTopLevelSymbol": functions, global constants and class-likes that
// nothing uses, in a project that declares more than this file does.
std::vector<DiagnosticRecord> CheckUnusedTopLevelSymbols(const ast::Node* root,
                                                         std::string_view file_path,
                                                         const InspectionSettings* settings,
                                                         const WorkspaceView* workspace,
                                                         std::vector<DiagnosticRecord> findings);

// PHP calls these itself: never reported as unused.
bool IsMagicMethodName(std::string_view name);

// Some instance method call of the tree names the method (without regard
// to ASCII case).
bool MethodNameCalledInFile(const ast::Node* root, std::string_view name);

// Some plain string literal of the tree is the member's name (property
// name without "$"), alone or after "::": a callable or a list of names.
// Method names compare without regard to ASCII case.
bool MemberNamedInString(const ast::Node* root, std::string_view name, bool method);

}  // namespace phpq::inspect
