#include "typecache/cache_sets.h"

namespace phpq::typecache {

TypeGraphSet TypeGraphSet::Of(const CacheStore* store) {
  TypeGraphSet set;
  if (store != nullptr) set.written = store->Snapshot();
  return set;
}

size_t TypeGraphSet::Len() const {
  if (encoded) return encoded->count;
  if (written) return written->size();
  return store ? store->Len() : 0;
}

IncludeRecordSet IncludeRecordSet::Of(const includes::IncludeGraph& graph) {
  IncludeRecordSet set;
  std::vector<std::string> paths;
  graph.ForEach([&paths](const std::string& path, const includes::IncludeInfo&) {
    paths.push_back(path);
    return true;
  });
  // Outside the visit, which holds the graph's lock. A record removed in
  // between is left out, as if the visit had come after.
  set.graph.emplace();
  set.graph->reserve(paths.size());
  for (std::string& path : paths) {
    if (auto record = graph.Shared(path))
      set.graph->emplace_back(std::move(path), std::move(record));
  }
  return set;
}

size_t IncludeRecordSet::Len() const {
  if (graph) return graph->size();
  return records ? records->size() : 0;
}

}  // namespace phpq::typecache
