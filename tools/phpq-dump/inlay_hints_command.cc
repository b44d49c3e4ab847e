// phpq-dump inlay-hints: the inlay hints the language server answers.
//   phpq-dump inlay-hints [--resolve] ROOT FILE [--lines=A:B]
// ROOT is opened and indexed as initialize does for the editor's folders;
// then one line per InlayHint as the server sends it (with --resolve, as
// inlayHint/resolve answers it). --lines=A:B asks for the range from line A
// to line B, character 0 each (lines from 0); the whole file by default.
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
#include "lsp/navigation/inlay_hints.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"
#include "lsp/text_positions.h"

namespace phpq::tools {
namespace {

constexpr char kUsage[] = "usage: phpq-dump inlay-hints [--resolve] ROOT FILE [--lines=A:B]\n";

// Takes plain digits, with no sign or spaces. At most nine are allowed, so the value stays below
// 1000000000 and cannot overflow. `out` is written on success alone.
bool ParseLine(const std::string& s, int64_t* out) {
  if (s.empty() || s.size() > 9) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

int RunInlayHints(int argc, char** argv) {
  std::vector<std::string> plain;
  bool resolve = false;
  bool has_lines = false;
  int64_t first = 0, last = 0;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--resolve") {
      resolve = true;
    } else if (arg.starts_with("--lines=")) {
      const std::string v = arg.substr(8);
      const size_t colon = v.find(':');
      // For "10:20" the colon is at index 2 and the halves are "10" and "20". A missing half is
      // empty and fails in ParseLine, and so does a second colon, which stays in the right half.
      if (colon == std::string::npos || !ParseLine(v.substr(0, colon), &first) ||
          !ParseLine(v.substr(colon + 1), &last)) {
        std::fprintf(stderr, "phpq-dump inlay-hints: bad lines %s\n%s", arg.c_str(), kUsage);
        return 2;
      }
      has_lines = true;
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "phpq-dump inlay-hints: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    } else {
      plain.push_back(arg);
    }
  }
  if (plain.size() != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string root = base::AbsoluteCleanPath(plain[0]);
  const std::string file = base::AbsoluteCleanPath(plain[1]);
  binser::RegisterTypeNames();

  // The store is declared before the projects that refer to it, so it is destroyed after them.
  lsp::DocumentStore documents;
  lsp::projects::Projects projects(documents, nullptr);
  projects.SetWorkspaceFolders({root});
  std::vector<lsp::projects::ProjectPtr> kept;
  // All roots are opened first and started afterwards, so indexing begins with the whole set
  // registered. Roots that yield no workspace are skipped.
  for (const std::string& r : lsp::projects::ExpandProjectRoots({root})) {
    auto opened =
        projects.registry().GetOrCreate(r, projects.project_settings().PhpVersionForRoot(r));
    if (opened.workspace) kept.push_back(std::move(opened.workspace));
  }
  for (const auto& project : kept) projects.StartProject(project, nullptr);
  (void)projects.ProjectFor(file);
  // Waits for the started work before the hints are asked for, so that the answer does not depend
  // on how far indexing has come.
  projects.Join();
  // Once the projects are started, every return goes through here: output is flushed, work is
  // stopped and waited for, and then the projects are closed. The returns above leave before there
  // is anything to shut down.
  auto finish = [&](int rc) {
    std::fflush(stdout);
    projects.Stop();
    projects.Join();
    projects.CloseAll();
    return rc;
  };

  const auto text = documents.ReadDocumentText(file);
  if (!text) {
    std::fprintf(stderr, "phpq-dump inlay-hints: cannot read %s\n", file.c_str());
    return finish(2);
  }
  lsp::Range range;
  if (has_lines) {
    range.start = {first, 0};
    range.end = {last, 0};
  } else {
    range.end = {lsp::LineOf(**text, static_cast<int64_t>((*text)->size())) + 1, 0};
  }
  const lsp::lookups::LookupEnv env{&projects, &documents, {}};
  lsp::navigation::DocumentStates states;
  const auto answer =
      lsp::navigation::InlayHintsFor(env, documents, &states, lsp::PathToUri(file), range);
  for (const lsp::InlayHint& hint : answer.hints) {
    // A hint that cannot be marshalled is left out, and the others are still printed.
    auto json = lsp::MarshalJSON(resolve ? lsp::navigation::BuildResolvedInlayHint(hint) : hint);
    if (json) std::printf("%s\n", json->c_str());
  }
  return finish(0);
}

}  // namespace

PHPQ_DUMP_COMMAND(inlay - hints, "[--resolve] ROOT FILE [--lines=A:B]", RunInlayHints);

}  // namespace phpq::tools
