// Filling a new workspace from its project cache: the manifest read beside
// the snapshot's first bytes, the snapshot's parts put in as they are
// decoded, and the rest applied side by side.

#include <algorithm>
#include <latch>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/sched/parallel.h"
#include "base/sched/task_group.h"
#include "binser/version_stamp.h"
#include "infer/templates.h"
#include "workspace/cache_sync.h"
#include "workspace/log.h"

namespace phpq::workspace {

namespace {

using symbols::SymbolList;
using symbols::SymbolPtr;

int64_t ToNanos(typecache::FileTime t) { return t.time_since_epoch().count(); }

TodoItem FromMarker(typecache::TodoMarker&& m) {
  TodoItem item{std::move(m.key),      std::move(m.marker),  std::move(m.message),
                std::move(m.priority), std::move(m.context), base::Position{}};
  item.position.StartLine = static_cast<int>(m.start_line);
  item.position.EndLine = static_cast<int>(m.end_line);
  item.position.StartPos = static_cast<int>(m.start_pos);
  item.position.EndPos = static_cast<int>(m.end_pos);
  return item;
}

}  // namespace

base::Result<std::optional<CacheSync::Loaded>> CacheSync::Load() {
  if (ws_.files == nullptr) return std::nullopt;
  Log().info("{}: loading the project cache from {}", ws_.root, ws_.files->dir());
  // A fresh index lists a file's Symbols as the snapshot orders them, so
  // the trees need not wait for it.
  const bool fresh = ws_.symbols.Len() == 0;
  // The symbols, the edges and the scope trees go in as soon as they are
  // read, only into an empty index: emptying it again is then all the
  // undoing.
  const bool early = fresh && ws_.symbols.EdgeCount() == 0;
  // Then the manifest is read beside the snapshot's first bytes, which
  // decode only once it lets them.
  std::optional<base::Result<KeptManifest>> read;
  base::TaskGroup manifest_reader;
  if (early) {
    manifest_reader.Run([this, &read] { read.emplace(KeptManifest::Read(*ws_.files)); });
  } else {
    read.emplace(KeptManifest::Read(*ws_.files));
  }
  std::optional<bool> usable;
  const auto manifest_usable = [&] {
    if (usable) return *usable;
    manifest_reader.Wait();
    // Files parsed at another language level may declare other things.
    usable = read->has_value() && (*read)->manifest.schema_version == typecache::kSchemaVersion &&
             (*read)->manifest.php_level == ws_.level();
    if (*usable) {
      const typecache::CacheManifest& m = (*read)->manifest;
      Log().info("{}: project cache manifest: {} files, {} directories", ws_.root,
                 m.files ? m.files->size() : 0, m.dirs.size());
    }
    return *usable;
  };
  // What an unusable manifest makes of the load.
  const auto unusable = [&]() -> base::Result<std::optional<Loaded>> {
    if (!*read) return base::Fail(read->error());
    const KeptManifest& kept = **read;
    if (!kept.stamp) {
      Log().info("{}: project cache has no manifest: not loaded", ws_.root);
    } else if (kept.manifest.schema_version == 0) {
      // Text that is not a manifest reads as one without a schema.
      Log().info("{}: project cache manifest is damaged or of an unknown format: not loaded",
                 ws_.root);
    } else if (kept.manifest.schema_version != typecache::kSchemaVersion) {
      Log().info("{}: project cache has schema version {}, want {}: not loaded", ws_.root,
                 kept.manifest.schema_version, typecache::kSchemaVersion);
    } else {
      Log().info("{}: project cache was parsed at PHP level {}, want {}: not loaded", ws_.root,
                 kept.manifest.php_level, ws_.level());
    }
    return std::nullopt;
  };
  if (!early && !manifest_usable()) return unusable();
  // The store is trimmed below: into an untouched one only the graphs it
  // then keeps are built.
  std::optional<size_t> graphs_built;
  if (ws_.type_graphs.Untouched()) graphs_built = typecache::CacheStore::kIdleCapacity;

  // The parts go to tables of their own, each part freed by the task that
  // used it. The per-file maps are made here and put in under the lock
  // below.
  FileStates::ScopeTreeMap scopes;
  FileStates::DiagnosticMap diagnostics;
  FileStates::TodoMap todos;
  std::map<std::string, int64_t> times;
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
      if (replacing || !deps.empty()) ws_.includes.Graph()->ReplaceAll(std::move(deps));
    });
  };
  const auto take_symbols = [&](SymbolList list) {
    if (symbol_parts++ > 0) return;
    symbols = std::move(list);
    add_symbols.Run([&] {
      ws_.symbols.AddSymbols(symbols, base::ParallelFor);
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
      ws_.symbols.SetPreparedEdges(prepare(), base::ParallelFor);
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
  if (early && ws_.includes.Graph()->Generation() == 0) {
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
    if (symbol_parts + edge_parts > 0) ws_.symbols.Clear();
    if (deps_parts > 0) ws_.includes.Graph()->ReplaceAll({});
    symbols.clear();
    by_file.clear();
    scopes.clear();
    hooked_trees.clear();
    symbol_parts = edge_parts = scope_parts = deps_parts = 0;
    auxiliary_applied = false;
    attaching_early = false;
  };
  auto loaded = ws_.files->LoadSnapshotForIndex(graphs_built, early ? &hooks : nullptr);
  if (!manifest_usable()) {
    undo_early();
    return unusable();
  }
  if (loaded && *loaded &&
      (symbol_parts > 1 || edge_parts > 1 || scope_parts > 1 || deps_parts > 1)) {
    // Read twice, or a part stored twice: read again, to the letter.
    undo_early();
    loaded = ws_.files->LoadSnapshotForIndex(graphs_built);
  }
  if (!loaded || !*loaded) undo_early();
  if (!loaded) {
    Log().warn("{}: project cache snapshot unreadable: {}", ws_.root, loaded.error().message);
    return base::Fail(loaded.error());
  }
  if (!*loaded) {
    Log().info("{}: project cache has no snapshot", ws_.root);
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
      ws_.root, symbols.size(), edge_files,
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
                 [&](const std::string& path) { return ws_.symbols.SymbolsOfFile(path); });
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
        snapshot.CopyTypeGraphsTo(ws_.type_graphs);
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
            if (ws_.symbols.HasFile(path) || ws_.symbols.HasEdges(path) ||
                ws_.type_graphs.HasGraph(path) ||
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
  Log().info("{}: project cache snapshot: symbols from {} files", ws_.root, declaring);
  // Diagnostics stored by another build of the program may follow other
  // rules: they are worked out again rather than shown.
  if (manifest.generator_version != binser::VersionStamp() && !diagnostics.empty()) {
    Log().info(
        "{}: project cache was written by another build: its {} stored diagnostics "
        "lists are dropped",
        ws_.root, diagnostics.size());
    diagnostics.clear();
  }
  covered += ws_.states.MergeLoaded(std::move(scopes), std::move(diagnostics), std::move(todos),
                                    uncovered);
  Log().info("{}: project cache covers {} of {} files", ws_.root, covered, listed);
  ws_.type_graphs.Trim();
  {
    std::lock_guard lock(mu_);
    loaded_manifest_ = std::move(**read);
  }
  snapshot = {};
  Loaded out{std::move(times), covered, nullptr};
  // The index holds the Symbols now: the load's own list of them and its
  // per-file runs go with the first pass's leftovers, not on the way to it.
  {
    struct Spent {
      SymbolList symbols;
      decltype(by_file) runs;
    };
    out.spent = std::make_shared<const Spent>(Spent{std::move(symbols), std::move(by_file)});
  }
  include_graph.Wait();
  return out;
}

}  // namespace phpq::workspace
