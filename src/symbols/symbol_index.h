#pragma once

// The project-wide table of declared Symbols, and the reference edges and
// usage counts of the indexed files. Safe from any thread: lookups hand out
// copies, so no list a reader holds ever changes under it.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ast/node.h"
#include "containers/intern_table.h"
#include "containers/key_text_map.h"
#include "containers/sorted_ids.h"
#include "symbols/key_numbers.h"
#include "symbols/kind_counts.h"
#include "symbols/pools.h"
#include "symbols/ref_edge.h"
#include "symbols/sharded_shared_mutex.h"
#include "symbols/symbol.h"
#include "symbols/symbol_bucket.h"

namespace phpq::symbols {

// One file's Symbols for a batch replacement.
struct FileSymbolList {
  std::string file;
  std::vector<SymbolPtr> symbols;
};

// One file's edges for a batch filing.
struct FileEdges {
  std::string file;
  std::vector<RefEdge> edges;
};

// An edge made ready for filing: its target by number, its file apart.
struct PackedEdge {
  uint32_t target;
  RefKind kind;
  bool has_pos;
  base::Position pos;
};

// Files' Symbols for ReplacePreparedSymbols, with their hashes where taken
// (0 where not).
struct PreparedSymbols {
  std::vector<FileSymbolList> files;
  std::vector<uint64_t> hashes;
};

// Files' edges made ready outside the index's lock, for SetPreparedEdges:
// each file's distinct targets interned once, with their keys, and its
// edges in order naming them by number.
struct PreparedEdges {
  struct File {
    std::string path;
    std::vector<std::pair<std::string_view, std::string_view>> targets;
    std::vector<PackedEdge> edges;
  };
  std::vector<File> files;
};

// Calls task(i) for every i below `count`, perhaps several at once, and
// returns when all have returned.
using RunTasks = std::function<void(size_t count, const std::function<void(size_t)>& task)>;

// Usage counts kept outside the project's own files, by name.
using CountTable = std::unordered_map<std::string, UsageCounts>;

struct MemberKeyParts {
  std::string_view owner;
  std::string_view member;
  bool found = false;
};

// An `insteadof` rule of the class drops the trait's method of that name.
bool InsteadofExcludesTrait(const Symbol& cls, std::string_view trait, std::string_view method);

// The trait methods the class's `as` aliases import under new names, each a
// copy of the method under its alias (the declaration's key kept, so that it
// leads to the trait's method). `find` answers the method of a used trait
// (an empty trait: the first used trait that has it).
SymbolList TraitAliasMethods(
    const Symbol& cls,
    const std::function<SymbolPtr(std::string_view trait, std::string_view method)>& find);

class SymbolIndex {
 public:
  SymbolIndex();
  SymbolIndex(const SymbolIndex&) = delete;
  SymbolIndex& operator=(const SymbolIndex&) = delete;

  // Lookups. Constants are case-sensitive but for their namespace: they
  // answer a name only when written the same way, and a constant so
  // written is preferred to a function or class of the same key spelled
  // otherwise.
  SymbolPtr Lookup(std::string_view name) const;
  // Every Symbol of the name's key (constants only as written), the
  // preferred first.
  SymbolList LookupAll(std::string_view name) const;
  // The first top-level class, interface, trait, function or constant of
  // that short name; enums are not returned.
  SymbolPtr LookupByShortName(std::string_view name) const;
  // Appends the top-level Symbols of that short name and sorts the whole
  // list by fqcn.
  SymbolList AppendByShortName(std::string_view name, SymbolList list) const;
  SymbolList SymbolsOfFile(std::string_view file) const;
  bool HasFile(std::string_view file) const;
  // Appends each file that declares a Symbol once (views of interned
  // copies, valid for the process), in no particular order.
  void DeclaringFilesTo(std::vector<std::string_view>& files) const;
  SymbolList SymbolsInNamespace(std::string_view namespace_name) const;
  SymbolList TopLevelByNamespaceAndName(std::string_view namespace_name,
                                        std::string_view name) const;
  SymbolList SearchByPrefix(std::string_view prefix) const;
  SymbolList SearchInNamespace(std::string_view namespace_name, std::string_view prefix) const;
  std::vector<std::string> ChildNamespaces(std::string_view parent, std::string_view prefix) const;
  SymbolList All() const;
  void AllTo(SymbolList& list) const;
  size_t Len() const;
  SymbolList MembersOf(std::string_view owner) const;
  // Own members, then those of used traits and mixins, recursively, then
  // the trait methods `as` aliases import under their new names; a name met
  // earlier hides later ones, and `insteadof` drops the excluded traits'.
  SymbolList MembersWithTraits(std::string_view owner) const;
  // The parent chain, nearest first, without the class itself.
  SymbolList Ancestors(std::string_view name) const;
  SymbolList DirectSubtypes(std::string_view name) const;
  SymbolList AllSubtypes(std::string_view name) const;
  SymbolPtr InheritedMethod(std::string_view method_key) const;
  SymbolList OverridingMethods(std::string_view method_key) const;
  static MemberKeyParts SplitMemberKey(std::string_view key);
  // The answers InheritedMethod and OverridingMethods keep, together; never
  // more than 2 * kMethodCacheLimit, whatever names they are asked.
  size_t MethodCacheEntries() const;
  static constexpr size_t kMethodCacheLimit = 16384;

