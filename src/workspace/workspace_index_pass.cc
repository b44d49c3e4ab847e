// One index pass over a project: which files changed since the cache, the
// files that vanished, a parallel parse stage, the include pass, a parallel
// inference stage with its edge writer, and the readiness signals.

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <unordered_set>

#include "base/allocator_tuning.h"
#include "base/paths.h"
#include "base/sched/parallel.h"
#include "base/sched/task_group.h"
#include "includes/include_resolver.h"
#include "infer/flow_queries.h"
#include "infer/infer_context.h"
#include "infer/member_refs.h"
#include "infer/templates.h"
#include "parsecache/reusable_parser.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/reference_collector.h"
#include "workspace/flow_globals.h"
#include "workspace/log.h"
#include "workspace/shared_types.h"
#include "workspace/worker_pool.h"
#include "workspace/workspace.h"

namespace phpq::workspace {

// What the parse stage gives for one file. The tree is not kept: the
// inference stage parses the text again, so that the pass holds only the
// trees its workers are working on.
struct Workspace::ParsedFileRecord {
  std::string path;
  // False when the file could not be read: the record only keeps the order.
  bool parsed = false;
  // The text parsed and the parse's option, or the parse itself for open
  // files (whose flow scope is kept) and parses the file cache holds anyway.
  std::shared_ptr<const std::string> text;
  bool short_open_tag = false;
  parsecache::ParsedFilePtr held;
  std::vector<SymbolPtr> symbols;
  std::shared_ptr<const symbols::ScopeTree> scope_tree;
  includes::IncludeSkeleton skeleton;
  includes::IncludeInfo includes;
  std::vector<TodoItem> todos;
  int64_t mtime = 0;
};

// What the inference stage gives for one file.
// The edges are made ready for filing on the worker: the one edge writer
// then only files them.
struct Workspace::InferredFileRecord {
  std::string path;
  symbols::PreparedEdges::File edges;
  std::shared_ptr<const infer::TypeGraph> graph;
  std::shared_ptr<const infer::FlowScope> flow;
};

namespace {

constexpr size_t kBatch = 64;
// Edge batches waiting for the writer.
constexpr size_t kEdgeBatchQueue = 2;
constexpr size_t kSymbolBatchQueue = 4;

base::Error Cancelled() { return base::Error("index pass cancelled", base::ErrorKind::kCancelled); }

std::optional<int64_t> StatTime(const std::string& path, bool want_dir) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode) != want_dir) return std::nullopt;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

int64_t ToNanos(typecache::FileTime t) { return t.time_since_epoch().count(); }

std::string FirstFive(const std::vector<std::string>& list) {
  std::string out;
  for (size_t i = 0; i < list.size() && i < 5; ++i) {
    if (i > 0) out += ' ';
    out += list[i];
  }
  return out;
}

int64_t MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

const char* YesNo(bool b) { return b ? "yes" : "no"; }

// A stage's per-file results: workers fill them in any order, taking the
// next file themselves so that no queue lies between, and the pass thread
// takes them in file order.
template <class Record>
class FileSlots {
 public:
  // One worker per processor, each with a parser of its own, fills slot i
  // with fill(parser, i): the slots of `first` first, in that order, then
  // the others in order. Once `stop` is requested the rest are only marked
  // skipped, so that the taking loop ends.
  template <class Fill>
  FileSlots(size_t n, std::stop_token stop, Fill fill, const std::vector<size_t>& first = {})
      : slots_(n) {
    if (!first.empty()) {
      std::vector<bool> listed(n);
      order_.reserve(n);
      for (const size_t i : first) {
        if (i >= n || listed[i]) continue;
        listed[i] = true;
        order_.push_back(i);
      }
      for (size_t i = 0; i < n; ++i) {
        if (!listed[i]) order_.push_back(i);
      }
    }
    // On the pool: the taking loop is no pool task, it waits for the slots.
    const size_t count = std::min(static_cast<size_t>(ProcessorCount()), n);
    for (size_t w = 0; w < count; ++w) workers_.RunHelper([this, stop, fill] { Work(stop, fill); });
  }

