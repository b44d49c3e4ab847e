/*
 * Keeps finished type graphs by path, each beside the parse and the stamps it was built from, and
 * hands one out only while text and stamps still match. One mutex guards the entries and the
 * recency list, which names the path to drop when a new one comes in.
 */
#include "lsp/diagnostics/combined_type_graphs.h"

#include <utility>

namespace phpq::lsp::diagnostics {
namespace {

// The pointers are compared first, so a shared text costs no byte comparison.
bool SameText(const parsecache::ParsedFile& a, const parsecache::ParsedFile& b) {
  if (a.text == b.text) return true;
  return a.text != nullptr && b.text != nullptr && *a.text == *b.text;
}

}  // namespace

std::shared_ptr<const infer::TypeGraph> CombinedTypeGraphs::Get(
    const std::string& path, const parsecache::ParsedFile& parsed,
    const lookups::ViewStamps& stamps) {
  std::lock_guard lock(mu_);
  const auto it = entries_.find(path);
  // A stale entry is not renewed in recent_ and stays until Put replaces or evicts it.
  if (it == entries_.end() || it->second.stamps != stamps ||
      !SameText(*it->second.parsed, parsed)) {
    return nullptr;
  }
  (void)recent_.Put(path);
  return it->second.graph;
}

void CombinedTypeGraphs::Put(const std::string& path, parsecache::ParsedFilePtr parsed,
                             lookups::ViewStamps stamps,
                             std::shared_ptr<const infer::TypeGraph> graph) {
  if (parsed == nullptr || graph == nullptr) return;
  Entry gone;  // freed after the lock
  std::lock_guard lock(mu_);
  if (std::optional<std::string> out = recent_.Put(path)) {
    if (auto it = entries_.find(*out); it != entries_.end()) {
      gone = std::move(it->second);
      entries_.erase(it);
    }
  }
  entries_[path] = Entry{std::move(parsed), std::move(stamps), std::move(graph)};
}

size_t CombinedTypeGraphs::Len() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

CombinedTypeGraphs& ClosedFileCombinedGraphs() {
  static auto* graphs = new CombinedTypeGraphs();
  return *graphs;
}

}  // namespace phpq::lsp::diagnostics
