// phpq-dump lens-references: what a click on a code lens lists, as the
// language server answers "phpQuenrix/codeLensReferences".
//   phpq-dump lens-references ROOT FQCN BADGE [FILE]
// ROOT is opened and indexed as initialize does for the editor's folders;
// then one line: {"uri":U,"position":P,"locations":[...]}. FILE is the
// document the lens stands in (none: an empty uri).
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "binser/type_names.h"
#include "command.h"
#include "lsp/document_paths.h"
#include "lsp/document_store.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/navigation/lens_references.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"

namespace phpq::tools {
namespace {

constexpr char kUsage[] = "usage: phpq-dump lens-references ROOT FQCN BADGE [FILE]\n";

int RunLensReferences(int argc, char** argv) {
  std::vector<std::string> plain;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--")) {
      std::fprintf(stderr, "phpq-dump lens-references: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
    plain.push_back(arg);
  }
  if (plain.size() != 3 && plain.size() != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string root = base::AbsoluteCleanPath(plain[0]);
  const std::string file = plain.size() == 4 ? base::AbsoluteCleanPath(plain[3]) : std::string();
  binser::RegisterTypeNames();

  lsp::DocumentStore documents;
  lsp::projects::Projects projects(documents, nullptr);
  projects.SetWorkspaceFolders({root});
  std::vector<lsp::projects::ProjectPtr> kept;
  for (const std::string& r : lsp::projects::ExpandProjectRoots({root})) {
    auto opened =
        projects.registry().GetOrCreate(r, projects.project_settings().PhpVersionForRoot(r));
    if (opened.workspace) kept.push_back(std::move(opened.workspace));
  }
  for (const auto& project : kept) projects.StartProject(project, nullptr);
  if (!file.empty()) (void)projects.ProjectFor(file);
  projects.Join();

  const lsp::lookups::LookupEnv env{&projects, &documents, {}};
  const std::string uri = file.empty() ? std::string() : lsp::PathToUri(file);
  const auto answer = lsp::navigation::LensReferencesFor(env, uri, plain[1], plain[2]);
  std::printf("%s\n", lsp::navigation::LensReferencesJson(answer).c_str());
  std::fflush(stdout);
  projects.Stop();
  projects.Join();
  projects.CloseAll();
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(lens - references, "ROOT FQCN BADGE [FILE]", RunLensReferences);

}  // namespace phpq::tools