  // Waits for slot i: its record, or none when it was skipped.
  std::optional<Record> Take(size_t i) {
    Slot& slot = slots_[i];
    slot.state.wait(kPending, std::memory_order_acquire);
    Record record = std::move(slot.record);
    if (slot.state.load(std::memory_order_relaxed) == kSkipped) return std::nullopt;
    return record;
  }

 private:
  enum : uint8_t { kPending, kDone, kSkipped };
  struct Slot {
    std::atomic<uint8_t> state{kPending};
    Record record;
  };

  template <class Fill>
  void Work(const std::stop_token& stop, const Fill& fill) {
    // A tree lives only while its file is worked on. Detached: its storage
    // goes back as the file is done, where a rewound parser would keep that
    // of the largest tree it met until the stage ends; and the file cache
    // may keep what one parses (open files).
    parsecache::ReusableParser parser(/*detached=*/true);
    parser.Prepare();
    const size_t n = slots_.size();
    for (size_t turn = next_.fetch_add(1, std::memory_order_relaxed); turn < n;
         turn = next_.fetch_add(1, std::memory_order_relaxed)) {
      const size_t i = order_.empty() ? turn : order_[turn];
      Slot& slot = slots_[i];
      uint8_t state = kSkipped;
      if (!stop.stop_requested()) {
        slot.record = fill(parser, i);
        state = kDone;
      }
      slot.state.store(state, std::memory_order_release);
      slot.state.notify_one();
    }
  }

  std::vector<Slot> slots_;
  // The slots in the order the workers fill them; empty for file order.
  std::vector<size_t> order_;
  std::atomic<size_t> next_{0};
  // Last: joined before the slots go.
  base::TaskGroup workers_;
};

// A text this large makes one of the inference stage's largest trees.
constexpr size_t kLargeText = 40 * 1024;

}  // namespace

std::optional<discovery::ScanResult> Workspace::CheckCachedTree(const typecache::FileTimes& files,
                                                                const typecache::FileTimes& dirs) {
  if (files.empty() || dirs.empty()) return std::nullopt;
  std::vector<const std::string*> listed;
  listed.reserve(files.size());
  for (const auto& [path, time] : files) listed.push_back(&path);
  // Made at the first hidden directory: most trees have none.
  std::optional<discovery::VisitedSet> ancestors;
  std::vector<std::pair<const std::string*, int64_t>> checked_dirs;
  checked_dirs.reserve(dirs.size());
  for (const auto& [dir, cached] : dirs) {
    if (discovery::InExcludedDir(dir)) continue;
    if (discovery::InHiddenDir(dir)) {
      if (!ancestors) {
        std::vector<std::string> kept;
        for (const std::string* path : listed) {
          if (!discovery::InExcludedDir(*path)) kept.push_back(*path);
        }
        discovery::AddAncestors(kept, &ancestors.emplace());
      }
      if (!ancestors->Contains(dir)) continue;
    }
    checked_dirs.emplace_back(&dir, ToNanos(cached));
  }
  if (checked_dirs.empty()) return std::nullopt;
  // The stats are most of the check: runs of files and of directories all
  // at once, each run's files copied into a part of the result on its own
  // thread; the parts then go in, in order, without a copy.
  constexpr size_t kRun = 64;
  const size_t file_runs = (listed.size() + kRun - 1) / kRun;
  const size_t dir_runs = (checked_dirs.size() + kRun - 1) / kRun;
  struct Part {
    std::vector<std::string> files;
    std::map<std::string, int64_t> times;
  };
  std::vector<Part> parts(file_runs);
  std::atomic<bool> changed = false;
  base::ParallelFor(file_runs + dir_runs, [&](size_t run) {
    if (run >= file_runs) {
      const size_t first = (run - file_runs) * kRun;
      for (size_t i = first; i < std::min(checked_dirs.size(), first + kRun); ++i) {
        const std::optional<int64_t> time = StatTime(*checked_dirs[i].first, true);
        if (!time || *time != checked_dirs[i].second) {
          changed.store(true, std::memory_order_relaxed);
        }
      }
      return;
    }
    Part& part = parts[run];
    for (size_t i = run * kRun; i < std::min(listed.size(), (run + 1) * kRun); ++i) {
      if (changed.load(std::memory_order_relaxed)) return;
      const std::string& path = *listed[i];
      if (discovery::InExcludedDir(path)) continue;
      const std::optional<int64_t> time = StatTime(path, false);
      if (!time) {
        changed.store(true, std::memory_order_relaxed);
        return;
      }
      part.files.push_back(path);
      part.times.emplace_hint(part.times.end(), path, *time);
    }
  });
  if (changed.load()) return std::nullopt;
  discovery::ScanResult result;
  for (const auto& [dir, time] : checked_dirs) {
    result.dirMTimes.emplace_hint(result.dirMTimes.end(), *dir, time);
  }
  // The cached map's order: already sorted.
  for (Part& part : parts) {
    for (std::string& path : part.files) result.files.push_back(std::move(path));
    while (!part.times.empty()) {
      result.fileMTimes.insert(result.fileMTimes.end(), part.times.extract(part.times.begin()));
    }
  }
  if (result.files.empty()) return std::nullopt;
  return result;
}

