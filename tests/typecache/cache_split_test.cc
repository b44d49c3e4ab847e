// A snapshot of many files is large enough that its load decodes symbols,
// edges, type graphs, scope trees and include records on several threads.
// What it loads must be what was saved, in the same order: written again,
// it gives the same bytes.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "binser/sources.h"
#include "binser/stream.h"
#include "infer/type_graph.h"
#include "symbols/symbol_index.h"
#include "typecache/cache_codecs.h"
#include "typecache/cache_files.h"
#include "typecache/flat_records.h"
#include "typecache/stored_records.h"
#include "types/intern.h"
#include "types/type_text.h"

namespace phpq::typecache {
namespace {

namespace fs = std::filesystem;

constexpr size_t kFiles = 700;

std::string PathOf(size_t f) { return "/p/src/Module" + std::to_string(f) + ".php"; }

// Every field with its own decoder filled, uneven from file to file.
StoredSnapshot MakeSnapshot() {
  static const char* kTypes[] = {"int",           "string",  "?Foo\\Bar", "array<int, string>",
                                 "Foo|null",      "mixed",   "list<Baz>", "callable(int): bool",
                                 "array{a: int}", "\\Qux\\X"};
  StoredSnapshot s;
  s.generation = 42;
  auto store = NewCacheStore();
  ScopeTreeMap trees;
  IncludeRecordList deps;
  for (size_t f = 0; f < kFiles; ++f) {
    const std::string path = PathOf(f);
    // A class's comment is its members' too; some files have none.
    const symbols::SharedText doc =
        symbols::ShareText(f % 4 == 3 ? "" : "/** @method m" + std::to_string(f) + " */");
    for (size_t i = 0; i < 3 + f % 7; ++i) {
      auto sym = std::make_shared<symbols::Symbol>();
      sym->doc = doc;
      sym->kind = i == 0 ? symbols::SymbolKind::kClass : symbols::SymbolKind::kMethod;
      sym->name = "m" + std::to_string(i);
      sym->fqcn = "App\\Module" + std::to_string(f) + (i == 0 ? "" : "::m" + std::to_string(i));
      sym->file = path;
      sym->pos = base::Position{static_cast<int>(i), static_cast<int>(i + 2), 10, 40};
      s.symbols.push_back(sym);
    }
    auto& edges = s.edges[path];
    for (size_t i = 0; i < 5 + f % 11; ++i) {
      auto e = std::make_shared<symbols::RefEdge>();
      e->target_fqcn = "App\\Module" + std::to_string((f + i) % kFiles);
      e->kind = symbols::RefKind::kInstantiates;
      e->file = path;
      e->pos = base::Position{static_cast<int>(i), static_cast<int>(i), 0, 5};
      edges.push_back(e);
    }
    auto graph = std::make_shared<infer::TypeGraph>(0, 0);
    for (size_t i = 0; i < 40 + f % 23; ++i) {
      graph->MutableVertices().push_back({static_cast<int32_t>(i * 10),
                                          static_cast<int32_t>(i * 10 + 4),
                                          types::ParseTypeText(kTypes[(i + f) % 10])});
    }
    for (size_t i = 0; i < 10 + f % 5; ++i) {
      graph->MutableBindings().push_back(
          {types::InternBytes("$v" + std::to_string(i)), static_cast<int32_t>(i * 3),
           types::ParseTypeText(kTypes[(i * 3 + f) % 10]), i % 4 == 0});
    }
    store->Put(path, graph);
    ScopeTreeRecord tree;
    tree.nodes.push_back({1, "", "", std::nullopt, -1, {}});
    tree.nodes.push_back({2, "App", "App", base::Position{1, 1, 0, 9}, 0, {{"foo", "Lib\\Foo"}}});
    tree.nodes.push_back({3, "Module", "App\\Module", base::Position{3, 9, 20, 90}, 1, {}});
    trees[path] = ScopeTreeFromRecord(path, tree);
    includes::IncludeInfo info;
    info.path = path;
    info.static_includes =
        std::vector<std::string>{PathOf((f + 1) % kFiles), PathOf((f + 2) % kFiles)};
    info.exported_constants = {{"MODULE_" + std::to_string(f), "\"" + path + "\""}};
    deps.emplace_back(path, std::make_shared<const includes::IncludeInfo>(std::move(info)));
    s.todos[path].push_back(TodoMarker{"k", "TODO", "fix " + path, "", "", 1, 1, 0, 4});
  }
  s.types = TypeGraphSet::Of(store.get());
  s.scopes.trees = std::move(trees);
  // In the order a loaded map gives them back.
  std::sort(deps.begin(), deps.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  s.deps.graph = std::move(deps);
  s.shared_texts = SharedTextsOf(s.symbols);
  return s;
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps what a writer gives it.
class MemorySink final : public binser::ByteSink {
 public:
  base::Result<size_t> Write(std::span<const uint8_t> in) override {
    bytes.insert(bytes.end(), in.begin(), in.end());
    return in.size();
  }
  std::string bytes;
};

TEST(CacheSplitTest, SetsEncodedOnSeveralThreadsGiveTheBytesOfOneWriter) {
  RegisterCacheCodecs();
  const StoredSnapshot saved = MakeSnapshot();
  MemorySink threaded;
  ASSERT_FALSE(binser::WriteStream(threaded, saved, 0, true));
  MemorySink first, in_order;
  binser::Writer collect(&first, true);
  ASSERT_FALSE(collect.Encode(saved));
  ASSERT_FALSE(collect.Flush());
  binser::Writer w(&in_order, true);
  w.InstallSchemas(collect.Schemas());
  ASSERT_FALSE(w.WriteSchemaTable());
  ASSERT_FALSE(w.Encode(saved));
  ASSERT_FALSE(w.Flush());
  EXPECT_TRUE(threaded.bytes.substr(binser::kHeaderSize) == in_order.bytes);
}

TEST(CacheSplitTest, LoadedSnapshotWritesTheBytesItWasLoadedFrom) {
  RegisterCacheCodecs();
  const fs::path dir =
      fs::temp_directory_path() / ("typecache_split_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  CacheFiles files(dir.string());
  const StoredSnapshot saved = MakeSnapshot();
  for (unsigned level : {0u, 2u}) {
    ASSERT_FALSE(WriteCacheFile(files.SnapshotPath(), saved, level));
    const std::string written = Bytes(files.SnapshotPath());
    if (level == 0) {
      ASSERT_GT(written.size(), size_t{1} << 20);
    }
    auto loaded = files.LoadSnapshot();
    ASSERT_TRUE(loaded && *loaded);
    const CacheSnapshot& back = **loaded;
    ASSERT_EQ(back.symbols.size(), saved.symbols.size());
    ASSERT_EQ(back.edges.size(), kFiles);
    ASSERT_NE(back.types, nullptr);
    ASSERT_EQ(back.types->Len(), kFiles);
    ASSERT_EQ(back.scopes.size(), kFiles);
    ASSERT_EQ(back.deps.size(), kFiles);
    const fs::path again = dir / "again.bin";
    ASSERT_FALSE(WriteCacheFile(again.string(), back, level));
    EXPECT_TRUE(Bytes(again) == written) << "level " << level;
  }
  fs::remove_all(dir);
}

TEST(CacheSplitTest, EdgesLoadedForTheIndexAreThoseItWouldPrepare) {
  RegisterCacheCodecs();
  const fs::path dir =
      fs::temp_directory_path() / ("typecache_split_edges_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  CacheFiles files(dir.string());
  StoredSnapshot saved = MakeSnapshot();
  // Targets with and without capitals, repeated, and one without a target.
  auto& odd = saved.edges[PathOf(3)];
  for (const char* target : {"lower\\name", "Mixed\\Name", "lower\\name", ""}) {
    auto e = std::make_shared<symbols::RefEdge>();
    e->target_fqcn = target;
    e->kind = symbols::RefKind::kFunctionCall;
    e->file = PathOf(3);
    odd.push_back(e);
  }
  ASSERT_FALSE(WriteCacheFile(files.SnapshotPath(), saved, 2));
  auto plain = files.LoadSnapshot();
  auto indexed = files.LoadSnapshotForIndex();
  ASSERT_TRUE(plain && *plain && indexed && *indexed);
  EXPECT_TRUE((*indexed)->edges.empty());
  std::vector<symbols::FileEdges> batch;
  for (const auto& [file, list] : (*plain)->edges) {
    symbols::FileEdges entry{file, {}};
    for (const auto& e : list) entry.edges.push_back(*e);
    batch.push_back(std::move(entry));
  }
  const symbols::PreparedEdges want = symbols::SymbolIndex::PrepareEdges(batch);
  // Loaded again, by threads that met the targets before.
  auto again = files.LoadSnapshotForIndex();
  ASSERT_TRUE(again && *again);
  for (const symbols::PreparedEdges* got_in :
       {&(*indexed)->prepared_edges, &(*again)->prepared_edges}) {
    const symbols::PreparedEdges& got = *got_in;
    ASSERT_EQ(got.files.size(), want.files.size());
    for (size_t f = 0; f < want.files.size(); ++f) {
      const auto& a = got.files[f];
      const auto& b = want.files[f];
      ASSERT_EQ(a.path, b.path);
      ASSERT_EQ(a.targets, b.targets) << a.path;
      ASSERT_EQ(a.edges.size(), b.edges.size()) << a.path;
      for (size_t i = 0; i < b.edges.size(); ++i) {
        EXPECT_EQ(a.edges[i].target, b.edges[i].target);
        EXPECT_EQ(a.edges[i].kind, b.edges[i].kind);
        EXPECT_EQ(a.edges[i].has_pos, b.edges[i].has_pos);
        EXPECT_EQ(a.edges[i].pos, b.edges[i].pos);
      }
    }
  }
  // The rest of the snapshot is the same either way.
  EXPECT_EQ((*indexed)->symbols.size(), (*plain)->symbols.size());
  EXPECT_EQ((*indexed)->scopes.size(), (*plain)->scopes.size());
  EXPECT_EQ((*indexed)->deps.size(), (*plain)->deps.size());
  EXPECT_EQ((*indexed)->todos.size(), (*plain)->todos.size());
  fs::remove_all(dir);
}

TEST(CacheSplitTest, EdgesWrittenFromTheIndexGiveTheBytesOfCopiedEdges) {
  RegisterCacheCodecs();
  const StoredSnapshot saved = MakeSnapshot();
  symbols::SymbolIndex index;
  std::vector<symbols::FileEdges> batch;
  for (const auto& [file, list] : saved.edges) {
    symbols::FileEdges entry{file, {}};
    for (const auto& e : list) entry.edges.push_back(*e);
    batch.push_back(std::move(entry));
  }
  index.SetFileEdgesBatch(std::move(batch));
  StoredSnapshot copied = saved;
  copied.edges.clear();
  for (auto& [file, list] : index.SnapshotEdgesByFile()) {
    for (auto& e : list) copied.edges[file].push_back(std::make_shared<symbols::RefEdge>(e));
  }
  StoredSnapshotOfIndex viewed{saved.generation, saved.symbols,     index.InternedEdgesByFile(),
                               saved.types,      saved.scopes,      saved.deps,
                               saved.todos,      saved.diagnostics, saved.shared_texts};
  MemorySink a, b;
  ASSERT_FALSE(binser::WriteStream(a, copied, 0, true));
  ASSERT_FALSE(binser::WriteStream(b, viewed, 0, true));
  EXPECT_GT(a.bytes.size(), size_t{1} << 20);
  EXPECT_TRUE(a.bytes == b.bytes);
}

// A stream's body as one writer encoding `value` in order gives it: the
// schema table, then the value.
template <class T>
std::string EncodedInOrder(const T& value) {
  MemorySink first, out;
  binser::Writer collect(&first, true);
  EXPECT_FALSE(collect.Encode(value));
  EXPECT_FALSE(collect.Flush());
  binser::Writer w(&out, true);
  w.InstallSchemas(collect.Schemas());
  EXPECT_FALSE(w.WriteSchemaTable());
  EXPECT_FALSE(w.Encode(value));
  EXPECT_FALSE(w.Flush());
  return out.bytes;
}

// The body of a compressed stream, its frames decompressed.
std::string Decompressed(const std::string& stream) {
  std::string_view frames = std::string_view(stream).substr(binser::kHeaderSize);
  std::string out;
  while (!frames.empty()) {
    const size_t frame = ZSTD_findFrameCompressedSize(frames.data(), frames.size());
    const unsigned long long size = ZSTD_getFrameContentSize(frames.data(), frame);
    if (ZSTD_isError(frame) || size >= ZSTD_CONTENTSIZE_ERROR) return "not a frame";
    const size_t at = out.size();
    out.resize(at + size);
    if (ZSTD_decompress(out.data() + at, size, frames.data(), frame) != size) return "damaged";
    frames.remove_prefix(frame);
  }
  return out;
}

// The bytes of the listing after a stream's last frame: its payload, as
// the skippable frame's size gives it.
size_t ListingBytes(const std::string& stream) {
  std::string_view frames = std::string_view(stream).substr(binser::kHeaderSize);
  while (!frames.empty()) {
    uint32_t magic = 0;
    std::memcpy(&magic, frames.data(), 4);
    if (magic == binser::kTrailerMagic) {
      uint32_t size = 0;
      std::memcpy(&size, frames.data() + 4, 4);
      return size;
    }
    frames.remove_prefix(ZSTD_findFrameCompressedSize(frames.data(), frames.size()));
  }
  return 0;
}

// Files the snapshot's edges into `index`, as a pass would.
void FileEdges(const StoredSnapshot& saved, symbols::SymbolIndex& index) {
  std::vector<symbols::FileEdges> batch;
  for (const auto& [file, list] : saved.edges) {
    symbols::FileEdges entry{file, {}};
    for (const auto& e : list) entry.edges.push_back(*e);
    batch.push_back(std::move(entry));
  }
  index.SetFileEdgesBatch(std::move(batch));
}

// The snapshot `files` holds decompresses to one in-order encoding of what
// the save was given.
void ExpectWrittenInOrder(const CacheFiles& files, const StoredSnapshot& saved,
                          const symbols::SymbolIndex& index, const CacheStore& store,
                          const EarlySnapshot::Tail& tail) {
  StoredSnapshot back;
  auto source = binser::OpenFileSource(files.SnapshotPath());
  ASSERT_TRUE(source);
  ASSERT_FALSE(binser::ReadStream(**source, back, true));
  const StoredSnapshotOfIndex in_order{back.generation,
                                       saved.symbols,
                                       index.InternedEdgesByFile(),
                                       TypeGraphSet::Of(&store),
                                       ScopeTreeSet{tail.scopes},
                                       tail.deps,
                                       tail.todos,
                                       tail.diagnostics,
                                       SharedTextsOf(saved.symbols)};
  EXPECT_TRUE(Decompressed(Bytes(files.SnapshotPath())) == EncodedInOrder(in_order));
}

TEST(CacheSplitTest, SaveGoingOnFromEarlyPartsGivesTheBytesOfOneEncodingInOrder) {
  // The later fields, encoded ahead, are spliced in when the edges bring
  // the schemas they were encoded from, and encoded again in order when not
  // (no edges: the edge record type is not in the stream). The early parts'
  // frames kept in a spool beside the cache give the same bytes, and no file
  // but the snapshot is left.
  RegisterCacheCodecs();
  const StoredSnapshot saved = MakeSnapshot();
  auto store = NewCacheStore();
  for (const auto& [path, graph] : *saved.types.written) store->Put(path, graph);
  const EarlySnapshot::Tail tail{saved.scopes.trees, saved.deps, saved.todos, saved.diagnostics};
  const fs::path dir = fs::temp_directory_path() / ("phpq-early-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto [with_edges, spooled] : {std::pair{true, false}, std::pair{false, false},
                                           std::pair{true, true}, std::pair{false, true}}) {
    SCOPED_TRACE(::testing::Message() << with_edges << spooled);
    symbols::SymbolIndex index;
    if (with_edges) FileEdges(saved, index);
    CacheFiles files(dir.string());
    {
      EarlySnapshot early(saved.symbols, spooled ? dir.string() : std::string());
      early.StartTail([&] { return tail; });
      ASSERT_FALSE(files.SaveIndexSnapshotWith(
          saved.symbols, index.InternedEdgesByFile(), store.get(), [&] { return tail; }, &early));
    }
    ExpectWrittenInOrder(files, saved, index, *store, tail);
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
      left.push_back(e.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{kSnapshotFile});
  }
  fs::remove_all(dir);
}

TEST(CacheSplitTest, TypeGraphsEncodedAheadAreWrittenOnlyWhenTheyAreTheSavesOwn) {
  // The graphs are given in the order files are indexed, which is not path
  // order (Module10 comes after Module9), with one file without a graph.
  // Each case says whether the save splices the part encoded ahead; either
  // way the file holds the bytes of one encoding of the store in order.
  RegisterCacheCodecs();
  const StoredSnapshot saved = MakeSnapshot();
  const EarlySnapshot::Tail tail{saved.scopes.trees, saved.deps, saved.todos, saved.diagnostics};
  const std::string no_graph = PathOf(7);
  struct Case {
    const char* name;
    bool with_edges = true;
    bool stop_before_last = false;
    bool path_twice = false;
    bool store_changes = false;
    bool store_gains = false;
    bool marked = false;  // every other graph held by a mark in the store
    bool spliced = false;
  };
  const Case cases[] = {
      {.name = "whole", .spliced = true},
      {.name = "no edges: other schemas", .with_edges = false},
      {.name = "stopped before the last", .stop_before_last = true},
      {.name = "a path twice", .path_twice = true},
      {.name = "the store's graph replaced", .store_changes = true},
      {.name = "the store gained a graph", .store_gains = true},
      {.name = "marks in the store", .marked = true, .spliced = true},
      {.name = "a mark replaced", .store_changes = true, .marked = true},
  };
  const fs::path dir = fs::temp_directory_path() / ("phpq-ahead-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = NewCacheStore();
    // What the store stands for: its graphs, and those of its marks.
    auto whole = NewCacheStore();
    std::vector<std::string> paths;
    std::vector<TypeGraphPtr> graphs;
    std::vector<std::shared_ptr<const void>> marks;
    for (size_t f = 0; f < kFiles; ++f) {
      const std::string path = PathOf(f);
      paths.push_back(path);
      graphs.push_back(path == no_graph ? nullptr : saved.types.written->at(path));
      marks.push_back(c.marked && graphs.back() && f % 2 == 0 ? std::make_shared<const char>('m')
                                                              : nullptr);
      if (!graphs.back()) continue;
      whole->Put(path, graphs.back());
      if (marks.back()) {
        store->PutMark(path, marks.back());
      } else {
        store->Put(path, graphs.back());
      }
    }
    if (c.path_twice) paths[1] = paths[0];
    symbols::SymbolIndex index;
    if (c.with_edges) FileEdges(saved, index);
    EarlySnapshot early(saved.symbols);
    early.StartGraphs(paths);
    for (size_t f = 0; f < kFiles - (c.stop_before_last ? 1 : 0); ++f) {
      early.AddGraph(graphs[f], marks[f]);
    }
    early.EndGraphs();
    early.StartTail([&] { return tail; });
    if (c.store_changes) {
      // A file indexed again: a new graph in place of a graph or a mark.
      const std::string path = PathOf(c.marked ? 4 : 3);
      store->Put(path, std::make_shared<const infer::TypeGraph>(0, 0));
      whole->Put(path, store->Get(path));
    }
    if (c.store_gains) {
      store->Put("/p/other.php", std::make_shared<const infer::TypeGraph>(0, 0));
      whole->Put("/p/other.php", store->Get("/p/other.php"));
    }
    CacheFiles files(dir.string());
    bool spliced = false;
    ASSERT_FALSE(files.SaveIndexSnapshotWith(
        saved.symbols, index.InternedEdgesByFile(), store.get(), [&] { return tail; }, &early,
        [&] { spliced = true; }));
    EXPECT_EQ(spliced, c.spliced);
    // A save that cannot splice the graphs encoded ahead writes those the
    // store holds: the marked ones are built again when asked.
    ExpectWrittenInOrder(files, saved, index, spliced ? *whole : *store, tail);
    if (!spliced) continue;
    // The save lists the graphs of all but the last 320 paths beside the
    // stream: a load building what a trimmed store keeps passes them
    // unread, and builds the last ones as a full load does.
    const TypeGraphMap stored = whole->Snapshot();
    auto bounded = files.LoadSnapshotForIndex(CacheStore::kIdleCapacity);
    ASSERT_TRUE(bounded && *bounded && (*bounded)->types);
    const CacheSnapshot& part = **bounded;
    ASSERT_EQ(part.unbuilt_graphs.size(), stored.size() - CacheStore::kIdleCapacity);
    ASSERT_EQ(part.types->Len(), CacheStore::kIdleCapacity);
    auto it = stored.begin();
    for (const std::string& path : part.unbuilt_graphs) EXPECT_EQ(path, (it++)->first);
    for (; it != stored.end(); ++it) {
      ASSERT_NE(part.types->Get(it->first), nullptr) << it->first;
      EXPECT_EQ(TypeGraphRecordOf(*part.types->Get(it->first)), TypeGraphRecordOf(*it->second));
    }
    auto full = files.LoadSnapshot();
    ASSERT_TRUE(full && *full && (*full)->types);
    EXPECT_EQ((*full)->types->Len(), stored.size());
    // A listing whose size is off is noticed where the stream goes on:
    // the load fails and the cache goes, as for any damage. One whose check
    // fails is no listing, and the load reads every graph.
    const std::string good = Bytes(files.SnapshotPath());
    const size_t listing = good.size() - ListingBytes(good);
    {
      // The listing says where the first listed entry begins, after the
      // schema table (the body's first frame): its key is there.
      auto apart = GraphsApartFrom(std::vector<uint8_t>(good.begin() + listing, good.end()));
      ASSERT_TRUE(apart && apart->at);
      const std::string_view frames = std::string_view(good).substr(binser::kHeaderSize);
      const size_t table = ZSTD_getFrameContentSize(
          frames.data(), ZSTD_findFrameCompressedSize(frames.data(), frames.size()));
      const std::string& first = apart->paths.front();
      std::string key(2, '\0');
      const uint16_t length = static_cast<uint16_t>(first.size());
      std::memcpy(key.data(), &length, 2);
      key += first;
      EXPECT_EQ(Decompressed(good).substr(table + *apart->at, key.size()), key);
    }
    for (const size_t at : {listing + 16, listing + 3}) {
      std::string bad = good;
      bad[at] ^= 0x01;
      if (at == listing + 16) {
        // The size (after the check, count and path count), with the check
        // made to match.
        std::vector<uint8_t> payload(bad.begin() + listing, bad.end());
        auto apart = GraphsApartFrom(payload);
        ASSERT_FALSE(apart);
        GraphsApart shifted =
            *GraphsApartFrom(std::vector<uint8_t>(good.begin() + listing, good.end()));
        shifted.bytes += 1;
        const std::vector<uint8_t> remade = GraphsApartBytes(shifted);
        bad.replace(listing, remade.size(), std::string(remade.begin(), remade.end()));
      }
      std::ofstream(files.SnapshotPath(), std::ios::binary) << bad;
      auto read = files.LoadSnapshotForIndex(CacheStore::kIdleCapacity);
      ASSERT_TRUE(read);
      if (at == listing + 16) {
        EXPECT_FALSE(*read);
        EXPECT_FALSE(fs::exists(files.SnapshotPath()));
      } else {
        ASSERT_TRUE(*read && (**read).types);
        EXPECT_EQ((**read).unbuilt_graphs.size(), stored.size() - CacheStore::kIdleCapacity);
      }
    }
  }
  fs::remove_all(dir);
}

TEST(CacheSplitTest, EdgesEncodedAheadAreWrittenOnlyAtTheGenerationTheyEndedWith) {
  // The edges are given as a pass files them: in batches, in the order
  // files are indexed, which is not path order, with one file without
  // edges. Each case says whether the save writes the part encoded ahead
  // instead of copying the index's edges; either way the file holds the
  // bytes of one encoding in order of the index's edges, and the type
  // graphs encoded ahead go on from either.
  RegisterCacheCodecs();
  const StoredSnapshot saved = MakeSnapshot();
  const EarlySnapshot::Tail tail{saved.scopes.trees, saved.deps, saved.todos, saved.diagnostics};
  struct Case {
    const char* name;
    bool stop_before_last = false;
    bool path_twice = false;
    bool out_of_turn = false;
    bool no_generation = false;
    bool changed_after = false;
    // The tail encoded ahead had no to-do markers: the stream ends with
    // other schemas than those the file's start was written ahead with.
    bool tail_changed = false;
    bool ahead = false;
  };
  const Case cases[] = {
      {.name = "whole", .ahead = true},
      {.name = "the tail gained a record type", .tail_changed = true, .ahead = true},
      {.name = "stopped before the last", .stop_before_last = true},
      {.name = "a path twice", .path_twice = true},
      {.name = "a file out of turn", .out_of_turn = true},
      {.name = "ended without a generation", .no_generation = true},
      {.name = "the index changed after", .changed_after = true},
  };
  const fs::path dir = fs::temp_directory_path() / ("phpq-edges-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = NewCacheStore();
    std::vector<std::string> paths;
    std::vector<symbols::FileEdges> files_edges;
    for (size_t f = 0; f < kFiles; ++f) {
      const std::string path = PathOf(f);
      paths.push_back(path);
      store->Put(path, saved.types.written->at(path));
      symbols::FileEdges& entry = files_edges.emplace_back(symbols::FileEdges{path, {}});
      if (f == 7) continue;
      for (const auto& e : saved.edges.at(path)) entry.edges.push_back(*e);
    }
    symbols::SymbolIndex index;
    EarlySnapshot early(saved.symbols);
    early.StartGraphs(paths);
    for (const std::string& path : paths) early.AddGraph(saved.types.written->at(path));
    early.EndGraphs();
    if (c.path_twice) paths[1] = paths[0];
    early.StartEdges(paths);
    std::optional<uint64_t> generation = index.EmptyEdgeGeneration();
    ASSERT_TRUE(generation);
    constexpr size_t kBatch = 64;
    const size_t given = kFiles - (c.stop_before_last ? 1 : 0);
    for (size_t first = 0; first < given; first += kBatch) {
      const std::vector<symbols::FileEdges> part(
          files_edges.begin() + first, files_edges.begin() + std::min(given, first + kBatch));
      symbols::PreparedEdges batch = symbols::SymbolIndex::PrepareEdges(part);
      if (c.out_of_turn && first == 0) std::swap(batch.files[0], batch.files[1]);
      early.AddEdges(batch);
      const uint64_t filed = index.SetPreparedEdges(std::move(batch));
      generation = generation && filed == *generation + 1 ? std::optional(filed) : std::nullopt;
    }
    early.EndEdges(c.no_generation ? std::nullopt : generation);
    if (c.changed_after) index.RemoveFileEdges(PathOf(3));
    EarlySnapshot::Tail early_tail = tail;
    if (c.tail_changed) early_tail.todos.clear();
    early.StartTail([&] { return early_tail; });
    CacheFiles files(dir.string());
    bool copied = false;
    bool graphs_spliced = false;
    ASSERT_FALSE(files.SaveIndexSnapshotWith(
        saved.symbols, index.EdgeGeneration(),
        [&] {
          copied = true;
          return index.InternedEdgesByFile();
        },
        store.get(), [&] { return tail; }, &early, [&] { graphs_spliced = true; }));
    EXPECT_EQ(!copied, c.ahead);
    EXPECT_TRUE(graphs_spliced);
    ExpectWrittenInOrder(files, saved, index, *store, tail);
  }
  fs::remove_all(dir);
}

TEST(CacheSplitTest, TypeGraphsNotEndedAreGivenUpWithoutWaiting) {
  // A save during the pass (a close) takes the early parts before the
  // graphs end, and a pass may end without a save: neither waits for the
  // graphs still to come, and graphs given later are dropped.
  RegisterCacheCodecs();
  const StoredSnapshot saved = MakeSnapshot();
  auto store = NewCacheStore();
  for (const auto& [path, graph] : *saved.types.written) store->Put(path, graph);
  std::vector<std::string> paths;
  for (const auto& [path, graph] : *saved.types.written) paths.push_back(path);
  {
    EarlySnapshot early(saved.symbols);
    early.StartGraphs(paths);
    early.AddGraph(saved.types.written->begin()->second);
  }
  const fs::path dir = fs::temp_directory_path() / ("phpq-unended-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  CacheFiles files(dir.string());
  EarlySnapshot early(saved.symbols);
  early.StartGraphs(paths);
  early.AddGraph(saved.types.written->begin()->second);
  bool spliced = false;
  ASSERT_FALSE(files.SaveIndexSnapshotWith(
      saved.symbols, {}, store.get(), [] { return EarlySnapshot::Tail{}; }, &early,
      [&] { spliced = true; }));
  EXPECT_FALSE(spliced);
  for (const auto& [path, graph] : *saved.types.written) early.AddGraph(graph);
  early.EndGraphs();
  auto loaded = files.LoadSnapshot();
  ASSERT_TRUE(loaded && *loaded && (*loaded)->types);
  EXPECT_EQ((*loaded)->types->Len(), kFiles);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace phpq::typecache
