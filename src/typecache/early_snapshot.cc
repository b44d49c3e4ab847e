#include "typecache/early_snapshot.h"

#include <algorithm>
#include <random>

#include "typecache/cache_codecs.h"

namespace phpq::typecache {
namespace {

constexpr size_t kHeadEnd = kSnapshotHeadEnd;
constexpr size_t kTailBegin = kSnapshotTailBegin;
// The tail is encoded while the inference stage keeps most cores busy: one
// thread compresses beside the one encoding, and their buffers stay few (a
// whole team's, freed among the stage's, would raise its peak memory).
constexpr size_t kTailThreads = 1;
// The type graphs are encoded while the inference stage files them, with
// two threads compressing: with one the part may still be compressing when
// the save wants it.
constexpr size_t kGraphThreads = 2;
using Fields = binser::BindingOf<StoredSnapshotOfIndex>;
static_assert(Fields::kFields[1].member == "symbols" && Fields::kFields[3].member == "types" &&
              Fields::kFields[4].member == "scopes");

class DiscardingSink final : public binser::ByteSink {
 public:
  base::Result<size_t> Write(std::span<const uint8_t> bytes) override { return bytes.size(); }
};

// Edges with positions, as every project with references has.
const InternedEdgeMap& PositionedEdges() {
  static const InternedEdgeMap sample = [] {
    InternedEdgeMap edges;
    edges[""].emplace_back().pos = base::Position{};
    return edges;
  }();
  return sample;
}

}  // namespace

InternedEdgeMap EdgeSample(const InternedEdgeMap& edges) {
  InternedEdgeMap sample;
  if (edges.empty()) return sample;
  symbols::InternedEdge& edge = sample[""].emplace_back();
  for (const auto& [file, list] : edges) {
    for (const symbols::InternedEdge& e : list) {
      if (e.pos) {
        edge.pos = base::Position{};
        return sample;
      }
    }
  }
  return sample;
}

binser::SchemaState SchemasAfterEdges(const binser::SchemaState& after_symbols,
                                      const InternedEdgeMap& edges, bool and_types) {
  StoredSnapshotOfIndex sample;
  sample.edges = edges;
  sample.types.written.emplace()[""] = nullptr;
  DiscardingSink sink;
  binser::Writer w(&sink, /*strict=*/true);
  w.InstallSchemas(after_symbols);
  if (and_types) {
    (void)w.EncodeRecordFields<kHeadEnd, kTailBegin>(sample);
  } else {
    (void)w.EncodeRecordFields<kHeadEnd, kHeadEnd + 1>(sample);
  }
  return w.Schemas();
}

uint64_t NewSnapshotGeneration() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  uint64_t g = 0;
  while (g == 0) g = rng();
  return g;
}

EarlySnapshot::EarlySnapshot(SymbolList symbols) {
  RegisterCacheCodecs();
  record_.generation = NewSnapshotGeneration();
  record_.symbols = std::move(symbols);
  encoder_ = std::jthread([this] { Encode(); });
}

EarlySnapshot::~EarlySnapshot() {
  {
    std::lock_guard lock(mu_);
    // A tail not begun yet is of no use any more.
    gather_ = nullptr;
    closed_ = true;
    GiveUpGraphsLocked();
  }
  wake_.notify_all();
  if (graph_encoder_.joinable()) graph_encoder_.join();
  if (encoder_.joinable()) encoder_.join();
}

void EarlySnapshot::Encode() {
  Parts parts{binser::EncodeStreamPart(
                  kSnapshotLevel, /*strict=*/true, {},
                  [this](binser::Writer& w) { return w.EncodeRecordHead<kHeadEnd>(record_); }),
              std::nullopt};
  std::function<Tail()> gather;
  {
    std::unique_lock lock(mu_);
    head_done_ = true;
    if (parts.head) head_schemas_ = parts.head->to;
  }
  wake_.notify_all();
  {
    std::unique_lock lock(mu_);
    wake_.wait(lock, [this] { return gather_ || closed_; });
    gather = std::move(gather_);
  }
  if (gather && parts.head) {
    Tail tail = gather();
    record_.scopes = ScopeTreeSet{std::move(tail.scopes)};
    record_.deps = std::move(tail.deps);
    record_.todos = std::move(tail.todos);
    record_.diagnostics = std::move(tail.diagnostics);
    parts.tail = binser::EncodeStreamPart(
        kSnapshotLevel, /*strict=*/true,
        SchemasAfterEdges(parts.head->to, PositionedEdges(), /*and_types=*/true),
        [this](binser::Writer& w) { return w.EncodeRecordTail<kTailBegin>(record_); },
        kTailThreads);
  }
  std::lock_guard lock(mu_);
  parts_ = std::move(parts);
}

