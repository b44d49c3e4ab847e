#pragma once

// Puts results that arrive in completion order back into the order their
// inputs were numbered in, so that what a parallel stage files into an
// index does not depend on thread timing.

#include <cstddef>
#include <map>
#include <optional>
#include <utility>

namespace phpq::workspace {

template <class T>
class InOrder {
 public:
  // Holds the item until every lower number has been taken. Every number
  // must come, or those after it wait for ever.
  void Add(size_t seq, T item) { waiting_.emplace(seq, std::move(item)); }
  // The item numbered next, when it has arrived.
  std::optional<T> Next() {
    auto it = waiting_.find(next_);
    if (it == waiting_.end()) return std::nullopt;
    T item = std::move(it->second);
    waiting_.erase(it);
    ++next_;
    return item;
  }

 private:
  std::map<size_t, T> waiting_;
  size_t next_ = 0;
};

}  // namespace phpq::workspace
