#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "containers/fold_map.h"
#include "containers/pools.h"
#include "symbols/symbol.h"

namespace phpq::symbols {

// Names that must not be resolved as classes (templates, type aliases);
// case-insensitive. Keys are interned texts, so a set never outlives them.
using NameSet = containers::FoldSet;
// alias -> imported name, constant -> value text; case-insensitive keys.
using StringMap = containers::FoldMap<std::string, std::string>;

// The Symbols of one file walk, in emission order.
using FileSymbols = std::vector<Symbol>;

// The state of one declaration walk over one file. A plain record: the walk
// saves and restores it by value around bodies, so the sets are pointers to
// pooled maps that the walk owns through leases.
struct DeclScope {
  std::string namespace_name;  // no leading or trailing backslash
  std::string current_class;   // fqcn of the class-like being walked
  StringMap* class_imports = nullptr;
  const NameSet* template_names = nullptr;
  const NameSet* local_type_names = nullptr;
  StringMap* known_constants = nullptr;
  std::string file;
  // Where the walk puts each Symbol.
  FileSymbols* result = nullptr;
};

// The pool of string maps (capacity 8) beside containers::FoldStringSets.
containers::FoldMapPool<std::string, std::string>& StringMaps();

// A pooled map for the length of a block; cleared and given back on every
// way out.
template <typename Map, typename Pool>
class Lease {
 public:
  explicit Lease(Pool& pool) : pool_(&pool), map_(pool.Get()) {}
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease() { pool_->Put(std::move(map_)); }

  Map* get() const { return map_.get(); }
  Map* operator->() const { return map_.get(); }
  Map& operator*() const { return *map_; }

 private:
  Pool* pool_;
  std::unique_ptr<Map> map_;
};

using NameSetLease = Lease<NameSet, containers::FoldMapPool<containers::Empty, std::string_view>>;
using StringMapLease = Lease<StringMap, containers::FoldMapPool<std::string, std::string>>;

inline NameSetLease TakeNameSet() { return NameSetLease(containers::FoldStringSets()); }
inline StringMapLease TakeStringMap() { return StringMapLease(StringMaps()); }

// Adds a name to a set, interning its bytes so the set may outlive the
// caller's text.
void AddName(NameSet* set, std::string_view name);

}  // namespace phpq::symbols
