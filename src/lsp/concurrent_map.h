#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace phpq::lsp {

// A string-keyed map shared by many threads: each key lives in one of a few
// shards with a lock of its own, so readers of different keys rarely meet.
// Every operation takes one shard lock once and never calls out under it.
template <class V>
class ConcurrentMap {
 public:
  std::optional<V> Get(std::string_view key) const {
    const Shard& s = ShardOf(key);
    std::shared_lock lock(s.mu);
    auto it = s.map.find(key);
    if (it == s.map.end()) return std::nullopt;
    return it->second;
  }

  bool Contains(std::string_view key) const {
    const Shard& s = ShardOf(key);
    std::shared_lock lock(s.mu);
    return s.map.find(key) != s.map.end();
  }

  void Put(std::string_view key, V value) {
    Shard& s = ShardOf(key);
    std::unique_lock lock(s.mu);
    s.map.insert_or_assign(std::string(key), std::move(value));
  }

  // Stores the value and hands back the one it replaced.
  std::optional<V> Exchange(std::string_view key, V value) {
    Shard& s = ShardOf(key);
    std::unique_lock lock(s.mu);
    auto [it, inserted] = s.map.try_emplace(std::string(key), value);
    if (inserted) return std::nullopt;
    std::optional<V> old(std::move(it->second));
    it->second = std::move(value);
    return old;
  }

  // Stores the value unless the key has one; returns the value kept.
  V PutIfAbsent(std::string_view key, V value) {
    Shard& s = ShardOf(key);
    std::unique_lock lock(s.mu);
    return s.map.try_emplace(std::string(key), std::move(value)).first->second;
  }

  // Removes the entry and hands back its value.
  std::optional<V> Take(std::string_view key) {
    Shard& s = ShardOf(key);
    std::unique_lock lock(s.mu);
    auto it = s.map.find(key);
    if (it == s.map.end()) return std::nullopt;
    std::optional<V> value(std::move(it->second));
    s.map.erase(it);
    return value;
  }

  // Removes the entry only while it holds `expected`.
  bool EraseIf(std::string_view key, const V& expected) {
    Shard& s = ShardOf(key);
    std::unique_lock lock(s.mu);
    auto it = s.map.find(key);
    if (it == s.map.end() || !(it->second == expected)) return false;
    s.map.erase(it);
    return true;
  }

  void Erase(std::string_view key) { Take(key); }

  // The keys of every entry, shard by shard (a snapshot).
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const Shard& s : shards_) {
      std::shared_lock lock(s.mu);
      for (const auto& [key, value] : s.map) keys.push_back(key);
    }
    return keys;
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct Shard {
    mutable std::shared_mutex mu;
    std::unordered_map<std::string, V, Hash, std::equal_to<>> map;
  };
  static constexpr size_t kShards = 16;

  Shard& ShardOf(std::string_view key) { return shards_[Hash{}(key) % kShards]; }
  const Shard& ShardOf(std::string_view key) const { return shards_[Hash{}(key) % kShards]; }

  std::array<Shard, kShards> shards_;
};

}  // namespace phpq::lsp
