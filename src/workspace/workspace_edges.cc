// Reference edges and usage counts gathered over the four indexes.

#include <unordered_set>

#include "base/text.h"
#include "infer/infer_context.h"
#include "infer/member_refs.h"
#include "symbols/reference_collector.h"
#include "workspace/flow_globals.h"
#include "workspace/workspace.h"

namespace phpq::workspace {

// Gathers reference edges for one target from the project's index and the three outside ones, and
// drops repeats by a text key. EdgesTo and FindEdgesForMember hold the outside indexes in a local
// for the whole call, ask the indexes that exist and hand the lists to MergeEdges, which tells
// edges apart by EdgeKey. MemberEdgesInFile instead works out one file's edges afresh from its
// parse. Usage counts and a file's symbols come from the project's index alone.
std::string EdgeKey(const RefEdge& edge) {
  std::string key;
  const std::string lower =
      edge.target_fqcn_lower.empty() ? base::AsciiLowerText(edge.target_fqcn) : std::string();
  const std::string& target = edge.target_fqcn_lower.empty() ? lower : edge.target_fqcn_lower;
  key.reserve(target.size() + edge.file.size() + 40);
  key += target;
  key += '|';
  key += edge.file;
  key += '|';
  key += symbols::String(edge.kind);
  key += '|';
  key += std::to_string(edge.pos ? edge.pos->StartLine : 0);
  key += '|';
  key += std::to_string(edge.pos ? edge.pos->StartPos : 0);
  return key;
}

// The first copy of an edge wins, so the order of the lists decides which index's copy is kept.
// Edges without a position are dropped before a key is made.
std::vector<RefEdge> MergeEdges(const std::vector<std::vector<RefEdge>>& lists) {
  std::vector<RefEdge> out;
  std::unordered_set<std::string> seen;
  for (const auto& list : lists) {
    for (const RefEdge& edge : list) {
      if (!edge.pos) continue;
      if (seen.insert(EdgeKey(edge)).second) out.push_back(edge);
    }
  }
  return out;
}

std::vector<RefEdge> Workspace::EdgesTo(std::string_view target) const {
  const Outside o = OutsideIndexes();
  std::vector<std::vector<RefEdge>> lists;
  for (const symbols::SymbolIndex* index :
       {symbols_.get(), o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index != nullptr) lists.push_back(index->EdgesTo(target));
  }
  return MergeEdges(lists);
}

std::vector<RefEdge> Workspace::FindEdgesForMember(std::string_view key) const {
  const Outside o = OutsideIndexes();
  std::vector<std::vector<RefEdge>> lists;
  for (const symbols::SymbolIndex* index :
       {symbols_.get(), o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index != nullptr) lists.push_back(index->FindEdgesForMember(key));
  }
  return MergeEdges(lists);
}

std::vector<RefEdge> Workspace::MemberEdgesInFile(const std::string& path,
                                                  std::string_view target) {
  if (path.empty() || target.empty()) return {};
  auto parsed = ParseFile(path);
  if (!parsed) return {};
  const ast::Node* root = (*parsed)->root;
  std::vector<RefEdge> edges;
  {
    // A fresh scope that goes back to its pool when this block ends.
    infer::FlowScopeLease scope = infer::BuildFlowScope(root, nullptr, false);
    FlowGlobals globals(scope.get());
    edges = symbols::CollectReferences(path, root, symbols_.get(), {&globals});
  }
  bool member_edges = false;
  {
    // The flag is copied under the lock, so the graph build below runs without holding `mu_`.
    std::shared_lock lock(mu_);
    member_edges = member_edges_;
  }
  if (member_edges) {
    auto graph = infer::BuildTypeGraph(path, root, this, /*lean=*/false);
    if (graph) infer::CollectMemberRefs(root, *graph, this, path, edges);
  }
  const std::string lower = base::AsciiLowerText(target);
  std::vector<RefEdge> out;
  for (RefEdge& edge : edges) {
    // Moving out of `edges` is fine here, as the list is local and not read again.
    if (edge.pos && base::AsciiLowerText(edge.target_fqcn) == lower) out.push_back(std::move(edge));
  }
  return out;
}

symbols::UsageCounts Workspace::UsageCounters(std::string_view name) const {
  return symbols_->UsageCountsOf(name);
}

SymbolList Workspace::SymbolsForFile(std::string_view path) const {
  return symbols_->SymbolsOfFile(path);
}

}  // namespace phpq::workspace
