#include "containers/compact_text.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <unordered_set>

namespace phpq::containers {
namespace {

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// Sharded so that indexing threads rarely wait for one another. The nodes
// of an unordered_set never move, so the strings handed out stay put.
struct Shard {
  std::mutex mu;
  std::unordered_set<std::string, TextHash, std::equal_to<>> texts;
};
constexpr size_t kShards = 64;

std::array<Shard, kShards>& Shards() {
  // Leaked on purpose: texts are used until the process ends.
  static auto* shards = new std::array<Shard, kShards>();
  return *shards;
}

}  // namespace

namespace detail {
const std::string& EmptyString() {
  static const std::string* empty = new std::string();
  return *empty;
}
}  // namespace detail

const std::string& InternText(std::string_view text) {
  if (text.empty()) return detail::EmptyString();
  const size_t h = TextHash()(text);
  // This thread's recent texts by hash: a file's records repeat its path,
  // namespace and type texts, and a hit takes no lock the other indexing
  // threads wait on.
  thread_local std::array<const std::string*, 1024> recent{};
  const std::string*& last = recent[(h / kShards) % recent.size()];
  if (last != nullptr && *last == text) return *last;
  Shard& shard = Shards()[h % kShards];
  std::lock_guard lock(shard.mu);
  auto it = shard.texts.find(text);
  if (it == shard.texts.end()) it = shard.texts.emplace(text).first;
  last = &*it;
  return *it;
}

size_t InternedTextCount() {
  size_t n = 0;
  for (Shard& shard : Shards()) {
    std::lock_guard lock(shard.mu);
    n += shard.texts.size();
  }
  return n;
}

}  // namespace phpq::containers
