/*
 * Turns newer-than-allowed language features and deprecated declarations of one file into document
 * diagnostics. Both report functions ask inspect::EffectiveSeverity about a finding, skip it when
 * the answer is off, and append to out without clearing it. The feature check works from the
 * syntax tree, the deprecation check from the symbols indexed for the path, with its wording from
 * DeprecationMessage. The two read the version from different getters, LexerPHPVersion and
 * PHPVersion.
 */
#include "lsp/diagnostics/language_level_diagnostics.h"

#include <set>
#include <utility>

#include "base/line_table.h"
#include "inspect/names.h"
#include "inspect/texts.h"
#include "lsp/lookups/symbol_texts.h"
#include "symbols/versions.h"
#include "workspace/language_level.h"

namespace phpq::lsp::diagnostics {
namespace {

// Both checks need the highest level: below 9 they report nothing.
constexpr inspect::InspectionLevel kRuleLevel = 9;

int32_t StartLineOf(const std::optional<base::Position>& pos) {
  // A finding without a position has no suppression line.
  return pos ? pos->StartLine : 0;
}

}  // namespace

void FeatureVersionDiagnostics(const ast::Node* root, const workspace::Workspace& workspace,
                               std::string_view text, const inspect::InspectionSettings* settings,
                               std::vector<DocumentDiagnostic>* out) {
  if (root == nullptr) return;
  for (workspace::VersionReport& r :
       workspace::ScanLanguageLevel(workspace.LexerPHPVersion(), root)) {
    const inspect::Severity severity = inspect::EffectiveSeverity(settings, 1, kFeatureVersionCode,
                                                                  kRuleLevel, StartLineOf(r.Pos));
    if (severity == inspect::kSeverityOff) continue;
    DocumentDiagnostic d = PositionedDiagnostic(r.Pos, text);
    d.severity = severity;
    d.code = std::string(kFeatureVersionCode);
    d.source = std::string(kFeatureVersionSource);
    // Nothing reads the report after this, so its message can be moved out.
    d.message = std::move(r.Message);
    out->push_back(std::move(d));
  }
}

// The first matching wording wins: no text, text from stubs, a deprecated_in of "-", then the
// versioned form. The order matters: a stub symbol with text gets the built-in wording even when
// its deprecated_in is "-".
std::string DeprecationMessage(const symbols::Symbol& symbol, std::string_view version) {
  if (!symbols::DeprecatedInVersion(&symbol, version)) return {};
  const symbols::Deprecation d = symbols::DeprecationText(&symbol);
  namespace texts = inspect::texts;
  if (d.text.empty()) return inspect::FormatMessage(texts::kDeprecatedMessage, {symbol.name});
  if (d.from_stubs) {
    return inspect::FormatMessage(texts::kDeprecatedBuiltinMessage, {symbol.name, d.text});
  }
  if (symbol.deprecated_in() == "-") {
    return inspect::FormatMessage(texts::kDeprecatedReasonMessage, {symbol.name, d.text});
  }
  return inspect::FormatMessage(texts::kDeprecatedVersionedMessage, {symbol.name, d.text});
}

void DeprecatedDeclarationDiagnostics(const workspace::Workspace* workspace, std::string_view text,
                                      std::string_view path,
                                      const inspect::InspectionSettings* settings,
                                      std::vector<DocumentDiagnostic>* out) {
  if (workspace == nullptr) return;
  const workspace::SymbolList symbols = workspace->SymbolsForFile(path);
  if (symbols.empty()) return;
  const std::string version = workspace->PHPVersion();
  // The keys view each symbol's fqcn without copying it; `symbols` keeps the symbols alive while
  // the set is in use.
  std::set<std::pair<int, std::string_view>> seen;
  for (const symbols::SymbolPtr& s : symbols) {
    if (s == nullptr || s->kind == symbols::SymbolKind::kUse) continue;
    if (!symbols::DeprecatedInVersion(s.get(), version)) continue;
    // Comes after the version test, so a declaration that is not deprecated cannot use up the key
    // of a later one that is. Comes before the severity test, so a first declaration whose
    // severity is off still hides its duplicates.
    if (!seen.emplace(static_cast<int>(s->kind), s->fqcn).second) continue;
    const inspect::Severity severity = inspect::EffectiveSeverity(
        settings, 3, kDeprecatedDeclarationCode, kRuleLevel, StartLineOf(s->pos));
    if (severity == inspect::kSeverityOff) continue;
    DocumentDiagnostic d;
    if (const auto name = lookups::DeclarationNameRange(text, *s)) {
      const int64_t line = int64_t{s->pos->StartLine} - 1;
      d.start = {line, base::Utf16ColumnAt(text, name->start)};
      d.end = {line, base::Utf16ColumnAt(text, name->end)};
    } else {
      // This replaces the whole diagnostic, so the other fields are filled in only after the
      // branch.
      d = PositionedDiagnostic(s->pos, text);
    }
    d.severity = severity;
    d.code = std::string(kDeprecatedDeclarationCode);
    d.source = std::string(kDiagnosticSource);
    d.message = DeprecationMessage(*s, version);
    d.tags = {2};
    out->push_back(std::move(d));
  }
}

}  // namespace phpq::lsp::diagnostics
