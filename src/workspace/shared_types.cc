#include "workspace/shared_types.h"

#include <functional>
#include <utility>

#include "types/union.h"

namespace phpq::workspace {

types::Type SharedTypes::Canonical(const types::Type& type) {
  std::string text = type.TypeString();
  Shard& shard = shards_[std::hash<std::string>{}(text) % kShards];
  std::lock_guard lock(shard.mu);
  auto [it, fresh] = shard.by_text.try_emplace(std::move(text), type);
  if (fresh) return type;
  // The same text and structure: nothing a reader can tell apart.
  return types::TypeEqual(it->second, type) ? it->second : type;
}

void SharedTypes::Share(infer::TypeGraph& graph) {
  // By record: most records stand for many entries. The originals stay
  // alive until the end, so no freed record's address can come back as a
  // key.
  std::unordered_map<const types::TypeRecord*, std::pair<types::Type, types::Type>> seen;
  const auto share = [&](types::Type& type) {
    if (type.IsAbsent()) return;
    auto [it, fresh] = seen.try_emplace(type.Record());
    if (fresh) it->second = {type, Canonical(type)};
    type = it->second.second;
  };
  for (infer::TypeVertex& v : graph.MutableVertices()) share(v.type);
  for (infer::VarBinding& b : graph.MutableBindings()) share(b.type);
}

}  // namespace phpq::workspace
