/*
 * Owns the open projects and ties documents, indexing and notifications to them. A path is matched
 * to a project through its remembered root, the registry or a guess; opening a project starts it
 * and those around it on background tasks. Those tasks load built-ins and packages, wait for the
 * index pass, then re-analyse open documents and run the workspace jobs. mu_ guards the settings
 * and callbacks, which are copied out before use, and send_mu_ orders sends against Stop. Shutdown
 * needs Stop before Join, because some waits end only on the stop token.
 */
#include "lsp/projects/projects.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <optional>

#include "base/paths.h"
#include "discovery/composer_settings.h"
#include "discovery/php_files.h"
#include "lsp/document_paths.h"
#include "lsp/log.h"
#include "lsp/projects/project_rules.h"
#include "stubs/stub_dir.h"
#include "stubs/stub_store.h"
#include "workspace/composer_state.h"
#include "workspace/vendor_index.h"

namespace phpq::lsp::projects {
namespace {

using Clock = std::chrono::steady_clock;
using base::Signal;

bool IsDirectory(const std::string& path) {
  struct stat st;
  // stat follows symlinks, so a link to a directory counts as one.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The canonical path, or the cleaned one when it cannot be had.
std::string Key(std::string_view path) {
  std::string canonical = CanonicalPath(path);
  return canonical.empty() ? base::CleanPath(path) : canonical;
}

// Same or under, by canonical path, or by cleaned path where that differs.
bool PathInDir(std::string_view path, std::string_view dir) {
  const std::string canonical = CanonicalPath(path);
  const std::string dir_canonical = CanonicalPath(dir);
  // A directory without a canonical path is empty here, and SameOrUnder answers false for it.
  if (!canonical.empty() && SameOrUnder(canonical, dir_canonical)) return true;
  const std::string cleaned = base::CleanPath(path);
  // Catches files that do not exist yet, and a path inside the directory whose symlink leads out
  // of it.
  return !cleaned.empty() && cleaned != canonical && SameOrUnder(cleaned, base::CleanPath(dir));
}

// Waits for the current signal of `get` (a reset replaces it) until it
// fires, the deadline passes or `stop` is requested.
bool WaitCurrent(const std::function<std::shared_ptr<Signal>()>& get, Clock::time_point deadline,
                 std::stop_token stop) {
  // Shared with the callback, which may run after this wait has given up at the deadline or on a
  // stop.
  struct State {
    std::mutex mu;
    std::condition_variable_any cv;
    std::optional<Signal::WaitResult> result;
  };
  for (;;) {
    const std::shared_ptr<Signal> signal = get();
    if (!signal) return false;
    auto state = std::make_shared<State>();
    signal->Then([state](Signal::WaitResult result) {
      {
        std::lock_guard lock(state->mu);
        state->result = result;
      }
      state->cv.notify_all();
    });
    std::unique_lock lock(state->mu);
    const auto ready = [&] { return state->result.has_value(); };
    // The largest time point stands for no deadline, so the wait then ends only on the signal or a
    // stop.
    const bool woke = deadline == Clock::time_point::max()
                          ? state->cv.wait(lock, stop, ready)
                          : state->cv.wait_until(lock, stop, deadline, ready);
    if (!woke) return false;
    // Any other result means that the signal ended without firing, so the loop fetches the current
    // one and waits on that.
    if (*state->result == Signal::WaitResult::kFired) return true;
  }
}

}  // namespace

// DefaultProjectSettings.

std::string DefaultProjectSettings::PhpVersionForRoot(std::string_view root) {
  // The Composer settings win when they name a version; unreadable or silent settings give the
  // default.
  auto composer = discovery::ReadComposerSettings(std::string(root));
  if (composer && !composer->phpVersion.empty()) return composer->phpVersion;
  return std::string(workspace::kDefaultPHPVersion);
}

std::shared_ptr<symbols::SymbolIndex> DefaultProjectSettings::BuiltinsFor(
    std::string_view version) {
  std::string dir;
  {
    // Copied so that the slow load below runs without the lock.
    std::lock_guard lock(mu_);
    dir = stub_dir_;
  }
  // Null means no built-ins: the directory is unset or missing, or its load failed, which is
  // logged.
  if (dir.empty() || !IsDirectory(dir)) return nullptr;
  auto built = stubs::LoadStubIndex(dir, version);
  if (!built) {
    Log().warn("loading the built-ins of {}: {}", dir, built.error().message);
    return nullptr;
  }
  return built->index;
}

std::vector<std::string> DefaultProjectSettings::IncludePathsFor(std::string_view) { return {}; }

void DefaultProjectSettings::SetStubDirectory(std::string dir) {
  std::lock_guard lock(mu_);
  stub_dir_ = std::move(dir);
}

// Projects.

Projects::Projects(DocumentStore& documents, ProjectEvents* events,
                   std::unique_ptr<settings::ProjectSettings> settings)
    : documents_(documents), events_(events), settings_(std::move(settings)) {
  // The server's logger replaces spdlog's default one, which the modules
  // below log through: installed before any project task logs.
  (void)Log();
  if (!settings_) {
    auto defaults = std::make_unique<DefaultProjectSettings>();
    // A plain pointer to the object that settings_ owns. It stays null when the caller passed its
    // own settings, and SetExtensionPath then leaves the stub directory alone.
    defaults_ = defaults.get();
    settings_ = std::move(defaults);
    defaults_->SetStubDirectory(StubDirectory());
  }
  // The helpers refer back to this object, so they are made once the settings are in place.
  refresher_ = std::make_unique<ProjectRefresher>(*this, base::ProcessTimers());
  lifecycle_ = std::make_unique<DocumentLifecycle>(*this, documents_);
  todos_ = std::make_unique<TodoDiscovery>(*this, documents_);
}

Projects::~Projects() {
  // Stop first: Join would otherwise wait for tasks that nothing has told to end.
  Stop();
  Join();
}

void Projects::SetWorkspaceFolders(std::vector<std::string> folders) {
  std::unique_lock lock(mu_);
  folders_ = std::move(folders);
}

std::vector<std::string> Projects::WorkspaceFolders() const {
  std::shared_lock lock(mu_);
  return folders_;
}

void Projects::SetExtensionPath(std::string path) {
  {
    std::unique_lock lock(mu_);
    extension_path_ = std::move(path);
  }
  // Called after the lock is released, because StubDirectory locks mu_ again through
  // ExtensionPath.
  if (defaults_) defaults_->SetStubDirectory(StubDirectory());
}

std::string Projects::ExtensionPath() const {
  std::shared_lock lock(mu_);
  return extension_path_;
}

std::string Projects::StubDirectory() const {
  const std::string extension = ExtensionPath();
  if (!extension.empty()) {
    std::string dir = stubs::StubDirIn(extension);
    // An extension path whose stub directory is missing falls back to the one beside the program.
    if (IsDirectory(dir)) return dir;
  }
  // The program's path does not change while it runs; reading it is a
  // system call that every file's diagnostics asked for twice.
  static const std::string beside_program = stubs::StubDirBesideProgram();
  return beside_program;
}

void Projects::SetVendorDiagnostics(bool enable_vendor, bool enable_vendor_for_open_files) {
  // Both flags change under one lock, so a reader never sees a mix of old and new.
  std::unique_lock lock(mu_);
  enable_vendor_ = enable_vendor;
  enable_vendor_for_open_files_ = enable_vendor_for_open_files;
}

std::pair<bool, bool> Projects::VendorDiagnostics() const {
  std::shared_lock lock(mu_);
  return {enable_vendor_, enable_vendor_for_open_files_};
}

void Projects::SetPublisher(PublishFn fn) {
  std::unique_lock lock(mu_);
  publish_ = std::move(fn);
}

void Projects::SetWorkspaceJobs(std::shared_ptr<WorkspaceJobs> jobs) {
  std::unique_lock lock(mu_);
  jobs_ = std::move(jobs);
}

bool Projects::RunWorkspaceJobs(const ProjectPtr& project, std::optional<WorkspaceLoadGuard> guard,
                                std::stop_token stop) {
  std::shared_ptr<WorkspaceJobs> jobs;
  {
    std::shared_lock lock(mu_);
    // Copied out, because the wait below can be long and setters need the lock.
    jobs = jobs_;
  }
  if (!project || stop.stop_requested()) return false;
  if (jobs) {
    const std::shared_ptr<Signal> done = jobs->StartWorkspaceDiagnostics(project, guard);
    if (done && done->Wait(stop) == Signal::WaitResult::kCancelled) return false;
  }
  if (stop.stop_requested()) return false;
  if (guard && !refresher_->IsRefreshCurrent(guard->root_key, guard->token)) return true;
  // One session id serves both states, so the receiver can pair the end with its beginning.
  const std::string session = SessionId(kModeTodos, NextIndexingRun());
  SendIndexingState(session, kModeTodos, kPhaseBegin);
  todos_->PublishWorkspaceTodos(project, kTodoPublishWait, std::move(guard));
  SendIndexingState(session, kModeTodos, kPhaseEnd);
  return true;
}

void Projects::SendNotificationJson(std::string_view method, std::string params) {
  if (events_ == nullptr) return;
  std::shared_lock lock(send_mu_);
  // Checked under the shared lock. Stop requests the stop and then takes send_mu_ exclusively, so
  // a sender either sees the stop or is waited for.
  if (stop_.stop_requested()) return;
  events_->SendNotification(method, std::move(params));
}

void Projects::SetAfterRefreshParse(std::function<void(const std::string&)> fn) {
  std::unique_lock lock(mu_);
  after_refresh_parse_ = std::move(fn);
}

// Which project owns a file.

bool Projects::Contains(const Project& project, std::string_view path) {
  const std::string& root = project.ProjectRoot();
  if (root.empty() || path.empty()) return false;
  return PathInDir(path, root);
}

// The first folder in the editor's order that contains the path, not the deepest. An empty result
// lets GuessProjectRoot climb to the filesystem root.
std::string Projects::FolderHintFor(std::string_view path) const {
  for (const std::string& folder : WorkspaceFolders()) {
    if (PathInDir(path, folder)) return folder;
  }
  return "";
}

ProjectPtr Projects::ProjectFor(std::string_view path) {
  if (path.empty()) return nullptr;
  // The root remembered with the document is tried first, which spares the walk over the disk.
  if (const std::string root = documents_.ProjectRootOf(path); !root.empty()) {
    if (ProjectPtr project = OpenProjectAt(path, root)) {
      documents_.SetProjectRoot(path, project->ProjectRoot());
      return project;
    }
    // That root could not be opened, so it is dropped and the root is guessed afresh.
    documents_.ForgetProjectRoot(path);
  }
  ProjectPtr project = OpenProjectAt(path, GuessProjectRoot(path, FolderHintFor(path)));
  if (project) documents_.SetProjectRoot(path, project->ProjectRoot());
  return project;
}

// Prefers a project that is already open and contains the path. Otherwise it creates or fetches
// the one at `root`, if that root is allowed.
ProjectPtr Projects::OpenProjectAt(std::string_view path, std::string_view root) {
  if (root.empty()) return nullptr;
  if (ProjectPtr preferred = PreferredProjectFor(path)) {
    // The open project is reused when it has the same root or already holds symbols for this file.
    // Otherwise `root` may name a separate project inside or around it.
    if (Key(preferred->ProjectRoot()) == Key(root) ||
        !preferred->SymbolsForFile(base::AbsoluteCleanPath(path)).empty()) {
      EnsureProjectStarted(preferred);
      return preferred;
    }
  }
  // Limits what gets opened through this path: a jump to a file outside the editor's folders does
  // not create a project there.
  if (!IsAllowedRoot(root)) return nullptr;
  auto opened = registry_.GetOrCreate(root, settings_->PhpVersionForRoot(root));
  if (!opened.workspace) {
    if (opened.error) Log().warn("opening the project {}: {}", root, opened.error->message);
    return nullptr;
  }
  EnsureProjectStarted(opened.workspace);
  return opened.workspace;
}

bool Projects::IsAllowedRoot(std::string_view root) const {
  const std::vector<std::string> folders = WorkspaceFolders();
  // Without folders, as when a single file is opened, every root is accepted.
  if (folders.empty()) return true;
  for (const std::string& folder : folders) {
    if (SameOrUnder(Key(root), Key(folder))) return true;
  }
  // The stub directory is accepted too, so that a built-in's declaration can be opened although it
  // lies outside the folders.
  const std::string stub_dir = StubDirectory();
  return !stub_dir.empty() && SameOrUnder(Key(root), Key(stub_dir));
}

std::vector<ProjectPtr> Projects::ProjectsContaining(std::string_view path) const {
  std::vector<ProjectPtr> out;
  // A path that cannot be resolved on disk belongs to no project here.
  if (path.empty() || CanonicalPath(path).empty()) return out;
  std::vector<std::pair<std::string, ProjectPtr>> kept;
  registry_.ForEach([&](const ProjectPtr& project) {
    if (project->ProjectRoot().empty() || !Contains(*project, path)) return;
    std::string root = Key(project->ProjectRoot());
    // Projects whose roots resolve to one directory count once; the first the registry lists is
    // kept.
    const bool seen = std::ranges::any_of(kept, [&](const auto& k) { return k.first == root; });
    if (!seen) kept.emplace_back(std::move(root), project);
  });
  // The most specific project first.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    // All these roots contain the same path, so a longer one is normally deeper: /w/app/lib comes
    // before /w/app. PreferredProject relies on this when it reads the list from the back for the
    // outermost manifest.
    if (a.first.size() != b.first.size()) return a.first.size() > b.first.size();
    return a.first < b.first;
  });
  out.reserve(kept.size());
  for (auto& [root, project] : kept) out.push_back(std::move(project));
  return out;
}

