/*
 * Takes a document from open through edits, save and close, and takes in changes made on disk.
 * Each event finds the file's project, parses the text, updates the index, publishes through
 * DocumentSteps, and compares the file's declarations and references before and after to decide
 * whether other open documents need analysing again. Edits and saves are delayed by timers, and
 * work during indexing goes to queues, so a pass compares the version it was given with the
 * store's before it publishes. The mutex guards the steps pointer, the delays, the stop flag, the
 * snapshots and the set of timers. Shutdown runs Stop, then Join.
 */
#include "lsp/projects/document_lifecycle.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

#include "base/paths.h"
#include "discovery/php_files.h"
#include "lsp/document_paths.h"
#include "lsp/env_settings.h"
#include "lsp/log.h"
#include "lsp/projects/document_fingerprints.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"
#include "metafiles/meta_texts.h"
#include "workspace/vendor_index.h"

namespace phpq::lsp::projects {
namespace {

using Clock = std::chrono::steady_clock;

// A path without a slash is returned whole, and one that ends in a slash gives an empty name.
std::string BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool IsComposerManifest(std::string_view path) { return BaseName(path) == kManifestName; }

// Composer's files whose change means the project's packages changed: the
// manifest and lock file at the root, the installed-packages records below
// vendor/composer.
constexpr std::string_view kComposerStateNames[] = {"composer.json", "composer.lock",
                                                    "installed.json", "installed.php"};
// Looks at the bare name, so a package's own composer.json matches too. WatchedFilesChanged
// compares the full location before it schedules a refresh.
bool IsComposerStateName(std::string_view name) {
  for (std::string_view n : kComposerStateNames) {
    if (n == name) return true;
  }
  return false;
}

bool WaitFired(const std::shared_ptr<base::Signal>& signal, Clock::time_point deadline,
               std::stop_token stop) {
  // Polls: a reset replaces the signal, and the stop must end the wait.
  for (;;) {
    // The signal is tested before the stop and the deadline, so one that has already fired gives
    // true even when the deadline has passed. A null signal gives false at once instead of using
    // up the wait.
    if (!signal || signal->Fired()) return signal != nullptr;
    if (stop.stop_requested() || Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Binary mode keeps the bytes as they are, since callers compare the result with an open
// document's text. An empty file gives an empty string; only a failed open or read gives nullopt.
std::optional<std::string> ReadFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  std::string out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  // fread returns 0 both at the end of the file and on an error. Without this test, the part read
  // before an error would pass for the whole file.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return out;
}

// Nanoseconds since the epoch in one number: 2 seconds and 5 nanoseconds give 2000000005. The
// seconds are widened to 64 bits before the multiplication so that it does not overflow a narrower
// type.
int64_t DiskTime(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Whether the file exists and the index last took its text from disk at
// the disk's present modification time. An edited text, indexed while the
// document was open, leaves no time.
bool IndexHoldsDiskText(const workspace::Workspace& project, const std::string& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return true;
  return project.IndexedTime(file) == DiskTime(st);
}

// Whether the index holds the file as it is on disk and the opened text is
// that too: re-indexing it would only repeat the include pass of everything
// that includes it, which on a large project takes longer than the open.
bool IndexedAsOnDisk(const workspace::Workspace& project, const std::string& file,
                     const std::string& text) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return false;
  // The cheap tests come first: a different size or time settles the answer without reading the
  // file. Equal ones do not prove that the opened text is the disk's, so the contents are compared
  // last.
  if (static_cast<uint64_t>(st.st_size) != text.size()) return false;
  if (project.IndexedTime(file) != DiskTime(st)) return false;
  const std::optional<std::string> disk = ReadFile(file);
  return disk && *disk == text;
}

// A re-analysed document's diagnostics, then its tests.
void PublishAnalysis(DocumentSteps& steps, const ProjectPtr& project, const DocumentToPublish& doc,
                     bool syntax_only) {
  steps.DiagnoseAndPublish(project, doc, syntax_only);
  steps.PublishFileTests(project, doc);
}

}  // namespace

DocumentLifecycle::DocumentLifecycle(Projects& projects, DocumentStore& documents)
    : projects_(projects),
      documents_(documents),
      timers_(documents.timers()),
      change_delay_(DidChangeDebounce()),
      save_delay_(DidSaveDebounce()) {}

// Stop comes first so that timer passes are cancelled or finished; Join then waits for the queued
// work, whose closures hold a pointer to this object.
DocumentLifecycle::~DocumentLifecycle() {
  Stop();
  Join();
}

void DocumentLifecycle::SetSteps(DocumentSteps* steps) {
  std::lock_guard lock(mu_);
  steps_ = steps;
}

// Applies to timers set from now on; one already running keeps the delay it was started with.
void DocumentLifecycle::SetDelays(std::chrono::milliseconds change,
                                  std::chrono::milliseconds save) {
  std::lock_guard lock(mu_);
  change_delay_ = change;
  save_delay_ = save;
}

// Null once Stop has run, and also when no steps were set, so callers must test the result. A
// caller that already holds the pointer keeps it, which is why Stop and Join wait for running
// work.
DocumentSteps* DocumentLifecycle::Steps() const {
  std::lock_guard lock(mu_);
  return stopped_ ? nullptr : steps_;
}

bool DocumentLifecycle::EnableVendor() const { return projects_.VendorDiagnostics().first; }
bool DocumentLifecycle::EnableVendorForOpenFiles() const {
  return projects_.VendorDiagnostics().second;
}

bool DocumentLifecycle::IsSkippedVendor(const std::string& path) const {
  return projects_.IsExcludedVendorFile(path);
}

// Wider than IsSkippedVendor: it also takes in whatever lies in the vendor directory directly
// below a workspace folder. With the folder /w, a file under /w/vendor counts by this loop, while
// one under /w/lib/vendor does not.
bool DocumentLifecycle::IsDependencyFile(const std::string& path) const {
  if (IsSkippedVendor(path)) return true;
  const std::string cleaned = base::AbsoluteCleanPath(path);
  for (const std::string& folder : projects_.WorkspaceFolders()) {
    const std::string vendor =
        base::AbsoluteCleanPath(folder) + "/" + std::string(workspace::kVendorDirName);
    if (SameOrUnder(cleaned, vendor)) return true;
  }
  return false;
}

// Tells a pass whether its result still matters. The key test is needed besides the version,
// because a document that has been closed has no key and must not be published to. Passes ask
// again after each long step, since an edit can arrive during it.
bool DocumentLifecycle::IsCurrent(const std::string& path, uint64_t version) const {
  return documents_.VersionOf(path) == version && !documents_.DocumentKey(path).empty();
}

// Takes the mutex, so an instance must outlive any lock its scope holds. The passes declare it
// before their locked blocks; on an early return the inner lock is released first and this
// destructor can then take it.
DocumentLifecycle::TimerDone::~TimerDone() {
  std::lock_guard lock(owner.mu_);
  owner.timers_set_.erase(id);
}

base::Timers::Id DocumentLifecycle::After(std::chrono::milliseconds delay,
                                          std::function<void()> fn) {
  // Without a timer service the work runs here, before After returns, and the id is 0. The work
  // locks the mutex itself, so After must not be called with it held.
  if (timers_ == nullptr) {
    fn();
    return 0;
  }
  return timers_->After(delay, std::move(fn));
}

parsecache::ParsedFilePtr DocumentLifecycle::ParseAndCache(const ProjectPtr& project,
                                                           const std::string& path,
                                                           uint64_t version,
                                                           const std::string& text) {
  return project->FileCache().SetTextAndParse(path, static_cast<int>(version), text);
}

DocumentToPublish DocumentLifecycle::ToPublish(const std::string& path, const std::string& uri,
                                               const parsecache::ParsedFilePtr& parsed,
                                               uint64_t version) const {
  return {path, uri, parsed ? parsed->text : nullptr, parsed, version};
}

// Must run before the index takes the new text; afterwards the old declarations and references can
// no longer be read from it, and every comparison would find nothing changed.
DeclarationSnapshot DocumentLifecycle::Snapshot(const ProjectPtr& project,
                                                const std::string& path) const {
  DeclarationSnapshot s;
  s.digest = DeclarationsDigest(project->SymbolsForFile(path));
  s.references = project->Symbols().EdgesOfFile(path);
  return s;
}

// Leaves out the document whose change led here, as its caller deals with that one itself. Both
// the given path and the store's key go into the set, because the two may be spelled differently.
// A null path leaves nothing out.
void DocumentLifecycle::ReanalyseOthers(const ProjectPtr& project, const std::string* skip_path) {
  std::set<std::string> skip;
  if (skip_path) {
    skip.insert(*skip_path);
    if (std::string key = documents_.DocumentKey(*skip_path); !key.empty()) skip.insert(key);
  }
  projects_.RefreshOpenDocuments(project, &skip);
}

void DocumentLifecycle::ReanalyseMirrors(const std::string& file, bool deleted) {
  for (const workspace::MirroredFile& mirror : projects_.mirrors().MirrorsOf(file)) {
    const ProjectPtr project = projects_.registry().Get(mirror.root);
    // A mirror can belong to a project that the registry does not hold; there is then no index to
    // update.
    if (!project) continue;
    // The project's own index holds a package file only when it indexes
    // its packages as its own files.
    const bool own = project->Symbols().HasFile(mirror.path);
    if (deleted) {
      if (own) project->ForgetFile(mirror.path);
      project->RemoveVendorFile(mirror.path);
    } else {
      if (own) project->ReindexFromDisk(mirror.path);
      if (auto failed = project->ReindexVendorFile(mirror.path)) {
        Log().warn("{}: re-indexing the package file {}: {}", mirror.root, mirror.path,
                   failed->message);
      }
    }
    projects_.RefreshOpenDocuments(project, nullptr);
  }
}

// With indexed set, the index already has this text's declarations and only the inference runs;
// otherwise the file is indexed again in full. The version is tested after that work, so a
// document edited meanwhile is left updated in the index but unpublished.
void DocumentLifecycle::IndexAndDiagnose(const ProjectPtr& project, const std::string& path,
                                         const std::string& uri,
                                         const parsecache::ParsedFilePtr& parsed, uint64_t version,
                                         bool indexed) {
  if (!parsed) return;
  if (indexed) {
    project->InferFile(path, parsed);
  } else {
    project->ReindexFile(path, parsed);
  }
  documents_.ClearWaiting(path, 0);
  if (!IsCurrent(path, version)) return;
  if (DocumentSteps* steps = Steps()) {
    PublishAnalysis(*steps, project, ToPublish(path, uri, parsed, version), false);
  }
  UpdateLensesOnNewDeclarations(project, path, uri);
}

void DocumentLifecycle::UpdateLensesOnNewDeclarations(const ProjectPtr& project,
                                                      const std::string& path,
                                                      const std::string& uri) {
  DocumentSteps* steps = Steps();
  const std::string key = documents_.DocumentKey(path);
  // These tests must precede DeclarationsChanged, which stores the new digest as it compares.
  // Called with no steps to build the lenses, it would use up the change, and the next call would
  // see no difference.
  if (steps == nullptr || key.empty()) return;
  if (!DeclarationsChanged(documents_, key, DeclarationsDigest(project->SymbolsForFile(path)))) {
    return;
  }
  steps->PrecomputeCodeLenses(project, path, uri);
  steps->RefreshCodeLenses();
}

// Open.

void DocumentLifecycle::Opened(const std::string& path, const std::string& uri) {
  DocumentSteps* steps = Steps();
  const Text text = documents_.OpenText(path);
  if (!text) return;
  if (IsComposerManifest(path)) {
    if (steps) steps->PublishComposerDiagnostics(uri, path, *text, false);
    return;
  }
  const bool for_open = EnableVendorForOpenFiles();
  // A package file that gets no diagnostics is still parsed, pinned and indexed, so that lookups
  // in it work while it is open. The empty list is sent so that the editor shows none.
  if (IsSkippedVendor(path) && !for_open) {
    if (ProjectPtr project = projects_.ProjectFor(path)) {
      const std::string file = base::AbsoluteCleanPath(path);
      project->PinFile(file);
      auto parsed = ParseAndCache(project, file, documents_.VersionOf(path), *text);
      project->ReindexFile(file, parsed);
      documents_.SetProjectRoot(path, project->ProjectRoot());
    }
    if (steps) steps->PublishEmptyDiagnostics(uri);
    return;
  }
  // The second half lets a vendor file through to the full analysis when open vendor files are to
  // be diagnosed. With that setting off, each dependency file stops here with empty diagnostics.
  if (IsDependencyFile(path) && !(for_open && IsVendorPath(path))) {
    if (steps) steps->PublishEmptyDiagnostics(uri);
    return;
  }
  const ProjectPtr project = projects_.ProjectFor(path);
  if (!project) return;
  const std::string file = base::AbsoluteCleanPath(path);
  // Taken before the parse and the index update below, for the comparison at the end: opening a
  // file whose text differs from the indexed one can change what other open documents resolve to.
  const std::string before = DeclarationsDigest(project->SymbolsForFile(file));
  project->PinFile(file);
  project->SetFileOpen(file, true);
  documents_.SetProjectRoot(path, project->ProjectRoot());
  const uint64_t version = documents_.VersionOf(path);
  auto parsed = ParseAndCache(project, file, version, *text);
  // While the project is still indexing, names from other files may be missing and would be
  // reported as unknown. So just the syntax is published now, and the full analysis is deferred
  // until the index is ready.
  if (!project->IndexDone()->Fired()) {
    Log().info("{}: {} opened while the project indexes", project->ProjectRoot(), path);
    documents_.MarkWaiting(path, version);
    project->UpdateEditedFile(file, parsed);
    if (steps && IsCurrent(path, version)) {
      PublishAnalysis(*steps, project, ToPublish(path, uri, parsed, version), true);
    }
    StartDeferredAnalysis(project, path, uri, version);
    return;
  }
  documents_.ClearWaiting(path, 0);
  IndexAndDiagnose(project, file, uri, parsed, version, IndexedAsOnDisk(*project, file, *text));
  if (DeclarationsDigest(project->SymbolsForFile(file)) != before) ReanalyseOthers(project, &path);
}

void DocumentLifecycle::StartDeferredAnalysis(const ProjectPtr& project, const std::string& path,
                                              const std::string& uri, uint64_t version) {
  const std::string root = project->ProjectRoot();
  // The closure owns copies of its arguments, since it runs after the caller's references are
  // gone. The version it carries is the one at opening, so a single edit during the wait makes the
  // whole task return without publishing.
  tasks_.RunLong([this, project, path, uri, version, root] {
    const std::stop_token stop = projects_.stop_token();
    // The lookups of the full analysis reach the related projects, nested
    // ones included: their declarations must be there first. A project still
    // indexing after its wait is skipped, not waited for again.
    (void)projects_.AwaitRelatedIndexing(path, project, kIndexingWait);
    if (!WaitFired(project->IndexDone(), Clock::now() + kIndexingWait, stop)) return;
    for (const ProjectPtr& nested : projects_.NestedProjects(project)) {
      if (stop.stop_requested()) return;
      (void)projects_.WaitProjectReady(nested, Clock::now() + kIndexingWait);
    }
    // Edited, closed or moved to another project meanwhile: the change
    // (or the refresh) publishes instead.
    if (!IsCurrent(path, version) || documents_.ProjectRootOf(path) != root) return;
    const Text text = documents_.OpenText(path);
    if (!text) return;
    const std::string file = base::AbsoluteCleanPath(path);
    auto parsed = ParseAndCache(project, file, version, *text);
    // Tested a second time because the parse takes a while, and an edit made during it has its own
    // analysis under way.
    if (!IsCurrent(path, version)) return;
    IndexAndDiagnose(project, file, uri, parsed, version);
  });
}

// Change.

void DocumentLifecycle::Changed(const std::string& path, const std::string& uri) {
  // Works in two stages. The index gets the new declarations and references at once, so that
  // requests sent right after the keystroke see them; the costlier diagnosis and the re-analysis
  // of other documents wait for the timer, which starts afresh with the next edit.
  DocumentSteps* steps = Steps();
  const Text text = documents_.OpenText(path);
  if (!text) return;
  if (IsComposerManifest(path)) {
    if (steps) steps->PublishComposerDiagnostics(uri, path, *text, false);
    return;
  }
  const std::string file = base::AbsoluteCleanPath(path);
  if (IsSkippedVendor(path)) {
    if (ProjectPtr project = projects_.ProjectFor(path)) {
      documents_.SetProjectRoot(path, project->ProjectRoot());
      project->ReindexFile(file, ParseAndCache(project, file, documents_.VersionOf(path), *text));
    }
    return;
  }
  if (IsDependencyFile(path)) return;
  const ProjectPtr project = projects_.ProjectFor(path);
  if (!project) return;
  // A save pass still waiting would read the disk and store its text over this newer edit, as
  // AnalyseSavedDocument lets the disk win.
  documents_.StopSaveTimer(path);
  documents_.SetProjectRoot(path, project->ProjectRoot());

  if (!project->IndexDone()->Fired()) {
    // The reader never waits: the analysis runs after the waits on the
    // queue of such changes, in arrival order.
    const uint64_t version = documents_.VersionOf(path);
    indexing_changes_.Post(
        [this, project, path, uri, version] { AnalyseWhileIndexing(project, path, uri, version); });
    return;
  }

  // This number is the edit's identity from here on: the file cache stores the text under it, the
  // timer's pass looks the parse up by it, and IsCurrent compares it to tell whether a newer edit
  // has come.
  const uint64_t pending = documents_.MarkPending(path);
  project->FileCache().SetText(file, static_cast<int>(pending), *text);
  // Has to stand before UpdateEditedFile, which replaces the declarations and references it
  // records.
  DeclarationSnapshot snapshot = Snapshot(project, file);
  parsecache::ParseOptions options;
  options.version = project->LexerPHPVersion();
  const parsecache::ParsedFilePtr parsed = parsecache::ParseText(text, options);
  // A half-typed edit keeps the declarations of the last good text.
  if (!WouldDropDeclarations(file, *parsed, project->SymbolsForFile(file))) {
    project->UpdateEditedFile(file, parsed);
  }
  {
    std::lock_guard lock(mu_);
    // Also kept by path, besides the copy in the timer's closure, because a save stops that timer:
    // the save's own pass then picks up from here how the index looked before the edit.
    snapshots_[path] = snapshot;
  }
  // A text with syntax errors can lose references just because the parse broke off, so its
  // fingerprint is not compared. Where the guard above refused the update, the index still has the
  // old references and the two values are equal.
  if (parsed->errors.empty() && ReferenceFingerprint(project->Symbols().EdgesOfFile(file)) !=
                                    ReferenceFingerprint(snapshot.references)) {
    documents_.PruneResultCaches({path});
  }
  if (steps) steps->RefreshCodeLenses();

  std::chrono::milliseconds delay;
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    delay = change_delay_;
  }
  // The timer's own id reaches its pass through the holder, so the pass
  // removes only its own entry.
  auto id_holder = std::make_shared<std::atomic<base::Timers::Id>>(0);
  auto shared_text = text;
  const base::Timers::Id id =
      After(delay, [this, path, uri, pending, id_holder, shared_text, snapshot]() mutable {
        RunChangePass(path, uri, pending, id_holder->load(), *shared_text, std::move(snapshot));
      });
  id_holder->store(id);
  // An id of 0 means that After already ran the pass, leaving no timer to stop later.
  if (id != 0) {
    documents_.SetChangeTimer(path, id);
    std::lock_guard lock(mu_);
    timers_set_.insert(id);
  }
}

// Unlike the deferred analysis after opening, this one goes on when the wait runs out, because the
// edit would otherwise go unanalysed. Of several edits queued during indexing only the newest does
// any work: with versions 5, 6 and 7 waiting, 5 and 6 fail the version test and return.
void DocumentLifecycle::AnalyseWhileIndexing(const ProjectPtr& project, const std::string& path,
                                             const std::string& uri, uint64_t version) {
  const std::stop_token stop = projects_.stop_token();
  (void)WaitFired(project->IndexDone(), Clock::now() + kIndexingWait, stop);
  if (!IsCurrent(path, version)) return;
  const Text text = documents_.OpenText(path);
  if (!text) return;
  const std::string file = base::AbsoluteCleanPath(path);
  auto parsed = ParseAndCache(project, file, version, *text);
  if (!WouldDropDeclarations(file, *parsed, project->SymbolsForFile(file))) {
    project->UpdateEditedFile(file, parsed);
  }
  if (!IsCurrent(path, version)) return;
  if (DocumentSteps* steps = Steps()) {
    PublishAnalysis(*steps, project, ToPublish(path, uri, parsed, version), false);
  }
}

// The delayed half of Changed: parse, index, publish, then compare with the snapshot to see who
// else is affected. The snapshot was taken before Changed updated the index, so a difference made
// there is still found here.
void DocumentLifecycle::RunChangePass(const std::string& path, const std::string& uri,
                                      uint64_t pending, base::Timers::Id timer, std::string text,
                                      DeclarationSnapshot snapshot) {
  // The id leaves the pending set only when the pass is over, so that Stop
  // waits for a pass already running instead of letting it outlive the store.
  const TimerDone done{*this, timer};
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    // A newer edit stored a newer snapshot; this one is the pass's own.
    if (auto it = snapshots_.find(path); it != snapshots_.end() && IsCurrent(path, pending)) {
      snapshots_.erase(it);
    }
  }
  documents_.ForgetChangeTimer(path, timer);
  struct ClearPending {
    DocumentStore& documents;
    const std::string& path;
    uint64_t pending;
    // Clears the mark only under this pass's own number, so that a newer edit's mark survives the
    // end of an older pass.
    ~ClearPending() { documents.ClearPendingIf(path, pending); }
  } clear{documents_, path, pending};
  // Declared after the pending mark's guard: on every way out the
  // measurement is reported first.
  DocumentSteps* const steps = Steps();
  struct FinishTiming {
    std::unique_ptr<DidChangeTiming> timing;
    ~FinishTiming() { FinishDidChangeTiming(timing.get()); }
  } measured{steps ? steps->StartChangeTiming(uri, pending) : nullptr};
  DidChangeTiming* const timing = measured.timing.get();

