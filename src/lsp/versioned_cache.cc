/*
 * Keeps the process-wide list of result caches and passes each document store event on to all of
 * them. Caches filter for themselves by policy and store id.
 */
#include "lsp/versioned_cache.h"

#include <algorithm>
#include <vector>

#include "lsp/document_store.h"

namespace phpq::lsp {
namespace {

// The caches of the process. Calls run under the shared lock, so a cache
// that unregisters waits for them; a hook never registers another.
struct Registry {
  std::shared_mutex mu;
  std::vector<DocumentCacheHooks*> hooks;
};

Registry& Hooks() {
  // Never deleted, so a cache with static storage can still unregister while the process exits.
  static auto* registry = new Registry();
  return *registry;
}

template <class Call>
void ForEach(Call call) {
  Registry& r = Hooks();
  // Sharing lets several stores notify at once, so hooks can run concurrently and must do their
  // own locking.
  std::shared_lock lock(r.mu);
  for (DocumentCacheHooks* hooks : r.hooks) call(*hooks);
}

}  // namespace

void DocumentCacheHooks::Register() {
  Registry& r = Hooks();
  std::unique_lock lock(r.mu);
  r.hooks.push_back(this);
}

void DocumentCacheHooks::Unregister() {
  Registry& r = Hooks();
  std::unique_lock lock(r.mu);
  // The exclusive lock is granted only after running notifications finish; from then on no hook
  // reaches this object.
  std::erase(r.hooks, this);
}

void DocumentCacheHooks::Document(const DocumentStore& store, Event event, std::string_view key) {
  // Caches refuse empty keys, so there is nothing to drop.
  if (key.empty()) return;
  ForEach([&](DocumentCacheHooks& h) { h.OnDocument(store, event, key); });
}

void DocumentCacheHooks::RootsCleared(const DocumentStore& store) {
  ForEach([&](DocumentCacheHooks& h) { h.OnRootsCleared(store); });
}

void DocumentCacheHooks::Prune(const DocumentStore& store,
                               const std::unordered_set<std::string>& keep) {
  ForEach([&](DocumentCacheHooks& h) { h.OnPrune(store, keep); });
}

void DocumentCacheHooks::StoreGone(uint64_t store_id) {
  ForEach([&](DocumentCacheHooks& h) { h.OnStoreGone(store_id); });
}

uint64_t CacheScopeOf(const DocumentStore& store) { return store.id(); }

bool CachePendingIn(const DocumentStore& store, const std::string& key) {
  return store.IsPendingKey(key);
}

}  // namespace phpq::lsp
