// Keeping the index current one file at a time between index passes:
// editor opens, edits and saves, and files changed on disk.

#include <sys/stat.h>

#include <cstdio>

#include "includes/include_resolver.h"
#include "infer/templates.h"
#include "symbols/collect_file_symbols.h"
#include "workspace/workspace.h"

namespace phpq::workspace {

namespace {

// Gives null both for a missing parse and for a parse without a root, so callers need one check.
const ast::Node* RootOf(const parsecache::ParsedFilePtr& parsed) {
  return parsed ? parsed->root : nullptr;
}

// Without a root the list stays empty and still replaces the old one, so the file's former
// declarations leave the index.
void IndexDeclarations(symbols::SymbolIndex& index, const std::string& path,
                       const parsecache::ParsedFilePtr& parsed) {
  std::vector<SymbolPtr> shared;
  if (const ast::Node* root = RootOf(parsed)) {
    symbols::ShareAll(symbols::CollectFileSymbols(path, root), shared);
  }
  index.ReplaceFileSymbols(path, std::move(shared));
  infer::ClearTemplateBindingsCache(path);
}

// Whether the file on disk holds `text`.
bool HoldsText(const std::string& path, const std::string& text) {
  struct stat st;
  // Comparing sizes first spares reading a file that can't match.
  if (::stat(path.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) != text.size()) {
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[65536];
  size_t at = 0;
  size_t n;
  bool same = true;
  while (same && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    // The bound keeps a file that grew after the stat from being compared past the text's end. A
    // text of 70000 bytes is checked as 65536 and then 4464.
    same = at + n <= text.size() && text.compare(at, n, buffer, n) == 0;
    at += n;
  }
  // The final length check catches a file that shrank after the stat; a read error counts as a
  // difference.
  same = same && std::ferror(f) == 0 && at == text.size();
  std::fclose(f);
  return same;
}

}  // namespace

// Takes mu_ itself, so it must not be called with that lock held. A file that can't be examined
// loses its entry.
void Workspace::SetIndexedTime(const std::string& path) {
  struct stat st;
  std::unique_lock lock(mu_);
  if (::stat(path.c_str(), &st) == 0) {
    // Kept in nanoseconds: 2 seconds and 5 nanoseconds become 2000000005.
    indexed_times_[path] =
        static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  } else {
    indexed_times_.erase(path);
  }
}

std::optional<int64_t> Workspace::IndexedTime(const std::string& path) const {
  std::shared_lock lock(mu_);
  const auto it = indexed_times_.find(path);
  if (it == indexed_times_.end()) return std::nullopt;
  return it->second;
}

void Workspace::ReindexFromDisk(const std::string& path) {
  auto parsed = ParseFile(path);
  // A failed parse leaves the file's index entries as they were.
  if (!parsed) return;
  ReindexFile(path, *parsed);
}

// Declarations go in first, because RebuildScopeTree reads the file's symbols back from the index.
void Workspace::ReindexFile(const std::string& path, const parsecache::ParsedFilePtr& parsed) {
  IndexDeclarations(*symbols_, path, parsed);
  RefreshScopeAndIncludes(path, parsed);
  // Hands this parse to the include pass; a null one is left out of the map.
  ParsedFiles given;
  if (parsed) given[path] = parsed;
  (void)ResolveIncludePass(std::stop_token(), {path}, &given);
  InferFile(path, parsed);
  InvalidateLookups();
  // Records the disk's time first; the check below takes it back if the indexed text is another
  // one.
  SetIndexedTime(path);
  // An open document's text may differ from the disk's: then the index
  // holds no disk text.
  if (parsed && parsed->text && !HoldsText(path, *parsed->text)) {
    std::unique_lock lock(mu_);
    indexed_times_.erase(path);
  }
}

// The lighter path for unsaved text: unlike ReindexFile it runs no include pass, applies the
// include record with false, and puts no type graph.
void Workspace::UpdateEditedFile(const std::string& path, const parsecache::ParsedFilePtr& parsed) {
  IndexDeclarations(*symbols_, path, parsed);
  RebuildScopeTree(path, parsed);
  const includes::IncludeInfo record = includes::BuildIncludeInfo(path, RootOf(parsed));
  ApplyIncludeRecord(&record, false);
  // Dropped up front because InferFileUncached returns early without a root, which would otherwise
  // leave the flow scope of the former text in place.
  DropFlowScope(path);
  InvalidateLookups();
  {
    // The index now holds a text that is not on disk: the next start must
    // read the file again.
    std::unique_lock lock(mu_);
    indexed_times_.erase(path);
  }
  InferFileUncached(path, parsed);
}

void Workspace::InferFile(const std::string& path, const parsecache::ParsedFilePtr& parsed) {
  const ast::Node* root = RootOf(parsed);
  if (root == nullptr) return;
  std::vector<RefEdge> edges;
  std::shared_ptr<const infer::FlowScope> flow;
  // InferEdges fills edges and flow through its reference arguments and returns the graph, which
  // may be null and is then not put.
  auto graph = InferEdges(path, *parsed, edges, flow);
  symbols_->SetFileEdges(path, std::move(edges));
  if (graph) type_graphs_->Put(path, std::move(graph));
  KeepFlowScope(path, std::move(flow));
}

// Same inference as InferFile, but the returned graph is discarded, so type_graphs_ receives
// nothing for text still being edited.
void Workspace::InferFileUncached(const std::string& path,
                                  const parsecache::ParsedFilePtr& parsed) {
  const ast::Node* root = RootOf(parsed);
  if (root == nullptr) return;
  std::vector<RefEdge> edges;
  std::shared_ptr<const infer::FlowScope> flow;
  InferEdges(path, *parsed, edges, flow);
  symbols_->SetFileEdges(path, std::move(edges));
  KeepFlowScope(path, std::move(flow));
}

void Workspace::RefreshScopeAndIncludes(const std::string& path,
                                        const parsecache::ParsedFilePtr& parsed) {
  RebuildScopeTree(path, parsed);
  const includes::IncludeInfo record = includes::BuildIncludeInfo(path, RootOf(parsed));
  ApplyIncludeRecord(&record, true);
}

// Call after ReplaceFileSymbols for the same path: the tree is built from the symbols the index
// holds at this moment, and stale ones would end up in it.
void Workspace::RebuildScopeTree(const std::string& path, const parsecache::ParsedFilePtr& parsed) {
  const SymbolList declared = symbols_->SymbolsOfFile(path);
  std::shared_ptr<const symbols::ScopeTree> tree =
      symbols::BuildScopeTree(path, RootOf(parsed), declared);
  files_.SetScopeTree(path, std::move(tree));
}

void Workspace::KeepFlowScope(const std::string& path,
                              std::shared_ptr<const infer::FlowScope> scope) {
  files_.KeepFlowScope(path, std::move(scope));
}

}  // namespace phpq::workspace
