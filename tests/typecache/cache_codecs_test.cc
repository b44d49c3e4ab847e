/*
 * Pins down the cache stream format and the behaviour of reading it back. Small helpers encode a
 * value into memory, as a bare body or a whole stream, and hand the bytes to the reader; the tests
 * then compare exact hex text, restored records or failure messages. Bodies written out by hand
 * reach inputs the encoders would not produce. The larger tests cover bounded reads, graphs left
 * unbuilt until asked for, reads on several threads, and damaged or truncated streams. The fixture
 * registers the codecs before a test body runs, since encoding and decoding go through that
 * registration.
 */
#include "typecache/cache_codecs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "binser/sources.h"
#include "binser/stream.h"
#include "infer/type_graph.h"
#include "parsecache/parse_text.h"
#include "symbols/collect_file_symbols.h"
#include "typecache/codec_io.h"
#include "typecache/flat_records.h"
#include "typecache/stored_records.h"
#include "types/type_text.h"

namespace phpq::typecache {
namespace {

// Collects what a writer emits in memory. It accepts the whole span and reports its full size, so
// a failed status in these tests comes from the encoder and not from the sink.
class Bytes final : public binser::ByteSink {
 public:
  base::Result<size_t> Write(std::span<const uint8_t> bytes) override {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return bytes.size();
  }
  std::vector<uint8_t> data;
};

// Gives bytes as spaced upper-case pairs, so a mismatch prints as readable text: {0x20, 0x0B}
// becomes "20 0B".
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    // Two digits, a space and the terminating NUL fill these four bytes exactly; a longer format
    // needs a larger cell.
    char cell[4];
    std::snprintf(cell, sizeof cell, "%02X ", b);
    out += cell;
  }
  // The last byte leaves a trailing space to drop. The check matters for empty input, where
  // pop_back on an empty string is undefined.
  if (!out.empty()) out.pop_back();
  return out;
}

// The bytes one value takes in a fresh stream body: schema IDs from 1.
template <class T>
std::string Encoded(const T& value) {
  // There is no stream header here, unlike in RoundTrip. A failure comes back as "error: ..."
  // text, so a comparison with expected hex shows the message instead of stopping at a bare
  // status. The sink is read after Flush, once the writer has handed over what it holds.
  Bytes sink;
  binser::Writer w(&sink, /*strict=*/true);
  binser::Status failed = w.Encode(value);
  if (!failed) failed = w.Flush();
  return failed ? "error: " + failed->message : Hex(sink.data);
}

// Writes `value` as a whole stream and reads it into `back`. A status is true when something
// failed, which is why callers put ASSERT_FALSE around the call; a write failure returns before
// `back` is touched.
template <class T>
binser::Status RoundTrip(const T& value, T& back) {
  Bytes sink;
  if (binser::Status failed = binser::WriteStream(sink, value, 0, true)) return failed;
  binser::MemorySource source(sink.data);
  return binser::ReadStream(source, back, true);
}

// A whole stream whose root value starts with `body` (tag included).
binser::Status Decode(const std::vector<uint8_t>& body, auto& target) {
  Bytes probe;  // the header and an empty schema table, then "20 0B"
  (void)binser::WriteStream(probe, TypeGraphSet{}, 0, true);
  // Cutting two bytes removes exactly the body of the null set, whose encoding ExactBytes pins as
  // "20 0B". If that encoding grew, this would leave part of it in front of `body`.
  std::vector<uint8_t> stream(probe.data.begin(), probe.data.end() - 2);
  stream.insert(stream.end(), body.begin(), body.end());
  binser::MemorySource source(stream);
  return binser::ReadStream(source, target, true);
}

// An include record with a path and nothing else; the other fields keep their defaults, which is
// what the absent values in a stream must read back as.
includes::IncludeInfo Bare(const std::string& path) {
  includes::IncludeInfo info;
  info.path = path;
  return info;
}

// Builds one flat scope record. `parent` is an index into the record's node list, with -1 for a
// node that has none, and `pos` may be absent.
ScopeNodeRecord Node(uint8_t kind, std::string name, std::optional<base::Position> pos,
                     int64_t parent) {
  ScopeNodeRecord node;
  node.kind = kind;
  node.name = std::move(name);
  node.pos = pos;
  node.parent = parent;
  return node;
}

class CacheCodecsTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterCacheCodecs(); }
};

TEST_F(CacheCodecsTest, RegistrationGivesTheFixedTags) {
  RegisterCacheCodecs();  // a second call changes nothing
  // The tags are part of the stored bytes, so changing one makes existing streams unreadable. The
  // lookup of 0x23 checks that nothing sits just past the three.
  EXPECT_EQ(binser::DecoderFor(0x20)->type, typeid(TypeGraphSet));
  EXPECT_EQ(binser::DecoderFor(0x21)->type, typeid(ScopeTreeSet));
  EXPECT_EQ(binser::DecoderFor(0x22)->type, typeid(IncludeRecordSet));
  EXPECT_EQ(binser::DecoderFor(0x23), nullptr);
}

