#include "containers/key_text.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace phpq::containers {
namespace {

uint64_t HashBytes(std::string_view s) { return std::hash<std::string_view>()(s); }

std::string_view Stored(const char* p) {
  uint32_t n;
  std::memcpy(&n, p - sizeof n, sizeof n);
  return {p, n};
}

// One shard: the texts in chunks that are never freed, each after its
// length, and an open-addressing table of their addresses with a few bits
// of each hash beside, so a probe rarely reads a text it does not want.
// Lookups take no lock: a lock word that every thread writes, even a
// reader's, costs each of them a cache miss, and most texts are looked up
// again and again. Inserts and growth take the mutex; a grown table is
// published whole and the old one is kept, as a reader may still probe it
// (it finds less there at worst, and then asks under the mutex).
class Shard {
 public:
  const char* Find(std::string_view text, uint64_t hash) const {
    const Table* table = table_.load(std::memory_order_acquire);
    return table == nullptr ? nullptr : table->Find(text, hash);
  }

  const char* Insert(std::string_view text, uint64_t hash) {
    std::lock_guard lock(mu_);
    Table* table = table_.load(std::memory_order_relaxed);
    if (table != nullptr) {
      if (const char* found = table->Find(text, hash)) return found;
    }
    if (table == nullptr || (count_ + 1) * 4 > table->size * 3) table = Grow(table);
    const char* stored = Copy(text);
    table->Place(stored, hash);
    ++count_;
    return stored;
  }

  size_t Count() const {
    std::lock_guard lock(mu_);
    return count_;
  }

 private:
  struct Table {
    explicit Table(size_t n)
        : size(n),
          texts(std::make_unique<std::atomic<const char*>[]>(n)),
          tags(std::make_unique<std::atomic<uint8_t>[]>(n)) {}

    // The tag is written before the text's address is published, so a
    // reader that sees the address sees the tag and the text.
    const char* Find(std::string_view text, uint64_t hash) const {
      const size_t mask = size - 1;
      const uint8_t tag = Tag(hash);
      for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const char* stored = texts[i].load(std::memory_order_acquire);
        if (stored == nullptr) return nullptr;
        if (tags[i].load(std::memory_order_relaxed) == tag && Stored(stored) == text) return stored;
      }
    }

    void Place(const char* stored, uint64_t hash) {
      const size_t mask = size - 1;
      size_t i = hash & mask;
      while (texts[i].load(std::memory_order_relaxed) != nullptr) i = (i + 1) & mask;
      tags[i].store(Tag(hash), std::memory_order_relaxed);
      texts[i].store(stored, std::memory_order_release);
    }

    const size_t size;
    const std::unique_ptr<std::atomic<const char*>[]> texts;  // null: empty slot
    const std::unique_ptr<std::atomic<uint8_t>[]> tags;
  };

  static uint8_t Tag(uint64_t hash) { return static_cast<uint8_t>(hash >> 56) | 1; }

  Table* Grow(const Table* old) {
    auto grown = std::make_unique<Table>(old == nullptr ? 1024 : old->size * 2);
    if (old != nullptr) {
      for (size_t i = 0; i < old->size; ++i) {
        if (const char* t = old->texts[i].load(std::memory_order_relaxed)) {
          grown->Place(t, HashBytes(Stored(t)));
        }
      }
    }
    Table* raw = grown.get();
    tables_.push_back(std::move(grown));
    table_.store(raw, std::memory_order_release);
    return raw;
  }

  // The length goes first, unaligned; the bytes follow it.
  const char* Copy(std::string_view text) {
    const uint32_t n = static_cast<uint32_t>(text.size());
    const size_t need = sizeof n + text.size();
    char* at;
    if (need > kChunk / 8) {
      big_.push_back(std::make_unique_for_overwrite<char[]>(need));
      at = big_.back().get();
    } else {
      if (left_ < need) {
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunk));
        cur_ = chunks_.back().get();
        left_ = kChunk;
      }
      at = cur_;
      cur_ += need;
      left_ -= need;
    }
    std::memcpy(at, &n, sizeof n);
    std::memcpy(at + sizeof n, text.data(), text.size());
    return at + sizeof n;
  }

  static constexpr size_t kChunk = 64 * 1024;
  mutable std::mutex mu_;
  std::atomic<Table*> table_{nullptr};
  // Every table made, the current one last.
  std::vector<std::unique_ptr<Table>> tables_;
  size_t count_ = 0;
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::vector<std::unique_ptr<char[]>> big_;
  char* cur_ = nullptr;
  size_t left_ = 0;
};

constexpr size_t kShards = 64;

std::array<Shard, kShards>& Shards() {
  // Leaked on purpose: keys are used until the process ends.
  static auto* shards = new std::array<Shard, kShards>();
  return *shards;
}

}  // namespace

const char* KeyText::Intern(std::string_view text) {
  if (text.empty()) return nullptr;
  const uint64_t hash = HashBytes(text);
  // This thread's recent keys by hash: a file's declarations name the same
  // few texts again and again, and a hit reads no lock word that the other
  // threads write.
  thread_local std::array<const char*, 1024> recent{};
  const char*& last = recent[(hash >> 20) % recent.size()];
  if (last != nullptr && Stored(last) == text) return last;
  // The shard from the high bits, the slot from the low ones.
  Shard& shard = Shards()[(hash >> 40) % kShards];
  if (const char* found = shard.Find(text, hash)) return last = found;
  return last = shard.Insert(text, hash);
}

size_t InternedKeyCount() {
  size_t n = 0;
  for (const Shard& shard : Shards()) n += shard.Count();
  return n;
}

}  // namespace phpq::containers
