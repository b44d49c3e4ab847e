#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "containers/text_hash.h"

namespace phpq::containers {

// A process-wide set of entries, each found by its text, whose addresses
// never change. Traits names the Entry, the per-shard Store that owns the
// entries, and `static std::string_view Key(const Entry&)`. A shard's first
// table has kFirstSlots slots (a power of two); each growth makes a table
// 2^kGrowthShift times as large.
//
// Lookups take no lock: a lock word that every thread writes, even a
// reader's, costs each of them a cache miss, and most texts are looked up
// again and again. Inserts and growth take the shard's mutex; a grown table
// is published whole and the old one is kept, as a reader may still probe it
// (it finds less there at worst, and then asks under the mutex).
template <typename Traits, size_t kShards, size_t kFirstSlots = 1024, int kGrowthShift = 1>
class InternTable {
 public:
  using Entry = typename Traits::Entry;
  using Store = typename Traits::Store;

  // The entry for text, or null; hash is TextHash(text).
  const Entry* Find(std::string_view text, uint64_t hash) const {
    return ShardFor(hash).Find(text, hash);
  }

  // The entry for text; when there is none, make(store) adds one to the
  // shard's store under its mutex and returns it.
  template <typename Make>
  const Entry* Insert(std::string_view text, uint64_t hash, Make&& make) {
    return ShardFor(hash).Insert(text, hash, make);
  }

  template <typename Make>
  const Entry* FindOrInsert(std::string_view text, uint64_t hash, Make&& make) {
    Shard& shard = ShardFor(hash);
    if (const Entry* found = shard.Find(text, hash)) return found;
    return shard.Insert(text, hash, make);
  }

  size_t Count() const {
    size_t n = 0;
    for (const Shard& shard : shards_) n += shard.Count();
    return n;
  }

 private:
  // An open-addressing table of entry addresses, each with 16 bits of its
  // hash in the top of its word (user-space addresses fit in 48 bits), so
  // a probe reads one word and rarely a text it does not want.
  struct Table {
    explicit Table(size_t n) : size(n), slots(std::make_unique<std::atomic<uint64_t>[]>(n)) {}

    // A reader that sees a slot's word sees the entry it names.
    const Entry* Find(std::string_view text, uint64_t hash) const {
      const size_t mask = size - 1;
      const uint64_t tag = Tag(hash);
      for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint64_t word = slots[i].load(std::memory_order_acquire);
        if (word == 0) return nullptr;
        if ((word & kTagMask) != tag) continue;
        const Entry* e = reinterpret_cast<const Entry*>(word & ~kTagMask);
        if (Traits::Key(*e) == text) return e;
      }
    }

    void Place(const Entry* e, uint64_t hash) {
      const auto address = reinterpret_cast<uintptr_t>(e);
      if ((address & kTagMask) != 0) {
        // Plain stdio: the types module, below containers, uses this table.
        std::fputs("fatal: an interned entry's address does not fit in 48 bits\n", stderr);
        std::abort();
      }
      const size_t mask = size - 1;
      size_t i = hash & mask;
      while (slots[i].load(std::memory_order_relaxed) != 0) i = (i + 1) & mask;
      slots[i].store(Tag(hash) | address, std::memory_order_release);
    }

    const Entry* At(size_t i) const {
      return reinterpret_cast<const Entry*>(slots[i].load(std::memory_order_relaxed) & ~kTagMask);
    }

    const size_t size;
    const std::unique_ptr<std::atomic<uint64_t>[]> slots;  // 0: empty
  };

  static constexpr uint64_t kTagMask = uint64_t{0xffff} << 48;
  static_assert(sizeof(uintptr_t) == sizeof(uint64_t));
  static uint64_t Tag(uint64_t hash) { return hash & kTagMask; }
  static constexpr size_t kLine = 64;  // bytes of a cache line

  class Shard {
   public:
    const Entry* Find(std::string_view text, uint64_t hash) const {
      const Table* table = table_.load(std::memory_order_acquire);
      return table == nullptr ? nullptr : table->Find(text, hash);
    }

    template <typename Make>
    const Entry* Insert(std::string_view text, uint64_t hash, Make& make) {
      std::lock_guard lock(mu_);
      Table* table = table_.load(std::memory_order_relaxed);
      if (table != nullptr) {
        if (const Entry* found = table->Find(text, hash)) return found;
      }
      if (table == nullptr || (count_ + 1) * 4 > table->size * 3) table = Grow(table);
      const Entry* added = make(store_);
      table->Place(added, hash);
      ++count_;
      return added;
    }

