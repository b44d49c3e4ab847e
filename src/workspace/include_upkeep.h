#pragma once

// The include graph of one workspace and its upkeep: installing include
// records (and forgetting the type graphs and diagnostics a change makes
// stale), finding the files a change affects, the path constants in effect
// for a file, and the pass that re-resolves files and their includers until
// the graph is stable.
//
// Lock: `mu_` guards the graph pointer alone and is a leaf, so a caller may
// hold its own lock around Graph and Replace. The graph, the file cache, the
// project index, the type-graph store and the per-file states lock
// themselves; none of them is called under `mu_`.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "includes/include_graph.h"
#include "includes/include_resolver.h"
#include "parsecache/parse_cache.h"
#include "symbols/symbol_index.h"
#include "typecache/cache_store.h"
#include "workspace/file_states.h"

namespace phpq::workspace {

// Re-queues of one file within one include pass before it is refused.
inline constexpr int kIncludeRequeueLimit = 10;

class IncludeUpkeep {
 public:
  struct Change {
    bool changed = false;
    bool exports_changed = false;
    std::vector<std::string> affected;  // filled only when propagating
  };
  // A constant whose value is an absolute path: one an include record
  // exports (keeping its case), or a global constant of the project index
  // (by lower-cased name).
  struct PathConstant {
    std::string exporter;  // empty for the index's
    std::string name;
    std::string value;
  };
  using PathConstants = std::vector<PathConstant>;
  using ParsedFiles = std::unordered_map<std::string, parsecache::ParsedFilePtr>;
  using IncludeSkeletons = std::unordered_map<std::string, includes::IncludeSkeleton>;

  // `level` gives the lexer level parses use.
  IncludeUpkeep(std::string root, parsecache::ParseCache& file_cache,
                const symbols::SymbolIndex& project, typecache::CacheStore& type_graphs,
                FileStates& states, std::function<int()> level);

  // Never null.
  std::shared_ptr<includes::IncludeGraph> Graph() const;
  // Installs an empty graph.
  void Replace();

  // The files and, breadth first, everything that includes them.
  std::vector<std::string> IncluderClosure(const std::vector<std::string>& files) const;
  Change ApplyRecord(const includes::IncludeInfo* record, bool propagate);
  Change ApplyRecord(includes::IncludeRevision&& revision, bool propagate);

  static PathConstants ExportedPathConstants(const includes::IncludeGraph* graph);
  PathConstants IndexPathConstants() const;
  // `sources`, when given, stands for both lists.
  std::optional<includes::ConstantMap> PathConstantsFor(
      const std::string& path, const PathConstants* sources = nullptr) const;
  std::optional<includes::ConstantMap> GlobalPathConstants(
      const std::string& path, const includes::IncludeGraph* graph,
      const PathConstants* sources = nullptr) const;
  std::optional<includes::ConstantMap> ExportedConstantsOf(const std::string& path,
                                                           std::set<std::string>& visited);

  // Re-resolves the files and their includers until the graph is stable;
  // `parsed` supplies parses, `skeletons` what the pass reads of them (the
  // pass parses the other files itself). The error is a cancellation.
  std::optional<base::Error> ResolvePass(std::stop_token stop,
                                         const std::vector<std::string>& files,
                                         ParsedFiles* parsed);
  std::optional<base::Error> ResolvePass(std::stop_token stop,
                                         const std::vector<std::string>& files,
                                         const IncludeSkeletons& skeletons);

 private:
  std::optional<base::Error> Resolve(std::stop_token stop, const std::vector<std::string>& files,
                                     const IncludeSkeletons* skeletons);

  // GlobalPathConstants' table over the current graph and the index, kept
  // while neither changes; none for another graph.
  struct TableMemo;
  std::shared_ptr<const TableMemo> SharedTable(const includes::IncludeGraph* graph) const;

  const std::string root_;
  parsecache::ParseCache& file_cache_;
  const symbols::SymbolIndex& project_;
  typecache::CacheStore& type_graphs_;
  FileStates& states_;
  const std::function<int()> level_;
  mutable std::mutex mu_;
  std::shared_ptr<includes::IncludeGraph> graph_ = std::make_shared<includes::IncludeGraph>();
  mutable std::mutex table_mu_;  // a leaf
  mutable std::shared_ptr<const TableMemo> table_memo_;
};

}  // namespace phpq::workspace
