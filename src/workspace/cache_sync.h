#pragma once

// The project cache of one workspace: filling a new workspace from it
// (cache_sync_load.cc), writing it back in full or as the auxiliary file,
// the debounced auxiliary save after edits, and the early snapshot, the
// parts of the next full save encoded while the index pass goes on.
//
// Locks: `save_mu_` is held by one save at a time, from copying the maps to
// the last file written. Under it the save asks the workspace (the lexer
// level, the indexed times, the per-file copy, which take the workspace's
// lock) and the indexes and stores, which lock themselves; nothing takes
// `save_mu_` while holding one of those locks. `mu_` guards the early
// snapshot, the auxiliary file's head encoded ahead and the loaded manifest
// and is a leaf. `timer_mu_` guards the debounce timer and is held only
// around the timers' own calls.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/sched/timers.h"
#include "discovery/project_scan.h"
#include "includes/include_graph.h"
#include "symbols/symbol_index.h"
#include "typecache/cache_files.h"
#include "typecache/cache_store.h"
#include "typecache/early_snapshot.h"
#include "workspace/file_states.h"
#include "workspace/include_upkeep.h"
#include "workspace/kept_manifest.h"

namespace phpq::workspace {

// The debounce of the auxiliary save after edits.
inline constexpr std::chrono::seconds kAuxiliarySaveDelay{30};

class CacheSync {
 public:
  // What a save copies of the per-file states and the include graph, taken
  // together so that no reset comes between them.
  struct StatesCopy {
    FileStates::Maps files;
    std::shared_ptr<includes::IncludeGraph> graph;
  };
  // What the cache sync asks of its workspace; each outlives it.
  struct Inputs {
    const std::string& root;
    // None: nothing is loaded or saved.
    const typecache::CacheFiles* files;
    symbols::SymbolIndex& symbols;
    typecache::CacheStore& type_graphs;
    FileStates& states;
    IncludeUpkeep& includes;
    // The lexer level parses use.
    std::function<int()> level;
    // The modification time (ns) of the text the index holds, per file.
    std::function<std::map<std::string, int64_t>()> indexed_times;
    std::function<StatesCopy()> copy_states;
    // Set while the first pass and its save run: the save then trims the
    // type-graph store beside its encoding and hands what it drops, with the
    // early parts, to `leave_for_trim`.
    const std::atomic<bool>& release_due;
    // Set when the pass's graphs stay in the store after it: then the save
    // trims nothing.
    const std::atomic<bool>& graphs_kept;
    std::function<void(std::shared_ptr<const void>)> leave_for_trim;
  };

  explicit CacheSync(Inputs ws);
  CacheSync(const CacheSync&) = delete;
  CacheSync& operator=(const CacheSync&) = delete;
  // Cancels a pending debounced save.
  ~CacheSync();

  // What a load put in beside the indexes, the include graph and the
  // per-file states, for the workspace to keep.
  struct Loaded {
    // The indexed times the snapshot's manifest lists.
    std::map<std::string, int64_t> times;
    // How many listed files the snapshot covers.
    size_t covered = 0;
    // What the load leaves to free with the first pass's leftovers.
    std::shared_ptr<const void> spent;
  };
  // Fills an empty workspace from the cache; none when nothing was loaded
  // (no cache, an unusable manifest, no snapshot).
  base::Result<std::optional<Loaded>> Load();
  // The manifest the load read, once, for the first pass.
  std::optional<KeptManifest> TakeLoadedManifest();

  // Writes the full snapshot or the auxiliary file, then the manifest: with
  // `scan` over its directory times, without one the auxiliary file alone
  // when not full. One save at a time.
  std::optional<base::Error> Save(bool full, const discovery::ScanResult* scan);
  std::optional<base::Error> SaveAuxiliary();
  // (Re)starts the debounce: one auxiliary save kAuxiliarySaveDelay after
  // the last call, while `owner` (which owns this) is alive.
  void ScheduleAuxiliarySave(std::weak_ptr<const void> owner);
  // Where debounced saves run; the process-wide timers unless set.
  void SetSaveTimers(std::shared_ptr<base::Timers> timers);
  // Stops a pending debounced save and writes the full cache; waits for a
  // debounced save that is running.
  std::optional<base::Error> Close();

  // Starts encoding the auxiliary file up to its stored diagnostics in the
  // background, for the next auxiliary save: it writes those bytes when the
  // scope trees, include records and TODO lists are still the ones they
  // were encoded of, and encodes only the stored diagnostics then. Drop
  // forgets it (waiting for its encoding).
  void StartAuxiliaryAhead();
  void DropAuxiliaryAhead();

  // Start encoding the parts of the next full save that are final, while
  // the pass goes on: the symbols, then the per-file maps.
  void StartEarlySnapshot();
  void StartEarlySnapshotTail();
  // The parts started, until a full save takes them.
  std::shared_ptr<typecache::EarlySnapshot> EarlySnapshot() const;

 private:
  struct AuxiliaryAhead;
  // `ahead`, when not null, is a finished head encoding the auxiliary file
  // may go on from.
  std::optional<base::Error> SaveLocked(bool full, const discovery::ScanResult* scan,
                                        AuxiliaryAhead* ahead);
  std::optional<base::Error> WriteAuxiliaryLocked(AuxiliaryAhead* ahead);
  // The head encoded ahead, once its encoding has ended; never under
  // `save_mu_`, which the encoding takes.
  std::shared_ptr<AuxiliaryAhead> TakeFinishedAuxiliaryAhead();
  // The manifest's file and directory times for a save, from the indexed
  // times copied before the maps the save writes.
  bool ManifestTimes(const discovery::ScanResult* scan,
                     const std::map<std::string, int64_t>& indexed,
                     typecache::CacheManifest& manifest) const;
  // The per-file maps a save writes, in cache form; never a null include
  // graph.
  struct PerFileCopy {
    typecache::TodoMap todos;
    typecache::DiagnosticMap diagnostics;
    typecache::ScopeTreeMap scopes;
    std::shared_ptr<includes::IncludeGraph> graph;
  };
  PerFileCopy CopyPerFileMaps() const;
  typecache::EarlySnapshot::Tail CopySnapshotTail() const;

  const Inputs ws_;
  std::mutex save_mu_;
  mutable std::mutex mu_;
  // Never destroyed under mu_, for its tail copies the per-file maps.
  std::shared_ptr<typecache::EarlySnapshot> early_snapshot_;
  std::optional<KeptManifest> loaded_manifest_;
  std::shared_ptr<AuxiliaryAhead> auxiliary_ahead_;
  std::mutex timer_mu_;
  std::shared_ptr<base::Timers> save_timers_;
  base::Timers::Id save_timer_ = 0;
};

}  // namespace phpq::workspace
