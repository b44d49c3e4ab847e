// The index pass's parse stage: every file to index parsed on the worker
// pool; its declarations go into the project index on a writer of their
// own, and its scope tree, TODOs, indexed time and include record into the
// workspace, all in file order.

#include "base/sched/parallel_stream.h"
#include "infer/templates.h"
#include "symbols/collect_file_symbols.h"
#include "workspace/bounded_queue.h"
#include "workspace/index_pass_records.h"
#include "workspace/workspace.h"

namespace phpq::workspace {

namespace {

// Symbol batches waiting for the writer.
constexpr size_t kSymbolBatchQueue = 4;

}  // namespace

void IndexPass::RunParseStage(std::stop_token stop, const std::vector<std::string>& files,
                              const std::map<std::string, int64_t>& times, int level,
                              std::vector<ParsedFileRecord>& records) {
  const size_t n = files.size();
  if (n == 0) return;
  const bool hold_trees = n <= IndexPass::kHeldTreeFiles;
  const auto parse_one = [&](parsecache::ReusableParser& own, const std::string& path) {
    ParsedFileRecord r;
    r.path = path;
    bool parsed_here = false;
    const parsecache::ParseFn disk_parse = [this, &own, &r, &parsed_here](
                                               std::shared_ptr<const std::string> text, int version,
                                               bool short_open_tag) {
      ws_.parse_count_.fetch_add(1, std::memory_order_relaxed);
      parsed_here = true;
      r.short_open_tag = short_open_tag;
      return parsecache::ParseToFile(own, std::move(text),
                                     parsecache::ParseOptions{version, short_open_tag});
    };
    auto parsed = ws_.file_cache_.ParseUnstored(path, level, disk_parse);
    if (!parsed || !*parsed) return r;
    const parsecache::ParsedFile& file = **parsed;
    r.parsed = true;
    const ast::Node* root = file.root;
    r.symbols = symbols::CollectSharedFileSymbols(path, root);
    // A file without a tree still gets its scope tree, so that it is known.
    r.scope_tree = symbols::BuildScopeTree(path, root, r.symbols);
    const std::string_view text = file.text ? std::string_view(*file.text) : "";
    r.skeleton = includes::ScanParsedSkeleton(root, text);
    r.includes = includes::BuildIncludeInfo(path, r.skeleton, {}, nullptr);
    r.todos = ScanTodos(root, text, r.symbols);
    if (auto it = times.find(path); it != times.end()) r.mtime = it->second;
    if (!parsed_here || ws_.file_cache_.IsOpen(path) || ws_.IsFileOpen(path) || hold_trees) {
      r.held = std::move(*parsed);
    } else {
      r.text = file.text;
    }
    return r;
  };
  // Made on the pool in file order, as far ahead of the filing as they go.
  base::ParallelStream<ParsedFileRecord, PassParser> slots(
      n, [&](PassParser& own, size_t i) { return parse_one(own.parser, files[i]); },
      {.stop = stop, .window = base::StreamOptions::kNoBound});

  records.reserve(n);
  // The symbol batches go into the index on a writer of their own, in
  // order, so that filing one does not hold up the records behind it.
  BoundedQueue<std::vector<symbols::FileSymbolList>> symbol_batches(kSymbolBatchQueue);
  base::TaskGroup symbol_writer;
  symbol_writer.RunLong([this, &symbol_batches] {
    while (std::optional<std::vector<symbols::FileSymbolList>> b = symbol_batches.Pop()) {
      const std::string first = b->empty() ? std::string() : b->front().file;
      ws_.symbols_->ReplaceFileSymbolsBatch(std::move(*b));
      infer::ClearTemplateBindingsCache(first);
    }
  });
  std::vector<symbols::FileSymbolList> batch;
  batch.reserve(kPassBatch);
  // Applied in file order, so that the index does not depend on timing; a
  // skipped file ends the filing, as a cancelled pass applies no more.
  for (size_t i = 0; i < n; ++i) {
    std::optional<ParsedFileRecord> taken = slots.Next();
    if (!taken) break;
    if (!taken->parsed) continue;
    ParsedFileRecord& r = *taken;
    ApplyParsedRecord(r, batch);
    records.push_back(std::move(r));
    if (batch.size() == kPassBatch) {
      symbol_batches.Push(std::move(batch));
      batch.clear();
      batch.reserve(kPassBatch);
    }
  }
  if (!batch.empty()) symbol_batches.Push(std::move(batch));
  // Every batch is in the index before the stage ends.
  symbol_batches.Close();
  symbol_writer.Wait();
}

void IndexPass::ApplyParsedRecord(ParsedFileRecord& r,
                                  std::vector<symbols::FileSymbolList>& batch) {
  batch.push_back(symbols::FileSymbolList{r.path, std::move(r.symbols)});
  auto todos = std::make_shared<const std::vector<TodoItem>>(std::move(r.todos));
  ws_.files_.FileParsed(r.path, std::move(r.scope_tree), std::move(todos));
  {
    std::unique_lock lock(ws_.mu_);
    ws_.indexed_times_[r.path] = r.mtime;
  }
  if (r.includes.path.empty()) return;
  includes::IncludeRevision whole;
  whole.info = std::move(r.includes);
  ws_.ApplyIncludeRecord(std::move(whole), true);
}

}  // namespace phpq::workspace