    size_t Count() const {
      std::lock_guard lock(mu_);
      return count_;
    }

   private:
    Table* Grow(const Table* old) {
      static_assert((kFirstSlots & (kFirstSlots - 1)) == 0 && kGrowthShift >= 1);
      auto grown =
          std::make_unique<Table>(old == nullptr ? kFirstSlots : old->size << kGrowthShift);
      if (old != nullptr) {
        for (size_t i = 0; i < old->size; ++i) {
          if (const Entry* e = old->At(i)) grown->Place(e, TextHash(Traits::Key(*e)));
        }
      }
      Table* raw = grown.get();
      tables_.push_back(std::move(grown));
      table_.store(raw, std::memory_order_release);
      return raw;
    }

    // What every lookup reads, on a cache line of its own: the inserts of
    // other threads write the lock word and the store, which would take the
    // line from each reader.
    alignas(kLine) std::atomic<Table*> table_{nullptr};
    alignas(kLine) mutable std::mutex mu_;
    // Every table made, the current one last.
    std::vector<std::unique_ptr<Table>> tables_;
    size_t count_ = 0;
    Store store_;
  };

  // The shard from the high bits, the slot from the low ones.
  Shard& ShardFor(uint64_t hash) { return shards_[(hash >> 40) % kShards]; }
  const Shard& ShardFor(uint64_t hash) const { return shards_[(hash >> 40) % kShards]; }

  std::array<Shard, kShards> shards_;
};

// A thread's recent entries of a table, by their hash: one word each, the
// entry's address under 16 bits of the hash, so a slot that holds another
// entry is passed over without reading it. Every thread has one of each for
// its life, so a word is all a slot takes.
template <typename Entry, size_t kSize>
class RecentEntries {
 public:
  // The entry last put under a hash like this one, or null; the caller
  // compares its text.
  const Entry* Get(uint64_t hash) const {
    const uint64_t word = words_[Index(hash)];
    if ((word & kTagMask) != (hash & kTagMask)) return nullptr;
    return reinterpret_cast<const Entry*>(word & ~kTagMask);
  }
  // e must be an entry of an InternTable: its address fits below the tag.
  void Put(uint64_t hash, const Entry* e) {
    words_[Index(hash)] = (hash & kTagMask) | reinterpret_cast<uintptr_t>(e);
  }

 private:
  static constexpr uint64_t kTagMask = uint64_t{0xffff} << 48;
  static size_t Index(uint64_t hash) { return (hash >> 20) % kSize; }
  std::array<uint64_t, kSize> words_{};
};

// Append-only bytes in chunks of kChunk bytes that are never freed, left
// uninitialised: every byte handed out is copied in first. A chunk starts
// on an allocation boundary, so a table whose blocks are all whole words
// long gets word-aligned blocks.
template <size_t kChunk>
class BasicTextArena {
 public:
  char* Allocate(size_t n) {
    if (n > kChunk / 8) {
      big_.push_back(std::make_unique_for_overwrite<char[]>(n));
      return big_.back().get();
    }
    if (left_ < n) {
      chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunk));
      cur_ = chunks_.back().get();
      left_ = kChunk;
    }
    char* at = cur_;
    cur_ += n;
    left_ -= n;
    return at;
  }

  std::string_view Copy(std::string_view s) {
    char* at = Allocate(s.size());
    std::memcpy(at, s.data(), s.size());
    return {at, s.size()};
  }

 private:
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::vector<std::unique_ptr<char[]>> big_;
  char* cur_ = nullptr;
  size_t left_ = 0;
};

using TextArena = BasicTextArena<64 * 1024>;

// Texts stored as their length (four bytes, unaligned) and their bytes in a
// TextArena, an entry being the first byte: InternTable traits for texts
// that need no record of their own.
struct PrefixedTexts {
  using Entry = char;
  using Store = TextArena;
  static std::string_view Key(const char& first) {
    uint32_t n;
    std::memcpy(&n, &first - sizeof n, sizeof n);
    return {&first, n};
  }
  static const char* Add(TextArena& arena, std::string_view text) {
    const auto n = static_cast<uint32_t>(text.size());
    char* at = arena.Allocate(sizeof n + text.size());
    std::memcpy(at, &n, sizeof n);
    std::memcpy(at + sizeof n, text.data(), text.size());
    return at + sizeof n;
  }
};

}  // namespace phpq::containers
