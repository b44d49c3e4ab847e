#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "base/sched/signal.h"
#include "base/sha256.h"
#include "parsecache/lru_list.h"
#include "parsecache/parse_key.h"
#include "parsecache/parse_text.h"

namespace phpq::parsecache {
class ReusableParser;
}

namespace phpq::parsecache {

using base::Sha256;
using base::Sha256Of;
using base::Signal;
using ModTime = std::filesystem::file_time_type;

// A failed status query or read of a file that has no editor text, or a
// parse that failed (the cause is then empty).
struct CacheError {
  std::string Message;
  std::error_code Cause;

  bool NotFound() const { return Cause == std::errc::no_such_file_or_directory; }
};

// Turns a text into a result that owns its tree, tokens and text.
using ParseFn = std::function<ParsedFilePtr(std::shared_ptr<const std::string> text, int version,
                                            bool short_open_tag)>;

// The two parses the cache runs: `Fresh` for open files (and the fallback of
// SetTextAndParse), `Pooled` for the rest.
struct ParseFunctions {
  ParseFn Fresh;
  ParseFn Pooled;
};

// One shared parse per text and language level. Parses run outside the lock;
// when several threads ask for the same key at once, one parses and the
// others wait on the entry's signal. Bounded to kCapacity keys, but entries
// of open files are never evicted.
class ParseCache {
 public:
  static constexpr size_t kCapacity = 1024;

  // Parses with the one-shot parses (detached for open files, pooled for
  // the rest).
  ParseCache();
  // Parses with the given functions (tests give fakes).
  explicit ParseCache(ParseFunctions parse);

  void MarkOpen(const std::string& path);
  void MarkClosed(const std::string& path);
  bool IsOpen(const std::string& path) const;
  // A change of the flag drops everything, as Clear does.
  void SetShortOpenTag(bool flag);

  // Stores editor text; never parses.
  void SetText(const std::string& path, int version, std::string_view text);
  // SetText, then GetParse; when that fails, a fresh parse of `text` that is
  // not stored. Never fails.
  ParsedFilePtr SetTextAndParse(const std::string& path, int version, std::string_view text);

  std::expected<ParsedFilePtr, CacheError> GetParse(const std::string& path, int version);
  // As GetParse, but a disk file that must be parsed is parsed with
  // `disk_parse` whatever its open state.
  std::expected<ParsedFilePtr, CacheError> GetParseUsing(const std::string& path, int version,
                                                         const ParseFn& disk_parse);
  // GetParseUsing with the caller's parser. Only a detached parser's tree
  // outlives its next parse, so a parser that is not detached is not used
  // for what the cache stores (GetParse parses instead).
  std::expected<ParsedFilePtr, CacheError> GetParseWith(const std::string& path, int version,
                                                        ReusableParser& parser);
  // As GetParseUsing, but a disk file's parse and bytes are not stored (an
  // entry stored for the file's time is still used): for an index pass that
  // holds its trees itself, so the cache neither pins them nor makes the
  // pass's workers queue on its lock.
  std::expected<ParsedFilePtr, CacheError> ParseUnstored(const std::string& path, int version,
                                                         const ParseFn& disk_parse);

  // Never parses; waits for a parse in flight.
  std::optional<ParsedFilePtr> Peek(const std::string& path, int version);
  // The bytes last read from disk for the key, without a freshness check.
  std::shared_ptr<const std::string> CachedDiskText(const std::string& path, int version) const;

  void Invalidate(const std::string& path);
  void Clear();
  // Drops entries and disk texts of files that are not open; returns the
  // number of entries dropped.
  int PruneClosed();
  size_t Len() const;

 private:
  struct Entry {
    std::optional<ModTime> Mtime;             // set: disk-backed
    Sha256 Hash{};                            // disk-backed only
    std::shared_ptr<const std::string> Text;  // in-memory only
    ParsedFilePtr Result;
    bool Done = false;
    std::shared_ptr<Signal> Ready;  // while a parse is in flight
  };
  using EntryPtr = std::shared_ptr<Entry>;

  struct DiskText {
    ModTime Mtime;
    std::shared_ptr<const std::string> Bytes;
  };

  std::expected<ParsedFilePtr, CacheError> GetParseImpl(const std::string& path, int version,
                                                        const ParseFn* disk_parse);
  std::expected<ParsedFilePtr, CacheError> GetParseLoop(const std::string& path, int version,
                                                        const ParseFn* disk_parse);
  // Serves a key that has editor text; null when it has none.
  ParsedFilePtr ParseInMemory(const ParseKey& key);
  ParsedFilePtr RunParse(const ParseFn& fn, const ParseKey& key, const EntryPtr& mine,
                         const std::shared_ptr<Signal>& sig,
                         std::shared_ptr<const std::string> text, bool short_open_tag);
  bool IsOpenLocked(const std::string& path) const;
  void TouchLocked(const ParseKey& key);
  void DropLocked(std::unordered_map<ParseKey, EntryPtr, ParseKeyHash>::iterator it);
  void ClearLocked();

  ParseFunctions parse_;
  mutable std::shared_mutex mu_;
  std::unordered_map<ParseKey, EntryPtr, ParseKeyHash> entries_;
  LruList<ParseKey, std::monostate, ParseKeyHash> recency_{kCapacity};
  std::unordered_map<std::string, int> open_counts_;
  std::unordered_map<ParseKey, DiskText, ParseKeyHash> disk_texts_;
  bool short_open_tag_ = false;
};

}  // namespace phpq::parsecache
