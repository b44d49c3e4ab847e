#pragma once

// The handlers of the protocol methods that route to projects, on top of
// the protocol core: each decodes its params, asks the projects library,
// and answers through the server's connection.

#include "lsp/projects/projects.h"
#include "lsp/server.h"

namespace phpq::lsp::session {

// The projects' notifications, sent to the editor.
class ServerEvents final : public projects::ProjectEvents {
 public:
  explicit ServerEvents(Server& server) : server_(server) {}
  void SendIndexingState(const projects::IndexingState& state) override;

 private:
  Server& server_;
};

// Replaces the core's initialize by one that also opens the projects below
// the editor's folders and starts them. Before Serve.
void RegisterSessionHandlers(Server& server, projects::Projects& projects);

// "initialize": the core's settings and version check, the pruning of old
// caches, the projects of the folders opened, the result sent, then the
// projects started under one "workspace" indexing session.
void Initialize(Server& server, projects::Projects& projects, const RequestContext& ctx,
                const Message& message);

}  // namespace phpq::lsp::session
