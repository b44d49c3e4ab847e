#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "binser/atomic_file.h"
#include "binser/writer.h"
#include "includes/include_graph.h"
#include "typecache/cache_records.h"
#include "typecache/early_snapshot.h"
#include "typecache/loaded_edges.h"
#include "typecache/manifest.h"

namespace phpq::typecache {

inline constexpr char kManifestFile[] = "manifest.json";
inline constexpr char kSnapshotFile[] = "snapshot.bin";
inline constexpr char kAuxiliaryFile[] = "auxiliary.bin";

using Status = std::optional<base::Error>;

// Where a load for the index hands on the symbols, the edges, the scope
// trees and the include records as soon as each is read, while the rest
// still decodes; the snapshot it returns then holds none of them. A hook is
// called again when the stream holds its part again (a damaged one) or is
// read twice; the part is then that of the last call. Symbols and edges
// with a nil entry are not handed on: the load fails. When the auxiliary
// file's parts replace the snapshot's, auxiliary_applied is called and the
// snapshot holds those.
// `proceed`, when set, is asked before a part is handed on and before a
// failure to read the snapshot is dealt with (decoding goes on meanwhile):
// false hands nothing on, leaves the cache files as they are, and the load
// gives no snapshot. It may be asked again and must then answer the same.
struct SnapshotLoadHooks {
  std::function<void(SymbolList)> symbols;
  std::function<void(LoadedEdgeMap)> edges;
  std::function<void(ScopeTreeMap)> scopes;
  std::function<void(IncludeRecordMap)> deps;
  std::function<void()> auxiliary_applied;
  std::function<bool()> proceed;
};

// Writes one binser stream (strict) to `path` atomically: a CacheSnapshot
// or CacheAuxiliary in its stored form, or a stored record.
template <class T>
Status WriteCacheFile(const std::string& path, const T& value, unsigned level);

// One project's cache in its directory: the manifest, the snapshot and the
// auxiliary file. Operations work on whole files; copies share the
// generation of the snapshot last saved or loaded, which auxiliary files
// are written under. Each operation registers the cache codecs first when
// start-up has not (RegisterCacheCodecs).
class CacheFiles {
 public:
  explicit CacheFiles(std::string dir) : dir_(std::move(dir)) {}

  const std::string& dir() const { return dir_; }
  std::string ManifestPath() const;
  std::string SnapshotPath() const;
  std::string AuxiliaryPath() const;

  // Uses only updated_at, files and dirs of the argument.
  Status SaveManifest(const CacheManifest& manifest) const;
  // What SaveManifest writes, made ahead (it takes a while for a large
  // project), and the writing of it.
  std::string ManifestText(const CacheManifest& manifest) const;
  Status SaveManifestText(std::string_view text) const;
  base::Result<CacheManifest> LoadManifest() const;

