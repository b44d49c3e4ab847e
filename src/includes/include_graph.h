#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ast/function_ref.h"
#include "includes/constants_pool.h"
#include "includes/include_info.h"

namespace phpq::includes {

// The include records of a project's files with the reverse edges from each
// file to its includers. Safe for any number of threads.
class IncludeGraph {
 public:
  struct EntryConstants {
    // The includers' map itself where they all share one.
    SharedConstants constants;
    bool contributed = false;
    bool has_includers = false;
  };
  // Returns false to stop.
  using Visit = std::function<bool(const std::string& path, const IncludeInfo& record)>;

  // What Revise changed.
  struct Diff {
    bool changed = false;          // false: an equal record was stored, and stays
    bool exports_changed = false;  // a new file, or other exported constants
    // The targets whose entry constants are new, other or gone, sorted.
    std::vector<std::string> entries_changed;
  };

  // Ignored for an empty path.
  void Update(const IncludeInfo& info);
  // Stores the record unless an equal one is stored. A revision whose base
  // is no longer the stored record is made whole from its base first.
  // Ignored for an empty path.
  Diff Revise(IncludeRevision&& revision);
  void ReplaceAll(std::map<std::string, IncludeInfo> infos);
  void Remove(const std::string& path);

  std::optional<IncludeInfo> Get(const std::string& path) const;
  // The stored record without a copy; a later change stores another one.
  std::shared_ptr<const IncludeInfo> Shared(const std::string& path) const;
  bool Has(const std::string& path) const;
  std::optional<ConstantMap> ExportedConstants(const std::string& path) const;
  // Calls `use` with the exported constants of `path` when it has some,
  // under the shared lock (it must not change the graph); false when not.
  bool VisitExportedConstants(const std::string& path,
                              ast::FunctionRef<void(const ConstantMap&)> use) const;
  // Counts the changes: every change of the records gives a new value.
  uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }
  // Sorted by byte order.
  std::vector<std::string> IncludersOf(const std::string& path) const;
  // Every file reachable through static includes, the start excluded; sorted.
  std::vector<std::string> TransitiveIncludes(const std::string& path) const;
  // The constants that every includer passing some had, with equal values,
  // when it included `path`.
  EntryConstants EntryConstantsFor(const std::string& path) const;

  // In path order. The callbacks run under the shared lock and must not
  // change the graph.
  void ForEach(const Visit& visit) const;
  void ForEachAbsoluteExporter(const Visit& visit) const;

 private:
  using Record = std::shared_ptr<IncludeInfo>;
  using Files = std::map<std::string, Record>;
  Files::iterator FindLocked(std::string_view path);
  Files::const_iterator FindLocked(std::string_view path) const;
  Files::iterator AddLocked(std::string path, IncludeInfo info);
  void UpdateLocked(IncludeInfo info);
  void LinkLocked(const std::string& path, const IncludeInfo& info);
  void UnlinkLocked(const std::string& path, const IncludeInfo& old);
  void ShareEntriesLocked(IncludeInfo& info);

  mutable std::shared_mutex mu_;
  // Ordered, so that visits run in path order and results never depend on
  // hashing. A record is changed in place only while no one else holds it.
  Files files_;
  // The same by hash, for lookups.
  std::unordered_map<std::string_view, Files::iterator> index_;
  std::unordered_map<std::string, std::set<std::string>> includers_;
  std::set<std::string> absolute_exporters_;
  ConstantsPool entry_pool_;
  // Written under the write lock.
  std::atomic<uint64_t> generation_{0};
};

}  // namespace phpq::includes
