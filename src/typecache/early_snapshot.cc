#include "typecache/early_snapshot.h"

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
using Fields = binser::BindingOf<StoredSnapshotOfIndex>;
static_assert(Fields::kFields[1].member == "symbols" && Fields::kFields[3].member == "types" &&
              Fields::kFields[4].member == "scopes");

class DiscardingSink final : public binser::ByteSink {
 public:
  base::Result<size_t> Write(std::span<const uint8_t> bytes) override { return bytes.size(); }
};

// The schemas a writer holds after the edges and type graphs, from those it
// held after the symbols, when there are edges with positions and type
// graphs: each kind brings its record types with its first entry.
binser::SchemaState SchemasAfterTypes(const binser::SchemaState& after_symbols) {
  StoredSnapshotOfIndex sample;
  symbols::InternedEdge edge;
  edge.pos = base::Position{};
  sample.edges[""].push_back(edge);
  sample.types.written.emplace()[""] = nullptr;
  DiscardingSink sink;
  binser::Writer w(&sink, /*strict=*/true);
  w.InstallSchemas(after_symbols);
  (void)w.EncodeRecordFields<kHeadEnd, kTailBegin>(sample);
  return w.Schemas();
}

}  // namespace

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
  }
  wake_.notify_all();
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
        kSnapshotLevel, /*strict=*/true, SchemasAfterTypes(parts.head->to),
        [this](binser::Writer& w) { return w.EncodeRecordTail<kTailBegin>(record_); },
        kTailThreads);
  }
  std::lock_guard lock(mu_);
  parts_ = std::move(parts);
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