  // On success the auxiliary file is removed; a failure leaves it. A null
  // store or scope map is saved as none. The graphs of the store and the
  // records of the include graph are copied once, at the start; the maps
  // must not change during the save.
  Status SaveSnapshot(const SymbolList& symbols, const EdgeMap& edges, const CacheStore* types,
                      const ScopeTreeMap* scopes, const includes::IncludeGraph& deps,
                      const TodoMap& todos, const DiagnosticMap& diagnostics) const;
  // The same with the symbol index's edges as it gives them to be written,
  // and the lists and maps the caller copied moved in (none for no scopes).
  // It goes on from what `early` encoded of it where that holds the same.
  Status SaveIndexSnapshot(SymbolList symbols, InternedEdgeMap edges, const CacheStore* types,
                           std::optional<ScopeTreeMap> scopes, const includes::IncludeGraph& deps,
                           TodoMap todos, DiagnosticMap diagnostics,
                           EarlySnapshot* early = nullptr) const;
  // The same with the fields after the type graphs given by `gather_tail`,
  // called once, on a thread of its own, from the start of the save.
  // When it writes the type graphs `early` encoded, `graphs_ahead` is
  // called first: the store's graphs are not needed by the save any more.
  Status SaveIndexSnapshotWith(SymbolList symbols, InternedEdgeMap edges, const CacheStore* types,
                               const std::function<EarlySnapshot::Tail()>& gather_tail,
                               EarlySnapshot* early,
                               const std::function<void()>& graphs_ahead = nullptr) const;
  // The same with the edges the index held at `edge_generation`: those
  // `early` encoded when they are of that generation, else those
  // `copy_edges` gives, called once.
  Status SaveIndexSnapshotWith(SymbolList symbols, uint64_t edge_generation,
                               const std::function<InternedEdgeMap()>& copy_edges,
                               const CacheStore* types,
                               const std::function<EarlySnapshot::Tail()>& gather_tail,
                               EarlySnapshot* early,
                               const std::function<void()>& graphs_ahead = nullptr) const;
  Status SaveAuxiliary(const ScopeTreeMap* scopes, const includes::IncludeGraph& deps,
                       const TodoMap& todos, const DiagnosticMap& diagnostics) const;
  // The same, taking the maps over instead of copying them (a save's own
  // copies of the workspace's maps).
  Status SaveAuxiliaryTaking(std::optional<ScopeTreeMap> scopes, const includes::IncludeGraph& deps,
                             TodoMap todos, DiagnosticMap diagnostics) const;
  // The same bytes, from the stored diagnostics as the workspace's per-file
  // states share them (no list is copied).
  Status SaveAuxiliaryShared(std::optional<ScopeTreeMap> scopes, const includes::IncludeGraph& deps,
                             TodoMap todos, SharedDiagnosticMap diagnostics) const;
  // The auxiliary file up to its stored diagnostics, written ahead under a
  // temporary name with the schema table a non-empty diagnostics map ends
  // with; SaveAuxiliaryAfter adds the diagnostics and puts it in place.
  struct AuxiliaryHead {
    // The snapshot's the file goes with.
    uint64_t generation = 0;
    // Those the head ends with, and those the table holds.
    binser::SchemaState head_schemas;
    binser::SchemaState end_schemas;
    std::unique_ptr<binser::AtomicFile> file;
  };
  base::Result<AuxiliaryHead> WriteAuxiliaryHead(std::optional<ScopeTreeMap> scopes,
                                                 const includes::IncludeGraph& deps,
                                                 TodoMap todos) const;
  // SaveAuxiliaryShared's bytes from a head written of the same scope trees,
  // include records and TODO lists. False, with the head given up and the
  // file as it was, when a snapshot written since gave the file another
  // generation or the diagnostics end with other schemas than the table's.
  base::Result<bool> SaveAuxiliaryAfter(AuxiliaryHead& head, SharedDiagnosticMap diagnostics) const;
  // Without type graphs and scope trees.
  Status SaveSnapshot(const SymbolList& symbols, const EdgeMap& edges,
                      const includes::IncludeGraph& deps, const TodoMap& todos,
                      const DiagnosticMap& diagnostics) const;
  Status SaveAuxiliary(const includes::IncludeGraph& deps, const TodoMap& todos,
                       const DiagnosticMap& diagnostics) const;
  // Nothing when there is no usable snapshot; a damaged one is deleted with
  // the manifest and the auxiliary file, each step reported on stderr.
  base::Result<std::optional<CacheSnapshot>> LoadSnapshot() const;
  // The same, with the edges in `prepared_edges`, ready for the symbol index.
  // With `graphs_built`, only the type graphs of that many paths, the last
  // in path order, are built (what a store trimmed to that bound after
  // taking them all in path order keeps); the other graphs are read through
  // with every check and listed in `unbuilt_graphs`.
  // With `hooks`, the symbols, the edges and the scope trees go to them
  // instead, even when the load then fails.
  base::Result<std::optional<CacheSnapshot>> LoadSnapshotForIndex(
      std::optional<size_t> graphs_built = std::nullopt,
      const SnapshotLoadHooks* hooks = nullptr) const;
  // Removes the three files; missing ones are no failure.
  Status Clear() const;

  uint64_t generation() const { return generation_->load(); }

 private:
  void DeleteDamaged() const;
  // After the snapshot of `generation` was written.
  void SnapshotWritten(uint64_t generation) const;
  template <class Stored, class Edges>
  Status SaveSnapshotAs(SymbolList symbols, Edges edges, const CacheStore* types,
                        std::optional<ScopeTreeMap> scopes, const includes::IncludeGraph& deps,
                        TodoMap todos, DiagnosticMap diagnostics) const;
  Status SaveIndexSnapshotFrom(SymbolList symbols, std::optional<uint64_t> edge_generation,
                               const std::function<InternedEdgeMap()>& copy_edges,
                               const CacheStore* types,
                               const std::function<EarlySnapshot::Tail()>& gather_tail,
                               EarlySnapshot* early,
                               const std::function<void()>& graphs_ahead) const;
  template <class Stored>
  base::Result<std::optional<CacheSnapshot>> LoadSnapshotAs(
      std::optional<size_t> graphs_built = std::nullopt,
      const SnapshotLoadHooks* hooks = nullptr) const;

  std::string dir_;
  std::shared_ptr<std::atomic<uint64_t>> generation_ = std::make_shared<std::atomic<uint64_t>>(0);
};

}  // namespace phpq::typecache
