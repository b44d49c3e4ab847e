/*
 * Answers symbol lookups from tables and asks the inner view only the first time a name is
 * requested. Single lookups remember one symbol per name; candidate lookups remember a span, which
 * points either into lists lent by the inner view or into blocks owned by the store. The store
 * comes from a pool and is emptied before reuse, so the inner view must outlive the cache and
 * spans must not be used after it.
 */
#include "inspect/lookup_cache.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace phpq::inspect {
namespace {

// A store whose tables grew past this many slots is dropped, not kept: a
// kept table is cleared whole at every run, and most files ask for far
// fewer names.
constexpr size_t kMaxKeptSlots = 2048;

// Room of a block of kept candidates; a longer list gets a block of its own.
constexpr size_t kBlockSymbols = 512;

// The pool is allocated once and never destroyed, so it stays usable during static destruction at
// exit.
base::Pool<RunLookupCache::Store>& StorePool() {
  static auto* pool = new base::Pool<RunLookupCache::Store>(
      [] { return std::make_unique<RunLookupCache::Store>(); },
      [](RunLookupCache::Store& s) {
        if (s.by_name.TableLength() > kMaxKeptSlots ||
            s.by_short_name.TableLength() > kMaxKeptSlots ||
            s.first.TableLength() > kMaxKeptSlots || s.first_short.TableLength() > kMaxKeptSlots ||
            s.KeptCapacity() > 4 * kMaxKeptSlots) {
          return false;
        }
        s.Reset();
        return true;
      },
      kNoIdleLimit, kPoolThreadFront);
  return *pool;
}

}  // namespace

// Spans handed out earlier point into the blocks, so a block must never grow past its reserved
// capacity. With 500 of 512 places used, a list of 20 does not fit in the remaining 12 and opens a
// new block.
std::span<const symbols::SymbolPtr> RunLookupCache::Store::KeepGathered() {
  if (gathered.empty()) return {};
  if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < gathered.size()) {
    blocks.emplace_back().reserve(std::max(kBlockSymbols, gathered.size()));
  }
  std::vector<symbols::SymbolPtr>& block = blocks.back();
  const size_t from = block.size();
  std::move(gathered.begin(), gathered.end(), std::back_inserter(block));
  gathered.clear();
  return {block.data() + from, block.size() - from};
}

// Counts capacity, not size, because the reserved memory is what a pooled store would hold on to.
size_t RunLookupCache::Store::KeptCapacity() const {
  size_t n = 0;
  for (const auto& block : blocks) n += block.capacity();
  return n;
}

// Tables and blocks are cleared together, as the spans in the tables point into the blocks.
void RunLookupCache::Store::Reset() {
  by_name.Reset();
  by_short_name.Reset();
  first.Reset();
  first_short.Reset();
  // The first block is kept, empty, for the next run.
  if (blocks.size() > 1) blocks.resize(1);
  if (!blocks.empty()) blocks.front().clear();
  gathered.clear();
  names.Reset();
}

RunLookupCache::RunLookupCache(const WorkspaceView* inner)
    : inner_(inner), store_(StorePool().Take()) {}

symbols::SymbolPtr RunLookupCache::LookupSymbol(std::string_view name) const {
  if (const symbols::SymbolPtr* hit = store_->first.Get(name)) return *hit;
  symbols::SymbolPtr s = inner_->LookupSymbol(name);
  // The key is a kept copy, since the caller's text may not last. A null symbol is stored too, so
  // a name that was not found is not looked up again.
  store_->first.Set(store_->names.Keep(name), s, true);
  return s;
}

symbols::SymbolPtr RunLookupCache::LookupSymbolByShortName(std::string_view name) const {
  if (const symbols::SymbolPtr* hit = store_->first_short.Get(name)) return *hit;
  symbols::SymbolPtr s = inner_->LookupSymbolByShortName(name);
  store_->first_short.Set(store_->names.Keep(name), s, true);
  return s;
}

void RunLookupCache::LookupSymbolCandidates(std::string_view name,
                                            std::vector<symbols::SymbolPtr>* out) const {
  const std::span<const symbols::SymbolPtr> list = Candidates(false, name);
  // Appends, leaving what the caller already gathered in place.
  out->insert(out->end(), list.begin(), list.end());
}

void RunLookupCache::LookupSymbolByShortNameCandidates(std::string_view short_name,
                                                       std::vector<symbols::SymbolPtr>* out) const {
  const std::span<const symbols::SymbolPtr> list = Candidates(true, short_name);
  out->insert(out->end(), list.begin(), list.end());
}

std::span<const symbols::SymbolPtr> RunLookupCache::Candidates(bool short_name,
                                                               std::string_view name) const {
  auto& table = short_name ? store_->by_short_name : store_->by_name;
  // An empty list is a hit as well.
  if (const auto* list = table.Get(name)) return *list;
  const CandidateLookups* c = inner_->Candidates();
  if (c != nullptr && c->LendsCandidates()) {
    // The inner view's lists outlive the cache, as the view does.
    const std::span<const symbols::SymbolPtr> lent = c->LendCandidates(name, short_name);
    table.Set(store_->names.Keep(name), lent, true);
    return lent;
  }
  // One scratch vector serves every miss, which saves an allocation each time.
  std::vector<symbols::SymbolPtr>& gathered = store_->gathered;
  gathered.clear();
  if (c != nullptr) {
    if (short_name) {
      c->LookupSymbolByShortNameCandidates(name, &gathered);
    } else {
      c->LookupSymbolCandidates(name, &gathered);
    }
  } else if (symbols::SymbolPtr s =
                 short_name ? inner_->LookupSymbolByShortName(name) : inner_->LookupSymbol(name)) {
    // A view without candidate lookups yields one candidate at most.
    gathered.push_back(std::move(s));
  }
  const std::span<const symbols::SymbolPtr> list = store_->KeepGathered();
  table.Set(store_->names.Keep(name), list, true);
  return list;
}

}  // namespace phpq::inspect