// The layout these strings spell out: the set's tag, then 0x0B for an absent set or 0x01 and a
// four-byte little-endian count, then for an entry its key and its record. A change that breaks
// one of them changes the stored format, even if a round trip still works.
TEST_F(CacheCodecsTest, ExactBytes) {
  // A key has a two-byte little-endian length and then its characters: 05 00 for the five of
  // "/a.ph".
  const std::string key = "05 00 2F 61 2E 70 68";  // "/a.ph"
  EXPECT_EQ(Encoded(TypeGraphSet{}), "20 0B");
  // No store and an empty store are different values: the first is the single byte 0B after the
  // tag, the second is 01 with a count of zero.
  TypeGraphSet empty_store;
  empty_store.store = NewCacheStore();
  EXPECT_EQ(Encoded(empty_store), "20 01 00 00 00 00");

  auto store = NewCacheStore();
  store->Put("/a.ph", std::make_shared<infer::TypeGraph>(0, 0));
  // After the key, 0C 01 00 opens a struct of schema 1. Its two lists follow, each a typed array:
  // 10, the element tag 0C with schema ID 2 or 3, and a four-byte count of zero. An empty list
  // therefore still takes up a schema ID.
  EXPECT_EQ(
      Encoded(TypeGraphSet::Of(store.get())),
      "20 01 01 00 00 00 " + key + " 0C 01 00 10 0C 02 00 00 00 00 00 10 0C 03 00 00 00 00 00");

  EXPECT_EQ(Encoded(ScopeTreeSet{}), "21 0B");
  ScopeTreeSet one_root{ScopeTreeMap{{"/a.ph", std::make_shared<symbols::ScopeTree>("/a.ph")}}};
  // The typed array holds one node, the root: 07 01 is its kind, two 03 strings of length zero are
  // its name and fqcn, 0B is the absent position, 04 with eight FF bytes is parent -1 as a 64-bit
  // integer, and 01 with a zero count is its empty import map.
  EXPECT_EQ(Encoded(one_root), "21 01 01 00 00 00 " + key +
                                   " 0C 01 00 10 0C 02 00 01 00 00 00"
                                   " 07 01 03 00 00 00 00 03 00 00 00 00 0B"
                                   " 04 FF FF FF FF FF FF FF FF 01 00 00 00 00");
  // A null tree keeps its key and still writes a record, whose node list is 0B. A reader can so
  // tell a path without a tree from a path that is not in the set.
  ScopeTreeSet absent_tree{ScopeTreeMap{{"/a.ph", nullptr}}};
  EXPECT_EQ(Encoded(absent_tree), "21 01 01 00 00 00 " + key + " 0C 01 00 0B");

  EXPECT_EQ(Encoded(IncludeRecordSet{}), "22 0B");
  // Writing takes the records from the graph; `records` is where a read leaves its result. A set
  // with just `records` filled therefore encodes like an empty one.
  IncludeRecordSet map_only;
  map_only.records.emplace();
  (*map_only.records)["/a.ph"].path = "/a.ph";
  EXPECT_EQ(Encoded(map_only), "22 0B");
  // Absent static includes, an empty dynamic list: 0x0B and a typed array
  // of count 0.
  includes::IncludeGraph graph;
  graph.Update(Bare("/a.ph"));
  // The path inside the record is a 03 string with a four-byte length, unlike the key's two bytes.
  // The two 0B at the end are the absent entry-constant and exported-constant maps.
  EXPECT_EQ(Encoded(IncludeRecordSet::Of(graph)), "22 01 01 00 00 00 " + key +
                                                      " 0C 01 00 03 05 00 00 00 2F 61 2E 70 68 0B" +
                                                      " 10 0C 02 00 00 00 00 00 0B 0B");
}

TEST_F(CacheCodecsTest, EncodersNeedTheStreamWriter) {
  // A PrimitiveWriter that is not the stream's own writer and drops what it is given. The encoders
  // have to return a failure for it, even for an empty set, because otherwise the output would be
  // lost without a word.
  struct Other final : binser::PrimitiveWriter {
    void WriteByte(uint8_t) override {}
    void WriteBytes(std::span<const uint8_t>) override {}
    void WriteI64(int64_t) override {}
    void WriteStringBytes(std::string_view) override {}
    void WriteU16(uint16_t) override {}
    void WriteU32(uint32_t) override {}
  } other;
  for (binser::Status failed : {EncodeTypeGraphs(other, {}), EncodeScopeTrees(other, {}),
                                EncodeIncludeRecords(other, {})}) {
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->message.find("binser writer"), std::string::npos) << failed->message;
  }
}

TEST_F(CacheCodecsTest, TypeGraphsRoundTrip) {
  TypeGraphSet none;
  ASSERT_FALSE(RoundTrip(TypeGraphSet{}, none));
  EXPECT_EQ(none.store, nullptr);

  // One graph with vertices and a binding, and beside it an empty one, which must come back as a
  // graph with no vertices rather than as a missing entry.
  auto graph = std::make_shared<infer::TypeGraph>(2, 1);
  graph->MutableVertices().push_back({4, 9, types::ParseTypeText("int|string")});
  graph->MutableVertices().push_back({10, 12, types::ParseTypeText("array<int, Foo\\Bar>")});
  graph->MutableBindings().push_back({"$x", 4, types::ParseTypeText("?Foo"), true});
  auto store = NewCacheStore();
  store->Put("/p/a.php", graph);
  store->Put("/p/empty.php", std::make_shared<infer::TypeGraph>(0, 0));
  TypeGraphSet back;
  ASSERT_FALSE(RoundTrip(TypeGraphSet::Of(store.get()), back));
  ASSERT_NE(back.store, nullptr);
  EXPECT_EQ(back.store->Len(), 2u);
  ASSERT_NE(back.store->Get("/p/a.php"), nullptr);
  EXPECT_EQ(TypeGraphRecordOf(*back.store->Get("/p/a.php")), TypeGraphRecordOf(*graph));
  EXPECT_TRUE(back.store->Get("/p/empty.php")->Vertices().empty());
  // Checks that a restored graph also answers queries, not just that its record matches: the
  // binding of "$x" at 4 is found from position 5, with the name given without its dollar sign.
  EXPECT_EQ(back.store->Get("/p/a.php")->VarTypeAt("x", 5).type.TypeString(), "?Foo");

  // Vertices sharing one type record, and others between them.
  const types::Type shared = types::ParseTypeText("list<Foo>|null");
  auto runs = std::make_shared<infer::TypeGraph>(5, 2);
  for (types::Type t : {shared, shared, types::ParseTypeText("int"), shared,
                        types::ParseTypeText("list<Foo>|null")}) {
    runs->MutableVertices().push_back({1, 2, t});
  }
  runs->MutableBindings().push_back({"$a", 1, shared, false});
  runs->MutableBindings().push_back({"$b", 2, types::ParseTypeText("int"), false});
  store->Put("/p/runs.php", runs);
  TypeGraphSet again;
  ASSERT_FALSE(RoundTrip(TypeGraphSet::Of(store.get()), again));
  ASSERT_NE(again.store->Get("/p/runs.php"), nullptr);
  EXPECT_EQ(TypeGraphRecordOf(*again.store->Get("/p/runs.php")), TypeGraphRecordOf(*runs));
  EXPECT_EQ(TypeGraphRecordOf(*again.store->Get("/p/a.php")), TypeGraphRecordOf(*graph));
}

