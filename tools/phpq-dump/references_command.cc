// phpq-dump references: find references as the language server answers it.
//   phpq-dump references ROOT FILE OFFSET [--declaration]
// ROOT is opened and indexed as initialize does for the editor's folders;
// then one line per location {"uri":U,"range":R}, in the order the server
// sends them, and {"count":N}. --declaration asks for the declarations too.
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "binser/type_names.h"
#include "command.h"
#include "lsp/document_store.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/marshal.h"
#include "lsp/navigation/references.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"
#include "lsp/text_positions.h"

namespace phpq::tools {
namespace {

// Runs one find-references query in this process and prints what it gives. The arguments are
// sorted first, then the roots that ROOT expands to are opened, started and joined, and only then
// is the question asked. One DocumentStore serves both the projects and the query, so the text
// that turns the byte offset into a line and column comes from the store the query is given.
constexpr char kUsage[] = "usage: phpq-dump references ROOT FILE OFFSET [--declaration]\n";

// Takes decimal digits only, so an empty string, a sign or a blank fails, and *out is written only
// on success. The limit of 18 digits keeps v below 10^18, which fits int64_t, so the
// multiplication needs no overflow check. "42" gives 4, then 4 * 10 + 2.
bool ParseOffset(const std::string& s, int64_t* out) {
  if (s.empty() || s.size() > 18) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

int RunReferences(int argc, char** argv) {
  std::vector<std::string> plain;
  bool declaration = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--declaration") {
      declaration = true;
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "phpq-dump references: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    } else {
      plain.push_back(arg);
    }
  }
  int64_t offset = 0;
  if (plain.size() != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!ParseOffset(plain[2], &offset)) {
    std::fprintf(stderr, "phpq-dump references: bad offset %s\n%s", plain[2].c_str(), kUsage);
    return 2;
  }
  const std::string root = base::AbsoluteCleanPath(plain[0]);
  const std::string file = base::AbsoluteCleanPath(plain[1]);
  binser::RegisterTypeNames();

  lsp::DocumentStore documents;
  lsp::projects::Projects projects(documents, nullptr);
  projects.SetWorkspaceFolders({root});
  // Opening and starting are two passes over the roots: each workspace that opens is in the
  // registry before the first StartProject call.
  std::vector<lsp::projects::ProjectPtr> kept;
  for (const std::string& r : lsp::projects::ExpandProjectRoots({root})) {
    auto opened =
        projects.registry().GetOrCreate(r, projects.project_settings().PhpVersionForRoot(r));
    if (opened.workspace) kept.push_back(std::move(opened.workspace));
  }
  for (const auto& project : kept) projects.StartProject(project, nullptr);
  (void)projects.ProjectFor(file);
  projects.Join();
  // The returns from here on go through this, to flush the output and shut the projects down. Stop
  // comes before Join, and CloseAll runs last, after the wait.
  auto finish = [&](int rc) {
    std::fflush(stdout);
    projects.Stop();
    projects.Join();
    projects.CloseAll();
    return rc;
  };

  const auto text = documents.ReadDocumentText(file);
  if (!text) {
    std::fprintf(stderr, "phpq-dump references: cannot read %s\n", file.c_str());
    return finish(2);
  }
  // An offset past the end means the end of the text: 500 in a text of 120 bytes becomes 120.
  offset = std::min<int64_t>(offset, static_cast<int64_t>((*text)->size()));
  const lsp::lookups::LookupEnv env{&projects, &documents, {}};
  const auto answer = lsp::navigation::FindReferences(
      env, file, lsp::LineOf(**text, offset), lsp::Utf16Column(**text, offset), declaration);
  for (const lsp::Location& loc : answer.locations) {
    auto json = lsp::MarshalJSON(loc);
    if (json) std::printf("%s\n", json->c_str());
  }
  // Counts the locations of the answer, not the printed lines; one that fails to marshal prints
  // nothing above but is counted here.
  std::printf("{\"count\":%zu}\n", answer.locations.size());
  return finish(0);
}

}  // namespace

PHPQ_DUMP_COMMAND(references, "ROOT FILE OFFSET [--declaration]", RunReferences);

}  // namespace phpq::tools
