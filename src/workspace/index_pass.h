#pragma once

// One index pass over a project, in stages, each in a file of its own:
//   scan (index_pass_scan.cc): which files changed since the cache, which
//     vanished, and the pruning of those;
//   parse (index_pass_parse.cc): every file to index parsed on the
//     scheduler's pool, its declarations, scope tree, TODOs and include skeleton filed
//     in file order;
//   includes (index_pass_includes.cc): the include pass over the changed
//     files and their includers, beside the inference stage;
//   inference (index_pass_inference.cc): every file's edges, type graph and
//     flow scope, once every declaration is filed;
// and the pass itself (index_pass.cc), which runs them and signals
// readiness.
//
// The pass writes into the workspace that owns it (its indexes, per-file
// states, include upkeep, readiness signals and the save's early parts), so
// it holds a reference to it. It takes the workspace's locks as the
// workspace's own code does (mu_ first, the parts' locks after) and has
// none of its own. One pass runs at a time: the pass task alone writes the
// maps. Its edge writer files the inference stage's edges and may outlive
// the pass: the next pass, the save after a pass and the workspace's
// destruction wait for it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/sched/task_group.h"
#include "discovery/project_scan.h"
#include "infer/flow_scope.h"
#include "infer/type_graph.h"
#include "parsecache/parse_cache.h"
#include "symbols/ref_edge.h"
#include "symbols/symbol_index.h"
#include "typecache/manifest.h"
#include "workspace/include_upkeep.h"

namespace phpq::workspace {

class SharedTypes;
class Workspace;

// What one index pass found.
struct IndexOutcome {
  std::optional<discovery::ScanResult> scan;  // none when the pass failed early
  bool up_to_date = false;
  std::optional<base::Error> error;
};

// Counts of the last index pass and the cache load, for tools and tests.
struct PassCounts {
  size_t files = 0;       // files of the project the pass saw
  size_t parsed = 0;      // files the parse stage parsed
  size_t removed = 0;     // files forgotten because they vanished
  size_t from_cache = 0;  // files the loaded snapshot covered
  double save_ms = 0;     // the save after the first pass
};

class IndexPass {
 public:
  // A pass over this many files or fewer holds their trees for the
  // inference stage, which then parses none of them again: a file touched
  // since the cache was saved is parsed once. A larger pass parses its
  // files again: a tree held from parsing to inference costs about ten
  // bytes per byte of text (holding every tree made the cold peak on
  // WordPress twice as high, 146 -> 306 MB on 8 cores, and saved no time,
  // the include stage beside the inference stage taking as long; a budget
  // of 1 MB of text held added 12 MB to it for 80 of 1,726 parses).
  static constexpr size_t kHeldTreeFiles = 32;

  explicit IndexPass(Workspace& ws) : ws_(ws) {}
  IndexPass(const IndexPass&) = delete;
  IndexPass& operator=(const IndexPass&) = delete;

  // One index pass over the project.
  IndexOutcome Run(std::stop_token stop);
  // Waits until the last pass's edges are all in the index and
  // referencesDone was signalled.
  void WaitForEdgeWriter() { edge_writer_.Wait(); }

  // Scan stage.
  // The cached file list when no directory changed and every file exists.
  static std::optional<discovery::ScanResult> CheckCachedTree(const typecache::FileTimes& files,
                                                              const typecache::FileTimes& dirs);
  bool IsFileKnown(const std::string& path) const;
  std::vector<std::string> UnknownFiles(const std::vector<std::string>& files) const;
  // Forgets every file that is not a key of `current`, except that a file
  // open in the editor keeps its declarations and edges; the files whose
  // declarations went.
  std::vector<std::string> PruneVanishedFiles(const std::map<std::string, int64_t>& current);

  // The file's edges, type graph and flow scope (inference stage); the
  // workspace's per-file re-indexing uses it too. Its text lets the flow
  // walk look for `@var` comments only around the text's `@var`s. The
  // graph's types go through `shared` when given. A caller giving
  // `member_edges` (whether to add them, else the workspace's setting, read
  // under its mu_) files the edges itself, which then carry no file.
  std::shared_ptr<const infer::TypeGraph> InferEdges(const std::string& path,
                                                     const parsecache::ParsedFile& file,
                                                     std::vector<symbols::RefEdge>& edges,
                                                     std::shared_ptr<const infer::FlowScope>& flow,
                                                     SharedTypes* shared = nullptr,
                                                     const bool* member_edges = nullptr);

 private:
  struct ParsedFileRecord;
  struct InferredFileRecord;
  using IncludeSkeletons = IncludeUpkeep::IncludeSkeletons;

  // Parses `files` on the scheduler's pool and applies each record as it
  // comes.
  void RunParseStage(std::stop_token stop, const std::vector<std::string>& files,
                     const std::map<std::string, int64_t>& times, int level,
                     std::vector<ParsedFileRecord>& records);
  void ApplyParsedRecord(ParsedFileRecord& record, std::vector<symbols::FileSymbolList>& batch);
  // The include pass over `seed` and its includers, with the skeletons the
  // parse stage took; then the save's tail starts.
  std::optional<base::Error> RunIncludeStage(std::stop_token stop,
                                             const std::vector<std::string>& seed,
                                             const IncludeSkeletons& skeletons);
  // Infers every record's file on the workers, which start at once, while
  // `beside` runs on the calling thread; then files the results in record
  // order, and its edge writer signals referencesDone. An error of `beside`
  // ends the stage: the workers stop and nothing is filed.
  std::optional<base::Error> RunInferenceStage(
      std::stop_token stop, int level, std::vector<ParsedFileRecord>& records,
      const std::function<std::optional<base::Error>()>& beside);

  Workspace& ws_;
  // The inference stage's edge writer (a stage thread while it runs).
  base::TaskGroup edge_writer_{base::Lane::kIndexing};
};

}  // namespace phpq::workspace