// Graphs of `files` paths in path order, each of `vertices` vertices.
std::shared_ptr<CacheStore> GraphsOf(size_t files, int vertices) {
  // The end offset v + f, the binding's offset f and its flag vary with the file, so a graph
  // restored under the wrong path differs from the expected one. Neighbouring vertices alternate
  // between two types.
  auto store = NewCacheStore();
  for (int f = 0; f < static_cast<int>(files); ++f) {
    auto graph = std::make_shared<infer::TypeGraph>(vertices, 1);
    for (int v = 0; v < vertices; ++v) {
      graph->MutableVertices().push_back(
          {v, v + f, types::ParseTypeText(v % 2 ? "int|string" : "array<int, Foo\\Bar>")});
    }
    graph->MutableBindings().push_back({"$x", f, types::ParseTypeText("?Foo"), f % 2 == 0});
    char path[32];
    // Zero padding makes the text order of the paths the numeric order: file 12 is "/p/0012.php"
    // and comes before "/p/0100.php". Four digits keep this true up to file 9999.
    std::snprintf(path, sizeof path, "/p/%04d.php", f);
    store->Put(path, graph);
  }
  return store;
}

// A read that builds only the last graphs holds what a full read holds
// once a store trimmed to that bound took it in path order; the graphs
// read through are checked as fully: every damage fails as it does in a
// full read, with the same message.
TEST_F(CacheCodecsTest, BoundedGraphReadBuildsTheLastAndChecksTheRest) {
  // Reads the stream with at most `bound` graphs built, or all of them for nullopt. The bound is
  // an input of the read, so it is set on the target before ReadStream.
  const auto decode = [](const std::vector<uint8_t>& bytes, std::optional<size_t> bound) {
    binser::MemorySource source(bytes);
    TypeGraphSet set;
    set.build_last = bound;
    binser::Status failed = binser::ReadStream(source, set, true);
    return std::pair{std::move(set), std::move(failed)};
  };
  const auto message = [](const binser::Status& failed) {
    return failed ? failed->message : std::string("ok");
  };
  // Small enough to be read in order, and large enough to be split.
  for (auto [files, vertices] : {std::pair{size_t{3}, 2}, std::pair{size_t{400}, 40}}) {
    Bytes sink;
    ASSERT_FALSE(
        binser::WriteStream(sink, TypeGraphSet::Of(GraphsOf(files, vertices).get()), 0, true));
    auto [full, full_failed] = decode(sink.data, std::nullopt);
    ASSERT_FALSE(full_failed);
    // The reference for the idle bound: all graphs put in path order and then trimmed, the slow
    // way to reach what a bounded read should give directly.
    CacheStore trimmed;
    for (auto& [path, graph] : full.store->Snapshot()) trimmed.Put(path, graph);
    trimmed.Trim();
    // The bounds cover building none, a few, exactly all, and more than there are. With 3 files
    // and bound 2, two graphs are built and "/p/0000.php" is left in `unbuilt`.
    for (size_t bound : {size_t{0}, size_t{2}, files, files + 5}) {
      auto [part, failed] = decode(sink.data, bound);
      ASSERT_FALSE(failed);
      EXPECT_TRUE(part.keys_ascending);
      const size_t built = std::min(bound, files);
      ASSERT_EQ(part.store->Len(), built);
      ASSERT_EQ(part.unbuilt.size(), files - built);
      const TypeGraphMap all = full.store->Snapshot();
      // One iterator walks both halves: the unbuilt paths must be the first ones in order, and the
      // graphs built must be what follows. `all` is a named copy because the iterator needs the
      // map to stay alive.
      auto it = all.begin();
      for (const std::string& path : part.unbuilt) EXPECT_EQ(path, (it++)->first);
      for (; it != all.end(); ++it) {
        ASSERT_NE(part.store->Get(it->first), nullptr) << it->first;
        EXPECT_EQ(TypeGraphRecordOf(*part.store->Get(it->first)), TypeGraphRecordOf(*it->second));
      }
    }
    // Putting the bounded result into a store must leave the same recent paths, in the same order,
    // as trimming the full one.
    auto [idle, idle_failed] = decode(sink.data, CacheStore::kIdleCapacity);
    CacheStore into;
    for (auto& [path, graph] : idle.store->Snapshot()) into.Put(path, graph);
    into.Trim();
    EXPECT_EQ(into.RecentPaths(), trimmed.RecentPaths());

    // The loops below decode the whole stream twice for each position and value, which is
    // affordable for three small graphs but not for 400.
    if (files > 10) continue;
    // With bound 1, two of the three graphs are read through without being built, so cuts inside
    // them test the checks of that path against those of a full read.
    for (size_t n = 0; n < sink.data.size(); ++n) {
      const std::vector<uint8_t> cut(sink.data.begin(), sink.data.begin() + n);
      EXPECT_EQ(message(decode(cut, 1).second), message(decode(cut, std::nullopt).second)) << n;
    }
    for (size_t at = 5; at < sink.data.size(); ++at) {
      // The changed byte may still decode, or may equal the one already there. That is fine, since
      // the two reads are compared with each other: both give "ok" or both give the same message.
      for (uint8_t b :
           {uint8_t{0x00}, uint8_t{0x03}, uint8_t{0x0B}, uint8_t{0x7F}, uint8_t{0xFF}}) {
        std::vector<uint8_t> bad = sink.data;
        bad[at] = b;
        EXPECT_EQ(message(decode(bad, 1).second), message(decode(bad, std::nullopt).second))
            << at << " " << int{b};
      }
    }
  }
}

