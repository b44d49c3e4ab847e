#include "includes/constants_pool.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace phpq::includes {
namespace {

// The size and the ends only: walking a whole map's nodes costs as much as
// the comparison that settles a match, and sets that differ mostly differ
// in size or at an end.
uint64_t HashOf(const ConstantMap& map) {
  uint64_t h = map.size();
  if (map.empty()) return h;
  const std::hash<std::string_view> hash;
  for (const auto* kv : {&*map.begin(), &*map.rbegin()}) {
    h = (h ^ hash(kv->first)) * 0x9E3779B97F4A7C15ull;
    h = (h ^ hash(kv->second)) * 0x9E3779B97F4A7C15ull;
  }
  return h;
}

}  // namespace

void ConstantsPool::Share(SharedConstants& constants) {
  if (constants.empty()) return;
  std::vector<SharedConstants>& same_hash = by_hash_[HashOf(constants.get())];
  // Most maps shared here are the pool's already: those go without
  // comparing contents.
  for (const SharedConstants& kept : same_hash) {
    if (kept.SameMap(constants)) return;
  }
  for (const SharedConstants& kept : same_hash) {
    if (kept == constants) {
      constants = kept;
      return;
    }
  }
  same_hash.push_back(constants);
  if (++count_ >= sweep_at_) Sweep();
}

void ConstantsPool::Sweep() {
  count_ = 0;
  for (auto it = by_hash_.begin(); it != by_hash_.end();) {
    std::erase_if(it->second, [](const SharedConstants& c) { return c.Unshared(); });
    count_ += it->second.size();
    it = it->second.empty() ? by_hash_.erase(it) : std::next(it);
  }
  sweep_at_ = std::max<size_t>(64, 2 * count_);
}

}  // namespace phpq::includes
