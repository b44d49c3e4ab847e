/*
 * Keeps one entry per path in graphs_, holding a built graph, a stored record or a mark, while
 * recent_ decides which paths lose theirs. The put calls replace the entry and then touch the
 * recency list; a path the list pushes out goes to PushedOutLocked, which consults pins_ before
 * erasing. Readers share mu_ and writers hold it alone. Building and packing run on shared
 * pointers copied out under the lock, so the store may have changed by the time they end.
 */
#include "typecache/cache_store.h"

#include <mutex>
#include <utility>
#include <vector>

namespace phpq::typecache {

std::shared_ptr<CacheStore> NewCacheStore() { return std::make_shared<CacheStore>(); }

// The put calls set at most one of the three pointers, so the order of these tests decides
// nothing. An entry put with a null pointer owns nothing and gives null.
std::shared_ptr<const void> CacheStore::Entry::Owner() const {
  if (graph) return graph;
  if (stored) return stored;
  return mark;
}

TypeGraphPtr CacheStore::Get(const std::string& path) const {
  std::shared_ptr<const StoredGraph> stored;
  {
    std::shared_lock lock(mu_);
    auto it = graphs_.find(path);
    if (it == graphs_.end()) return nullptr;
    // A built graph returns at once and a mark returns its null graph; a stored record goes on to
    // be built. The local copy keeps that record alive if the entry is replaced meanwhile.
    if (it->second.graph || !it->second.stored) return it->second.graph;
    stored = it->second.stored;
  }
  // Built outside the lock: it takes a while the first time.
  return stored->Graph();
}

bool CacheStore::Has(const std::string& path) const {
  std::shared_lock lock(mu_);
  return graphs_.contains(path);
}

bool CacheStore::HasGraph(const std::string& path) const {
  std::shared_lock lock(mu_);
  auto it = graphs_.find(path);
  return it != graphs_.end() && (it->second.graph || it->second.stored);
}

size_t CacheStore::Len() const {
  std::shared_lock lock(mu_);
  return graphs_.size();
}

TypeGraphMap CacheStore::Snapshot() const { return SnapshotOf(nullptr); }

TypeGraphMap CacheStore::SnapshotKeepingRecords(GraphRecordMap& records) const {
  return SnapshotOf(&records);
}

TypeGraphMap CacheStore::SnapshotOf(GraphRecordMap* records) const {
  std::vector<std::pair<std::string, std::shared_ptr<const StoredGraph>>> stored;
  TypeGraphMap out;
  {
    std::shared_lock lock(mu_);
    for (const auto& [path, entry] : graphs_) {
      if (entry.graph) {
        // graphs_ is walked in path order, so the end is the right hint and no search is needed.
        out.emplace_hint(out.end(), path, entry.graph);
      } else if (!entry.stored) {
        continue;
      } else if (auto record = records != nullptr ? entry.stored->Record() : nullptr) {
        records->emplace_hint(records->end(), path, std::move(record));
      } else {
        stored.emplace_back(path, entry.stored);
      }
    }
  }
  // Built outside the lock.
  for (auto& [path, graph] : stored) {
    // A record that builds nothing is left out, so the result has no null graphs from here.
    if (TypeGraphPtr built = graph->Graph()) out.emplace(std::move(path), std::move(built));
  }
  return out;
}

// Entries are copied out first, so the two stores' locks are not held together. The puts also
// touch the recency list of `into`: the last path in order ends up most recent, and a small bound
// there can push out the early ones.
void CacheStore::CopyGraphsTo(CacheStore& into) const {
  std::vector<std::pair<std::string, Entry>> entries;
  {
    std::shared_lock lock(mu_);
    for (const auto& [path, entry] : graphs_) {
      if (entry.graph || entry.stored) entries.emplace_back(path, entry);
    }
  }
  for (auto& [path, entry] : entries) {
    if (entry.graph) {
      into.Put(path, std::move(entry.graph));
    } else {
      into.PutStored(path, std::move(entry.stored));
    }
  }
}

std::vector<std::string> CacheStore::Paths() const {
  std::shared_lock lock(mu_);
  std::vector<std::string> out;
  out.reserve(graphs_.size());
  for (const auto& [path, entry] : graphs_) out.push_back(path);
  return out;
}

bool CacheStore::HoldsExactly(std::span<const HeldGraph> graphs) const {
  std::shared_lock lock(mu_);
  if (graphs.size() != graphs_.size()) return false;
  // Both sides are in path order and equal in number, so one iterator keeps step with the span and
  // cannot run past the end.
  auto it = graphs_.begin();
  for (const HeldGraph& held : graphs) {
    // Owners compared: a graph gone since cannot pass for a new one at its
    // address.
    const std::shared_ptr<const void> own = it->second.Owner();
    // Neither owner ordering before the other means one shared control block, which a weak pointer
    // keeps even after the graph is freed. The null test is needed because an empty weak pointer
    // would match an entry that owns nothing.
    if (it->first != held.path || own == nullptr || held.graph.owner_before(own) ||
        own.owner_before(held.graph)) {
      return false;
    }
    ++it;
  }
  return true;
}

// Needs mu_ held exclusively. With a bound of 2 and the list B, A, putting C pushes out A; if A is
// pinned it returns to the front and B loses its entry, leaving A, C.
void CacheStore::PushedOutLocked(const std::string& out, std::vector<TypeGraphPtr>* dropped) {
  const auto drop = [&](const std::string& path) {
    auto it = graphs_.find(path);
    // Normal after Remove, which leaves the path in the recency list.
    if (it == graphs_.end()) return;
    if (dropped != nullptr && it->second.graph) dropped->push_back(std::move(it->second.graph));
    graphs_.erase(it);
  };
  if (!pins_.contains(out)) {
    drop(out);
    return;
  }
  // Back to the front; what that pushes out is not re-inserted again.
  if (std::optional<std::string> next = recent_.Put(out); next && !pins_.contains(*next)) {
    drop(*next);
  }
}

void CacheStore::Put(const std::string& path, TypeGraphPtr graph) {
  std::unique_lock lock(mu_);
  // The whole entry is replaced, so a mark or record held before does not linger beside the graph.
  graphs_[path] = Entry{std::move(graph), nullptr, nullptr};
  if (std::optional<std::string> out = recent_.Put(path)) PushedOutLocked(*out);
}

void CacheStore::PutMark(const std::string& path, std::shared_ptr<const void> mark) {
  std::unique_lock lock(mu_);
  graphs_[path] = Entry{nullptr, std::move(mark), nullptr};
  if (std::optional<std::string> out = recent_.Put(path)) PushedOutLocked(*out);
}

void CacheStore::PutStored(const std::string& path, std::shared_ptr<const StoredGraph> stored) {
  std::unique_lock lock(mu_);
  graphs_[path] = Entry{nullptr, nullptr, std::move(stored)};
  if (std::optional<std::string> out = recent_.Put(path)) PushedOutLocked(*out);
}

void CacheStore::Remove(const std::string& path) {
  std::unique_lock lock(mu_);
  graphs_.erase(path);
}

void CacheStore::Pin(const std::string& path) {
  std::unique_lock lock(mu_);
  ++pins_[path];
}

void CacheStore::Unpin(const std::string& path) {
  std::unique_lock lock(mu_);
  auto it = pins_.find(path);
  // Pins are counted: two Pin calls need two Unpin calls. Dropping the last one erases no graph;
  // the path just loses its protection the next time it is pushed out.
  if (it != pins_.end() && --it->second <= 0) pins_.erase(it);
}

bool CacheStore::Pinned(const std::string& path) const {
  std::shared_lock lock(mu_);
  return pins_.contains(path);
}

void CacheStore::Reserve(size_t files) {
  if (files <= kPassCapacity) return;
  std::unique_lock lock(mu_);
  if (recent_.Capacity() < files) (void)recent_.SetCapacity(files);
}

void CacheStore::Trim() {
  // Graphs of a whole pass take a while to free: after the lock.
  (void)TrimTaking();
}

std::vector<TypeGraphPtr> CacheStore::TrimTaking() {
  // Declared before the lock, so built graphs collected here outlive it. Marks and stored records
  // are not collected and go with their entries.
  std::vector<TypeGraphPtr> dropped;
  std::unique_lock lock(mu_);
  for (const std::string& out : recent_.SetCapacity(kIdleCapacity)) {
    PushedOutLocked(out, &dropped);
  }
  return dropped;
}

size_t CacheStore::PackBuiltGraphs() {
  std::vector<std::pair<std::string, TypeGraphPtr>> built;
  {
    std::shared_lock lock(mu_);
    for (const auto& [path, entry] : graphs_) {
      if (entry.graph && !pins_.contains(path)) built.emplace_back(path, entry.graph);
    }
  }
  binser::Packer packer;
  size_t packed = 0;
  for (auto& [path, graph] : built) {
    // Held by the store and this list alone, so that packing frees it.
    if (graph.use_count() > 2) continue;
    std::shared_ptr<const StoredGraph> stored = PackGraph(*graph, packer);
    if (stored == nullptr) continue;
    std::unique_lock lock(mu_);
    auto it = graphs_.find(path);
    // Packing ran without the lock, so the path may since have been removed, pinned or given
    // another graph. `built` still holds the old graph, so its address cannot have been reused and
    // comparing pointers is enough.
    if (it == graphs_.end() || it->second.graph != graph || pins_.contains(path)) continue;
    it->second = Entry{nullptr, nullptr, std::move(stored)};
    ++packed;
  }
  // The graphs go with `built`, outside the lock.
  return packed;
}

void CacheStore::Clear() {
  std::unique_lock lock(mu_);
  graphs_.clear();
  recent_ = RecentSet(kIdleCapacity);
}

bool CacheStore::Untouched() const {
  std::shared_lock lock(mu_);
  // The list is tested too, since a Put followed by Remove leaves graphs_ empty but the path still
  // listed.
  return graphs_.empty() && recent_.Len() == 0 && pins_.empty();
}

std::vector<std::string> CacheStore::RecentPaths() const {
  std::shared_lock lock(mu_);
  return recent_.Keys();
}

size_t CacheStore::Capacity() const {
  std::shared_lock lock(mu_);
  return recent_.Capacity();
}

}  // namespace phpq::typecache