// A read for the idle store keeps the graphs as their records: each is
// built once, when first asked for, whichever threads ask at once, and then
// holds as any graph does: the same object on every Get, in a copy of the
// store, in Snapshot and for HoldsExactly.
TEST_F(CacheCodecsTest, GraphsKeptAsRecordsAreBuiltOnceWhenFirstAskedFor) {
  const std::shared_ptr<CacheStore> graphs = GraphsOf(400, 40);
  Bytes sink;
  ASSERT_FALSE(binser::WriteStream(sink, TypeGraphSet::Of(graphs.get()), 0, true));
  binser::MemorySource source(sink.data);
  TypeGraphSet set;
  set.build_last = CacheStore::kIdleCapacity;
  ASSERT_FALSE(binser::ReadStream(source, set, true));
  // The copy is taken before any graph is asked for, so the two stores must share the pending
  // graphs and not just finished ones; otherwise the copy would build its own objects and the
  // pointer comparison below would fail.
  CacheStore copy;
  set.store->CopyGraphsTo(copy);
  const std::vector<std::string> paths = set.store->Paths();
  ASSERT_EQ(paths.size(), CacheStore::kIdleCapacity);
  ASSERT_EQ(copy.Paths(), paths);
  EXPECT_TRUE(set.store->HasGraph(paths.back()));
  EXPECT_FALSE(set.store->HasGraph("/p/none.php"));

  // Each thread fills a vector of its own, so the results need no lock. They all ask for the same
  // paths in the same order, which makes it likely that several want one unbuilt graph at once.
  std::vector<std::vector<TypeGraphPtr>> got(4);
  {
    std::vector<std::thread> threads;
    for (auto& mine : got) {
      threads.emplace_back([&] {
        for (const std::string& path : paths) mine.push_back(set.store->Get(path));
      });
    }
    for (std::thread& t : threads) t.join();
  }
  std::vector<HeldGraph> held;
  for (size_t i = 0; i < paths.size(); ++i) {
    const TypeGraphPtr& graph = got[0][i];
    ASSERT_NE(graph, nullptr) << paths[i];
    // Equal pointers, not just equal contents: a graph built twice would give two objects here.
    for (const auto& other : got) EXPECT_EQ(other[i], graph) << paths[i];
    EXPECT_EQ(copy.Get(paths[i]), graph) << paths[i];
    EXPECT_EQ(TypeGraphRecordOf(*graph), TypeGraphRecordOf(*graphs->Get(paths[i]))) << paths[i];
    held.push_back({paths[i], graph});
  }
  EXPECT_TRUE(set.store->HoldsExactly(held));
  EXPECT_TRUE(copy.HoldsExactly(held));
  const TypeGraphMap snapshot = set.store->Snapshot();
  ASSERT_EQ(snapshot.size(), paths.size());
  EXPECT_EQ(snapshot.at(paths.front()), got[0].front());
}

// A save writes the graphs a load kept as their records as they are,
// without building them, beside the built ones: the bytes of writing every
// graph built, in a stream of their own and after other record types, where
// the schema IDs of the graph records are others.
TEST_F(CacheCodecsTest, GraphsKeptAsRecordsAreWrittenAsTheyAre) {
  const std::shared_ptr<CacheStore> graphs = GraphsOf(400, 40);
  Bytes alone;
  ASSERT_FALSE(binser::WriteStream(alone, TypeGraphSet::Of(graphs.get()), 0, true));
  binser::MemorySource source(alone.data);
  TypeGraphSet read;
  read.build_last = CacheStore::kIdleCapacity;
  ASSERT_FALSE(binser::ReadStream(source, read, true));
  const std::vector<std::string> paths = read.store->Paths();
  ASSERT_EQ(paths.size(), CacheStore::kIdleCapacity);
  // Asking for one graph makes the store a mix, with one built and the rest still records, so the
  // save has to merge both kinds in path order.
  ASSERT_NE(read.store->Get(paths[7]), nullptr);  // one built
  // The expected bytes come from the original graphs, which did not pass through a read, under the
  // paths the read kept.
  CacheStore built;
  for (const std::string& path : paths) built.Put(path, graphs->Get(path));

  const auto bytes = [](const auto& value) {
    Bytes sink;
    binser::Status failed = binser::WriteStream(sink, value, 0, true);
    return failed ? "error: " + failed->message : Hex(sink.data);
  };
  // Of splits the store into graphs to encode and records to copy. The counts, 1 and size - 1,
  // show that taking the set for writing does not build the records.
  const TypeGraphSet kept = TypeGraphSet::Of(read.store.get());
  ASSERT_TRUE(kept.written);
  EXPECT_EQ(kept.written->size(), 1u);
  EXPECT_EQ(kept.written_records.size(), paths.size() - 1);
  EXPECT_EQ(kept.Len(), paths.size());
  EXPECT_EQ(bytes(kept), bytes(TypeGraphSet::Of(&built)));
  // Encoded from the store itself.
  TypeGraphSet direct;
  direct.store = read.store;
  EXPECT_EQ(bytes(direct), bytes(TypeGraphSet::Of(&built)));
  // The Symbol in front takes schema IDs first, so the graph records get other IDs than in the
  // stream they were read from. Copying the kept bytes with their old IDs would give a different
  // result from the built graphs.
  const auto after_symbols = [](TypeGraphSet types) {
    StoredSnapshot snapshot;
    snapshot.generation = 7;
    symbols::Symbol s;
    s.name = "C";
    s.fqcn = "N\\C";
    s.file = "/p/c.php";
    s.pos = base::Position{1, 2, 3, 4};
    snapshot.symbols.push_back(symbols::Share(std::move(s)));
    snapshot.types = std::move(types);
    return snapshot;
  };
  EXPECT_EQ(bytes(after_symbols(TypeGraphSet::Of(read.store.get()))),
            bytes(after_symbols(TypeGraphSet::Of(&built))));
  // Writing built none of them.
  EXPECT_EQ(TypeGraphSet::Of(read.store.get()).written_records.size(), paths.size() - 1);
}

TEST_F(CacheCodecsTest, GraphKeysOutOfPathOrderAreNoticed) {
  // Two entries, "b" then "a", each a graph record without vertices.
  const std::vector<uint8_t> body = {0x20, 0x01, 2,    0, 0, 0,   1,    0, 'b', 0x0C, 1,
                                     0,    0x0B, 0x0B, 1, 0, 'a', 0x0C, 1, 0,   0x0B, 0x0B};
  TypeGraphSet set;
  // "Last" goes by place in the stream: "a" is second, so it is built and "b" is left unbuilt,
  // although "a" sorts first. The read succeeds and clears `keys_ascending`, from which a caller
  // learns that the unbuilt paths are not the first in path order.
  set.build_last = 1;
  ASSERT_FALSE(Decode(body, set));
  EXPECT_FALSE(set.keys_ascending);
  EXPECT_EQ(set.unbuilt, std::vector<std::string>{"b"});
}

// Makes a scope tree by parsing real source, collecting its symbols and building from both, so the
// round trip sees the links and positions real trees have.
std::shared_ptr<const symbols::ScopeTree> TreeOf(const std::string& path, const std::string& php) {
  auto parsed = parsecache::ParseText(php);
  auto decls = symbols::CollectSharedFileSymbols(path, parsed->root);
  return symbols::BuildScopeTree(path, parsed->root, decls);
}

