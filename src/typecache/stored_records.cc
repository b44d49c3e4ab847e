/*
 * Converts snapshots and auxiliary records between their in-memory and stored forms, and hands
 * parts of a snapshot to hooks while it is still being read. StoredFormOf leaves its source
 * intact, while LoadedFormOf takes the stored form by value and moves the fields out. A field
 * already given to a hook is empty or absent by then, so the loaded snapshot lacks it.
 */
#include "typecache/stored_records.h"

#include <algorithm>

#include "typecache/cache_files.h"

namespace phpq::typecache {
namespace {

IncludeRecordSet RecordSetOf(const IncludeRecordMap& deps) {
  IncludeRecordSet set;
  // Made even for empty `deps`, so the set holds an empty graph rather than none.
  set.graph.emplace();
  set.graph->reserve(deps.size());
  for (const auto& [path, info] : deps) {
    set.graph->emplace_back(path, std::make_shared<const includes::IncludeInfo>(info));
  }
  return set;
}

}  // namespace

void CacheSnapshot::CopyTypeGraphsTo(CacheStore& store) const {
  if (types == nullptr) return;
  types->CopyGraphsTo(store);
}

binser::SharedTextTable SharedTextsOf(const SymbolList& symbols) {
  // Null symbols are skipped here but stay in the list that is stored.
  return binser::SharedTextTable::Of([&symbols](const auto& visit) {
    for (const auto& s : symbols) {
      if (s != nullptr) visit(s->doc);
    }
  });
}

StoredSnapshot StoredFormOf(const CacheSnapshot& snapshot) {
  // Filled by position, in the order of the struct's members: the shared texts come last here,
  // although the binding stores them before the symbols.
  return StoredSnapshot{snapshot.generation,
                        snapshot.symbols,
                        snapshot.edges,
                        TypeGraphSet::Of(snapshot.types.get()),
                        ScopeTreeSet{snapshot.scopes},
                        RecordSetOf(snapshot.deps),
                        snapshot.todos,
                        snapshot.diagnostics,
                        SharedTextsOf(snapshot.symbols)};
}

StoredAuxiliary StoredFormOf(const CacheAuxiliary& aux) {
  return StoredAuxiliary{aux.generation, ScopeTreeSet{aux.scopes}, RecordSetOf(aux.deps), aux.todos,
                         aux.diagnostics};
}

namespace {

// All but the edges.
template <class Stored>
CacheSnapshot LoadedFieldsOf(Stored& stored) {
  // The edges are left to the callers because the two stored forms hold them in different types.
  CacheSnapshot out;
  out.generation = stored.generation;
  out.symbols = std::move(stored.symbols);
  if (stored.deps.records) out.deps = std::move(*stored.deps.records);
  out.todos = std::move(stored.todos);
  out.diagnostics = std::move(stored.diagnostics);
  out.types = std::move(stored.types.store);
  // The paths of graphs that decoding read past without building.
  out.unbuilt_graphs = std::move(stored.types.unbuilt);
  if (stored.scopes.trees) out.scopes = std::move(*stored.scopes.trees);
  return out;
}

}  // namespace

CacheSnapshot LoadedFormOf(StoredSnapshot stored) {
  CacheSnapshot out = LoadedFieldsOf(stored);
  out.edges = std::move(stored.edges);
  return out;
}

CacheSnapshot LoadedFormOf(StoredSnapshotForIndex stored) {
  CacheSnapshot out = LoadedFieldsOf(stored);
  out.prepared_edges = PreparedEdgesOf(std::move(stored.edges));
  return out;
}

}  // namespace phpq::typecache

namespace phpq::binser {

// Parts with a nil entry stay for the load's own checks, which fail it.
void FieldLoaded<typecache::StoredSnapshotForIndex>::Run(
    typecache::StoredSnapshotForIndex& snapshot, size_t index) {
  const typecache::SnapshotLoadHooks* hooks = snapshot.hooks;
  // `proceed` is asked again for each field; once it says no, the field stays in the snapshot.
  // Without it the answer is yes.
  if (hooks == nullptr || (hooks->proceed && !hooks->proceed())) return;
  if (index == typecache::kSnapshotSymbolsField && hooks->symbols) {
    if (std::find(snapshot.symbols.begin(), snapshot.symbols.end(), nullptr) !=
        snapshot.symbols.end()) {
      return;
    }
    // The exchange leaves a list known to be empty, which a plain move does not promise.
    hooks->symbols(std::exchange(snapshot.symbols, {}));
  } else if (index == typecache::kSnapshotEdgesField && hooks->edges) {
    for (const auto& [path, list] : snapshot.edges) {
      if (list.FirstAbsent()) return;
    }
    hooks->edges(std::exchange(snapshot.edges, {}));
  } else if (index == typecache::kSnapshotScopesField && hooks->scopes && snapshot.scopes.trees) {
    // A moved-from optional would still hold a value; the exchange makes it absent, so
    // LoadedFieldsOf skips it.
    hooks->scopes(std::move(*std::exchange(snapshot.scopes.trees, std::nullopt)));
  } else if (index == typecache::kSnapshotDepsField && hooks->deps && snapshot.deps.records) {
    hooks->deps(std::move(*std::exchange(snapshot.deps.records, std::nullopt)));
  }
}

}  // namespace phpq::binser