ProjectPtr Projects::PreferredProjectFor(std::string_view path) const {
  return PreferredProject(ProjectsContaining(path));
}

// Names a root without opening or starting a project. The guess gets no folder hint.
std::string Projects::ProjectRootFor(std::string_view path) const {
  if (ProjectPtr project = PreferredProjectFor(path)) return project->ProjectRoot();
  return GuessProjectRoot(path, "");
}

std::vector<ProjectPtr> Projects::EnclosingProjects(const ProjectPtr& project) const {
  std::vector<ProjectPtr> out;
  if (!project) return out;
  // Asks which projects contain this one's root. The project itself is normally among them, so a
  // list of one has nothing around it.
  std::vector<ProjectPtr> containing = ProjectsContaining(project->ProjectRoot());
  if (containing.size() <= 1) return out;
  for (ProjectPtr& p : containing) {
    if (p != project) out.push_back(std::move(p));
  }
  return out;
}

std::vector<ProjectPtr> Projects::NestedProjects(const ProjectPtr& project) const {
  std::vector<ProjectPtr> out;
  if (!project) return out;
  const std::string root = Key(project->ProjectRoot());
  registry_.ForEach([&](const ProjectPtr& other) {
    if (other == project) return;
    const std::string other_root = Key(other->ProjectRoot());
    // Projects at the same resolved root are left out, so the result holds only those strictly
    // below.
    if (other_root != root && SameOrUnder(other_root, root)) out.push_back(other);
  });
  return out;
}

