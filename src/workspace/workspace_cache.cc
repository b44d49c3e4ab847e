// The workspace's side of the project cache: filling a new workspace from
// it, writing it back in full or as the auxiliary file, the debounced save
// after edits, the first index pass with its save, and closing.

#include <algorithm>
#include <atomic>
#include <latch>
#include <span>
#include <unordered_set>

#include "base/sched/executor.h"
#include "base/sched/parallel.h"
#include "base/sched/task_group.h"
#include "infer/templates.h"
#include "workspace/log.h"
#include "workspace/workspace.h"

namespace phpq::workspace {

namespace {

typecache::FileTime FromNanos(int64_t ns) {
  return typecache::FileTime{std::chrono::nanoseconds(ns)};
}

int64_t ToNanos(typecache::FileTime t) { return t.time_since_epoch().count(); }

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

TodoItem FromMarker(typecache::TodoMarker&& m) {
  TodoItem item{std::move(m.key),      std::move(m.marker),  std::move(m.message),
                std::move(m.priority), std::move(m.context), base::Position{}};
  item.position.StartLine = static_cast<int>(m.start_line);
  item.position.EndLine = static_cast<int>(m.end_line);
  item.position.StartPos = static_cast<int>(m.start_pos);
  item.position.EndPos = static_cast<int>(m.end_pos);
  return item;
}

// Puts every entry of `from` into `to`, over an entry of the same key: the
// whole map when `to` is empty.
template <class Map>
void MergeInto(Map& to, Map&& from) {
  if (to.empty()) {
    to = std::move(from);
    return;
  }
  for (auto& [key, value] : from) to.insert_or_assign(key, std::move(value));
}

}  // namespace

std::optional<base::Error> Workspace::LoadFromCache() {
  if (!cache_files_) return std::nullopt;
  Log().info("{}: loading the project cache from {}", root_, cache_files_->dir());
  // A fresh index lists a file's Symbols as the snapshot orders them, so
  // the trees need not wait for it.
  const bool fresh = symbols_->Len() == 0;
  // The symbols, the edges and the scope trees go in as soon as they are
  // read, only into an empty index: emptying it again is then all the
  // undoing.
  const bool early = fresh && symbols_->EdgeCount() == 0;
  // Then the manifest is read beside the snapshot's first bytes, which
  // decode only once it lets them.
  std::optional<base::Result<KeptManifest>> read;
  base::TaskGroup manifest_reader;
  if (early) {
    manifest_reader.Run([this, &read] { read.emplace(KeptManifest::Read(*cache_files_)); });
  } else {
    read.emplace(KeptManifest::Read(*cache_files_));
  }
  std::optional<bool> usable;
  const auto manifest_usable = [&] {
    if (usable) return *usable;
    manifest_reader.Wait();
    // Files parsed at another language level may declare other things.
    usable = read->has_value() && (*read)->manifest.schema_version == typecache::kSchemaVersion &&
             (*read)->manifest.php_level == LexerPHPVersion();
    if (*usable) {
      const typecache::CacheManifest& m = (*read)->manifest;
      Log().info("{}: project cache manifest: {} files, {} directories", root_,
                 m.files ? m.files->size() : 0, m.dirs.size());
    }
    return *usable;
  };
  // What an unusable manifest makes of the load.
  const auto unusable = [&]() -> std::optional<base::Error> {
    if (!*read) return read->error();
    const KeptManifest& kept = **read;
    if (!kept.stamp) {
      Log().info("{}: project cache has no manifest: not loaded", root_);
    } else if (kept.manifest.schema_version == 0) {
      // Text that is not a manifest reads as one without a schema.
      Log().info("{}: project cache manifest is damaged or of an unknown format: not loaded",
                 root_);
    } else if (kept.manifest.schema_version != typecache::kSchemaVersion) {
      Log().info("{}: project cache has schema version {}, want {}: not loaded", root_,
                 kept.manifest.schema_version, typecache::kSchemaVersion);
    } else {
      Log().info("{}: project cache was parsed at PHP level {}, want {}: not loaded", root_,
                 kept.manifest.php_level, LexerPHPVersion());
    }
    return std::nullopt;
  };
  if (!early && !manifest_usable()) return unusable();
  // The store is trimmed below: into an untouched one only the graphs it
  // then keeps are built.
  std::optional<size_t> graphs_built;
  if (type_graphs_->Untouched()) graphs_built = typecache::CacheStore::kIdleCapacity;

  // The parts go to tables of their own, each part freed by the task that
  // used it. The per-file maps are made here and put in under the lock
  // below.
  FileStates::ScopeTreeMap scopes;
  FileStates::DiagnosticMap diagnostics;
  FileStates::TodoMap todos;
  decltype(indexed_times_) times;
  size_t declaring = 0;
  SymbolList symbols;
  // A file's Symbols: a run of `symbols`, as saves write them, or copies
  // where they lie apart. Paths are interned: their views stay valid.
  struct FileSymbols {
    size_t first = 0;
    size_t last = 0;
    SymbolList apart;
  };
  std::unordered_map<std::string_view, FileSymbols> by_file;
  const auto of_file = [&](const std::string& path) -> std::span<const SymbolPtr> {
    auto it = by_file.find(path);
    if (it == by_file.end()) return {};
    const FileSymbols& f = it->second;
    if (!f.apart.empty()) return f.apart;
    return std::span<const SymbolPtr>(symbols).subspan(f.first, f.last - f.first);
  };
  // Attaches the Symbols to the trees of `from` and moves them to `scopes`.
  const auto attach = [&](typecache::ScopeTreeMap& from, const auto& symbols_of) {
    std::vector<std::pair<const std::string*, symbols::ScopeTree*>> trees;
    trees.reserve(from.size());
    for (auto& [path, tree] : from) {
      // Decoded just now and held by the snapshot alone: not yet shared, so
      // the symbols can still go in.
      if (tree) trees.emplace_back(&path, const_cast<symbols::ScopeTree*>(tree.get()));
    }
    // Each tree is its own.
    base::ParallelFor(trees.size(), [&](size_t i) {
      trees[i].second->AttachSymbols(symbols_of(*trees[i].first));
    });
    scopes.reserve(trees.size());
    while (!from.empty()) {
      auto node = from.extract(from.begin());
      if (node.mapped()) scopes.emplace(std::move(node.key()), std::move(node.mapped()));
    }
  };

  // A load that fails after the early parts went in empties the index
  // again.
  size_t edge_files = 0;
  size_t early_trees = 0;
  size_t symbol_parts = 0;
  size_t edge_parts = 0;
  size_t scope_parts = 0;
  size_t deps_parts = 0;
  bool auxiliary_applied = false;
  typecache::ScopeTreeMap hooked_trees;
  // Each a task of its own beside the load; a wait for one that has not
  // started runs it.
  base::TaskGroup add_symbols;
  base::TaskGroup file_symbols;
  base::TaskGroup file_edges;
  // Waits for file_symbols: by_file is whole when it ends.
  base::TaskGroup attach_trees;
  bool attaching_early = false;
  // Builds the include graph, which takes longest, beside the rest; when
  // `replacing` records that went in before, even with none.
  base::TaskGroup include_graph;
  const auto build_include_graph = [&](typecache::IncludeRecordMap deps, bool replacing) {
    include_graph.Wait();  // one graph build at a time, in order
    include_graph.Run([this, deps = std::move(deps), replacing]() mutable {
      if (replacing || !deps.empty()) Includes()->ReplaceAll(std::move(deps));
    });
  };
  const auto take_symbols = [&](SymbolList list) {
    if (symbol_parts++ > 0) return;
    symbols = std::move(list);
    add_symbols.Run([&] {
      symbols_->AddSymbols(symbols, base::ParallelFor);
      infer::ClearTemplateBindingsCache();
    });
    file_symbols.Run([&] {
      for (size_t i = 0; i < symbols.size(); ++i) {
        const SymbolPtr& s = symbols[i];
        if (!s) continue;
        FileSymbols& f = by_file.try_emplace(s->file.view(), FileSymbols{i, i, {}}).first->second;
        if (f.apart.empty() && f.last == i) {
          f.last = i + 1;
          continue;
        }
        if (f.apart.empty()) f.apart.assign(symbols.begin() + f.first, symbols.begin() + f.last);
        f.apart.push_back(s);
      }
    });
  };
  const auto take_edges = [&](auto prepare) {
    if (edge_parts++ > 0) return;
    file_edges.Run([this, prepare = std::move(prepare)]() mutable {
      symbols_->SetPreparedEdges(prepare(), base::ParallelFor);
    });
  };
  typecache::SnapshotLoadHooks hooks;
  hooks.symbols = take_symbols;
  hooks.edges = [&](typecache::LoadedEdgeMap edges) {
    edge_files = edges.size();
    take_edges([edges = std::move(edges)]() mutable {
      return typecache::PreparedEdgesOf(std::move(edges));
    });
  };
  hooks.scopes = [&](typecache::ScopeTreeMap trees) {
    if (scope_parts++ > 0) return;
    early_trees = trees.size();
    hooked_trees = std::move(trees);
    // The symbols come first in the streams saves write; after them only.
    if (symbol_parts == 0) return;
    attaching_early = true;
    attach_trees.Run([&] {
      file_symbols.Wait();
      attach(hooked_trees, of_file);
    });
  };
  // Only into a graph no one has changed: emptying it again is then all
  // the undoing.
  if (early && Includes()->Generation() == 0) {
    hooks.deps = [&](typecache::IncludeRecordMap deps) {
      if (deps_parts++ > 0) return;
      build_include_graph(std::move(deps), false);
    };
  }
  hooks.auxiliary_applied = [&] { auxiliary_applied = true; };
  hooks.proceed = manifest_usable;
  // After the load: by_file is whole, and so are the trees attached early.
  const auto join_file_symbols = [&] {
    attach_trees.Wait();
    file_symbols.Wait();
  };
  const auto undo_early = [&] {
    join_file_symbols();
    for (base::TaskGroup* t : {&add_symbols, &file_edges, &include_graph}) t->Wait();
    if (symbol_parts + edge_parts > 0) symbols_->Clear();
    if (deps_parts > 0) Includes()->ReplaceAll({});
    symbols.clear();
    by_file.clear();
    scopes.clear();
    hooked_trees.clear();
    symbol_parts = edge_parts = scope_parts = deps_parts = 0;
    auxiliary_applied = false;
    attaching_early = false;
  };
  auto loaded = cache_files_->LoadSnapshotForIndex(graphs_built, early ? &hooks : nullptr);
  if (!manifest_usable()) {
    undo_early();
    return unusable();
  }
  if (loaded && *loaded &&
      (symbol_parts > 1 || edge_parts > 1 || scope_parts > 1 || deps_parts > 1)) {
    // Read twice, or a part stored twice: read again, to the letter.
    undo_early();
    loaded = cache_files_->LoadSnapshotForIndex(graphs_built);
  }
  if (!loaded || !*loaded) undo_early();
  if (!loaded) {
    Log().warn("{}: project cache snapshot unreadable: {}", root_, loaded.error().message);
    return loaded.error();
  }
  if (!*loaded) {
    Log().info("{}: project cache has no snapshot", root_);
    return std::nullopt;
  }
  typecache::CacheSnapshot& snapshot = **loaded;
  const typecache::CacheManifest& manifest = (*read)->manifest;
  if (symbol_parts == 0) take_symbols(std::move(snapshot.symbols));
  if (edge_parts == 0) {
    edge_files = snapshot.prepared_edges.files.size();
    take_edges([edges = std::move(snapshot.prepared_edges)]() mutable { return std::move(edges); });
    snapshot.prepared_edges = {};
  }
  // The trees attached early hold unless the auxiliary file's replaced them.
  const bool early_scopes = scope_parts == 1 && !auxiliary_applied;
  const bool attached_early = attaching_early;
  Log().info(
      "{}: project cache snapshot: {} symbols, {} files with edges, {} type graphs, {} "
      "scope trees",
      root_, symbols.size(), edge_files,
      (snapshot.types ? snapshot.types->Len() : 0) + snapshot.unbuilt_graphs.size(),
      early_scopes ? early_trees : snapshot.scopes.size());
  // In path order, as the load checked.
  const std::vector<std::string> unbuilt_graphs = std::move(snapshot.unbuilt_graphs);

  // Nothing below needs the include graph. The snapshot's records went in
  // as they were read unless the auxiliary file's replace them, and then
  // those replace them in the graph too, whether or not there are any.
  if (deps_parts == 0 || auxiliary_applied) {
    build_include_graph(std::exchange(snapshot.deps, {}), deps_parts > 0);
  }
  // The files the snapshot covers are counted once its Symbols, edges and
  // graphs are in (parts 0 to 2), beside the rest.
  std::latch filed(3);
  size_t covered = 0;
  size_t listed = 0;
  // Listed files the index has nothing of: they count as covered when the
  // snapshot holds their scope tree, which the trees' part files later.
  std::vector<const std::string*> uncovered;
  base::ParallelFor(8, [&](size_t part) {
    switch (part) {
      case 0:
        add_symbols.Wait();
        if (!fresh) {
          attach(snapshot.scopes,
                 [&](const std::string& path) { return symbols_->SymbolsOfFile(path); });
        }
        break;
      case 4: {
        join_file_symbols();
        declaring = by_file.size() - by_file.contains("");
        if (!fresh) break;
        if (early_scopes) {
          if (!attached_early) attach(hooked_trees, of_file);
          break;
        }
        scopes.clear();
        attach(snapshot.scopes, of_file);
        break;
      }
      case 1:
        file_edges.Wait();
        break;
      case 2: {
        snapshot.CopyTypeGraphsTo(*type_graphs_);
        snapshot.types.reset();
        break;
      }
      case 3:
        diagnostics.reserve(snapshot.diagnostics.size());
        while (!snapshot.diagnostics.empty()) {
          auto node = snapshot.diagnostics.extract(snapshot.diagnostics.begin());
          diagnostics.emplace(std::move(node.key()),
                              std::make_shared<const std::vector<typecache::CachedDiagnostic>>(
                                  std::move(node.mapped())));
        }
        break;
      case 5:
        todos.reserve(snapshot.todos.size());
        while (!snapshot.todos.empty()) {
          auto node = snapshot.todos.extract(snapshot.todos.begin());
          std::vector<TodoItem> items;
          items.reserve(node.mapped().size());
          for (auto& m : node.mapped()) items.push_back(FromMarker(std::move(m)));
          todos.emplace(std::move(node.key()),
                        std::make_shared<const std::vector<TodoItem>>(std::move(items)));
        }
        break;
      case 6:
        // The index now holds the texts the manifest timed.
        if (manifest.files) {
          for (const auto& [path, time] : *manifest.files) {
            times.emplace_hint(times.end(), path, ToNanos(time));
          }
        }
        break;
      case 7:
        // Last: every part it waits for has begun before it.
        filed.wait();
        if (manifest.files) {
          listed = manifest.files->size();
          for (const auto& [path, time] : *manifest.files) {
            if (symbols_->HasFile(path) || symbols_->HasEdges(path) ||
                type_graphs_->Get(path) != nullptr ||
                std::binary_search(unbuilt_graphs.begin(), unbuilt_graphs.end(), path)) {
              ++covered;
            } else {
              uncovered.push_back(&path);
            }
          }
        }
        break;
    }
    if (part <= 2) filed.count_down();
  });
  Log().info("{}: project cache snapshot: symbols from {} files", root_, declaring);
  {
    std::unique_lock lock(mu_);
    MergeInto(indexed_times_, std::move(times));
  }
  covered +=
      files_.MergeLoaded(std::move(scopes), std::move(diagnostics), std::move(todos), uncovered);
  Log().info("{}: project cache covers {} of {} files", root_, covered, listed);
  type_graphs_->Trim();
  {
    std::unique_lock lock(mu_);
    counts_.from_cache = covered;
    loaded_manifest_ = std::move(**read);
  }
  snapshot = {};
  // The index holds the Symbols now: the load's own list of them and its
  // per-file runs go with the first pass's leftovers, not on the way to it.
  {
    struct Spent {
      SymbolList symbols;
      decltype(by_file) runs;
    };
    LeaveForPassTrim(std::make_shared<const Spent>(Spent{std::move(symbols), std::move(by_file)}));
  }
  include_graph.Wait();
  return std::nullopt;
}

std::map<std::string, int64_t> Workspace::IndexedTimes() const {
  std::shared_lock lock(mu_);
  return indexed_times_;
}

bool Workspace::ManifestTimes(const discovery::ScanResult* scan,
                              const std::map<std::string, int64_t>& indexed,
                              typecache::CacheManifest& manifest) {
  std::optional<discovery::ScanResult> walked;
  if (scan == nullptr) {
    if (auto result = discovery::ScanProject(root_)) walked = std::move(*result);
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

Workspace::PerFileCopy Workspace::CopyPerFileMaps() const {
  PerFileCopy copy;
  FileStates::Maps files;
  {
    std::shared_lock lock(mu_);
    files = files_.CopyForSave();
    copy.graph = include_upkeep_.Graph();
  }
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

std::optional<base::Error> Workspace::WriteAuxiliaryLocked() {
  const PerFileCopy copy = CopyPerFileMaps();
  return cache_files_->SaveAuxiliary(copy.scopes.empty() ? nullptr : &copy.scopes, *copy.graph,
                                     copy.todos, copy.diagnostics);
}

void Workspace::StartEarlySnapshot() {
  if (!cache_files_) return;
  SymbolList all;
  symbols_->AllTo(all);
  auto early = std::make_shared<typecache::EarlySnapshot>(std::move(all));
  {
    std::unique_lock lock(mu_);
    std::swap(early_snapshot_, early);
  }
}

void Workspace::StartEarlySnapshotTail() {
  std::shared_ptr<typecache::EarlySnapshot> early;
  {
    std::shared_lock lock(mu_);
    early = early_snapshot_;
  }
  if (!early) return;
  // What SaveLocked copies; it runs on the encoding thread, which the
  // workspace outlives.
  early->StartTail([this] { return CopySnapshotTail(); });
}

typecache::EarlySnapshot::Tail Workspace::CopySnapshotTail() const {
  PerFileCopy copy = CopyPerFileMaps();
  typecache::EarlySnapshot::Tail tail;
  if (!copy.scopes.empty()) tail.scopes = std::move(copy.scopes);
  tail.deps = typecache::IncludeRecordSet::Of(*copy.graph);
  tail.todos = std::move(copy.todos);
  tail.diagnostics = std::move(copy.diagnostics);
  return tail;
}

std::optional<base::Error> Workspace::SaveLocked(bool full, const discovery::ScanResult* scan) {
  if (!cache_files_) return std::nullopt;
  // Without a scan nothing was re-indexed since the last full save: its
  // manifest still describes the snapshot.
  if (!full && scan == nullptr) return WriteAuxiliaryLocked();
  typecache::CacheManifest manifest;
  manifest.php_level = LexerPHPVersion();
  manifest.updated_at =
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  // Before the maps: a file re-indexed meanwhile keeps its older time, and
  // the next start re-indexes it.
  const std::map<std::string, int64_t> indexed = IndexedTimes();
  if (full) {
    std::string manifest_text;
    base::TaskGroup manifest_json;
    manifest_json.Run([this, scan, &indexed, &manifest, &manifest_text] {
      ManifestTimes(scan, indexed, manifest);
      manifest_text = cache_files_->ManifestText(manifest);
    });
    // The edges are copied only when the pass's, encoded ahead, are not
    // those the index holds now.
    const uint64_t edge_generation = symbols_->EdgeGeneration();
    SymbolList all;
    symbols_->AllTo(all);
    std::shared_ptr<typecache::EarlySnapshot> early;
    {
      std::unique_lock lock(mu_);
      early = std::move(early_snapshot_);
    }
    // The per-file maps are copied while the edges are encoded. Graphs
    // encoded ahead are the pass's: after the first pass the store is
    // trimmed to those it keeps from then on beside the encoding, and the
    // graphs it drops and the early parts are freed by the pass's last
    // trim, not while the save ends.
    auto dropped = std::make_shared<std::vector<typecache::TypeGraphPtr>>();
    base::TaskGroup graph_release(base::Lane::kBackground);
    if (auto failed = cache_files_->SaveIndexSnapshotWith(
            std::move(all), edge_generation, [this] { return symbols_->InternedEdgesByFile(); },
            type_graphs_.get(), [this] { return CopySnapshotTail(); }, early.get(),
            [this, &graph_release, &dropped] {
              if (pass_memory_release_due_) {
                graph_release.Run([this, &dropped] { *dropped = type_graphs_->TrimTaking(); });
              }
            })) {
      return failed;
    }
    manifest_json.Wait();
    // Last: a failure before this leaves the old manifest, whose older
    // times make the next start re-index.
    std::optional<base::Error> saved = cache_files_->SaveManifestText(manifest_text);
    if (pass_memory_release_due_) {
      graph_release.Wait();
      pass_leftovers_.push_back(std::move(dropped));
      pass_leftovers_.push_back(std::move(early));
    }
    return saved;
  }
  ManifestTimes(scan, indexed, manifest);
  if (auto failed = WriteAuxiliaryLocked()) {
    return failed;
  }
  // Last: a failure before this leaves the old manifest, whose older times
  // make the next start re-index.
  return cache_files_->SaveManifest(manifest);
}

std::optional<base::Error> Workspace::Save(bool full, const discovery::ScanResult* scan) {
  std::lock_guard lock(save_mu_);
  return SaveLocked(full, scan);
}

std::optional<base::Error> Workspace::SaveAuxiliary() {
  if (!cache_files_) return std::nullopt;
  std::lock_guard lock(save_mu_);
  return WriteAuxiliaryLocked();
}

void Workspace::SetSaveTimers(std::shared_ptr<base::Timers> timers) {
  std::lock_guard lock(timer_mu_);
  save_timers_ = std::move(timers);
}

void Workspace::ScheduleAuxiliarySave() {
  if (!cache_files_) return;
  std::weak_ptr<Workspace> weak = weak_from_this();
  if (weak.expired()) return;
  std::lock_guard lock(timer_mu_);
  if (!save_timers_) save_timers_ = base::ProcessTimers();
  if (save_timer_ != 0) save_timers_->Cancel(save_timer_);
  save_timer_ = save_timers_->After(kAuxiliarySaveDelay, [weak] {
    std::shared_ptr<Workspace> ws = weak.lock();
    if (!ws) return;
    if (auto failed = ws->SaveAuxiliary()) {
      Log().warn("{}: debounced cache save: {}", ws->root_, failed->message);
    }
  });
}

std::optional<base::Error> Workspace::EnsureIndexed(std::stop_token stop) {
  std::call_once(initial_index_once_, [this, &stop] {
    // Kept for every caller, not only the one that ran the pass.
    initial_index_error_ = IndexAndSave(stop);
  });
  return initial_index_error_;
}

std::optional<base::Error> Workspace::IndexAndSave(std::stop_token stop) {
  const PassMemoryRelease release{this};
  IndexOutcome outcome = IndexProject(stop);
  if (outcome.error) return std::move(outcome.error);
  if (!cache_files_ || outcome.up_to_date) {
    // The file list is done with: it goes with the pass's leftovers.
    if (outcome.scan) {
      LeaveForPassTrim(std::make_shared<const discovery::ScanResult>(std::move(*outcome.scan)));
    }
    return std::nullopt;
  }
  // The pass leaves its edge writer running; a save before its last batch
  // would store a snapshot without those edges, and a warm start from it
  // is up to date, so they would never come back.
  edge_writer_.Wait();
  const bool full = !AffectedFiles().empty();
  const auto start = std::chrono::steady_clock::now();
  if (auto failed = Save(full, outcome.scan ? &*outcome.scan : nullptr)) {
    Log().warn("{}: saving the project cache after an index pass: {}", root_, failed->message);
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::unique_lock lock(mu_);
  counts_.save_ms = took.count();
  return std::nullopt;
}

void Workspace::StartIndexing(std::stop_token stop) {
  std::shared_ptr<Workspace> self = shared_from_this();
  // A stage of the scheduler: the pass waits for its own workers.
  base::Executor::Default().PostLong(
      [self = std::move(self), stop = std::move(stop)] { (void)self->EnsureIndexed(stop); });
}

std::optional<base::Error> Workspace::Close() {
  if (!cache_files_) return std::nullopt;
  {
    std::lock_guard lock(timer_mu_);
    if (save_timers_ && save_timer_ != 0) save_timers_->Cancel(save_timer_);
    save_timer_ = 0;
  }
  // Waits for a debounced save that is running: it holds save_mu_.
  return Save(true, nullptr);
}

}  // namespace phpq::workspace
