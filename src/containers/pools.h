#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "base/pool.h"
#include "containers/fold_map.h"
#include "containers/hash_map.h"
#include "containers/pointer_set.h"

namespace phpq::containers {

namespace internal {

// A number no other pool has, for the pools' thread-local fronts.
size_t NewPoolId();

// Containers made with `capacity`, cleared on their way back. Each thread
// keeps a few cleared containers of each pool in front of the shared list:
// a file's walk takes and gives back maps by the hundred, and the shared
// list's lock, taken by every indexing thread, was contended. A front's
// containers are freed when its thread ends.
template <typename C>
class ContainerPool {
 public:
  explicit ContainerPool(int64_t capacity)
      : list_([capacity] { return std::make_unique<C>(capacity); },
              [](C& c) {
                c.Reset();
                return true;
              }) {}

  std::unique_ptr<C> Get() {
    std::vector<std::unique_ptr<C>>& front = Front();
    if (front.empty()) return list_.Get();
    std::unique_ptr<C> c = std::move(front.back());
    front.pop_back();
    return c;
  }
  void Put(std::unique_ptr<C> c) {
    std::vector<std::unique_ptr<C>>& front = Front();
    if (front.size() == kFrontSize) {
      list_.Put(std::move(c));
      return;
    }
    c->Reset();
    front.push_back(std::move(c));
  }

 private:
  static constexpr size_t kFrontSize = 8;

  std::vector<std::unique_ptr<C>>& Front() {
    // By pool number, as pools of one container type may be several.
    thread_local std::vector<std::vector<std::unique_ptr<C>>> fronts;
    if (fronts.size() <= id_) fronts.resize(id_ + 1);
    return fronts[id_];
  }

  const size_t id_ = NewPoolId();
  base::Pool<C> list_;
};

}  // namespace internal

// Hands out cleared maps for reuse. A map whose table grew past
// maxTableLength is dropped on Put, so one huge file does not pin large
// tables; capacity 0 means no limit. Safe from any thread; a map belongs to
// its taker until Put and must not be touched afterwards.
template <typename K, typename V>
class MapPool {
 public:
  explicit MapPool(int64_t capacity) : list_(capacity), max_table_length_(LimitFor(capacity)) {}

  std::unique_ptr<HashMap<K, V>> Get() { return list_.Get(); }
  void Put(std::unique_ptr<HashMap<K, V>> m) {
    if (m == nullptr || m->IsAbsent()) return;
    if (max_table_length_ > 0 && static_cast<int64_t>(m->TableLength()) > max_table_length_) return;
    list_.Put(std::move(m));
  }
  int64_t MaxTableLength() const { return max_table_length_; }

 private:
  // 4 x the smallest power of two at least 2 x capacity; 0 (no limit) for a
  // capacity of 0 or below.
  static int64_t LimitFor(int64_t capacity) {
    if (capacity <= 0) return 0;
    const uint64_t table = CeilPow2(2 * static_cast<uint64_t>(capacity));
    return table >= (uint64_t{1} << 61) ? INT64_MAX : static_cast<int64_t>(4 * table);
  }

  internal::ContainerPool<HashMap<K, V>> list_;
  const int64_t max_table_length_;
};

template <typename V, typename Key = std::string>
class FoldMapPool {
 public:
  explicit FoldMapPool(int64_t capacity) : list_(capacity) {}
  std::unique_ptr<FoldMap<V, Key>> Get() { return list_.Get(); }
  void Put(std::unique_ptr<FoldMap<V, Key>> m) {
    if (m != nullptr && !m->IsAbsent()) list_.Put(std::move(m));
  }

 private:
  internal::ContainerPool<FoldMap<V, Key>> list_;
};

template <typename T>
class PointerSetPool {
 public:
  explicit PointerSetPool(int64_t capacity) : list_(capacity) {}
  std::unique_ptr<PointerSet<T>> Get() { return list_.Get(); }
  void Put(std::unique_ptr<PointerSet<T>> s) {
    if (s != nullptr && !s->IsAbsent()) list_.Put(std::move(s));
  }

 private:
  internal::ContainerPool<PointerSet<T>> list_;
};

// The shared pools. String keys are views: the taker keeps their bytes alive
// while they are in the map.
using StringSet = HashMap<std::string_view, Empty>;
using StringCounter = HashMap<std::string_view, int64_t>;
using FoldSet = FoldMap<Empty, std::string_view>;

MapPool<std::string_view, Empty>& SmallStringSets();     // capacity 16, kept up to 128 slots
MapPool<std::string_view, Empty>& LargeStringSets();     // capacity 128, kept up to 1024
MapPool<std::string_view, int64_t>& StringCounters();    // capacity 8, kept up to 64
FoldMapPool<Empty, std::string_view>& FoldStringSets();  // capacity 8, no limit

}  // namespace phpq::containers
