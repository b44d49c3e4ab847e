#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "includes/include_info.h"

namespace phpq::includes {

// The include records of a project's files with the reverse edges from each
// file to its includers. Safe for any number of threads.
class IncludeGraph {
 public:
  struct EntryConstants {
    ConstantMap constants;
    bool contributed = false;
    bool has_includers = false;
  };
  // Returns false to stop.
  using Visit = std::function<bool(const std::string& path, const IncludeInfo& record)>;

  // Ignored for an empty path.
  void Update(const IncludeInfo& info);
  void ReplaceAll(const std::map<std::string, IncludeInfo>& infos);
  void Remove(const std::string& path);

  std::optional<IncludeInfo> Get(const std::string& path) const;
  bool Has(const std::string& path) const;
  std::optional<ConstantMap> ExportedConstants(const std::string& path) const;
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
  void UpdateLocked(const IncludeInfo& info);
  void UnlinkLocked(const std::string& path, const IncludeInfo& old);

  mutable std::shared_mutex mu_;
  // Ordered, so that visits run in path order and results never depend on
  // hashing.
  std::map<std::string, IncludeInfo> files_;
  std::unordered_map<std::string, std::set<std::string>> includers_;
  std::set<std::string> absolute_exporters_;
};

}  // namespace phpq::includes