bool Workspace::IsFileKnown(const std::string& path) const {
  if (path.empty()) return false;
  if (symbols_->HasFile(path) || symbols_->HasEdges(path) || type_graphs_->Get(path) != nullptr) {
    return true;
  }
  return files_.HasScopeTree(path);
}

std::vector<std::string> Workspace::UnknownFiles(const std::vector<std::string>& files) const {
  // Runs of files on threads of their own, their finds then in order.
  constexpr size_t kRun = 256;
  std::vector<std::vector<std::string>> found((files.size() + kRun - 1) / kRun);
  base::ParallelFor(found.size(), [&](size_t run) {
    const size_t last = std::min(files.size(), (run + 1) * kRun);
    for (size_t i = run * kRun; i < last; ++i) {
      if (!IsFileKnown(files[i])) found[run].push_back(files[i]);
    }
  });
  std::vector<std::string> out;
  for (std::vector<std::string>& run : found) {
    for (std::string& f : run) out.push_back(std::move(f));
  }
  return out;
}

std::vector<std::string> Workspace::PruneVanishedFiles(
    const std::map<std::string, int64_t>& current) {
  // Hashed once: each map below asks for every one of its paths.
  std::unordered_set<std::string_view> kept;
  kept.reserve(current.size());
  for (const auto& [path, time] : current) kept.insert(path);
  const auto is_current = [&kept](std::string_view path) { return kept.contains(path); };
  std::vector<std::string> removed_list;
  std::vector<std::shared_ptr<const infer::FlowScope>> dropped;
  std::shared_ptr<includes::IncludeGraph> graph;
  {
    std::shared_lock lock(mu_);
    graph = include_upkeep_.Graph();
  }
  // Each part prunes an index or a map of its own, beside the others.
  base::ParallelFor(4, [&](size_t part) {
    switch (part) {
      case 0: {
        std::vector<std::string_view> declaring;
        symbols_->DeclaringFilesTo(declaring);
        std::erase_if(declaring, is_current);
        // In path order: the index keeps none.
        std::sort(declaring.begin(), declaring.end());
        for (std::string_view file : declaring) {
          const std::string path(file);
          // A file open in the editor stays even when it is gone from disk.
          if (file_cache_.IsOpen(path)) continue;
          removed_list.push_back(path);
          symbols_->RemoveFileSymbols(path);
          infer::ClearTemplateBindingsCache(path);
          symbols_->RemoveFileEdges(path);
          type_graphs_->Remove(path);
          file_cache_.Invalidate(path);
        }
        break;
      }
      case 1:
        for (const auto& [path, graph] : type_graphs_->Snapshot()) {
          if (!is_current(path)) type_graphs_->Remove(path);
        }
        break;
      case 2:
        if (graph) {
          std::vector<std::string> gone;
          graph->ForEach([&](const std::string& path, const includes::IncludeInfo&) {
            if (!is_current(path)) gone.push_back(path);
            return true;
          });
          for (const std::string& path : gone) graph->Remove(path);
        }
        break;
      case 3: {
        // The per-file states, each map on a thread, then the indexed times.
        files_.Prune(is_current, dropped);
        std::unique_lock lock(mu_);
        std::erase_if(indexed_times_, [&](const auto& e) { return !is_current(e.first); });
        break;
      }
    }
  });
  return removed_list;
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
    base::ReturnFreeMemory();
  });
}

