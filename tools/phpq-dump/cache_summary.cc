#include "cache_summary.h"

#include "binser/json.h"
#include "parsecache/parse_cache.h"

namespace phpq::tools {

void AddSnapshotSummary(const typecache::CacheSnapshot& snapshot, boost::json::object& out) {
  size_t edges = 0;
  for (const auto& [file, list] : snapshot.edges) edges += list.size();
  out["symbols"] = snapshot.symbols.size();
  out["edges"] = edges;
  out["include_records"] = snapshot.deps.size();
  boost::json::value json = binser::ToJson(snapshot);
  json.as_object().erase("generation");
  const parsecache::Sha256 digest = parsecache::Sha256Of(boost::json::serialize(json));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : digest) {
    hex.push_back(kHex[b >> 4]);
    hex.push_back(kHex[b & 0xF]);
  }
  out["digest"] = hex;
}

}  // namespace phpq::tools
