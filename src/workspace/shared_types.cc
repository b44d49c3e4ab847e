#include "workspace/shared_types.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "containers/address_slot.h"
#include "containers/pointer_set.h"
#include "infer/kept_scratch.h"
#include "types/union.h"

namespace phpq::workspace {

namespace {

std::atomic<uint64_t> next_table_id{1};

// The most slots a worker keeps between graphs (128 KiB): enough for all
// but the largest files.
constexpr size_t kKeptSlots = size_t{1} << 13;

struct ShareSlot {
  const types::TypeRecord* key = nullptr;
  uint32_t index = 0;
  uint32_t round = 0;
};
// A worker's table of the records met in a graph, kept from graph to graph
// (until the kept scratch is released): a slot of an earlier graph's round
// counts as empty, so it is not cleared for every graph.
struct ShareTable {
  std::vector<ShareSlot> slots;
  uint32_t round = 0;
  // The original, and its canonical type or null to keep it. Pointing at
  // the shared entry spares a count on its record, which every worker
  // would otherwise raise and drop for every graph.
  std::vector<std::pair<types::Type, const types::Type*>> seen;
};
// The records a worker found to be the table's own: a type that already
// has one is kept without making its text. They live as long as the
// table, which never drops an entry.
struct KnownRecords {
  uint64_t table_id = 0;
  containers::PointerSet<const types::TypeRecord> records{1024};
};
struct ShareScratch {
  ShareTable table;
  KnownRecords known;
};

}  // namespace

SharedTypes::SharedTypes() : id_(next_table_id.fetch_add(1, std::memory_order_relaxed)) {}

const types::Type* SharedTypes::Canonical(const types::Type& type) {
  // This thread's buffer: the text is needed only while it is looked up.
  thread_local std::string text;
  text.clear();
  type.AppendTypeString(text);
  const Probe probe{text, std::hash<std::string_view>{}(text)};
  Shard& shard = shards_[probe.hash % kShards];
  std::lock_guard lock(shard.mu);
  auto it = shard.by_text.find(probe);
  if (it == shard.by_text.end()) return &shard.by_text.emplace(text, type).first->second;
  // The same text and structure: nothing a reader can tell apart.
  return types::TypeEqual(it->second, type) ? &it->second : nullptr;
}

void SharedTypes::Share(infer::TypeGraph& graph) {
  auto& vertices = graph.MutableVertices();
  auto& bindings = graph.MutableBindings();
  // By record, in an open-addressed table at most half full. Most records
  // stand for many entries (on the corpora one record in twenty entries, at
  // most one in five), so it starts at an eighth of the entries and doubles
  // as it fills: a table by the entries would be twenty times too large,
  // and for a large file's graph, up to 1 MiB, a block taken anew from the
  // heap for each one. The originals stay alive until the end, so no freed
  // record's address can come back as a key. The table is this thread's,
  // kept from graph to graph: a slot of an earlier graph's round counts as
  // empty, so it is not cleared for every graph.
  const size_t entries = vertices.size() + bindings.size();
  int bits = 4;
  while ((size_t{1} << bits) < entries / 8) ++bits;
  const infer::KeptScratch<ShareScratch>::Lease scratch = infer::KeptScratch<ShareScratch>::Take();
  ShareTable& table = scratch->table;
  KnownRecords& known = scratch->known;
  if (known.table_id != id_) {
    known.records.Reset();
    known.table_id = id_;
  }
  size_t size = size_t{1} << bits;
  using Slot = ShareSlot;
  std::vector<Slot>& slots = table.slots;
  std::vector<std::pair<types::Type, const types::Type*>>& seen = table.seen;
  // A new round empties every slot.
  const auto start_round = [&] {
    if (slots.size() < size) slots.assign(size, Slot{});
    if (++table.round == 0) {
      std::fill(slots.begin(), slots.end(), Slot{});
      table.round = 1;
    }
    return table.round;
  };
  uint32_t round = start_round();
  const auto slot_of = [&](const types::TypeRecord* key) {
    size_t at = containers::AddressSlot(key, bits);
    while (slots[at].round == round && slots[at].key != key) at = (at + 1) & (size - 1);
    return at;
  };
  // Twice the room, and every record met so far in its new slot.
  const auto grow = [&] {
    ++bits;
    size <<= 1;
    round = start_round();
    for (size_t i = 0; i < seen.size(); ++i) {
      const types::TypeRecord* key = seen[i].first.Record();
      slots[slot_of(key)] = {key, static_cast<uint32_t>(i), round};
    }
  };
  // The last record met and its canonical type: neighbouring entries often
  // hold one record, an expression's and the variable's it reads.
  const types::TypeRecord* last_key = nullptr;
  const types::Type* last_canonical = nullptr;
  const auto share = [&](types::Type& type) {
    const types::TypeRecord* key = type.Record();
    if (key == last_key) {
      if (last_canonical != nullptr && !last_canonical->SameRecord(type)) type = *last_canonical;
      return;
    }
    size_t at = slot_of(key);
    if (slots[at].round != round) {
      slots[at] = {key, static_cast<uint32_t>(seen.size()), round};
      const types::Type* canonical = known.records.Contains(key) ? nullptr : Canonical(type);
      if (canonical != nullptr && canonical->SameRecord(type)) {
        known.records.Add(key);
        canonical = nullptr;
      }
      seen.emplace_back(type, canonical);
      if (2 * seen.size() > size) {
        grow();
        at = slot_of(key);
      }
    }
    const types::Type* canonical = seen[slots[at].index].second;
    last_key = key;
    last_canonical = canonical;
    if (canonical != nullptr && !canonical->SameRecord(type)) type = *canonical;
  };
  // A permanent record costs nothing to keep and is the same everywhere;
  // nearly half the entries hold one.
  const auto shared = [](const types::Type& type) {
    return type.Record() != nullptr && !type.IsPermanent();
  };
  for (infer::TypeVertex& v : vertices) {
    if (shared(v.type)) share(v.type);
  }
  for (infer::VarBinding& b : bindings) {
    if (shared(b.type)) share(b.type);
  }
  // The originals go now; the room stays for the next graph, unless a rare
  // big one grew it: each worker would hold that until the pass's save.
  seen.clear();
  if (slots.size() > kKeptSlots) {
    std::vector<Slot>().swap(slots);
    std::vector<std::pair<types::Type, const types::Type*>>().swap(seen);
  }
}

}  // namespace phpq::workspace
