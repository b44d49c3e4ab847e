/*
 * Binds each pool to how its lists are made and emptied, and hands out shared pools through
 * function-local statics, each built on its first call and then reused.
 */
#include "symbols/pools.h"

namespace phpq::symbols {

SymbolListPool::SymbolListPool(size_t capacity)
    : pool_(
          [capacity] {
            auto list = std::make_unique<SymbolList>();
            list->reserve(capacity);
            return list;
          },
          [](SymbolList& list) {
            // clear() keeps the allocation, so a list that has grown comes back with its larger
            // capacity.
            list.clear();
            return true;
          }) {}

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
