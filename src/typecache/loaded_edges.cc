#include "typecache/loaded_edges.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/processor_count.h"
#include "base/sched/parallel.h"
#include "symbols/address_map.h"

namespace phpq::typecache {
namespace {

// Ranges of files per processor: enough for the threads to even out.
constexpr size_t kRangesPerProcessor = 4;

// What a range of files keeps while it runs: the keys of targets met
// lately, a slot by the target's address, taken over by the next target of
// its slot, and the numbers of the current file's targets. Handed on from
// range to range, so a thread makes the key of a target most files name
// about once, not once per range.
struct RangeMaps {
  static constexpr size_t kKeySlots = size_t{1} << 12;
  struct Made {
    const char* target = nullptr;
    std::string_view key;
  };
  std::unique_ptr<Made[]> keys = std::make_unique<Made[]>(kKeySlots);
  symbols::AddressMap<uint32_t> local;

  // The key of an interned target.
  std::string_view KeyOf(std::string_view target) {
    const uint64_t h =
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(target.data())) * 0x9E3779B97F4A7C15ull;
    Made& made = keys[h >> (64 - std::countr_zero(kKeySlots))];
    if (made.target != target.data()) {
      made.target = target.data();
      made.key = symbols::SymbolIndex::InternedEdgeTarget(target).second;
    }
    return made.key;
  }
};

// The maps of the ranges not running: as many as ranges ran at once, and
// all freed with the call.
class SpareMaps {
 public:
  std::unique_ptr<RangeMaps> Take() {
    std::lock_guard lock(mu_);
    if (spare_.empty()) return std::make_unique<RangeMaps>();
    std::unique_ptr<RangeMaps> maps = std::move(spare_.back());
    spare_.pop_back();
    return maps;
  }
  void Give(std::unique_ptr<RangeMaps> maps) {
    std::lock_guard lock(mu_);
    spare_.push_back(std::move(maps));
  }

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<RangeMaps>> spare_;
};

}  // namespace

symbols::PreparedEdges PreparedEdgesOf(LoadedEdgeMap edges) {
  symbols::PreparedEdges out;
  out.files.resize(edges.size());
  std::vector<LoadedEdgeMap::node_type> nodes;
  nodes.reserve(edges.size());
  while (!edges.empty()) nodes.push_back(edges.extract(edges.begin()));
  // Files are independent: ranges of them at once. Interned targets are one
  // copy each, so the address names the text, and the key made of one
  // stands for every range.
  const size_t n = nodes.size();
  const size_t ranges =
      std::min(n, kRangesPerProcessor * static_cast<size_t>(std::max(1, base::ProcessorCount())));
  SpareMaps spare;
  base::ParallelFor(ranges, [&](size_t r) {
    std::unique_ptr<RangeMaps> maps = spare.Take();
    // The file's targets by their number in it.
    symbols::AddressMap<uint32_t>& local = maps->local;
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
          file.targets.emplace_back(e->target_fqcn, maps->KeyOf(e->target_fqcn));
        }
        file.edges.push_back(symbols::PackedEdge{number, e->kind, e->pos.has_value(),
                                                 e->pos.value_or(base::Position{})});
      }
      nodes[i] = {};
    }
    spare.Give(std::move(maps));
  });
  return out;
}

}  // namespace phpq::typecache
