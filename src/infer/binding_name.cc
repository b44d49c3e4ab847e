#include "infer/binding_name.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "containers/text_hash.h"
#include "infer/kept_scratch.h"
#include "infer/same_text.h"
#include "types/intern.h"

namespace phpq::infer {
namespace {

using containers::TextHash;

// Texts by number, in chunks that never move, so a reader needs no lock:
// a number reaches another thread only after its entry was written.
constexpr uint32_t kChunkBits = 12;
constexpr uint32_t kChunkSize = uint32_t{1} << kChunkBits;
constexpr uint32_t kMaxChunks = uint32_t{1} << 14;  // 67 M names
constexpr size_t kFirstIndexSlots = size_t{1} << 14;

// Numbers by text: open addressing over slots that hold the text's hash
// (high half) and its number (low half; 0 for a free slot). Readers search
// without a lock: a slot is written once, after its number's text. An
// index that grows is copied into one twice its size, and the old one is
// kept, as readers may still be in it; what it lacks they find under the
// lock.
struct Index {
  explicit Index(size_t n) : mask(n - 1), slots(new std::atomic<uint64_t>[n]) {
    for (size_t i = 0; i < n; ++i) slots[i].store(0, std::memory_order_relaxed);
  }
  const size_t mask;
  const std::unique_ptr<std::atomic<uint64_t>[]> slots;
};

struct Table {
  std::array<std::atomic<std::string_view*>, kMaxChunks> chunks{};
  std::atomic<Index*> index{nullptr};
  std::mutex mu;
  uint32_t next = 1;                         // under mu
  std::vector<std::unique_ptr<Index>> kept;  // every index made, under mu

  std::string_view TextOf(uint32_t id) const {
    return chunks[id >> kChunkBits].load(std::memory_order_acquire)[id & (kChunkSize - 1)];
  }

  // The number of text in ix; 0 when ix has none.
  uint32_t Find(const Index& ix, std::string_view text, uint64_t hash) const {
    const auto tag = static_cast<uint32_t>(hash >> 32);
    for (size_t i = hash & ix.mask;; i = (i + 1) & ix.mask) {
      const uint64_t slot = ix.slots[i].load(std::memory_order_acquire);
      const auto id = static_cast<uint32_t>(slot);
      if (id == 0) return 0;
      if (static_cast<uint32_t>(slot >> 32) == tag && SameText(TextOf(id), text)) return id;
    }
  }

  uint32_t FindOrAdd(std::string_view text, uint64_t hash) {
    if (const Index* ix = index.load(std::memory_order_acquire)) {
      if (const uint32_t id = Find(*ix, text, hash)) return id;
    }
    std::lock_guard lock(mu);
    Index* ix = index.load(std::memory_order_relaxed);
    if (ix == nullptr) ix = Publish(std::make_unique<Index>(kFirstIndexSlots));
    if (const uint32_t id = Find(*ix, text, hash)) return id;
    const uint32_t id = Add(types::InternBytes(text));
    if (2 * static_cast<size_t>(id) > ix->mask) {
      auto grown = std::make_unique<Index>(2 * (ix->mask + 1));
      for (size_t i = 0; i <= ix->mask; ++i) {
        const uint64_t slot = ix->slots[i].load(std::memory_order_relaxed);
        if (static_cast<uint32_t>(slot) != 0) Put(*grown, slot);
      }
      ix = Publish(std::move(grown));
    }
    Put(*ix, (hash >> 32) << 32 | id);
    return id;
  }

 private:
  // Under mu.
  Index* Publish(std::unique_ptr<Index> ix) {
    Index* raw = ix.get();
    kept.push_back(std::move(ix));
    index.store(raw, std::memory_order_release);
    return raw;
  }

  // Under mu: a slot of a number whose text is written.
  void Put(Index& ix, uint64_t slot) {
    const auto id = static_cast<uint32_t>(slot);
    const uint64_t hash = TextHash(TextOf(id));
    size_t i = hash & ix.mask;
    while (ix.slots[i].load(std::memory_order_relaxed) != 0) i = (i + 1) & ix.mask;
    ix.slots[i].store(slot, std::memory_order_release);
  }

  // Under mu: a new number for text, already interned.
  uint32_t Add(std::string_view text) {
    const uint32_t id = next;
    const uint32_t chunk = id >> kChunkBits;
    if (chunk >= kMaxChunks) {
      std::fputs("fatal: too many distinct variable names\n", stderr);
      std::abort();
    }
    std::string_view* entries = chunks[chunk].load(std::memory_order_relaxed);
    if (entries == nullptr) {
      entries = new std::string_view[kChunkSize];
      chunks[chunk].store(entries, std::memory_order_release);
    }
    entries[id & (kChunkSize - 1)] = text;
    ++next;
    return id;
  }
};

// Never destroyed: names outlive every graph, static ones included.
Table& Names() {
  static Table* table = new Table();
  return *table;
}

// A few thousand names are met again and again, mostly as views of a tree's
// text, each occurrence at an address of its own: a thread remembers the
// names it met in slots picked by content, so that a name met before is not
// searched for. The kept texts are interned, so they stay valid.
struct Memo {
  const char* data = nullptr;
  uint32_t size = 0;
  uint32_t id = 0;
};
constexpr size_t kMemoSlots = 4096;

// Made on a thread's first name (static thread-local storage is zeroed and
// resident in every thread the process starts, most of which make none),
// and freed with the rest of the kept scratch.
struct ThreadMemo {
  std::array<Memo, kMemoSlots> slots{};
};

}  // namespace

uint32_t BindingName::IdOf(std::string_view text) {
  if (text.empty()) return 0;
  const uint64_t hash = TextHash(text);
  // Longer names than a slot holds are searched each time.
  if (text.size() > UINT32_MAX) [[unlikely]]
    return Names().FindOrAdd(text, hash);
  const KeptScratch<ThreadMemo>::Lease memo = KeptScratch<ThreadMemo>::Take();
  Memo& m = memo->slots[hash % kMemoSlots];
  if (SameText(std::string_view(m.data, m.size), text)) return m.id;
  Table& table = Names();
  const uint32_t id = table.FindOrAdd(text, hash);
  const std::string_view kept = table.TextOf(id);
  m = {kept.data(), static_cast<uint32_t>(kept.size()), id};
  return id;
}

std::string_view BindingName::View() const {
  if (id_ == 0) return {};
  return Names().TextOf(id_);
}

}  // namespace phpq::infer
