// The index pass, answered by the index pass part (index_pass.h), and the
// memory the first pass and its save give back.

#include "base/allocator_tuning.h"
#include "lexer/block_cache.h"
#include "workspace/workspace.h"

namespace phpq::workspace {

IndexOutcome Workspace::IndexProject(std::stop_token stop) { return pass_.Run(stop); }

std::optional<discovery::ScanResult> Workspace::CheckCachedTree(const typecache::FileTimes& files,
                                                                const typecache::FileTimes& dirs) {
  return IndexPass::CheckCachedTree(files, dirs);
}

bool Workspace::IsFileKnown(const std::string& path) const { return pass_.IsFileKnown(path); }

std::vector<std::string> Workspace::UnknownFiles(const std::vector<std::string>& files) const {
  return pass_.UnknownFiles(files);
}

std::vector<std::string> Workspace::PruneVanishedFiles(
    const std::map<std::string, int64_t>& current) {
  return pass_.PruneVanishedFiles(current);
}

std::shared_ptr<const infer::TypeGraph> Workspace::InferEdges(
    const std::string& path, const parsecache::ParsedFile& file, std::vector<RefEdge>& edges,
    std::shared_ptr<const infer::FlowScope>& flow) {
  return pass_.InferEdges(path, file, edges, flow);
}

void Workspace::LeaveForPassTrim(std::shared_ptr<const void> leftover) {
  std::lock_guard lock(leftovers_mu_);
  pass_leftovers_.push_back(std::move(leftover));
}

void Workspace::ReleasePassMemory() {
  if (!type_graphs_kept_after_pass_.load()) type_graphs_->Trim();
  std::vector<std::shared_ptr<const void>> leftovers;
  {
    std::lock_guard lock(leftovers_mu_);
    leftovers.swap(pass_leftovers_);
  }
  // Beside whatever comes next: the frees and the trim walk every heap, and
  // the index is ready without them. Joins the pass's own trim first.
  pass_trim_.Wait();
  pass_trim_.Run([leftovers = std::move(leftovers)]() mutable {
    leftovers.clear();
    // The parsing threads' spare blocks, kept for parses that may not come.
    lexer::EmptyBlockCaches();
    base::ReturnFreeMemory();
  });
}

PassCounts Workspace::LastPassCounts() const {
  std::shared_lock lock(mu_);
  return counts_;
}

}  // namespace phpq::workspace
