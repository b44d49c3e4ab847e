#include "typecache/loaded_edges.h"

#include <unordered_map>

#include "binser/parallel.h"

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
  binser::RunParallel(nodes.size(), [&](size_t i) {
    // Most targets are named by many files: each thread makes the index's
    // form of one once.
    thread_local std::unordered_map<const char*, std::pair<std::string_view, std::string_view>>
        made;
    if (made.size() > kMaxMadeTargets) made.clear();
    symbols::PreparedEdges::File& file = out.files[i];
    file.path = std::move(nodes[i].key());
    const auto& list = nodes[i].mapped();
    file.edges.reserve(list.size());
    std::unordered_map<const char*, uint32_t> local;
    for (const std::optional<LoadedEdge>& e : list) {
      if (!e || e->target_fqcn.empty()) continue;
      auto [it, fresh] =
          local.try_emplace(e->target_fqcn.data(), static_cast<uint32_t>(file.targets.size()));
      if (fresh) {
        auto [target, first] = made.try_emplace(e->target_fqcn.data());
        if (first) target->second = symbols::SymbolIndex::InternedEdgeTarget(e->target_fqcn);
        file.targets.push_back(target->second);
      }
      file.edges.push_back(symbols::PackedEdge{it->second, e->kind, e->pos.has_value(),
                                               e->pos.value_or(base::Position{})});
    }
    nodes[i] = {};
  });
  return out;
}

}  // namespace phpq::typecache
