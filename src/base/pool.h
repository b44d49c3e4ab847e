#pragma once

#include <atomic>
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
// `max_idle` objects are kept in the shared list.
//
// A pool made with a thread front keeps up to that many idle objects per
// thread in front of the shared list, taken and given back without the
// lock: threads that take and return objects by the thousand each (the
// inspection walks of several workers at once) otherwise meet on the lock
// at every one. A front's objects are freed when its thread ends. Only for
// pools that live as long as the program (their fronts are found by the
// pool's number, which is never reused).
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
      size_t max_idle = std::numeric_limits<size_t>::max(), size_t thread_front = 0)
      : make_(std::move(make)),
        recycle_(std::move(recycle)),
        max_idle_(max_idle),
        thread_front_(thread_front),
        id_(thread_front > 0 ? NextFrontedId() : 0) {}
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
    if (std::vector<std::unique_ptr<T>>* front = Front(); front != nullptr && !front->empty()) {
      std::unique_ptr<T> item = std::move(front->back());
      front->pop_back();
      return item;
    }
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
    if (std::vector<std::unique_ptr<T>>* front = Front();
        front != nullptr && front->size() < thread_front_) {
      front->push_back(std::move(item));
      return;
    }
    std::lock_guard lock(mu_);
    if (idle_.size() < max_idle_) idle_.push_back(std::move(item));
  }

  // Idle objects in the shared list (not in the threads' fronts).
  size_t IdleCount() const {
    std::lock_guard lock(mu_);
    return idle_.size();
  }

 private:
  // Numbers from 1 of the pools of T with a thread front.
  static size_t NextFrontedId() {
    static std::atomic<size_t> next{1};
    return next.fetch_add(1);
  }

  // This thread's front of the pool; null without one, or while the
  // thread ends (a lease given back by a thread-local's destructor then
  // goes to the shared list).
  std::vector<std::unique_ptr<T>>* Front() {
    if (thread_front_ == 0) return nullptr;
    // Never destroyed, so readable while the thread's fronts go.
    thread_local bool ended = false;
    struct Fronts {
      std::vector<std::vector<std::unique_ptr<T>>> by_id;
      ~Fronts() { ended = true; }
    };
    thread_local Fronts fronts;
    if (ended) return nullptr;
    if (fronts.by_id.size() <= id_) fronts.by_id.resize(id_ + 1);
    return &fronts.by_id[id_];
  }

  const Factory make_;
  const Recycler recycle_;
  const size_t max_idle_;
  const size_t thread_front_;
  const size_t id_;
  mutable std::mutex mu_;
  std::vector<std::unique_ptr<T>> idle_;
};

}  // namespace phpq::base
