#pragma once

// The records the snapshot and the auxiliary file hold on disk. They differ
// from CacheSnapshot and CacheAuxiliary in the three fields with their own
// codecs.

#include <cstdint>

#include "typecache/cache_records.h"
#include "typecache/cache_sets.h"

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
};
#define PHPQ_STORED_SNAPSHOT_FIELDS(X) \
  X(generation, "generation")          \
  X(symbols, "symbols")                \
  X(edges, "edges")                    \
  X(types, "types")                    \
  X(scopes, "scopes")                  \
  X(deps, "deps")                      \
  X(todos, "todos")                    \
  X(diagnostics, "diagnostics")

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

// The stored forms of loaded records, for writing them again.
StoredSnapshot StoredFormOf(const CacheSnapshot& snapshot);
StoredAuxiliary StoredFormOf(const CacheAuxiliary& aux);
// A loaded snapshot from its stored form.
CacheSnapshot LoadedFormOf(StoredSnapshot stored);

}  // namespace phpq::typecache

namespace phpq::binser {
PHPQ_BINSER_RECORD(typecache::StoredSnapshot, "CacheSnapshot", PHPQ_STORED_SNAPSHOT_FIELDS);
PHPQ_BINSER_RECORD(typecache::StoredAuxiliary, "CacheAuxiliary", PHPQ_STORED_AUXILIARY_FIELDS);
}  // namespace phpq::binser