PassCounts Workspace::LastPassCounts() const {
  std::shared_lock lock(mu_);
  return counts_;
}

std::shared_ptr<const infer::TypeGraph> Workspace::InferEdges(
    const std::string& path, const parsecache::ParsedFile& file, std::vector<RefEdge>& edges,
    std::shared_ptr<const infer::FlowScope>& flow, SharedTypes* shared, const bool* member_edges) {
  const ast::Node* root = file.root;
  flow = infer::BuildFlowScope(root, nullptr, false,
                               file.text ? std::string_view(*file.text) : std::string_view());
  FlowGlobals globals(flow.get());
  // The pass files the edges under their path itself, so without typed
  // edges to make they need not carry a copy of it each. A file without a
  // global statement gives no global read in a function, which the
  // collector then tells without asking the scope at every variable.
  const bool filed_by_caller = member_edges != nullptr;
  std::vector<const symbols::GlobalStatementChecker*> checkers;
  if (flow->HasGlobals) checkers.push_back(&globals);
  edges = symbols::CollectReferences(filed_by_caller ? std::string_view() : std::string_view(path),
                                     root, symbols_.get(), checkers);
  const PinnedSource source(*this);
  auto graph = infer::BuildTypeGraph(path, root, &source, /*lean=*/false, *flow);
  // The store keeps every graph of the pass until its save: with one record
  // per distinct type, and without spare room in its lists (a build hands
  // them over at their length; the shrink is for one that could not). Made
  // just now and held by this call alone, so it can still change.
  if (graph) {
    auto& own = const_cast<infer::TypeGraph&>(*graph);
    own.ShrinkToFit();
    if (shared != nullptr) shared->Share(own);
  }
  if (graph == nullptr) return graph;
  bool with_members = false;
  if (member_edges != nullptr) {
    with_members = *member_edges;
  } else {
    std::shared_lock lock(mu_);
    with_members = member_edges_;
  }
  if (with_members) {
    infer::CollectMemberRefs(root, *graph, &source,
                             filed_by_caller ? std::string_view() : std::string_view(path), edges);
  }
  return graph;
}

