#include "typecache/early_snapshot.h"

#include <algorithm>
#include <random>

#include "typecache/cache_codecs.h"
#include "typecache/cache_store.h"
#include "typecache/codec_io.h"

namespace phpq::typecache {
namespace {

constexpr size_t kHeadEnd = kSnapshotHeadEnd;
constexpr size_t kTailBegin = kSnapshotTailBegin;
// The tail is encoded while the inference stage keeps most cores busy: one
// thread compresses beside the one encoding, and their buffers stay few (a
// whole team's, freed among the stage's, would raise its peak memory).
constexpr size_t kTailThreads = 1;
// The type graphs and the edges are encoded as the inference stage files
// them, while its workers keep the pool busy: pool tasks compressing their
// frames would wait for the stage's end, and the encoding thread would
// compress them all itself, so that the graphs' part, the last to end,
// still had a stretch of work on one thread when the stage was done. Each
// has threads of its own compressing beside its encoding: two for the
// graphs (with one the part may still be compressing when the save wants
// it), one for the edges, whose encoding is little beside their
// compression (a second one's buffers would raise the stage's peak
// memory). The symbols' part, encoded before, keeps the pool's: its
// parallel runs, compressed by their own threads, leave few buffers
// waiting, where threads of its own raised the peak.
constexpr size_t kGraphThreads = 2;
constexpr size_t kEdgeThreads = 1;
using Fields = binser::BindingOf<StoredSnapshotOfIndex>;
static_assert(Fields::kFields[1].member == "shared_texts" &&
              Fields::kFields[kHeadEnd - 1].member == "symbols" &&
              Fields::kFields[kHeadEnd + 1].member == "types" &&
              Fields::kFields[kTailBegin].member == "scopes");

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

EarlySnapshot::EarlySnapshot(SymbolList symbols, const std::string& spool_dir)
    : spool_(spool_dir.empty() ? nullptr : binser::FrameSpool::In(spool_dir)) {
  RegisterCacheCodecs();
  record_.generation = NewSnapshotGeneration();
  record_.symbols = std::move(symbols);
  encoder_.RunLong([this] { Encode(); });
}

EarlySnapshot::~EarlySnapshot() {
  {
    std::lock_guard lock(mu_);
    // A tail not begun yet is of no use any more.
    gather_ = nullptr;
    closed_ = true;
    graphs_.GiveUp();
    edges_.GiveUp();
  }
  wake_.notify_all();
  graph_encoder_.Wait();
  edge_encoder_.Wait();
  encoder_.Wait();
}

template <class T>
bool EarlySnapshot::InPathOrder<T>::Start(std::vector<std::string> list) {
  if (started) return false;
  started = true;
  order.resize(list.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return list[a] < list[b]; });
  for (size_t k = 1; k < order.size(); ++k) {
    if (list[order[k - 1]] == list[order[k]]) GiveUp();
  }
  paths = std::move(list);
  if (!given_up) slots.resize(paths.size());
  return true;
}

template <class T>
bool EarlySnapshot::InPathOrder<T>::Add(T value) {
  if (given == slots.size()) {
    GiveUp();
    return false;
  }
  slots[given++] = std::move(value);
  return true;
}

template <class T>
void EarlySnapshot::InPathOrder<T>::End() {
  ended = true;
  if (given != slots.size()) GiveUp();
}

template <class T>
void EarlySnapshot::InPathOrder<T>::GiveUp() {
  given_up = true;
  slots.clear();
}

void EarlySnapshot::Encode() {
  record_.shared_texts = SharedTextsOf(record_.symbols);
  Parts parts{
      binser::EncodeStreamPart(
          kSnapshotLevel, /*strict=*/true, {},
          [this](binser::Writer& w) { return w.EncodeRecordHead<kHeadEnd>(record_); }, 0, spool_),
      std::nullopt};
  // Only the symbols refer to the table.
  record_.shared_texts = {};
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
        [this](binser::Writer& w) { return w.EncodeRecordTail<kTailBegin>(record_); }, kTailThreads,
        spool_);
  }
  std::lock_guard lock(mu_);
  parts_ = std::move(parts);
}

void EarlySnapshot::StartGraphs(std::vector<std::string> paths) {
  std::lock_guard lock(mu_);
  if (closed_ || !graphs_.Start(std::move(paths))) return;
  graph_encoder_.RunLong([this] { EncodeGraphs(); });
}

