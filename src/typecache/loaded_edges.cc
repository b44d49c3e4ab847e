#include "typecache/loaded_edges.h"

#include <utility>

#include "base/sched/parallel.h"
#include "symbols/address_map.h"

namespace phpq::typecache {
namespace {

// Bounds what a long-lived thread keeps of the targets it met.
constexpr size_t kMaxMadeTargets = size_t{1} << 17;

}  // namespace

symbols::PreparedEdges PreparedEdgesOf(LoadedEdgeMap edges) {
  symbols::PreparedEdges out;
  out.files.resize(edges.size());
  std::vector<LoadedEdgeMap::node_type> nodes;
  nodes.reserve(edges.size());
  while (!edges.empty()) nodes.push_back(edges.extract(edges.begin()));
  // Files are independent: all of them at once. Interned targets are one
  // copy each, so the address names the text.
  base::ParallelFor(nodes.size(), [&](size_t i) {
    // Most targets are named by many files: each thread makes the key of
    // one once.
    thread_local symbols::AddressMap<std::string_view> made;
    if (made.size() > kMaxMadeTargets) made.Clear();
    // The file's targets by their number in it.
    thread_local symbols::AddressMap<uint32_t> local;
    local.Clear();
    symbols::PreparedEdges::File& file = out.files[i];
    file.path = std::move(nodes[i].key());
    const auto& list = nodes[i].mapped();
    file.edges.reserve(list.size());
    for (const std::optional<LoadedEdge>& e : list) {
      if (!e || e->target_fqcn.empty()) continue;
      auto [number, fresh] = local.TryEmplace(e->target_fqcn.data());
      if (fresh) {
        number = static_cast<uint32_t>(file.targets.size());
        auto [key, first] = made.TryEmplace(e->target_fqcn.data());
        if (first) key = symbols::SymbolIndex::InternedEdgeTarget(e->target_fqcn).second;
        file.targets.emplace_back(e->target_fqcn, key);
      }
      file.edges.push_back(symbols::PackedEdge{number, e->kind, e->pos.has_value(),
                                               e->pos.value_or(base::Position{})});
    }
    nodes[i] = {};
  });
  return out;
}

}  // namespace phpq::typecache
