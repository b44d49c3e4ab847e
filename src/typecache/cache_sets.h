#pragma once

// The three snapshot fields that hold in-memory structures and have their
// own binser codecs (cache_codecs.h): type graphs, scope trees and include
// records.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "binser/codecs.h"
#include "binser/stream.h"
#include "includes/include_graph.h"
#include "includes/include_info.h"
#include "symbols/scope_tree.h"
#include "typecache/cache_store.h"

namespace phpq::typecache {

using ScopeTreeMap = std::map<std::string, symbols::ScopeTreePtr>;
using IncludeRecordMap = std::map<std::string, includes::IncludeInfo>;
// Records are shared, not copied: the graph stores a new record on a change
// instead of changing one that someone holds.
using IncludeRecordList =
    std::vector<std::pair<std::string, std::shared_ptr<const includes::IncludeInfo>>>;

// The stream writer runs every encoder twice (to count, then to write), so
// what a save writes is copied once, before the stream: both runs then see
// the same graphs and records even while the workspace changes its own.

// The first entries of a set of type graphs, as a save lists them beside
// the stream: a read that builds none of them passes their bytes unread.
struct GraphsApart {
  uint32_t count = 0;              // the set's entries
  std::vector<std::string> paths;  // of the first entries, in order
  uint64_t bytes = 0;              // the stream bytes those entries take
  std::string next;                // the path of the entry after them, if any
  // Where the first entry's bytes begin in the body, counted from the first
  // byte after its schema table, when known.
  std::optional<uint64_t> at;
};

// What a save writes after the stream's body for `apart`, and what a read
// makes of those bytes: none when they are not such a listing, or damaged.
std::vector<uint8_t> GraphsApartBytes(const GraphsApart& apart);
std::optional<GraphsApart> GraphsApartFrom(std::span<const uint8_t> bytes);

// Type graph entries encoded ahead of the stream: `count` of them, in path
// order, as the frames of two stream parts. The first part's entries can be
// listed apart (GraphsApart); `part` goes on from the schemas `passable`
// ends with.
struct EncodedTypeGraphs {
  uint32_t count = 0;
  binser::StreamPart passable;
  binser::StreamPart part;
  // Set by the write: where `passable` began in the body (GraphsApart::at).
  std::optional<uint64_t> passable_at;
};

// Type graphs by file path. A read fills `store`.
struct TypeGraphSet {
  std::shared_ptr<CacheStore> store;  // none when null
  // Written instead of the store's current graphs when set, together with
  // `written_records`: graphs a load kept as their records, unbuilt, and
  // written out as they are, in path order among the others.
  std::optional<TypeGraphMap> written;
  GraphRecordMap written_records;
  // Written instead of either when set: spliced in whole, taken by the
  // write, which fails when the writer does not hold the schemas the part
  // went on from.
  std::shared_ptr<EncodedTypeGraphs> encoded;
  // For a read: build only the graphs of the last `build_last` entries; the
  // others are passed unread where `apart` lists them (and the stream shows
  // the entries it names), else read through with every check, their paths
  // listed in `unbuilt` in stream order.
  std::optional<size_t> build_last;
  std::optional<GraphsApart> apart;
  std::vector<std::string> unbuilt;
  // Filled by a read: every key was greater than the one before.
  bool keys_ascending = true;

  // A set for writing the store's graphs as they are now, the unbuilt ones
  // as their records; none for null.
  static TypeGraphSet Of(const CacheStore* store);
  size_t Len() const;
};

// Scope trees by file path; a tree may be null.
struct ScopeTreeSet {
  std::optional<ScopeTreeMap> trees;  // none when absent

  size_t Len() const { return trees ? trees->size() : 0; }
};

// Include records. Writers take them from a graph, readers get a map.
struct IncludeRecordSet {
  // The records of a graph in its visiting order, never null; none when the
  // set holds no graph, and then nothing is written.
  std::optional<IncludeRecordList> graph;
  std::optional<IncludeRecordMap> records;  // filled by a read

  static IncludeRecordSet Of(const includes::IncludeGraph& graph);
  size_t Len() const;
};

}  // namespace phpq::typecache

namespace phpq::binser {
PHPQ_BINSER_CUSTOM_CODEC(typecache::TypeGraphSet);
PHPQ_BINSER_CUSTOM_CODEC(typecache::ScopeTreeSet);
PHPQ_BINSER_CUSTOM_CODEC(typecache::IncludeRecordSet);
}  // namespace phpq::binser
