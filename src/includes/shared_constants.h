#pragma once

#include <atomic>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace phpq::includes {

using ConstantMap = std::map<std::string, std::string>;

// Constants as a value whose copies share one map until one of them is
// written, which then gets a map of its own. The entry constants of a
// record repeat: most targets of a file are included with the constants
// of the one before, and a rebuilt record keeps most of its base's. Reads
// as a const ConstantMap (and converts to one).
class SharedConstants {
 public:
  using value_type = ConstantMap::value_type;
  using size_type = ConstantMap::size_type;
  using key_type = ConstantMap::key_type;
  using mapped_type = ConstantMap::mapped_type;
  using const_iterator = ConstantMap::const_iterator;
  using iterator = ConstantMap::const_iterator;

  SharedConstants() = default;
  SharedConstants(const ConstantMap& c)
      : SharedConstants(ConstantMap(c)) {}  // NOLINT: reads as one
  SharedConstants(ConstantMap&& c) {        // NOLINT
    if (!c.empty()) node_ = new Node{{1}, std::move(c)};
  }
  SharedConstants(std::initializer_list<value_type> items) : SharedConstants(ConstantMap(items)) {}
  SharedConstants(const SharedConstants& other) : node_(other.node_) {
    if (node_ != nullptr) node_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedConstants(SharedConstants&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  SharedConstants& operator=(const SharedConstants& other) {
    SharedConstants copy(other);
    std::swap(node_, copy.node_);
    return *this;
  }
  SharedConstants& operator=(SharedConstants&& other) noexcept {
    std::swap(node_, other.node_);
    return *this;
  }
  ~SharedConstants() { Release(); }

  const ConstantMap& get() const { return node_ != nullptr ? node_->map : Empty(); }
  operator const ConstantMap&() const { return get(); }  // NOLINT
  // The map to write, copied first when another value shares it.
  ConstantMap& mut() {
    if (node_ == nullptr) {
      node_ = new Node{{1}, {}};
    } else if (node_->refs.load(std::memory_order_acquire) != 1) {
      Node* own = new Node{{1}, node_->map};
      Release();
      node_ = own;
    }
    return node_->map;
  }

  bool empty() const { return node_ == nullptr || node_->map.empty(); }
  size_type size() const { return node_ != nullptr ? node_->map.size() : 0; }
  const_iterator begin() const { return get().begin(); }
  const_iterator end() const { return get().end(); }
  const_iterator find(const std::string& key) const { return get().find(key); }
  bool contains(const std::string& key) const { return get().contains(key); }
  size_type count(const std::string& key) const { return get().count(key); }
  const std::string& at(const std::string& key) const { return get().at(key); }
  template <class K, class V>
  auto insert_or_assign(K&& key, V&& value) {
    return mut().insert_or_assign(std::forward<K>(key), std::forward<V>(value));
  }
  void clear() { Release(); }

  // Whether both are one map (or both empty without one).
  bool SameMap(const SharedConstants& o) const { return node_ == o.node_; }
  // Whether no other value shares the map, so that mut() copies nothing.
  bool Unshared() const {
    return node_ == nullptr || node_->refs.load(std::memory_order_acquire) == 1;
  }

  // Equal maps; those of one map without comparing.
  friend bool operator==(const SharedConstants& a, const SharedConstants& b) {
    return a.node_ == b.node_ || a.get() == b.get();
  }
  friend bool operator==(const SharedConstants& a, const ConstantMap& b) { return a.get() == b; }

 private:
  struct Node {
    std::atomic<int> refs;
    ConstantMap map;
  };

  void Release() {
    Node* node = std::exchange(node_, nullptr);
    // The last owner's reads and writes come before the map goes.
    if (node != nullptr && node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete node;
  }

  static const ConstantMap& Empty() {
    static const ConstantMap empty;
    return empty;
  }

  Node* node_ = nullptr;
};

}  // namespace phpq::includes
