#include "symbols/pools.h"

namespace phpq::symbols {

std::unique_ptr<SymbolList> SymbolListPool::Get() {
  {
    std::lock_guard lock(mu_);
    if (!free_.empty()) {
      auto list = std::move(free_.back());
      free_.pop_back();
      return list;
    }
  }
  auto list = std::make_unique<SymbolList>();
  list->reserve(capacity_);
  return list;
}

void SymbolListPool::Put(std::unique_ptr<SymbolList> list) {
  if (list == nullptr) return;
  list->clear();
  std::lock_guard lock(mu_);
  free_.push_back(std::move(list));
}

// Never destroyed: other modules' statics may put lists back during exit.
SymbolListPool& SmallSymbolLists() {
  static auto* pool = new SymbolListPool(16);
  return *pool;
}

SymbolListPool& LargeSymbolLists() {
  static auto* pool = new SymbolListPool(8192);
  return *pool;
}

containers::MapPool<std::string, ParamInfo>& ParamMaps() {
  static auto* pool = new containers::MapPool<std::string, ParamInfo>(16);
  return *pool;
}

}  // namespace phpq::symbols
