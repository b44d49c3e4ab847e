// phpq-dump projects: the language server's projects as it opens, starts and
// indexes them for the editor's folders, then what each PATH's project is.
//   phpq-dump projects [--folder=DIR]... [--open=FILE]... [--extension-path=DIR] PATH...
// --extension-path is the editor extension's directory, as initialize
// gives it (its stub directory counts). Each indexing-state notification as
// {"indexingState":{...}}, then one line per PATH, then {"indexed_ms":X,"peak_rss_mb":X}.
//   phpq-dump php-files PATH
// The PHP files that belong to the project at PATH: {"file":P} each, then
// {"files":N}; {"error":T} and exit 1 when PATH cannot be walked.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "base/paths.h"
#include "binser/type_names.h"
#include "command.h"
#include "discovery/collect_php_files.h"
#include "folder_index.h"
#include "json/writer.h"
#include "lsp/document_store.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"

namespace phpq::tools {
namespace {

std::mutex out_mu;

void Line(const std::string& text) {
  std::lock_guard lock(out_mu);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The notifications as the editor would get them, one a line.
class PrintedEvents final : public lsp::projects::ProjectEvents {
 public:
  void SendIndexingState(const lsp::projects::IndexingState& state) override {
    Line("{\"indexingState\":" + lsp::projects::IndexingStateJson(state) + "}");
  }
};

void RootOrNull(json::Writer& w, const lsp::projects::ProjectPtr& project) {
  if (project) {
    w.String(project->ProjectRoot());
  } else {
    w.Null();
  }
}

void Roots(json::Writer& w, const std::vector<lsp::projects::ProjectPtr>& list) {
  w.BeginArray();
  for (const auto& p : list) w.String(p->ProjectRoot());
  w.EndArray();
}

int RunProjects(int argc, char** argv) {
  std::vector<std::string> folders, open, paths;
  std::string extension_path;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--folder=")) {
      folders.push_back(base::AbsoluteCleanPath(arg.substr(9)));
    } else if (arg.starts_with("--extension-path=")) {
      extension_path = base::AbsoluteCleanPath(arg.substr(17));
    } else if (arg.starts_with("--open=")) {
      open.push_back(base::AbsoluteCleanPath(arg.substr(7)));
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "phpq-dump projects: unknown option %s\n", arg.c_str());
      return 2;
    } else {
      paths.push_back(base::AbsoluteCleanPath(arg));
    }
  }
  if (paths.empty() && folders.empty()) {
    std::fprintf(stderr,
                 "usage: phpq-dump projects [--folder=DIR]... [--open=FILE]... "
                 "[--extension-path=DIR] PATH...\n");
    return 2;
  }
  binser::RegisterTypeNames();
  const auto start = std::chrono::steady_clock::now();
  lsp::DocumentStore documents;
  for (const std::string& file : open) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    documents.StoreOpenText(file, text.str());
  }
  PrintedEvents events;
  lsp::projects::Projects projects(documents, &events);
  projects.SetWorkspaceFolders(folders);
  if (!extension_path.empty()) projects.SetExtensionPath(extension_path);
  // As the server's initialize: the folders' projects opened, then started
  // under one session.
  std::vector<lsp::projects::ProjectPtr> kept;
  if (!folders.empty()) {
    for (const std::string& root : lsp::projects::ExpandProjectRoots(folders)) {
      auto opened = projects.registry().GetOrCreate(
          root, projects.project_settings().PhpVersionForRoot(root));
      if (opened.workspace) kept.push_back(std::move(opened.workspace));
    }
  }
  if (!kept.empty()) {
    auto reporter = projects.NewIndexingProgress(lsp::projects::kModeWorkspace,
                                                 static_cast<int64_t>(kept.size()), nullptr);
    for (const auto& project : kept) projects.StartProject(project, reporter);
  }
  // The paths' own projects open and start as a request would open them.
  std::vector<lsp::projects::ProjectPtr> owners;
  for (const std::string& path : paths) owners.push_back(projects.ProjectFor(path));
  projects.Join();
  const std::chrono::duration<double, std::milli> indexed =
      std::chrono::steady_clock::now() - start;

  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    json::Writer w;
    w.BeginObject();
    w.Key("path");
    w.String(path);
    w.Key("project");
    RootOrNull(w, owners[i]);
    w.Key("guess");
    w.String(lsp::projects::GuessProjectRoot(path, projects.FolderHintFor(path)));
    w.Key("containing");
    Roots(w, projects.ProjectsContaining(path));
    w.Key("preferred");
    RootOrNull(w, projects.PreferredProjectFor(path));
    w.Key("scope");
    Roots(w, projects.SearchScope(path, owners[i]));
    w.Key("folder");
    w.String(projects.WorkspaceFolderOf(path));
    w.Key("vendor_excluded");
    w.Bool(projects.IsExcludedVendorFile(path));
    w.Key("library_excluded");
    w.Bool(projects.IsExcludedLibraryFile(path));
    w.EndObject();
    Line(w.Take());
  }
  char tail[128];
  std::snprintf(tail, sizeof(tail), "{\"indexed_ms\":%.1f,\"peak_rss_mb\":%.1f}", indexed.count(),
                PeakRssMb());
  Line(tail);
  projects.Stop();
  projects.Join();
  projects.CloseAll();
  return 0;
}

int RunPhpFiles(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: phpq-dump php-files PATH\n");
    return 2;
  }
  auto files = discovery::CollectPhpFiles(argv[0]);
  if (!files) {
    json::Writer w;
    w.BeginObject();
    w.Key("error");
    w.String(files.error().message);
    w.EndObject();
    Line(w.Take());
    return 1;
  }
  for (const std::string& file : *files) {
    json::Writer w;
    w.BeginObject();
    w.Key("file");
    w.String(file);
    w.EndObject();
    Line(w.Take());
  }
  Line("{\"files\":" + std::to_string(files->size()) + "}");
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(projects, "[--folder=DIR]... [--open=FILE]... [--extension-path=DIR] PATH...",
                  RunProjects);
PHPQ_DUMP_COMMAND(php - files, "PATH", RunPhpFiles);

}  // namespace phpq::tools
