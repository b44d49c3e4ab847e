// phpq-dump definition: go to definition as the language server answers it.
//   phpq-dump definition [--folder=DIR]... ROOT FILE (OFFSET | --line=L:C)...
// ROOT is opened and indexed as initialize does for the editor's folders
// (ROOT itself when no --folder is given); then one line per position:
// {"offset":N,"step":K,"result":R}, R the JSON the server answers (a
// Location, a list of them, or null) and K the step of the chain that found
// it (0: none). --line=L:C is a protocol position (line from 0, UTF-16
// character).
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "binser/type_names.h"
#include "command.h"
#include "lsp/document_store.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/navigation/definition.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"
#include "lsp/text_positions.h"

namespace phpq::tools {
namespace {

// Opens and indexes the project roots, then answers a list of definition requests against one
// file. Arguments become Ask records, which stay in the order given. The folders are expanded to
// roots, their projects are opened, started and joined, and only then is the file's text read and
// each position looked up. Both ways of giving a position are brought to the same triple of
// offset, line and character. Once the projects are open, every exit goes through the same
// shutdown calls.
constexpr char kUsage[] =
    "usage: phpq-dump definition [--folder=DIR]... ROOT FILE (OFFSET | --line=L:C)...\n";

// by_line tells which fields count: line and character when true, offset when false. The others
// stay 0.
struct Ask {
  bool by_line = false;
  int64_t offset = 0;
  int64_t line = 0;
  int64_t character = 0;
};

// Besides needing the whole text to be a number, this refuses negative values, so "-1" fails
// although stoll reads it.
bool ParseInt(const std::string& s, int64_t* out) {
  if (s.empty()) return false;
  size_t used = 0;
  try {
    *out = std::stoll(s, &used);
  } catch (...) {
    return false;
  }
  return used == s.size() && *out >= 0;
}

int RunDefinition(int argc, char** argv) {
  std::vector<std::string> folders, plain;
  std::vector<Ask> asks;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--folder=")) {
      folders.push_back(base::AbsoluteCleanPath(arg.substr(9)));
    } else if (arg.starts_with("--line=")) {
      const std::string pos = arg.substr(7);
      // "--line=4:10" leaves "4:10", so colon is 1, the line is 4 and the character is 10. A
      // missing colon or an empty side is a bad position.
      const size_t colon = pos.find(':');
      Ask a;
      a.by_line = true;
      if (colon == std::string::npos || !ParseInt(pos.substr(0, colon), &a.line) ||
          !ParseInt(pos.substr(colon + 1), &a.character)) {
        std::fprintf(stderr, "phpq-dump definition: bad position %s\n%s", arg.c_str(), kUsage);
        return 2;
      }
      asks.push_back(a);
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "phpq-dump definition: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    } else if (plain.size() < 2) {
      // The first two plain arguments are ROOT and FILE, so offsets can only follow them. A --line
      // option may stand anywhere.
      plain.push_back(arg);
    } else {
      Ask a;
      if (!ParseInt(arg, &a.offset)) {
        std::fprintf(stderr, "phpq-dump definition: bad offset %s\n%s", arg.c_str(), kUsage);
        return 2;
      }
      asks.push_back(a);
    }
  }
  if (plain.size() != 2 || asks.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string root = base::AbsoluteCleanPath(plain[0]);
  const std::string file = base::AbsoluteCleanPath(plain[1]);
  if (folders.empty()) folders.push_back(root);
  binser::RegisterTypeNames();

  // Declared before projects, which is built on it, so that it is destroyed after it.
  lsp::DocumentStore documents;
  lsp::projects::Projects projects(documents, nullptr);
  projects.SetWorkspaceFolders(folders);
  // All roots are opened and collected first and started in a second loop, so the registry holds
  // them all before the first one starts. A root that yields no workspace is left out.
  std::vector<lsp::projects::ProjectPtr> kept;
  for (const std::string& r : lsp::projects::ExpandProjectRoots(folders)) {
    auto opened =
        projects.registry().GetOrCreate(r, projects.project_settings().PhpVersionForRoot(r));
    if (opened.workspace) kept.push_back(std::move(opened.workspace));
  }
  for (const auto& project : kept) projects.StartProject(project, nullptr);
  (void)projects.ProjectFor(file);
  // Waits for the started work, so the answers do not depend on how far it had come.
  projects.Join();

  const auto text = documents.ReadDocumentText(file);
  if (!text) {
    std::fprintf(stderr, "phpq-dump definition: cannot read %s\n", file.c_str());
    projects.Stop();
    projects.Join();
    projects.CloseAll();
    return 2;
  }
  const lsp::lookups::LookupEnv env{&projects, &documents, {}};
  for (const Ask& a : asks) {
    int64_t offset = a.offset, line = a.line, character = a.character;
    if (a.by_line) {
      offset = lsp::OffsetAt(**text, line, character);
    } else {
      // An offset past the end is pulled back to the text's size: 500 in a file of 120 bytes
      // becomes 120, and 120 is what gets printed.
      offset = std::min<int64_t>(offset, static_cast<int64_t>((*text)->size()));
      line = lsp::LineOf(**text, offset);
      // The lookup takes UTF-16 columns, not bytes: just after a leading "é", which is two bytes
      // in UTF-8, the byte column is 2 but the character is 1.
      character = lsp::Utf16Column(**text, offset);
    }
    const auto answer = lsp::navigation::FindDefinition(env, file, line, character);
    std::printf("{\"offset\":%lld,\"step\":%d,\"result\":%s}\n", static_cast<long long>(offset),
                answer.step, answer.json.c_str());
  }
  std::fflush(stdout);
  // Output is flushed before this, so the answers are out even if the shutdown takes time. The
  // order is stop, wait, then close, the same as on the read failure above.
  projects.Stop();
  projects.Join();
  projects.CloseAll();
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(definition, "[--folder=DIR]... ROOT FILE (OFFSET | --line=L:C)...",
                  RunDefinition);

}  // namespace phpq::tools
