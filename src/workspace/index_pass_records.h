#pragma once

// What the index pass's stages hand on, file by file (index_pass.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "includes/include_graph.h"
#include "includes/include_resolver.h"
#include "infer/flow_scope.h"
#include "infer/type_graph.h"
#include "parsecache/parse_cache.h"
#include "parsecache/reusable_parser.h"
#include "symbols/scope_tree.h"
#include "symbols/symbol_index.h"
#include "workspace/index_pass.h"
#include "workspace/todo_scanner.h"

namespace phpq::workspace {

// Files per batch of symbols or edges handed to their writer.
inline constexpr size_t kPassBatch = 64;

// The parser of one of a stage's makers (base::ParallelStream's scratch). A
// tree lives only while its file is worked on. Detached: its storage goes
// back as the file is done, where a rewound parser would keep that of the
// largest tree it met until the stage ends; and the file cache may keep
// what one parses (open files).
struct PassParser {
  PassParser() { parser.Prepare(); }
  parsecache::ReusableParser parser{/*detached=*/true};
};

// What the parse stage gives for one file. The tree is kept only by a pass
// over a few files (index_pass_parse.cc): a larger pass's inference stage
// parses the text again, so that the pass holds only the trees its workers
// are working on.
struct IndexPass::ParsedFileRecord {
  std::string path;
  // False when the file could not be read: the record only keeps the order.
  bool parsed = false;
  // The text parsed and the parse's option, or the parse itself for open
  // files (whose flow scope is kept), parses the file cache holds anyway
  // and those of a pass over a few files.
  std::shared_ptr<const std::string> text;
  bool short_open_tag = false;
  parsecache::ParsedFilePtr held;
  std::vector<symbols::SymbolPtr> symbols;
  std::shared_ptr<const symbols::ScopeTree> scope_tree;
  includes::IncludeSkeleton skeleton;
  includes::IncludeInfo includes;
  std::vector<TodoItem> todos;
  int64_t mtime = 0;
};

// What the inference stage gives for one file.
// The edges are made ready for filing on the worker: the one edge writer
// then only files them.
struct IndexPass::InferredFileRecord {
  std::string path;
  symbols::PreparedEdges::File edges;
  std::shared_ptr<const infer::TypeGraph> graph;
  // In place of the graph, once the early snapshot took it (CacheStore::PutMark).
  std::shared_ptr<const void> mark;
  std::shared_ptr<const infer::FlowScope> flow;
};

}  // namespace phpq::workspace
