#include "types/intern.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/utf8.h"
#include "types/text_builder.h"

namespace phpq::types {

using base::DecodeRune;
using base::LowerRune;
namespace {

// Append-only storage for interned bytes; chunks are never freed. Chunks are
// left uninitialised: every byte handed out is copied in first.
class Arena {
 public:
  std::string_view Copy(std::string_view s) {
    if (s.size() > kChunk / 4) {
      big_.push_back(std::make_unique_for_overwrite<char[]>(s.size()));
      std::copy(s.begin(), s.end(), big_.back().get());
      return {big_.back().get(), s.size()};
    }
    if (left_ < s.size()) {
      chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunk));
      cur_ = chunks_.back().get();
      left_ = kChunk;
    }
    char* dst = cur_;
    std::copy(s.begin(), s.end(), dst);
    cur_ += s.size();
    left_ -= s.size();
    return {dst, s.size()};
  }

 private:
  static constexpr size_t kChunk = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::vector<std::unique_ptr<char[]>> big_;
  char* cur_ = nullptr;
  size_t left_ = 0;
};

constexpr size_t kShards = 32;

struct Shard {
  std::shared_mutex mu;
  Arena arena;
  // Keys and values both point into the arena.
  std::unordered_map<std::string_view, std::string_view> lower;
  std::unordered_set<std::string_view> interned;
};

// Leaked on purpose: interned views must outlive every static destructor.
std::array<Shard, kShards>& Shards() {
  static auto* shards = new std::array<Shard, kShards>();
  return *shards;
}

Shard& ShardFor(std::string_view s) { return Shards()[std::hash<std::string_view>{}(s) % kShards]; }

bool HasAsciiCapital(std::string_view s) {
  for (char c : s)
    if (c >= 'A' && c <= 'Z') return true;
  return false;
}

// The stored lower form of text, or a new entry made by make_value.
template <typename MakeValue>
std::string_view LookupOrStore(std::string_view text, MakeValue make_value) {
  Shard& shard = ShardFor(text);
  {
    std::shared_lock lock(shard.mu);
    auto it = shard.lower.find(text);
    if (it != shard.lower.end()) return it->second;
  }
  // Lower outside the lock; a racing store of the same text wins or loses
  // with an equal value.
  std::string value = make_value();
  std::unique_lock lock(shard.mu);
  auto it = shard.lower.find(text);
  if (it != shard.lower.end()) return it->second;
  const std::string_view key = shard.arena.Copy(text);
  const std::string_view stored = value == text ? key : shard.arena.Copy(value);
  shard.lower.emplace(key, stored);
  return stored;
}

template <typename Byte>
int CompareFoldImpl(const Byte* a, size_t a_size, std::string_view b, size_t a_start,
                    size_t b_start, size_t a_count, size_t b_count) {
  if (a_start > a_size) a_start = a_size;
  if (b_start > b.size()) b_start = b.size();
  a_count = std::min(a_count, a_size - a_start);
  b_count = std::min(b_count, b.size() - b_start);
  const std::string_view ra(reinterpret_cast<const char*>(a) + a_start, a_count);
  const std::string_view rb = b.substr(b_start, b_count);
  size_t i = 0, j = 0;
  while (i < ra.size() && j < rb.size()) {
    const unsigned char ca = static_cast<unsigned char>(ra[i]);
    const unsigned char cb = static_cast<unsigned char>(rb[j]);
    if (ca < 0x80 && cb < 0x80) {
      const unsigned char la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
      const unsigned char lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
      if (la != lb) return la < lb ? -1 : 1;
      ++i, ++j;
      continue;
    }
    size_t la, lb;
    const char32_t ra_cp = LowerRune(DecodeRune(ra.substr(i), &la));
    const char32_t rb_cp = LowerRune(DecodeRune(rb.substr(j), &lb));
    if (ra_cp != rb_cp) return ra_cp < rb_cp ? -1 : 1;
    i += la, j += lb;
  }
  if (i < ra.size()) return 1;
  if (j < rb.size()) return -1;
  return 0;
}

}  // namespace

std::string LowerText(std::string_view text) {
  // A builder of its own: the shared pool's lock, taken twice per call from
  // every indexing thread, cost more than the one allocation it saved.
  TextBuilder builder(text.size());
  builder.WriteLower(text);
  return std::move(builder.Str());
}

std::string_view InternLower(std::string_view text, bool keep_if_lower) {
  if (text.empty()) return {};
  if (HasAsciiCapital(text)) {
    return LookupOrStore(text, [&] { return LowerText(text); });
  }
  if (keep_if_lower) return text;
  return LookupOrStore(text, [&] { return std::string(text); });
}

std::string_view LowerView(std::string_view text, std::string& buf) {
  if (!HasAsciiCapital(text)) return text;
  // Lowered in place, so a caller's reused buffer keeps its room.
  buf.clear();
  buf.reserve(text.size());
  AppendLower(buf, text);
  return buf;
}

std::string_view InternBytes(std::string_view bytes) {
  if (bytes.empty()) return {};
  const size_t hash = std::hash<std::string_view>{}(bytes);
  // This thread's recent answers by hash: the same few names come again and
  // again, and a hit takes no lock shared with the other threads.
  thread_local std::array<std::string_view, 512> recent{};
  std::string_view& slot = recent[(hash / kShards) % recent.size()];
  if (slot == bytes) return slot;
  Shard& shard = Shards()[hash % kShards];
  {
    std::shared_lock lock(shard.mu);
    auto it = shard.interned.find(bytes);
    if (it != shard.interned.end()) return slot = *it;
  }
  std::unique_lock lock(shard.mu);
  auto it = shard.interned.find(bytes);
  if (it != shard.interned.end()) return slot = *it;
  const std::string_view stored = shard.arena.Copy(bytes);
  shard.interned.insert(stored);
  return slot = stored;
}

std::string_view InternBytes(std::span<const uint8_t> bytes) {
  return InternBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

size_t InternedCount() {
  size_t n = 0;
  for (Shard& shard : Shards()) {
    std::shared_lock lock(shard.mu);
    n += shard.lower.size() + shard.interned.size();
  }
  return n;
}

int CompareFold(std::string_view a, std::string_view b, size_t a_start, size_t b_start,
                size_t a_count, size_t b_count) {
  return CompareFoldImpl(a.data(), a.size(), b, a_start, b_start, a_count, b_count);
}

int CompareFoldBytes(std::span<const uint8_t> a, std::string_view b, size_t a_start, size_t b_start,
                     size_t a_count, size_t b_count) {
  return CompareFoldImpl(a.data(), a.size(), b, a_start, b_start, a_count, b_count);
}

}  // namespace phpq::types
