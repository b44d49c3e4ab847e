/*
 * Exercises saving and loading of the cache's manifest, snapshot and auxiliary file, including
 * damaged, outdated and misplaced files. A snapshot is saved first; an auxiliary file saved after
 * it belongs to that snapshot's generation, and a load lays its parts over the snapshot's. Saves
 * return an error that tests as false on success, hence the many ASSERT_FALSE calls. A load
 * returns a result around an optional: a cache found corrupt is deleted and reported as success
 * with nothing inside, so both layers are tested before use.
 */
#include "typecache/cache_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "binser/type_names.h"
#include "infer/type_graph.h"
#include "types/intern.h"
#include "types/type_text.h"

namespace phpq::typecache {
namespace {

namespace fs = std::filesystem;

// Only the message varies between markers, so after a load it tells which save a marker came from.
TodoMarker Todo(const char* message) {
  TodoMarker t;
  t.key = "k";
  t.marker = "TODO";
  t.message = message;
  return t;
}

class CacheFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binser::RegisterTypeNames();
    dir_ = fs::temp_directory_path() / ("typecache_files_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto sym = std::make_shared<symbols::Symbol>();
    sym->name = "Foo";
    symbols_.push_back(sym);
    // Edges, includes and to-do markers are filed under the same path, so a test can look up one
    // key in each part of a loaded snapshot and see which file supplied it.
    edges_["/p/a.php"].push_back(std::make_shared<symbols::RefEdge>());
    includes::IncludeInfo info;
    info.path = "/p/a.php";
    graph_.Update(info);
    todos_["/p/a.php"].push_back(Todo("snapshot"));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Replaces the whole file with exactly these bytes, which lets a test plant text that the saves
  // would not produce.
  void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path dir_;
  SymbolList symbols_;
  EdgeMap edges_;
  includes::IncludeGraph graph_;
  TodoMap todos_;
};

TEST_F(CacheFilesTest, ManifestLoads) {
  CacheFiles files(dir_.string());
  struct Case {
    const char* text;  // null: no file
    int64_t version;
  } cases[] = {
      {nullptr, 0},
      {"{\"schema_version\": 13, \"files\": {\"/a\": \"2024-01-01T00:00:00Z\"}}", 13},
      {"{not json", 0},
      {"{\"schema_version\": 14, \"updated_at\": \"2024-01-01T00:00:00Z\", \"files\": null}", 14},
  };
  // A missing file and malformed text both load as version 0 rather than as errors. The text with
  // version 13 keeps its number but loses its file entry, and a null file list comes back as a map
  // that is present and empty.
  for (const Case& c : cases) {
    fs::remove(files.ManifestPath());
    if (c.text) Write(files.ManifestPath(), c.text);
    auto m = files.LoadManifest();
    ASSERT_TRUE(m) << m.error().message;
    EXPECT_EQ(m->schema_version, c.version);
    ASSERT_TRUE(m->files);
    EXPECT_TRUE(m->files->empty());
  }
  CacheManifest saved;
  saved.schema_version = 3;  // replaced on save
  // The last digits of the nanosecond count are not zero, so a save that rounded to microseconds
  // or milliseconds would fail the comparison below.
  saved.files = FileTimes{{"/p/a.php", FileTime(std::chrono::nanoseconds(1700000000123456789))}};
  ASSERT_FALSE(files.SaveManifest(saved));
  auto m = files.LoadManifest();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->schema_version, kSchemaVersion);
  EXPECT_EQ(m->files, saved.files);
}

TEST_F(CacheFilesTest, SnapshotRoundTripAndAuxiliary) {
  CacheFiles files(dir_.string());
  ASSERT_FALSE(files.Clear());  // never written
  ASSERT_FALSE(files.SaveSnapshot(symbols_, edges_, graph_, todos_, {}));
  TodoMap newer{{"/p/a.php", {Todo("aux")}}};
  ASSERT_FALSE(files.SaveAuxiliary(graph_, newer, {}));

  // A new CacheFiles does the load, so what it finds comes from the disk and not from anything the
  // saving object remembers.
  auto loaded = CacheFiles(dir_.string()).LoadSnapshot();
  ASSERT_TRUE(loaded && *loaded);
  ASSERT_EQ((*loaded)->symbols.size(), 1u);
  EXPECT_EQ((*loaded)->symbols[0]->name, "Foo");
  EXPECT_EQ((*loaded)->edges.at("/p/a.php").size(), 1u);
  EXPECT_EQ((*loaded)->deps.count("/p/a.php"), 1u);
  // The auxiliary save was given an include graph and markers only. Its marker therefore wins over
  // "snapshot", while the symbols and edges checked above still come from the snapshot file.
  EXPECT_EQ((*loaded)->todos.at("/p/a.php")[0].message, "aux");

  // A new snapshot removes the auxiliary file; a failed one leaves it.
  ASSERT_FALSE(files.SaveSnapshot(symbols_, edges_, graph_, todos_, {}));
  EXPECT_FALSE(fs::exists(files.AuxiliaryPath()));
  ASSERT_FALSE(files.SaveAuxiliary(graph_, newer, {}));
  fs::remove(files.SnapshotPath());
  // A directory that holds another cannot be replaced by renaming a file onto it, so the next save
  // must fail. The auxiliary file has to survive that failure.
  fs::create_directories(fs::path(files.SnapshotPath()) / "blocker");
  EXPECT_TRUE(files.SaveSnapshot(symbols_, edges_, graph_, todos_, {}));
  EXPECT_TRUE(fs::exists(files.AuxiliaryPath()));
}

TEST_F(CacheFilesTest, DocCommentsSharedBySymbolsReadBackSharedFromEitherSave) {
  // A class's comment is that of each member its tags declare.
  SymbolList symbols;
  // Classes 0, 3, 6 and so on have one member and the others twenty, which covers comments used
  // once and comments used often: 10 * 1 + 20 * 20 = 410 symbols with a comment, plus 30 without,
  // 440 in all.
  for (int c = 0; c < 30; ++c) {
    const symbols::SharedText doc =
        symbols::ShareText("/** class " + std::to_string(c) + std::string(3000, '*') + " */");
    for (int m = 0; m < (c % 3 == 0 ? 1 : 20); ++m) {
      auto sym = std::make_shared<symbols::Symbol>();
      sym->name = "m" + std::to_string(m);
      sym->fqcn = "C" + std::to_string(c) + "::" + sym->name;
      sym->doc = doc;
      symbols.push_back(sym);
    }
    symbols.push_back(std::make_shared<symbols::Symbol>());  // no comment
  }
  CacheFiles files(dir_.string());
  // Both kinds of save write the same snapshot path, the second over the first, and must read back
  // alike.
  for (bool from_index : {false, true}) {
    if (from_index) {
      ASSERT_FALSE(files.SaveIndexSnapshot(symbols, {}, nullptr, std::nullopt, graph_, {}, {}));
    } else {
      ASSERT_FALSE(files.SaveSnapshot(symbols, edges_, graph_, todos_, {}));
    }
    auto loaded = CacheFiles(dir_.string()).LoadSnapshot();
    ASSERT_TRUE(loaded && *loaded) << from_index;
    const SymbolList& back = (*loaded)->symbols;
    ASSERT_EQ(back.size(), symbols.size());
    for (size_t i = 0; i < back.size(); ++i) {
      // This holds for the symbols without a comment too: their doc points to a text as well, and
      // the next line dereferences it on both sides.
      ASSERT_NE(back[i]->doc, nullptr);
      EXPECT_EQ(*back[i]->doc, *symbols[i]->doc) << i;
      EXPECT_EQ(back[i]->fqcn, symbols[i]->fqcn);
      // Compares pointers, not text. Neighbours that shared one comment when saved must share one
      // again; a load that gave each symbol its own equal copy would pass the text check above and
      // fail here.
      if (i > 0 && symbols[i]->doc == symbols[i - 1]->doc) {
        EXPECT_EQ(back[i]->doc, back[i - 1]->doc) << i;
      }
    }
  }
}

TEST_F(CacheFilesTest, SnapshotCarriesTypeGraphsAndScopeTrees) {
  CacheFiles files(dir_.string());
  auto graph = std::make_shared<infer::TypeGraph>(1, 0);
  graph->MutableVertices().push_back({6, 8, types::ParseTypeText("int")});
  CacheStore store;
  store.Put("/p/a.php", graph);
  ScopeTreeMap scopes{{"/p/a.php", std::make_shared<symbols::ScopeTree>("/p/a.php")}};
  ASSERT_FALSE(files.SaveSnapshot(symbols_, edges_, &store, &scopes, graph_, todos_, {}));

  auto loaded = files.LoadSnapshot();
  ASSERT_TRUE(loaded && *loaded);
  ASSERT_NE((*loaded)->types, nullptr);
  // Starts empty, so a graph found in it can only have been copied from the loaded snapshot.
  CacheStore into;
  (*loaded)->CopyTypeGraphsTo(into);
  ASSERT_NE(into.Get("/p/a.php"), nullptr);
  EXPECT_EQ(into.Get("/p/a.php")->Vertices()[0].type.TypeString(), "int");
  EXPECT_EQ((*loaded)->scopes.count("/p/a.php"), 1u);

  // The auxiliary file's scope trees replace the snapshot's, absent ones too.
  ScopeTreeMap newer{{"/p/b.php", nullptr}};
  ASSERT_FALSE(files.SaveAuxiliary(&newer, graph_, {}, {}));
  loaded = files.LoadSnapshot();
  ASSERT_TRUE(loaded && *loaded);
  ASSERT_EQ((*loaded)->scopes.size(), 1u);
  // The tree was saved as a null pointer, yet it loads as a real tree with one node, so a reader
  // of the loaded map does not meet null here.
  EXPECT_EQ((*loaded)->scopes.at("/p/b.php")->nodes().size(), 1u);
  // This overload passes no trees at all. The load must then show none, even though the snapshot
  // on disk still holds one for /p/a.php.
  ASSERT_FALSE(files.SaveAuxiliary(graph_, {}, {}));
  loaded = files.LoadSnapshot();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_TRUE((*loaded)->scopes.empty());

  // Without a store the snapshot holds none, and copying puts nothing.
  ASSERT_FALSE(files.SaveSnapshot(symbols_, edges_, graph_, todos_, {}));
  loaded = files.LoadSnapshot();
  ASSERT_TRUE(loaded && *loaded);
  // A snapshot saved without a store gives a null pointer here, not an empty set, so code that
  // uses types directly has to test it first.
  EXPECT_EQ((*loaded)->types, nullptr);
  CacheStore untouched;
  (*loaded)->CopyTypeGraphsTo(untouched);
  EXPECT_EQ(untouched.Len(), 0u);
}

TEST_F(CacheFilesTest, AuxiliaryFromSharedListsHasTheBytesOfCopiedOnes) {
  CacheFiles files(dir_.string());
  ASSERT_FALSE(files.SaveSnapshot(symbols_, edges_, graph_, todos_, {}));
  const ScopeTreeMap scopes{{"/p/a.php", std::make_shared<symbols::ScopeTree>("/p/a.php")}};
  // Empty lists, lists of several, texts and tags; more files than one run
  // of a split map.
  DiagnosticMap copied;
  SharedDiagnosticMap shared;
  for (int i = 0; i < 300; ++i) {
    std::vector<CachedDiagnostic> list;
    // List lengths go 0, 1, 2 in turn. File 5, for example, gets two diagnostics, and the second
    // has end_character 2, severity 2 and the tags 1 and 2.
    for (int d = 0; d < i % 3; ++d) {
      CachedDiagnostic diagnostic;
      diagnostic.start_line = i;
      diagnostic.end_character = d + 1;
      diagnostic.severity = 1 + d;
      diagnostic.code = "code" + std::to_string(d);
      diagnostic.source = "phpq";
      diagnostic.message = "message " + std::to_string(i);
      if (d == 1) diagnostic.tags = {1, 2};
      list.push_back(std::move(diagnostic));
    }
    const std::string path = "/p/f" + std::to_string(i) + ".php";
    // The copy has to come first, because the next statement moves the list's contents into the
    // shared one.
    copied.emplace(path, list);
    shared.emplace(path, std::make_shared<const std::vector<CachedDiagnostic>>(std::move(list)));
  }
  auto bytes = [&] {
    std::ifstream in(files.AuxiliaryPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Both auxiliary saves follow the same snapshot. A snapshot saved between them would start
  // another generation, and the two files could no longer be compared byte for byte.
  ASSERT_FALSE(files.SaveAuxiliary(&scopes, graph_, todos_, copied));
  const std::string want = bytes();
  // Without this check, two failed reads would compare as equal empty strings.
  ASSERT_FALSE(want.empty());
  ASSERT_FALSE(files.SaveAuxiliaryShared(scopes, graph_, todos_, shared));
  EXPECT_EQ(bytes(), want);
  auto loaded = files.LoadSnapshot();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->diagnostics, copied);
  EXPECT_EQ((*loaded)->todos, todos_);
  EXPECT_EQ((*loaded)->scopes.count("/p/a.php"), 1u);
}

TEST_F(CacheFilesTest, AuxiliaryAfterAHeadWrittenAheadHasTheBytesOfOneEncoding) {
  CacheFiles files(dir_.string());
  ASSERT_FALSE(files.SaveSnapshot(symbols_, edges_, graph_, todos_, {}));
  const ScopeTreeMap scopes{{"/p/a.php", std::make_shared<symbols::ScopeTree>("/p/a.php")}};
  auto bytes = [&] {
    std::ifstream in(files.AuxiliaryPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Builds n diagnostics numbered from 0, the second of them tagged. For n = 0 the result is a
  // pointer to an empty list, not a null pointer.
  auto list = [](int n) {
    std::vector<CachedDiagnostic> out(n);
    for (int i = 0; i < n; ++i) {
      out[i].start_line = i;
      out[i].message = "m" + std::to_string(i);
      if (i == 1) out[i].tags = {1};
    }
    return std::make_shared<const std::vector<CachedDiagnostic>>(std::move(out));
  };
  // Empty lists only, several lists; with and without scope trees, and a
  // head larger than the writer's buffer.
  std::string long_message(3 * binser::Writer::kBufferCapacity, 'x');
  TodoMap many = todos_;
  many["/p/long.php"].push_back(Todo(long_message.c_str()));
  struct Case {
    bool scopes;
    const TodoMap* todos;
    SharedDiagnosticMap diagnostics;
  } cases[] = {
      {true, &todos_, {{"/p/a.php", list(0)}, {"/p/b.php", list(0)}}},
      {false, &todos_, {{"/p/a.php", list(2)}, {"/p/b.php", list(0)}, {"/p/c.php", list(3)}}},
      {true, &many, {{"/p/a.php", list(1)}}},
  };
  for (const Case& c : cases) {
    const std::optional<ScopeTreeMap> kept = c.scopes ? std::optional(scopes) : std::nullopt;
    // The save in one step supplies the expected bytes. Its file is then removed, so the bytes
    // read later can only come from the save in two steps.
    ASSERT_FALSE(files.SaveAuxiliaryShared(kept, graph_, *c.todos, c.diagnostics));
    const std::string want = bytes();
    ASSERT_TRUE(fs::remove(files.AuxiliaryPath()));
    // The head takes the scope trees, includes and markers while the diagnostics are still to
    // come. SaveAuxiliaryAfter adds those and puts the finished file in place.
    auto head = files.WriteAuxiliaryHead(kept, graph_, *c.todos);
    ASSERT_TRUE(head) << head.error().message;
    // Nothing in place before the save.
    EXPECT_FALSE(fs::exists(files.AuxiliaryPath()));
    auto written = files.SaveAuxiliaryAfter(*head, c.diagnostics);
    ASSERT_TRUE(written) << written.error().message;
    // The result has three outcomes: an error, false when the head could not be used and nothing
    // was written, and true when the file was written. A caller has to test the inner value as
    // well.
    EXPECT_TRUE(*written);
    EXPECT_EQ(bytes(), want);
  }
  auto loaded = files.LoadSnapshot();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->diagnostics.at("/p/a.php").size(), 1u);

  // No stored diagnostics: the table holds a type the file does not name.
  // A snapshot written after the head gave the file another generation.
  // Either way nothing is written and the file stays as it was.
  const std::string before = bytes();
  auto head = files.WriteAuxiliaryHead(std::nullopt, graph_, todos_);
  ASSERT_TRUE(head);
  // An empty map differs from a map of empty lists: the first case above has two files with no
  // diagnostics between them and is written, while this call must decline.
  auto written = files.SaveAuxiliaryAfter(*head, {});
  ASSERT_TRUE(written);
  EXPECT_FALSE(*written);
  EXPECT_EQ(bytes(), before);
  head = files.WriteAuxiliaryHead(std::nullopt, graph_, todos_);
  ASSERT_TRUE(head);
  ASSERT_FALSE(files.SaveSnapshot(symbols_, edges_, graph_, todos_, {}));
  // One diagnostic is passed here, so the decline can be due only to the changed generation and
  // not to an empty map.
  written = files.SaveAuxiliaryAfter(*head, {{"/p/a.php", list(1)}});
  ASSERT_TRUE(written);
  EXPECT_FALSE(*written);
  // Saving the snapshot had already removed the auxiliary file, so the declined save must leave
  // none, rather than the earlier bytes.
  EXPECT_FALSE(fs::exists(files.AuxiliaryPath()));
  // No temporary file is left behind.
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    ++entries;
  }
  // Shows that the loop above did look at files; over an empty directory it would pass without
  // checking anything.
  EXPECT_GT(entries, 0u);
}

TEST_F(CacheFilesTest, SnapshotGoesOnFromEarlyPartsThatHoldTheSameOnly) {
  CacheFiles files(dir_.string());
  auto bar = std::make_shared<symbols::Symbol>();
  bar->name = "Bar";
  // Begins with the very same Symbol pointer as symbols_, so one list is a true prefix of the
  // other.
  const SymbolList more{symbols_[0], bar};
  // Equal, but other Symbols: the index replaced them after the head began.
  const SymbolList copied{std::make_shared<symbols::Symbol>(*symbols_[0])};
  const TodoMap newer{{"/p/a.php", {Todo("newer")}}};
  auto names = [](const SymbolList& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s->name);
    return out;
  };
  struct Case {
    SymbolList early;
    SymbolList saved;
    std::optional<TodoMap> early_todos;  // none: no tail
    TodoMap saved_todos;
  } cases[] = {
      {symbols_, symbols_, std::nullopt, todos_}, {symbols_, more, std::nullopt, todos_},
      {more, symbols_, std::nullopt, todos_},     {copied, symbols_, std::nullopt, todos_},
      {symbols_, symbols_, todos_, todos_},       {symbols_, symbols_, todos_, newer},
      {more, symbols_, todos_, todos_},
  };
  for (const Case& c : cases) {
    EarlySnapshot early(c.early);
    // The lists hold shared pointers, so == compares identity. The case with copied on one side
    // must give false although its symbol has the same contents, and a list that is merely longer
    // or shorter does not match either.
    EXPECT_EQ(early.Holds(c.saved), c.early == c.saved);
    if (c.early_todos) {
      // The callback refers to c and graph_, both of which outlive early, so it may run at any
      // time up to the save or the end of early.
      early.StartTail([&] {
        EarlySnapshot::Tail tail;
        tail.deps = IncludeRecordSet::Of(graph_);
        tail.todos = *c.early_todos;
        return tail;
      });
    }
    // Whatever the early parts held, the file must contain what this call was given. In the sixth
    // case the early tail has the marker "snapshot" and the save has "newer"; the load must return
    // "newer".
    ASSERT_FALSE(files.SaveIndexSnapshot(c.saved, {}, nullptr, std::nullopt, graph_, c.saved_todos,
                                         {}, &early));
    auto loaded = CacheFiles(dir_.string()).LoadSnapshot();
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ(names((*loaded)->symbols), names(c.saved));
    EXPECT_EQ((*loaded)->todos, c.saved_todos);
    EXPECT_EQ((*loaded)->deps.count("/p/a.php"), 1u);
  }
  // Early parts serve one save; the next encodes the whole snapshot.
  EarlySnapshot early(more);
  ASSERT_FALSE(
      files.SaveIndexSnapshot(more, {}, nullptr, std::nullopt, graph_, todos_, {}, &early));
  ::testing::internal::CaptureStderr();
  ASSERT_FALSE(files.SaveIndexSnapshot(more, {}, nullptr, std::nullopt, graph_, {}, {}, &early));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "typecache: the early snapshot was taken already; encoding the whole snapshot\n");
  auto loaded = CacheFiles(dir_.string()).LoadSnapshot();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(names((*loaded)->symbols), names(more));
  EXPECT_TRUE((*loaded)->todos.empty());
}

