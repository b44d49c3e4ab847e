/*
 * Turns the findings of the style scan and of the doc-comment search into diagnostics of one fixed
 * severity. Each path stops early when fixes are off or the tree is missing, then places each
 * finding through PositionedDiagnostic and appends it to the caller's list, which must not be
 * null.
 */
#include "lsp/diagnostics/fix_hints.h"

#include <utility>

#include "infer/codestyle/style_rules.h"

namespace phpq::lsp::diagnostics {

void CodeFixHints(const ast::Node* root, const workspace::Workspace& workspace,
                  std::string_view text, bool enabled, const std::set<std::string>& disabled,
                  std::vector<DocumentDiagnostic>* out) {
  if (!enabled || root == nullptr) return;
  for (infer::codestyle::StyleFinding& f :
       infer::codestyle::RunStyleScan(workspace.PHPVersion(), text, root)) {
    // The code has to be compared before it is moved into the diagnostic below.
    if (disabled.contains(f.Code)) continue;
    DocumentDiagnostic d = PositionedDiagnostic(f.Pos, text);
    d.severity = 4;
    d.code = std::move(f.Code);
    d.source = std::string(kDiagnosticSource);
    d.message = std::move(f.Message);
    out->push_back(std::move(d));
  }
}

std::vector<DocFixFinding> FindDocFixes(std::string_view, const ast::Node*,
                                        const symbols::SymbolIndex&) {
  return {};
}

// For the snippet "foo" and the detail "x" this gives: Doc comment of 'foo' can be fixed: x.
std::string DocFixMessage(std::string_view snippet, std::string_view detail) {
  std::string message = "Doc comment of '";
  message.append(snippet).append("' can be fixed: ").append(detail);
  return message;
}

void DocFixHints(const ast::Node* root, workspace::Workspace* workspace, std::string_view text,
                 bool enabled, std::vector<DocumentDiagnostic>* out) {
  if (!enabled || root == nullptr || workspace == nullptr) return;
  const std::vector<DocFixFinding> findings = FindDocFixes(text, root, workspace->Symbols());
  for (const DocFixFinding& f : findings) {
    if (!f.pos) continue;
    const int64_t start = f.pos->StartPos, end = f.pos->EndPos;
    // Guards the substr below, which throws when the start lies past the end. In a text of 10
    // bytes, 4 to 8 is cut out, while 4 to 12 or an empty range shows the fallback.
    const bool inside = 0 <= start && start < end && end <= static_cast<int64_t>(text.size());
    DocumentDiagnostic d = PositionedDiagnostic(f.pos, text);
    d.severity = 4;
    d.source = std::string(kDiagnosticSource);
    d.message = DocFixMessage(
        inside ? text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start))
               : std::string_view(f.fallback),
        f.detail);
    out->push_back(std::move(d));
  }
}

}  // namespace phpq::lsp::diagnostics
