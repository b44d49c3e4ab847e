#pragma once

// The code-action request: which groups the request's `only` asks for,
// which fix families its diagnostics call for, the two per-file analyses
// (imports, name spellings) kept per document version, and the one list
// of actions in the fixed order of the families. The session decodes the
// params and encodes the list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/document_store.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/params.h"
#include "lsp/records.h"
#include "symbols/import_statements.h"
#include "symbols/symbol.h"

namespace phpq::lsp {

namespace diagnostics {

// A short name the file uses that no import covers, with the declarations
// an import could bring in.
struct UnresolvedName {
  std::string name;
  std::vector<symbols::SymbolPtr> candidates;
};

// One reference written longer (or otherwise) than the file's namespace and
// imports call for. The span is a copy: the analysis outlives the tree.
struct NameFinding {
  std::string kind_word;
  std::string fqcn;
  std::string replacement;
  bool has_span = false;
  int64_t start_pos = 0;
  int64_t end_pos = 0;
  std::vector<symbols::LineEdit> edits;
  bool adds_import = false;
};

struct NameFindings {
  std::vector<NameFinding> findings;
  std::vector<symbols::LineEdit> all_edits;
};

}  // namespace diagnostics

// What one document version's requests share: filled independently, copied
// whole in and out. The text hash guards against a file changed on disk
// without a new version.
struct CodeActionAnalysis {
  uint64_t text_hash = 0;
  bool imports_ready = false;
  std::vector<symbols::LineEdit> import_edits;
  std::vector<diagnostics::UnresolvedName> unresolved;
  bool findings_ready = false;
  diagnostics::NameFindings findings;
};

namespace diagnostics {

// The kinds the actions carry and `only` selects by.
inline constexpr std::string_view kQuickFixKind = "quickfix";
inline constexpr std::string_view kSourceKind = "source";
inline constexpr std::string_view kOrganizeImportsKind = "source.organizeImports";
inline constexpr std::string_view kRefactorKind = "refactor";
inline constexpr std::string_view kRefactorKindPrefix = "refactor.";

struct ActionGroups {
  bool source = false;
  bool quick_fix = false;
  bool refactor = false;
  bool Any() const { return source || quick_fix || refactor; }
};
// Absent or empty: every group.
ActionGroups GroupsFromOnly(const std::vector<std::string>& only);

struct DiagnosticTraits {
  bool unused_import = false;
  bool unused_private_member = false;
  bool own_diagnostic = false;
  bool code_fix_hint = false;
  bool name_spelling = false;
  bool missing_methods = false;
  bool undefined_variable = false;
  bool undefined_class = false;
  bool Any() const {
    return unused_import || unused_private_member || own_diagnostic || code_fix_hint ||
           name_spelling || missing_methods || undefined_variable || undefined_class;
  }
  bool All() const {
    return unused_import && unused_private_member && own_diagnostic && code_fix_hint &&
           name_spelling && missing_methods && undefined_variable && undefined_class;
  }
};
DiagnosticTraits SummarizeDiagnostics(const std::vector<Diagnostic>& diagnostics);

bool IsOwnSource(const Diagnostic& d);
bool IsMissingMethodsDiagnostic(const Diagnostic& d);
std::vector<Diagnostic> MissingMethodsDiagnostics(const std::vector<Diagnostic>& diagnostics);

// Where the counters of the analyses go (tests); may be null.
struct CodeActionStats {
  int import_analyses = 0;
  int name_analyses = 0;
};

// The answer to one request; empty for nothing to offer. `cache` keeps the
// analyses (null: computed per request).
std::vector<CodeAction> CodeActionsFor(const lookups::LookupEnv& env, DocumentStore* cache,
                                       const CodeActionParams& params,
                                       CodeActionStats* stats = nullptr);

// The actions as the session sends them: a JSON array.
std::string CodeActionsJson(const std::vector<CodeAction>& actions);

}  // namespace diagnostics
}  // namespace phpq::lsp