// Begins with the projects that contain the path, then adds those below `project` and, when it has
// no manifest, Composer projects beside it in the same workspace folder.
std::vector<ProjectPtr> Projects::SearchScope(std::string_view path,
                                              const ProjectPtr& project) const {
  std::vector<ProjectPtr> out = ProjectsContaining(path);
  if (!project) return out;
  std::vector<std::string> roots;
  for (const ProjectPtr& p : out) roots.push_back(Key(p->ProjectRoot()));
  // Compares resolved roots, so the steps below may offer a project more than once and its first
  // place in the list stands.
  const auto add = [&](const ProjectPtr& p) {
    std::string key = Key(p->ProjectRoot());
    if (std::find(roots.begin(), roots.end(), key) != roots.end()) return;
    roots.push_back(std::move(key));
    out.push_back(p);
  };
  const std::string root = Key(project->ProjectRoot());
  const bool has_manifest = HasComposerManifest(project->ProjectRoot());
  // Affects only the order: Composer projects below the root go ahead of the other nested ones,
  // which the next loop adds.
  if (!(has_manifest && discovery::ContainsPHPFiles(project->ProjectRoot()))) {
    registry_.ForEach([&](const ProjectPtr& other) {
      const std::string other_root = Key(other->ProjectRoot());
      if (other != project && other_root != root && SameOrUnder(other_root, root) &&
          HasComposerManifest(other->ProjectRoot())) {
        add(other);
      }
    });
  }
  for (const ProjectPtr& nested : NestedProjects(project)) add(nested);
  // For example, /w/scripts without a manifest also searches /w/app with one, when /w is the
  // folder.
  if (!has_manifest) {
    const std::string folder = WorkspaceFolderOf(project->ProjectRoot());
    if (!folder.empty()) {
      const std::string folder_key = Key(folder);
      registry_.ForEach([&](const ProjectPtr& other) {
        const std::string other_root = Key(other->ProjectRoot());
        if (other != project && SameOrUnder(other_root, folder_key) &&
            !SameOrUnder(other_root, root) && HasComposerManifest(other->ProjectRoot())) {
          add(other);
        }
      });
    }
  }
  return out;
}

