#pragma once

// The diagnostics of one PHP document, computed in one pass in a fixed
// order (syntax, open tags, dynamic includes, language level, inspections,
// PHPDoc, code-fix hints), and their publication: who may publish for a
// file, which files get an empty list, what is cached in the workspace.
// Plain lists in, plain lists out; the caller supplies the settings and
// the sink through PublishEnv.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "inspect/settings.h"
#include "lexer/parse_error.h"
#include "lsp/change_timing.h"
#include "lsp/diagnostics/document_diagnostic.h"
#include "lsp/document_store.h"
#include "lsp/projects/projects.h"
#include "parsecache/parse_text.h"
#include "typecache/cache_records.h"
#include "workspace/workspace.h"

namespace phpq::lsp::diagnostics {

// Below a project root: while this file exists and the index has not
// loaded, undefined-symbol reports are not trusted.
inline constexpr std::string_view kComposerMarkerPath = "vendor/composer/installed.json";

struct CodeFixSwitch {
  bool enabled = true;
  std::vector<std::string> disabled;
};

struct DiagnosticsInput {
  // Each may be absent: no workspace, no tree, no configuration only
  // narrow the checks.
  workspace::Workspace* workspace = nullptr;
  std::string path;
  std::string_view text;
  const ast::Node* tree = nullptr;
  const std::vector<lexer::ParseError>* syntax_errors = nullptr;
  // The project's shared record; never changed here.
  std::shared_ptr<const inspect::InspectionSettings> config;
  // The broken parse lost declarations the index still has: only syntax,
  // open-tag and include reports.
  bool skip_deep = false;
  CodeFixSwitch code_fixes;
  // The parse of `tree`, the open documents and the other workspaces of
  // the file's search scope: where its type graph may be kept, and which
  // symbols it sees.
  parsecache::ParsedFilePtr parsed = nullptr;
  DocumentStore* documents = nullptr;
  std::vector<std::shared_ptr<workspace::Workspace>> other_workspaces;
  // Every open workspace, for the usage of top-level symbols; may be null.
  const projects::Registry* open_workspaces = nullptr;
  // Takes the type inference's time; may be null.
  DidChangeTiming* timing = nullptr;
};

// Recursive below the inspections: on a thread with a large stack.
std::vector<DocumentDiagnostic> ComputeDiagnostics(const DiagnosticsInput& in);

// The project's index has not loaded yet and its Composer marker exists.
bool IndexPendingWithDependencies(const workspace::Workspace* workspace);
// An inspection report of an undefined class, interface, trait or function.
bool IsUndefinedSymbolReport(const DocumentDiagnostic& d);
// Drops the undefined-symbol reports while IndexPendingWithDependencies.
void DropUnreliableUndefinedSymbols(const workspace::Workspace* workspace,
                                    std::vector<DocumentDiagnostic>* list);

std::vector<typecache::CachedDiagnostic> ToCached(const std::vector<DocumentDiagnostic>& list);

// What publication asks of the server around it. Called from any task.
class PublishEnv {
 public:
  virtual ~PublishEnv() = default;
  // The client gave no folders, or the path is or lies in one of them (or
  // in the built-in declarations' directory).
  virtual bool InWorkspaceFolders(std::string_view path) = 0;
  // The project root the open document was assigned to; empty when the
  // file is not open or has none.
  virtual std::string OpenDocumentRoot(std::string_view path) = 0;
  // Built-in declarations and, by the vendor settings, dependency files.
  virtual bool IsDiagnosticsExcluded(std::string_view path) = 0;
  // The project's configuration; null keeps every check's default.
  virtual std::shared_ptr<const inspect::InspectionSettings> InspectionConfigFor(
      std::string_view root) = 0;
  virtual CodeFixSwitch CodeFixSettingsFor(std::string_view root) = 0;
  // The open documents, whose type graphs are kept there; null keeps none.
  virtual DocumentStore* OpenDocuments() { return nullptr; }
  // The open workspaces other than `workspace` whose symbols the file
  // sees: those that hold it, the workspace's nested ones and those its
  // configuration links.
  virtual std::vector<std::shared_ptr<workspace::Workspace>> RelatedWorkspaces(
      std::string_view /*path*/, const workspace::Workspace* /*workspace*/) {
    return {};
  }
  // Every open workspace; null: none but the file's own count.
  virtual const projects::Registry* OpenWorkspaces() { return nullptr; }
  // Always a list, empty to clear.
  virtual void Send(std::string_view uri, const std::vector<DocumentDiagnostic>& list) = 0;
};

// Whether the workspace (may be null) publishes for the file: its root is
// in the client's folders (or the file is), and an open document is
// published only by the project it was assigned to.
bool OwnsFileDiagnostics(PublishEnv& env, const workspace::Workspace* workspace,
                         std::string_view path);

struct DocumentToDiagnose {
  std::string uri;
  std::string path;
  std::string_view text;
  const ast::Node* tree = nullptr;
  const std::vector<lexer::ParseError>* syntax_errors = nullptr;
  bool skip_deep = false;
  // While the project indexes: what the deep checks would say is not known
  // yet; only syntax, open-tag and include reports, nothing cached.
  bool syntax_only = false;
  // Takes the computation's and the publication's times and the count.
  DidChangeTiming* timing = nullptr;
  // The parse of `tree`, when the caller holds it.
  parsecache::ParsedFilePtr parsed = nullptr;
};

// Computes, caches and sends one document's list (an excluded file's is
// empty); nothing when the workspace does not own the file, before or after
// the computation.
void PublishDocumentDiagnostics(PublishEnv& env, const std::shared_ptr<workspace::Workspace>& ws,
                                const DocumentToDiagnose& doc);

}  // namespace phpq::lsp::diagnostics