  // A stale pass (a newer edit, or the document closed) does nothing.
  if (!IsCurrent(path, pending)) return;
  const ProjectPtr project = projects_.ProjectFor(path);
  if (!project) return;
  const std::string file = base::AbsoluteCleanPath(path);
  // The editor's text equals the file's, for example after an undo back to the saved state, so it
  // is treated as a save: forced, since the declarations on disk hold even when the text has
  // errors. The snapshot goes along as the state to compare with, and returning here avoids
  // publishing twice.
  if (std::optional<std::string> disk = ReadFile(file); disk && *disk == text) {
    AnalyseSavedDocument(path, uri, true, std::move(snapshot));
    return;
  }
  const std::string writes_before = GlobalWriteNames(snapshot.references);
  const uint64_t fingerprint_before = ReferenceFingerprint(snapshot.references);
  const int version = static_cast<int>(pending);
  parsecache::ParsedFilePtr parsed;
  // Peek comes first so that the timing can tell a parse that was already there from one made now.
  // If GetParse yields nothing either, the text is parsed directly; it is moved because nothing
  // reads it after that.
  if (auto peeked = project->FileCache().Peek(file, version)) parsed = *peeked;
  if (timing) timing->set_mode(parsed ? "cached" : "parsed");
  MeasurePhase(timing, kParsePhase, [&] {
    if (!parsed) {
      if (auto got = project->FileCache().GetParse(file, version)) parsed = *got;
    }
    if (!parsed) {
      parsecache::ParseOptions options;
      options.version = project->LexerPHPVersion();
      parsed = parsecache::ParseText(std::move(text), options);
    }
  });
  if (!IsCurrent(path, pending)) return;
  MeasurePhase(timing, kIndexPhase, [&] {
    // The same guard as in Changed: a broken text that would lose declarations goes only through
    // inference, so that other files do not suddenly report its classes and functions as missing.
    if (!WouldDropDeclarations(file, *parsed, project->SymbolsForFile(file))) {
      project->UpdateEditedFile(file, parsed);
    } else {
      project->InferFileUncached(file, parsed);
    }
  });
  if (!IsCurrent(path, pending)) return;
  if (steps) {
    DocumentToPublish doc = ToPublish(path, uri, parsed, pending);
    doc.timing = timing;
    PublishAnalysis(*steps, project, doc, false);
  }

