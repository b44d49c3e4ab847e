// What one file sees: the project declarations of the files it includes,
// directly or not, and every declaration of the three outside indexes. The
// include graph says which files; the merged index answers.

#include <algorithm>
#include <mutex>

#include "workspace/workspace.h"

namespace phpq::workspace {

std::vector<std::string> Workspace::VisibleFiles(const std::string& path,
                                                 const includes::IncludeGraph* graph) const {
  // The file itself is in the result with or without a graph, so a file that includes nothing
  // still sees its own declarations.
  std::vector<std::string> out{path};
  if (graph == nullptr) return out;
  for (std::string& file : graph->TransitiveIncludes(path)) {
    // An include cycle can lead back to path, which is already in the list.
    if (file != path) out.push_back(std::move(file));
  }
  // std::unique drops only adjacent duplicates, so the sort has to come first: c, a, c becomes a,
  // c, c and then a, c.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

SymbolList Workspace::VisibleSymbols(const std::string& path, SymbolList buffer) const {
  // The shared pointer keeps this graph alive through the call, even if a reset puts a new one in
  // its place meanwhile.
  std::shared_ptr<includes::IncludeGraph> graph = Includes();
  return index_.Visible(VisibleFiles(path, graph.get()), std::move(buffer));
}

VisibleKeySetPtr Workspace::VisibleSymbolKeys(const std::string& path) {
  if (path.empty()) return nullptr;
  MergedIndex::KeySetStart start;
  std::shared_ptr<includes::IncludeGraph> graph;
  {
    // The generation and the graph of one moment: a reset replaces the
    // graph and raises the generation under mu_.
    std::shared_lock lock(mu_);
    start = index_.StartKeySet(path);
    if (start.cached) return start.cached;
    graph = include_upkeep_.Graph();
  }
  // Runs after mu_ is released, so walking the graph holds up no writer. The start taken under the
  // lock ties the set to the generation that belongs to this graph.
  return index_.BuildKeySet(path, start, VisibleFiles(path, graph.get()));
}

namespace {
// Strips spaces and tabs only; a line break stays. The result is a view into the caller's text, so
// it must not outlive that text.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}
}  // namespace

SymbolList Workspace::LookupVisibleSymbolCandidates(const std::string& path, std::string_view name,
                                                    SymbolList buffer) const {
  name = TrimBlanks(name);
  // A blank name is answered before the graph is walked.
  if (name.empty()) return {};
  std::shared_ptr<includes::IncludeGraph> graph = Includes();
  return index_.VisibleCandidates(VisibleFiles(path, graph.get()), name, std::move(buffer));
}

SymbolList Workspace::LookupVisibleSymbolByShortNameCandidates(const std::string& path,
                                                               std::string_view short_name,
                                                               SymbolList buffer) const {
  if (TrimBlanks(short_name).empty()) return {};
  std::shared_ptr<includes::IncludeGraph> graph = Includes();
  return index_.VisibleShortNameCandidates(VisibleFiles(path, graph.get()), short_name,
                                           std::move(buffer));
}

SymbolPtr Workspace::LookupVisibleSymbolByShortName(const std::string& path,
                                                    std::string_view short_name) const {
  SymbolList found = LookupVisibleSymbolByShortNameCandidates(path, short_name);
  // The first candidate wins, in the order the index returns them; null means that no visible file
  // or outside index has the name.
  return found.empty() ? nullptr : found.front();
}

void Workspace::InvalidateLookups() { index_.RaiseGeneration(); }

}  // namespace phpq::workspace
