#include <fmt/format.h>

#include "typecache/cache_codecs.h"
#include "typecache/codec_io.h"
#include "typecache/flat_records.h"

namespace phpq::typecache {
namespace {

constexpr char kCodec[] = "type graphs";

binser::Status WriteGraph(binser::Writer& w, const TypeGraphRecord& graph) {
  if (binser::Status failed = codec::CheckCount(graph.expr_types.size(), "expr_types"))
    return failed;
  if (binser::Status failed = codec::CheckCount(graph.var_types.size(), "var_types")) return failed;
  codec::WriteRecordHead<TypeGraphRecord>(w);
  codec::WriteRecordArrayHead<ExprTypeRecord>(w, static_cast<uint32_t>(graph.expr_types.size()));
  for (const ExprTypeRecord& e : graph.expr_types) {
    codec::WriteInt(w, e.start_pos);
    codec::WriteInt(w, e.end_pos);
    codec::WriteText(w, e.type_str);
  }
  codec::WriteRecordArrayHead<VarTypeRecord>(w, static_cast<uint32_t>(graph.var_types.size()));
  for (const VarTypeRecord& v : graph.var_types) {
    codec::WriteText(w, v.name);
    codec::WriteInt(w, v.start_pos);
    codec::WriteText(w, v.type_str);
    codec::WriteBool(w, v.by_ref);
  }
  return std::nullopt;
}

TypeGraphRecord ReadGraph(codec::Reader& r) {
  TypeGraphRecord graph;
  r.Expect(binser::kTagStruct, "graph record");
  (void)r.U16();
  if (std::optional<uint32_t> count = r.RecordArrayHead("expr_types")) {
    graph.expr_types.reserve(codec::ReserveFor(*count));
    for (uint32_t j = 0; j < *count && r.ok(); ++j) {
      r.SetElement(j);
      ExprTypeRecord& e = graph.expr_types.emplace_back();
      e.start_pos = r.Int();
      e.end_pos = r.Int();
      e.type_str = r.Text();
    }
  }
  r.SetElement(-1);
  if (std::optional<uint32_t> count = r.RecordArrayHead("var_types")) {
    graph.var_types.reserve(codec::ReserveFor(*count));
    for (uint32_t j = 0; j < *count && r.ok(); ++j) {
      r.SetElement(j);
      VarTypeRecord& v = graph.var_types.emplace_back();
      v.name = r.Text();
      v.start_pos = r.Int();
      v.type_str = r.Text();
      v.by_ref = r.Bool();
    }
  }
  r.SetElement(-1);
  return graph;
}

}  // namespace

binser::Status EncodeTypeGraphs(binser::PrimitiveWriter& pw, const TypeGraphSet& set) {
  auto w = codec::StreamWriter(pw, kCodec);
  if (!w) return std::move(w.error());
  (*w)->WriteByte(kTypeGraphsTag);
  TypeGraphMap current;
  const TypeGraphMap* graphs = nullptr;
  if (set.written) {
    graphs = &*set.written;
  } else if (set.store) {
    current = set.store->Snapshot();
    graphs = &current;
  }
  if (graphs == nullptr) {
    (*w)->WriteByte(binser::kTagNil);
    return std::nullopt;
  }
  if (binser::Status failed = codec::CheckCount(graphs->size(), kCodec)) return failed;
  (*w)->WriteByte(binser::kTagMap);
  (*w)->WriteU32(static_cast<uint32_t>(graphs->size()));
  for (const auto& [path, graph] : *graphs) {
    if (binser::Status failed = codec::WriteKey(**w, path)) return failed;
    if (binser::Status failed =
            WriteGraph(**w, graph ? TypeGraphRecordOf(*graph) : TypeGraphRecord{})) {
      return failed;
    }
  }
  return std::nullopt;
}

binser::Status DecodeTypeGraphs(binser::PrimitiveReader& pr, uint8_t, TypeGraphSet& target) {
  codec::Reader r(pr, kCodec);
  const std::optional<uint32_t> count = r.SetHead();
  if (!r.ok()) return r.Error();
  if (!count) return std::nullopt;
  std::shared_ptr<CacheStore> store = target.store ? target.store : NewCacheStore();
  for (uint32_t i = 0; i < *count && r.ok(); ++i) {
    r.SetWhere(fmt::format("entry {}", i));
    std::string path = r.Key();
    if (!r.ok()) break;
    r.SetWhere(path);
    const TypeGraphRecord record = ReadGraph(r);
    if (!r.ok()) break;
    auto graph = TypeGraphFromRecord(record);
    if (!graph) {
      r.Fail(graph.error().message);
      break;
    }
    store->Put(path, std::move(*graph));
  }
  if (!r.ok()) return r.Error();
  target.store = std::move(store);
  return std::nullopt;
}

}  // namespace phpq::typecache
