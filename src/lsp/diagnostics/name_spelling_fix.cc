// Name-spelling quick fixes: the finding under a name-spelling report of
// the request (else under the cursor), and one action for all findings.

#include <utility>

#include "inspect/texts.h"
#include "lsp/diagnostics/code_action_families.h"
#include "lsp/diagnostics/code_action_texts.h"
#include "lsp/diagnostics/import_fixes.h"
#include "lsp/text_positions.h"

namespace phpq::lsp::diagnostics {

// Reports are recognised by their wording: the message must open with a single quote and contain
// the phrase. A change to the message text has to keep both, or the report no longer leads to its
// finding.
bool IsNameSpellingDiagnostic(const Diagnostic& d) {
  return IsOwnSource(d) && !d.message.empty() && d.message.front() == '\'' &&
         d.message.find(inspect::texts::kNameSpellingPhrase) != std::string::npos;
}

// The shortest finding hit by the range wins, then the one that starts first; on a full tie the
// earlier in the list stays. Null when nothing is hit.
const NameFinding* NameFindingInRange(const Range& range, std::string_view text,
                                      const NameFindings& findings) {
  const int64_t a = OffsetAt(text, range.start.line, range.start.character);
  const int64_t b = OffsetAt(text, range.end.line, range.end.character);
  const NameFinding* best = nullptr;
  for (const NameFinding& f : findings.findings) {
    if (!f.has_span || f.end_pos < f.start_pos) continue;
    // An empty range is a cursor and may touch either end: offset 9 hits a finding from 5 to 9. A
    // selection has strict bounds: 9 to 12 misses that finding, 8 to 12 hits it.
    const bool hit =
        a == b ? (f.start_pos <= a && a <= f.end_pos) : (a < f.end_pos && f.start_pos < b);
    if (!hit) continue;
    if (best == nullptr) {
      best = &f;
      continue;
    }
    const int64_t span = f.end_pos - f.start_pos;
    const int64_t best_span = best->end_pos - best->start_pos;
    // With a cursor at 6, a finding from 4 to 9 (span 5) beats one from 0 to 20.
    if (span < best_span || (span == best_span && f.start_pos < best->start_pos)) best = &f;
  }
  return best;
}

// A report whose range hits no finding is passed over, and the next one is tried.
const NameFinding* NameFindingForDiagnostics(const std::vector<Diagnostic>& diagnostics,
                                             std::string_view text, const NameFindings& findings) {
  for (const Diagnostic& d : diagnostics) {
    if (!IsNameSpellingDiagnostic(d)) continue;
    if (const NameFinding* f = NameFindingInRange(d.range, text, findings)) return f;
  }
  return nullptr;
}

std::string NameFindingTitle(const NameFinding& finding) {
  return FillText(finding.adds_import ? kNameSpellingImportTitle : kNameSpellingTitle,
                  {finding.replacement});
}

void AppendNameSpellingActions(const std::string& uri, std::string_view text,
                               const CodeActionParams& params, const NameFindings& findings,
                               std::vector<CodeAction>* out) {
  if (findings.findings.empty()) return;
  const NameFinding* f = NameFindingForDiagnostics(params.context.diagnostics, text, findings);
  if (f == nullptr) f = NameFindingInRange(params.range, text, findings);
  if (f == nullptr) return;
  std::vector<TextEdit> edits = ToTextEdits(f->edits);
  // Without edits for the chosen finding, the action for all findings is not offered either.
  if (edits.empty()) return;
  std::vector<TextEdit> all = ToTextEdits(findings.all_edits);
  // Compared here because edits is moved into the first action below.
  const bool same = all == edits;
  CodeAction one;
  one.title = NameFindingTitle(*f);
  one.kind = std::string(kQuickFixKind);
  one.edit = SingleDocumentEdit(uri, std::move(edits));
  out->push_back(std::move(one));
  // When both edit lists are equal, the second action would only repeat the first.
  if (all.empty() || same) return;
  CodeAction every;
  // The title counts findings, not edits, so the number can differ from all.size().
  every.title = FillText(kNameSpellingAllTitle, {std::to_string(findings.findings.size())});
  every.kind = std::string(kQuickFixKind);
  every.edit = SingleDocumentEdit(uri, std::move(all));
  out->push_back(std::move(every));
}

}  // namespace phpq::lsp::diagnostics
