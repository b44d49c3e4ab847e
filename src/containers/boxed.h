#pragma once

#include <memory>

namespace phpq::containers {

// A record held behind one pointer, null while absent, and copied whole
// with its holder: for a block of members that almost every holder leaves
// empty, so that such a holder pays 8 bytes for all of them.
template <class T>
class Boxed {
 public:
  Boxed() = default;
  Boxed(const Boxed& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;

  explicit operator bool() const { return p_ != nullptr; }
  const T* get() const { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  const T& operator*() const { return *p_; }
  // The record itself, made on first use: this thread's spare when it has
  // one.
  T& mut() {
    if (!p_) p_ = Spare() ? std::move(Spare()) : std::make_unique<T>();
    return *p_;
  }
  void reset() { p_.reset(); }
  // Drops a record that reads as a new one, kept as this thread's spare: a
  // reader that fills the block of every record it reads and drops the
  // empty ones allocates it once.
  void Recycle() { Spare() = std::move(p_); }

 private:
  static std::unique_ptr<T>& Spare() {
    thread_local std::unique_ptr<T> spare;
    return spare;
  }

  std::unique_ptr<T> p_;
};

}  // namespace phpq::containers