std::string Projects::WorkspaceFolderOf(std::string_view path) const {
  // Goes by canonical paths alone, unlike FolderHintFor. An unresolvable path gives an empty key,
  // which matches no folder.
  const std::string key = CanonicalPath(path);
  for (const std::string& folder : WorkspaceFolders()) {
    const std::string folder_key = CanonicalPath(folder);
    if (folder_key.empty()) continue;
    if (SameOrUnder(key, folder_key)) return folder;
  }
  return "";
}

bool Projects::IsExcludedVendorFile(std::string_view path) const {
  bool enable_vendor, for_open;
  {
    std::shared_lock lock(mu_);
    enable_vendor = enable_vendor_;
    for_open = enable_vendor_for_open_files_;
  }
  // Vendor diagnostics enabled in general means that nothing is excluded here.
  if (enable_vendor || path.empty()) return false;
  // An open document is exempt when only open files are enabled.
  if (for_open && !documents_.DocumentKey(path).empty()) return false;
  return IsVendorPath(path);
}

// Stub files are excluded whatever the vendor flags say. Case is ignored, as the stub directory
// may be spelled differently from the document's path.
bool Projects::IsExcludedLibraryFile(std::string_view path) const {
  if (path.empty()) return false;
  const std::string stub_dir = StubDirectory();
  if (!stub_dir.empty()) {
    const std::string cleaned = base::CleanPath(path);
    std::string lower_path = cleaned, lower_dir = base::CleanPath(stub_dir);
    for (char& c : lower_path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : lower_dir) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (SameOrUnder(lower_path, lower_dir)) return true;
  }
  return IsExcludedVendorFile(path);
}

