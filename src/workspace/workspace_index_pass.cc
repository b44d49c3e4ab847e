// The index pass, answered by the index pass part (index_pass.h), and the
// memory the first pass and its save give back (pass_memory.h).

#include "workspace/workspace.h"

namespace phpq::workspace {

// Forwards the index pass and its file checks to `pass_`, and what the pass leaves behind to
// `pass_memory_`, which holds it until a release.
IndexOutcome Workspace::IndexProject(std::stop_token stop) { return pass_.Run(stop); }

// Needs no workspace state: the check is made on the class, from the two time maps alone.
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
  pass_memory_.Leave(std::move(leftover));
}

void Workspace::ReleasePassMemory() { pass_memory_.Release(); }

// Returns a copy made under the shared lock. The save after an index pass writes its time under
// the exclusive lock, so a reader does not see the counts half written.
PassCounts Workspace::LastPassCounts() const {
  std::shared_lock lock(mu_);
  return counts_;
}

}  // namespace phpq::workspace
