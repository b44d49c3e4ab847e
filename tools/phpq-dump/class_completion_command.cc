// phpq-dump class-completion: the class names completion offers after a
// keyword that only a declared name may follow.
//   phpq-dump class-completion ROOT FILE OFFSET [--trigger=N]
// ROOT is opened and indexed as initialize does for the editor's folders;
// then {"context":K} (0: no keyword context) and, in rank order, one
// {"label":L,"fqcn":F,"kind":K,"score":S,"import":B,"span":[S,E]|null} per
// candidate (K the symbol kind, span the typed bytes the full name
// replaces). --trigger is the completion's trigger kind (1 by default).
#include <boost/json.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "binser/type_names.h"
#include "command.h"
#include "lsp/document_store.h"
#include "lsp/navigation/class_name_items.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"
#include "symbols/symbol_kind.h"

namespace phpq::tools {
namespace {

constexpr char kUsage[] = "usage: phpq-dump class-completion ROOT FILE OFFSET [--trigger=N]\n";

bool ParseNumber(const std::string& s, int64_t* out) {
  if (s.empty() || s.size() > 18) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

int RunClassCompletion(int argc, char** argv) {
  std::vector<std::string> plain;
  int64_t trigger = 1;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--trigger=")) {
      if (!ParseNumber(arg.substr(10), &trigger)) {
        std::fprintf(stderr, "phpq-dump class-completion: bad trigger %s\n%s", arg.c_str(), kUsage);
        return 2;
      }
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "phpq-dump class-completion: unknown option %s\n%s", arg.c_str(),
                   kUsage);
      return 2;
    } else {
      plain.push_back(arg);
    }
  }
  int64_t offset = 0;
  if (plain.size() != 3 || !ParseNumber(plain[2], &offset)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string root = base::AbsoluteCleanPath(plain[0]);
  const std::string file = base::AbsoluteCleanPath(plain[1]);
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
  lsp::projects::ProjectPtr project = projects.ProjectFor(file);
  projects.Join();
  auto finish = [&](int rc) {
    std::fflush(stdout);
    projects.Stop();
    projects.Join();
    projects.CloseAll();
    return rc;
  };
  const auto text = documents.ReadDocumentText(file);
  if (!text) {
    std::fprintf(stderr, "phpq-dump class-completion: cannot read %s\n", file.c_str());
    return finish(2);
  }
  offset = std::min<int64_t>(offset, static_cast<int64_t>((*text)->size()));
  const lsp::navigation::ClassNameCandidates found = lsp::navigation::ClassNameCompletion(
      project.get(), file, **text, offset, static_cast<int>(trigger));
  std::printf("{\"context\":%d}\n", found.context);
  for (const lsp::navigation::ClassNameCandidate& c : found.items) {
    boost::json::object o;
    o["label"] = c.label;
    o["fqcn"] = c.symbol->fqcn.view();
    o["kind"] = std::string(symbols::String(c.symbol->kind));
    o["score"] = c.score;
    o["import"] = c.import_edit;
    if (c.span) {
      o["span"] = boost::json::array{c.span->start, c.span->end};
    } else {
      o["span"] = nullptr;
    }
    std::printf("%s\n", boost::json::serialize(o).c_str());
  }
  return finish(0);
}

}  // namespace

PHPQ_DUMP_COMMAND(class - completion, "ROOT FILE OFFSET [--trigger=N]", RunClassCompletion);

}  // namespace phpq::tools