  const std::vector<symbols::RefEdge> references = project->Symbols().EdgesOfFile(file);
  // Global writes need a test of their own because the reference fingerprint leaves out global
  // variables. A file that wrote a and now also writes b goes from "a" to "a,b", and other
  // documents reading b must hear of it even if no signature changed.
  const bool writes_changed = GlobalWriteNames(references) != writes_before;
  const bool digest_changed = DeclarationsDigest(project->SymbolsForFile(file)) != snapshot.digest;
  const bool references_changed =
      parsed->errors.empty() && ReferenceFingerprint(references) != fingerprint_before;
  // Goes before the lenses and the other documents are worked out again, so that they do not meet
  // results kept from the old text.
  documents_.DropResultCaches(path);
  if (writes_changed || digest_changed || references_changed) ReanalyseOthers(project, &path);
  if (references_changed) {
    documents_.PruneResultCaches({path});
    if (steps) steps->RefreshCodeLenses();
  }
  if (steps) steps->PrecomputeCodeLenses(project, path, uri);
  if (steps && parsed->text) {
    steps->RefreshSemanticTokens(uri, pending, *parsed->text, project->LexerPHPVersion());
  }
}

// Save.

void DocumentLifecycle::Saved(const std::string& path, const std::string& uri, bool had_pending,
                              std::optional<std::string> text) {
  DocumentSteps* steps = Steps();
  // The save takes over the work of a waiting change pass, so both timers are stopped first. The
  // snapshot of that change stays in the map for the save's pass to use.
  documents_.StopChangeTimer(path);
  documents_.StopSaveTimer(path);
  const std::string file = base::AbsoluteCleanPath(path);
  // The text sent with the save comes first, then the store's, then the file's. The last covers a
  // document that the store does not hold.
  const auto text_or_stored = [&]() -> std::optional<std::string> {
    if (text) return text;
    if (auto stored = documents_.OpenTextCopy(path)) return stored;
    return ReadFile(file);
  };
  if (IsComposerManifest(path)) {
    documents_.ClearPending(path);
    // A saved manifest can change which directory is a project's root, so the remembered roots are
    // dropped and looked up anew.
    documents_.ClearProjectRoots();
    std::optional<std::string> saved = text_or_stored();
    if (saved && !saved->empty()) {
      if (!documents_.DocumentKey(path).empty()) documents_.StoreOpenText(path, *saved);
      if (steps) steps->PublishComposerDiagnostics(uri, path, *saved, true);
    }
    return;
  }
  if (IsSkippedVendor(path) && !EnableVendorForOpenFiles()) {
    documents_.ClearPending(path);
    if (ProjectPtr project = projects_.ProjectFor(path)) {
      documents_.SetProjectRoot(path, project->ProjectRoot());
      project->FileCache().Invalidate(file);
      std::optional<std::string> saved = text ? text : ReadFile(file);
      if (saved && !saved->empty()) {
        project->ReindexFile(file,
                             ParseAndCache(project, file, documents_.VersionOf(path), *saved));
      }
      if (auto failed = project->ReindexVendorFile(file)) {
        Log().warn("re-indexing the package file {}: {}", file, failed->message);
      }
      projects_.RefreshOpenDocuments(project, nullptr);
    }
    if (steps) steps->PublishEmptyDiagnostics(uri);
    return;
  }
  const ProjectPtr project = IsDependencyFile(path) ? nullptr : projects_.ProjectFor(path);
  if (!project) {
    documents_.ClearPending(path);
    return;
  }
  documents_.SetProjectRoot(path, project->ProjectRoot());
  // No timer here: the file is analysed at once with what the index has so far, and other
  // documents are left alone.
  if (!project->IndexDone()->Fired()) {
    documents_.ClearPending(path);
    project->FileCache().Invalidate(file);
    std::optional<std::string> saved = text_or_stored();
    if (saved && !saved->empty()) {
      const uint64_t version = documents_.VersionOf(path);
      IndexAndDiagnose(project, file, uri, ParseAndCache(project, file, version, *saved), version);
    }
    return;
  }
  std::chrono::milliseconds delay;
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    delay = save_delay_;
  }
  auto id_holder = std::make_shared<std::atomic<base::Timers::Id>>(0);
  const base::Timers::Id id = After(delay, [this, path, uri, had_pending, id_holder] {
    const base::Timers::Id own = id_holder->load();
    const TimerDone done{*this, own};
    std::optional<DeclarationSnapshot> before;
    {
      std::lock_guard lock(mu_);
      if (stopped_) return;
      // Takes the snapshot of the last edit, if there was one, and removes it so that a later save
      // does not compare with an outdated state. Without one, AnalyseSavedDocument takes its own.
      if (auto it = snapshots_.find(path); it != snapshots_.end()) {
        before = std::move(it->second);
        snapshots_.erase(it);
      }
    }
    documents_.ForgetSaveTimer(path, own);
    // An edit still pending at the save makes it a forced one, so the saved text's declarations
    // replace the old ones even if it has syntax errors.
    AnalyseSavedDocument(path, uri, had_pending, std::move(before));
    if (had_pending) documents_.ClearPending(path);
  });
  id_holder->store(id);
  if (id != 0) {
    documents_.SetSaveTimer(path, id);
    std::lock_guard lock(mu_);
    timers_set_.insert(id);
  }
}

