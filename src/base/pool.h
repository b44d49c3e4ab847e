#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace phpq::base {

// A free list of reusable objects, safe from any thread. Objects are made by
// the factory when none is idle; a returned object is first handed to the
// recycler (outside the lock), which clears it and may refuse it (false:
// the object is dropped, say because it grew too big to keep). At most
// `max_idle` objects are kept.
//
//   auto lease = pool.Take();   // returned on every way out of the scope
//   lease->Use();
template <class T>
class Pool {
 public:
  using Factory = std::function<std::unique_ptr<T>()>;
  using Recycler = std::function<bool(T&)>;

  explicit Pool(
      Factory make = [] { return std::make_unique<T>(); }, Recycler recycle = {},
      size_t max_idle = std::numeric_limits<size_t>::max())
      : make_(std::move(make)), recycle_(std::move(recycle)), max_idle_(max_idle) {}
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // An object on loan: gives it back when destroyed, unless Release took it.
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& other) noexcept
        : pool_(std::exchange(other.pool_, nullptr)), item_(std::move(other.item_)) {}
    Lease& operator=(Lease&& other) noexcept {
      if (this != &other) {
        Return();
        pool_ = std::exchange(other.pool_, nullptr);
        item_ = std::move(other.item_);
      }
      return *this;
    }
    ~Lease() { Return(); }

    T* get() const { return item_.get(); }
    T* operator->() const { return item_.get(); }
    T& operator*() const { return *item_; }
    explicit operator bool() const { return item_ != nullptr; }
    // Keeps the object out of the pool for good.
    std::unique_ptr<T> Release() {
      pool_ = nullptr;
      return std::move(item_);
    }

   private:
    friend class Pool;
    Lease(Pool* pool, std::unique_ptr<T> item) : pool_(pool), item_(std::move(item)) {}
    void Return() {
      if (pool_ != nullptr && item_ != nullptr) pool_->Put(std::move(item_));
      pool_ = nullptr;
    }

    Pool* pool_ = nullptr;
    std::unique_ptr<T> item_;
  };

  Lease Take() { return Lease(this, Get()); }

  // The unscoped pair, for owners that keep an object across calls.
  std::unique_ptr<T> Get() {
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        std::unique_ptr<T> item = std::move(idle_.back());
        idle_.pop_back();
        return item;
      }
    }
    return make_();
  }
  void Put(std::unique_ptr<T> item) {
    if (item == nullptr) return;
    if (recycle_ && !recycle_(*item)) return;
    std::lock_guard lock(mu_);
    if (idle_.size() < max_idle_) idle_.push_back(std::move(item));
  }

  size_t IdleCount() const {
    std::lock_guard lock(mu_);
    return idle_.size();
  }

 private:
  const Factory make_;
  const Recycler recycle_;
  const size_t max_idle_;
  mutable std::mutex mu_;
  std::vector<std::unique_ptr<T>> idle_;
};

}  // namespace phpq::base