TEST_F(CacheFilesTest, AuxiliaryOfAnotherGenerationIsDropped) {
  CacheFiles files(dir_.string());
  ASSERT_FALSE(files.SaveSnapshot(symbols_, edges_, graph_, todos_, {}));
  TodoMap newer{{"/p/a.php", {Todo("aux")}}};
  ASSERT_FALSE(files.SaveAuxiliary(graph_, newer, {}));
  // As if removing the auxiliary file had failed after a later snapshot.
  const std::string kept = files.AuxiliaryPath() + ".kept";
  // The next snapshot save deletes the auxiliary file, so it is moved out of the way first and put
  // back afterwards, which leaves a file of the earlier generation beside the newer snapshot.
  fs::rename(files.AuxiliaryPath(), kept);
  ASSERT_FALSE(files.SaveSnapshot(symbols_, edges_, graph_, todos_, {}));
  fs::rename(kept, files.AuxiliaryPath());
  auto loaded = CacheFiles(dir_.string()).LoadSnapshot();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->todos.at("/p/a.php")[0].message, "snapshot");
  // The load does more than ignore the outdated file: it deletes it, so later loads do not meet it
  // again.
  EXPECT_FALSE(fs::exists(files.AuxiliaryPath()));
}

TEST_F(CacheFilesTest, TruncatedAuxiliaryIsDeleted) {
  CacheFiles files(dir_.string());
  ScopeTreeMap own{{"/p/a.php", std::make_shared<symbols::ScopeTree>("/p/a.php")}};
  ASSERT_FALSE(files.SaveSnapshot(symbols_, edges_, nullptr, &own, graph_, todos_, {}));
  ScopeTreeMap newer{{"/p/b.php", nullptr}};
  // Each part differs from the snapshot's: an empty include graph, a tree for another path and
  // another marker. If the load applied even one part before it noticed the damage, a check below
  // would fail.
  ASSERT_FALSE(
      files.SaveAuxiliary(&newer, includes::IncludeGraph{}, {{"/p/a.php", {Todo("aux")}}}, {}));
  fs::resize_file(files.AuxiliaryPath(), fs::file_size(files.AuxiliaryPath()) / 2);
  auto loaded = files.LoadSnapshot();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->todos.at("/p/a.php")[0].message, "snapshot");
  EXPECT_EQ((*loaded)->deps.count("/p/a.php"), 1u);
  EXPECT_EQ((*loaded)->scopes.count("/p/a.php"), 1u);
  EXPECT_EQ((*loaded)->scopes.count("/p/b.php"), 0u);
  EXPECT_FALSE(fs::exists(files.AuxiliaryPath()));
}