  // Changes.
  // Collects the file's declarations and replaces its Symbols with them.
  void IndexFileTree(std::string_view file, const ast::Node* root);
  // Replaces the file's Symbols, unless they hash as the present ones.
  void ReplaceFileSymbols(std::string_view file, std::vector<SymbolPtr> symbols);
  void ReplaceFileSymbolsBatch(std::vector<FileSymbolList> batch);
  // ReplaceFileSymbolsBatch in two steps. A batch's files are hashed only
  // where they replace Symbols filed before, under the lock.
  static PreparedSymbols PrepareSymbols(std::vector<FileSymbolList> batch);
  void ReplacePreparedSymbols(PreparedSymbols batch);
  // Inserts without hash bookkeeping and without removing anything.
  void AddSymbols(const std::vector<SymbolPtr>& symbols);
  // The same with the tables filled by tasks of `run`, a group of them each.
  void AddSymbols(const std::vector<SymbolPtr>& symbols, const RunTasks& run);
  void RemoveFileSymbols(std::string_view file);
  void Clear();

  // Reference edges and usage counts.
  void SetFileEdges(std::string_view file, std::vector<RefEdge> edges);
  void SetFileEdgesBatch(std::vector<FileEdges> batch);
  // SetFileEdgesBatch in two steps: the interning needs no lock.
  static PreparedEdges PrepareEdges(const std::vector<FileEdges>& batch);
  // An edge target interned, with its key, as PreparedEdges holds them.
  static std::pair<std::string_view, std::string_view> EdgeTarget(std::string_view target);
  // The same for a target that types::InternBytes gave, not interned again.
  static std::pair<std::string_view, std::string_view> InternedEdgeTarget(
      std::string_view interned);
  void SetPreparedEdges(const PreparedEdges& batch);
  // The same, taking the batch's edges; with `run`, the files' own lists are
  // filled at once. Returns the edge generation the filing made (that
  // before, for an empty batch).
  uint64_t SetPreparedEdges(PreparedEdges&& batch, const RunTasks& run = {});
  // Points edges of the file at other targets, as filing the file again
  // with them so changed would; an edge not on the `from` target stays.
  void RetargetFileEdges(std::string_view file, const std::vector<EdgeRetarget>& changes);
  void RemoveFileEdges(std::string_view file);
  void ReserveEdges(int64_t n);
  std::vector<RefEdge> EdgesTo(std::string_view target) const;
  std::vector<RefEdge> EdgesOfFile(std::string_view file) const;
  // !EdgesOfFile(file).empty(), without copying them.
  bool HasEdges(std::string_view file) const;
  // The member's edges and those that reach it through traits.
  std::vector<RefEdge> FindEdgesForMember(std::string_view key) const;
  // Adds every file that calls a function of one of these lower-cased
  // short names.
  void FilesCallingFunctions(const std::unordered_set<std::string>& names,
                             std::set<std::string>& out) const;
  std::map<std::string, std::vector<RefEdge>> SnapshotEdgesByFile() const;
  // The same without copying texts: each edge's file views its map key, so
  // the map may be moved but not copied.
  std::map<std::string, std::vector<InternedEdge>> InternedEdgesByFile() const;
  UsageCounts UsageCountsOf(std::string_view name) const;
  void SetExternalCounts1(std::shared_ptr<const CountTable> table);
  void SetExternalCounts2(std::shared_ptr<const CountTable> table);
  void SetExternalCounts3(std::shared_ptr<const CountTable> table);
  // Every project count by target key, copied.
  std::map<std::string, UsageCounts> SnapshotUsageCounts() const;

