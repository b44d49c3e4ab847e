#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace phpq::parsecache {

// Tracks keys in order of last use and says which key falls out of a full
// list. It keeps no data of its own: the owner drops what is pushed out. Not
// synchronised; the owner calls it under its own lock.
template <typename K, typename V = std::monostate, typename Hash = std::hash<K>>
class LruList {
 public:
  struct LruNode {
    K Key;
    V Value;
  };

  explicit LruList(size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {
    index_.reserve(capacity_);
  }

  // Moves a present key to the front and pushes nothing out. A new key goes
  // to the front; when the list was full, the least recently used key is
  // removed first and returned.
  std::optional<K> Put(const K& key) {
    if (auto it = index_.find(key); it != index_.end()) {
      order_.splice(order_.begin(), order_, it->second);
      return std::nullopt;
    }
    std::optional<K> out;
    if (order_.size() >= capacity_) out = PopBack();
    order_.push_front(LruNode{key, V{}});
    index_.emplace(key, order_.begin());
    return out;
  }

  // Sets the capacity (at least 1) and returns the keys that no longer fit,
  // least recently used first.
  std::vector<K> SetCapacity(size_t n) {
    capacity_ = n < 1 ? 1 : n;
    std::vector<K> out;
    while (order_.size() > capacity_) out.push_back(PopBack());
    return out;
  }

  bool Remove(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    order_.erase(it->second);
    index_.erase(it);
    return true;
  }

  bool Contains(const K& key) const { return index_.contains(key); }

  // Most recently used first.
  std::vector<K> Keys() const {
    std::vector<K> keys;
    keys.reserve(order_.size());
    for (const LruNode& n : order_) keys.push_back(n.Key);
    return keys;
  }

  size_t Len() const { return order_.size(); }
  size_t Capacity() const { return capacity_; }

 private:
  K PopBack() {
    K key = std::move(order_.back().Key);
    index_.erase(key);
    order_.pop_back();
    return key;
  }

  size_t capacity_;
  std::list<LruNode> order_;
  std::unordered_map<K, typename std::list<LruNode>::iterator, Hash> index_;
};

}  // namespace phpq::parsecache
