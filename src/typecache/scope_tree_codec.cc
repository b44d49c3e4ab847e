/*
 * Writes scope trees as a map from path to a flat node list and reads them back. WriteTree and
 * ReadTree are mirror images: a field added, dropped or moved in one must change in the other.
 * Parent links travel as integers beside the nodes, and the tree is linked only after its whole
 * record was read. Decoding first tries to split the entries among threads, then falls back to one
 * sequential loop; both merge into the map the target already holds.
 */
#include "typecache/cache_codecs.h"
#include "typecache/codec_io.h"
#include "typecache/flat_records.h"

namespace phpq::typecache {
namespace {

constexpr char kCodec[] = "scope trees";

// Even a null tree gets its record head, with nil in place of the node array, since ReadTree
// expects the struct tag first.
binser::Status WriteTree(binser::Writer& w, const symbols::ScopeTree* tree) {
  codec::WriteRecordHead<ScopeTreeRecord>(w);
  if (tree == nullptr) {
    w.WriteByte(binser::kTagNil);
    return std::nullopt;
  }
  const ScopeTreeRecord record = ScopeTreeRecordOf(tree);
  // Checked before the size is narrowed to the 32-bit count.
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

// The scratch of one thread's run of trees.
struct TreeScratch {
  // One parent per scope, in the same order. ReadTree clears it first, so only the capacity
  // carries over to the next tree.
  std::vector<int64_t> parents;
};

// A tree record read straight into its scopes and linked as
// ScopeTreeFromRecord links one, without the record's copies of its texts
// and imports; null when reading failed.
std::unique_ptr<symbols::ScopeTree> ReadTree(codec::Reader& r, std::string path,
                                             TreeScratch& scratch) {
  // A two-byte schema ID follows the tag and is read only to get past it.
  r.Expect(binser::kTagStruct, "tree record");
  (void)r.U16();
  const std::optional<uint32_t> count = r.RecordArrayHead("nodes");
  std::vector<std::unique_ptr<symbols::Scope>> scopes;
  std::vector<int64_t>& parents = scratch.parents;
  parents.clear();
  if (count) {
    scopes.reserve(codec::ReserveFor(*count));
    parents.reserve(codec::ReserveFor(*count));
  }
  // A nil array means no pass at all, and a failed read ends the loop however large the stored
  // count is.
  for (uint32_t j = 0; count && j < *count && r.ok(); ++j) {
    r.SetElement(j);
    auto s = std::make_unique<symbols::Scope>();
    s->kind = static_cast<symbols::ScopeKind>(r.U8());
    // Stored before the next read, which a view of the stream may not outlive; the comparison with
    // the fqcn therefore uses the stored name.
    s->name = r.TextView();
    // A namespace's or a global function's name is its fqcn: interned once.
    if (const std::string_view fqcn = r.TextView(); fqcn == s->name.view()) {
      s->fqcn = s->name;
    } else {
      s->fqcn = fqcn;
    }
    s->pos = r.Position();
    parents.push_back(r.Int());
    if (const std::optional<uint32_t> imports = r.MapHead("map")) {
      for (uint32_t i = 0; i < *imports && r.ok(); ++i) {
        const containers::KeyText alias(r.Key());
        const containers::KeyText name(r.TextView());
        if (r.ok()) s->imports.Append(alias, name);
      }
      // Keeps the last of equal aliases and orders them, as the record's map does.
      s->imports.Seal();
    }
    scopes.push_back(std::move(s));
  }
  // Takes back the element number, so it does not stay with the reader after the nodes.
  r.SetElement(-1);
  if (!r.ok()) return nullptr;
  return LinkScopeTree(std::move(path), std::move(scopes), parents);
}

}  // namespace

// A set without trees is written as nil, which decoding takes as "leave the target alone"; an
// empty map is written with count 0.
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
  // EncodeSplit asks for entries by index, which the map cannot give directly, so pointers to its
  // entries are lined up first.
  std::vector<const ScopeTreeMap::value_type*> entries;
  entries.reserve(set.trees->size());
  for (const auto& entry : *set.trees) entries.push_back(&entry);
  (*w)->EncodeSplit(entries.size(), [&entries](binser::Writer& out, size_t i) {
    const auto& [path, tree] = *entries[i];
    binser::Status failed = codec::WriteKey(out, path);
    if (!failed) failed = WriteTree(out, tree.get());
    // The callback returns nothing, so a failure is left with the writer; the nullopt returned
    // below does not speak for the entries.
    if (failed) out.Latch(std::move(*failed));
  });
  return std::nullopt;
}

binser::Status DecodeScopeTrees(binser::PrimitiveReader& pr, uint8_t, ScopeTreeSet& target) {
  codec::Reader r(pr, kCodec);
  const std::optional<uint32_t> count = r.SetHead();
  if (!r.ok()) return r.Error();
  if (!count) return std::nullopt;
  // Trees already in the target are kept unless the stream has the same path.
  ScopeTreeMap trees = target.trees ? std::move(*target.trees) : ScopeTreeMap{};
  std::vector<std::pair<std::string, symbols::ScopeTreePtr>> read;
  // Each call fills only its own slot of `read`, so the slots need no lock. The sizeof does not
  // evaluate read[0], so naming it on the empty vector is fine.
  if (codec::DecodeEntriesSplit<TreeScratch>(
          pr, kCodec, *count, sizeof(read[0]), [&] { read.resize(*count); },
          [&](codec::Reader& er, TreeScratch& scratch, size_t i) {
            std::string path = er.Key();
            if (!er.ok()) return;
            er.SetWhere(path);
            symbols::ScopeTreePtr tree = ReadTree(er, path, scratch);
            if (!er.ok()) return;
            read[i] = {std::move(path), std::move(tree)};
          })) {
    // Written from a map, the paths come in order: each goes at the end.
    for (auto& [path, tree] : read) {
      trees.insert_or_assign(trees.end(), std::move(path), std::move(tree));
    }
    target.trees = std::move(trees);
    return std::nullopt;
  }
  TreeScratch scratch;
  for (uint32_t i = 0; i < *count && r.ok(); ++i) {
    // Errors name the entry by its number until its path is known.
    r.SetWhere(codec::EntryWhere(i));
    std::string path = r.Key();
    if (!r.ok()) break;
    r.SetWhere(path);
    symbols::ScopeTreePtr tree = ReadTree(r, path, scratch);
    if (!r.ok()) break;
    // The end position is only a hint: a path out of order still lands in its place, and a
    // repeated one replaces the earlier tree.
    trees.insert_or_assign(trees.end(), std::move(path), std::move(tree));
  }
  // Put back even after a failure, with the entries read before it, because the map was moved out
  // of the target above.
  target.trees = std::move(trees);
  return r.Error();
}

}  // namespace phpq::typecache