  // Number of edges filed.
  size_t EdgeCount() const;
  // Moves on by one with every change of the edges, never back: two equal
  // generations mean the same edges.
  uint64_t EdgeGeneration() const;
  // The edge generation while no edges are filed; none while some are.
  std::optional<uint64_t> EmptyEdgeGeneration() const;
  // Moves on with every change of the Symbols, never back: two equal
  // values mean the same Symbols.
  uint64_t SymbolsGeneration() const { return version_.load(); }

 private:
  using Bucket = SymbolBucket;
  // The tables by interned key: flat, some 45 to 70 bytes a key where a
  // node map took about 80. A lookup hashes its key once for both key
  // tables.
  template <typename V>
  using KeyTable = containers::KeyTextMap<V>;
  // Every Symbol of one key and the key's primary, one of them (its
  // record: no count of the Symbol's owners to move).
  struct KeyBucket {
    Bucket symbols;
    const IndexedSymbol* primary = nullptr;
  };
  // The lists the last inserted Symbol went to.
  struct InsertCache {
    std::string_view file;
    std::vector<IndexedSymbol*>* file_list = nullptr;
    std::string_view owner;
    Bucket* owner_list = nullptr;
    std::string_view namespace_lower;
    Bucket* namespace_list = nullptr;
  };
  // An edge as stored, its target into targets_; copied out as a RefEdge.
  using StoredEdge = CompactEdge;
  // One file's edges in filing order, and their indexes ordered by target
  // key, so the file's edges to one key are one run found by binary search;
  // the positions its edges do not hold themselves.
  struct FileEdgeList {
    std::vector<StoredEdge> edges;
    std::vector<uint32_t> by_key;
    std::vector<base::Position> wide;
  };
  // One target key (interned): the files with edges to it, their counts by
  // RefKind value, and the first of its targets, whose others follow
  // through next_target_ (most keys have one). 48 bytes: a project has one
  // per name its code refers to.
  struct KeyEdges {
    const char* key_data = nullptr;
    KindCounts by_kind;
    containers::SortedIds files;
    uint32_t key_size = 0;
    uint32_t first_target = kNoTarget;
    std::string_view key() const { return {key_data, key_size}; }
    UsageCounts Counts() const;
    void Count(RefKind kind, int delta);
  };
  static constexpr uint32_t kNoTarget = UINT32_MAX;