TEST_F(CacheFilesTest, NilEdgeDeletesTheCache) {
  CacheFiles files(dir_.string());
  CacheSnapshot bad;
  bad.symbols = symbols_;
  auto& list = bad.edges["/p/b.php"];
  // The missing edge is at index 3 of five, with good edges on both sides, and the message
  // expected below counts from zero as well: /p/b.php[3].
  for (int i = 0; i < 5; ++i)
    list.push_back(i == 3 ? nullptr : std::make_shared<symbols::RefEdge>());
  // Hooks never see edges with a nil among them: the load fails as without.
  size_t handed = 0;
  SnapshotLoadHooks hooks;
  hooks.edges = [&](LoadedEdgeMap) { ++handed; };
  // Mode 0 is the plain load, 1 the load for the index and 2 the same with hooks. Each load
  // deletes the three files, so each round writes them anew.
  for (int mode : {0, 1, 2}) {
    ASSERT_FALSE(files.SaveManifest(CacheManifest{}));
    ASSERT_FALSE(WriteCacheFile(files.SnapshotPath(), bad, 2));
    // This content is no valid auxiliary file, and need not be. It has to vanish with the others,
    // and the exact match on the error output shows that the load says nothing about it
    // separately.
    Write(files.AuxiliaryPath(), "x");
    ::testing::internal::CaptureStderr();
    auto loaded = mode == 0   ? files.LoadSnapshot()
                  : mode == 1 ? files.LoadSnapshotForIndex()
                              : files.LoadSnapshotForIndex(std::nullopt, &hooks);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Corruption is not an error to the caller: the result is good and the optional inside is
    // empty, which stands for having no cache.
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(*loaded);
    EXPECT_EQ(handed, 0u);
    EXPECT_EQ(err, "typecache: project cache corrupt (nil edge at /p/b.php[3]), deleting " +
                       files.SnapshotPath() + " for rebuild\n");
    for (const std::string& p :
         {files.SnapshotPath(), files.ManifestPath(), files.AuxiliaryPath()}) {
      EXPECT_FALSE(fs::exists(p)) << p;
    }
  }
}

