#include "cache_summary.h"

#include "base/sha256.h"
#include "binser/json.h"
#include "parsecache/parse_cache.h"
#include "typecache/flat_records.h"
#include "types/type_text.h"

namespace phpq::tools {
namespace {

// Type texts as a load reads them back: the printer writes a few types
// (a callable with a return type inside a union) as texts that read back as
// another type, which would otherwise part a save from its load.
void AsReadBack(std::string& type_text) {
  type_text = types::ParseTypeText(type_text).TypeString();
}

boost::json::value TypeGraphsJson(const typecache::CacheStore* store) {
  if (store == nullptr) return nullptr;
  boost::json::object out;
  for (const auto& [path, graph] : store->Snapshot()) {
    if (graph == nullptr) {
      out[path] = nullptr;
      continue;
    }
    typecache::TypeGraphRecord record = typecache::TypeGraphRecordOf(*graph);
    for (auto& e : record.expr_types) AsReadBack(e.type_str);
    for (auto& v : record.var_types) AsReadBack(v.type_str);
    out[path] = binser::ToJson(record);
  }
  return out;
}

boost::json::value ScopeTreesJson(const typecache::ScopeTreeMap& trees) {
  boost::json::object out;
  for (const auto& [path, tree] : trees) {
    out[path] = tree ? binser::ToJson(typecache::ScopeTreeRecordOf(tree.get()))
                     : boost::json::value(nullptr);
  }
  return out;
}

}  // namespace

void AddSnapshotSummary(const typecache::CacheSnapshot& snapshot, boost::json::object& out) {
  size_t edges = 0;
  for (const auto& [file, list] : snapshot.edges) edges += list.size();
  out["symbols"] = snapshot.symbols.size();
  out["edges"] = edges;
  out["include_records"] = snapshot.deps.size();
  // In the order of the stored snapshot.
  boost::json::object json;
  json["symbols"] = binser::ToJson(snapshot.symbols);
  json["edges"] = binser::ToJson(snapshot.edges);
  json["types"] = TypeGraphsJson(snapshot.types.get());
  json["scopes"] = ScopeTreesJson(snapshot.scopes);
  json["deps"] = binser::ToJson(snapshot.deps);
  json["todos"] = binser::ToJson(snapshot.todos);
  json["diagnostics"] = binser::ToJson(snapshot.diagnostics);
  out["digest"] = base::Sha256Hex(parsecache::Sha256Of(boost::json::serialize(json)));
}

}  // namespace phpq::tools
