#pragma once

// Hints at the places where a fix applies: the code-style fixes of the
// inference's scan, and the doc-comment fixes.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "base/position.h"
#include "lsp/diagnostics/document_diagnostic.h"
#include "symbols/symbol_index.h"
#include "workspace/workspace.h"

namespace phpq::lsp::diagnostics {

// Appends a hint per code-style finding whose code is not disabled; nothing
// when fixes are off or without a tree.
void CodeFixHints(const ast::Node* root, const workspace::Workspace& workspace,
                  std::string_view text, bool enabled, const std::set<std::string>& disabled,
                  std::vector<DocumentDiagnostic>* out);

// One place where a doc comment can be fixed.
struct DocFixFinding {
  std::optional<base::Position> pos;
  std::string fallback;  // shown when the position's text cannot be cut
  std::string detail;
};

// The doc-comment fixes of a file. No fix is defined yet: it finds none.
std::vector<DocFixFinding> FindDocFixes(std::string_view text, const ast::Node* root,
                                        const symbols::SymbolIndex& index);

// Appends a hint per doc-comment fix with a position; nothing when fixes
// are off, without a tree or a workspace.
void DocFixHints(const ast::Node* root, workspace::Workspace* workspace, std::string_view text,
                 bool enabled, std::vector<DocumentDiagnostic>* out);

// The hint's message for the text at the fix and the fix's detail.
std::string DocFixMessage(std::string_view snippet, std::string_view detail);

}  // namespace phpq::lsp::diagnostics
