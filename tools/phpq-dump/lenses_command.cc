// phpq-dump lenses: the code lenses of a document as the language server
// sends them.
//   phpq-dump lenses ROOT FILE
// ROOT is opened and indexed as initialize does for the editor's folders;
// then one line per CodeLens, in the order the server sends them.
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "binser/type_names.h"
#include "command.h"
#include "lsp/document_paths.h"
#include "lsp/document_store.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/marshal.h"
#include "lsp/navigation/code_lenses.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"

namespace phpq::tools {
namespace {

constexpr char kUsage[] = "usage: phpq-dump lenses ROOT FILE\n";

int RunLenses(int argc, char** argv) {
  std::vector<std::string> plain;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--")) {
      std::fprintf(stderr, "phpq-dump lenses: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
    plain.push_back(arg);
  }
  if (plain.size() != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string root = base::AbsoluteCleanPath(plain[0]);
  const std::string file = base::AbsoluteCleanPath(plain[1]);
  binser::RegisterTypeNames();

  lsp::DocumentStore documents;
  lsp::projects::Projects projects(documents, nullptr);
  projects.SetWorkspaceFolders({root});
  // Opens all the roots before starting any project. A root for which GetOrCreate gives no
  // workspace is skipped, and the others still run.
  std::vector<lsp::projects::ProjectPtr> kept;
  for (const std::string& r : lsp::projects::ExpandProjectRoots({root})) {
    auto opened =
        projects.registry().GetOrCreate(r, projects.project_settings().PhpVersionForRoot(r));
    if (opened.workspace) kept.push_back(std::move(opened.workspace));
  }
  for (const auto& project : kept) projects.StartProject(project, nullptr);
  (void)projects.ProjectFor(file);
  // Waits for the started projects, so the lenses below are computed after indexing and not
  // halfway through it.
  projects.Join();
  // The way out once projects are running: it flushes the output, stops the projects, waits for
  // them, closes them and hands back the exit code. The returns above need none of this, as no
  // project exists yet there.
  auto finish = [&](int rc) {
    std::fflush(stdout);
    projects.Stop();
    projects.Join();
    projects.CloseAll();
    return rc;
  };
  // Only tests that the file can be read; the text is not kept. Projects have been started by now,
  // so this failure leaves through finish as well.
  if (!documents.ReadDocumentText(file)) {
    std::fprintf(stderr, "phpq-dump lenses: cannot read %s\n", file.c_str());
    return finish(2);
  }
  const lsp::lookups::LookupEnv env{&projects, &documents, {}};
  const auto answer = lsp::navigation::DocumentCodeLenses(env, documents, lsp::PathToUri(file));
  for (const lsp::CodeLens& lens : answer.lenses) {
    auto json = lsp::MarshalJSON(lens);
    // A lens that MarshalJSON cannot turn into text is left out, and the exit code stays 0.
    if (json) std::printf("%s\n", json->c_str());
  }
  return finish(0);
}

}  // namespace

PHPQ_DUMP_COMMAND(lenses, "ROOT FILE", RunLenses);

}  // namespace phpq::tools
