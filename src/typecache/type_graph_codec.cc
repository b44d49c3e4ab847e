#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <unordered_map>

#include "infer/type_graph.h"
#include "typecache/cache_codecs.h"
#include "typecache/codec_io.h"
#include "typecache/flat_records.h"
#include "typecache/stored_graph.h"
#include "types/intern.h"
#include "types/type_text.h"

namespace phpq::typecache {
namespace {

constexpr char kCodec[] = "type graphs";

// The type texts of a graph. A graph's vertices share few types, most of
// them often and not only side by side: a small table by record keeps the
// last text of each slot. The graph holds its records, so an address stands
// for one record while it is written.
class TypeTextWriter {
 public:
  std::string_view Of(const types::Type& type) {
    if (!type) return {};
    const types::TypeRecord* record = type.Record();
    const auto bits = reinterpret_cast<uintptr_t>(record);
    Slot& slot = slots_[((bits >> 4) ^ (bits >> 10)) % kSlots];
    if (slot.record != record) {
      slot.text.clear();
      type.AppendTypeString(slot.text);
      slot.record = record;
    }
    return slot.text;
  }

 private:
  static constexpr size_t kSlots = 32;
  struct Slot {
    const types::TypeRecord* record = nullptr;
    std::string text;
  };
  Slot slots_[kSlots];
};

// The bytes of the graph's TypeGraphRecord, written from the graph itself.
binser::Status WriteGraph(binser::Writer& w, const infer::TypeGraph* graph) {
  std::span<const infer::TypeVertex> vertices;
  std::span<const infer::VarBinding> bindings;
  if (graph != nullptr) {
    vertices = graph->Vertices();
    bindings = graph->VarBindings();
  }
  if (binser::Status failed = codec::CheckCount(vertices.size(), "expr_types")) return failed;
  if (binser::Status failed = codec::CheckCount(bindings.size(), "var_types")) return failed;
  TypeTextWriter texts;
  codec::WriteRecordHead<TypeGraphRecord>(w);
  codec::WriteRecordArrayHead<ExprTypeRecord>(w, static_cast<uint32_t>(vertices.size()));
  for (const infer::TypeVertex& v : vertices) {
    codec::WriteInt(w, v.Start);
    codec::WriteInt(w, v.End);
    codec::WriteText(w, texts.Of(v.type));
  }
  codec::WriteRecordArrayHead<VarTypeRecord>(w, static_cast<uint32_t>(bindings.size()));
  for (const infer::VarBinding& b : bindings) {
    codec::WriteText(w, b.Name);
    codec::WriteInt(w, b.Pos);
    codec::WriteText(w, texts.Of(b.type));
    codec::WriteBool(w, b.ByRef);
  }
  return std::nullopt;
}

// The types of the texts one run of entries has read. Texts repeat a great
// deal; asking the process-wide table once per text spares its locks. The
// keys are copies: a view of the stream may not outlive the next read.
class TypeTexts {
 public:
  types::Type Parse(std::string_view text) {
    auto it = types_.find(text);
    if (it != types_.end()) return it->second;
    types::Type t = types::ParseTypeText(text);
    types_.emplace(std::string(text), t);
    return t;
  }
  std::string_view Name(std::string_view text) {
    auto it = names_.find(text);
    if (it != names_.end()) return it->second;
    std::string_view name = types::InternBytes(text);
    names_.emplace(std::string(text), name);
    return name;
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, types::Type, Hash, std::equal_to<>> types_;
  std::unordered_map<std::string, std::string_view, Hash, std::equal_to<>> names_;
};

// An offset of a graph: the first one out of range is kept in `bad`, and
// the graph still read to its end, so a failed read wins as it would have.
int32_t Offset(codec::Reader& r, const char* what, std::optional<std::string>& bad) {
  const int64_t v = r.Int();
  if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<int32_t>(v);
  if (!bad) bad = fmt::format("typecache: {} {} is out of range", what, v);
  return 0;
}

// One graph record, built into a graph as it is read; with no texts only
// read through, with the same checks, and null.
std::shared_ptr<const infer::TypeGraph> ReadGraph(codec::Reader& r, TypeTexts* texts) {
  r.Expect(binser::kTagStruct, "graph record");
  (void)r.U16();
  std::optional<std::string> bad;
  const std::optional<uint32_t> exprs = r.RecordArrayHead("expr_types");
  std::vector<infer::TypeVertex> vertices;
  if (exprs) {
    if (texts != nullptr) vertices.reserve(codec::ReserveFor(*exprs));
    for (uint32_t j = 0; j < *exprs && r.ok(); ++j) {
      r.SetElement(j);
      const int32_t start = Offset(r, "expression start", bad);
      const int32_t end = Offset(r, "expression end", bad);
      const std::string_view type = r.TextView();
      if (texts == nullptr) continue;
      infer::TypeVertex& v = vertices.emplace_back();
      v.Start = start;
      v.End = end;
      v.type = texts->Parse(type);
    }
  }
  r.SetElement(-1);
  const std::optional<uint32_t> vars = r.RecordArrayHead("var_types");
  std::vector<infer::VarBinding> bindings;
  if (vars) {
    if (texts != nullptr) bindings.reserve(codec::ReserveFor(*vars));
    for (uint32_t j = 0; j < *vars && r.ok(); ++j) {
      r.SetElement(j);
      const std::string_view name = r.TextView();
      infer::VarBinding* b = texts != nullptr ? &bindings.emplace_back() : nullptr;
      if (b != nullptr) b->Name = texts->Name(name);
      const int32_t pos = Offset(r, "variable offset", bad);
      const std::string_view type = r.TextView();
      const bool by_ref = r.Bool();
      if (b == nullptr) continue;
      b->Pos = pos;
      b->type = texts->Parse(type);
      b->ByRef = by_ref;
    }
  }
  r.SetElement(-1);
  if (!r.ok()) return nullptr;
  if (bad) {
    r.Fail(*bad);
    return nullptr;
  }
  if (texts == nullptr) return nullptr;
  auto graph = std::make_shared<infer::TypeGraph>(vertices.size(), bindings.size());
  graph->MutableVertices() = std::move(vertices);
  graph->MutableBindings() = std::move(bindings);
  return graph;
}

// Where a graph record holds what a writer of another stream writes
// otherwise.
struct GraphRecordLayout {
  size_t vars_at = 0;  // the typed array of the variables
  bool nil = false;    // a nil in place of a value: WriteGraph writes none
};

// The bytes of the graph record that `b` starts with, when it has the form
// a save writes, passes every check ReadGraph makes and is there whole; 0
// for anything else, which ReadGraph then passes or fails as ever.
size_t SavedGraphBytes(std::span<const uint8_t> b, GraphRecordLayout* layout = nullptr) {
  size_t at = 0;
  bool nil = false;  // met in place of a value
  const auto has = [&](uint64_t n) { return b.size() - at >= n; };
  const auto load = [&]<class T>(size_t from, T& v) { std::memcpy(&v, b.data() + from, sizeof v); };
  const auto offset = [&] {
    if (!has(1)) return false;
    if (b[at] == binser::kTagNil) return nil = true, ++at, true;
    if (b[at] != binser::kTagInt64 || !has(9)) return false;
    int64_t v;
    load(at + 1, v);
    at += 9;
    return v >= INT32_MIN && v <= INT32_MAX;
  };
  const auto text = [&] {
    if (!has(1)) return false;
    if (b[at] == binser::kTagNil) return nil = true, ++at, true;
    if (b[at] != binser::kTagString || !has(5)) return false;
    uint32_t n;
    load(at + 1, n);
    if (!has(uint64_t{5} + n)) return false;
    at += size_t{5} + n;
    return true;
  };
  const auto flag = [&] {
    if (!has(1)) return false;
    if (b[at] == binser::kTagNil) return nil = true, ++at, true;
    if (b[at] != binser::kTagBool || !has(2)) return false;
    at += 2;
    return true;
  };
  // The count of a typed array of records; 0 for none.
  const auto array = [&](uint32_t& count) {
    count = 0;
    if (!has(1)) return false;
    if (b[at] == binser::kTagNil) return nil = true, ++at, true;
    if (b[at] != binser::kTagTypedArray || !has(8) || b[at + 1] != binser::kTagStruct) return false;
    load(at + 4, count);
    at += 8;
    return true;
  };
  if (!has(3) || b[0] != binser::kTagStruct) return 0;
  at = 3;
  uint32_t count = 0;
  if (!array(count)) return 0;
  for (uint32_t j = 0; j < count; ++j) {
    if (!offset() || !offset() || !text()) return 0;
  }
  const size_t vars_at = at;
  if (!array(count)) return 0;
  for (uint32_t j = 0; j < count; ++j) {
    if (!text() || !offset() || !text() || !flag()) return 0;
  }
  if (layout != nullptr) *layout = {vars_at, nil};
  return at;
}

// Passes one graph record straight over the buffered bytes when
// SavedGraphBytes finds it; false, having moved nothing, for anything else.
bool PassGraph(binser::Reader& reader) {
  const size_t bytes = SavedGraphBytes(reader.Buffered());
  if (bytes == 0) return false;
  reader.Advance(bytes);
  return true;
}

// One entry of a run decoded on several threads: its path and its graph,
// built, or kept as its stored record to be built when first asked for.
struct LoadedGraph {
  std::string path;
  TypeGraphPtr graph;
  std::shared_ptr<const StoredGraph> stored;
};

// What a run of entries keeps from one to the next.
struct RunState {
  TypeTexts texts;
  binser::Packer packer;
};

// Decodes the `count` graph entries that follow on several threads, into
// `graphs`; false when that did not run (see binser::Reader::DecodeSplit).
// With `keep_stored`, each record of the form a save writes is kept packed
// instead of built: the store then builds it when first asked for.
bool DecodeGraphsSplit(binser::Reader& reader, uint32_t count, uint32_t numbered_from,
                       bool keep_stored, std::vector<LoadedGraph>& graphs) {
  const auto where = [numbered_from](size_t i) { return codec::EntryWhere(numbered_from + i); };
  return reader.DecodeSplit(
      count, sizeof(LoadedGraph),
      [&where](binser::Reader& r, uint32_t i) -> binser::Status {
        binser::Status failed = r.SkipKey();
        if (!failed) failed = r.SkipValue();
        if (!failed) return std::nullopt;
        return base::Wrap(std::move(*failed),
                          std::string("typecache: ").append(kCodec).append(" ") + where(i));
      },
      [&] { graphs.resize(count); },
      [&](binser::Reader& fork, size_t first, size_t last) -> binser::Status {
        codec::Reader r(fork, kCodec);
        RunState state;
        for (size_t j = first; j < last && r.ok(); ++j) {
          r.SetWhere(where(j));
          std::string path = r.Key();
          if (!r.ok()) break;
          r.SetWhere(path);
          if (const size_t bytes = keep_stored ? SavedGraphBytes(fork.Buffered()) : 0) {
            if (std::optional<binser::PackedBytes> packed =
                    state.packer.Pack(fork.Buffered().first(bytes))) {
              fork.Advance(bytes);
              graphs[j] = {std::move(path), nullptr,
                           std::make_shared<const StoredGraph>(std::move(*packed))};
              continue;
            }
          }
          TypeGraphPtr graph = ReadGraph(r, &state.texts);
          if (r.ok()) graphs[j] = {std::move(path), std::move(graph), nullptr};
        }
        return r.Error();
      });
}

// Whether the next bytes are the map key `key`; none are read.
bool NextKeyIs(binser::Reader& reader, std::string_view key) {
  if (key.size() > UINT16_MAX) return false;
  auto b = reader.Peek(2 + key.size());
  if (!b) return false;
  uint16_t n;
  std::memcpy(&n, b->data(), 2);
  return n == key.size() && std::memcmp(b->data() + 2, key.data(), key.size()) == 0;
}

// A graph record a load kept packed, written as it is: the bytes WriteGraph
// writes for the graph it builds, but for the schema IDs, which are this
// stream's. A record not of the form a save writes is built and written
// from its graph.
binser::Status WriteGraphRecord(binser::Writer& w, const binser::PackedBytes& packed) {
  std::optional<std::vector<uint8_t>> record = packed.Unpack();
  if (!record) return base::Error("typecache: a type graph kept packed does not unpack");
  GraphRecordLayout layout;
  if (SavedGraphBytes(*record, &layout) != record->size() || layout.nil) {
    return WriteGraph(w, BuildStoredGraph(*record).get());
  }
  // As WriteGraph asks for them.
  const uint16_t ids[] = {w.SchemaID<TypeGraphRecord>(), w.SchemaID<ExprTypeRecord>(),
                          w.SchemaID<VarTypeRecord>()};
  // After the record's tag, and after each array's tag and element tag.
  const size_t id_at[] = {1, 5, layout.vars_at + 2};
  for (size_t i = 0; i < std::size(ids); ++i) std::memcpy(record->data() + id_at[i], &ids[i], 2);
  w.WriteBytes(*record);
  return std::nullopt;
}

}  // namespace

binser::Status EncodeTypeGraphEntry(binser::Writer& w, std::string_view path,
                                    const infer::TypeGraph* graph) {
  if (binser::Status failed = codec::WriteKey(w, path)) return failed;
  return WriteGraph(w, graph);
}

binser::Status EncodeTypeGraphs(binser::PrimitiveWriter& pw, const TypeGraphSet& set) {
  auto w = codec::StreamWriter(pw, kCodec);
  if (!w) return std::move(w.error());
  (*w)->WriteByte(kTypeGraphsTag);
  if (set.encoded) {
    EncodedTypeGraphs& encoded = *set.encoded;
    (*w)->WriteByte(binser::kTagMap);
    (*w)->WriteU32(encoded.count);
    for (binser::StreamPart* part : {&encoded.passable, &encoded.part}) {
      if (part->frames.empty()) continue;
      if (part == &encoded.passable) encoded.passable_at = (*w)->BodyAt();
      if (!(*w)->AppendFrames(part->from, std::move(part->to), part->frames)) {
        return base::Error("typecache: the type graphs encoded ahead do not fit the stream");
      }
    }
    return std::nullopt;
  }
  TypeGraphMap current;
  GraphRecordMap current_records;
  const TypeGraphMap* graphs = nullptr;
  const GraphRecordMap* records = &set.written_records;
  if (set.written) {
    graphs = &*set.written;
  } else if (set.store) {
    current = set.store->SnapshotKeepingRecords(current_records);
    graphs = &current;
    records = &current_records;
  }
  if (graphs == nullptr) {
    (*w)->WriteByte(binser::kTagNil);
    return std::nullopt;
  }
  const size_t count = graphs->size() + records->size();
  if (binser::Status failed = codec::CheckCount(count, kCodec)) return failed;
  (*w)->WriteByte(binser::kTagMap);
  (*w)->WriteU32(static_cast<uint32_t>(count));
  // The graphs and the records, merged in path order.
  struct Entry {
    const std::string* path;
    const infer::TypeGraph* graph;
    const binser::PackedBytes* record;  // in place of the graph
  };
  std::vector<Entry> entries;
  entries.reserve(count);
  auto g = graphs->begin();
  auto rec = records->begin();
  while (g != graphs->end() || rec != records->end()) {
    if (rec == records->end() || (g != graphs->end() && g->first < rec->first)) {
      entries.push_back({&g->first, g->second.get(), nullptr});
      ++g;
    } else {
      entries.push_back({&rec->first, nullptr, rec->second.get()});
      ++rec;
    }
  }
  (*w)->EncodeSplit(entries.size(), [&entries](binser::Writer& out, size_t i) {
    const Entry& e = entries[i];
    binser::Status failed;
    if (e.record == nullptr) {
      failed = EncodeTypeGraphEntry(out, *e.path, e.graph);
    } else {
      failed = codec::WriteKey(out, *e.path);
      if (!failed) failed = WriteGraphRecord(out, *e.record);
    }
    if (failed) out.Latch(std::move(*failed));
  });
  return std::nullopt;
}

binser::Status DecodeTypeGraphs(binser::PrimitiveReader& pr, uint8_t, TypeGraphSet& target) {
  codec::Reader r(pr, kCodec);
  const std::optional<uint32_t> count = r.SetHead();
  if (!r.ok()) return r.Error();
  if (!count) return std::nullopt;
  std::shared_ptr<CacheStore> store = target.store ? target.store : NewCacheStore();
  // Entries before this one are only read through, in order: checking
  // them costs less than finding them for other threads.
  const uint32_t built_from = target.build_last && *target.build_last < *count
                                  ? *count - static_cast<uint32_t>(*target.build_last)
                                  : 0;
  std::string previous;
  const auto next_key = [&](const std::string& path, uint32_t i) {
    if (i > 0 && !(previous < path)) target.keys_ascending = false;
    previous = path;
  };
  auto* fast = dynamic_cast<binser::Reader*>(&pr);
  uint32_t i = 0;
  // Entries a save listed apart are passed unread when none of them is
  // built, once the stream shows the entries the listing names.
  if (const GraphsApart* apart = target.apart ? &*target.apart : nullptr;
      apart != nullptr && fast != nullptr && apart->count == *count && !apart->paths.empty() &&
      apart->paths.size() <= built_from && NextKeyIs(*fast, apart->paths.front())) {
    if (binser::Status failed = fast->PassBytes(apart->bytes)) return failed;
    if (apart->paths.size() < *count && !NextKeyIs(*fast, apart->next)) {
      r.Fail("the entries listed apart are not those of the stream");
      return r.Error();
    }
    for (const std::string& path : apart->paths) {
      next_key(path, i++);
      target.unbuilt.push_back(path);
    }
  }
  for (; i < built_from && r.ok(); ++i) {
    r.SetWhere(codec::EntryWhere(i));
    std::string path = r.Key();
    if (!r.ok()) break;
    r.SetWhere(path);
    if (fast == nullptr || !PassGraph(*fast)) (void)ReadGraph(r, nullptr);
    if (!r.ok()) break;
    next_key(path, i);
    target.unbuilt.push_back(std::move(path));
  }
  if (!r.ok()) return r.Error();
  // The graphs kept for later are most often not asked for at all: they
  // are held as their records until they are.
  std::vector<LoadedGraph> graphs;
  if (fast != nullptr && DecodeGraphsSplit(*fast, *count - built_from, built_from,
                                           target.build_last.has_value(), graphs)) {
    for (LoadedGraph& loaded : graphs) {
      next_key(loaded.path, i++);
      if (loaded.stored) {
        store->PutStored(loaded.path, std::move(loaded.stored));
      } else {
        store->Put(loaded.path, std::move(loaded.graph));
      }
    }
    target.store = std::move(store);
    return std::nullopt;
  }
  TypeTexts texts;
  for (; i < *count && r.ok(); ++i) {
    r.SetWhere(codec::EntryWhere(i));
    std::string path = r.Key();
    if (!r.ok()) break;
    r.SetWhere(path);
    TypeGraphPtr graph = ReadGraph(r, &texts);
    if (!r.ok()) break;
    next_key(path, i);
    store->Put(path, std::move(graph));
  }
  if (!r.ok()) return r.Error();
  target.store = std::move(store);
  return std::nullopt;
}

std::shared_ptr<const infer::TypeGraph> BuildStoredGraph(std::span<const uint8_t> record) {
  binser::Reader reader(record, false);
  codec::Reader r(reader, kCodec);
  TypeTexts texts;
  TypeGraphPtr graph = ReadGraph(r, &texts);
  return r.ok() ? graph : nullptr;
}

}  // namespace phpq::typecache