// Starting projects.

void Projects::EnsureProjectStarted(const ProjectPtr& project) {
  if (!project) return;
  // Starting is idempotent, so this may run on each lookup of a document. Enclosing projects are
  // started as well, but not waited for.
  StartProject(project, nullptr);
  for (const ProjectPtr& enclosing : EnclosingProjects(project)) StartProject(enclosing, nullptr);
}

void Projects::StartEnclosingProjects(const ProjectPtr& project, std::chrono::milliseconds wait) {
  if (!project) return;
  // One deadline covers the whole chain. The projects come deepest first, and when one is not
  // ready in time the outer ones are not started by this call.
  const auto deadline = Clock::now() + wait;
  for (const ProjectPtr& enclosing : EnclosingProjects(project)) {
    StartProject(enclosing, nullptr);
    if (!WaitProjectReady(enclosing, deadline)) return;
  }
}

void Projects::StartProject(const ProjectPtr& project, std::shared_ptr<IndexingProgress> reporter) {
  if (!project) return;
  bool started = false;
  // The callback runs only for the call that claims the startup; later calls return below.
  project->RunStartupOnce([&] { started = true; });
  if (!started) return;
  started_.fetch_add(1);
  // The index pass's inference waits for the packages, which load beside
  // its parse stage.
  project->SetInferenceAwaitsVendor(true);
  {
    // The workspace diagnostics that follow the load read the pass's type
    // graphs, and trim the store when they are done.
    std::shared_lock lock(mu_);
    project->SetTypeGraphsKeptAfterPass(jobs_ != nullptr);
  }
  tasks_.RunLong([this, project, reporter = std::move(reporter)](std::stop_token) mutable {
    // The built-ins and include paths are in place before the index pass is queued, so it does not
    // run without them.
    ApplyProjectSymbols(project, project->PHPVersion());
    const std::stop_token stop = stop_.get_token();
    // A task of its own, so that parsing and the package load in IndexingTask proceed side by
    // side.
    tasks_.RunLong([project, stop] { (void)project->EnsureIndexed(stop); });
    StartIndexing(project, std::move(reporter));
  });
}

