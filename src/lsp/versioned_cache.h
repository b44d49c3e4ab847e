#pragma once

// A feature's result cache over the open documents: one entry per document
// (and per optional sub-key, such as a requested range), tagged with the
// document version it was computed for. The feature owns the instance; the
// document store only tells every cache when a document closes, is analysed
// again, when the projects' roots are cleared, or when the store goes away.
// Entries are keyed by the store's id as well, so stores never share one.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>

namespace phpq::lsp {

class DocumentStore;

// What a cached read found.
template <class T>
struct CacheLookup {
  T value{};
  uint64_t version = 0;  // the document's current version
  bool hit = false;
};

// When the store drops a document's entries from a cache.
struct CachePolicy {
  bool drop_on_close = true;
  // DocumentStore::DropResultCaches: the document was analysed again.
  bool drop_on_reanalysis = false;
  // DocumentStore::ClearProjectRoots: entries built against a project.
  bool drop_on_roots_cleared = false;
  // DocumentStore::PruneResultCaches keeps only the listed and the pending
  // documents.
  bool prune = false;
};

// What the store tells the caches; called outside the store's lock.
class DocumentCacheHooks {
 public:
  enum class Event { kClosed, kReanalysed };

  DocumentCacheHooks() = default;
  virtual ~DocumentCacheHooks() = default;
  DocumentCacheHooks(const DocumentCacheHooks&) = delete;
  DocumentCacheHooks& operator=(const DocumentCacheHooks&) = delete;

  virtual void OnDocument(const DocumentStore& store, Event event, std::string_view key) = 0;
  virtual void OnRootsCleared(const DocumentStore& store) = 0;
  // `keep` holds document keys.
  virtual void OnPrune(const DocumentStore& store, const std::unordered_set<std::string>& keep) = 0;
  virtual void OnStoreGone(uint64_t store_id) = 0;

  // The store's side: tells every registered cache.
  static void Document(const DocumentStore& store, Event event, std::string_view key);
  static void RootsCleared(const DocumentStore& store);
  static void Prune(const DocumentStore& store, const std::unordered_set<std::string>& keep);
  static void StoreGone(uint64_t store_id);

 protected:
  // The hooks hear every store of the process once registered; the final
  // class registers when built and unregisters before its members go, which
  // waits for a call in progress.
  void Register();
  void Unregister();
};

// The id a store's entries are filed under, and whether a key is pending
// there; defined with the store so this header needs only its declaration.
uint64_t CacheScopeOf(const DocumentStore& store);
bool CachePendingIn(const DocumentStore& store, const std::string& key);

// No sub-key: one entry per document.
using NoSubKey = std::monostate;

// Thread-safe: one lock per instance, never held while calling the store
// except for the pending check of a prune.
template <class T, class SubKey = NoSubKey>
class VersionedCache final : public DocumentCacheHooks {
 public:
  struct Entry {
    uint64_t version = 0;
    std::shared_ptr<const T> value;
    // The document's line count when stored, for stale reuse; 0 for none.
    int64_t line_count = 0;
  };

  explicit VersionedCache(CachePolicy policy = {}) : policy_(policy) { Register(); }
  ~VersionedCache() override { Unregister(); }

  // The entry under the key and sub-key, of whatever version.
  std::optional<Entry> Find(const DocumentStore& store, std::string_view key,
                            const SubKey& sub = {}) const {
    if (key.empty()) return std::nullopt;
    std::shared_lock lock(mu_);
    auto doc = entries_.find(DocKey{CacheScopeOf(store), std::string(key)});
    if (doc == entries_.end()) return std::nullopt;
    auto it = doc->second.find(sub);
    if (it == doc->second.end()) return std::nullopt;
    return it->second;
  }

  // The value stored for exactly this version; null otherwise.
  std::shared_ptr<const T> Get(const DocumentStore& store, std::string_view key, uint64_t version,
                               const SubKey& sub = {}) const {
    std::optional<Entry> entry = Find(store, key, sub);
    if (!entry || entry->version != version) return nullptr;
    return entry->value;
  }

  // Stores the entry unless one of a newer version is there (a late writer
  // never replaces its successor's result), or `replace(current)` says no.
  template <class Replace>
  bool PutIf(const DocumentStore& store, std::string_view key, Entry entry, const SubKey& sub,
             Replace replace) {
    if (key.empty()) return false;
    std::unique_lock lock(mu_);
    auto& doc = entries_[DocKey{CacheScopeOf(store), std::string(key)}];
    auto it = doc.find(sub);
    if (it != doc.end()) {
      if (it->second.version > entry.version || !replace(it->second)) return false;
      it->second = std::move(entry);
      return true;
    }
    doc.emplace(sub, std::move(entry));
    return true;
  }
  bool Put(const DocumentStore& store, std::string_view key, Entry entry, const SubKey& sub = {}) {
    return PutIf(store, key, std::move(entry), sub, [](const Entry&) { return true; });
  }

  // Drops the document's entries, every sub-key.
  void Drop(const DocumentStore& store, std::string_view key) {
    if (key.empty()) return;
    std::unique_lock lock(mu_);
    entries_.erase(DocKey{CacheScopeOf(store), std::string(key)});
  }

  // The documents with entries, over all stores.
  size_t DocumentCount() const {
    std::shared_lock lock(mu_);
    return entries_.size();
  }

  void OnDocument(const DocumentStore& store, Event event, std::string_view key) override {
    if ((event == Event::kClosed && policy_.drop_on_close) ||
        (event == Event::kReanalysed && policy_.drop_on_reanalysis)) {
      Drop(store, key);
    }
  }
  void OnRootsCleared(const DocumentStore& store) override {
    if (policy_.drop_on_roots_cleared) DropScope(CacheScopeOf(store));
  }
  void OnPrune(const DocumentStore& store, const std::unordered_set<std::string>& keep) override {
    if (!policy_.prune) return;
    const uint64_t scope = CacheScopeOf(store);
    std::unique_lock lock(mu_);
    for (auto it = entries_.lower_bound(DocKey{scope, {}});
         it != entries_.end() && it->first.first == scope;) {
      const std::string& key = it->first.second;
      if (keep.contains(key) || CachePendingIn(store, key)) {
        ++it;
      } else {
        it = entries_.erase(it);
      }
    }
  }
  void OnStoreGone(uint64_t store_id) override { DropScope(store_id); }

 private:
  using DocKey = std::pair<uint64_t, std::string>;

  void DropScope(uint64_t scope) {
    std::unique_lock lock(mu_);
    auto first = entries_.lower_bound(DocKey{scope, {}});
    auto last = entries_.lower_bound(DocKey{scope + 1, {}});
    entries_.erase(first, last);
  }

  const CachePolicy policy_;
  mutable std::shared_mutex mu_;
  std::map<DocKey, std::map<SubKey, Entry>> entries_;
};

}  // namespace phpq::lsp
