#pragma once

// What opening, editing, saving, closing and changing a document on disk
// does to its project and to what the editor is shown. The store already
// holds the notification's text (the session applies it first); this keeps
// the project's index in step at once and publishes once per burst of
// edits, after the change (save) debounce. Everything sent goes through
// DocumentSteps, which the session implements.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/sched/serial_queue.h"
#include "base/sched/task_group.h"
#include "base/sched/timers.h"
#include "lsp/change_timing.h"
#include "lsp/document_store.h"
#include "lsp/projects/indexing_progress.h"
#include "parsecache/parse_text.h"
#include "symbols/ref_edge.h"
#include "workspace/workspace.h"

namespace phpq::lsp::projects {

class Projects;
struct DocumentToPublish;
using ProjectPtr = std::shared_ptr<workspace::Workspace>;

// The waits of a change or an open while the project still indexes.
inline constexpr std::chrono::seconds kIndexingWait{5};

// The outgoing side of the lifecycle. Every step may be called from any
// task.
class DocumentSteps {
 public:
  virtual ~DocumentSteps() = default;
  // A document's diagnostics from its parse; `syntax_only` while its
  // project still indexes.
  virtual void DiagnoseAndPublish(const ProjectPtr& project, const DocumentToPublish& doc,
                                  bool syntax_only) = 0;
  virtual void PublishEmptyDiagnostics(std::string_view uri) = 0;
  // The diagnostics of a closed file changed on disk.
  virtual void RediagnoseFromDisk(const ProjectPtr& project, std::string_view uri,
                                  std::string_view path) = 0;
  virtual void PublishComposerDiagnostics(std::string_view uri, std::string_view path,
                                          std::string_view text, bool saved) = 0;
  virtual void SendEmptyTodos(std::string_view uri) = 0;
  // The tests of a re-analysed document, from its fresh parse.
  virtual void PublishFileTests(const ProjectPtr&, const DocumentToPublish&) {}
  // The tests of a PHP file created, changed or deleted on disk.
  virtual void RefreshFileTests(const ProjectPtr&, std::string_view /*uri*/,
                                std::string_view /*path*/) {}
  // The editor is asked to fetch code lenses (A) and semantic tokens (B)
  // again; (B) first computes the tokens of `text`, the document's text at
  // `version`, for the cache.
  virtual void RefreshCodeLenses() = 0;
  virtual void RefreshSemanticTokens(std::string_view uri, uint64_t version, std::string_view text,
                                     int php_version) = 0;
  // The measurement of a change pass when timing is on, else null.
  virtual std::unique_ptr<DidChangeTiming> StartChangeTiming(std::string_view /*uri*/,
                                                             uint64_t /*version*/) {
    return nullptr;
  }
  // The document's code lenses built ahead of the editor's request.
  virtual void PrecomputeCodeLenses(const ProjectPtr&, const std::string& /*path*/,
                                    const std::string& /*uri*/) {}
};

// A document's state before an edit, for the comparisons after it.
struct DeclarationSnapshot {
  std::string digest;
  std::vector<symbols::RefEdge> references;
};

struct WatchedFileChange {
  std::string uri;
  int64_t type = 0;  // 1 created, 2 changed, 3 deleted
};
inline constexpr int64_t kFileCreated = 1;
inline constexpr int64_t kFileChanged = 2;
inline constexpr int64_t kFileDeleted = 3;

class DocumentLifecycle {
 public:
  // The debounce timers run on the store's timers (run at once without).
  DocumentLifecycle(Projects& projects, DocumentStore& documents);
  ~DocumentLifecycle();
  DocumentLifecycle(const DocumentLifecycle&) = delete;
  DocumentLifecycle& operator=(const DocumentLifecycle&) = delete;

  // Set before the first notification; null sends nothing.
  void SetSteps(DocumentSteps* steps);
  // The debounces; by default PHPQ_DIDCHANGE_DEBOUNCE_MS and
  // PHPQ_DIDSAVE_DEBOUNCE_MS.
  void SetDelays(std::chrono::milliseconds change, std::chrono::milliseconds save);

