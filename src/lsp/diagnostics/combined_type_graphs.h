#pragma once

// The type graphs of closed files that lie in several workspaces, built
// over a view of all of them. Such a graph reads the symbols of every
// workspace of the view, so it is kept with the stamps of all of them and
// the parse it was built from: it serves again while the file's text and
// every stamp stay the same. The most recent ones only; any thread.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "infer/type_graph.h"
#include "lsp/lookups/symbol_views.h"
#include "parsecache/lru_list.h"
#include "parsecache/parse_text.h"

namespace phpq::lsp::diagnostics {

class CombinedTypeGraphs {
 public:
  static constexpr size_t kCapacity = 256;

  explicit CombinedTypeGraphs(size_t capacity = kCapacity) : recent_(capacity) {}

  // The graph kept for the path when it was built from a parse of the same
  // text over a view with the same stamps; null otherwise.
  std::shared_ptr<const infer::TypeGraph> Get(const std::string& path,
                                              const parsecache::ParsedFile& parsed,
                                              const lookups::ViewStamps& stamps);
  // Replaces the path's entry; the least recent path beyond the capacity
  // loses its own. The parse is held: the graph was built from its tree.
  void Put(const std::string& path, parsecache::ParsedFilePtr parsed, lookups::ViewStamps stamps,
           std::shared_ptr<const infer::TypeGraph> graph);
  size_t Len() const;

 private:
  struct Entry {
    parsecache::ParsedFilePtr parsed;
    lookups::ViewStamps stamps;
    std::shared_ptr<const infer::TypeGraph> graph;
  };

  mutable std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
  parsecache::LruList<std::string> recent_;
};

// The server's one table.
CombinedTypeGraphs& ClosedFileCombinedGraphs();

}  // namespace phpq::lsp::diagnostics