TEST_F(CacheFilesTest, HooksTakeTheSymbolsAndEdgesTheLoadWouldGive) {
  CacheFiles files(dir_.string());
  EdgeMap edges;
  // The first and third targets are equal, so the prepared form has to name two targets for three
  // edges.
  for (const char* target : {"\\A\\Foo", "\\A\\Bar", "\\A\\Foo"}) {
    auto e = std::make_shared<symbols::RefEdge>();
    e->target_fqcn = target;
    e->file = "/p/b.php";
    e->pos = base::Position{1, 2, 3, 4};
    edges["/p/b.php"].push_back(e);
  }
  // Files the same RefEdge object under a second path, while its own file field still says
  // /p/b.php.
  edges["/p/c.php"].push_back(edges["/p/b.php"][1]);
  ASSERT_FALSE(files.SaveSnapshot(symbols_, edges, graph_, todos_, {}));
  auto plain = files.LoadSnapshotForIndex();
  ASSERT_TRUE(plain && *plain);

  std::vector<SymbolList> symbol_parts;
  std::vector<symbols::PreparedEdges> edge_parts;
  SnapshotLoadHooks hooks;
  hooks.symbols = [&](SymbolList list) { symbol_parts.push_back(std::move(list)); };
  // Brings the raw edges handed to the hook into the prepared form that the load without hooks
  // returns, so the two can be compared field by field.
  hooks.edges = [&](LoadedEdgeMap map) { edge_parts.push_back(PreparedEdgesOf(std::move(map))); };
  auto hooked = files.LoadSnapshotForIndex(std::nullopt, &hooks);
  ASSERT_TRUE(hooked && *hooked);
  ASSERT_EQ(symbol_parts.size(), 1u);
  ASSERT_EQ(edge_parts.size(), 1u);
  // What a hook has taken is not in the returned snapshot as well; the parts without a hook still
  // are.
  EXPECT_TRUE((*hooked)->symbols.empty());
  EXPECT_TRUE((*hooked)->prepared_edges.files.empty());
  EXPECT_EQ((*hooked)->todos.size(), (*plain)->todos.size());
  EXPECT_EQ((*hooked)->deps.size(), (*plain)->deps.size());

  ASSERT_EQ(symbol_parts[0].size(), (*plain)->symbols.size());
  for (size_t i = 0; i < symbol_parts[0].size(); ++i) {
    EXPECT_EQ(symbol_parts[0][i]->name, (*plain)->symbols[i]->name);
  }
  const auto& want = (*plain)->prepared_edges.files;
  const auto& got = edge_parts[0].files;
  ASSERT_EQ(got.size(), want.size());
  for (size_t f = 0; f < want.size(); ++f) {
    EXPECT_EQ(got[f].path, want[f].path);
    EXPECT_EQ(got[f].targets, want[f].targets);
    ASSERT_EQ(got[f].edges.size(), want[f].edges.size());
    for (size_t i = 0; i < want[f].edges.size(); ++i) {
      EXPECT_EQ(got[f].edges[i].target, want[f].edges[i].target);
      EXPECT_EQ(got[f].edges[i].kind, want[f].edges[i].kind);
      EXPECT_EQ(got[f].edges[i].pos, want[f].edges[i].pos);
    }
  }
}