  // `path` is the store's path of the document, `uri` as the editor sent it.
  void Opened(const std::string& path, const std::string& uri);
  void Changed(const std::string& path, const std::string& uri);
  // `had_pending`: a change pass was pending before the save; `text`: the
  // save's text when it carried one.
  void Saved(const std::string& path, const std::string& uri, bool had_pending,
             std::optional<std::string> text);
  // After the store closed the document.
  void Closed(const std::string& path, const std::string& uri);
  void WatchedFilesChanged(const std::vector<WatchedFileChange>& changes);

  // Tests: waits for the background analyses posted so far.
  void Flush();
  // Timers cancelled, no new work; Join waits for the running tasks.
  void Stop();
  void Join();

 private:
  enum class Kind { kComposerManifest, kSkippedVendor, kDependency, kPhp };

  DocumentSteps* Steps() const;
  bool EnableVendor() const;
  bool EnableVendorForOpenFiles() const;
  bool IsDependencyFile(const std::string& path) const;
  bool IsSkippedVendor(const std::string& path) const;
  // Version and open state still those of `version`.
  bool IsCurrent(const std::string& path, uint64_t version) const;
  parsecache::ParsedFilePtr ParseAndCache(const ProjectPtr& project, const std::string& path,
                                          uint64_t version, const std::string& text);
  DocumentToPublish ToPublish(const std::string& path, const std::string& uri,
                              const parsecache::ParsedFilePtr& parsed, uint64_t version) const;
  // When the open document's declarations differ from those its lenses
  // were last built for: its lenses built anew, and the editor asked for
  // them.
  void UpdateLensesOnNewDeclarations(const ProjectPtr& project, const std::string& path,
                                     const std::string& uri);
  // Declarations, references and types of the file, then its diagnostics.
  // `indexed` says the index already holds this text (the file as the index
  // pass read it): only the open file's flow record is made.
  void IndexAndDiagnose(const ProjectPtr& project, const std::string& path, const std::string& uri,
                        const parsecache::ParsedFilePtr& parsed, uint64_t version,
                        bool indexed = false);
  void StartDeferredAnalysis(const ProjectPtr& project, const std::string& path,
                             const std::string& uri, uint64_t version);
  void AnalyseWhileIndexing(const ProjectPtr& project, const std::string& path,
                            const std::string& uri, uint64_t version);
  void RunChangePass(const std::string& path, const std::string& uri, uint64_t pending,
                     base::Timers::Id timer, std::string text, DeclarationSnapshot snapshot);
  void AnalyseSavedDocument(const std::string& path, const std::string& uri, bool force,
                            std::optional<DeclarationSnapshot> before);
  // Re-analyses the open documents of the project; `skip_path` leaves that
  // one out.
  void ReanalyseOthers(const ProjectPtr& project, const std::string* skip_path);
  // The copies of a changed (or deleted) file in the projects that install
  // its package from this directory: re-indexed (or forgotten), then their
  // open documents analysed again.
  void ReanalyseMirrors(const std::string& file, bool deleted);
  // A closed file whose text on disk is not the one the index holds:
  // re-indexed and diagnosed from disk, its TODOs and tests refreshed, and
  // the other open documents analysed again when its declarations changed.
  void ReindexFromDisk(const ProjectPtr& project, const std::string& path, const std::string& file,
                       const std::string& uri);
  DeclarationSnapshot Snapshot(const ProjectPtr& project, const std::string& path) const;
  base::Timers::Id After(std::chrono::milliseconds delay, std::function<void()> fn);
  // Takes a finished timer's id out of the pending set.
  struct TimerDone {
    DocumentLifecycle& owner;
    base::Timers::Id id;
    ~TimerDone();
  };

  Projects& projects_;
  DocumentStore& documents_;
  base::Timers* const timers_;

  mutable std::mutex mu_;
  DocumentSteps* steps_ = nullptr;
  std::chrono::milliseconds change_delay_;
  std::chrono::milliseconds save_delay_;
  std::map<std::string, DeclarationSnapshot> snapshots_;
  std::set<base::Timers::Id> timers_set_;  // pending entries, cancelled on Stop
  bool stopped_ = false;

  // Declared last: drained and joined first.
  base::TaskGroup tasks_{base::Lane::kIndexing};
  base::SerialQueue indexing_changes_{base::Lane::kBackground};
};

}  // namespace phpq::lsp::projects
