/*
 * Holds the text of the open documents and the bookkeeping around each one. A path first goes
 * through DocumentKey or KeyOf, which turn another spelling of a file into the one it was opened
 * under, and the resulting key indexes the maps. Texts, language ids and timers sit in maps used
 * without mu_, while versions, marks, aliases and project roots share it. Resolving a path may
 * lock mu_ too, so methods find the key before they lock. Storing and closing both raise the
 * version, which lets running work notice that its input is out of date.
 */
#include "lsp/document_store.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <unordered_set>

#include "lsp/document_paths.h"

namespace phpq::lsp {
namespace {

// Only has to hand out distinct values, so relaxed ordering is enough: no other data is published
// through it.
std::atomic<uint64_t> next_store_id{1};

base::Result<std::string> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Copied at once, because building the message below may allocate and overwrite errno.
    const int err = errno;
    return base::Fail("reading " + path + ": " + std::strerror(err),
                      err == ENOENT ? base::ErrorKind::kNotFound : base::ErrorKind::kIo);
  }
  // In blocks: a character at a time made reading the text cost as much
  // as parsing it.
  std::string bytes;
  char block[1 << 16];
  for (;;) {
    in.read(block, sizeof block);
    // A short last block sets the stream's fail bit although bytes were delivered, so the loop
    // goes by gcount. A file of 70,000 bytes gives 65,536, then 4,464, then 0.
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    bytes.append(block, static_cast<size_t>(got));
  }
  // Reaching the end sets eofbit and failbit as well; bad() is what tells a read error from the
  // normal end.
  if (in.bad()) return base::Fail("reading " + path + ": read failed", base::ErrorKind::kIo);
  return bytes;
}

}  // namespace

DocumentStore::DocumentStore(base::Timers* timers)
    : id_(next_store_id.fetch_add(1, std::memory_order_relaxed)), timers_(timers) {}

std::string DocumentStore::DocumentKey(std::string_view path) const {
  if (path.empty()) return {};
  if (open_texts_.Contains(path)) return std::string(path);
  const std::string canonical = CanonicalPath(path);
  if (canonical.empty()) return {};
  std::string alias;
  {
    std::shared_lock lock(mu_);
    auto it = aliases_.find(canonical);
    if (it == aliases_.end()) return {};
    alias = it->second;
  }
  if (open_texts_.Contains(alias)) return alias;
  // The alias outlived its document; another task may have replaced it.
  std::unique_lock lock(mu_);
  if (auto it = aliases_.find(canonical); it != aliases_.end() && it->second == alias) {
    aliases_.erase(it);
  }
  return {};
}

std::string DocumentStore::KeyOf(std::string_view path) const {
  std::string key = DocumentKey(path);
  return key.empty() ? std::string(path) : key;
}

// Opening a file again under another spelling replaces the first text, since KeyOf returns the key
// already in use. The text goes in before the version rises, so whoever reads the new version and
// then the text cannot get the old text with it.
void DocumentStore::StoreOpenText(std::string_view path, std::string text) {
  if (path.empty()) return;
  const std::string key = KeyOf(path);
  open_texts_.Put(key, std::make_shared<const std::string>(std::move(text)));
  RecordAlias(key);
  BumpVersion(key);
}

Text DocumentStore::OpenText(std::string_view path) const {
  if (path.empty()) return nullptr;
  const std::string key = DocumentKey(path);
  if (key.empty()) return nullptr;
  return open_texts_.Get(key).value_or(nullptr);
}