TEST_F(CacheCodecsTest, ScopeTreesRoundTripWithTheirLinks) {
  ScopeTreeMap trees;
  trees["/p/flat.php"] = TreeOf("/p/flat.php", "<?php echo 1;");
  trees["/p/ns.php"] = TreeOf("/p/ns.php",
                              "<?php\nnamespace App;\nuse Lib\\Thing as T;\n"
                              "class Foo { function run() { return fn() => 1; } }\n");
  // A null tree does not come back as null: the read gives a tree that has the path and a lone
  // root, as checked further down.
  trees["/p/absent.php"] = nullptr;
  ScopeTreeSet back;
  ASSERT_FALSE(RoundTrip(ScopeTreeSet{trees}, back));
  ASSERT_TRUE(back.trees);
  ASSERT_EQ(back.trees->size(), 3u);
  for (const char* path : {"/p/flat.php", "/p/ns.php"}) {
    // Trees are linked by pointers and cannot be compared directly. Flattening both to records
    // compares kinds, names, positions and parent indices.
    EXPECT_EQ(ScopeTreeRecordOf(back.trees->at(path).get()), ScopeTreeRecordOf(trees[path].get()))
        << path;
  }
  const auto& flat = *back.trees->at("/p/flat.php");
  EXPECT_EQ(flat.nodes().size(), 1u);
  EXPECT_EQ(flat.root()->kind, symbols::ScopeKind::kFile);
  const auto& absent = *back.trees->at("/p/absent.php");
  EXPECT_EQ(absent.path(), "/p/absent.php");
  EXPECT_EQ(absent.nodes().size(), 1u);

  // The record comparison cannot show that the pointers were set up right, so this walks the
  // restored tree: file, namespace at depth 1, class at depth 2, with the parent pointer leading
  // back.
  const symbols::ScopeTree& ns = *back.trees->at("/p/ns.php");
  const symbols::Scope* root = ns.root();
  ASSERT_EQ(root->kind, symbols::ScopeKind::kFile);
  ASSERT_EQ(root->children.size(), 1u);
  const symbols::Scope* space = root->children[0];
  EXPECT_EQ(space->kind, symbols::ScopeKind::kNamespace);
  EXPECT_EQ(space->depth, 1);
  // The import written `as T` is stored under the lower-case alias "t".
  EXPECT_EQ(space->imports.at("t"), "Lib\\Thing");
  ASSERT_EQ(space->children.size(), 1u);
  const symbols::Scope* cls = space->children[0];
  EXPECT_EQ(cls->kind, symbols::ScopeKind::kClass);
  EXPECT_EQ(cls->depth, 2);
  EXPECT_EQ(cls->parent, space);
  // One past the class's start lies within the file, the namespace and the class; the innermost
  // must be returned.
  EXPECT_EQ(ns.ScopeAt(cls->pos->StartPos + 1), cls);
  // The restored import answers a lookup in the namespace.
  ASSERT_NE(space->Resolve("T"), nullptr);
}

// Parent indices come from stored data and may be wrong. A link that points outside the list, to
// the node itself, or that would close a loop is left out, and that scope ends up with depth 0.
TEST_F(CacheCodecsTest, BadParentIndicesLeaveTheScopeUnlinked) {
  struct Case {
    const char* what;
    std::vector<int64_t> parents;  // per node after the root (list index i + 1)
    std::vector<int32_t> depths;   // per node after the root
  } cases[] = {
      {"none", {-1}, {0}},
      {"past the end", {2}, {0}},
      {"own parent", {1}, {0}},
      {"loop of two", {0, 3, 2}, {1, 1, 0}},
      {"parent after the child", {2, 0}, {2, 1}},
  };
  // In "loop of two" the nodes at indices 2 and 3 name each other: f1 is linked under f2 and gets
  // depth 1, then f2's link would close the loop and is dropped, giving 0. In "parent after the
  // child" f0 names index 2, which is f1 under the root, so the depths are 2 and 1. They can be
  // known only once the later node is linked too.
  for (const Case& c : cases) {
    ScopeTreeRecord record;
    // The root takes index 0, so the scopes of a case start at index 1; the parent values in the
    // table count on that.
    record.nodes.push_back(Node(1, "", std::nullopt, -1));
    for (size_t i = 0; i < c.parents.size(); ++i) {
      const int32_t at = static_cast<int32_t>(10 * (i + 1));
      record.nodes.push_back(
          Node(7, "f" + std::to_string(i), base::Position{1, 1, at, at + 100}, c.parents[i]));
    }
    auto tree = ScopeTreeFromRecord("/p/a.php", record);
    for (size_t i = 0; i < c.parents.size(); ++i) {
      // Scopes are found by name, so the check does not rest on the order in which the tree keeps
      // its nodes.
      const symbols::Scope* s = nullptr;
      for (const auto& n : tree->nodes()) {
        if (n->name == "f" + std::to_string(i)) s = n.get();
      }
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->depth, c.depths[i]) << c.what << " scope " << i;
      // Walks to the top of the chain. If `s` were part of a loop, the walk would come back to it
      // and fail here instead of running forever.
      for (const symbols::Scope* up = s->parent; up != nullptr; up = up->parent) {
        ASSERT_NE(up, s) << c.what;
      }
    }
  }
}

TEST_F(CacheCodecsTest, ScopeImportsReadBackOrderedWithTheLastOfAnAlias) {
  // The tree of "a": a root alone, with no name, fqcn or position and
  // parent -1, whose imports a writer put out of order, "b" twice.
  std::vector<uint8_t> body = {0x21, 0x01, 1,    0,    0,    0,    1,    0,    'a',  0x0C,
                               1,    0,    0x10, 0x0C, 2,    0,    1,    0,    0,    0,
                               0x07, 1,    0x0B, 0x0B, 0x0B, 0x04, 0xFF, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF, 0xFF, 0xFF, 0x01, 3,    0,    0,    0};
  for (auto [alias, name] : {std::pair{'b', "B1"}, {'a', "AA"}, {'b', "B2"}}) {
    // One import entry: the two-byte key length 1, the alias, then a string tag and the four-byte
    // length 2. The two characters of the name follow without their NUL. The count of 3 that ends
    // `body` must match the three rounds of this loop.
    body.insert(body.end(), {1, 0, static_cast<uint8_t>(alias), 0x03, 2, 0, 0, 0});
    body.insert(body.end(), name, name + 2);
  }
  ScopeTreeSet target;
  const binser::Status failed = Decode(body, target);
  ASSERT_FALSE(failed) << failed->message;
  const symbols::Scope* root = target.trees->at("a")->root();
  // Three entries leave two imports: the second "b" replaces the first, so "B2" stays, and "a"
  // comes first although it was written second. The symbols made from the imports must follow the
  // same choice.
  ASSERT_EQ(root->imports.size(), 2u);
  EXPECT_EQ(root->imports.begin()->first, "a");
  EXPECT_EQ(root->imports.at("a"), "AA");
  EXPECT_EQ(root->imports.at("b"), "B2");
  ASSERT_EQ(root->symbols.size(), 2u);
  EXPECT_EQ(root->symbols.at("b")->fqcn, "B2");
}