// Analyses what is on disk and falls back on the stored text when the file cannot be read. Reached
// from the save timer, and from a change pass that finds the editor's text equal to the file's.
void DocumentLifecycle::AnalyseSavedDocument(const std::string& path, const std::string& uri,
                                             bool force,
                                             std::optional<DeclarationSnapshot> before) {
  const ProjectPtr project = projects_.ProjectFor(path);
  if (!project) return;
  documents_.SetProjectRoot(path, project->ProjectRoot());
  const std::string file = base::AbsoluteCleanPath(path);
  const Text stored = documents_.OpenText(path);
  std::optional<std::string> disk = ReadFile(file);
  std::string text;
  if (!disk) {
    if (!stored) return;
    text = *stored;
  } else {
    text = std::move(*disk);
    // The disk wins over a stored text that differs.
    if (stored && *stored != text) {
      documents_.StoreOpenText(path, text);
      // The cached parse belongs to the replaced text; left in place, the Peek below could return
      // it for the wrong contents.
      project->FileCache().Invalidate(file);
    }
  }
  // Read after the possible store above, so that the parse is kept and checked under the version
  // the store has now.
  const uint64_t version = documents_.VersionOf(path);
  parsecache::ParsedFilePtr parsed;
  if (auto peeked = project->FileCache().Peek(file, static_cast<int>(version))) parsed = *peeked;
  if (!parsed) parsed = ParseAndCache(project, file, version, text);
  if (!parsed) return;
  if (!before) before = Snapshot(project, file);
  const std::string writes_before = GlobalWriteNames(before->references);
  const uint64_t fingerprint_before = ReferenceFingerprint(before->references);
  // A forced save takes the declarations even from a broken text; else
  // the guard of the edits holds.
  if (force || !WouldDropDeclarations(file, *parsed, project->SymbolsForFile(file))) {
    project->ReindexFile(file, parsed);
  } else {
    project->InferFile(file, parsed);
  }
  documents_.ClearWaiting(path, 0);
  DocumentSteps* steps = Steps();
  // A document that is not open has no key and is published all the same; an open one must still
  // be at the version that was analysed.
  if (steps && (documents_.DocumentKey(path).empty() || IsCurrent(path, version))) {
    PublishAnalysis(*steps, project, ToPublish(path, uri, parsed, version), false);
  }
  documents_.DropResultCaches(path);
  const std::vector<symbols::RefEdge> references = project->Symbols().EdgesOfFile(file);
  const bool references_changed =
      parsed->errors.empty() && ReferenceFingerprint(references) != fingerprint_before;
  if (references_changed) {
    documents_.PruneResultCaches({path});
    if (steps) steps->RefreshCodeLenses();
  }
  if (references_changed || GlobalWriteNames(references) != writes_before ||
      DeclarationsDigest(project->SymbolsForFile(file)) != before->digest) {
    ReanalyseOthers(project, &path);
  }
  if (steps && !documents_.DocumentKey(path).empty()) {
    steps->PrecomputeCodeLenses(project, path, uri);
  }
  project->ScheduleAuxiliarySave();
  // The mirrored copies are read from disk again, so they follow saves and not unsaved edits.
  ReanalyseMirrors(file, false);
}

