#pragma once

// The records the snapshot and the auxiliary file hold on disk. They differ
// from CacheSnapshot and CacheAuxiliary in the three fields with their own
// codecs.

#include <cstdint>

#include "binser/shared_texts.h"
#include "typecache/cache_records.h"
#include "typecache/cache_sets.h"
#include "typecache/loaded_edges.h"

namespace phpq::typecache {

struct StoredSnapshot {
  uint64_t generation = 0;
  SymbolList symbols;
  EdgeMap edges;
  TypeGraphSet types;
  ScopeTreeSet scopes;
  IncludeRecordSet deps;
  TodoMap todos;
  DiagnosticMap diagnostics;
  // The doc texts the symbols share, stored before them (SharedTextsOf).
  binser::SharedTextTable shared_texts;
};
#define PHPQ_STORED_SNAPSHOT_FIELDS(X) \
  X(generation, "generation")          \
  X(shared_texts, "shared_texts")      \
  X(symbols, "symbols")                \
  X(edges, "edges")                    \
  X(types, "types")                    \
  X(scopes, "scopes")                  \
  X(deps, "deps")                      \
  X(todos, "todos")                    \
  X(diagnostics, "diagnostics")

// The snapshot as a save from the symbol index writes it: the same bytes,
// the edges viewed in the index instead of copied out of it.
struct StoredSnapshotOfIndex {
  uint64_t generation = 0;
  SymbolList symbols;
  InternedEdgeMap edges;
  TypeGraphSet types;
  ScopeTreeSet scopes;
  IncludeRecordSet deps;
  TodoMap todos;
  DiagnosticMap diagnostics;
  binser::SharedTextTable shared_texts;
};

struct SnapshotLoadHooks;

// The snapshot as a load for the symbol index reads it: the same stored
// record, its edges straight in the index's form. With hooks, the symbols,
// the edges, the scope trees and the include records are handed to them as
// each is read.
struct StoredSnapshotForIndex {
  uint64_t generation = 0;
  SymbolList symbols;
  LoadedEdgeMap edges;
  TypeGraphSet types;
  ScopeTreeSet scopes;
  IncludeRecordSet deps;
  TodoMap todos;
  DiagnosticMap diagnostics;
  binser::SharedTextTable shared_texts;
  const SnapshotLoadHooks* hooks = nullptr;  // not stored
};
// The binding's indexes of the fields handed to the hooks.
inline constexpr size_t kSnapshotSymbolsField = 2;
inline constexpr size_t kSnapshotEdgesField = 3;
inline constexpr size_t kSnapshotScopesField = 5;
inline constexpr size_t kSnapshotDepsField = 6;

struct StoredAuxiliary {
  uint64_t generation = 0;
  ScopeTreeSet scopes;
  IncludeRecordSet deps;
  TodoMap todos;
  DiagnosticMap diagnostics;
};
#define PHPQ_STORED_AUXILIARY_FIELDS(X) \
  X(generation, "generation")           \
  X(scopes, "scopes")                   \
  X(deps, "deps")                       \
  X(todos, "todos")                     \
  X(diagnostics, "diagnostics")

// The auxiliary file as a save from the workspace's per-file states writes
// it: the same bytes, the stored diagnostics viewed in the lists the states
// share instead of copied out of them.
struct StoredAuxiliaryOfStates {
  uint64_t generation = 0;
  ScopeTreeSet scopes;
  IncludeRecordSet deps;
  TodoMap todos;
  SharedDiagnosticMap diagnostics;
};

// The table of the doc texts two Symbols or more of `symbols` share.
binser::SharedTextTable SharedTextsOf(const SymbolList& symbols);

// The stored forms of loaded records, for writing them again.
StoredSnapshot StoredFormOf(const CacheSnapshot& snapshot);
StoredAuxiliary StoredFormOf(const CacheAuxiliary& aux);
// A loaded snapshot from its stored form.
CacheSnapshot LoadedFormOf(StoredSnapshot stored);
CacheSnapshot LoadedFormOf(StoredSnapshotForIndex stored);

}  // namespace phpq::typecache

namespace phpq::binser {
PHPQ_BINSER_RECORD(typecache::StoredSnapshot, "CacheSnapshot", PHPQ_STORED_SNAPSHOT_FIELDS);
PHPQ_BINSER_RECORD(typecache::StoredSnapshotOfIndex, "CacheSnapshot", PHPQ_STORED_SNAPSHOT_FIELDS);
PHPQ_BINSER_RECORD_WITH_UNSTORED(typecache::StoredSnapshotForIndex, "CacheSnapshot",
                                 PHPQ_STORED_SNAPSHOT_FIELDS, 1);
PHPQ_BINSER_RECORD(typecache::StoredAuxiliary, "CacheAuxiliary", PHPQ_STORED_AUXILIARY_FIELDS);
PHPQ_BINSER_RECORD(typecache::StoredAuxiliaryOfStates, "CacheAuxiliary",
                   PHPQ_STORED_AUXILIARY_FIELDS);
template <>
struct FieldLoaded<typecache::StoredSnapshotForIndex> {
  static void Run(typecache::StoredSnapshotForIndex& snapshot, size_t index);
};
}  // namespace phpq::binser
