// phpq-dump discover-tests: the test view's discovery as the language
// server answers it.
//   phpq-dump discover-tests ROOT...
// Each ROOT is opened and indexed as initialize does for the editor's
// folders; then one TestFile per line, in the order of the answer.
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "binser/type_names.h"
#include "command.h"
#include "lsp/document_store.h"
#include "lsp/navigation/test_discovery.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"

namespace phpq::tools {
namespace {

constexpr char kUsage[] = "usage: phpq-dump discover-tests ROOT...\n";

int RunDiscoverTests(int argc, char** argv) {
  std::vector<std::string> roots;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--")) {
      std::fprintf(stderr, "phpq-dump discover-tests: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
    roots.push_back(base::AbsoluteCleanPath(arg));
  }
  if (roots.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  binser::RegisterTypeNames();

  lsp::DocumentStore documents;
  lsp::projects::Projects projects(documents, nullptr);
  projects.SetWorkspaceFolders(roots);
  std::vector<lsp::projects::ProjectPtr> kept;
  for (const std::string& r : lsp::projects::ExpandProjectRoots(roots)) {
    auto opened =
        projects.registry().GetOrCreate(r, projects.project_settings().PhpVersionForRoot(r));
    if (opened.workspace) kept.push_back(std::move(opened.workspace));
  }
  for (const auto& project : kept) projects.StartProject(project, nullptr);
  projects.Join();

  for (const auto& file : lsp::navigation::DiscoverAllTests(projects)) {
    std::printf("%s\n", lsp::navigation::TestFileJson(file).c_str());
  }
  std::fflush(stdout);
  projects.Stop();
  projects.Join();
  projects.CloseAll();
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(discover - tests, "ROOT...", RunDiscoverTests);

}  // namespace phpq::tools