// A loaded list files each element when the next is asked for or the list
// is taken, numbering the targets in the order the edges first name them,
// through a move and with another list read on the thread in between.
TEST(LoadedEdgeListTest, NumbersTargetsAsReadAndRemembersTheFirstAbsentElement) {
  const std::string_view foo = types::InternBytes("A\\Foo");
  const std::string_view bar = types::InternBytes("A\\Bar");
  const std::string_view baz = types::InternBytes("A\\Baz");
  const base::Position p1{1, 2, 3, 4};
  const base::Position p2{5, 6, 7, 8};
  // Fills the element that emplace_back returns. The reference is used only before the next
  // emplace_back, because that call files the element; one left unfilled counts as absent.
  const auto add = [](LoadedEdgeList& list, std::string_view target,
                      std::optional<base::Position> pos) {
    std::optional<LoadedEdge>& e = list.emplace_back();
    e.emplace();
    e->target_fqcn = target;
    e->kind = symbols::RefKind::kFunctionCall;
    e->pos = pos;
  };
  LoadedEdgeList list;
  list.reserve(8);
  add(list, foo, p1);
  add(list, bar, std::nullopt);
  list.emplace_back();  // absent
  add(list, "", p1);    // no target: left out
  // The move happens while the last element has not been filed yet, so the new list must take over
  // that pending element along with the numbering so far.
  LoadedEdgeList moved = std::move(list);
  EXPECT_TRUE(list.empty());
  LoadedEdgeList other;
  add(other, baz, p2);
  add(other, bar, p2);
  add(moved, foo, p2);
  add(moved, baz, std::nullopt);
  // The size counts what was read, not what is kept: foo, bar, the absent one, the one without a
  // target, foo and baz make six, with the absent one at index 2.
  EXPECT_EQ(moved.size(), 6u);
  EXPECT_EQ(moved.FirstAbsent(), 2u);
  // Copied before the loop because TakeInto empties the list it is called on. The copy must give
  // the same result by itself.
  LoadedEdgeList copy = moved;

  for (LoadedEdgeList* taken : {&moved, &copy}) {
    std::vector<LoadedEdgeList::Target> targets;
    std::vector<symbols::PackedEdge> edges;
    taken->TakeInto(targets, edges);
    EXPECT_TRUE(taken->empty());
    EXPECT_EQ(targets, (std::vector<LoadedEdgeList::Target>{{foo, ""}, {bar, ""}, {baz, ""}}));
    // Six elements less the absent one and the one without a target leave four. Their targets foo,
    // bar, foo, baz become 0, 1, 0, 2, as foo keeps its first number.
    ASSERT_EQ(edges.size(), 4u);
    const uint32_t want_targets[] = {0, 1, 0, 2};
    const bool want_pos[] = {true, false, true, false};
    for (size_t i = 0; i < edges.size(); ++i) {
      EXPECT_EQ(edges[i].target, want_targets[i]) << i;
      EXPECT_EQ(edges[i].has_pos, want_pos[i]) << i;
      EXPECT_EQ(edges[i].kind, symbols::RefKind::kFunctionCall);
    }
    EXPECT_EQ(edges[0].pos, p1);
    EXPECT_EQ(edges[2].pos, p2);
  }
  // The other list's own numbering, and an absent last element.
  add(other, baz, p1);
  other.emplace_back();
  // Three filled elements precede the absent one, which is the last and has had no later
  // emplace_back to file it; FirstAbsent must still see it.
  EXPECT_EQ(other.FirstAbsent(), 3u);
  std::vector<LoadedEdgeList::Target> targets;
  std::vector<symbols::PackedEdge> edges;
  other.TakeInto(targets, edges);
  EXPECT_EQ(targets, (std::vector<LoadedEdgeList::Target>{{baz, ""}, {bar, ""}}));
  ASSERT_EQ(edges.size(), 3u);
  // Here baz came first and is number 0, although the other list gave it 2. The numbers mean
  // something only together with the targets of their own list.
  EXPECT_EQ(edges[2].target, 0u);
}