// Close.

void DocumentLifecycle::Closed(const std::string& path, const std::string& uri) {
  DocumentSteps* steps = Steps();
  documents_.StopChangeTimer(path);
  documents_.StopSaveTimer(path);
  {
    std::lock_guard lock(mu_);
    // Otherwise the first save after opening the file again would compare with a state from before
    // the close.
    snapshots_.erase(path);
  }
  if (IsComposerManifest(path)) {
    if (steps) steps->PublishEmptyDiagnostics(uri);
    return;
  }
  const std::string file = base::AbsoluteCleanPath(path);
  if (IsDependencyFile(path)) {
    if (ProjectPtr project = projects_.ProjectFor(path)) {
      project->FileCache().Invalidate(file);
      project->UnpinFile(file);
      project->ForgetFile(file);
    }
    if (steps) {
      steps->PublishEmptyDiagnostics(uri);
      steps->SendEmptyTodos(uri);
    }
    return;
  }
  const ProjectPtr project = projects_.ProjectFor(path);
  if (!project) return;
  project->FileCache().Invalidate(file);
  project->UnpinFile(file);
  project->SetFileOpen(file, false);
  project->DropFlowScope(file);
  // Analysed only because it was open: its diagnostics go with it.
  const bool open_only = IsVendorPath(path) && EnableVendorForOpenFiles() && !EnableVendor();
  if (open_only && steps) steps->PublishEmptyDiagnostics(uri);
  // Closed without saving its edits: the index goes back to the disk's text.
  if (!open_only && !IndexHoldsDiskText(*project, file)) {
    ReindexFromDisk(project, path, file, uri);
    return;
  }
  projects_.todos().RefreshFileTodosFromDisk(project, file, uri);
}

