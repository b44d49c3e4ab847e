#include "typecache/cache_sets.h"

namespace phpq::typecache {

TypeGraphSet TypeGraphSet::Of(const CacheStore* store) {
  TypeGraphSet set;
  if (store != nullptr) set.written = store->Snapshot();
  return set;
}

size_t TypeGraphSet::Len() const {
  if (written) return written->size();
  return store ? store->Len() : 0;
}

IncludeRecordSet IncludeRecordSet::Of(const includes::IncludeGraph& graph) {
  IncludeRecordSet set;
  set.graph.emplace();
  graph.ForEach([&set](const std::string& path, const includes::IncludeInfo& info) {
    set.graph->emplace_back(path, info);
    return true;
  });
  return set;
}

size_t IncludeRecordSet::Len() const {
  if (graph) return graph->size();
  return records ? records->size() : 0;
}

}  // namespace phpq::typecache
