#pragma once

// The fix families of the code-action request, each appending its actions
// to the one list (code_actions.cc calls them in the fixed order). Every
// edit is keyed by the request's URI as the client spelled it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "lsp/diagnostics/code_actions.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/params.h"
#include "lsp/records.h"
#include "lsp/text_positions.h"

namespace phpq::lsp::diagnostics {

struct CursorClass;

// What every family may read of the request.
struct ActionInput {
  const std::string& uri;
  const std::string& path;
  std::string_view text;
  const ast::Node* root = nullptr;  // may be null
  const lookups::ProjectPtr& project;
  const CodeActionParams& params;
  const lookups::LookupEnv& env;
  // Worked out once by the request (negative / null: each family finds
  // them itself).
  int64_t offset = -1;  // of the range's start
  const CursorClass* cursor_class = nullptr;
  // The open documents with their type graphs; may be null.
  DocumentStore* documents = nullptr;

  int64_t Offset() const {
    return offset >= 0 ? offset
                       : OffsetAt(text, params.range.start.line, params.range.start.character);
  }
};

// Name spellings (name_spelling_fix.cc).
bool IsNameSpellingDiagnostic(const Diagnostic& d);
const NameFinding* NameFindingInRange(const Range& range, std::string_view text,
                                      const NameFindings& findings);
const NameFinding* NameFindingForDiagnostics(const std::vector<Diagnostic>& diagnostics,
                                             std::string_view text, const NameFindings& findings);
std::string NameFindingTitle(const NameFinding& finding);
void AppendNameSpellingActions(const std::string& uri, std::string_view text,
                               const CodeActionParams& params, const NameFindings& findings,
                               std::vector<CodeAction>* out);

// The PHPDoc quick fixes answering the request's PHPDoc reports, and
// "Generate PHPDoc" (code_actions.cc).
void AppendPhpDocQuickFixSlot(const ActionInput& in, std::vector<CodeAction>* out);

// Code-fix rewrites of "CF" hints (code_fix_actions.cc).
void AppendCodeFixActions(const ActionInput& in, std::vector<CodeAction>* out);

// Declarations of undefined variables (undefined_variable_fix.cc).
void AppendUndefinedVariableActions(const ActionInput& in, std::vector<CodeAction>* out);

// Getters and setters (accessor_actions.cc).
void AppendAccessorActions(const ActionInput& in, std::vector<CodeAction>* out);

// Stubs of the methods a class still lacks (missing_methods_fix.cc).
void AppendMissingMethodsAction(const ActionInput& in, const std::vector<Diagnostic>& answered,
                                std::vector<CodeAction>* out);

}  // namespace phpq::lsp::diagnostics