// Shared by closing with unsaved edits and by changes on disk. The digest is taken around the
// re-indexing, so other documents are analysed again only if the declarations really differ; the
// file itself is diagnosed from its disk text.
void DocumentLifecycle::ReindexFromDisk(const ProjectPtr& project, const std::string& path,
                                        const std::string& file, const std::string& uri) {
  DocumentSteps* steps = Steps();
  const std::string before = DeclarationsDigest(project->SymbolsForFile(file));
  project->ReindexFromDisk(file);
  projects_.todos().RefreshFileTodosFromDisk(project, file, uri);
  if (steps) {
    steps->RediagnoseFromDisk(project, uri, file);
    steps->RefreshFileTests(project, uri, file);
  }
  if (DeclarationsDigest(project->SymbolsForFile(file)) != before) {
    ReanalyseOthers(project, &path);
  }
  ReanalyseMirrors(file, false);
}

// Changes on disk.

void DocumentLifecycle::WatchedFilesChanged(const std::vector<WatchedFileChange>& changes) {
  DocumentSteps* steps = Steps();
  // Runs through the whole batch before any change is handled, because the first lookup of a
  // project would otherwise use a remembered root that a later entry makes outdated. One hit is
  // enough, as it clears all roots.
  for (const WatchedFileChange& change : changes) {
    const std::string path = UriToPath(change.uri);
    const std::string name = BaseName(path);
    const bool needs_reset = IsComposerStateName(name) ||
                             ((change.type == kFileCreated || change.type == kFileDeleted) &&
                              discovery::IsPHPFile(path));
    if (needs_reset) {
      documents_.ClearProjectRoots();
      break;
    }
  }
  for (const WatchedFileChange& change : changes) {
    const std::string path = UriToPath(change.uri);
    if (path.empty()) continue;
    const std::string name = BaseName(path);
    const bool skipped_vendor = IsSkippedVendor(path);
    // The editor's text rules an open document, but for its deletion.
    if (change.type != kFileDeleted && !documents_.DocumentKey(path).empty()) continue;
    documents_.StopChangeTimer(path);
    documents_.StopSaveTimer(path);
    documents_.ClearPending(path);
    documents_.DropResultCaches(path);
    // Makes work already running for the file stale: its IsCurrent test then fails and it
    // publishes nothing. The store's key is used when there is one, since the version is counted
    // under it.
    documents_.BumpVersion(documents_.DocumentKey(path).empty() ? path
                                                                : documents_.DocumentKey(path));
    if (IsComposerStateName(name)) {
      const std::string root = projects_.ProjectRootFor(path);
      if (root.empty()) continue;
      // Only the project's own state files count: composer.json directly at the root, say, or
      // installed.json in the metadata directory below vendor. A composer.json inside a package
      // has the name but not the place and is ignored.
      const std::string expected = (name == "composer.json" || name == "composer.lock")
                                       ? root + "/" + name
                                       : root + "/" + std::string(workspace::kVendorDirName) + "/" +
                                             std::string(workspace::kComposerMetaDir) + "/" + name;
      const std::string canonical = CanonicalPath(path);
      // The test for empty keeps two paths that both fail to resolve from comparing as equal.
      if (!canonical.empty() && canonical == CanonicalPath(expected)) {
        projects_.refresher().ScheduleProjectRefresh(root);
      }
      continue;
    }
    const std::string file = base::AbsoluteCleanPath(path);
    if (!skipped_vendor) {
      if (name == metafiles::kMetaFileName) {
        if (ProjectPtr project = projects_.ProjectFor(path)) {
          project->RefreshMetaRules();
          projects_.RefreshOpenDocuments(project, nullptr);
        }
        continue;
      }
      if (!discovery::IsPHPFile(path)) continue;
      const ProjectPtr project = projects_.ProjectFor(path);
      if (!project) continue;
      if (change.type == kFileDeleted) {
        const std::string before = DeclarationsDigest(project->SymbolsForFile(file));
        project->ForgetFile(file);
        projects_.todos().RefreshFileTodosFromDisk(project, file, change.uri);
        if (steps) steps->RefreshFileTests(project, change.uri, file);
        // A file that declared nothing cannot take a name away from others, so its deletion needs
        // no new analysis of them. The digest was read before ForgetFile, which empties it.
        if (!before.empty()) ReanalyseOthers(project, &path);
        ReanalyseMirrors(file, true);
        continue;
      }
      ReindexFromDisk(project, path, file, change.uri);
      continue;
    }
    // Skipped package files go to the vendor index alone, with no diagnostics of their own, but
    // open documents may use their declarations and are analysed again.
    if (discovery::IsPHPFile(path) && !projects_.ProjectRootFor(path).empty()) {
      if (ProjectPtr project = projects_.ProjectFor(path)) {
        if (auto failed = project->ReindexVendorFile(file)) {
          Log().warn("re-indexing the package file {}: {}", file, failed->message);
        }
        projects_.RefreshOpenDocuments(project, nullptr);
      }
    }
  }
}

void DocumentLifecycle::Flush() {
  indexing_changes_.Flush();
  tasks_.Wait();
}

// The flag is set first, so a pass that starts later returns at once. The ids are swapped out and
// waited for after the lock is released: a running pass needs the mutex, at the latest in
// TimerDone, and waiting with it held would never end.
void DocumentLifecycle::Stop() {
  std::set<base::Timers::Id> ids;
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
    ids.swap(timers_set_);
  }
  if (timers_ != nullptr) {
    for (base::Timers::Id id : ids) timers_->CancelAndWait(id);
  }
}

// Meant to follow Stop, when no timer pass is left to add work; the queue of changes made during
// indexing is emptied first, then the long tasks are waited for.
void DocumentLifecycle::Join() {
  indexing_changes_.Flush();
  tasks_.Wait();
}

}  // namespace phpq::lsp::projects