std::optional<base::Error> Workspace::RunInferenceStage(
    std::stop_token stop, int level, std::vector<ParsedFileRecord>& records,
    const std::function<std::optional<base::Error>()>& beside) {
  using symbols::PreparedEdges;
  const size_t n = records.size();
  const auto shared = std::make_unique<SharedTypes>();
  bool member_edges = false;
  {
    std::shared_lock lock(mu_);
    member_edges = member_edges_;
  }
  const auto infer_one = [&](parsecache::ReusableParser& parser, ParsedFileRecord& r) {
    InferredFileRecord out;
    out.path = r.path;
    std::vector<symbols::FileEdges> edges(1);
    if (r.held) {
      out.graph =
          InferEdges(r.path, *r.held, edges[0].edges, out.flow, shared.get(), &member_edges);
    } else {
      parse_count_.fetch_add(1, std::memory_order_relaxed);
      const parsecache::ParsedFilePtr file = parsecache::ParseToFile(
          parser, std::move(r.text), parsecache::ParseOptions{level, r.short_open_tag});
      out.graph = InferEdges(r.path, *file, edges[0].edges, out.flow, shared.get(), &member_edges);
      // Only open files keep their scope, and their parses are held: a
      // file opened since must not keep one built over a tree that goes
      // now.
      out.flow.reset();
    }
    edges[0].file = r.path;
    out.edges = std::move(symbols::SymbolIndex::PrepareEdges(edges).files[0]);
    return out;
  };
  // The graphs go to the save's early part as they come when the store
  // holds none: it then holds these alone after the pass. So do the edges
  // as they are filed when the index holds none: they are the index's as
  // long as its edge generation is the one their last filing made.
  std::shared_ptr<typecache::EarlySnapshot> early = cache_sync_.EarlySnapshot();
  std::shared_ptr<typecache::EarlySnapshot> early_edges;
  std::optional<uint64_t> edges_from;
  if (early) edges_from = symbols_->EmptyEdgeGeneration();
  if (edges_from) early_edges = early;
  if (!early || type_graphs_->Len() != 0) early.reset();
  if (early || early_edges) {
    std::vector<std::string> paths;
    paths.reserve(n);
    // Before the workers start: they empty the records.
    for (const ParsedFileRecord& r : records) paths.push_back(r.path);
    if (early_edges) early_edges->StartEdges(early ? paths : std::move(paths));
    if (early) early->StartGraphs(std::move(paths));
  }

  // The workers stop with the pass, or when `beside` fails.
  std::stop_source workers_stop;
  const std::stop_callback forward_stop(stop, [&workers_stop] { workers_stop.request_stop(); });
  // The files of large texts go first. In file order their trees come
  // together at the end of a project's large folders, several at once, when
  // the index has nearly its full size, and set the pass's peak memory. Made
  // first, what they leave free is taken by what the stage keeps. The
  // filing, in file order, waits for them and then catches up.
  std::vector<size_t> large;
  for (size_t i = 0; i < n; ++i) {
    const ParsedFileRecord& r = records[i];
    const std::string* text = r.held ? r.held->text.get() : r.text.get();
    if (text != nullptr && text->size() >= kLargeText) large.push_back(i);
  }
  FileSlots<InferredFileRecord> slots(
      n, workers_stop.get_token(),
      [&](parsecache::ReusableParser& parser, size_t i) {
        InferredFileRecord out = infer_one(parser, records[i]);
        // The record's tree and text go with the file.
        records[i] = ParsedFileRecord{};
        return out;
      },
      large);
  auto edge_batches = std::make_shared<BoundedQueue<PreparedEdges>>(kEdgeBatchQueue);
  edge_writer_.Wait();
  edge_writer_.RunLong([this, edge_batches, early_edges, generation = edges_from]() mutable {
    while (std::optional<PreparedEdges> batch = edge_batches->Pop()) {
      if (early_edges) early_edges->AddEdges(*batch);
      const uint64_t filed = symbols_->SetPreparedEdges(std::move(*batch));
      // Each filing moves the generation on by one; more means another
      // change came between.
      if (generation && filed == *generation + 1) {
        generation = filed;
      } else {
        generation.reset();
      }
    }
    if (early_edges) early_edges->EndEdges(generation);
    MarkReferencesDone();
  });
  // Closed on every way out, so that referencesDone comes.
  struct CloseOnExit {
    BoundedQueue<PreparedEdges>& queue;
    ~CloseOnExit() { queue.Close(); }
  } close_batches{*edge_batches};

  // The edges go to their writer as the files come, while `beside` runs;
  // the graphs and flow scopes wait for it. Filed in record order, so that
  // the index does not depend on timing; a skipped record ends the filing,
  // as a cancelled pass files no more.
  std::vector<InferredFileRecord> filed;
  filed.reserve(n);
  base::TaskGroup filer;
  filer.RunLong([&] {
    PreparedEdges batch;
    batch.files.reserve(kBatch);
    for (size_t i = 0; i < n; ++i) {
      std::optional<InferredFileRecord> taken = slots.Take(i);
      if (!taken) break;
      batch.files.push_back(std::move(taken->edges));
      if (batch.files.size() == kBatch) {
        edge_batches->Push(std::move(batch));
        batch = PreparedEdges{};
        batch.files.reserve(kBatch);
      }
      if (early) early->AddGraph(taken->graph);
      filed.push_back(std::move(*taken));
    }
    if (early) early->EndGraphs();
    if (!batch.files.empty()) edge_batches->Push(std::move(batch));
  });
  std::optional<base::Error> failed = beside();
  if (failed) workers_stop.request_stop();
  filer.Wait();
  if (failed) return failed;
  for (InferredFileRecord& r : filed) {
    if (r.graph) type_graphs_->Put(r.path, std::move(r.graph));
    KeepFlowScope(r.path, std::move(r.flow));
  }
  return std::nullopt;
}