std::vector<std::string> DocumentStore::OpenKeys() const {
  std::vector<std::string> keys = open_texts_.Keys();
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::optional<std::string> DocumentStore::OpenTextCopy(std::string_view path) const {
  Text text = OpenText(path);
  if (!text) return std::nullopt;
  return *text;
}

base::Result<Text> DocumentStore::ReadDocumentText(std::string_view path) const {
  if (path.empty()) return base::Fail("reading the document: no path", base::ErrorKind::kNotFound);
  if (Text text = OpenText(path)) return text;
  // Reads the path as given and does not store the result, so a closed document is read again on
  // each call.
  auto bytes = ReadFileBytes(std::string(path));
  if (!bytes) return base::Fail(bytes.error());
  return std::make_shared<const std::string>(std::move(*bytes));
}

// While the document is closed, the id is filed under the path as given. CloseDocument leaves this
// map alone; the id stays until ForgetLanguageId.
void DocumentStore::SetLanguageId(std::string_view path, std::string language_id) {
  if (path.empty()) return;
  language_ids_.Put(KeyOf(path), std::move(language_id));
}

std::string DocumentStore::LanguageIdOf(std::string_view path) const {
  if (path.empty()) return {};
  return language_ids_.Get(KeyOf(path)).value_or(std::string());
}

void DocumentStore::ForgetLanguageId(std::string_view path) {
  if (path.empty()) return;
  language_ids_.Erase(KeyOf(path));
}

// The key is resolved once, while text and alias still exist, and handed to each step. The timers
// stop before the state they work on goes, and the hooks run while the text can still be looked
// up. The version is raised, not erased: a document opened (1), closed (2) and opened again (3)
// does not reuse a number that older work may hold.
void DocumentStore::CloseDocument(std::string_view path) {
  if (path.empty()) return;
  const std::string key = KeyOf(path);
  StopChangeTimer(key);
  StopSaveTimer(key);
  ClearPending(key);
  ClearWaiting(key, 0);
  DropResultCaches(key);
  DocumentCacheHooks::Document(*this, DocumentCacheHooks::Event::kClosed, key);
  ForgetProjectRoot(key);
  open_texts_.Erase(key);
  RemoveAlias(key);
  BumpVersion(key);
}

// The caller must hold mu_, shared or exclusive. 0 stands for a key that was never bumped.
uint64_t DocumentStore::VersionLocked(const std::string& key) const {
  auto it = versions_.find(key);
  return it == versions_.end() ? 0 : it->second;
}

uint64_t DocumentStore::VersionOf(std::string_view path) const {
  if (path.empty()) return 0;
  const std::string key = KeyOf(path);
  // std::shared_mutex is not recursive and KeyOf may lock mu_ itself, so the key has to be ready
  // before this lock is taken.
  std::shared_lock lock(mu_);
  return VersionLocked(key);
}

// Expects a finished key and does not resolve spellings. A new entry starts at 0, so the first
// bump gives 1.
void DocumentStore::BumpVersion(std::string_view key) {
  if (key.empty()) return;
  std::unique_lock lock(mu_);
  ++versions_[std::string(key)];
}

void DocumentStore::RecordAlias(std::string_view key) {
  if (key.empty()) return;
  // Resolved before locking, because the first request for a path may go to the file system.
  const std::string canonical = CanonicalPath(key);
  if (canonical.empty()) return;
  std::unique_lock lock(mu_);
  aliases_[canonical] = std::string(key);
}

void DocumentStore::RemoveAlias(std::string_view key) {
  if (key.empty()) return;
  const std::string canonical = CanonicalPath(key);
  if (canonical.empty()) return;
  std::unique_lock lock(mu_);
  // The alias may by now name another spelling, which is then not this key's to remove.
  if (auto it = aliases_.find(canonical); it != aliases_.end() && it->second == key) {
    aliases_.erase(it);
  }
}

// Uses DocumentKey, not KeyOf: it is empty for a closed document, so a root that arrives after the
// close is dropped.
void DocumentStore::SetProjectRoot(std::string_view path, std::string root) {
  if (path.empty() || root.empty()) return;
  const std::string key = DocumentKey(path);
  if (key.empty()) return;
  std::unique_lock lock(mu_);
  project_roots_[key] = std::move(root);
}

std::string DocumentStore::ProjectRootOf(std::string_view path) const {
  if (path.empty()) return {};
  const std::string key = DocumentKey(path);
  if (key.empty()) return {};
  std::shared_lock lock(mu_);
  auto it = project_roots_.find(key);
  return it == project_roots_.end() ? std::string() : it->second;
}

void DocumentStore::ForgetProjectRoot(std::string_view path) {
  if (path.empty()) return;
  const std::string key = KeyOf(path);
  std::unique_lock lock(mu_);
  project_roots_.erase(key);
}

void DocumentStore::ClearProjectRoots() {
  {
    std::unique_lock lock(mu_);
    project_roots_.clear();
  }
  // Called with the lock released, since the hooks receive the store and may call methods that
  // lock mu_.
  DocumentCacheHooks::RootsCleared(*this);
}

// The returned version is what ClearPendingIf expects back. If work marked at 4 is followed by a
// new mark at 5, clearing with 4 leaves the mark in place. The comparison is with the mark, not
// with the document's current version.
uint64_t DocumentStore::MarkPending(std::string_view path) {
  if (path.empty()) return 0;
  const std::string key = KeyOf(path);
  std::unique_lock lock(mu_);
  const uint64_t version = VersionLocked(key);
  pending_[key] = version;
  return version;
}

void DocumentStore::ClearPendingIf(std::string_view path, uint64_t version) {
  if (path.empty()) return;
  const std::string key = KeyOf(path);
  std::unique_lock lock(mu_);
  if (auto it = pending_.find(key); it != pending_.end() && it->second == version) {
    pending_.erase(it);
  }
}

void DocumentStore::ClearPending(std::string_view path) {
  if (path.empty()) return;
  const std::string key = KeyOf(path);
  std::unique_lock lock(mu_);
  pending_.erase(key);
}

bool DocumentStore::IsPending(std::string_view path) const {
  if (path.empty()) return false;
  const std::string key = KeyOf(path);
  std::shared_lock lock(mu_);
  return PendingLocked(key);
}

bool DocumentStore::IsPendingKey(const std::string& key) const {
  std::shared_lock lock(mu_);
  return PendingLocked(key);
}

void DocumentStore::MarkWaiting(std::string_view path, uint64_t version) {
  if (path.empty()) return;
  const std::string key = KeyOf(path);
  std::unique_lock lock(mu_);
  // A document without a version is marked with 0, which ProjectHasWaitingDocument skips.
  waiting_[key] = version == 0 ? VersionLocked(key) : version;
}

void DocumentStore::ClearWaiting(std::string_view path, uint64_t version) {
  if (path.empty()) return;
  const std::string key = KeyOf(path);
  std::unique_lock lock(mu_);
  auto it = waiting_.find(key);
  if (it == waiting_.end()) return;
  if (version == 0 || it->second == version) waiting_.erase(it);
}

// A waiting document counts only if a root is recorded for it. Both roots are compared in
// canonical form, so two spellings of one directory match.
bool DocumentStore::ProjectHasWaitingDocument(std::string_view root) const {
  const std::string canonical = CanonicalPath(root);
  if (canonical.empty()) return false;
  // Canonical paths come from caches that take no store lock; collect the
  // roots first so none is asked for under ours.
  std::vector<std::string> roots;
  {
    std::shared_lock lock(mu_);
    for (const auto& [key, version] : waiting_) {
      if (version == 0) continue;
      if (auto it = project_roots_.find(key); it != project_roots_.end()) {
        roots.push_back(it->second);
      }
    }
  }
  return std::any_of(roots.begin(), roots.end(),
                     [&](const std::string& r) { return CanonicalPath(r) == canonical; });
}

DocumentStore::~DocumentStore() {
  if (timers_) {
    for (ConcurrentMap<base::Timers::Id>* map : {&change_timers_, &save_timers_}) {
      for (const std::string& key : map->Keys()) {
        // Waits, unlike StopTimer, because the members are destroyed right after this body and a
        // callback still running could use them.
        if (auto id = map->Take(key)) timers_->CancelAndWait(*id);
      }
    }
  }
  DocumentCacheHooks::StoreGone(id_);
}

void DocumentStore::StopTimer(ConcurrentMap<base::Timers::Id>& map, std::string_view path) {
  if (path.empty()) return;
  if (auto id = map.Take(KeyOf(path)); id && timers_) timers_->Cancel(*id);
}

void DocumentStore::SetTimer(ConcurrentMap<base::Timers::Id>& map, std::string_view path,
                             base::Timers::Id id) {
  if (path.empty()) return;
  // The exchange is one step, so two callers cannot both get the same old timer. The test against
  // id keeps a timer that is set twice from being cancelled.
  if (auto old = map.Exchange(KeyOf(path), id); old && timers_ && *old != id) {
    timers_->Cancel(*old);
  }
}

void DocumentStore::SetChangeTimer(std::string_view path, base::Timers::Id id) {
  SetTimer(change_timers_, path, id);
}
// True only if the entry still held id, so a timer that fired can tell whether a newer one has
// replaced it.
bool DocumentStore::ForgetChangeTimer(std::string_view path, base::Timers::Id id) {
  return !path.empty() && change_timers_.EraseIf(KeyOf(path), id);
}
void DocumentStore::StopChangeTimer(std::string_view path) { StopTimer(change_timers_, path); }
void DocumentStore::SetSaveTimer(std::string_view path, base::Timers::Id id) {
  SetTimer(save_timers_, path, id);
}
bool DocumentStore::ForgetSaveTimer(std::string_view path, base::Timers::Id id) {
  return !path.empty() && save_timers_.EraseIf(KeyOf(path), id);
}
void DocumentStore::StopSaveTimer(std::string_view path) { StopTimer(save_timers_, path); }

// ---- result caches

std::string DocumentStore::ResultKey(std::string_view uri) const {
  if (uri.empty()) return {};
  const std::string path = UriToPath(uri);
  std::string key = DocumentKey(path);
  return key.empty() ? path : key;
}

// Looks the key up directly, without aliases. The count is newlines plus one: "a\nb\n" gives 3 and
// an open, empty text gives 1.
int64_t DocumentStore::LineCount(std::string_view key) const {
  auto text = open_texts_.Get(key);
  if (!text || !*text) return 0;
  return static_cast<int64_t>(std::count((*text)->begin(), (*text)->end(), '\n')) + 1;
}

void DocumentStore::DropResultCaches(std::string_view path) {
  if (path.empty()) return;
  DocumentCacheHooks::Document(*this, DocumentCacheHooks::Event::kReanalysed, KeyOf(path));
}

void DocumentStore::PruneResultCaches(const std::vector<std::string>& paths) {
  std::unordered_set<std::string> keep;
  for (const std::string& path : paths) {
    if (!path.empty()) keep.insert(KeyOf(path));
  }
  DocumentCacheHooks::Prune(*this, keep);
}

}  // namespace phpq::lsp