TEST_F(CacheFilesTest, HookedScopeTreesYieldToTheAuxiliaryFiles) {
  CacheFiles files(dir_.string());
  ScopeTreeMap scopes{{"/p/a.php", std::make_shared<symbols::ScopeTree>("/p/a.php")}};
  ScopeTreeMap newer{{"/p/b.php", std::make_shared<symbols::ScopeTree>("/p/b.php")}};
  struct Case {
    const char* name;
    const ScopeTreeMap* aux;  // the auxiliary file's trees
    bool with_aux;
    std::vector<std::string> left;  // the paths the loaded snapshot holds
  };
  for (const Case& c : {Case{"no auxiliary file", nullptr, false, {}},
                        Case{"auxiliary trees", &newer, true, {"/p/b.php"}},
                        Case{"auxiliary file without trees", nullptr, true, {}}}) {
    SCOPED_TRACE(c.name);
    // This save also deletes an auxiliary file left by the case before, so the first and later
    // cases do not depend on their order.
    ASSERT_FALSE(files.SaveSnapshot(symbols_, edges_, nullptr, &scopes, graph_, todos_, {}));
    if (c.with_aux) ASSERT_FALSE(files.SaveAuxiliary(c.aux, graph_, {}, {}));
    std::vector<std::string> hooked;
    bool replaced = false;
    SnapshotLoadHooks hooks;
    // The hook receives the snapshot's trees in each case, even when the auxiliary file is about
    // to replace them. A receiver must therefore drop them once auxiliary_applied is called.
    hooks.scopes = [&](ScopeTreeMap trees) {
      for (const auto& [path, tree] : trees) hooked.push_back(path);
    };
    hooks.auxiliary_applied = [&] { replaced = true; };
    auto loaded = files.LoadSnapshotForIndex(std::nullopt, &hooks);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ(hooked, std::vector<std::string>{"/p/a.php"});
    EXPECT_EQ(replaced, c.with_aux);
    std::vector<std::string> left;
    for (const auto& [path, tree] : (*loaded)->scopes) left.push_back(path);
    // Trees from the auxiliary file do not pass through the hook; they stay in the returned
    // snapshot. An auxiliary file without trees leaves nothing there, but still counts as a
    // replacement.
    EXPECT_EQ(left, c.left);
  }
}