TEST_F(CacheCodecsTest, IncludeRecordsRoundTrip) {
  includes::IncludeInfo full{
      .path = "/p/a.php",
      .static_includes = {"/p/b.php", "/p/c.php"},
      .dynamic = {{base::Position{3, 3, 20, 40}, "dynamic"}, {std::nullopt, "no position"}},
      // Equal values again, among others: each read back whole.
      .include_entry_constants = {{"/p/b.php", {{"ROOT", "/p"}}},
                                  {"/p/c.php", {}},
                                  {"/p/d.php", {{"ROOT", "/p"}}},
                                  {"/p/e.php", {{"ROOT", "/p"}, {"WP", "1"}}},
                                  {"/p/f.php", {{"ROOT", "/p"}}},
                                  {"/p/g.php", {}},
                                  {"/p/h.php", {{"ROOT", "/p"}, {"WP", "1"}}}},
      .exported_constants = {{"base", "/p/base"}},
  };
  includes::IncludeGraph graph;
  graph.Update(full);
  graph.Update(Bare("/p/bare.php"));
  IncludeRecordSet back;
  ASSERT_FALSE(RoundTrip(IncludeRecordSet::Of(graph), back));
  // A read fills `records` and leaves `graph` unset, the reverse of what a write starts from. Len
  // still has to count the entries.
  EXPECT_FALSE(back.graph);
  ASSERT_TRUE(back.records);
  ASSERT_EQ(back.records->size(), 2u);
  EXPECT_EQ(back.records->at("/p/a.php"), full);
  // The absent lists and maps of the stream read back as the empty defaults, so the record equals
  // a freshly made one.
  EXPECT_EQ(back.records->at("/p/bare.php"), Bare("/p/bare.php"));
  EXPECT_EQ(back.Len(), 2u);
}

// Records whose targets share one entry-constant map give the bytes of
// records that each hold a copy of it, on one thread and in runs on several;
// a map's bytes are those WriteStringMap writes.
TEST_F(CacheCodecsTest, SharedEntryConstantsGiveTheBytesOfCopies) {
  const includes::SharedConstants wp{{"ABSPATH", "/p/"}, {"WPINC", "wp-includes"}};
  // The empty key with an empty value gives an entry made of lengths alone.
  const includes::SharedConstants other{{"ABSPATH", "/q/"}, {"", ""}};
  includes::IncludeGraph shared;
  includes::IncludeGraph copied;
  for (int i = 0; i < 600; ++i) {
    includes::IncludeInfo info;
    // Starting at 1000 keeps the number at four digits, so path order is the order of `i`.
    info.path = "/p/f" + std::to_string(1000 + i) + ".php";
    for (int t = 0; t < 3; ++t) {
      // Three consecutive values have different remainders by 7, so the targets of a record do not
      // collide. For i = 5 they are t5, t6 and t0, and the first gets `other`, because 5 % 5 is 0.
      const std::string target = "/p/t" + std::to_string((i + t) % 7) + ".php";
      info.include_entry_constants.emplace(target, (i + t) % 5 == 0 ? other : wp);
    }
    shared.Update(info);
    // Done after `shared` has taken the record: each handle is replaced by one with its own copy
    // of the map. The two graphs then hold equal values and differ just in the sharing.
    for (auto& [target, constants] : info.include_entry_constants) {
      constants = includes::ConstantMap(constants.get());
    }
    copied.Update(info);
  }
  const std::string want = Encoded(IncludeRecordSet::Of(copied));
  EXPECT_EQ(Encoded(IncludeRecordSet::Of(shared)), want);
  // How the work is split among threads must not show in the output, so both run settings are held
  // against the same text.
  for (const size_t run : {size_t{0}, size_t{7}}) {
    Bytes sink;
    binser::Writer w(&sink, /*strict=*/true);
    w.SetParallel(true, run);
    ASSERT_FALSE(w.Encode(IncludeRecordSet::Of(shared)));
    ASSERT_FALSE(w.Flush());
    EXPECT_EQ(Hex(sink.data), want) << run;
  }
  // The long entry tests the lengths: 300 needs both bytes of the key's length, and 70000 is
  // beyond 65535, so it fits the value's four-byte length but not a two-byte one.
  for (const codec::StringMap& map :
       {codec::StringMap{}, codec::StringMap{{"a", ""}}, codec::StringMap(wp.get()),
        codec::StringMap{{std::string(300, 'k'), std::string(70000, 'v')}}}) {
    Bytes sink;
    binser::Writer w(&sink, /*strict=*/true);
    ASSERT_FALSE(codec::WriteStringMap(w, map));
    ASSERT_FALSE(w.Flush());
    std::vector<uint8_t> bytes;
    ASSERT_FALSE(codec::AppendStringMapBytes(map, bytes));
    EXPECT_EQ(Hex(bytes), Hex(sink.data)) << map.size();
  }
  std::vector<uint8_t> unused;
  // A key of 70000 characters cannot be expressed in its two-byte length, so this must fail rather
  // than write a shortened length.
  EXPECT_TRUE(codec::AppendStringMapBytes({{std::string(70000, 'k'), "v"}}, unused));
}

