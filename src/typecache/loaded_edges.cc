#include "typecache/loaded_edges.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/processor_count.h"
#include "base/sched/parallel.h"
#include "containers/address_slot.h"
#include "symbols/address_map.h"

namespace phpq::typecache {
namespace {

// Ranges of files per processor: enough for the threads to even out.
constexpr size_t kRangesPerProcessor = 4;

// The numbers of the targets of the list a thread reads, by their address
// (interned: one copy each), and which list that is.
struct Numbering {
  uint64_t list = 0;
  symbols::AddressMap<uint32_t> numbers;
};
thread_local Numbering numbering;

// A name for each list's numbering, never 0.
uint64_t NextNumbering() {
  static std::atomic<uint64_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed) + 1;
}

// What a range of files keeps while it runs: the keys of targets met
// lately, a slot by the target's address, taken over by the next target of
// its slot. Handed on from range to range, so a thread makes the key of a
// target most files name about once, not once per range.
struct RangeMaps {
  static constexpr size_t kKeySlots = size_t{1} << 12;
  struct Made {
    const char* target = nullptr;
    std::string_view key;
  };
  std::unique_ptr<Made[]> keys = std::make_unique<Made[]>(kKeySlots);

  // The key of an interned target.
  std::string_view KeyOf(std::string_view target) {
    Made& made = keys[containers::AddressSlot(target.data(), std::countr_zero(kKeySlots))];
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

LoadedEdgeList::LoadedEdgeList(const LoadedEdgeList& other)
    : targets_(other.targets_),
      edges_(other.edges_),
      pending_(other.pending_),
      has_pending_(other.has_pending_),
      size_(other.size_),
      first_absent_(other.first_absent_) {}

LoadedEdgeList& LoadedEdgeList::operator=(const LoadedEdgeList& other) {
  if (this != &other) *this = LoadedEdgeList(other);
  return *this;
}

LoadedEdgeList::LoadedEdgeList(LoadedEdgeList&& other) noexcept
    : targets_(std::move(other.targets_)),
      edges_(std::move(other.edges_)),
      pending_(std::move(other.pending_)),
      has_pending_(other.has_pending_),
      size_(other.size_),
      first_absent_(other.first_absent_),
      numbering_(std::exchange(other.numbering_, 0)) {
  other.clear();
}

LoadedEdgeList& LoadedEdgeList::operator=(LoadedEdgeList&& other) noexcept {
  if (this != &other) {
    targets_ = std::move(other.targets_);
    edges_ = std::move(other.edges_);
    pending_ = std::move(other.pending_);
    has_pending_ = other.has_pending_;
    size_ = other.size_;
    first_absent_ = other.first_absent_;
    numbering_ = std::exchange(other.numbering_, 0);
    other.clear();
  }
  return *this;
}

void LoadedEdgeList::clear() {
  targets_.clear();
  edges_.clear();
  pending_.reset();
  has_pending_ = false;
  size_ = 0;
  first_absent_.reset();
  numbering_ = 0;
}

std::optional<LoadedEdge>& LoadedEdgeList::emplace_back() {
  if (has_pending_) FilePending(false);
  pending_.reset();
  has_pending_ = true;
  ++size_;
  return pending_;
}

void LoadedEdgeList::FilePending(bool search) {
  has_pending_ = false;
  if (!pending_) {
    if (!first_absent_) first_absent_ = size_ - 1;
    return;
  }
  const LoadedEdge& e = *pending_;
  if (e.target_fqcn.empty()) return;
  edges_.push_back(symbols::PackedEdge{NumberOf(e.target_fqcn, search), e.kind, e.pos.has_value(),
                                       e.pos.value_or(base::Position{})});
}

uint32_t LoadedEdgeList::NumberOf(std::string_view target, bool search) {
  if (search) {
    // Interned texts are one copy each: the address names the text.
    for (size_t i = 0; i < targets_.size(); ++i) {
      if (targets_[i].first.data() == target.data()) return static_cast<uint32_t>(i);
    }
  } else {
    // The thread's numbering is this list's once the list has numbered a
    // target on this thread since it was last emptied; else it is made
    // again from the targets.
    if (numbering_ == 0 || numbering.list != numbering_) {
      if (numbering_ == 0) numbering_ = NextNumbering();
      numbering.list = numbering_;
      numbering.numbers.Clear();
      for (size_t i = 0; i < targets_.size(); ++i) {
        numbering.numbers.TryEmplace(targets_[i].first.data()).first = static_cast<uint32_t>(i);
      }
    }
    auto [number, fresh] = numbering.numbers.TryEmplace(target.data());
    if (!fresh) return number;
    number = static_cast<uint32_t>(targets_.size());
  }
  targets_.emplace_back(target, std::string_view{});
  return static_cast<uint32_t>(targets_.size() - 1);
}

void LoadedEdgeList::TakeInto(std::vector<Target>& targets,
                              std::vector<symbols::PackedEdge>& edges) {
  if (has_pending_) FilePending(true);
  targets = std::move(targets_);
  edges = std::move(edges_);
  clear();
}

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
    for (size_t i = n * r / ranges; i < n * (r + 1) / ranges; ++i) {
      symbols::PreparedEdges::File& file = out.files[i];
      file.path = std::move(nodes[i].key());
      nodes[i].mapped().TakeInto(file.targets, file.edges);
      for (LoadedEdgeList::Target& target : file.targets) target.second = maps->KeyOf(target.first);
      nodes[i] = {};
    }
    spare.Give(std::move(maps));
  });
  return out;
}

}  // namespace phpq::typecache
