#pragma once

// Reusable lists of records for the cache writer, so a save does not
// allocate one list per file. Safe from any thread.

#include <cstddef>
#include <memory>
#include <vector>

#include "base/pool.h"

namespace phpq::workspace {

template <class T>
class RecordPool {
 public:
  using List = std::vector<T>;

  RecordPool()
      : pool_([] {
          auto list = std::make_unique<List>();
          list->reserve(8);
          return list;
        }) {}

  // A list of n default records; an empty one for n = 0. A pooled list too
  // small for n goes back and a new one is made, rather than grown.
  std::unique_ptr<List> Get(size_t n) {
    if (n == 0) return std::make_unique<List>();
    std::unique_ptr<List> list = pool_.Get();
    if (list->capacity() < n) {
      Put(std::move(list));
      list = std::make_unique<List>();
      list->reserve(n);
    }
    list->resize(n);
    return list;
  }

  // Back to the pool, emptied.
  void Put(std::unique_ptr<List> list) {
    if (list == nullptr) return;
    list->clear();
    pool_.Put(std::move(list));
  }

 private:
  base::Pool<List> pool_;
};

}  // namespace phpq::workspace