TEST_F(CacheCodecsTest, UnexpectedBytesFailNamingThem) {
  struct Case {
    std::vector<uint8_t> body;
    const char* want;  // in the message
  } cases[] = {
      // A list where a typed array is expected: 0x02.
      {{0x20, 0x01, 1, 0, 0, 0, 1, 0, 'a', 0x0C, 1, 0, 0x02}, "found 0x02"},
      {{0x21, 0x01, 1, 0, 0, 0, 1, 0, 'a', 0x0C, 1, 0, 0x02}, "found 0x02"},
      {{0x22, 0x01, 1, 0, 0, 0, 1, 0, 'a', 0x0C, 1, 0, 0x0B, 0x02}, "found 0x02"},
      {{0x20, 0x05}, "expected 0x01, found 0x05"},
      {{0x21, 0x01, 1, 0, 0, 0, 1, 0, 'a', 0x03}, "a: "},
      {{0x22, 0x01, 2, 0, 0, 0}, "entry 0"},
  };
  // The bodies are well formed up to the point under test: a wrong tag inside a record, a presence
  // byte that is neither 0x01 nor 0x0B, a string where a record belongs, whose message must name
  // the key "a", and a count of two with no entries after it.
  for (const Case& c : cases) {
    binser::Status failed;
    // The first byte is the set's tag, and the target has to be of the type that tag stands for.
    if (c.body[0] == 0x20) {
      TypeGraphSet target;
      failed = Decode(c.body, target);
    } else if (c.body[0] == 0x21) {
      ScopeTreeSet target;
      failed = Decode(c.body, target);
    } else {
      IncludeRecordSet target;
      failed = Decode(c.body, target);
    }
    ASSERT_TRUE(failed) << Hex(c.body);
    EXPECT_NE(failed->message.find(c.want), std::string::npos) << failed->message;
  }
}

// Reads a plain stream's body as a load does: on several threads, its
// bytes zeroed as the reader says it is done with them, as the pages of a
// decompressed body are given back.
binser::Status ReadGivingBack(const std::vector<uint8_t>& plain, auto& into) {
  // A copy of its own, because the callback overwrites it; the caller reads the same stream
  // several times. The header is skipped, as the reader starts at the schema table.
  std::vector<uint8_t> body(plain.begin() + binser::kHeaderSize, plain.end());
  binser::Reader r(body, true);
  r.SetParallel(true);
  size_t zeroed = 0;
  // `upto` counts from the start of the body. Just the part beyond what is already zeroed is
  // cleared, so a smaller value changes nothing: after 100, 80 and 150 the cleared ranges are 0 to
  // 100 and 100 to 150. Code that reads bytes it has reported as done meets zeros and fails
  // visibly.
  r.SetOnConsumed([&](size_t upto) {
    if (upto > zeroed) std::fill(body.begin() + zeroed, body.begin() + upto, 0);
    zeroed = std::max(zeroed, upto);
  });
  // The records refer to schemas by ID, so the table is read before the value.
  if (binser::Status failed = r.ReadSchemaTable()) return failed;
  return r.ReadInto(into);
}

// Damage found late in a large set fails the load naming the damaged
// entry, counted from the set's start, whether or not the bytes of the
// first entries went before it was met (that depends on the threads).
TEST_F(CacheCodecsTest, DamageLateInASetReadOnSeveralThreadsNamesItsEntry) {
  const auto tree = TreeOf("/p/t.php", "<?php namespace N; use A\\B; class C { function f() {} }");
  ScopeTreeMap trees;
  // One tree serves for all paths, which keeps the setup cheap. Starting at 100000 keeps six
  // digits, so entry 19990 is "/p/f119990.php".
  for (size_t i = 0; i < 20000; ++i) trees["/p/f" + std::to_string(100000 + i) + ".php"] = tree;
  Bytes tree_bytes;
  ASSERT_FALSE(binser::WriteStream(tree_bytes, ScopeTreeSet{trees}, 0, true));
  Bytes graph_bytes;
  ASSERT_FALSE(
      binser::WriteStream(graph_bytes, TypeGraphSet::Of(GraphsOf(6000, 8).get()), 0, true));
  const struct {
    const char* what;
    const std::vector<uint8_t>& bytes;
    std::string path;  // of the damaged entry
    size_t entry;
    bool graphs;
  } cases[] = {
      {"scope trees", tree_bytes.data, "/p/f119990.php", 19990, false},
      // Only the last 4000 graphs are built: the damaged one is the 3990th
      // of those.
      {"type graphs", graph_bytes.data, "/p/5990.php", 5990, true},
  };
  for (const auto& c : cases) {
    // Finds the entry by its key in the raw bytes. The record's tag directly follows the key's
    // characters, which the assertion on kTagStruct confirms before that byte is changed.
    const auto key = std::search(c.bytes.begin(), c.bytes.end(), c.path.begin(), c.path.end());
    ASSERT_NE(key, c.bytes.end()) << c.what;
    const size_t record_tag = static_cast<size_t>(key - c.bytes.begin()) + c.path.size();
    ASSERT_EQ(c.bytes[record_tag], binser::kTagStruct) << c.what;
    std::vector<uint8_t> bad = c.bytes;
    bad[record_tag] = 0x55;
    // Which thread meets the damage first can vary between runs, so the read is repeated.
    for (int read = 0; read < 4; ++read) {
      ScopeTreeSet tree_set;
      TypeGraphSet graph_set;
      graph_set.build_last = 4000;
      binser::Status failed =
          c.graphs ? ReadGivingBack(bad, graph_set) : ReadGivingBack(bad, tree_set);
      ASSERT_TRUE(failed) << c.what;
      const std::string& message = failed->message;
      // A second pass over bytes already zeroed would blame entry 0, and counting from the first
      // built graph would give 6000 - 4000 = 2000 too few, so 3990 in place of 5990. Either the
      // entry's number or its path is accepted as its name.
      EXPECT_EQ(message.find("entry 0:"), std::string::npos) << message;
      EXPECT_EQ(message.find("entry 3990:"), std::string::npos) << message;
      EXPECT_TRUE(message.find("entry " + std::to_string(c.entry) + ":") != std::string::npos ||
                  message.find(c.path) != std::string::npos)
          << message;
    }
  }
}

