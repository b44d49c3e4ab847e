#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

#include "parsecache/lru_list.h"
#include "typecache/stored_graph.h"

namespace phpq::infer {
class TypeGraph;  // stored and handed out by reference only
}  // namespace phpq::infer

namespace phpq::typecache {

using TypeGraphPtr = std::shared_ptr<const infer::TypeGraph>;
using TypeGraphMap = std::map<std::string, TypeGraphPtr>;
using RecentSet = parsecache::LruList<std::string>;
// Graph records by path, packed as a store keeps them (StoredGraph).
using GraphRecordMap = std::map<std::string, std::shared_ptr<const binser::PackedBytes>>;

// A path's graph as held by a writer that does not keep it alive: the
// graph, or the mark the store keeps in its place (PutMark).
struct HeldGraph {
  std::string path;
  std::weak_ptr<const void> graph;
};

// The type graphs of analysed files by path, bounded by a recency list;
// pinned paths (files open in the editor) keep their graphs. A path may
// hold a mark instead of its graph: the graph was written elsewhere (the
// next save encodes it ahead) and is not kept in memory; the path counts as
// held, Get gives null, and the graph is built again when asked. A path may
// also hold its graph's stored record (PutStored): the graph is then built
// from it the first time it is asked for, and holds as a graph in every
// other way. Any thread may call any operation.
class CacheStore {
 public:
  static constexpr size_t kPassCapacity = 100000;  // a whole first index pass
  static constexpr size_t kIdleCapacity = 256;

  CacheStore() : recent_(kPassCapacity) {}

  TypeGraphPtr Get(const std::string& path) const;  // null when absent or marked
  // A graph or a mark.
  bool Has(const std::string& path) const;
  // A graph, built or not yet: what Get would not give null for, short of a
  // stored record that no longer builds one.
  bool HasGraph(const std::string& path) const;
  size_t Len() const;  // graphs and marks
  // The graphs, without the marks (the stored ones built).
  TypeGraphMap Snapshot() const;
  // The same, but the stored graphs not built yet go to `records` as their
  // packed records, unbuilt, instead.
  TypeGraphMap SnapshotKeepingRecords(GraphRecordMap& records) const;
  // Puts the graphs into `into`, stored ones as they are, without the
  // marks, in path order.
  void CopyGraphsTo(CacheStore& into) const;
  // The paths of the graphs and the marks, in order.
  std::vector<std::string> Paths() const;
  // Whether the store holds these graphs (or marks) and no others: the same
  // objects under the same paths, given in path order.
  bool HoldsExactly(std::span<const HeldGraph> graphs) const;
  // Stores and makes the path the most recent. A path pushed out of the
  // recency list loses its graph unless it is pinned; a pinned one goes
  // back to the front, and what that pushes out loses its graph unless
  // pinned too, so the bound holds.
  void Put(const std::string& path, TypeGraphPtr graph);
  // The same with a mark in place of the graph.
  void PutMark(const std::string& path, std::shared_ptr<const void> mark);
  // The same with the graph's stored record.
  void PutStored(const std::string& path, std::shared_ptr<const StoredGraph> stored);
  // Drops the graph; the recency list and the pins stay.
  void Remove(const std::string& path);
  void Pin(const std::string& path);
  void Unpin(const std::string& path);
  bool Pinned(const std::string& path) const;
  // Raises the bound for a pass over more than kPassCapacity files.
  void Reserve(size_t files);
  // Shrinks the bound to kIdleCapacity, keeping the most recent paths.
  void Trim();
  // The same, handing back the graphs it dropped for the caller to free
  // where it likes.
  [[nodiscard]] std::vector<TypeGraphPtr> TrimTaking();
  // Holds each built graph that nothing else holds and whose path is not
  // pinned as its packed stored record instead (PutStored's form), built
  // again when next asked for; the recency list stays, and a path given
  // another graph meanwhile keeps that. The number packed.
  size_t PackBuiltGraphs();
  // Empties the graphs and the recency list (bound kIdleCapacity); pins stay.
  void Clear();
  // Nothing stored, used or pinned yet.
  bool Untouched() const;

  // Most recent first, for tests and diagnostics.
  std::vector<std::string> RecentPaths() const;
  size_t Capacity() const;

 private:
  // Snapshot, with the records of unbuilt stored graphs in `records` when
  // given.
  TypeGraphMap SnapshotOf(GraphRecordMap* records) const;
  // Graphs dropped go to `dropped` when given, to be freed by the caller.
  void PushedOutLocked(const std::string& out, std::vector<TypeGraphPtr>* dropped = nullptr);

  struct Entry {
    TypeGraphPtr graph;
    std::shared_ptr<const void> mark;           // without a graph
    std::shared_ptr<const StoredGraph> stored;  // without a graph
    // What a writer that held this entry holds.
    std::shared_ptr<const void> Owner() const;
  };

  mutable std::shared_mutex mu_;
  std::map<std::string, Entry> graphs_;
  RecentSet recent_;
  std::map<std::string, int> pins_;
};

std::shared_ptr<CacheStore> NewCacheStore();

}  // namespace phpq::typecache
