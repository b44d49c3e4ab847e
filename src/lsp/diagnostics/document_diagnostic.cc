/*
 * Converts parser positions into editor ranges and wraps syntax errors in diagnostics. Lines are
 * shifted from counting at 1 to counting at 0, and byte offsets become UTF-16 columns of the given
 * text, which must therefore be the text that was parsed.
 */
#include "lsp/diagnostics/document_diagnostic.h"

#include <algorithm>

#include "base/line_table.h"

namespace phpq::lsp::diagnostics {

DocumentDiagnostic PositionedDiagnostic(const std::optional<base::Position>& position,
                                        std::string_view text) {
  DocumentDiagnostic d;
  if (position) {
    const base::Position& p = *position;
    // Offsets beyond the text are pulled to its ends before the column is computed.
    const auto clamp = [&](int32_t offset) {
      return std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text.size()));
    };
    d.start = {std::max<int64_t>(p.StartLine - 1, 0), base::Utf16ColumnAt(text, clamp(p.StartPos))};
    d.end = {std::max<int64_t>(p.EndLine - 1, 0), base::Utf16ColumnAt(text, clamp(p.EndPos))};
  }
  const bool after = d.end.line > d.start.line ||
                     (d.end.line == d.start.line && d.end.character > d.start.character);
  // Covers empty and reversed ranges as well as a missing position, which becomes 0:0 to 0:1. The
  // end is set from the start, so the widened range stays on one line.
  if (!after) d.end = {d.start.line, d.start.character + 1};
  return d;
}

DocumentDiagnostic SyntaxErrorDiagnostic(const lexer::ParseError& error, std::string_view text) {
  DocumentDiagnostic d = PositionedDiagnostic(error.Position, text);
  d.severity = 1;
  d.source = std::string(kDiagnosticSource);
  d.message = error.Message;
  return d;
}

std::vector<DocumentDiagnostic> SyntaxErrorDiagnostics(const std::vector<lexer::ParseError>& errors,
                                                       std::string_view text) {
  std::vector<DocumentDiagnostic> out;
  out.reserve(errors.size());
  for (const lexer::ParseError& error : errors) out.push_back(SyntaxErrorDiagnostic(error, text));
  return out;
}

}  // namespace phpq::lsp::diagnostics
