#pragma once

// The handlers of the protocol methods that route to projects, on top of
// the protocol core: each decodes its params, asks the projects library,
// and answers through the server's connection.

#include <functional>
#include <memory>
#include <string>

#include "base/sched/signal.h"
#include "lsp/projects/projects.h"
#include "lsp/server.h"
#include "lsp/session/session_settings.h"

namespace phpq::lsp::session {

// The projects' notifications, sent to the editor.
class ServerEvents final : public projects::ProjectEvents {
 public:
  explicit ServerEvents(Server& server) : server_(server) {}
  void SendIndexingState(const projects::IndexingState& state) override;
  void SendNotification(std::string_view method, std::string params) override;

 private:
  Server& server_;
};

// The projects' view of the stored settings: the PHP version and include
// paths of a root from the settings record, the built-ins from the stub
// directory.
class StoredProjectSettings final : public settings::ProjectSettings {
 public:
  explicit StoredProjectSettings(settings::SettingsStore& store) : store_(store) {}
  std::string PhpVersionForRoot(std::string_view root) override;
  std::shared_ptr<symbols::SymbolIndex> BuiltinsFor(std::string_view version) override;
  std::vector<std::string> IncludePathsFor(std::string_view root) override;
  std::shared_ptr<symbols::SymbolIndex> IncludePathIndexFor(std::string_view root) override {
    return store_.IncludePathIndexFor(root);
  }
  void SetStubDirectory(std::string dir) { builtins_.SetStubDirectory(std::move(dir)); }

 private:
  settings::SettingsStore& store_;
  projects::DefaultProjectSettings builtins_;
};

// A project refresh from scratch that a reindex waits for: the signal fires
// when the refresh of the root has finished.
using FullRefreshFn = std::function<std::shared_ptr<base::Signal>(const std::string& root)>;
// A project refresh after the debounce (a changed PHP version or PHP
// file extensions).
using ScheduleRefreshFn = std::function<void(const std::string& root)>;

// What the handlers share; outlives serving.
struct Session {
  Server& server;
  projects::Projects& projects;
  SessionState& state;
  FullRefreshFn full_refresh;
  ScheduleRefreshFn schedule_refresh;
};

// Registers initialize (the core's settings and version check, the stored
// settings, the pruning of old caches, the projects of the folders opened,
// the result sent, then the projects started under one "workspace"
// indexing session), the configuration and folder changes and
// executeCommand. Before Serve; `session` outlives serving.
void RegisterSessionHandlers(Session& session);

void Initialize(Session& session, const RequestContext& ctx, const Message& message);
void DidChangeWorkspaceFolders(Session& session, const RequestContext& ctx, const Message& message);
void DidChangeConfiguration(Session& session, const RequestContext& ctx, const Message& message);
void ExecuteCommand(Session& session, const RequestContext& ctx, const Message& message);

}  // namespace phpq::lsp::session
