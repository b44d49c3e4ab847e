// The index pass's inference stage: every file's reference edges, type
// graph and flow scope, built on the worker pool once every declaration is
// filed; the edges go to their writer as the files come, in file order, the
// graphs and flow scopes once the include stage beside it is done.

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "base/sched/parallel_stream.h"
#include "infer/flow_queries.h"
#include "infer/infer_context.h"
#include "infer/member_refs.h"
#include "infer/symbol_source.h"
#include "symbols/reference_collector.h"
#include "workspace/bounded_queue.h"
#include "workspace/flow_globals.h"
#include "workspace/index_pass_records.h"
#include "workspace/shared_types.h"
#include "workspace/workspace.h"

namespace phpq::workspace {

namespace {

// Edge batches waiting for the writer.
constexpr size_t kEdgeBatchQueue = 2;
// A text this large makes one of the inference stage's largest trees.
constexpr size_t kLargeText = 40 * 1024;

}  // namespace

std::shared_ptr<const infer::TypeGraph> IndexPass::InferEdges(
    const std::string& path, const parsecache::ParsedFile& file,
    std::vector<symbols::RefEdge>& edges, std::shared_ptr<const infer::FlowScope>& flow,
    SharedTypes* shared, const bool* member_edges) {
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
                                     root, ws_.symbols_.get(), checkers);
  const Workspace::PinnedSource source(ws_);
  // The member walk below asks for the same classes and members as the
  // graph's build: both through one lookup, which keeps the answers, those
  // of member searches up the hierarchies too.
  infer::SymbolLookup lookup(&source);
  auto graph = infer::BuildTypeGraph(path, root, lookup, /*lean=*/false, *flow);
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
    std::shared_lock lock(ws_.mu_);
    with_members = ws_.member_edges_;
  }
  if (with_members) {
    infer::CollectMemberRefs(root, *graph, lookup.Source(),
                             filed_by_caller ? std::string_view() : std::string_view(path), edges);
  }
  return graph;
}