// A list of Symbols reads back each file's Symbols in shared blocks, read in
// order or on several threads: the same records, no block holding two
// files' Symbols, a nil element still null, and a block alive while one
// pointer into it is.
TEST_F(CacheCodecsTest, SymbolListsReadBackAFilesSymbolsInBlocks) {
  SymbolList list;
  // A file of 3000 Symbols crosses the in-order read's runs of 2048.
  const size_t sizes[] = {1, 5, 3000, 2, 40, 7, 1, 900};
  for (size_t f = 0; f < std::size(sizes); ++f) {
    for (size_t i = 0; i < sizes[f]; ++i) {
      symbols::Symbol s;
      s.kind = i % 2 ? symbols::SymbolKind::kFunction : symbols::SymbolKind::kConst;
      s.name = "f" + std::to_string(i);
      s.fqcn = "N\\f" + std::to_string(i);
      s.namespace_name = "N";
      s.file = "/p/" + std::to_string(f) + ".php";
      s.pos = base::Position{static_cast<int>(i), static_cast<int>(i), 0, 10};
      // Docs on every third Symbol and a base on every fifth vary which optional parts are present
      // from one record to the next.
      if (i % 3 == 0) s.doc = symbols::ShareText("/** Runs " + std::to_string(i) + ". */");
      if (i % 5 == 0) s.mutable_extends().push_back("N\\Base");
      list.push_back(symbols::Share(std::move(s)));
    }
    if (f == 3) list.push_back(nullptr);
  }
  Bytes stream;
  ASSERT_FALSE(binser::WriteStream(stream, list, 0, true));
  const std::string want = Encoded(list);
  for (const bool parallel : {false, true}) {
    SCOPED_TRACE(parallel ? "on several threads" : "in order");
    SymbolList back;
    if (parallel) {
      ASSERT_FALSE(ReadGivingBack(stream.data, back));
    } else {
      binser::Reader r(std::span(stream.data).subspan(binser::kHeaderSize), true);
      ASSERT_FALSE(r.ReadSchemaTable());
      ASSERT_FALSE(r.ReadInto(back));
    }
    ASSERT_EQ(back.size(), list.size());
    EXPECT_EQ(Encoded(back), want);
    // owner_before compares the control blocks, not the addresses. When neither pointer orders
    // before the other, they share ownership and so lie in one block.
    const auto same_block = [](const symbols::SymbolPtr& a, const symbols::SymbolPtr& b) {
      return !a.owner_before(b) && !b.owner_before(a);
    };
    size_t blocks = 0;
    for (size_t i = 0; i < back.size(); ++i) {
      EXPECT_EQ(back[i] == nullptr, list[i] == nullptr) << i;
      if (back[i] == nullptr) continue;
      if (i == 0 || back[i - 1] == nullptr || !same_block(back[i - 1], back[i])) ++blocks;
      if (i > 0 && back[i - 1] != nullptr && back[i - 1]->file != back[i]->file) {
        EXPECT_FALSE(same_block(back[i - 1], back[i])) << i;
      }
    }
    // One block a file, in order; on several threads one more where a
    // run of the read cuts a file in two.
    if (parallel) {
      EXPECT_LT(blocks, std::size(sizes) + 128);
    } else {
      // Eight files and one more: the file of 3000 starts at index 6 and runs across 2048, where
      // the in-order read begins a new block. The list has 3957 elements, so no second boundary at
      // 4096 is reached. The null adds nothing, since a new file follows it anyway.
      EXPECT_EQ(blocks, std::size(sizes) + 1);
    }
    // Files of 1 and 5 Symbols come first, so index 10 is Symbol 4 of the third file and index 11
    // its neighbour. Once the list is cleared, `kept` is the one owner left, and the neighbour
    // must live on through it.
    const symbols::SymbolPtr kept = back[10];
    const std::weak_ptr<const symbols::Symbol> beside = back[11];
    back.clear();
    EXPECT_FALSE(beside.expired());
    EXPECT_EQ(kept->fqcn, "N\\f4");
  }
}

// Every truncation and many single-byte changes of a snapshot stream either
// fail cleanly or decode; none may crash or read out of bounds (run under
// the sanitizers).
TEST_F(CacheCodecsTest, DamagedSnapshotsFailCleanly) {
  // Each part of the snapshot gets an entry with filled lists and maps, so that damage reaches the
  // nested decoders too and not just the outer ones.
  StoredSnapshot snapshot;
  auto graph = std::make_shared<infer::TypeGraph>(1, 1);
  graph->MutableVertices().push_back({1, 4, types::ParseTypeText("int|Foo")});
  graph->MutableBindings().push_back({"$v", 2, types::ParseTypeText("array<int>"), false});
  auto store = NewCacheStore();
  store->Put("/p/a.php", graph);
  snapshot.types = TypeGraphSet::Of(store.get());
  snapshot.scopes.trees.emplace();
  (*snapshot.scopes.trees)["/p/a.php"] =
      TreeOf("/p/a.php", "<?php namespace N; use A\\B; class C { function f() {} }");
  includes::IncludeGraph deps;
  deps.Update(includes::IncludeInfo{"/p/a.php",
                                    {"/p/b.php"},
                                    {{base::Position{1, 1, 2, 3}, "why"}},
                                    {{"/p/b.php", {{"K", "v"}}}},
                                    {{"e", "f"}}});
  snapshot.deps = IncludeRecordSet::Of(deps);
  Bytes sink;
  ASSERT_FALSE(binser::WriteStream(sink, snapshot, 0, true));
  const std::vector<uint8_t>& whole = sink.data;
  {
    // The undamaged stream has to decode first; without that, the failures expected below would
    // prove nothing.
    binser::MemorySource source(whole);
    StoredSnapshot back;
    ASSERT_FALSE(binser::ReadStream(source, back, true));
  }
  // No proper prefix may pass as a complete snapshot, down to the empty stream at n = 0.
  for (size_t n = 0; n < whole.size(); ++n) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + n);
    binser::MemorySource source(cut);
    StoredSnapshot back;
    EXPECT_TRUE(binser::ReadStream(source, back, true)) << "truncated to " << n;
  }
  // The result is ignored on purpose: a changed byte inside a name, for example, can still give a
  // valid stream. What counts is that the read returns.
  for (size_t at = 5; at < whole.size(); ++at) {
    for (uint8_t b : {uint8_t{0x00}, uint8_t{0x0B}, uint8_t{0xFF}}) {
      std::vector<uint8_t> bad = whole;
      bad[at] = b;
      binser::MemorySource source(bad);
      StoredSnapshot back;
      (void)binser::ReadStream(source, back, true);
    }
  }
}

}  // namespace
}  // namespace phpq::typecache