void EarlySnapshot::AddGraph(TypeGraphPtr graph, std::shared_ptr<const void> mark) {
  {
    std::lock_guard lock(mu_);
    if (graphs_.given_up || graphs_.ended || !graphs_.started) return;
    if (graph != nullptr) ++graphs_given_whole_;
    graphs_.Add(GivenGraph{std::move(graph), std::move(mark)});
  }
  wake_.notify_all();
}

void EarlySnapshot::EndGraphs() {
  {
    std::lock_guard lock(mu_);
    graphs_.End();
  }
  wake_.notify_all();
}

void EarlySnapshot::EncodeGraphs() {
  binser::SchemaState from;
  {
    std::unique_lock lock(mu_);
    wake_.wait(lock, [this] { return head_done_ || graphs_.given_up; });
    if (!head_schemas_) graphs_.GiveUp();
    if (graphs_.given_up) return;
    from = SchemasAfterEdges(*head_schemas_, PositionedEdges(), /*and_types=*/false);
  }
  std::vector<HeldGraph> held;
  // In path order, each as soon as it and those before it are given.
  const auto encode_paths = [this, &held](size_t first, size_t last) {
    return [this, &held, first, last](binser::Writer& w) -> binser::Status {
      for (size_t at = first; at < last; ++at) {
        const size_t index = graphs_.order[at];
        GivenGraph given;
        {
          std::unique_lock lock(mu_);
          wake_.wait(lock, [&] { return graphs_.given > index || graphs_.given_up; });
          if (graphs_.given_up) return base::Error("the type graphs were given up");
          given = std::move(graphs_.slots[index]);
        }
        if (given.graph == nullptr) continue;
        const std::string& path = graphs_.paths[index];
        if (binser::Status failed = EncodeTypeGraphEntry(w, path, given.graph.get())) {
          return failed;
        }
        if (given.mark) {
          held.push_back(HeldGraph{path, given.mark});
        } else {
          held.push_back(HeldGraph{path, given.graph});
        }
      }
      return std::nullopt;
    };
  };
  // All but the last paths' graphs go in a part of their own, which a load
  // building only the graphs a trimmed store keeps passes unread; the rest
  // are those graphs, with room for paths without one.
  constexpr size_t kLastPaths = CacheStore::kIdleCapacity + 64;
  const size_t paths = graphs_.order.size();
  const size_t split = paths > kLastPaths ? paths - kLastPaths : 0;
  base::Result<binser::StreamPart> passable =
      split == 0
          ? binser::StreamPart{kSnapshotLevel, /*strict=*/true, from, from, {}}
          : binser::EncodeStreamPart(kSnapshotLevel, /*strict=*/true, from, encode_paths(0, split),
                                     kGraphThreads, spool_, kGraphThreads);
  {
    std::lock_guard lock(mu_);
    if (passable && split > 0) passable_frames_ = passable->frames;
    passable_done_ = true;
  }
  wake_.notify_all();
  std::optional<base::Result<GraphPart>> done;
  if (!passable) {
    done = base::Fail(std::move(passable.error()));
  } else {
    const size_t passable_count = held.size();
    auto part =
        binser::EncodeStreamPart(kSnapshotLevel, /*strict=*/true, passable->to,
                                 encode_paths(split, paths), kGraphThreads, spool_, kGraphThreads);
    if (part) {
      done = GraphPart{std::move(*passable), std::move(*part), std::move(held), passable_count};
    } else {
      done = base::Fail(std::move(part.error()));
    }
  }
  std::lock_guard lock(mu_);
  graph_part_ = std::move(done);
}

std::optional<std::pair<binser::FrameList, uint32_t>> EarlySnapshot::PassableGraphs() {
  std::unique_lock lock(mu_);
  if (!graphs_.started || !graphs_.ended || graphs_.taken) return std::nullopt;
  wake_.wait(lock, [this] { return passable_done_ || graphs_.given_up || graph_part_; });
  if (graphs_.given_up || !passable_frames_) return std::nullopt;
  return std::pair{*passable_frames_, graphs_given_whole_};
}

