#pragma once

// The parts of the next snapshot that are final before its save, encoded
// and compressed while the index pass goes on.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/sched/task_group.h"
#include "binser/stream.h"
#include "typecache/cache_records.h"
#include "typecache/stored_records.h"

namespace phpq::typecache {

// The snapshot's compression level.
inline constexpr unsigned kSnapshotLevel = 2;
// The stored fields of the snapshot's parts: the generation, the symbols'
// shared texts and the symbols below kSnapshotHeadEnd, the edges and the
// type graphs (each a part of its own), the rest from kSnapshotTailBegin.
inline constexpr size_t kSnapshotHeadEnd = 3;
inline constexpr size_t kSnapshotTailBegin = 5;

// The schemas a writer holds after the edges, and with `and_types` the
// type graphs, from those it held after the symbols: each kind brings its
// record types with its first entry. `edges` stands for the edges written
// (EdgeSample), and there is at least one type graph.
binser::SchemaState SchemasAfterEdges(const binser::SchemaState& after_symbols,
                                      const InternedEdgeMap& edges, bool and_types);
// Edges that bring the record types these bring: none, or one list whose
// one edge has a position when any of these has one.
InternedEdgeMap EdgeSample(const InternedEdgeMap& edges);

// Non-zero and different from every earlier one in all likelihood.
uint64_t NewSnapshotGeneration();

// A thread of its own encodes the snapshot's generation and symbols, then,
// once it is given them, the fields after the type graphs. Two more encode
// the entries of the edges and of the type graphs as they are given, once
// the symbols are. A save goes on from the symbols when they are its own,
// the same Symbols in the same order, from the edges when its symbol
// index's edge generation is the one they were ended with, from the type
// graphs when its store holds exactly those given and its edges bring the
// schemas they went on from, and from the later fields when they are equal
// to its own.
class EarlySnapshot {
 public:
  // The fields after the type graphs, as a save would write them.
  struct Tail {
    std::optional<ScopeTreeMap> scopes;
    IncludeRecordSet deps;
    TodoMap todos;
    DiagnosticMap diagnostics;
  };

  // The parts' frames go to a spool in `spool_dir` as they are made (in
  // memory with none, or when the directory takes no spool).
  explicit EarlySnapshot(SymbolList symbols, const std::string& spool_dir = {});
  // Waits for the encoding.
  ~EarlySnapshot();
  EarlySnapshot(const EarlySnapshot&) = delete;
  EarlySnapshot& operator=(const EarlySnapshot&) = delete;

  // Encodes what `gather` gives, on the encoding thread, after the symbols.
  void StartTail(std::function<Tail()> gather);
  bool Holds(const SymbolList& symbols) const;

  // The type graphs of these paths, given in this order from one thread
  // (null for a path without one) between StartGraphs and EndGraphs, and
  // encoded in path order. A path twice, or an end before the last graph,
  // gives up their part.
  void StartGraphs(std::vector<std::string> paths);
  // The graph of the next path. With a mark, the store holds the mark in
  // its place (CacheStore::PutMark), and the graph is freed once encoded.
  void AddGraph(TypeGraphPtr graph, std::shared_ptr<const void> mark = nullptr);
  void EndGraphs();

  // The edges of these paths, as the symbol index files them: given in this
  // order from one thread between StartEdges and EndEdges, and encoded in
  // path order, the files without edges left out. A path twice, a file not
  // the next path, or an end before the last file gives up their part.
  void StartEdges(std::vector<std::string> paths);
  // The edges of the batch's files, copied.
  void AddEdges(const symbols::PreparedEdges& batch);
  // With the symbol index's edge generation once it holds exactly the
  // edges given; none when it does not.
  void EndEdges(std::optional<uint64_t> generation);

 private:
  friend class CacheFiles;
  struct Parts {
    base::Result<binser::StreamPart> head;
    std::optional<base::Result<binser::StreamPart>> tail;  // none when never started
  };
  struct GraphPart {
    binser::StreamPart passable;    // the first graphs, to be listed apart
    binser::StreamPart part;        // the rest, after them
    std::vector<HeldGraph> graphs;  // those encoded, in order
    size_t passable_count = 0;      // of graphs, those in `passable`
  };
  struct EdgePart {
    binser::StreamPart part;
    uint32_t files = 0;  // the entries encoded
  };
  // Values for a list of paths, given in the list's order and taken in path
  // order; under mu_.
  template <class T>
  struct InPathOrder {
    std::vector<std::string> paths;  // in the order given
    std::vector<size_t> order;       // their indexes in path order
    std::vector<T> slots;            // given, not taken yet
    size_t given = 0;
    bool started = false;
    bool ended = false;
    bool taken = false;
    bool given_up = false;

    // False when started already.
    bool Start(std::vector<std::string> list);
    // False when one too many.
    bool Add(T value);
    void End();
    // Drops the values not taken yet.
    void GiveUp();
  };

  void Encode();
  void EncodeGraphs();
  void EncodeEdges();
  // Waits for the type graphs' encoding when they were given whole, and
  // hands their part over, once; none else, and a part still being given
  // is given up.
  std::optional<GraphPart> TakeGraphs();
  // Before TakeGraphs, when the graphs were given whole: the frames of
  // their first part (GraphPart::passable), waited for, and the number of
  // graphs given (a path's null not counted); none without such a part.
  std::optional<std::pair<binser::FrameList, uint32_t>> PassableGraphs();
  // The same for the edges, when they were ended with this generation.
  std::optional<EdgePart> TakeEdges(uint64_t generation);
  // Waits for the encoding and hands it over, once.
  base::Result<Parts> Take();
  // After Take: whether the tail holds these fields, and dropping its copy
  // of them.
  bool HoldsTail(const StoredSnapshotOfIndex& snapshot) const;
  void DropTail();

  StoredSnapshotOfIndex record_;  // the generation, symbols and tail alone
  const std::shared_ptr<binser::FrameSpool> spool_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::function<Tail()> gather_;
  bool closed_ = false;
  std::optional<Parts> parts_;
  // The symbols' schemas once encoded, for the parts after them.
  bool head_done_ = false;
  std::optional<binser::SchemaState> head_schemas_;
  struct GivenGraph {
    TypeGraphPtr graph;
    std::shared_ptr<const void> mark;
  };
  InPathOrder<GivenGraph> graphs_;
  uint32_t graphs_given_whole_ = 0;  // of those given, the ones not null
  // A copy of the first part's frames once encoded; the flag is set once
  // its encoding ended either way.
  std::optional<binser::FrameList> passable_frames_;
  bool passable_done_ = false;
  std::optional<base::Result<GraphPart>> graph_part_;
  InPathOrder<symbols::PreparedEdges::File> edges_;
  std::optional<uint64_t> edge_generation_;  // given with the end
  std::optional<base::Result<EdgePart>> edge_part_;
  // Stages of their own: each waits for what the pass hands it.
  base::TaskGroup graph_encoder_{base::Lane::kIndexing};
  base::TaskGroup edge_encoder_{base::Lane::kIndexing};
  base::TaskGroup encoder_{base::Lane::kIndexing};  // last: started once the rest is in place
};

}  // namespace phpq::typecache
