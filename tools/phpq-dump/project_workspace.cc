/*
 * Opens a project in a fixed order: the workspace, the built-ins for the version that workspace
 * reports, the project's index, then a wait for its references. A failing step returns at once
 * with its error wrapped in the name of the step, so a caller gets either the finished workspace
 * or an error.
 */
#include "project_workspace.h"

#include <stop_token>
#include <string>

#include "binser/type_names.h"
#include "stubs/stub_dir.h"
#include "stubs/stub_store.h"

namespace phpq::tools {

base::Result<std::shared_ptr<workspace::Workspace>> OpenProjectWorkspace(
    std::string_view root, std::string_view php_version) {
  auto created = workspace::Workspace::CreateWithoutCache(root, php_version);
  if (!created) return std::unexpected(base::Wrap(created.error(), "opening the project"));
  std::shared_ptr<workspace::Workspace> ws = *created;
  // Without a stub directory the project is typed by its own declarations.
  if (const std::string dir = stubs::StubDirBesideProgram(); !dir.empty()) {
    binser::RegisterTypeNames();
    auto built = stubs::LoadStubIndex(dir, ws->PHPVersion());
    if (!built) return std::unexpected(base::Wrap(built.error(), "loading the built-ins"));
    ws->SetStubSymbols(built->index);
  }
  if (auto failed = ws->IndexProject(std::stop_token{}).error) {
    return std::unexpected(base::Wrap(*failed, "indexing the project"));
  }
  ws->ReferencesDone()->Wait();
  return ws;
}

}  // namespace phpq::tools