void EarlySnapshot::StartGraphs(std::vector<std::string> paths) {
  std::vector<size_t> order(paths.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return paths[a] < paths[b]; });
  std::lock_guard lock(mu_);
  if (closed_ || graphs_started_) return;
  graphs_started_ = true;
  for (size_t k = 1; k < order.size(); ++k) {
    if (paths[order[k - 1]] == paths[order[k]]) GiveUpGraphsLocked();
  }
  graph_paths_ = std::move(paths);
  graph_order_ = std::move(order);
  if (!graphs_given_up_) graph_slots_.resize(graph_paths_.size());
  graph_encoder_ = std::jthread([this] { EncodeGraphs(); });
}

void EarlySnapshot::AddGraph(TypeGraphPtr graph) {
  {
    std::lock_guard lock(mu_);
    if (graphs_given_up_ || graphs_ended_ || !graphs_started_) return;
    if (graphs_given_ == graph_slots_.size()) {
      GiveUpGraphsLocked();
    } else {
      graph_slots_[graphs_given_++] = std::move(graph);
    }
  }
  wake_.notify_all();
}

void EarlySnapshot::GiveUpGraphsLocked() {
  graphs_given_up_ = true;
  graph_slots_.clear();
}

void EarlySnapshot::EndGraphs() {
  {
    std::lock_guard lock(mu_);
    graphs_ended_ = true;
    if (graphs_given_ != graph_slots_.size()) GiveUpGraphsLocked();
  }
  wake_.notify_all();
}

void EarlySnapshot::EncodeGraphs() {
  binser::SchemaState from;
  {
    std::unique_lock lock(mu_);
    wake_.wait(lock, [this] { return head_done_ || graphs_given_up_; });
    if (!head_schemas_) GiveUpGraphsLocked();
    if (graphs_given_up_) return;
    from = SchemasAfterEdges(*head_schemas_, PositionedEdges(), /*and_types=*/false);
  }
  std::vector<HeldGraph> held;
  auto part = binser::EncodeStreamPart(
      kSnapshotLevel, /*strict=*/true, std::move(from),
      [this, &held](binser::Writer& w) -> binser::Status {
        // In path order, each as soon as it and those before it are given.
        for (const size_t index : graph_order_) {
          TypeGraphPtr graph;
          {
            std::unique_lock lock(mu_);
            wake_.wait(lock, [&] { return graphs_given_ > index || graphs_given_up_; });
            if (graphs_given_up_) return base::Error("the type graphs were given up");
            graph = std::move(graph_slots_[index]);
          }
          if (graph == nullptr) continue;
          const std::string& path = graph_paths_[index];
          if (binser::Status failed = EncodeTypeGraphEntry(w, path, graph.get())) return failed;
          held.push_back(HeldGraph{path, graph});
        }
        return std::nullopt;
      },
      kGraphThreads);
  std::optional<base::Result<GraphPart>> done;
  if (part) {
    done = GraphPart{std::move(*part), std::move(held)};
  } else {
    done = base::Fail(std::move(part.error()));
  }
  std::lock_guard lock(mu_);
  graph_part_ = std::move(done);
}

std::optional<EarlySnapshot::GraphPart> EarlySnapshot::TakeGraphs() {
  {
    std::lock_guard lock(mu_);
    if (!graphs_started_ || graphs_taken_) return std::nullopt;
    graphs_taken_ = true;
    if (!graphs_ended_) GiveUpGraphsLocked();
  }
  wake_.notify_all();
  graph_encoder_.join();
  std::lock_guard lock(mu_);
  if (graphs_given_up_ || !graph_part_ || !*graph_part_) return std::nullopt;
  GraphPart part = std::move(**graph_part_);
  graph_part_.reset();
  return part;
}

void EarlySnapshot::StartTail(std::function<Tail()> gather) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    gather_ = std::move(gather);
  }
  wake_.notify_all();
}

bool EarlySnapshot::Holds(const SymbolList& symbols) const {
  // Symbols never change once shared, and these are held here: the same
  // pointers are the same Symbols.
  return symbols == record_.symbols;
}

bool EarlySnapshot::HoldsTail(const StoredSnapshotOfIndex& snapshot) const {
  // Trees and include records are shared and never changed either.
  return snapshot.scopes.trees == record_.scopes.trees &&
         snapshot.deps.graph == record_.deps.graph && snapshot.todos == record_.todos &&
         snapshot.diagnostics == record_.diagnostics;
}

void EarlySnapshot::DropTail() {
  record_.scopes = {};
  record_.deps = {};
  record_.todos = {};
  record_.diagnostics = {};
}

base::Result<EarlySnapshot::Parts> EarlySnapshot::Take() {
  {
    std::lock_guard lock(mu_);
    if (closed_) return base::Fail("the early snapshot was taken already");
    closed_ = true;
  }
  wake_.notify_all();
  encoder_.join();
  return std::move(*parts_);
}

}  // namespace phpq::typecache
