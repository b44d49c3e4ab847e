#pragma once

// The server's own requests over whole projects and documents:
// "phpQuenrix/discoverTests" and "phpQuenrix/organizeImports", and the test
// updates the document hooks send ("phpQuenrix/testsChanged").

#include <string>
#include <string_view>

#include "lsp/navigation/test_discovery.h"
#include "lsp/projects/projects.h"
#include "lsp/server.h"
#include "parsecache/parse_text.h"

namespace phpq::lsp::session {

// Before Serve.
void RegisterWorkspaceToolHandlers(Server& server, projects::Projects& projects);

// Sends the tests of a freshly parsed file when it has some, or an empty
// list once when it had some and has none now.
void PublishFileTests(Server& server, navigation::TestUpdates& updates, projects::Project* project,
                      const std::string& path, const std::string& uri,
                      const parsecache::ParsedFile& parsed);
// The same for a file changed, created or deleted on disk (parsed here).
void RefreshFileTests(Server& server, navigation::TestUpdates& updates, projects::Project* project,
                      const std::string& path, const std::string& uri);

}  // namespace phpq::lsp::session
