// Code-fix rewrites: each "CF" hint of the request whose range is exactly
// a node its rule rewrites becomes one quick fix.

#include <utility>

#include "infer/codestyle/style_rules.h"
#include "lsp/diagnostics/code_action_families.h"
#include "lsp/diagnostics/code_action_texts.h"
#include "lsp/diagnostics/import_fixes.h"
#include "lsp/text_positions.h"

namespace phpq::lsp::diagnostics {
namespace {

base::Position DiagnosticPosition(std::string_view text, const Range& r) {
  base::Position p;
  p.StartLine = static_cast<int32_t>(r.start.line + 1);
  p.EndLine = static_cast<int32_t>(r.end.line + 1);
  p.StartPos = static_cast<int32_t>(OffsetAt(text, r.start.line, r.start.character));
  p.EndPos = static_cast<int32_t>(OffsetAt(text, r.end.line, r.end.character));
  return p;
}

// The rewrite's byte range as a protocol range; an empty one becomes one
// character wide, as editors drop empty replacements of a hint.
TextEdit RewriteEditToTextEdit(const infer::codestyle::StyleEdit& e, std::string_view text) {
  TextEdit edit;
  const int64_t start_line = e.Pos.StartLine - 1;
  const int64_t end_line = e.Pos.EndLine - 1;
  const int64_t start_char = Utf16Column(text, e.Pos.StartPos);
  const int64_t end_char = Utf16Column(text, e.Pos.EndPos);
  edit.range.start = {start_line, start_char};
  edit.range.end = {end_line, end_char};
  if (end_line < start_line || (end_line == start_line && end_char <= start_char))
    edit.range.end = {start_line, start_char + 1};
  edit.new_text = e.NewText;
  return edit;
}

}  // namespace

void AppendCodeFixActions(const ActionInput& in, std::vector<CodeAction>* out) {
  if (in.root == nullptr) return;
  for (const Diagnostic& d : in.params.context.diagnostics) {
    const std::string& code = d.code.text;
    if (code.size() <= 2 || !code.starts_with("CF")) continue;
    const base::Position target = DiagnosticPosition(in.text, d.range);
    const std::optional<infer::codestyle::StyleEdit> e =
        infer::codestyle::RunStyleFix(in.text, code, target, in.root);
    if (!e) continue;
    CodeAction action;
    action.title = infer::codestyle::StyleFixTitle(code, d.message);
    action.kind = std::string(kQuickFixKind);
    action.diagnostics.push_back(d);
    action.edit = SingleDocumentEdit(in.uri, {RewriteEditToTextEdit(*e, in.text)});
    out->push_back(std::move(action));
  }
}

}  // namespace phpq::lsp::diagnostics