void Projects::ApplyProjectSymbols(const ProjectPtr& project, std::string_view version) {
  if (!project) return;
  // The version is passed in because a refresh may have just determined a new one. A null index
  // from BuiltinsFor is set as it is.
  project->SetStubSymbols(settings_->BuiltinsFor(version));
  project->SetIncludePathSymbols(settings_->IncludePathIndexFor(project->ProjectRoot()));
}

void Projects::StartIndexing(const ProjectPtr& project,
                             std::shared_ptr<IndexingProgress> reporter) {
  tasks_.RunLong([this, project, reporter = std::move(reporter)] {
    // The reporter hears of the end however the task ends.
    struct Done {
      const std::shared_ptr<IndexingProgress>& reporter;
      const std::string& root;
      // Runs on the early returns of IndexingTask too, so a stopped or failed load still completes
      // its step of the session.
      ~Done() {
        if (reporter) reporter->Step(root);
      }
    } done{reporter, project->ProjectRoot()};
    IndexingTask(stop_.get_token(), project);
  });
}

// Loads the packages, waits for the index pass that runs beside it, then gives nested projects a
// limited time before open documents are analysed again.
void Projects::IndexingTask(std::stop_token stop, const ProjectPtr& project) {
  const std::string& root = project->ProjectRoot();
  // Packages: a failed load is logged, and the pass goes on without them.
  auto vendor = workspace::LoadVendorIndex(root, false);
  if (!vendor) {
    Log().warn("{}: loading the installed packages: {}", root, vendor.error().message);
  } else if (vendor->index) {
    project->SetVendorSymbols(vendor->index);
  }
  RecordPackageMirrors(project);
  // Needed after a failed load as well: the inference of the index pass and WaitProjectReady both
  // wait for this mark.
  project->MarkVendorReady();
  project->RefreshMetaRules();

  // No deadline, since the steps below need a finished index. Only a stop ends the wait early.
  if (!WaitCurrent([&] { return project->IndexDone(); }, Clock::time_point::max(), stop)) return;
  if (stop.stop_requested()) return;

  const std::vector<ProjectPtr> nested = NestedProjects(project);
  const auto deadline = Clock::now() + kNestedWait;
  for (const ProjectPtr& p : nested) {
    // When time runs out the remaining nested projects are skipped and the work goes on without
    // them.
    if (!WaitProjectReady(p, deadline)) break;
  }
  if (stop.stop_requested()) return;
  RefreshOpenDocuments(project, nullptr);

  RunWorkspaceJobs(project, std::nullopt, stop);
}

