#include "inspect/lookup_cache.h"

#include <memory>

namespace phpq::inspect {
namespace {

// A store whose tables grew past this many slots is dropped, not kept: a
// kept table is cleared whole at every run, and most files ask for far
// fewer names.
constexpr size_t kMaxKeptSlots = 2048;

base::Pool<RunLookupCache::Store>& StorePool() {
  static auto* pool = new base::Pool<RunLookupCache::Store>(
      [] { return std::make_unique<RunLookupCache::Store>(); },
      [](RunLookupCache::Store& s) {
        if (s.by_name.TableLength() > kMaxKeptSlots ||
            s.by_short_name.TableLength() > kMaxKeptSlots ||
            s.first.TableLength() > kMaxKeptSlots || s.first_short.TableLength() > kMaxKeptSlots ||
            s.symbols.capacity() > 4 * kMaxKeptSlots) {
          return false;
        }
        s.Reset();
        return true;
      });
  return *pool;
}

}  // namespace

void RunLookupCache::Store::Reset() {
  by_name.Reset();
  by_short_name.Reset();
  first.Reset();
  first_short.Reset();
  symbols.clear();
  names.Reset();
}

RunLookupCache::RunLookupCache(const WorkspaceView* inner)
    : inner_(inner), store_(StorePool().Take()) {}

symbols::SymbolPtr RunLookupCache::LookupSymbol(std::string_view name) const {
  if (const symbols::SymbolPtr* hit = store_->first.Get(name)) return *hit;
  symbols::SymbolPtr s = inner_->LookupSymbol(name);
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
  Candidates(false, name, out);
}

void RunLookupCache::LookupSymbolByShortNameCandidates(std::string_view short_name,
                                                       std::vector<symbols::SymbolPtr>* out) const {
  Candidates(true, short_name, out);
}

void RunLookupCache::Candidates(bool short_name, std::string_view name,
                                std::vector<symbols::SymbolPtr>* out) const {
  auto& table = short_name ? store_->by_short_name : store_->by_name;
  std::vector<symbols::SymbolPtr>& all = store_->symbols;
  if (const auto* run = table.Get(name)) {
    out->insert(out->end(), all.begin() + run->first, all.begin() + run->first + run->second);
    return;
  }
  const size_t from = all.size();
  if (const CandidateLookups* c = inner_->Candidates()) {
    if (short_name) {
      c->LookupSymbolByShortNameCandidates(name, &all);
    } else {
      c->LookupSymbolCandidates(name, &all);
    }
  } else if (symbols::SymbolPtr s =
                 short_name ? inner_->LookupSymbolByShortName(name) : inner_->LookupSymbol(name)) {
    all.push_back(std::move(s));
  }
  table.Set(store_->names.Keep(name),
            {static_cast<uint32_t>(from), static_cast<uint32_t>(all.size() - from)}, true);
  out->insert(out->end(), all.begin() + from, all.end());
}

}  // namespace phpq::inspect
