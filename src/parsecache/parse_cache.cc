/*
 * Shares parse results between threads, keyed by path and version. A lookup serves editor text
 * first, then the disk file, judged by modification time and after that by content hash. A thread
 * that must parse puts a signal on the entry under the lock, parses with the lock released, then
 * locks again and stores the result only if the map still holds that same entry; otherwise it
 * starts over. Replacing or dropping an entry with a parse in flight fires its signal, so waiters
 * wake and look again. Methods ending in Locked need mu_ held by the caller.
 */
#include "parsecache/parse_cache.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "parsecache/parse_source.h"
#include "parsecache/reusable_parser.h"

namespace phpq::parsecache {

namespace {

// Text is kept apart from Cause because a refused file type gets its own wording, not the message
// of the error code.
struct ReadError {
  std::error_code Cause;
  std::string Text;
};

// Reads a regular file whole. Anything else (a FIFO would block, a device
// may never end) is refused.
std::expected<std::string, ReadError> ReadWholeFile(const std::string& path) {
  auto fail = [](int err) {
    std::error_code ec(err, std::generic_category());
    return std::unexpected(ReadError{ec, ec.message()});
  };
  // Without O_NONBLOCK, opening a FIFO that has no writer would block here, before the type check
  // below is reached.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(errno);
  struct stat st;
  // Checking the descriptor rather than the path means the type tested belongs to the very file
  // that is read, even if the path is renamed meanwhile.
  if (::fstat(fd, &st) != 0) {
    // close() may overwrite errno, so it is saved first.
    int err = errno;
    ::close(fd);
    return fail(err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    std::error_code ec(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, std::generic_category());
    return std::unexpected(ReadError{ec, "not a regular file"});
  }
  std::string out;
  // The size is only a hint for the allocation. The loop reads until read() returns 0, so a file
  // that grows or reports size 0 is still read to its end.
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace

ParseCache::ParseCache() : ParseCache(OneShotParseFunctions()) {}

ParseCache::ParseCache(ParseFunctions parse) : parse_(std::move(parse)) {}

// Opens are counted per path: after two calls here and one MarkClosed the count is 1 and the file
// is still open.
void ParseCache::MarkOpen(const std::string& path) {
  std::unique_lock lock(mu_);
  ++open_counts_[path];
}

void ParseCache::MarkClosed(const std::string& path) {
  std::unique_lock lock(mu_);
  auto it = open_counts_.find(path);
  // A close without a matching open is ignored, so the count cannot go negative and swallow a
  // later open.
  if (it == open_counts_.end()) return;
  if (it->second > 0) --it->second;
  if (it->second <= 0) open_counts_.erase(it);
}

bool ParseCache::IsOpen(const std::string& path) const {
  std::shared_lock lock(mu_);
  return IsOpenLocked(path);
}

bool ParseCache::IsOpenLocked(const std::string& path) const {
  auto it = open_counts_.find(path);
  return it != open_counts_.end() && it->second > 0;
}

void ParseCache::SetShortOpenTag(bool flag) {
  std::unique_lock lock(mu_);
  if (flag == short_open_tag_) return;
  short_open_tag_ = flag;
  ClearLocked();
}

// Needs the exclusive lock. The signal fires before the erase because waiters hold only the
// signal; once awake they look the key up again and find it gone. The iterator is invalid
// afterwards.
void ParseCache::DropLocked(std::unordered_map<ParseKey, EntryPtr, ParseKeyHash>::iterator it) {
  if (it->second->Ready) it->second->Ready->Fire();
  entries_.erase(it);
}

// Parses still running are not stopped. Their entries are no longer in the map, so their results
// are discarded, which also keeps a tree parsed under an old short_open_tag_ out of the cache.
// Open counts are left alone.
void ParseCache::ClearLocked() {
  for (auto& [key, entry] : entries_) {
    if (entry->Ready) entry->Ready->Fire();
  }
  entries_.clear();
  recency_ = LruList<ParseKey, std::monostate, ParseKeyHash>(kCapacity);
  disk_texts_.clear();
}

// Needs the exclusive lock. Example: with 1024 keys tracked, a new key pushes out A. If A is open
// it returns to the front and B falls out; if B is closed, B's entry is dropped and the walk ends.
void ParseCache::TouchLocked(const ParseKey& key) {
  std::optional<ParseKey> out = recency_.Put(key);
  // A pushed-out key of an open file goes back to the front, which pushes the
  // next one out; the first closed one found is dropped. The walk is bounded,
  // and the key being touched is never dropped here, so when nearly every
  // tracked file is open some keys simply fall out of the list while their
  // entries stay.
  for (size_t i = 0; out && i < kCapacity; ++i) {
    if (*out == key) return;
    if (!IsOpenLocked(out->Path)) {
      // The key may have no entry left, since Invalidate erases entries without removing their
      // keys from recency_.
      if (auto it = entries_.find(*out); it != entries_.end()) DropLocked(it);
      return;
    }
    ParseKey back = std::move(*out);
    out = recency_.Put(back);
  }
}

// Must be called without mu_ held: the parse is slow, and the failure path takes the lock itself.
// The exception is rethrown after the entry has been released, and GetParseImpl turns it into a
// CacheError.
ParsedFilePtr ParseCache::RunParse(const ParseFn& fn, const ParseKey& key, const EntryPtr& mine,
                                   const std::shared_ptr<Signal>& sig,
                                   std::shared_ptr<const std::string> text, bool short_open_tag) {
  try {
    return fn(std::move(text), key.Version, short_open_tag);
  } catch (...) {
    // Waiters must not block on a signal that no one will fire: hand the
    // entry back unparsed so the next lookup parses again.
    std::unique_lock lock(mu_);
    if (mine->Ready == sig) {
      sig->Fire();
      mine->Ready.reset();
    }
    throw;
  }
}

void ParseCache::SetText(const std::string& path, int version, std::string_view text) {
  auto copy = std::make_shared<const std::string>(text);
  ParseKey key{path, version};
  // A done disk-backed entry is compared by hash; compute it before taking
  // the write lock.
  std::optional<Sha256> hash;
  {
    std::shared_lock lock(mu_);
    auto it = entries_.find(key);
    // emplace() only marks that a hash is wanted; the value is computed below, once the shared
    // lock is released.
    if (it != entries_.end() && it->second->Mtime && it->second->Done) hash.emplace();
  }
  if (hash) *hash = Sha256Of(*copy);

  std::unique_lock lock(mu_);
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    auto entry = std::make_shared<Entry>();
    entry->Text = std::move(copy);
    entries_.emplace(key, std::move(entry));
    TouchLocked(key);
    return;
  }
  Entry& old = *it->second;
  // Keeping the entry for unchanged text lets a finished result, or a parse in flight, stay valid.
  if (!old.Mtime && old.Text && *old.Text == *copy) {
    TouchLocked(key);
    return;
  }
  auto entry = std::make_shared<Entry>();
  entry->Text = copy;
  // A finished result is carried over when the text is the same, so opening an unmodified file in
  // an editor costs no new parse. The new entry has no Mtime and thus counts as editor text from
  // now on. The hash is computed here only if the disk parse finished after the check above.
  if (old.Done) {
    bool same =
        old.Mtime ? (hash ? *hash : Sha256Of(*copy)) == old.Hash : (old.Text && *old.Text == *copy);
    if (same) {
      entry->Result = old.Result;
      entry->Done = true;
    }
  }
  if (old.Ready) old.Ready->Fire();
  it->second = std::move(entry);
  TouchLocked(key);
}

ParsedFilePtr ParseCache::SetTextAndParse(const std::string& path, int version,
                                          std::string_view text) {
  SetText(path, version, text);
  // This can fail even though the text was just stored, for example when the parse throws.
  if (auto result = GetParse(path, version)) return *result;
  bool short_open_tag;
  {
    std::shared_lock lock(mu_);
    short_open_tag = short_open_tag_;
  }
  return parse_.Fresh(std::make_shared<const std::string>(text), version, short_open_tag);
}

// Looks first under the shared lock, so finished results can be read in parallel, and repeats the
// checks under the exclusive lock because another thread may have claimed or replaced the entry in
// between.
ParsedFilePtr ParseCache::ParseInMemory(const ParseKey& key) {
  for (;;) {
    std::shared_ptr<Signal> wait;
    {
      std::shared_lock lock(mu_);
      auto it = entries_.find(key);
      if (it == entries_.end() || it->second->Mtime) return nullptr;
      if (it->second->Done) return it->second->Result;
      wait = it->second->Ready;
    }
    if (wait) {
      // The wait must happen without mu_, since the parsing thread needs the exclusive lock to
      // publish its result.
      wait->Wait();
      continue;
    }

    EntryPtr mine;
    std::shared_ptr<Signal> sig;
    std::shared_ptr<const std::string> text;
    bool short_open_tag = false;
    {
      std::unique_lock lock(mu_);
      auto it = entries_.find(key);
      if (it == entries_.end() || it->second->Mtime) return nullptr;
      Entry& e = *it->second;
      if (e.Done) return e.Result;
      if (e.Ready) {
        wait = e.Ready;
      } else {
        sig = std::make_shared<Signal>();
        e.Ready = sig;
        mine = it->second;
        // Sharing ownership of the text keeps it alive if SetText replaces the entry during the
        // parse.
        text = e.Text;
        short_open_tag = short_open_tag_;
      }
    }
    if (wait) {
      wait->Wait();
      continue;
    }

    const ParseFn& fn = IsOpen(key.Path) ? parse_.Fresh : parse_.Pooled;
    ParsedFilePtr result = RunParse(fn, key, mine, sig, std::move(text), short_open_tag);

    std::unique_lock lock(mu_);
    auto it = entries_.find(key);
    // Comparing the entry pointer, not just the key, detects newer text: SetText installs a new
    // Entry, so a result for the old text fails this test and the loop parses again.
    if (it != entries_.end() && it->second == mine && !mine->Mtime && !mine->Done &&
        mine->Ready == sig) {
      mine->Result = result;
      mine->Done = true;
      sig->Fire();
      mine->Ready.reset();
      return result;
    }
    // The entry was replaced, dropped or evicted meanwhile: the result is
    // stale.
  }
}

std::expected<ParsedFilePtr, CacheError> ParseCache::GetParse(const std::string& path,
                                                              int version) {
  return GetParseImpl(path, version, nullptr);
}

std::expected<ParsedFilePtr, CacheError> ParseCache::GetParseUsing(const std::string& path,
                                                                   int version,
                                                                   const ParseFn& disk_parse) {
  return GetParseImpl(path, version, &disk_parse);
}

std::expected<ParsedFilePtr, CacheError> ParseCache::GetParseWith(const std::string& path,
                                                                  int version,
                                                                  ReusableParser& parser) {
  if (!parser.Detached()) return GetParse(path, version);
  // Capturing the parser by reference works because the function is used only during the
  // GetParseImpl call below.
  ParseFn own = [&parser](std::shared_ptr<const std::string> text, int v, bool short_open_tag) {
    return ParseToFile(parser, std::move(text), ParseOptions{v, short_open_tag});
  };
  return GetParseImpl(path, version, &own);
}

std::expected<ParsedFilePtr, CacheError> ParseCache::ParseUnstored(const std::string& path,
                                                                   int version,
                                                                   const ParseFn& disk_parse) {
  // An open file's parse is kept, as GetParseUsing keeps it.
  if (IsOpen(path)) return GetParseImpl(path, version, &disk_parse);
  try {
    ParseKey key{path, version};
    if (ParsedFilePtr r = ParseInMemory(key)) return r;
    std::error_code ec;
    ModTime mtime = std::filesystem::last_write_time(path, ec);
    if (ec) {
      return std::unexpected(
          CacheError{fmt::format("querying file status of {}: {}", path, ec.message()), ec});
    }
    bool short_open_tag = false;
    {
      std::shared_lock lock(mu_);
      auto it = entries_.find(key);
      if (it != entries_.end()) {
        const Entry& e = *it->second;
        // Only the time is compared here, with no hash fallback: a file whose time changed but
        // whose bytes did not is parsed again.
        if (e.Done && e.Mtime && *e.Mtime == mtime) return e.Result;
      }
      short_open_tag = short_open_tag_;
    }
    auto read = ReadWholeFile(path);
    if (!read) {
      return std::unexpected(CacheError{fmt::format("reading file {}: {}", path, read.error().Text),
                                        read.error().Cause});
    }
    // No entry is claimed, so two threads asking for the same file at once each parse it.
    return disk_parse(std::make_shared<const std::string>(std::move(*read)), version,
                      short_open_tag);
  } catch (const std::exception& e) {
    return std::unexpected(CacheError{fmt::format("parsing {}: {}", path, e.what()), {}});
  }
}

std::expected<ParsedFilePtr, CacheError> ParseCache::GetParseImpl(const std::string& path,
                                                                  int version,
                                                                  const ParseFn* disk_parse) {
  try {
    return GetParseLoop(path, version, disk_parse);
  } catch (const std::exception& e) {
    // A parse that failed (out of memory) has already handed its entry back.
    return std::unexpected(CacheError{fmt::format("parsing {}: {}", path, e.what()), {}});
  }
}

std::expected<ParsedFilePtr, CacheError> ParseCache::GetParseLoop(const std::string& path,
                                                                  int version,
                                                                  const ParseFn* disk_parse) {
  ParseKey key{path, version};
  for (;;) {
    if (ParsedFilePtr r = ParseInMemory(key)) return r;

    std::error_code ec;
    // The time is taken before the read. If a write moves it from T1 to T2 in between, the new
    // bytes are stored under T1; the next lookup sees T2, reads again, finds the same hash and
    // only updates the time.
    ModTime mtime = std::filesystem::last_write_time(path, ec);
    if (ec) {
      return std::unexpected(
          CacheError{fmt::format("querying file status of {}: {}", path, ec.message()), ec});
    }

    std::shared_ptr<Signal> wait;
    {
      std::shared_lock lock(mu_);
      auto it = entries_.find(key);
      if (it != entries_.end()) {
        const Entry& e = *it->second;
        if (e.Ready) {
          wait = e.Ready;
        } else if (e.Done && e.Mtime && *e.Mtime == mtime) {
          return e.Result;
        }
      }
    }
    if (wait) {
      wait->Wait();
      continue;
    }

    std::shared_ptr<const std::string> bytes;
    {
      std::shared_lock lock(mu_);
      auto it = disk_texts_.find(key);
      // Bytes kept from an earlier read are reused while the time matches; an empty text is not
      // reused and the file is read again.
      if (it != disk_texts_.end() && it->second.Bytes && !it->second.Bytes->empty() &&
          it->second.Mtime == mtime) {
        bytes = it->second.Bytes;
      }
    }
    if (!bytes) {
      auto read = ReadWholeFile(path);
      if (!read) {
        return std::unexpected(CacheError{
            fmt::format("reading file {}: {}", path, read.error().Text), read.error().Cause});
      }
      bytes = std::make_shared<const std::string>(std::move(*read));
      std::unique_lock lock(mu_);
      disk_texts_[key] = DiskText{mtime, bytes};
    }

    Sha256 hash = Sha256Of(*bytes);
    bool open = IsOpen(path);

    EntryPtr mine;
    std::shared_ptr<Signal> sig;
    bool short_open_tag = false;
    {
      std::unique_lock lock(mu_);
      auto it = entries_.find(key);
      if (it != entries_.end()) {
        Entry& e = *it->second;
        if (!e.Mtime) continue;  // editor text arrived; the in-memory step serves it
        if (e.Ready) {
          wait = e.Ready;
        } else if (e.Done && e.Hash == hash) {
          e.Mtime = mtime;  // touched, not changed
          return e.Result;
        }
      }
      if (!wait) {
        mine = std::make_shared<Entry>();
        mine->Mtime = mtime;
        mine->Hash = hash;
        sig = std::make_shared<Signal>();
        mine->Ready = sig;
        // An entry replaced here has no parse in flight, so there is no signal to fire. It was
        // either finished with other bytes or left unparsed by a failure.
        if (it != entries_.end()) {
          it->second = mine;
        } else {
          entries_.emplace(key, mine);
        }
        short_open_tag = short_open_tag_;
        TouchLocked(key);
      }
    }
    if (wait) {
      wait->Wait();
      continue;
    }

    // The caller's function takes precedence over the choice by open state.
    const ParseFn& fn = disk_parse ? *disk_parse : (open ? parse_.Fresh : parse_.Pooled);
    ParsedFilePtr result = RunParse(fn, key, mine, sig, bytes, short_open_tag);

    std::unique_lock lock(mu_);
    auto it = entries_.find(key);
    if (it != entries_.end() && it->second == mine && mine->Ready == sig && mine->Hash == hash &&
        mine->Mtime && *mine->Mtime == mtime) {
      mine->Result = result;
      mine->Done = true;
      sig->Fire();
      mine->Ready.reset();
      return result;
    }
  }
}

// Loops after each wait because the entry may by then be finished, replaced or gone. Editor text
// that nobody has parsed yet gives nullopt.
std::optional<ParsedFilePtr> ParseCache::Peek(const std::string& path, int version) {
  ParseKey key{path, version};
  for (;;) {
    std::shared_ptr<Signal> wait;
    {
      std::shared_lock lock(mu_);
      auto it = entries_.find(key);
      if (it == entries_.end()) return std::nullopt;
      const Entry& e = *it->second;
      if (e.Done) return e.Result;
      if (!e.Ready) return std::nullopt;
      wait = e.Ready;
    }
    wait->Wait();
  }
}

std::shared_ptr<const std::string> ParseCache::CachedDiskText(const std::string& path,
                                                              int version) const {
  {
    std::shared_lock lock(mu_);
    auto it = disk_texts_.find(ParseKey{path, version});
    if (it != disk_texts_.end() && it->second.Bytes) return it->second.Bytes;
  }
  // The pointer is non-null even for an unknown key, which therefore looks the same as an empty
  // file.
  return std::make_shared<const std::string>();
}

// Covers every version stored for the path. The open count is kept.
void ParseCache::Invalidate(const std::string& path) {
  std::unique_lock lock(mu_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->first.Path == path) {
      if (it->second->Ready) it->second->Ready->Fire();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(disk_texts_, [&](const auto& kv) { return kv.first.Path == path; });
}

void ParseCache::Clear() {
  std::unique_lock lock(mu_);
  ClearLocked();
}

int ParseCache::PruneClosed() {
  std::unique_lock lock(mu_);
  int dropped = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!IsOpenLocked(it->first.Path)) {
      if (it->second->Ready) it->second->Ready->Fire();
      it = entries_.erase(it);
      ++dropped;
    } else {
      ++it;
    }
  }
  // The list is rebuilt from the surviving entries in map order, so the earlier order of use is
  // lost. Keys beyond kCapacity fall out untracked while their entries stay.
  recency_ = LruList<ParseKey, std::monostate, ParseKeyHash>(kCapacity);
  for (const auto& [key, entry] : entries_) recency_.Put(key);
  std::erase_if(disk_texts_, [&](const auto& kv) { return !IsOpenLocked(kv.first.Path); });
  return dropped;
}

size_t ParseCache::Len() const {
  std::shared_lock lock(mu_);
  return entries_.size();
}

}  // namespace phpq::parsecache