void Workspace::RunParseStage(std::stop_token stop, const std::vector<std::string>& files,
                              const std::map<std::string, int64_t>& times, int level,
                              std::vector<ParsedFileRecord>& records) {
  const size_t n = files.size();
  if (n == 0) return;
  const auto parse_one = [&](parsecache::ReusableParser& own, const std::string& path) {
    ParsedFileRecord r;
    r.path = path;
    bool parsed_here = false;
    const parsecache::ParseFn disk_parse = [this, &own, &r, &parsed_here](
                                               std::shared_ptr<const std::string> text, int version,
                                               bool short_open_tag) {
      parse_count_.fetch_add(1, std::memory_order_relaxed);
      parsed_here = true;
      r.short_open_tag = short_open_tag;
      return parsecache::ParseToFile(own, std::move(text),
                                     parsecache::ParseOptions{version, short_open_tag});
    };
    auto parsed = file_cache_.ParseUnstored(path, level, disk_parse);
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
    if (!parsed_here || file_cache_.IsOpen(path) || IsFileOpen(path)) {
      r.held = std::move(*parsed);
    } else {
      r.text = file.text;
    }
    return r;
  };
  FileSlots<ParsedFileRecord> slots(n, stop, [&](parsecache::ReusableParser& parser, size_t i) {
    return parse_one(parser, files[i]);
  });

  records.reserve(n);
  // The symbol batches go into the index on a writer of their own, in
  // order, so that filing one does not hold up the records behind it.
  BoundedQueue<std::vector<symbols::FileSymbolList>> symbol_batches(kSymbolBatchQueue);
  base::TaskGroup symbol_writer;
  symbol_writer.RunLong([this, &symbol_batches] {
    while (std::optional<std::vector<symbols::FileSymbolList>> b = symbol_batches.Pop()) {
      const std::string first = b->empty() ? std::string() : b->front().file;
      symbols_->ReplaceFileSymbolsBatch(std::move(*b));
      infer::ClearTemplateBindingsCache(first);
    }
  });
  std::vector<symbols::FileSymbolList> batch;
  batch.reserve(kBatch);
  // Applied in file order, so that the index does not depend on timing; a
  // skipped file ends the filing, as a cancelled pass applies no more.
  bool filing = true;
  for (size_t i = 0; i < n; ++i) {
    std::optional<ParsedFileRecord> taken = slots.Take(i);
    if (!taken) filing = false;
    if (!filing || !taken->parsed) continue;
    ParsedFileRecord& r = *taken;
    ApplyParsedRecord(r, batch);
    records.push_back(std::move(r));
    if (batch.size() == kBatch) {
      symbol_batches.Push(std::move(batch));
      batch.clear();
      batch.reserve(kBatch);
    }
  }
  if (!batch.empty()) symbol_batches.Push(std::move(batch));
  // Every batch is in the index before the stage ends.
  symbol_batches.Close();
  symbol_writer.Wait();
}

void Workspace::ApplyParsedRecord(ParsedFileRecord& r,
                                  std::vector<symbols::FileSymbolList>& batch) {
  batch.push_back(symbols::FileSymbolList{r.path, std::move(r.symbols)});
  auto todos = std::make_shared<const std::vector<TodoItem>>(std::move(r.todos));
  files_.FileParsed(r.path, std::move(r.scope_tree), std::move(todos));
  {
    std::unique_lock lock(mu_);
    indexed_times_[r.path] = r.mtime;
  }
  if (r.includes.path.empty()) return;
  includes::IncludeRevision whole;
  whole.info = std::move(r.includes);
  ApplyIncludeRecord(std::move(whole), true);
}

