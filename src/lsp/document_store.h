#pragma once

// The server's copy of every open document, keyed by the path its open
// notification named, with a change counter, marks for deferred analysis
// and the debounce timers. The features keep their results in caches of
// their own (lsp/versioned_cache.h); the store tells them when a document
// closes or is analysed again.

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/sched/timers.h"
#include "lsp/concurrent_map.h"
#include "lsp/versioned_cache.h"

namespace phpq::lsp {

// A document text; replaced whole, never changed once stored.
using Text = std::shared_ptr<const std::string>;

class DocumentStore {
 public:
  // `timers` runs the debounce timers the store stops; may be null.
  explicit DocumentStore(base::Timers* timers = nullptr);
  // Cancels the debounce timers still set (the timers may outlive the
  // store) and drops the store's entries from the caches.
  ~DocumentStore();
  // Unique in the process: the caches file the store's entries under it.
  uint64_t id() const { return id_; }
  // Where the debounce timers of the store's documents run; may be null.
  base::Timers* timers() const { return timers_; }
  DocumentStore(const DocumentStore&) = delete;
  DocumentStore& operator=(const DocumentStore&) = delete;

  // The key the file is open under (the path itself, or the open spelling
  // of the same canonical file), or empty. A stale alias is dropped.
  std::string DocumentKey(std::string_view path) const;
  // Stores the text under the path's key, records the alias, bumps the
  // version.
  void StoreOpenText(std::string_view path, std::string text);
  // The stored text (null while closed); an open, emptied document gives an
  // empty text, never null.
  Text OpenText(std::string_view path) const;
  std::optional<std::string> OpenTextCopy(std::string_view path) const;
  // The keys of the open documents, in byte order.
  std::vector<std::string> OpenKeys() const;
  // The open text, else the file's bytes (with the read error).
  base::Result<Text> ReadDocumentText(std::string_view path) const;

  void SetLanguageId(std::string_view path, std::string language_id);
  std::string LanguageIdOf(std::string_view path) const;
  void ForgetLanguageId(std::string_view path);

  // Stops the timers, clears the marks, drops the caches, root, text and
  // alias, then bumps the version so running work sees the change.
  void CloseDocument(std::string_view path);

  uint64_t VersionOf(std::string_view path) const;
  void BumpVersion(std::string_view key);
  void RecordAlias(std::string_view key);
  void RemoveAlias(std::string_view key);

  void SetProjectRoot(std::string_view path, std::string root);
  std::string ProjectRootOf(std::string_view path) const;
  void ForgetProjectRoot(std::string_view path);
  void ClearProjectRoots();

  uint64_t MarkPending(std::string_view path);
  void ClearPendingIf(std::string_view path, uint64_t version);
  void ClearPending(std::string_view path);
  bool IsPending(std::string_view path) const;
  // By the document's key, without resolving aliases.
  bool IsPendingKey(const std::string& key) const;
  // Version 0: the current version (mark) or any (clear).
  void MarkWaiting(std::string_view path, uint64_t version);
  void ClearWaiting(std::string_view path, uint64_t version);
  bool ProjectHasWaitingDocument(std::string_view root) const;

  // The debounce timer of a document's change or save; setting one stops
  // the one before. Forget removes the entry only while it holds `id`, so a
  // timer that fired late never removes its successor.
  void SetChangeTimer(std::string_view path, base::Timers::Id id);
  bool ForgetChangeTimer(std::string_view path, base::Timers::Id id);
  void StopChangeTimer(std::string_view path);
  void SetSaveTimer(std::string_view path, base::Timers::Id id);
  bool ForgetSaveTimer(std::string_view path, base::Timers::Id id);
  void StopSaveTimer(std::string_view path);

  // The key the results of a URI are cached under: the open document's
  // key, else the URI's path.
  std::string ResultKey(std::string_view uri) const;
  // The stored text's line count; 0 while closed.
  int64_t LineCount(std::string_view key) const;

  // The document was analysed again: the caches that hold its analysis drop
  // it.
  void DropResultCaches(std::string_view path);
  // The caches that prune keep only these documents and pending ones.
  void PruneResultCaches(const std::vector<std::string>& paths);

 private:
  using Map = std::unordered_map<std::string, uint64_t>;

  // DocumentKey of the path, else the path.
  std::string KeyOf(std::string_view path) const;
  uint64_t VersionLocked(const std::string& key) const;
  bool PendingLocked(const std::string& key) const { return pending_.contains(key); }
  void StopTimer(ConcurrentMap<base::Timers::Id>& map, std::string_view path);
  void SetTimer(ConcurrentMap<base::Timers::Id>& map, std::string_view path, base::Timers::Id id);

  const uint64_t id_;
  base::Timers* const timers_;
  ConcurrentMap<Text> open_texts_;
  ConcurrentMap<std::string> language_ids_;
  ConcurrentMap<base::Timers::Id> change_timers_;
  ConcurrentMap<base::Timers::Id> save_timers_;

  // DocumentLock: the plain maps below; never held while calling another
  // operation of the store.
  mutable std::shared_mutex mu_;
  Map versions_;
  Map pending_;
  Map waiting_;
  // DocumentKey drops stale aliases on its way.
  mutable std::unordered_map<std::string, std::string> aliases_;
  std::unordered_map<std::string, std::string> project_roots_;
};

}  // namespace phpq::lsp
