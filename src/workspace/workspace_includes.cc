// Include-graph upkeep, answered by the include upkeep part.

#include "workspace/workspace.h"

namespace phpq::workspace {

// Passes include-graph questions and changes on to `include_upkeep_`, adding no lock, check or
// state of its own; callers get that part's answers and errors as they are.
std::vector<std::string> Workspace::IncluderClosure(const std::vector<std::string>& files) const {
  return include_upkeep_.IncluderClosure(files);
}

// The record is borrowed and passed on as it came, null included; `propagate` goes along
// untouched.
Workspace::IncludeChange Workspace::ApplyIncludeRecord(const includes::IncludeInfo* record,
                                                       bool propagate) {
  return include_upkeep_.ApplyRecord(record, propagate);
}

// This overload takes the revision over: after the call the caller's object has been given up and
// should not be read.
Workspace::IncludeChange Workspace::ApplyIncludeRecord(includes::IncludeRevision&& revision,
                                                       bool propagate) {
  return include_upkeep_.ApplyRecord(std::move(revision), propagate);
}

// Called on the class, not on `include_upkeep_`, so the answer rests on the graph passed in.
Workspace::PathConstants Workspace::ExportedPathConstants(
    const includes::IncludeGraph* graph) const {
  return IncludeUpkeep::ExportedPathConstants(graph);
}

Workspace::PathConstants Workspace::IndexPathConstants() const {
  return include_upkeep_.IndexPathConstants();
}

std::optional<includes::ConstantMap> Workspace::PathConstantsFor(
    const std::string& path, const PathConstants* sources) const {
  return include_upkeep_.PathConstantsFor(path, sources);
}

std::optional<includes::ConstantMap> Workspace::GlobalPathConstants(
    const std::string& path, const includes::IncludeGraph* graph,
    const PathConstants* sources) const {
  return include_upkeep_.GlobalPathConstants(path, graph, sources);
}

// `visited` is the caller's own set, handed on by reference, so what one call adds is seen by the
// next call given the same set.
std::optional<includes::ConstantMap> Workspace::ExportedConstantsOf(
    const std::string& path, std::set<std::string>& visited) {
  return include_upkeep_.ExportedConstantsOf(path, visited);
}

std::optional<base::Error> Workspace::ResolveIncludePass(std::stop_token stop,
                                                         const std::vector<std::string>& files,
                                                         ParsedFiles* parsed) {
  return include_upkeep_.ResolvePass(stop, files, parsed);
}

// Works from include skeletons where the other overload takes parsed files; the stop token and
// file list are used alike.
std::optional<base::Error> Workspace::ResolveIncludePass(std::stop_token stop,
                                                         const std::vector<std::string>& files,
                                                         const IncludeSkeletons& skeletons) {
  return include_upkeep_.ResolvePass(stop, files, skeletons);
}

}  // namespace phpq::workspace