std::optional<EarlySnapshot::GraphPart> EarlySnapshot::TakeGraphs() {
  {
    std::lock_guard lock(mu_);
    if (!graphs_.started || graphs_.taken) return std::nullopt;
    graphs_.taken = true;
    if (!graphs_.ended) graphs_.GiveUp();
  }
  wake_.notify_all();
  graph_encoder_.Wait();
  std::lock_guard lock(mu_);
  if (graphs_.given_up || !graph_part_ || !*graph_part_) return std::nullopt;
  GraphPart part = std::move(**graph_part_);
  graph_part_.reset();
  return part;
}

void EarlySnapshot::StartEdges(std::vector<std::string> paths) {
  std::lock_guard lock(mu_);
  if (closed_ || !edges_.Start(std::move(paths))) return;
  edge_encoder_.RunLong([this] { EncodeEdges(); });
}

void EarlySnapshot::AddEdges(const symbols::PreparedEdges& batch) {
  {
    std::lock_guard lock(mu_);
    if (edges_.given_up || edges_.ended || !edges_.started) return;
    for (const symbols::PreparedEdges::File& file : batch.files) {
      if (edges_.given == edges_.slots.size() || file.path != edges_.paths[edges_.given]) {
        edges_.GiveUp();
        break;
      }
      edges_.Add(file);
    }
  }
  wake_.notify_all();
}

void EarlySnapshot::EndEdges(std::optional<uint64_t> generation) {
  {
    std::lock_guard lock(mu_);
    if (!generation) edges_.GiveUp();
    edge_generation_ = generation;
    edges_.End();
  }
  wake_.notify_all();
}

void EarlySnapshot::EncodeEdges() {
  binser::SchemaState from;
  {
    std::unique_lock lock(mu_);
    wake_.wait(lock, [this] { return head_done_ || edges_.given_up; });
    if (!head_schemas_) edges_.GiveUp();
    if (edges_.given_up) return;
    from = *head_schemas_;
  }
  uint32_t files = 0;
  auto part = binser::EncodeStreamPart(
      kSnapshotLevel, /*strict=*/true, std::move(from),
      [this, &files](binser::Writer& w) -> binser::Status {
        // The entries of the edge map as InternedEdgesByFile gives them:
        // each edge's target and key as the index interned them, its file
        // the map's key. One file's list at a time, each too short for
        // threads of its own.
        w.SetParallel(false);
        std::vector<symbols::InternedEdge> list;
        for (const size_t index : edges_.order) {
          symbols::PreparedEdges::File file;
          {
            std::unique_lock lock(mu_);
            wake_.wait(lock, [&] { return edges_.given > index || edges_.given_up; });
            if (edges_.given_up) return base::Error("the edges were given up");
            file = std::move(edges_.slots[index]);
          }
          if (file.edges.empty()) continue;
          ++files;
          const std::string& path = edges_.paths[index];
          if (binser::Status failed = codec::WriteKey(w, path)) return failed;
          list.clear();
          list.reserve(file.edges.size());
          for (const symbols::PackedEdge& e : file.edges) {
            symbols::InternedEdge& out = list.emplace_back();
            out.target_fqcn = file.targets[e.target].first;
            out.target_fqcn_lower = file.targets[e.target].second;
            out.kind = e.kind;
            out.file = path;
            if (e.has_pos) out.pos = e.pos;
          }
          if (binser::Status failed = w.Encode(list)) return failed;
        }
        return std::nullopt;
      },
      kEdgeThreads, spool_, kEdgeThreads);
  std::optional<base::Result<EdgePart>> done;
  if (part) {
    done = EdgePart{std::move(*part), files};
  } else {
    done = base::Fail(std::move(part.error()));
  }
  std::lock_guard lock(mu_);
  edge_part_ = std::move(done);
}

std::optional<EarlySnapshot::EdgePart> EarlySnapshot::TakeEdges(uint64_t generation) {
  {
    std::lock_guard lock(mu_);
    if (!edges_.started || edges_.taken) return std::nullopt;
    edges_.taken = true;
    if (!edges_.ended || edge_generation_ != generation) edges_.GiveUp();
  }
  wake_.notify_all();
  edge_encoder_.Wait();
  std::lock_guard lock(mu_);
  if (edges_.given_up || !edge_part_ || !*edge_part_) return std::nullopt;
  EdgePart part = std::move(**edge_part_);
  edge_part_.reset();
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
  encoder_.Wait();
  return std::move(*parts_);
}

}  // namespace phpq::typecache