  // Under a held write lock.
  void InsertLocked(std::span<const SymbolPtr> symbols);
  // The tables a Symbol goes to, in groups that share none.
  static constexpr size_t kTableGroups = 6;
  void InsertIntoGroupLocked(size_t group, std::span<const IndexedSymbol* const> records,
                             InsertCache& cache);
  void RemoveFileLocked(const std::string& file);
  // `hash` 0 is one not taken yet.
  // Whether anything changed: false when the file's symbols hash to what is
  // filed for it.
  bool ReplaceLocked(const std::string& file, std::vector<SymbolPtr> symbols, uint64_t hash);
  // FileSymbolsHash of the file's filed Symbols, for a file filed without
  // a hash.
  uint64_t FiledSymbolsHashLocked(const std::string& file) const;
  void EmptyMethodCaches() const;
  // Empties a method cache that is full before an answer goes in: a
  // long-running server is asked ever new names, and each would stay.
  template <typename Cache>
  static void KeepBounded(Cache& cache) {
    if (cache.size() >= kMethodCacheLimit) cache.clear();
  }
  // Under a held read lock. Class-likes and members: never a constant.
  SymbolPtr LookupLocked(std::string_view name) const;
  SymbolList MembersOfLocked(std::string_view owner) const;
  void MembersWithTraitsLocked(std::string_view owner, std::unordered_set<std::string>& visited,
                               SymbolList& out) const;
  SymbolPtr InheritedSearchLocked(std::string_view owner, std::string_view method,
                                  std::unordered_set<std::string>& visited) const;
  // Under the edges write lock.
  void RemoveFileEdgesLocked(uint32_t file_id);
  // Counts the file's filed list into the keys.
  void AddFileEdgesLocked(uint32_t file_id);
  // The same for the keys numbered in [first_key, end_key) alone, the
  // edge count left to the caller: ranges apart may go at once.
  void AddFileKeysLocked(uint32_t file_id, uint32_t first_key, uint32_t end_key);
  // Orders list.by_key by key, keeping filing order within a key.
  void SortByKeyLocked(FileEdgeList& list) const;
  // Whether the file's edges name the key.
  bool HasKeyLocked(const FileEdgeList& list, uint32_t key) const;
  void ClearEdgesLocked();
  uint32_t TargetId(std::string_view target, std::string_view key);
  // The same with the key's KeyNumbers::Hash.
  uint32_t TargetId(std::string_view target, std::string_view key, uint32_t hash);
  std::optional<uint32_t> KeyIdLocked(std::string_view key) const;
  uint32_t FileId(const std::string& file);
  uint32_t KeyOf(const StoredEdge& e) const { return target_key_[e.target]; }
  RefEdge CopyOut(const StoredEdge& e, uint32_t file_id) const;
  // Calls visit(key, first, last) for each run of one key in list.by_key.
  template <typename Visit>
  void ForEachKeyRun(const FileEdgeList& list, Visit&& visit) const;
  void AppendEdgesToLocked(std::string_view key, std::vector<RefEdge>& out) const;

  // Taken for every lookup, by every worker of a pass at once.
  mutable ShardedSharedMutex symbols_mu_;
  uint64_t next_seq_ = 0;
  IndexedSymbolPool records_;
  Bucket all_;
  KeyTable<KeyBucket> by_key_;
  // Global constants by their folded key, apart from by_key_: a
  // constant's case matters.
  KeyTable<Bucket> consts_by_key_;
  KeyTable<Bucket> by_namespace_;
  std::unordered_map<std::string_view, std::unordered_map<std::string_view, Bucket>>
      by_namespace_name_;
  // Paths as keys are views of their interned copy, which Symbols share.
  std::unordered_map<std::string_view, std::vector<IndexedSymbol*>> by_file_;
  KeyTable<Bucket> by_owner_;
  KeyTable<Bucket> by_short_name_;
  std::array<Bucket, 256> by_initial_;
  std::unordered_map<std::string, Bucket> subtypes_;
  std::unordered_map<std::string_view, uint64_t> file_hashes_;

  // Moves on with every change of the Symbols; a method answer computed
  // from an older state is not cached.
  std::atomic<uint64_t> version_{0};
  mutable std::shared_mutex cache_mu_;
  mutable std::unordered_map<std::string, SymbolList> overrides_cache_;
  mutable std::unordered_map<std::string, SymbolPtr> inherited_cache_;

  mutable std::shared_mutex edges_mu_;
  // Target texts as written (interned), the number of their key, and the
  // next target of that key.
  std::vector<std::string_view> targets_;
  std::vector<uint32_t> target_key_;
  std::vector<uint32_t> next_target_;
  std::vector<KeyEdges> keys_;
  KeyNumbers key_ids_;
  // File paths (views of their interned copy) and their edges by number.
  std::vector<std::string_view> files_;
  std::unordered_map<std::string_view, uint32_t> file_ids_;
  std::vector<FileEdgeList> lists_;
  size_t edge_count_ = 0;
  uint64_t edge_generation_ = 0;
  std::shared_ptr<const CountTable> external1_, external2_, external3_;
};

// The 64-bit hash of a file's Symbols over every stored field.
uint64_t FileSymbolsHash(const std::vector<SymbolPtr>& symbols);

}  // namespace phpq::symbols
