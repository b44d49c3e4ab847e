#include "typecache/loaded_edges.h"

#include <algorithm>
#include <utility>

#include "base/processor_count.h"
#include "base/sched/parallel.h"
#include "symbols/address_map.h"

namespace phpq::typecache {
namespace {

// Ranges of files per processor: enough for the threads to even out.
constexpr size_t kRangesPerProcessor = 4;

}  // namespace

symbols::PreparedEdges PreparedEdgesOf(LoadedEdgeMap edges) {
  symbols::PreparedEdges out;
  out.files.resize(edges.size());
  std::vector<LoadedEdgeMap::node_type> nodes;
  nodes.reserve(edges.size());
  while (!edges.empty()) nodes.push_back(edges.extract(edges.begin()));
  // Files are independent: ranges of them at once. Interned targets are one
  // copy each, so the address names the text. Most targets are named by
  // many files: each range makes the key of one once, in maps of its own
  // that go with it rather than staying with the thread.
  const size_t n = nodes.size();
  const size_t ranges =
      std::min(n, kRangesPerProcessor * static_cast<size_t>(std::max(1, base::ProcessorCount())));
  base::ParallelFor(ranges, [&](size_t r) {
    symbols::AddressMap<std::string_view> made;
    // The file's targets by their number in it.
    symbols::AddressMap<uint32_t> local;
    for (size_t i = n * r / ranges; i < n * (r + 1) / ranges; ++i) {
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
    }
  });
  return out;
}

}  // namespace phpq::typecache
