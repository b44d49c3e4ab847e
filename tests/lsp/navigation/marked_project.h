/*
 * The constructor strips the marks, writes the plain texts to disk, opens each project root found
 * there and waits for the started work, so a test can ask as soon as the object exists. Texts
 * opened later go through documents(), the same store that the projects and the environment use.
 * Marks count lines from 1 and the protocol from 0, so the helpers here subtract one from each
 * line but leave columns alone.
 */
#pragma once

// A project made in a temporary folder from marked-up files (Annotations),
// opened and indexed as the server does it, with the lookups' environment
// over it, so that tests name places by marks instead of offsets.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "annotations.h"
#include "lsp/document_paths.h"
#include "lsp/document_store.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/marshal.h"
#include "lsp/navigation/definition.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"
#include "lsp/text_positions.h"

namespace phpq::lsp::testing {

// The environment holds pointers to the document store and the projects of this object. Copies of
// it, such as tests make to set a stop token, must not outlive the object.
class MarkedProject {
 public:
  using Files = std::vector<std::pair<std::string, std::string>>;

  MarkedProject(const std::string& name, const Files& files) {
    namespace fs = std::filesystem;
    // The process id and the test's name keep test programs that run at the same time out of each
    // other's folders.
    root_ = (fs::temp_directory_path() / ("definition-" + std::to_string(::getpid()) + "-" + name))
                .string();
    // Clears what an earlier run that ended early may have left under the same name.
    fs::remove_all(root_);
    for (const auto& [rel, marked] : files) {
      marks_.emplace(rel, test::Annotations(marked));
      Write(rel, marks_.at(rel).text());
    }
    ::setenv("PHPQUENRIX_CACHE_DIR", (root_ + "-cache").c_str(), 1);
    // Comes after the cache variable is set, so the projects start with this folder's cache. The
    // variable belongs to the whole process, so a later MarkedProject replaces it.
    projects_ = std::make_unique<projects::Projects>(documents_, nullptr);
    projects_->SetWorkspaceFolders({root_});
    for (const std::string& r : projects::ExpandProjectRoots({root_})) {
      auto opened =
          projects_->registry().GetOrCreate(r, projects_->project_settings().PhpVersionForRoot(r));
      if (opened.workspace) projects_->StartProject(opened.workspace, nullptr);
    }
    // Without this wait, tests would race with the indexing started above.
    projects_->Join();
    env_ = lookups::LookupEnv{projects_.get(), &documents_, {}};
  }
  ~MarkedProject() {
    // Background work is stopped and waited for before the projects are closed, and the folders go
    // last, when nothing is left to use them.
    projects_->Stop();
    projects_->Join();
    projects_->CloseAll();
    projects_.reset();
    std::filesystem::remove_all(root_);
    std::filesystem::remove_all(root_ + "-cache");
  }

  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
  // A file that was not given to the constructor makes this throw.
  const test::Annotations& Marks(const std::string& rel) const { return marks_.at(rel); }
  const lookups::LookupEnv& env() const { return env_; }
  projects::Projects& projects() { return *projects_; }
  DocumentStore& documents() { return documents_; }
  lookups::ProjectPtr Project(const std::string& rel) { return projects_->ProjectFor(Path(rel)); }

  navigation::DefinitionAnswer DefinitionAt(const std::string& rel, const std::string& point) {
    const test::Point p = Marks(rel).point(point);
    return navigation::FindDefinition(env_, Path(rel), p.line - 1, p.utf16_column);
  }

  // The JSON of the location of a marked range (`"null"` for no range).
  std::string LocationOf(const std::string& rel, const std::string& range) const {
    const test::Range r = Marks(rel).range(range);
    Location loc;
    loc.uri = PathToUri(Path(rel));
    loc.range.start = {r.start.line - 1, r.start.utf16_column};
    loc.range.end = {r.end.line - 1, r.end.utf16_column};
    return *MarshalJSON(loc);
  }
  std::string FileStart(const std::string& rel) const {
    Location loc;
    loc.uri = PathToUri(Path(rel));
    return *MarshalJSON(loc);
  }

 private:
  void Write(const std::string& rel, const std::string& text) {
    const std::filesystem::path path = Path(rel);
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps line ends as written, so marked columns stay right. The temporary stream
    // closes at the end of the statement, so the file is complete before indexing.
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string root_;
  std::map<std::string, test::Annotations> marks_;
  DocumentStore documents_;
  std::unique_ptr<projects::Projects> projects_;
  lookups::LookupEnv env_;
};

}  // namespace phpq::lsp::testing
