#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace phpq::containers {

// A container held behind one pointer, null while empty, for the many lists
// and maps of a record that are empty in almost every record: 8 bytes
// instead of 24 (a vector) or 48 (a map). It reads as a const C (and
// converts to one); writing members fill it on demand.
template <class C>
class Compact {
 public:
  using value_type = typename C::value_type;
  using size_type = typename C::size_type;
  using iterator = typename C::iterator;
  using const_iterator = typename C::const_iterator;
  using container_type = C;

  Compact() = default;
  Compact(const C& c) { Assign(C(c)); }     // NOLINT: reads as a C
  Compact(C&& c) { Assign(std::move(c)); }  // NOLINT
  Compact(std::initializer_list<value_type> items) { Assign(C(items)); }
  Compact(const Compact& other) {
    if (other.p_) p_ = std::make_unique<C>(*other.p_);
  }
  Compact(Compact&&) noexcept = default;
  Compact& operator=(const Compact& other) {
    if (this != &other) p_ = other.p_ ? std::make_unique<C>(*other.p_) : nullptr;
    return *this;
  }
  Compact& operator=(Compact&&) noexcept = default;
  Compact& operator=(const C& c) {
    Assign(C(c));
    return *this;
  }
  Compact& operator=(C&& c) {
    Assign(std::move(c));
    return *this;
  }
  Compact& operator=(std::initializer_list<value_type> items) {
    Assign(C(items));
    return *this;
  }

  const C& get() const { return p_ ? *p_ : Empty(); }
  operator const C&() const { return get(); }  // NOLINT
  // The container itself, made on first use.
  C& mut() {
    if (!p_) p_ = std::make_unique<C>();
    return *p_;
  }

  bool empty() const { return !p_ || p_->empty(); }
  size_type size() const { return p_ ? p_->size() : 0; }
  const_iterator begin() const { return get().begin(); }
  const_iterator end() const { return get().end(); }
  const_iterator cbegin() const { return get().begin(); }
  const_iterator cend() const { return get().end(); }
  // An empty box hands out the (never written) iterators of a shared empty
  // container rather than filling itself.
  iterator begin() { return p_ ? p_->begin() : Empty().begin(); }
  iterator end() { return p_ ? p_->end() : Empty().end(); }

  void clear() { p_.reset(); }
  void reserve(size_type n) {
    if (n > 0) mut().reserve(n);
  }
  void swap(Compact& other) noexcept { p_.swap(other.p_); }

  // Vector members.
  template <class... A>
  decltype(auto) emplace_back(A&&... args) {
    return mut().emplace_back(std::forward<A>(args)...);
  }
  void push_back(const value_type& v) { mut().push_back(v); }
  void push_back(value_type&& v) { mut().push_back(std::move(v)); }
  decltype(auto) operator[](size_type i) const { return get()[i]; }
  decltype(auto) operator[](size_type i) { return (*p_)[i]; }
  decltype(auto) front() const { return get().front(); }
  decltype(auto) back() const { return get().back(); }
  decltype(auto) front() { return p_->front(); }
  decltype(auto) back() { return p_->back(); }
  // A position into an empty box is one of the shared empty container, so
  // it stands for the end of the container made for the insertion.
  template <class First, class... A>
  decltype(auto) insert(First&& first, A&&... args) {
    if constexpr (std::is_convertible_v<First, const_iterator>) {
      if (!p_) return mut().insert(p_->cend(), std::forward<A>(args)...);
    }
    return mut().insert(std::forward<First>(first), std::forward<A>(args)...);
  }
  // An empty box has nothing to erase: an empty range or a missing key of
  // the shared empty container, which erasing leaves untouched.
  template <class... A>
  decltype(auto) erase(A&&... args) {
    return (p_ ? *p_ : Empty()).erase(std::forward<A>(args)...);
  }

  // Map members.
  template <class K>
  decltype(auto) find(const K& key) const {
    return get().find(key);
  }
  template <class K>
  iterator find(const K& key) {
    return p_ ? p_->find(key) : Empty().end();
  }
  template <class K>
  bool contains(const K& key) const {
    return p_ && p_->contains(key);
  }
  template <class K>
  size_type count(const K& key) const {
    return p_ ? p_->count(key) : 0;
  }
  template <class K>
  decltype(auto) at(const K& key) const {
    return get().at(key);
  }
  template <class K>
  requires requires { typename C::mapped_type; }
  decltype(auto) operator[](K&& key) { return mut()[std::forward<K>(key)]; }
  template <class... A>
  decltype(auto) emplace(A&&... args) {
    return mut().emplace(std::forward<A>(args)...);
  }
  template <class... A>
  decltype(auto) insert_or_assign(A&&... args) {
    return mut().insert_or_assign(std::forward<A>(args)...);
  }

  friend bool operator==(const Compact& a, const Compact& b) { return a.get() == b.get(); }
  friend bool operator==(const Compact& a, const C& b) { return a.get() == b; }

 private:
  void Assign(C&& c) {
    if (c.empty()) {
      p_.reset();
    } else {
      p_ = std::make_unique<C>(std::move(c));
    }
  }
  // One empty container for reading and iterating alike, so that an
  // iterator from find() compares with end() on either path. Never written.
  static C& Empty() {
    static C* empty = new C();
    return *empty;
  }

  std::unique_ptr<C> p_;
};

template <class T>
struct IsCompact : std::false_type {};
template <class C>
struct IsCompact<Compact<C>> : std::true_type {};

template <class T>
using CompactVector = Compact<std::vector<T>>;
template <class K, class V>
using CompactMap = Compact<std::map<K, V>>;

}  // namespace phpq::containers