IndexOutcome Workspace::IndexProject(std::stop_token stop) {
  const int level = LexerPHPVersion();
  // Every way out ends the pass: readiness, and the disk texts of closed
  // files go.
  struct PassEnd {
    Workspace* ws;
    ~PassEnd() {
      ws->file_cache_.PruneClosed();
      ws->MarkIndexDone();
    }
  } pass_end{this};
  // A writer of an earlier pass finishes before this one starts.
  edge_writer_.Wait();

  typecache::CacheManifest manifest;
  if (cache_files_) {
    std::optional<KeptManifest> kept = cache_sync_.TakeLoadedManifest();
    // The manifest the cache was loaded with, unless a save replaced it.
    if (kept && kept->Current(*cache_files_)) {
      manifest = std::move(kept->manifest);
    } else if (auto read = cache_files_->LoadManifest()) {
      manifest = std::move(*read);
    }
  }
  if (manifest.files && !manifest.files->empty() && manifest.php_level != level) {
    // Parsed at another language level (the project's PHP version changed):
    // every file is indexed again.
    Log().info("{}: index pass: the cache was parsed at PHP level {}, now {}", root_,
               manifest.php_level, level);
    manifest = typecache::CacheManifest{};
  }
  const typecache::FileTimes no_files;
  const typecache::FileTimes& cached_files = manifest.files ? *manifest.files : no_files;
  std::optional<discovery::ScanResult> checked = CheckCachedTree(cached_files, manifest.dirs);
  const bool cache_valid = checked.has_value();
  discovery::ScanResult file_set;
  if (checked) {
    file_set = std::move(*checked);
  } else {
    auto scan = discovery::ScanProject(root_);
    if (!scan) return IndexOutcome{std::nullopt, false, scan.error()};
    file_set = std::move(*scan);
  }

  // The includers of vanished files are re-resolved below; pruning drops
  // the records that name them.
  std::vector<std::string> vanished;
  {
    // Both in path order: one walk.
    auto now = file_set.fileMTimes.begin();
    const auto end = file_set.fileMTimes.end();
    for (const auto& [path, time] : cached_files) {
      while (now != end && now->first < path) ++now;
      if (now == end || now->first != path) vanished.push_back(path);
    }
  }
  std::vector<std::string> vanished_includers;
  if (auto graph = Includes()) {
    for (const std::string& path : vanished) {
      for (std::string& includer : graph->IncludersOf(path)) {
        if (file_set.fileMTimes.contains(includer)) vanished_includers.push_back(includer);
      }
    }
  }
  const std::vector<std::string> pruned = PruneVanishedFiles(file_set.fileMTimes);
  // Views of `pruned` and `vanished`, as the set below is of `changed` and
  // `unknown`: every file of a cold pass goes into it.
  std::unordered_set<std::string_view> removed_paths(pruned.begin(), pruned.end());

  typecache::FileTimes current;
  for (const auto& [path, ns] : file_set.fileMTimes) {
    current.emplace_hint(current.end(), path, typecache::FileTime{std::chrono::nanoseconds(ns)});
  }
  const std::vector<std::string> changed = manifest.ChangedFiles(current);
  std::vector<std::string> to_index;
  std::unordered_set<std::string_view> to_index_set;
  to_index_set.reserve(changed.size());
  for (const std::string& path : changed) {
    if (to_index_set.insert(path).second) to_index.push_back(path);
  }
  const std::vector<std::string> unknown = UnknownFiles(file_set.files);
  for (const std::string& path : unknown) {
    if (to_index_set.insert(path).second) to_index.push_back(path);
  }
  const bool up_to_date = cache_valid && to_index.empty();

  if (!to_index.empty() || !cache_valid) {
    Log().info(
        "{}: index pass: cache tree valid {}, up to date {}, {} to index, {} changed, {} unknown; "
        "changed: {}; unknown: {}",
        root_, YesNo(cache_valid), YesNo(up_to_date), to_index.size(), changed.size(),
        unknown.size(), FirstFive(changed), FirstFive(unknown));
  } else {
    Log().info("{}: index pass: cache tree valid {}, up to date {}", root_, YesNo(cache_valid),
               YesNo(up_to_date));
  }
  if (!changed.empty()) {
    const std::map<std::string, std::string> reasons = manifest.ChangeReasons(current);
    std::map<std::string, size_t> per_reason;
    for (const auto& [path, reason] : reasons) ++per_reason[reason];
    std::string items;
    for (const auto& [reason, count] : per_reason) {
      if (!items.empty()) items += ' ';
      items += reason + "=" + std::to_string(count);
    }
    Log().info("{}: changed files: {}", root_, items);
    size_t listed = 0;
    const size_t limit = reasons.size() <= 10 ? reasons.size() : 5;
    for (const auto& [path, reason] : reasons) {
      if (listed++ == limit) break;
      Log().info("{}: changed: {} ({})", root_, path, reason);
    }
    if (reasons.size() > 10) Log().info("{}: and {} more changed", root_, reasons.size() - 5);
  }
  if (cache_valid && !unknown.empty()) {
    Log().info("{}: {} files unknown to the index", root_, unknown.size());
    for (size_t i = 0; i < unknown.size() && i < 10; ++i) {
      const std::string& path = unknown[i];
      Log().info("{}: unknown: {} (declarations {}, edges {}, type graph {})", root_, path,
                 YesNo(symbols_->HasFile(path)), YesNo(symbols_->HasEdges(path)),
                 YesNo(type_graphs_->Get(path) != nullptr));
    }
    if (unknown.size() > 10) Log().info("{}: and {} more unknown", root_, unknown.size() - 10);
  }

  for (const std::string& path : vanished) {
    // An open file stays, as pruning left it.
    if (file_cache_.IsOpen(path)) continue;
    ForgetFile(path);
    removed_paths.insert(path);
  }

  // Parse stage.
  std::vector<ParsedFileRecord> records;
  {
    std::vector<std::string> to_parse;
    for (const std::string& path : file_set.files) {
      if (to_index_set.contains(path)) to_parse.push_back(path);
    }
    const auto start = std::chrono::steady_clock::now();
    RunParseStage(stop, to_parse, file_set.fileMTimes, level, records);
    Log().info("{}: parse stage: {} of {} files in {} ms", root_, records.size(), to_parse.size(),
               MillisSince(start));
  }
  {
    std::unique_lock lock(mu_);
    counts_.files = file_set.files.size();
    counts_.parsed = records.size();
    counts_.removed = removed_paths.size();
  }
  if (stop.stop_requested()) return IndexOutcome{file_set, false, Cancelled()};
  // The symbols are final unless an edit comes: the save's part of them is
  // made on the cores the include stage leaves idle.
  if (!records.empty()) StartEarlySnapshot();

  std::vector<std::string> include_seed = to_index;
  include_seed.insert(include_seed.end(), vanished_includers.begin(), vanished_includers.end());
  IncludeSkeletons skeletons;
  skeletons.reserve(records.size());
  for (ParsedFileRecord& r : records) skeletons.emplace(r.path, std::move(r.skeleton));
  type_graphs_->Reserve(to_index.size());

  // The inference stage needs only the declarations, final now: it runs
  // beside the include stage, which keeps one core busy. It files its
  // graphs after the include stage, which drops the graphs of the files
  // whose include records change.
  if (inference_awaits_vendor_.load()) {
    for (;;) {
      const base::Signal::WaitResult ready = VendorReady()->Wait(stop);
      if (ready == base::Signal::WaitResult::kFired) break;
      if (ready == base::Signal::WaitResult::kCancelled) {
        return IndexOutcome{file_set, false, Cancelled()};
      }
    }
  }
  const auto infer_start = std::chrono::steady_clock::now();
  const size_t inferred = records.size();
  std::optional<base::Error> failed =
      RunInferenceStage(stop, level, records, [&]() -> std::optional<base::Error> {
        const auto include_start = std::chrono::steady_clock::now();
        if (auto failed = ResolveIncludePass(stop, include_seed, skeletons)) return failed;
        Log().info("{}: include stage: {} ms", root_, MillisSince(include_start));
        // The include records are final now too, with the other per-file
        // maps: their part of the save follows that of the symbols.
        StartEarlySnapshotTail();
        return std::nullopt;
      });
  if (failed) return IndexOutcome{file_set, false, std::move(failed)};
  Log().info("{}: inference stage: {} files in {} ms", root_, inferred, MillisSince(infer_start));
  // The trees and the workers' scratch memory go back to the system once the
  // save is done (ReleasePassMemory): a trim now would hold each heap's lock
  // while the pass's last steps and the save free and allocate, and the
  // save's early parts leave it few buffers of its own to make room for.
  records.clear();
  // The skeletons go with the pass's last trim, after the save, and so do
  // the manifest's and the disk's file times.
  if (pass_memory_release_due_) {
    LeaveForPassTrim(std::make_shared<const IncludeSkeletons>(std::move(skeletons)));
    LeaveForPassTrim(std::make_shared<const typecache::CacheManifest>(std::move(manifest)));
    LeaveForPassTrim(std::make_shared<const typecache::FileTimes>(std::move(current)));
  }

  SetAffectedFiles(IncluderClosure(include_seed));
  if (stop.stop_requested()) return IndexOutcome{file_set, false, Cancelled()};
  {
    std::unique_lock lock(mu_);
    index_up_to_date_ = up_to_date;
  }
  RefreshMetaRules();
  return IndexOutcome{std::move(file_set), up_to_date, std::nullopt};
}

}  // namespace phpq::workspace
