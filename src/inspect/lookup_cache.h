#pragma once

// The project's lookups of one inspection run, asked once per name: a file
// names the same classes, functions and constants many times, and a real
// index lowers and hashes the name across four indexes at every ask. Not
// invalidated within the run, as the run's member caches.

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/pool.h"
#include "containers/hash_map.h"
#include "inspect/text_arena.h"
#include "inspect/views.h"

namespace phpq::inspect {

class RunLookupCache final : public WorkspaceView, public CandidateLookups {
 public:
  // `inner` outlives the cache; its storage comes from pools and goes back
  // when the cache goes.
  explicit RunLookupCache(const WorkspaceView* inner);
  RunLookupCache(const RunLookupCache&) = delete;
  RunLookupCache& operator=(const RunLookupCache&) = delete;

  std::string PHPVersion() const override { return inner_->PHPVersion(); }
  bool CanResolveNamesAt() const override { return inner_->CanResolveNamesAt(); }
  std::string ResolveNameAt(std::string_view file, int32_t offset,
                            std::string_view name) const override {
    return inner_->ResolveNameAt(file, offset, name);
  }
  symbols::SymbolPtr LookupSymbol(std::string_view name) const override;
  symbols::SymbolPtr LookupSymbolByShortName(std::string_view name) const override;
  void MembersByOwner(std::string_view owner_fqcn,
                      std::vector<symbols::SymbolPtr>* out) const override {
    inner_->MembersByOwner(owner_fqcn, out);
  }
  std::vector<symbols::SymbolPtr> All() const override { return inner_->All(); }
  int64_t Len() const override { return inner_->Len(); }
  std::vector<symbols::SymbolPtr> LookupGlobalVariable(std::string_view name) const override {
    return inner_->LookupGlobalVariable(name);
  }
  std::vector<symbols::SymbolPtr> SymbolsForFile(std::string_view path) const override {
    return inner_->SymbolsForFile(path);
  }
  UsageCounts UsageCountersOf(std::string_view key) const override {
    return inner_->UsageCountersOf(key);
  }
  // Always: without the inner view's candidates, its one symbol per name.
  const CandidateLookups* Candidates() const override { return this; }
  std::optional<int64_t> SymbolCount() const override { return inner_->SymbolCount(); }

  void LookupSymbolCandidates(std::string_view name,
                              std::vector<symbols::SymbolPtr>* out) const override;
  void LookupSymbolByShortNameCandidates(std::string_view short_name,
                                         std::vector<symbols::SymbolPtr>* out) const override;
  // Lent from the cache's blocks, which never move while the cache lives:
  // the symbols stay alive through it even when their file is indexed
  // again meanwhile. An inner view that lends its own lists (which outlive
  // the cache, as the view does) has them passed on as they are.
  bool LendsCandidates() const override { return true; }
  std::span<const symbols::SymbolPtr> LendCandidates(std::string_view name,
                                                     bool by_short_name) const override {
    return Candidates(by_short_name, name);
  }

  // The cache's storage, pooled.
  struct Store {
    // Name (exact bytes) to its list in `blocks`.
    containers::HashMap<std::string_view, std::span<const symbols::SymbolPtr>> by_name{8};
    containers::HashMap<std::string_view, std::span<const symbols::SymbolPtr>> by_short_name{8};
    containers::HashMap<std::string_view, symbols::SymbolPtr> first{8};
    containers::HashMap<std::string_view, symbols::SymbolPtr> first_short{8};
    // The lists, each whole in one block. A block is filled only up to the
    // room it was made with, so its elements never move.
    std::vector<std::vector<symbols::SymbolPtr>> blocks;
    // One miss's candidates, before they are kept.
    std::vector<symbols::SymbolPtr> gathered;
    TextArena names;
    // Moves the gathered candidates into a block; their list.
    std::span<const symbols::SymbolPtr> KeepGathered();
    size_t KeptCapacity() const;
    void Reset();
  };

 private:
  std::span<const symbols::SymbolPtr> Candidates(bool short_name, std::string_view name) const;

  const WorkspaceView* inner_;
  base::Pool<Store>::Lease store_;
};

}  // namespace phpq::inspect
