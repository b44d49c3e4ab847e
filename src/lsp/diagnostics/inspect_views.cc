/*
 * Adapts the workspace and a file's type graph to the interfaces the inspections read. Lookups by
 * name and by owner first ask for a job's memo that belongs to this workspace on the calling
 * thread, and go to the workspace itself when there is none; the remaining queries go to it
 * directly. The memo is fetched anew on each call, so one view works with and without it. The type
 * graph may be null, and its queries then give empty answers.
 */
#include "lsp/diagnostics/inspect_views.h"

#include <utility>

#include "lsp/diagnostics/job_lookup_memo.h"
#include "lsp/lookups/symbol_views.h"

namespace phpq::lsp::diagnostics {

WorkspaceInspectView::WorkspaceInspectView(const workspace::Workspace* workspace,
                                           std::string version)
    : workspace_(workspace), version_(std::move(version)) {}

std::string WorkspaceInspectView::PHPVersion() const {
  // The workspace's version is read at the time of the call, not copied when the view is built.
  return version_.empty() ? workspace_->PHPVersion() : version_;
}

symbols::SymbolPtr WorkspaceInspectView::LookupSymbol(std::string_view name) const {
  // The view keeps no pointer to the memo, which may be gone by the next call.
  if (JobLookupMemo* memo = JobLookupMemo::For(workspace_)) return memo->LookupSymbol(name);
  return workspace_->LookupSymbol(name);
}

symbols::SymbolPtr WorkspaceInspectView::LookupSymbolByShortName(std::string_view name) const {
  if (JobLookupMemo* memo = JobLookupMemo::For(workspace_)) {
    return memo->LookupSymbolByShortName(name);
  }
  return workspace_->LookupSymbolByShortName(name);
}

// Adds to the list and does not clear it, on both paths, so a caller can collect the members of
// several owners in one list.
void WorkspaceInspectView::MembersByOwner(std::string_view owner_fqcn,
                                          std::vector<symbols::SymbolPtr>* out) const {
  if (JobLookupMemo* memo = JobLookupMemo::For(workspace_)) {
    memo->MembersByOwner(owner_fqcn, out);
    return;
  }
  for (symbols::SymbolPtr& s : workspace_->MembersByOwner(owner_fqcn)) {
    out->push_back(std::move(s));
  }
}

std::vector<symbols::SymbolPtr> WorkspaceInspectView::All() const { return workspace_->All(); }

int64_t WorkspaceInspectView::Len() const { return static_cast<int64_t>(workspace_->Len()); }

std::vector<symbols::SymbolPtr> WorkspaceInspectView::LookupGlobalVariable(
    std::string_view name) const {
  return workspace_->LookupGlobalVariable(name);
}

// Goes past the memo, so repeated calls for one file repeat the workspace's work.
std::vector<symbols::SymbolPtr> WorkspaceInspectView::SymbolsForFile(std::string_view path) const {
  return workspace_->SymbolsForFile(path);
}

inspect::UsageCounts WorkspaceInspectView::UsageCountersOf(std::string_view key) const {
  return workspace_->UsageCounters(key);
}

std::optional<int64_t> WorkspaceInspectView::SymbolCount() const {
  return static_cast<int64_t>(workspace_->SymbolCount());
}

std::string WorkspaceInspectView::ResolveNameAt(std::string_view file, int32_t offset,
                                                std::string_view name) const {
  // The cache is safe for concurrent use; asking it changes no declaration.
  return lookups::ResolveNameInFile(*const_cast<workspace::Workspace*>(workspace_), file, offset,
                                    name);
}

void WorkspaceInspectView::LookupSymbolCandidates(std::string_view name,
                                                  std::vector<symbols::SymbolPtr>* out) const {
  // Appended: the workspace answers an empty name with an empty list.
  if (JobLookupMemo* memo = JobLookupMemo::For(workspace_)) {
    // The flag chooses the index: false for the name as given, true for the short name.
    memo->Candidates(name, false, out);
    return;
  }
  for (symbols::SymbolPtr& s : workspace_->LookupSymbolCandidates(name)) {
    out->push_back(std::move(s));
  }
}

void WorkspaceInspectView::LookupSymbolByShortNameCandidates(
    std::string_view short_name, std::vector<symbols::SymbolPtr>* out) const {
  if (JobLookupMemo* memo = JobLookupMemo::For(workspace_)) {
    memo->Candidates(short_name, true, out);
    return;
  }
  for (symbols::SymbolPtr& s : workspace_->LookupSymbolByShortNameCandidates(short_name)) {
    out->push_back(std::move(s));
  }
}

// Lets a caller tell "nothing can be lent" from "no candidates", which LendCandidates both answers
// with an empty span.
bool WorkspaceInspectView::LendsCandidates() const {
  return JobLookupMemo::For(workspace_) != nullptr;
}

// The span points into the memo's own lists and owns nothing, so it must not be kept beyond them.
// Without a memo there is no list that would outlive the call.
std::span<const symbols::SymbolPtr> WorkspaceInspectView::LendCandidates(std::string_view name,
                                                                         bool by_short_name) const {
  JobLookupMemo* memo = JobLookupMemo::For(workspace_);
  if (memo == nullptr || name.empty()) return {};
  return memo->LendCandidates(name, by_short_name);
}

types::Type TypeGraphView::TypeOfNode(const ast::Node* expr) const {
  return graph_ != nullptr ? graph_->LookupNodeTypeOrNil(expr) : types::Type();
}

// The span reads the graph's own storage, which stays alive as long as this view or another owner
// holds the graph.
std::span<const inspect::TypedSpan> TypeGraphView::Spans() const {
  if (graph_ == nullptr) return {};
  return graph_->Vertices();
}

types::Type TypeGraphView::VarTypeAt(std::string_view name, int32_t offset) const {
  if (graph_ == nullptr) return types::Type();
  const infer::VarTypeResult r = graph_->VarTypeAt(name, offset);
  // A variable that is not found gives the same empty type as a missing graph; a caller that must
  // know whether a typed binding exists asks HasTypedVariableAt.
  return r.found ? r.type : types::Type();
}

bool TypeGraphView::HasTypedVariableAt(std::string_view name, int32_t offset) const {
  return graph_ != nullptr && graph_->HasTypedBindingAt(name, offset);
}

}  // namespace phpq::lsp::diagnostics
