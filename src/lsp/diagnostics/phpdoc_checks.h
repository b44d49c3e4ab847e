#pragma once

// The doc comment of every documented function and method against its
// declaration: @param tags of parameters that do not exist, parameters
// without a @param tag, and @param and @return types that contradict the
// declared ones.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/node.h"
#include "inspect/settings.h"
#include "lexer/token.h"
#include "lsp/diagnostics/document_diagnostic.h"
#include "workspace/workspace.h"

namespace phpq::lsp::diagnostics {

inline constexpr std::string_view kPHPDocOrphanParam = "PHPDocOrphanParam";
inline constexpr std::string_view kPHPDocMissingParam = "PHPDocMissingParam";
inline constexpr std::string_view kPHPDocParamTypeMismatch = "PHPDocParamTypeMismatch";
inline constexpr std::string_view kPHPDocReturnTypeMismatch = "PHPDocReturnTypeMismatch";
// The quick fixes read the parameter name back after these.
inline constexpr std::string_view kMissingParamPrefix = "Missing @param for $";
inline constexpr std::string_view kOrphanParamPrefix = "@param $";
inline constexpr std::string_view kOrphanParamSuffix = " has no corresponding parameter";
inline constexpr std::string_view kReturnMismatchPrefix = "@return type '";

// Appends the reports of the document's functions and methods (those of
// namespaces and class-likes too; never those inside bodies). `workspace`
// may be null; `path` is the key of the file's symbols.
void CheckPHPDocConsistency(const ast::Node* root, const workspace::Workspace* workspace,
                            std::string_view text, std::string_view path,
                            const inspect::InspectionSettings* settings,
                            std::vector<DocumentDiagnostic>* out);

// The doc comment token of a function or method declaration (the last one
// before its first attribute group, else its first modifier, else its
// function keyword); null for none and for any other node.
const lexer::Token* DeclarationDocToken(const ast::Node* declaration);

// Line `index` (from 0) of the text without its "\n"; empty out of range.
std::string_view DocumentLine(std::string_view text, int64_t index);
// The doc comment's line (from 0) of the first @param tag of `name`, else 0.
int64_t ParamTagLineIndex(std::string_view doc, std::string_view name);
// The doc comment's line (from 0) of the first @return tag, else 0.
int64_t ReturnTagLineIndex(std::string_view doc);

}  // namespace phpq::lsp::diagnostics
