#pragma once

// The PHPDoc quick fixes of a code-action request: for the PHPDoc reports
// among the request's diagnostics, remove or rename an orphan @param line,
// add one or all missing @param lines, put the declared type on a wrong
// @return line; and "Generate PHPDoc" for an undocumented declaration that
// starts inside the requested lines. Plain records: the request's handler
// makes protocol actions of them.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/node.h"
#include "lsp/diagnostics/doc_block_edits.h"
#include "lsp/diagnostics/document_diagnostic.h"

namespace phpq::lsp::diagnostics {

inline constexpr std::string_view kGeneratePHPDocTitle = "Generate PHPDoc";

// A "quickfix" action: one edit of the request's document.
struct DocQuickFix {
  std::string title;
  std::vector<DocumentDiagnostic> diagnostics;  // those it resolves; none for a generated block
  DocEdit edit;
};

// Appends the actions in the order they are made: per diagnostic (remove,
// rename, add parameter, fix return), then add-all, then "Generate PHPDoc".
// `root` may be null; the range's lines are from 0.
void BuildPHPDocQuickFixes(std::string_view text, const ast::Node* root,
                           const DocumentPosition& range_start, const DocumentPosition& range_end,
                           const std::vector<DocumentDiagnostic>& diagnostics,
                           std::vector<DocQuickFix>* out);

// The parameter an orphan report names; empty for any other message.
std::string OrphanNameFromMessage(std::string_view message);
// Deletes line `line` with its break when it is the @param line of `name`.
std::optional<DocEdit> RemoveParamLineEdit(std::string_view text, int64_t line,
                                           std::string_view name);
// On line `line`, "$name" replaced by the only parameter of the function or
// method `declaration`; with that parameter's name.
std::optional<std::pair<DocEdit, std::string>> RenameToSoleParameterEdit(
    std::string_view text, int64_t line, std::string_view name, const ast::Node* declaration);
// A doc block above the declaration, without the snippet placeholders.
std::optional<DocEdit> GeneratePHPDocEdit(const ast::Node* declaration, std::string_view text);
// "${1:int}" gives "int", "$0" nothing; "$name" stays.
std::string StripSnippetPlaceholders(std::string_view text);
// Whether a function, method, property list or class-like declaration has
// no doc comment; any other node counts as lacking one.
bool LacksDocComment(const ast::Node* declaration);

}  // namespace phpq::lsp::diagnostics
