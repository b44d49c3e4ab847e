#pragma once

// Scratch that a thread keeps from one use to the next, so that a warm use
// allocates nothing, and that ReleaseKeptScratch frees in every thread once
// the work that grew it is over: pool workers live as long as the process,
// and what each kept after an index pass would stay with it.

#include <atomic>
#include <memory>

namespace phpq::infer {

namespace internal {

// One thread's scratch of one kind, listed while the thread lives. `busy`
// is set while the thread uses it, or while a release frees it.
class ScratchSlot {
 public:
  using Destroy = void (*)(void*);
  explicit ScratchSlot(Destroy destroy);
  ~ScratchSlot();
  ScratchSlot(const ScratchSlot&) = delete;
  ScratchSlot& operator=(const ScratchSlot&) = delete;

  // Waits, rarely and briefly, for a release that frees it at the moment.
  // Only when the thread holds no lease of it (Held).
  void Acquire();
  bool Held() const { return held_; }
  void Drop() {
    held_ = false;
    busy_.store(false, std::memory_order_release);
  }
  void* object() const { return object_; }
  void set_object(void* object) { object_ = object; }
  // Frees the object unless the thread uses it; with the list's lock held.
  void ReleaseIfIdle();

 private:
  std::atomic<bool> busy_{false};
  bool held_ = false;       // by a lease; only the slot's thread
  void* object_ = nullptr;  // owned; read and written while busy_ is held
  const Destroy destroy_;
};

}  // namespace internal

// The calling thread's T, made on its first use and after a release, and
// held until the lease ends. A lease taken while the thread holds one of
// the same kind gets a T of its own, freed with it.
template <class T>
class KeptScratch {
 public:
  class Lease {
   public:
    explicit Lease(internal::ScratchSlot& slot)
        : slot_(&slot), object_(static_cast<T*>(slot.object())) {}
    explicit Lease(std::unique_ptr<T> own) : own_(std::move(own)), object_(own_.get()) {}
    ~Lease() {
      if (slot_ != nullptr) slot_->Drop();
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    T& operator*() const { return *object_; }
    T* operator->() const { return object_; }

   private:
    internal::ScratchSlot* slot_ = nullptr;  // none for a T of its own
    std::unique_ptr<T> own_;
    T* object_;
  };

  static Lease Take() {
    thread_local internal::ScratchSlot slot([](void* object) { delete static_cast<T*>(object); });
    if (slot.Held()) return Lease(std::make_unique<T>());
    slot.Acquire();
    if (slot.object() == nullptr) slot.set_object(new T());
    return Lease(slot);
  }
};

// Frees the kept scratch of every thread, but for what a thread uses at the
// moment; each is made again by its next use.
void ReleaseKeptScratch();

}  // namespace phpq::infer
