// phpq-dump hover: hover as the language server answers it.
//   phpq-dump hover [--options=JSON] ROOT FILE --at=OFFSET...
// ROOT is opened and indexed first; then one line per offset:
// {"offset":N,"result":R}, R the HoverResult JSON the server sends, or
// null. --options are initialize's options (the hover settings among them).
#include <boost/json.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "binser/type_names.h"
#include "command.h"
#include "lsp/document_store.h"
#include "lsp/hover/hover.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"
#include "lsp/session/session_settings.h"
#include "lsp/text_positions.h"

namespace phpq::tools {
namespace {

constexpr char kUsage[] = "usage: phpq-dump hover [--options=JSON] ROOT FILE --at=OFFSET...\n";

// Accepts a whole number from 0 up. stoll reports through used how much it read: for "12x" that is
// 2 of 3 characters, so the text is refused. No digits at all or an overflow makes it throw, which
// the catch turns into false.
bool ParseOffset(const std::string& s, int64_t* out) {
  if (s.empty()) return false;
  size_t used = 0;
  try {
    *out = std::stoll(s, &used);
  } catch (...) {
    return false;
  }
  return used == s.size() && *out >= 0;
}

int RunHover(int argc, char** argv) {
  std::vector<std::string> plain;
  std::vector<int64_t> offsets;
  std::string options_json;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--options=")) {
      options_json = arg.substr(10);
      boost::system::error_code ec;
      // Parsed only to reject bad input early; the raw text is what ApplyInitializationOptions
      // receives later.
      const boost::json::value v = boost::json::parse(options_json, ec);
      if (ec || !v.is_object()) {
        std::fprintf(stderr, "phpq-dump hover: bad options %s\n%s", options_json.c_str(), kUsage);
        return 2;
      }
    } else if (arg.starts_with("--at=")) {
      int64_t offset = 0;
      if (!ParseOffset(arg.substr(5), &offset)) {
        std::fprintf(stderr, "phpq-dump hover: bad offset %s\n%s", arg.c_str(), kUsage);
        return 2;
      }
      offsets.push_back(offset);
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "phpq-dump hover: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    } else {
      plain.push_back(arg);
    }
  }
  // Order gives the two plain arguments their meaning: ROOT first, then FILE.
  if (plain.size() != 2 || offsets.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string root = base::AbsoluteCleanPath(plain[0]);
  const std::string file = base::AbsoluteCleanPath(plain[1]);
  binser::RegisterTypeNames();

  lsp::session::SessionState state;
  lsp::session::ApplyInitializationOptions(state, options_json, false);
  lsp::hover::HoverOptions options;
  // Without a current settings object the HoverOptions default stays in force.
  if (const auto current = state.settings().Current())
    options.diagnostic_fallback = current->hover_diagnostic_fallback;

  // Declared before projects, which is built on it, so it is destroyed after projects.
  lsp::DocumentStore documents;
  lsp::projects::Projects projects(documents, nullptr);
  projects.SetWorkspaceFolders({root});
  std::vector<lsp::projects::ProjectPtr> kept;
  // Every root is registered before the first project is started in the loop below; a root that
  // yields no workspace is skipped.
  for (const std::string& r : lsp::projects::ExpandProjectRoots({root})) {
    auto opened =
        projects.registry().GetOrCreate(r, projects.project_settings().PhpVersionForRoot(r));
    if (opened.workspace) kept.push_back(std::move(opened.workspace));
  }
  for (const auto& project : kept) projects.StartProject(project, nullptr);
  (void)projects.ProjectFor(file);
  // Waits for the started work, so the hovers below are not asked of a half-built index.
  projects.Join();

  const auto text = documents.ReadDocumentText(file);
  int rc = 0;
  if (!text) {
    std::fprintf(stderr, "phpq-dump hover: cannot read %s\n", file.c_str());
    // Sets rc instead of returning, so the shutdown at the end also runs when FILE cannot be read.
    rc = 2;
  } else {
    const lsp::lookups::LookupEnv env{&projects, &documents, {}};
    for (int64_t offset : offsets) {
      // An offset past the end is moved to the end, and the moved value is printed: 500 in a text
      // of 120 bytes is answered as 120.
      offset = std::min<int64_t>(offset, static_cast<int64_t>((*text)->size()));
      const int64_t line = lsp::LineOf(**text, offset);
      // Offsets count bytes while the protocol counts UTF-16 units: behind "$é" at the start of a
      // line, 3 bytes in, the column is 2.
      const int64_t character = lsp::Utf16Column(**text, offset);
      const auto answer = lsp::hover::FindHover(env, file, line, character, options);
      // The answer is already JSON and goes in unquoted.
      std::printf("{\"offset\":%lld,\"result\":%s}\n", static_cast<long long>(offset),
                  lsp::hover::HoverAnswerJson(answer).c_str());
    }
    std::fflush(stdout);
  }
  // Work is told to stop and waited for before the projects are closed, so nothing is closed while
  // still in use.
  projects.Stop();
  projects.Join();
  projects.CloseAll();
  return rc;
}

}  // namespace

PHPQ_DUMP_COMMAND(hover, "[--options=JSON] ROOT FILE --at=OFFSET...", RunHover);

}  // namespace phpq::tools