TEST_F(CacheFilesTest, UndecodableSnapshotDeletesTheCache) {
  CacheFiles files(dir_.string());
  // The manifest must exist beforehand, or its absence at the end would prove nothing.
  ASSERT_FALSE(files.SaveManifest(CacheManifest{}));
  Write(files.SnapshotPath(), "garbage");
  auto loaded = files.LoadSnapshot();
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(*loaded);
  EXPECT_FALSE(fs::exists(files.SnapshotPath()));
  EXPECT_FALSE(fs::exists(files.ManifestPath()));
}

// A FIFO (or any file that is not regular) in place of a cache file never
// holds the load: the snapshot and the auxiliary file are damaged and go, the
// manifest is an error, and a rebuild follows.
TEST_F(CacheFilesTest, CacheFilesThatAreNotRegularDoNotBlockTheLoad) {
  CacheFiles files(dir_.string());
  // Opening a FIFO for reading normally waits until a writer opens it. None ever does here, so a
  // load that simply opened the path would hang the test.
  ASSERT_EQ(::mkfifo(files.ManifestPath().c_str(), 0600), 0);
  auto manifest = files.LoadManifest();
  // Unlike malformed text, which loads as version 0, a manifest that is not a regular file is
  // reported as an error.
  ASSERT_FALSE(manifest);
  EXPECT_NE(manifest.error().message.find("not a regular file"), std::string::npos)
      << manifest.error().message;
  fs::remove(files.ManifestPath());

  ASSERT_EQ(::mkfifo(files.SnapshotPath().c_str(), 0600), 0);
  ::testing::internal::CaptureStderr();
  auto none = files.LoadSnapshot();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_FALSE(*none);
  EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(files.SnapshotPath())));

  ASSERT_FALSE(files.SaveSnapshot(symbols_, edges_, graph_, todos_, {}));
  ASSERT_EQ(::mkfifo(files.AuxiliaryPath().c_str(), 0600), 0);
  ::testing::internal::CaptureStderr();
  auto loaded = files.LoadSnapshot();
  const std::string aux_err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(loaded && *loaded);
  // Only the auxiliary file is lost: the snapshot beside it is still loaded.
  EXPECT_EQ((*loaded)->symbols.size(), 1u);
  EXPECT_NE(aux_err.find("auxiliary cache unusable"), std::string::npos) << aux_err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(files.AuxiliaryPath())));
}

