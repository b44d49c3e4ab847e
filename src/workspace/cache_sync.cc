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

// What an auxiliary save writes besides the stored diagnostics.
struct AuxiliaryInputs {
  std::optional<typecache::ScopeTreeMap> scopes;
  typecache::TodoMap todos;
};

AuxiliaryInputs AuxiliaryInputsOf(const FileStates::ScopeTreeMap& scopes,
                                  const FileStates::TodoMap& todos) {
  AuxiliaryInputs in;
  // The lists are shared and never changed: written from where they are.
  if (!scopes.empty()) in.scopes.emplace(scopes.begin(), scopes.end());
  for (const auto& [path, list] : todos) {
    auto& out = in.todos[path];
    out.reserve(list->size());
    for (const TodoItem& item : *list) out.push_back(ToMarker(item));
  }
  return in;
}

}  // namespace

// The auxiliary file's head, written ahead of the maps it keeps (their
// lists are never changed, so the same pointers are the same contents) and
// of the include graph at one generation.
struct CacheSync::AuxiliaryAhead {
  FileStates::ScopeTreeMap scopes;
  FileStates::TodoMap todos;
  std::shared_ptr<includes::IncludeGraph> graph;
  uint64_t graph_generation = 0;
  std::optional<typecache::CacheFiles::AuxiliaryHead> head;
  // Last: destroyed first, waiting for the encoding.
  base::TaskGroup encoding{base::Lane::kBackground};

  // Whether a save of `states` writes the head's bytes first.
  bool Fits(const StatesCopy& states) const {
    return head && states.graph == graph && graph->Generation() == graph_generation &&
           states.files.scopes == scopes && states.files.todos == todos;
  }
};

CacheSync::CacheSync(Inputs ws) : ws_(std::move(ws)) {}

CacheSync::~CacheSync() {
  DropAuxiliaryAhead();
  std::lock_guard lock(timer_mu_);
  if (save_timers_ && save_timer_ != 0) save_timers_->Cancel(save_timer_);
}

void CacheSync::StartAuxiliaryAhead() {
  if (ws_.files == nullptr) return;
  auto ahead = std::make_shared<AuxiliaryAhead>();
  AuxiliaryAhead* a = ahead.get();
  a->encoding.RunLong([this, a] {
    // After a save that is running, which may write a snapshot of another
    // generation.
    std::lock_guard lock(save_mu_);
    StatesCopy states = ws_.copy_states();
    if (!states.graph) return;
    a->graph = std::move(states.graph);
    a->graph_generation = a->graph->Generation();
    a->scopes = std::move(states.files.scopes);
    a->todos = std::move(states.files.todos);
    AuxiliaryInputs in = AuxiliaryInputsOf(a->scopes, a->todos);
    auto head = ws_.files->WriteAuxiliaryHead(std::move(in.scopes), *a->graph, std::move(in.todos));
    // A graph revised while it was read gives no head.
    if (head && a->graph->Generation() == a->graph_generation) a->head = std::move(*head);
  });
  std::shared_ptr<AuxiliaryAhead> older;
  {
    std::lock_guard lock(mu_);
    older = std::exchange(auxiliary_ahead_, std::move(ahead));
  }
}

void CacheSync::DropAuxiliaryAhead() { TakeFinishedAuxiliaryAhead().reset(); }

std::shared_ptr<CacheSync::AuxiliaryAhead> CacheSync::TakeFinishedAuxiliaryAhead() {
  std::shared_ptr<AuxiliaryAhead> ahead;
  {
    std::lock_guard lock(mu_);
    ahead = std::exchange(auxiliary_ahead_, nullptr);
  }
  if (ahead) ahead->encoding.Wait();
  return ahead;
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

std::optional<base::Error> CacheSync::WriteAuxiliaryLocked(AuxiliaryAhead* ahead) {
  StatesCopy states = ws_.copy_states();
  const FileStates::Maps& files = states.files;
  typecache::SharedDiagnosticMap diagnostics;
  for (const auto& [path, list] : files.diagnostics) {
    diagnostics.emplace(path, list ? list : NoDiagnostics());
  }
  if (ahead != nullptr && ahead->Fits(states)) {
    auto written = ws_.files->SaveAuxiliaryAfter(*ahead->head, diagnostics);
    if (!written) return std::move(written.error());
    if (*written) return std::nullopt;
  }
  AuxiliaryInputs in = AuxiliaryInputsOf(files.scopes, files.todos);
  const std::shared_ptr<includes::IncludeGraph> graph =
      states.graph ? std::move(states.graph) : std::make_shared<includes::IncludeGraph>();
  return ws_.files->SaveAuxiliaryShared(std::move(in.scopes), *graph, std::move(in.todos),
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

std::optional<base::Error> CacheSync::SaveLocked(bool full, const discovery::ScanResult* scan,
                                                 AuxiliaryAhead* ahead) {
  if (ws_.files == nullptr) return std::nullopt;
  // Without a scan nothing was re-indexed since the last full save: its
  // manifest still describes the snapshot.
  if (!full && scan == nullptr) return WriteAuxiliaryLocked(ahead);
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
  if (auto failed = WriteAuxiliaryLocked(ahead)) {
    return failed;
  }
  // Last: a failure before this leaves the old manifest, whose older times
  // make the next start re-index.
  return ws_.files->SaveManifest(manifest);
}

std::optional<base::Error> CacheSync::Save(bool full, const discovery::ScanResult* scan) {
  // Before the lock, which its encoding takes.
  const std::shared_ptr<AuxiliaryAhead> ahead = TakeFinishedAuxiliaryAhead();
  std::lock_guard lock(save_mu_);
  return SaveLocked(full, scan, ahead.get());
}

std::optional<base::Error> CacheSync::SaveAuxiliary() {
  if (ws_.files == nullptr) return std::nullopt;
  const std::shared_ptr<AuxiliaryAhead> ahead = TakeFinishedAuxiliaryAhead();
  std::lock_guard lock(save_mu_);
  return WriteAuxiliaryLocked(ahead.get());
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
