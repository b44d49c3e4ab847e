#pragma once

// The document notifications and what they send back: the projects'
// documents published to the editor ("textDocument/publishDiagnostics"),
// and the handlers of the open, change, save, close and watched-file
// notifications, which keep the store in step and hand on to the
// projects' document lifecycle.

#include <string_view>
#include <vector>

#include "base/sched/task_group.h"
#include "composer/registry_client.h"
#include "lsp/diagnostics/document_diagnostic.h"
#include "lsp/projects/projects.h"
#include "lsp/server.h"

namespace phpq::lsp::session {

inline constexpr std::string_view kPublishDiagnosticsMethod = "textDocument/publishDiagnostics";

Diagnostic ToProtocol(const diagnostics::DocumentDiagnostic& d);
// Always a list, empty to clear.
void PublishDiagnostics(Server& server, std::string_view uri,
                        const std::vector<diagnostics::DocumentDiagnostic>& list);

// The diagnostics a re-analysed document gets until the inspections are
// published: its syntax errors (none without a parse).
void PublishDocument(Server& server, const projects::DocumentToPublish& doc);

// Sets the projects' publisher to PublishDocument. Before serving.
void InstallDocumentPublisher(Server& server, projects::Projects& projects);

// The lifecycle's outgoing steps over the server's connection. Until their
// features exist, diagnostics are the syntax errors alone, and TODO lists,
// code-lens and semantic-token refreshes are not sent.
class SessionDocumentSteps final : public projects::DocumentSteps {
 public:
  explicit SessionDocumentSteps(Server& server) : server_(server) {}
  ~SessionDocumentSteps() override { checks_.Wait(); }
  void DiagnoseAndPublish(const projects::ProjectPtr& project,
                          const projects::DocumentToPublish& doc, bool syntax_only) override;
  void PublishEmptyDiagnostics(std::string_view uri) override;
  void RediagnoseFromDisk(const projects::ProjectPtr& project, std::string_view uri,
                          std::string_view path) override;
  void PublishComposerDiagnostics(std::string_view uri, std::string_view path,
                                  std::string_view text, bool saved) override;
  void SendEmptyTodos(std::string_view) override {}
  void RefreshCodeLenses() override {}
  void RefreshSemanticTokens() override {}

 private:
  Server& server_;
  composer::RegistryClient registry_;
  // The registry checks of saved manifests: off the reading task.
  base::TaskGroup checks_{base::Lane::kBackground};
};

// The handlers of didOpen, didChange, didSave, didClose (the store's half,
// then the lifecycle) and didChangeWatchedFiles, and the lifecycle's
// steps. Before serving.
void RegisterDocumentHandlers(Server& server, projects::Projects& projects);

}  // namespace phpq::lsp::session
