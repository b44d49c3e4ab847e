#pragma once

// The text edits behind the PHPDoc quick fixes that add @param lines: the
// documented declaration a diagnostic points at, its doc comment split into
// content lines, where a new tag belongs, and one edit (an inserted line in
// a block, or the whole comment rewritten). Without a tree or a documented
// declaration, the line goes just above the nearest comment closer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "lexer/token.h"
#include "lsp/diagnostics/document_diagnostic.h"

namespace phpq::lsp::diagnostics {

// Replaces start..end (lines from 0, UTF-16 characters) by the new text.
struct DocEdit {
  DocumentPosition start;
  DocumentPosition end;
  std::string new_text;
  bool operator==(const DocEdit&) const = default;
};

// The byte offset where line `line` (from 0) begins; the text's length past
// its last line.
int64_t LineStartOffset(std::string_view text, int64_t line);
// The first line from `line` on holding a comment closer, else the last one
// before it; -1 when there is none.
int64_t FindDocCloserLine(std::string_view text, int64_t line);
// The function, method, property or class-like declaration starting on
// `line` (from 1), searched through namespaces and class members.
const ast::Node* DeclarationStartingAtLine(const ast::Node* root, int64_t line);

// The lines between a doc comment's opener and closer, trimmed, without
// their leading "*"; a one-line comment's text is its only line.
std::vector<std::string> DocContentLines(std::string_view doc);
std::string RenderDocBlock(std::string_view indent, const std::vector<std::string>& lines,
                           std::string_view line_break);
// The parameter a "@param" line names (without "$"), else empty.
std::string ParamNameOfTagLine(std::string_view line);

// Adds the @param line of `name` to the doc comment of the declaration at
// the diagnostic's `line` (from 0).
std::optional<DocEdit> AddMissingParamEdit(std::string_view text, int64_t line,
                                           std::string_view name, const ast::Node* root);
// Adds the lines of every missing-parameter diagnostic, each comment
// rewritten once; several comments give one edit over the text between.
std::optional<DocEdit> AddAllMissingParamsEdit(std::string_view text, const ast::Node* root,
                                               const std::vector<DocumentDiagnostic>& diagnostics);
// On the @return line at `line` (from 0), its type replaced by the return
// type the documented declaration declares.
std::optional<DocEdit> ReplaceReturnTypeEdit(std::string_view text, int64_t line,
                                             const ast::Node* root);

// The text of `edits` (which must not overlap) applied as one edit from the
// first one's start to the last one's end.
std::optional<DocEdit> MergeEdits(std::string_view text, std::vector<DocEdit> edits);

}  // namespace phpq::lsp::diagnostics