bool Projects::WaitProjectReady(const ProjectPtr& project, Clock::time_point deadline) {
  if (!project) return false;
  const std::stop_token stop = stop_.get_token();
  // The three waits share one deadline, so the last gets only the time the others left. Each
  // follows a reset to the new signal.
  return WaitCurrent([&] { return project->IndexDone(); }, deadline, stop) &&
         WaitCurrent([&] { return project->ReferencesDone(); }, deadline, stop) &&
         WaitCurrent([&] { return project->VendorReady(); }, deadline, stop);
}

void Projects::RecordPackageMirrors(const ProjectPtr& project) {
  if (!project) return;
  auto packages = workspace::ReadInstalledPackages(project->ProjectRoot());
  if (!packages) {
    Log().warn("{}: reading the installed packages: {}", project->ProjectRoot(),
               packages.error().message);
    // After a failed read the old records are dropped, so stale mirrors are not used.
    mirrors_.Forget(project->ProjectRoot());
    return;
  }
  mirrors_.Record(project->ProjectRoot(), *packages);
}

bool Projects::AwaitRelatedIndexing(std::string_view path, const ProjectPtr& project,
                                    std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  // True when every related project was ready in time, or when there is none. The given project is
  // not waited for, though SearchScope may list it.
  for (const ProjectPtr& related : SearchScope(path, project)) {
    if (related == project) continue;
    EnsureProjectStarted(related);
    if (!WaitProjectReady(related, deadline)) return false;
  }
  return true;
}

// Parses each open document again and hands it to the publisher. A null `project` takes all
// documents, and `skip` leaves out the keys it lists.
void Projects::RefreshOpenDocuments(const ProjectPtr& project, const std::set<std::string>* skip) {
  PublishFn publish;
  std::function<void(const std::string&)> after_parse;
  {
    std::shared_lock lock(mu_);
    publish = publish_;
    after_parse = after_refresh_parse_;
  }
  for (const std::string& key : documents_.OpenKeys()) {
    if (skip && skip->contains(key)) continue;
    // May open and start a project as a side effect, when the document has no usable root yet.
    ProjectPtr owner = ProjectFor(key);
    if (!owner) {
      Log().info("refresh: no project for {}", key);
      continue;
    }
    if (project) {
      const std::vector<ProjectPtr> containing = ProjectsContaining(key);
      // Compares with every project around the document, not just its owner, so a refresh of an
      // outer project also reaches documents in nested ones.
      if (std::find(containing.begin(), containing.end(), project) == containing.end()) continue;
    }
    // Read before the text. If an edit falls between the two reads, the version check below fails
    // and the document is skipped; the other order could pair old text with the new version.
    const uint64_t version = documents_.VersionOf(key);
    std::optional<std::string> text = documents_.OpenTextCopy(key);
    if (!text || text->empty()) continue;
    auto shared = std::make_shared<const std::string>(std::move(*text));
    parsecache::ParseOptions options;
    options.version = owner->LexerPHPVersion();
    parsecache::ParsedFilePtr parsed = parsecache::ParseText(shared, options);
    if (after_parse) after_parse(key);
    // A document changed or closed meanwhile is the change's to publish.
    if (documents_.VersionOf(key) != version || documents_.DocumentKey(key).empty()) continue;
    Log().info("{}: re-publishing {}", owner->ProjectRoot(), key);
    if (publish) publish(owner, {key, PathToUri(key), shared, parsed, version});
  }
}

