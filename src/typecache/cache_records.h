#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "includes/include_info.h"
#include "symbols/ref_edge.h"
#include "symbols/symbol.h"
#include "symbols/symbol_index.h"
#include "typecache/cache_sets.h"
#include "typecache/cache_store.h"
#include "typecache/records.h"

namespace phpq::typecache {

// The cached form of one TODO marker.
struct TodoMarker {
  std::string key;
  std::string marker;
  std::string message;
  std::string priority;
  std::string context;
  int64_t start_line = 0;
  int64_t end_line = 0;
  int64_t start_pos = 0;
  int64_t end_pos = 0;

  bool operator==(const TodoMarker&) const = default;
};
#define PHPQ_TODO_MARKER_FIELDS(X) \
  X(key, "key")                    \
  X(marker, "marker")              \
  X(message, "message")            \
  X(priority, "priority")          \
  X(context, "context")            \
  X(start_line, "start_line")      \
  X(end_line, "end_line")          \
  X(start_pos, "start_pos")        \
  X(end_pos, "end_pos")

// The integer diagnostic tags of the inspections.
using DiagTag = int64_t;

// A diagnostic as the cache keeps it.
struct CachedDiagnostic {
  int64_t start_line = 0;
  int64_t start_character = 0;
  int64_t end_line = 0;
  int64_t end_character = 0;
  int64_t severity = 0;
  std::string code;
  std::string source;
  std::string message;
  std::vector<DiagTag> tags;

  bool operator==(const CachedDiagnostic&) const = default;
};
#define PHPQ_CACHED_DIAGNOSTIC_FIELDS(X) \
  X(start_line, "start_line")            \
  X(start_character, "start_character")  \
  X(end_line, "end_line")                \
  X(end_character, "end_character")      \
  X(severity, "severity")                \
  X(code, "code")                        \
  X(source, "source")                    \
  X(message, "message")                  \
  X(tags, "tags")

using SymbolList = std::vector<std::shared_ptr<const symbols::Symbol>>;
using EdgeMap = std::map<std::string, std::vector<std::shared_ptr<const symbols::RefEdge>>>;
// The index's edges by file, their texts viewed, not copied.
using InternedEdgeMap = std::map<std::string, std::vector<symbols::InternedEdge>>;
using TodoMap = std::map<std::string, std::vector<TodoMarker>>;
using DiagnosticMap = std::map<std::string, std::vector<CachedDiagnostic>>;
// The stored diagnostics as the workspace's per-file states share them;
// never a null list.
using SharedDiagnosticMap =
    std::map<std::string, std::shared_ptr<const std::vector<CachedDiagnostic>>>;

// The whole index of a project as a load gives it. `generation` ties an
// auxiliary file to the snapshot it was written over. Absent maps read as
// empty ones.
struct CacheSnapshot {
  uint64_t generation = 0;
  SymbolList symbols;
  EdgeMap edges;
  // Instead of `edges`, from LoadSnapshotForIndex.
  symbols::PreparedEdges prepared_edges;
  IncludeRecordMap deps;
  TodoMap todos;
  DiagnosticMap diagnostics;
  std::shared_ptr<CacheStore> types;  // the type graphs; none when not saved
  // The paths, in order, of the graphs a bounded LoadSnapshotForIndex read
  // through without building them: the first ones in path order.
  std::vector<std::string> unbuilt_graphs;
  ScopeTreeMap scopes;

  // Puts every type graph into `store`; nothing when there are none.
  void CopyTypeGraphsTo(CacheStore& store) const;
};

// The fast-changing part of the index, written over one snapshot.
struct CacheAuxiliary {
  uint64_t generation = 0;
  IncludeRecordMap deps;
  TodoMap todos;
  DiagnosticMap diagnostics;
  ScopeTreeMap scopes;
};

}  // namespace phpq::typecache

namespace phpq::binser {
PHPQ_BINSER_RECORD(typecache::TodoMarker, "TodoMarker", PHPQ_TODO_MARKER_FIELDS);
PHPQ_BINSER_RECORD(typecache::CachedDiagnostic, "CachedDiagnostic", PHPQ_CACHED_DIAGNOSTIC_FIELDS);
}  // namespace phpq::binser
