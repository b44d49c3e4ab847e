#pragma once

// Several projects seen as one symbol source, for a document that is
// analysed against its own project and the others of its search scope; and
// the inspections' source with its usage counters widened to every open
// project. Both are built for one request and used by its task alone.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "infer/symbol_source.h"
#include "inspect/views.h"
#include "lsp/projects/projects.h"
#include "symbols/ref_edge.h"
#include "symbols/symbol.h"

namespace phpq::lsp::lookups {

// A bare class name as the imports and namespace at the offset of the file
// read it, from the workspace's parse of the file (its parse cache: one
// parse per unchanged file); "" when unknown.
std::string ResolveNameInFile(workspace::Workspace& workspace, std::string_view file,
                              int32_t offset, std::string_view name);

// One project of a view as its lookups stand now: what is read through the
// view stays the same while every stamp of the view stays equal.
struct WorkspaceStamp {
  const workspace::Workspace* address = nullptr;
  // Empty for a handle that owns nothing; then the address alone names it.
  std::weak_ptr<const workspace::Workspace> owner;
  uint64_t lookups = 0;  // the lookup generation (outside indexes, versions)
  uint64_t symbols = 0;  // the generation of the project's own Symbols

  bool operator==(const WorkspaceStamp& o) const;
};
using ViewStamps = std::vector<WorkspaceStamp>;

class MultiWorkspaceSource final : public infer::SymbolSource,
                                   public inspect::WorkspaceView,
                                   public inspect::CandidateLookups {
 public:
  using ProjectPtr = projects::ProjectPtr;
  using SymbolPtr = symbols::SymbolPtr;
  using SymbolVec = std::vector<SymbolPtr>;

  // None when neither the primary nor any other project can be searched.
  // Projects without a root, and a second project of the same canonical
  // root (lower-cased root when it has no canonical form), are left out.
  static std::optional<MultiWorkspaceSource> Make(ProjectPtr primary,
                                                  const std::vector<ProjectPtr>& others);

  const ProjectPtr& Primary() const { return primary_; }
  const std::vector<ProjectPtr>& Workspaces() const { return workspaces_; }
  // A stamp of each project searched, in search order.
  ViewStamps Stamps() const;

  // Questions about the document itself go to the primary.
  std::string PHPVersion() const override;
  int LexerPHPVersion() const;
  parsecache::ParseCache* FileCache() const;
  std::string ResolveNameAt(const ast::Node* root, std::string_view name, int64_t offset) const;
  // Names as the file's own imports and namespace read them: the primary's
  // parse of the file, through its parse cache.
  bool CanResolveNamesAt() const override { return primary_ != nullptr; }
  std::string ResolveNameAt(std::string_view file, int32_t offset,
                            std::string_view name) const override;
  SymbolVec SymbolsForFile(std::string_view path) const override;
  symbols::UsageCounts UsageCountersOf(std::string_view key) const override;

  // Lookups over every project in order: the first found wins, lists are
  // merged without duplicates.
  SymbolPtr LookupSymbol(std::string_view name) const override;
  SymbolPtr Lookup(std::string_view name) const override { return LookupSymbol(name); }
  SymbolPtr LookupSymbolByShortName(std::string_view name) const override;
  SymbolPtr LookupByShortName(std::string_view name) const override {
    return LookupSymbolByShortName(name);
  }
  void LookupSymbolCandidates(std::string_view name, SymbolVec* out) const override;
  void LookupSymbolByShortNameCandidates(std::string_view short_name,
                                         SymbolVec* out) const override;
  SymbolVec LookupAll(std::string_view name) const override;
  SymbolVec& AllTo(SymbolVec& list) const override;
  SymbolVec All() const override;
  int64_t Len() const override;
  std::optional<int64_t> SymbolCount() const override { return Len(); }
  void MembersByOwner(std::string_view owner, SymbolVec* out) const override;
  SymbolVec MembersWithTraits(std::string_view class_name) const;
  SymbolVec LookupGlobalVariable(std::string_view name) const override;
  const inspect::CandidateLookups* Candidates() const override { return this; }

 private:
  MultiWorkspaceSource(ProjectPtr primary, std::vector<ProjectPtr> workspaces)
      : primary_(std::move(primary)), workspaces_(std::move(workspaces)) {}

  ProjectPtr primary_;
  std::vector<ProjectPtr> workspaces_;
  mutable std::optional<SymbolVec> all_cache_;
};

// The inspections' source with usage counters summed over every open
// project of the registry; everything else is the inner source's.
class RegistryWideSource final : public inspect::WorkspaceView {
 public:
  using SymbolPtr = symbols::SymbolPtr;
  using SymbolVec = std::vector<SymbolPtr>;

  RegistryWideSource(const inspect::WorkspaceView* inner, const projects::Registry* registry)
      : inner_(inner), registry_(registry) {}

  std::string PHPVersion() const override;
  SymbolVec SymbolsForFile(std::string_view path) const override;
  SymbolPtr LookupSymbol(std::string_view name) const override;
  SymbolPtr LookupSymbolByShortName(std::string_view name) const override;
  SymbolVec All() const override;
  int64_t Len() const override;
  void MembersByOwner(std::string_view owner, SymbolVec* out) const override;
  SymbolVec LookupGlobalVariable(std::string_view name) const override;
  symbols::UsageCounts UsageCountersOf(std::string_view key) const override;
  std::optional<int64_t> SymbolCount() const override;

 private:
  const inspect::WorkspaceView* inner_;
  const projects::Registry* registry_;
};

}  // namespace phpq::lsp::lookups