// A save killed mid-write leaves its temporary; the next load removes those
// older than a minute (a younger one may be another process's save).
TEST_F(CacheFilesTest, LoadRemovesTemporariesOfKilledSaves) {
  CacheFiles files(dir_.string());
  const fs::path old_temp = dir_ / ".snapshot.bin.tmp-Ab12Cd";
  const fs::path young_temp = dir_ / ".manifest.json.tmp-Ef34Gh";
  // Lacks the leading dot of the other two. It is made just as old as old_temp, so its survival
  // shows that the name decides and not age alone.
  const fs::path other = dir_ / "snapshot.bin.tmp-Ij56Kl";
  for (const fs::path& p : {old_temp, young_temp, other}) Write(p.string(), "partial");
  const auto two_minutes_ago = fs::file_time_type::clock::now() - std::chrono::minutes(2);
  // Set after the files are written, since writing would bring the time up to date again.
  fs::last_write_time(old_temp, two_minutes_ago);
  fs::last_write_time(other, two_minutes_ago);
  // There is no snapshot to load, and the old temporary must be removed all the same.
  auto none = files.LoadSnapshot();
  ASSERT_TRUE(none);
  EXPECT_FALSE(fs::exists(old_temp));
  EXPECT_TRUE(fs::exists(young_temp));
  EXPECT_TRUE(fs::exists(other));  // not a temporary's name
}

}  // namespace
}  // namespace phpq::typecache
