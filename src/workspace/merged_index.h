#pragma once

// The four symbol indexes of one workspace as one: the project's own files,
// the installed packages, PHP's built-ins and the include paths, with the
// lookups over all four (the earlier source wins) and the visible key sets
// of one generation.
//
// Lock: `mu_` guards the three outside pointers, the key set caches and the
// changes of the generation. Each lookup copies the pointers under it and asks the indexes
// after releasing it, so it works on the indexes installed when it started;
// the indexes lock themselves. A caller may hold its own lock around these
// calls; nothing here calls back into it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "symbols/symbol_index.h"

namespace phpq::workspace {

// The SymbolKeys of what one file sees: its own visible project part, and
// the outside part shared by every file of one generation. Read only.
class VisibleKeySet {
 public:
  using Keys = std::unordered_set<std::string>;
  VisibleKeySet(std::shared_ptr<const Keys> project, std::shared_ptr<const Keys> outside)
      : project_(std::move(project)), outside_(std::move(outside)) {}
  bool Contains(std::string_view key) const;
  size_t Size() const;

 private:
  std::shared_ptr<const Keys> project_;
  std::shared_ptr<const Keys> outside_;
};
using VisibleKeySetPtr = std::shared_ptr<const VisibleKeySet>;

class MergedIndex {
 public:
  using IndexPtr = std::shared_ptr<symbols::SymbolIndex>;
  using SymbolPtr = symbols::SymbolPtr;
  using SymbolList = symbols::SymbolList;

  // The three outside indexes as one lookup saw them.
  struct Outside {
    IndexPtr vendor, stubs, include_paths;
  };

  // `project` is never replaced.
  explicit MergedIndex(IndexPtr project);

  symbols::SymbolIndex& Project() const { return *project_; }
  Outside OutsideIndexes() const;
  IndexPtr Vendor() const;
  // Each raises the generation.
  void SetStubs(IndexPtr index);
  void SetVendor(IndexPtr index);
  void SetIncludePaths(IndexPtr index);
  // Runs `change` on the package index and raises the generation, under the
  // lock, when `vendor` is still the one installed; else nothing.
  void ChangeVendorIf(const IndexPtr& vendor,
                      const std::function<void(symbols::SymbolIndex&)>& change);

  // Raised on every change a cached lookup may have read; the key set caches
  // of older generations are dropped. Read without the lock.
  uint64_t Generation() const;
  void RaiseGeneration();

  // The lookups over the given outside indexes.
  SymbolPtr LookupAtDepth(std::string_view name, int depth, const Outside& o) const;
  SymbolList CandidatesIn(const Outside& o, std::string_view name, SymbolList buffer) const;
  SymbolList ShortNameCandidatesIn(const Outside& o, std::string_view short_name,
                                   SymbolList buffer) const;
  std::vector<SymbolPtr>& AllToIn(const Outside& o, std::vector<SymbolPtr>& list) const;

  // The same over the indexes installed now.
  SymbolPtr Lookup(std::string_view name) const;
  SymbolList Candidates(std::string_view name, SymbolList buffer) const;
  SymbolList ShortNameCandidates(std::string_view short_name, SymbolList buffer) const;
  SymbolList GlobalVariable(std::string_view name) const;
  // Built-ins and include paths filtered by `version`.
  SymbolList ByPrefix(std::string_view prefix, const std::string& version, SymbolList buffer) const;
  SymbolList NamespaceByPrefix(std::string_view namespace_name, std::string_view prefix,
                               const std::string& version, SymbolList buffer) const;
  std::vector<std::string> ChildNamespaces(std::string_view parent, std::string_view prefix) const;
  SymbolList DirectSubtypes(std::string_view name) const;
  std::vector<SymbolPtr>& AllTo(std::vector<SymbolPtr>& list) const;
  size_t Len() const;
  SymbolList MembersByOwner(std::string_view owner, SymbolList buffer) const;

  // What one file sees, given the files it sees of the project.
  SymbolList Visible(const std::vector<std::string>& files, SymbolList buffer) const;
  SymbolList VisibleCandidates(const std::vector<std::string>& files, std::string_view name,
                               SymbolList buffer) const;
  SymbolList VisibleShortNameCandidates(const std::vector<std::string>& files,
                                        std::string_view short_name, SymbolList buffer) const;

  // A visible key set in two steps: Start answers the cached set of the
  // current generation, or what a build needs, read at once (a caller
  // reading the include graph under its own lock calls it under that lock);
  // Build then builds the set outside every lock and keeps it unless the
  // generation moved on.
  struct KeySetStart {
    uint64_t generation = 0;
    VisibleKeySetPtr cached;
    Outside outside;
  };
  KeySetStart StartKeySet(const std::string& path) const;
  VisibleKeySetPtr BuildKeySet(const std::string& path, const KeySetStart& start,
                               const std::vector<std::string>& files);

 private:
  struct KeySetEntry {
    uint64_t generation = 0;
    VisibleKeySetPtr keys;
  };
  // Under the write side of mu_.
  void RaiseGenerationLocked();
  std::shared_ptr<const VisibleKeySet::Keys> OutsideKeys(uint64_t generation, const Outside& o);

  const IndexPtr project_;
  mutable std::shared_mutex mu_;
  IndexPtr stubs_, vendor_, include_paths_;
  // Written under the write side of mu_.
  std::atomic<uint64_t> generation_{0};
  std::unordered_map<std::string, KeySetEntry> key_sets_;
  // The outside part of every key set, once per generation.
  uint64_t outside_keys_generation_ = UINT64_MAX;
  std::shared_ptr<const VisibleKeySet::Keys> outside_keys_;
};

}  // namespace phpq::workspace
