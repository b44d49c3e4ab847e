#pragma once

// The views through which the inspections see a real project and a real
// file: the workspace with its four symbol indexes, and the file's type
// graph.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "infer/type_graph.h"
#include "inspect/views.h"
#include "workspace/workspace.h"

namespace phpq::lsp::diagnostics {

// The workspace behind inspect::WorkspaceView, with its candidate lookups
// and symbol count. `version` replaces the workspace's PHP version when not
// empty. The workspace must outlive the view.
class WorkspaceInspectView final : public inspect::WorkspaceView, public inspect::CandidateLookups {
 public:
  explicit WorkspaceInspectView(const workspace::Workspace* workspace, std::string version = "");

  std::string PHPVersion() const override;
  symbols::SymbolPtr LookupSymbol(std::string_view name) const override;
  symbols::SymbolPtr LookupSymbolByShortName(std::string_view name) const override;
  void MembersByOwner(std::string_view owner_fqcn,
                      std::vector<symbols::SymbolPtr>* out) const override;
  std::vector<symbols::SymbolPtr> All() const override;
  int64_t Len() const override;
  std::vector<symbols::SymbolPtr> LookupGlobalVariable(std::string_view name) const override;
  std::vector<symbols::SymbolPtr> SymbolsForFile(std::string_view path) const override;
  inspect::UsageCounts UsageCountersOf(std::string_view key) const override;
  const inspect::CandidateLookups* Candidates() const override { return this; }
  std::optional<int64_t> SymbolCount() const override;
  // Through the workspace's parse cache: one parse per unchanged file,
  // shared with every other user of the cache.
  bool CanResolveNamesAt() const override { return true; }
  std::string ResolveNameAt(std::string_view file, int32_t offset,
                            std::string_view name) const override;

  void LookupSymbolCandidates(std::string_view name,
                              std::vector<symbols::SymbolPtr>* out) const override;
  void LookupSymbolByShortNameCandidates(std::string_view short_name,
                                         std::vector<symbols::SymbolPtr>* out) const override;
  // While a job's lookup memo of the workspace is installed on the calling
  // thread: its lists, valid until the job's worker moves on to its next
  // file (a view lives within one file's analysis).
  bool LendsCandidates() const override;
  std::span<const symbols::SymbolPtr> LendCandidates(std::string_view name,
                                                     bool by_short_name) const override;

 private:
  const workspace::Workspace* workspace_;
  std::string version_;
};

// A file's type graph behind inspect::TypeView: the graph's vertices are
// the spans, read in place. The graph must outlive the view.
class TypeGraphView final : public inspect::TypeView {
 public:
  explicit TypeGraphView(std::shared_ptr<const infer::TypeGraph> graph)
      : graph_(std::move(graph)) {}

  types::Type TypeOfNode(const ast::Node* expr) const override;
  std::span<const inspect::TypedSpan> Spans() const override;
  types::Type VarTypeAt(std::string_view name, int32_t offset) const override;
  bool HasTypedVariableAt(std::string_view name, int32_t offset) const override;

 private:
  std::shared_ptr<const infer::TypeGraph> graph_;
};

}  // namespace phpq::lsp::diagnostics
