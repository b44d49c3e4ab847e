#include "infer/binding_name.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "infer/name_hash.h"
#include "types/intern.h"

namespace phpq::infer {
namespace {

// Texts by number, in chunks that never move, so a reader needs no lock:
// a number reaches another thread only after its entry was written.
constexpr uint32_t kChunkBits = 12;
constexpr uint32_t kChunkSize = uint32_t{1} << kChunkBits;
constexpr uint32_t kMaxChunks = uint32_t{1} << 14;  // 67 M names
constexpr size_t kShards = 16;

// One hash of a name serves the memo, the shard and its map.
using internal::NameHash;
struct NameHasher {
  size_t operator()(std::string_view text) const { return NameHash(text); }
};

struct Shard {
  std::mutex mu;
  std::unordered_map<std::string_view, uint32_t, NameHasher> ids;  // keys are interned
};

struct Table {
  std::array<std::atomic<std::string_view*>, kMaxChunks> chunks{};
  std::mutex chunks_mu;
  uint32_t next = 1;  // under chunks_mu
  std::array<Shard, kShards> shards;

  // A new number for text, already interned.
  uint32_t Add(std::string_view text) {
    std::lock_guard lock(chunks_mu);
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

}  // namespace

uint32_t BindingName::IdOf(std::string_view text) {
  if (text.empty()) return 0;
  // A few thousand names are met again and again, mostly as views of a
  // tree's text, each occurrence at an address of its own: the slot is
  // picked by content, so that a name met before on this thread takes no
  // lock. The kept views are interned, so they stay valid.
  struct Memo {
    std::string_view kept;
    uint32_t id = 0;
  };
  thread_local std::array<Memo, 1024> memo;
  const uint64_t hash = NameHash(text);
  Memo& m = memo[hash % memo.size()];
  if (m.kept == text) return m.id;
  Table& table = Names();
  Shard& shard = table.shards[(hash >> 10) % kShards];
  uint32_t id;
  std::string_view kept;
  {
    std::lock_guard lock(shard.mu);
    auto it = shard.ids.find(text);
    if (it != shard.ids.end()) {
      id = it->second;
      kept = it->first;
    } else {
      kept = types::InternBytes(text);
      id = table.Add(kept);
      shard.ids.emplace(kept, id);
    }
  }
  m = {kept, id};
  return id;
}

std::string_view BindingName::View() const {
  if (id_ == 0) return {};
  const std::string_view* entries =
      Names().chunks[id_ >> kChunkBits].load(std::memory_order_acquire);
  return entries[id_ & (kChunkSize - 1)];
}

}  // namespace phpq::infer