std::optional<base::Error> IndexPass::RunInferenceStage(
    std::stop_token stop, int level, std::vector<ParsedFileRecord>& records,
    const std::function<std::optional<base::Error>()>& beside) {
  using symbols::PreparedEdges;
  const size_t n = records.size();
  const auto shared = std::make_unique<SharedTypes>();
  bool member_edges = false;
  {
    std::shared_lock lock(ws_.mu_);
    member_edges = ws_.member_edges_;
  }
  const auto infer_one = [&](parsecache::ReusableParser& parser, ParsedFileRecord& r) {
    InferredFileRecord out;
    out.path = r.path;
    std::vector<symbols::FileEdges> edges(1);
    if (r.held) {
      out.graph =
          InferEdges(r.path, *r.held, edges[0].edges, out.flow, shared.get(), &member_edges);
    } else {
      ws_.parse_count_.fetch_add(1, std::memory_order_relaxed);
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
  // holds none: it then holds these alone after the pass. Those the store
  // would not keep after the save are freed once encoded. So do the edges
  // as they are filed when the index holds none: they are the index's as
  // long as its edge generation is the one their last filing made.
  const bool keep_graphs = ws_.pass_memory_.GraphsKept().load();
  std::shared_ptr<typecache::EarlySnapshot> early = ws_.cache_sync_.EarlySnapshot();
  std::shared_ptr<typecache::EarlySnapshot> early_edges;
  std::optional<uint64_t> edges_from;
  if (early) edges_from = ws_.symbols_->EmptyEdgeGeneration();
  if (edges_from) early_edges = early;
  if (!early || ws_.type_graphs_->Len() != 0) early.reset();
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
  base::ParallelStream<InferredFileRecord, PassParser> slots(
      n,
      [&](PassParser& own, size_t i) {
        InferredFileRecord out = infer_one(own.parser, records[i]);
        // The record's tree and text go with the file.
        records[i] = ParsedFileRecord{};
        return out;
      },
      {.stop = workers_stop.get_token(), .first = std::move(large)});
  auto edge_batches = std::make_shared<BoundedQueue<PreparedEdges>>(kEdgeBatchQueue);
  edge_writer_.Wait();
  edge_writer_.RunLong([this, edge_batches, early_edges, generation = edges_from]() mutable {
    while (std::optional<PreparedEdges> batch = edge_batches->Pop()) {
      if (early_edges) early_edges->AddEdges(*batch);
      const uint64_t filed = ws_.symbols_->SetPreparedEdges(std::move(*batch));
      // Each filing moves the generation on by one; more means another
      // change came between.
      if (generation && filed == *generation + 1) {
        generation = filed;
      } else {
        generation.reset();
      }
    }
    if (early_edges) early_edges->EndEdges(generation);
    ws_.MarkReferencesDone();
  });
  // Closed on every way out, so that referencesDone comes.
  struct CloseOnExit {
    BoundedQueue<PreparedEdges>& queue;
    ~CloseOnExit() { queue.Close(); }
  } close_batches{*edge_batches};

  // The edges go to their writer as the files come, while `beside` runs;
  // the graphs and flow scopes wait for it, then go to the store as the
  // files come too (on this thread the filing of a whole project's held
  // back the stage's end). Filed in record order, so that the index does
  // not depend on timing; a skipped record ends the filing, as a cancelled
  // pass files no more. When `beside` fails, none is filed.
  std::vector<InferredFileRecord> filed;
  filed.reserve(n);
  size_t stored = 0;  // of `filed`, those in the store
  enum class Beside { kRunning, kDone, kFailed };
  std::mutex beside_mu;
  std::condition_variable beside_cv;
  Beside beside_state = Beside::kRunning;
  const auto store_filed = [&] {
    for (; stored < filed.size(); ++stored) {
      InferredFileRecord& r = filed[stored];
      if (r.graph) {
        ws_.type_graphs_->Put(r.path, std::move(r.graph));
      } else if (r.mark) {
        ws_.type_graphs_->PutMark(r.path, std::move(r.mark));
      }
      ws_.KeepFlowScope(r.path, std::move(r.flow));
      r = InferredFileRecord{};
    }
  };
  const auto beside_now = [&] {
    std::lock_guard lock(beside_mu);
    return beside_state;
  };
  base::TaskGroup filer;
  filer.RunLong([&] {
    PreparedEdges batch;
    batch.files.reserve(kPassBatch);
    bool positioned = false;  // an edge with a position filed
    for (size_t i = 0; i < n; ++i) {
      std::optional<InferredFileRecord> taken = slots.Next();
      if (!taken) break;
      if (!positioned) {
        positioned = std::any_of(taken->edges.edges.begin(), taken->edges.edges.end(),
                                 [](const symbols::PackedEdge& e) { return e.has_pos; });
      }
      batch.files.push_back(std::move(taken->edges));
      if (batch.files.size() == kPassBatch) {
        edge_batches->Push(std::move(batch));
        batch = PreparedEdges{};
        batch.files.reserve(kPassBatch);
      }
      if (early && positioned && taken->graph && i + typecache::CacheStore::kIdleCapacity < n &&
          !keep_graphs && !ws_.type_graphs_->Pinned(taken->path)) {
        // Its graph leaves the store when the save trims it, and the save
        // writes what the snapshot encodes: from now on a mark holds its
        // place, and the encoding frees it. The save writes that only
        // after edges with a position (they bring the record types the
        // graphs' part goes on from), so only graphs after such an edge
        // are let go.
        taken->mark = std::make_shared<const char>('\0');
        early->AddGraph(std::move(taken->graph), taken->mark);
      } else if (early) {
        early->AddGraph(taken->graph);
      }
      filed.push_back(std::move(*taken));
      if (beside_now() == Beside::kDone) store_filed();
    }
    if (early) early->EndGraphs();
    if (!batch.files.empty()) edge_batches->Push(std::move(batch));
    bool store = false;
    {
      std::unique_lock lock(beside_mu);
      beside_cv.wait(lock, [&] { return beside_state != Beside::kRunning; });
      store = beside_state == Beside::kDone;
    }
    if (store) store_filed();
  });
  std::optional<base::Error> failed = beside();
  if (failed) workers_stop.request_stop();
  {
    std::lock_guard lock(beside_mu);
    beside_state = failed ? Beside::kFailed : Beside::kDone;
  }
  beside_cv.notify_all();
  filer.Wait();
  return failed;
}

}  // namespace phpq::workspace
