#pragma once

// Pools of the short-lived containers that lookups over Symbols fill: lists
// of Symbol pointers and maps from parameter name to ParamInfo. Safe from
// any thread; a container belongs to its taker until it is put back.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/pool.h"
#include "containers/pools.h"
#include "symbols/symbol.h"

namespace phpq::symbols {

using SymbolList = std::vector<SymbolPtr>;

class SymbolListPool {
 public:
  explicit SymbolListPool(size_t capacity);

  // An empty list with room for at least the pool's capacity.
  std::unique_ptr<SymbolList> Get() { return pool_.Get(); }
  // Empties the list (so the pool pins no Symbol) and keeps it.
  void Put(std::unique_ptr<SymbolList> list) { pool_.Put(std::move(list)); }

 private:
  base::Pool<SymbolList> pool_;
};

SymbolListPool& SmallSymbolLists();  // capacity 16
SymbolListPool& LargeSymbolLists();  // capacity 8192

using ParamMap = containers::HashMap<std::string, ParamInfo>;
// Capacity 16; a map is taken back only while its table has at most 128
// slots.
containers::MapPool<std::string, ParamInfo>& ParamMaps();

}  // namespace phpq::symbols
