#pragma once

// The document notifications and what they send back: the projects'
// documents published to the editor ("textDocument/publishDiagnostics"),
// and the handlers of the open, change, save, close and watched-file
// notifications, which keep the store in step and hand on to the
// projects' document lifecycle.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/sched/task_group.h"
#include "composer/registry_client.h"
#include "lsp/diagnostics/document_diagnostic.h"
#include "lsp/diagnostics/pipeline.h"
#include "lsp/diagnostics/workspace_diagnostics_host.h"
#include "lsp/formatting/composer_front.h"
#include "lsp/formatting/template_documents.h"
#include "lsp/navigation/test_discovery.h"
#include "lsp/projects/projects.h"
#include "lsp/server.h"
#include "lsp/settings/session_settings.h"

namespace phpq::lsp::session {

inline constexpr std::string_view kPublishDiagnosticsMethod = "textDocument/publishDiagnostics";

Diagnostic ToProtocol(const diagnostics::DocumentDiagnostic& d);
// The whole publishDiagnostics notification (envelope and params) as one
// JSON text, byte for byte what marshalling the protocol records writes.
std::string PublishDiagnosticsMessage(std::string_view uri,
                                      const std::vector<diagnostics::DocumentDiagnostic>& list);
// Always a list, empty to clear.
void PublishDiagnostics(Server& server, std::string_view uri,
                        const std::vector<diagnostics::DocumentDiagnostic>& list);

// The lifecycle's outgoing steps over the server's connection: each
// document's diagnostics computed and published under the stored settings
// (defaults without a store); code lenses and semantic tokens built ahead
// and their refresh asked for; an open document's TODO list after each
// new parse.
class SessionDocumentSteps final : public projects::DocumentSteps, public diagnostics::PublishEnv {
 public:
  SessionDocumentSteps(Server& server, projects::Projects& projects,
                       settings::SettingsStore* store);
  ~SessionDocumentSteps() override { checks_.Wait(); }
  void DiagnoseAndPublish(const projects::ProjectPtr& project,
                          const projects::DocumentToPublish& doc, bool syntax_only) override;
  void PublishEmptyDiagnostics(std::string_view uri) override;
  void RediagnoseFromDisk(const projects::ProjectPtr& project, std::string_view uri,
                          std::string_view path) override;
  void PublishComposerDiagnostics(std::string_view uri, std::string_view path,
                                  std::string_view text, bool saved) override;
  void SendEmptyTodos(std::string_view) override {}
  void PublishFileTests(const projects::ProjectPtr& project,
                        const projects::DocumentToPublish& doc) override;
  void RefreshFileTests(const projects::ProjectPtr& project, std::string_view uri,
                        std::string_view path) override;
  // "workspace/codeLens/refresh", when the editor takes it.
  void RefreshCodeLenses() override;
  std::unique_ptr<DidChangeTiming> StartChangeTiming(std::string_view uri,
                                                     uint64_t version) override;
  void PrecomputeCodeLenses(const projects::ProjectPtr& project, const std::string& path,
                            const std::string& uri) override;
  void RefreshSemanticTokens(std::string_view uri, uint64_t version, std::string_view text,
                             int php_version) override;

  // Template documents: kept apart from the PHP lifecycle.
  bool IsTemplate(std::string_view path) const;
  void TemplateOpened(const std::string& uri, const std::string& path, bool changed);
  void TemplateSaved(const std::string& uri, const std::string& path);
  void TemplateClosed(const std::string& path) { template_timers_.Cancel(path); }

  bool InWorkspaceFolders(std::string_view path) override;
  std::string OpenDocumentRoot(std::string_view path) override;
  bool IsDiagnosticsExcluded(std::string_view path) override;
  DocumentStore* OpenDocuments() override;
  std::vector<std::shared_ptr<workspace::Workspace>> RelatedWorkspaces(
      std::string_view path, const workspace::Workspace* workspace) override;
  const projects::Registry* OpenWorkspaces() override;
  std::shared_ptr<const inspect::InspectionSettings> InspectionConfigFor(
      std::string_view root) override;
  diagnostics::CodeFixSwitch CodeFixSettingsFor(std::string_view root) override;
  void Send(std::string_view uri,
            const std::vector<diagnostics::DocumentDiagnostic>& list) override;

 private:
  void Diagnose(const projects::ProjectPtr& project, const projects::DocumentToPublish& doc,
                bool syntax_only);

  Server& server_;
  projects::Projects& projects_;
  settings::SettingsStore* const store_;
  composer::RegistryClient registry_{formatting::RegistrySettingsFromEnv()};
  navigation::TestUpdates tests_;
  // The registry checks of saved manifests: off the reading task.
  base::TaskGroup checks_{base::Lane::kBackground};
  formatting::TemplateDiagnosticsTimers template_timers_;
  // The projects' stop ends the template timers before the objects their
  // callbacks use go away.
  std::stop_callback<std::function<void()>> stop_timers_;
};

// The projects' workspace diagnostics jobs over the steps, template files
// published by the template front, as the server runs them.
std::shared_ptr<diagnostics::ProjectWorkspaceJobs> NewWorkspaceJobs(
    Server& server, projects::Projects& projects, std::shared_ptr<SessionDocumentSteps> steps);

// The handlers of didOpen, didChange, didSave, didClose (the store's half,
// then the lifecycle) and didChangeWatchedFiles, and the lifecycle's
// steps, which read the settings of `store` (may be null). Before serving.
void RegisterDocumentHandlers(Server& server, projects::Projects& projects,
                              settings::SettingsStore* store = nullptr);

}  // namespace phpq::lsp::session
