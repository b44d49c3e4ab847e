// The project cache's saves: the full snapshot with the manifest, the
// auxiliary file, the debounced save after edits, closing, and the early
// snapshot that encodes the next full save's final parts during the pass.

#include "workspace/cache_sync.h"

#include <utility>

#include "base/sched/task_group.h"
#include "workspace/log.h"

namespace phpq::workspace {

namespace {

using symbols::SymbolList;

typecache::FileTime FromNanos(int64_t ns) {
  return typecache::FileTime{std::chrono::nanoseconds(ns)};
}

typecache::TodoMarker ToMarker(const TodoItem& item) {
  return typecache::TodoMarker{item.key,
                               item.marker,
                               item.message,
                               item.priority,
                               item.context,
                               item.position.StartLine,
                               item.position.EndLine,
                               item.position.StartPos,
                               item.position.EndPos};
}

const FileStates::DiagnosticList& NoDiagnostics() {
  static const FileStates::DiagnosticList* none =
      new FileStates::DiagnosticList(std::make_shared<std::vector<typecache::CachedDiagnostic>>());
  return *none;
}

}  // namespace

CacheSync::CacheSync(Inputs ws) : ws_(std::move(ws)) {}

CacheSync::~CacheSync() {
  std::lock_guard lock(timer_mu_);
  if (save_timers_ && save_timer_ != 0) save_timers_->Cancel(save_timer_);
}

std::optional<KeptManifest> CacheSync::TakeLoadedManifest() {
  std::lock_guard lock(mu_);
  return std::exchange(loaded_manifest_, std::nullopt);
}

std::shared_ptr<typecache::EarlySnapshot> CacheSync::EarlySnapshot() const {
  std::lock_guard lock(mu_);
  return early_snapshot_;
}

bool CacheSync::ManifestTimes(const discovery::ScanResult* scan,
                              const std::map<std::string, int64_t>& indexed,
                              typecache::CacheManifest& manifest) const {
  std::optional<discovery::ScanResult> walked;
  if (scan == nullptr) {
    if (auto result = discovery::ScanProject(ws_.root)) walked = std::move(*result);
    scan = walked ? &*walked : nullptr;
  }
  typecache::FileTimes files;
  bool complete = scan != nullptr;
  if (scan != nullptr) {
    for (const std::string& f : scan->files) {
      auto it = indexed.find(f);
      if (it == indexed.end()) {
        complete = false;
        continue;
      }
      files.emplace(f, FromNanos(it->second));
    }
  } else {
    for (const auto& [f, t] : indexed) files.emplace(f, FromNanos(t));
  }
  manifest.files = std::move(files);
  // Directory times only over a file list the index holds whole: else a
  // file it never read would pass the next start's tree check unseen.
  if (complete) {
    for (const auto& [d, t] : scan->dirMTimes) manifest.dirs.emplace(d, FromNanos(t));
  }
  return complete;
}

CacheSync::PerFileCopy CacheSync::CopyPerFileMaps() const {
  PerFileCopy copy;
  StatesCopy states = ws_.copy_states();
  const FileStates::Maps& files = states.files;
  copy.graph = std::move(states.graph);
  // The lists are shared and never changed: read after the locks.
  copy.scopes.insert(files.scopes.begin(), files.scopes.end());
  for (const auto& [path, list] : files.todos) {
    auto& out = copy.todos[path];
    out.reserve(list->size());
    for (const TodoItem& item : *list) out.push_back(ToMarker(item));
  }
  for (const auto& [path, list] : files.diagnostics) copy.diagnostics.emplace(path, *list);
  if (!copy.graph) copy.graph = std::make_shared<includes::IncludeGraph>();
  return copy;
}

std::optional<base::Error> CacheSync::WriteAuxiliaryLocked() {
  StatesCopy states = ws_.copy_states();
  const FileStates::Maps& files = states.files;
  // The lists are shared and never changed: written from where they are.
  std::optional<typecache::ScopeTreeMap> scopes;
  if (!files.scopes.empty()) scopes.emplace(files.scopes.begin(), files.scopes.end());
  typecache::TodoMap todos;
  for (const auto& [path, list] : files.todos) {
    auto& out = todos[path];
    out.reserve(list->size());
    for (const TodoItem& item : *list) out.push_back(ToMarker(item));
  }
  typecache::SharedDiagnosticMap diagnostics;
  for (const auto& [path, list] : files.diagnostics) {
    diagnostics.emplace(path, list ? list : NoDiagnostics());
  }
  const std::shared_ptr<includes::IncludeGraph> graph =
      states.graph ? std::move(states.graph) : std::make_shared<includes::IncludeGraph>();
  return ws_.files->SaveAuxiliaryShared(std::move(scopes), *graph, std::move(todos),
                                        std::move(diagnostics));
}

void CacheSync::StartEarlySnapshot() {
  if (ws_.files == nullptr) return;
  SymbolList all;
  ws_.symbols.AllTo(all);
  auto early = std::make_shared<typecache::EarlySnapshot>(std::move(all), ws_.files->dir());
  {
    std::lock_guard lock(mu_);
    std::swap(early_snapshot_, early);
  }
}

void CacheSync::StartEarlySnapshotTail() {
  std::shared_ptr<typecache::EarlySnapshot> early = EarlySnapshot();
  if (!early) return;
  // What SaveLocked copies; it runs on the encoding thread, which the cache
  // sync outlives (its early snapshot waits for the encoding).
  early->StartTail([this] { return CopySnapshotTail(); });
}

typecache::EarlySnapshot::Tail CacheSync::CopySnapshotTail() const {
  PerFileCopy copy = CopyPerFileMaps();
  typecache::EarlySnapshot::Tail tail;
  if (!copy.scopes.empty()) tail.scopes = std::move(copy.scopes);
  tail.deps = typecache::IncludeRecordSet::Of(*copy.graph);
  tail.todos = std::move(copy.todos);
  tail.diagnostics = std::move(copy.diagnostics);
  return tail;
}

std::optional<base::Error> CacheSync::SaveLocked(bool full, const discovery::ScanResult* scan) {
  if (ws_.files == nullptr) return std::nullopt;
  // Without a scan nothing was re-indexed since the last full save: its
  // manifest still describes the snapshot.
  if (!full && scan == nullptr) return WriteAuxiliaryLocked();
  typecache::CacheManifest manifest;
  manifest.php_level = ws_.level();
  manifest.updated_at =
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  // Before the maps: a file re-indexed meanwhile keeps its older time, and
  // the next start re-indexes it.
  const std::map<std::string, int64_t> indexed = ws_.indexed_times();
  if (full) {
    std::string manifest_text;
    base::TaskGroup manifest_json;
    manifest_json.Run([this, scan, &indexed, &manifest, &manifest_text] {
      ManifestTimes(scan, indexed, manifest);
      manifest_text = ws_.files->ManifestText(manifest);
    });
    // The edges are copied only when the pass's, encoded ahead, are not
    // those the index holds now.
    const uint64_t edge_generation = ws_.symbols.EdgeGeneration();
    SymbolList all;
    ws_.symbols.AllTo(all);
    std::shared_ptr<typecache::EarlySnapshot> early;
    {
      std::lock_guard lock(mu_);
      early = std::move(early_snapshot_);
    }
    // The per-file maps are copied while the edges are encoded. Graphs
    // encoded ahead are the pass's: after the first pass the store is
    // trimmed to those it keeps from then on beside the encoding, and the
    // graphs it drops and the early parts are freed by the pass's last
    // trim, not while the save ends.
    auto dropped = std::make_shared<std::vector<typecache::TypeGraphPtr>>();
    base::TaskGroup graph_release(base::Lane::kBackground);
    if (auto failed = ws_.files->SaveIndexSnapshotWith(
            std::move(all), edge_generation, [this] { return ws_.symbols.InternedEdgesByFile(); },
            &ws_.type_graphs, [this] { return CopySnapshotTail(); }, early.get(),
            [this, &graph_release, &dropped] {
              if (ws_.release_due && !ws_.graphs_kept) {
                graph_release.Run([this, &dropped] { *dropped = ws_.type_graphs.TrimTaking(); });
              }
            })) {
      return failed;
    }
    manifest_json.Wait();
    // Last: a failure before this leaves the old manifest, whose older
    // times make the next start re-index.
    std::optional<base::Error> saved = ws_.files->SaveManifestText(manifest_text);
    if (ws_.release_due) {
      graph_release.Wait();
      ws_.leave_for_trim(std::move(dropped));
      ws_.leave_for_trim(std::move(early));
    }
    return saved;
  }
  ManifestTimes(scan, indexed, manifest);
  if (auto failed = WriteAuxiliaryLocked()) {
    return failed;
  }
  // Last: a failure before this leaves the old manifest, whose older times
  // make the next start re-index.
  return ws_.files->SaveManifest(manifest);
}

std::optional<base::Error> CacheSync::Save(bool full, const discovery::ScanResult* scan) {
  std::lock_guard lock(save_mu_);
  return SaveLocked(full, scan);
}

std::optional<base::Error> CacheSync::SaveAuxiliary() {
  if (ws_.files == nullptr) return std::nullopt;
  std::lock_guard lock(save_mu_);
  return WriteAuxiliaryLocked();
}

void CacheSync::SetSaveTimers(std::shared_ptr<base::Timers> timers) {
  std::lock_guard lock(timer_mu_);
  save_timers_ = std::move(timers);
}

void CacheSync::ScheduleAuxiliarySave(std::weak_ptr<const void> owner) {
  if (ws_.files == nullptr || owner.expired()) return;
  std::lock_guard lock(timer_mu_);
  if (!save_timers_) save_timers_ = base::ProcessTimers();
  if (save_timer_ != 0) save_timers_->Cancel(save_timer_);
  save_timer_ = save_timers_->After(kAuxiliarySaveDelay, [this, owner = std::move(owner)] {
    // The owner keeps this alive while the save runs.
    const std::shared_ptr<const void> alive = owner.lock();
    if (!alive) return;
    if (auto failed = SaveAuxiliary()) {
      Log().warn("{}: debounced cache save: {}", ws_.root, failed->message);
    }
  });
}

std::optional<base::Error> CacheSync::Close() {
  if (ws_.files == nullptr) return std::nullopt;
  {
    std::lock_guard lock(timer_mu_);
    if (save_timers_ && save_timer_ != 0) save_timers_->Cancel(save_timer_);
    save_timer_ = 0;
  }
  // Waits for a debounced save that is running: it holds save_mu_.
  return Save(true, nullptr);
}

}  // namespace phpq::workspace
