#pragma once

// The feature-version and deprecated-declaration reports of one PHP file:
// uses of language features newer than the project's PHP version, and the
// file's own declarations that count as deprecated at that version.

#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "inspect/settings.h"
#include "lsp/diagnostics/document_diagnostic.h"
#include "symbols/symbol.h"
#include "workspace/workspace.h"

namespace phpq::lsp::diagnostics {

inline constexpr std::string_view kFeatureVersionCode = "FeatureVersion";
inline constexpr std::string_view kFeatureVersionSource = "PHQ+-features";
inline constexpr std::string_view kDeprecatedDeclarationCode = "DeprecatedDeclaration";

// Appends one report per use of a feature the workspace's PHP version lacks,
// in tree order; nothing without a tree.
void FeatureVersionDiagnostics(const ast::Node* root, const workspace::Workspace& workspace,
                               std::string_view text, const inspect::InspectionSettings* settings,
                               std::vector<DocumentDiagnostic>* out);

// Appends one report (tag 2) per declaration of the file deprecated at the
// workspace's PHP version; a kind and name declared twice is reported once,
// use statements never.
void DeprecatedDeclarationDiagnostics(const workspace::Workspace* workspace, std::string_view text,
                                      std::string_view path,
                                      const inspect::InspectionSettings* settings,
                                      std::vector<DocumentDiagnostic>* out);

// Empty when the symbol is not deprecated at `version`.
std::string DeprecationMessage(const symbols::Symbol& symbol, std::string_view version);

}  // namespace phpq::lsp::diagnostics
