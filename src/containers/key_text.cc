#include "containers/key_text.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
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
class Shard {
 public:
  const char* Find(std::string_view text, uint64_t hash) const {
    std::shared_lock lock(mu_);
    return FindLocked(text, hash);
  }

  const char* Insert(std::string_view text, uint64_t hash) {
    std::unique_lock lock(mu_);
    if (const char* found = FindLocked(text, hash)) return found;
    if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
    const char* stored = Copy(text);
    Place(stored, hash);
    ++count_;
    return stored;
  }

  size_t Count() const {
    std::shared_lock lock(mu_);
    return count_;
  }

 private:
  struct Slot {
    const char* text = nullptr;
  };

  static uint8_t Tag(uint64_t hash) { return static_cast<uint8_t>(hash >> 56) | 1; }

  const char* FindLocked(std::string_view text, uint64_t hash) const {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    const uint8_t tag = Tag(hash);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      if (tags_[i] == 0) return nullptr;
      if (tags_[i] == tag && Stored(slots_[i].text) == text) return slots_[i].text;
    }
  }

  void Place(const char* stored, uint64_t hash) {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (tags_[i] != 0) i = (i + 1) & mask;
    slots_[i].text = stored;
    tags_[i] = Tag(hash);
  }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    tags_.assign(slots_.size(), 0);
    for (const Slot& s : old) {
      if (s.text != nullptr) Place(s.text, HashBytes(Stored(s.text)));
    }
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
  mutable std::shared_mutex mu_;
  std::vector<Slot> slots_;
  std::vector<uint8_t> tags_;  // 0: empty slot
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