// Brings open vendor documents in line with the changed flags. Other documents are passed over.
void Projects::ReapplyVendorSettings() {
  PublishFn publish;
  bool enable_vendor, for_open;
  {
    std::shared_lock lock(mu_);
    publish = publish_;
    enable_vendor = enable_vendor_;
    for_open = enable_vendor_for_open_files_;
  }
  for (const std::string& key : documents_.OpenKeys()) {
    if (!IsVendorPath(key)) continue;
    const uint64_t version = documents_.VersionOf(key);
    const std::string uri = PathToUri(key);
    ProjectPtr owner = ProjectFor(key);
    if (!owner || (!enable_vendor && !for_open)) {
      // With diagnostics off, the file leaves the project's index and the publisher gets an entry
      // without text or parse.
      if (owner) owner->ForgetFile(base::AbsoluteCleanPath(key));
      if (publish) publish(owner, {key, uri, nullptr, nullptr, version});
      continue;
    }
    std::optional<std::string> text = documents_.OpenTextCopy(key);
    if (!text) continue;
    const std::string path = base::AbsoluteCleanPath(key);
    parsecache::ParsedFilePtr parsed =
        owner->FileCache().SetTextAndParse(path, static_cast<int>(version), *text);
    owner->ReindexFile(path, parsed);
    // An edit or a close during the parse has made this result outdated.
    if (documents_.VersionOf(key) != version || documents_.DocumentKey(key).empty()) continue;
    if (publish) publish(owner, {key, uri, parsed ? parsed->text : nullptr, parsed, version});
  }
}

std::shared_ptr<IndexingProgress> Projects::NewIndexingProgress(std::string_view mode,
                                                                int64_t total,
                                                                std::function<void()> on_finish) {
  // Callers must expect null, which means that there is no receiver or nothing to count.
  if (events_ == nullptr || total < 1) return nullptr;
  // fetch_add returns the old value, so a counter at 0 gives session 1. Being atomic, it gives
  // parallel loads different numbers.
  const uint64_t number = session_counter_.fetch_add(1) + 1;
  auto progress = std::make_shared<IndexingProgress>(
      SessionId(mode, number), std::string(mode), total,
      [this](const IndexingState& state) { Send(state); },
      [this](std::function<void()> fn) { RunBackground(std::move(fn)); }, std::move(on_finish));
  // Sent before the object is returned, so the start precedes any step. It takes send_mu_, which
  // is why the refresher calls this without its own lock.
  Send({progress->session_id(), progress->mode(), std::string(kPhaseStart), 0, total, ""});
  return progress;
}

void Projects::SendIndexingState(std::string_view session_id, std::string_view mode,
                                 std::string_view phase) {
  Send({std::string(session_id), std::string(mode), std::string(phase), 1, 1, ""});
}

void Projects::Send(const IndexingState& state) {
  if (events_ == nullptr) return;
  // Senders share the lock and do not block each other; only Stop takes it exclusively.
  std::shared_lock lock(send_mu_);
  if (stop_.stop_requested()) return;
  events_->SendIndexingState(state);
}

void Projects::RunBackground(std::function<void()> fn) {
  if (!fn) return;
  // Runs on tasks_, so Join also waits for this work.
  tasks_.Run([fn = std::move(fn)] { fn(); });
}

void Projects::Stop() {
  // Requested before the helpers are stopped, so running passes and waits end early and new sends
  // are refused.
  stop_.request_stop();
  todos_->Stop();
  std::shared_ptr<WorkspaceJobs> jobs;
  {
    std::shared_lock lock(mu_);
    jobs = jobs_;
  }
  if (jobs) jobs->Stop();
  refresher_->Stop();
  lifecycle_->Stop();
  // Waits for a notification on its way: none leaves after Stop.
  std::unique_lock lock(send_mu_);
}

void Projects::Join() {
  // The refresher and the lifecycle go before tasks_: a refresh pass can open projects, and
  // starting those adds tasks that the last wait must cover.
  refresher_->Join();
  lifecycle_->Join();
  std::shared_ptr<WorkspaceJobs> jobs;
  {
    std::shared_lock lock(mu_);
    jobs = jobs_;
  }
  if (jobs) jobs->Join();
  tasks_.Wait();
}

// Separate from shutdown: neither Stop, Join nor the destructor calls it.
void Projects::CloseAll() { registry_.CloseAll(); }

}  // namespace phpq::lsp::projects
