#pragma once

// The import quick fixes of a document: removing unused imports, organizing
// them, picking an import for a short name no import covers, and importing
// the class an undefined-class report names. All rest on the file's import
// analysis (the organiser's edits and choices).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "lsp/diagnostics/code_actions.h"
#include "lsp/records.h"
#include "workspace/workspace.h"

namespace phpq::lsp::diagnostics {

TextEdit ToTextEdit(const symbols::LineEdit& edit);
std::vector<TextEdit> ToTextEdits(const std::vector<symbols::LineEdit>& edits);
// A workspace edit of one document.
WorkspaceEdit SingleDocumentEdit(const std::string& uri, std::vector<TextEdit> edits);

// The edit importing the full name in the namespace that holds the offset;
// empty when the import cannot be added there.
std::vector<TextEdit> ImportEditFor(std::string_view text, const ast::Node* root,
                                    std::string_view fqcn, int64_t offset);

struct CursorName {
  bool proceed = false;
  bool identifier = false;
};
// Whether the text at a request without diagnostics deserves the import
// analysis, and whether it is a plain name an import could bring in.
CursorName ClassifyCursorName(std::string_view text, const Range& range);
std::string LineTextAt(std::string_view text, int64_t line);
bool LooksLikeDeclaration(std::string_view line);
bool IsPlainIdentifier(std::string_view text);

bool IsUnusedImportDiagnostic(const Diagnostic& d);
// The name an undefined-class report names (as written), or none.
std::optional<std::string> UndefinedClassName(std::string_view message);

CodeAction RemoveUnusedImportAction(const std::string& uri, const std::vector<TextEdit>& edits,
                                    const std::vector<Diagnostic>& diagnostics);
CodeAction OrganizeImportsAction(const std::string& uri, const std::vector<TextEdit>& edits);
void AppendPickImportActions(const std::string& uri, std::string_view text, const ast::Node* root,
                             int64_t offset, const std::vector<UnresolvedName>& names,
                             std::vector<CodeAction>* out);
void AppendUndefinedClassImports(const std::string& uri, std::string_view text,
                                 const ast::Node* root, const workspace::Workspace& project,
                                 const std::vector<Diagnostic>& diagnostics,
                                 const std::vector<UnresolvedName>& names,
                                 std::vector<CodeAction>* out);

}  // namespace phpq::lsp::diagnostics
