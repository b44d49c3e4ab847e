#include <fmt/format.h>

#include "typecache/cache_codecs.h"
#include "typecache/codec_io.h"
#include "typecache/flat_records.h"

namespace phpq::typecache {
namespace {

constexpr char kCodec[] = "scope trees";

binser::Status WriteTree(binser::Writer& w, const symbols::ScopeTree* tree) {
  codec::WriteRecordHead<ScopeTreeRecord>(w);
  if (tree == nullptr) {
    w.WriteByte(binser::kTagNil);
    return std::nullopt;
  }
  const ScopeTreeRecord record = ScopeTreeRecordOf(tree);
  if (binser::Status failed = codec::CheckCount(record.nodes.size(), "nodes")) return failed;
  codec::WriteRecordArrayHead<ScopeNodeRecord>(w, static_cast<uint32_t>(record.nodes.size()));
  for (const ScopeNodeRecord& node : record.nodes) {
    w.WriteByte(binser::kTagInt8);
    w.WriteByte(node.kind);
    codec::WriteText(w, node.name);
    codec::WriteText(w, node.fqcn);
    codec::WritePosition(w, node.pos);
    codec::WriteInt(w, node.parent);
    if (binser::Status failed = codec::WriteStringMap(w, node.imports)) return failed;
  }
  return std::nullopt;
}

ScopeTreeRecord ReadTree(codec::Reader& r) {
  ScopeTreeRecord tree;
  r.Expect(binser::kTagStruct, "tree record");
  (void)r.U16();
  const std::optional<uint32_t> count = r.RecordArrayHead("nodes");
  if (!count) return tree;
  tree.nodes.reserve(codec::ReserveFor(*count));
  for (uint32_t j = 0; j < *count && r.ok(); ++j) {
    r.SetElement(j);
    ScopeNodeRecord& node = tree.nodes.emplace_back();
    node.kind = r.U8();
    node.name = r.Text();
    node.fqcn = r.Text();
    node.pos = r.Position();
    node.parent = r.Int();
    if (std::optional<codec::StringMap> imports = r.Map()) node.imports = std::move(*imports);
  }
  r.SetElement(-1);
  return tree;
}

}  // namespace

binser::Status EncodeScopeTrees(binser::PrimitiveWriter& pw, const ScopeTreeSet& set) {
  auto w = codec::StreamWriter(pw, kCodec);
  if (!w) return std::move(w.error());
  (*w)->WriteByte(kScopeTreesTag);
  if (!set.trees) {
    (*w)->WriteByte(binser::kTagNil);
    return std::nullopt;
  }
  if (binser::Status failed = codec::CheckCount(set.trees->size(), kCodec)) return failed;
  (*w)->WriteByte(binser::kTagMap);
  (*w)->WriteU32(static_cast<uint32_t>(set.trees->size()));
  std::vector<const ScopeTreeMap::value_type*> entries;
  entries.reserve(set.trees->size());
  for (const auto& entry : *set.trees) entries.push_back(&entry);
  (*w)->EncodeSplit(entries.size(), [&entries](binser::Writer& out, size_t i) {
    const auto& [path, tree] = *entries[i];
    binser::Status failed = codec::WriteKey(out, path);
    if (!failed) failed = WriteTree(out, tree.get());
    if (failed) out.Latch(std::move(*failed));
  });
  return std::nullopt;
}

binser::Status DecodeScopeTrees(binser::PrimitiveReader& pr, uint8_t, ScopeTreeSet& target) {
  codec::Reader r(pr, kCodec);
  const std::optional<uint32_t> count = r.SetHead();
  if (!r.ok()) return r.Error();
  if (!count) return std::nullopt;
  ScopeTreeMap trees = target.trees ? std::move(*target.trees) : ScopeTreeMap{};
  std::vector<std::pair<std::string, symbols::ScopeTreePtr>> read;
  if (codec::DecodeEntriesSplit<codec::NoRunState>(
          pr, kCodec, *count, sizeof(read[0]), [&] { read.resize(*count); },
          [&](codec::Reader& er, codec::NoRunState&, size_t i) {
            std::string path = er.Key();
            if (!er.ok()) return;
            er.SetWhere(path);
            ScopeTreeRecord record = ReadTree(er);
            if (!er.ok()) return;
            symbols::ScopeTreePtr tree = ScopeTreeFromRecord(path, std::move(record));
            read[i] = {std::move(path), std::move(tree)};
          })) {
    for (auto& [path, tree] : read) trees.insert_or_assign(std::move(path), std::move(tree));
    target.trees = std::move(trees);
    return std::nullopt;
  }
  for (uint32_t i = 0; i < *count && r.ok(); ++i) {
    r.SetWhere(fmt::format("entry {}", i));
    std::string path = r.Key();
    if (!r.ok()) break;
    r.SetWhere(path);
    ScopeTreeRecord record = ReadTree(r);
    if (!r.ok()) break;
    trees.insert_or_assign(path, ScopeTreeFromRecord(path, std::move(record)));
  }
  target.trees = std::move(trees);
  return r.Error();
}

}  // namespace phpq::typecache
