#include "typecache/cache_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/sched/task_group.h"
#include "binser/ahead_file.h"
#include "binser/atomic_file.h"
#include "binser/sources.h"
#include "binser/stream.h"
#include "binser/version_stamp.h"
#include "typecache/cache_codecs.h"
#include "typecache/stale_caches.h"
#include "typecache/stored_records.h"

namespace phpq::typecache {
namespace {

namespace fs = std::filesystem;

void Line(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// A failure other than "does not exist".
Status Remove(const std::string& path) {
  std::error_code ec;
  if (!fs::remove(path, ec) && ec && ec != std::errc::no_such_file_or_directory) {
    return base::Error("remove " + path + ": " + ec.message(), base::ErrorKind::kIo);
  }
  return std::nullopt;
}

// Opens a cache file for reading without waiting on what is no regular file
// (a FIFO in its place would hold the load forever): kNotFound when it is
// missing, kInvalidInput when it is not a regular file.
base::Result<std::unique_ptr<binser::FileSource>> OpenCacheFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    return base::Fail("open " + path + ": " + std::strerror(err),
                      err == ENOENT ? base::ErrorKind::kNotFound : base::ErrorKind::kIo);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return base::Fail("open " + path + ": " + std::strerror(err), base::ErrorKind::kIo);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return base::Fail("open " + path + ": not a regular file", base::ErrorKind::kInvalidInput);
  }
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<binser::FileSource>(fd, static_cast<uint64_t>(st.st_size));
}

// A temporary younger than this may be a save under way in another process.
constexpr std::chrono::minutes kTemporaryAge{1};

using WriteFn =
    std::function<Status(binser::ByteSink&, const std::shared_ptr<binser::FrameSpool>&)>;

// Writes the stream `write` gives into the file at `path`, atomically.
// What `trailer` then gives, when not empty, goes after the stream
// (WriteStreamTrailer). With `spooled`, `write` is given a spool beside the
// file for the frames of a compressed body (none when the directory takes
// none), so that they need not stay in memory until the end. With `ahead`,
// the file is the one written ahead, and its bytes are passed over where
// they are the stream's.
Status WriteFileWith(const std::string& path, const WriteFn& write, bool spooled,
                     const std::function<std::vector<uint8_t>()>& trailer = nullptr,
                     std::optional<binser::WrittenAhead> ahead = std::nullopt) {
  RegisterCacheCodecs();
  std::unique_ptr<binser::AtomicFile> file;
  std::optional<binser::AheadCheckingSink> checking;
  if (ahead && ahead->file) {
    file = std::move(ahead->file);
    checking.emplace(*file, std::move(ahead->pieces));
  } else {
    auto created = binser::CreateAtomicFile(path);
    if (!created) return base::Wrap(std::move(created.error()), "writing cache file " + path);
    file = std::move(*created);
  }
  binser::ByteSink& sink = checking ? static_cast<binser::ByteSink&>(*checking) : *file;
  const std::shared_ptr<binser::FrameSpool> spool =
      spooled ? binser::FrameSpool::In(fs::path(path).parent_path().string()) : nullptr;
  Status failed = write(sink, spool);
  if (!failed && trailer) {
    if (const std::vector<uint8_t> bytes = trailer(); !bytes.empty()) {
      failed = binser::WriteStreamTrailer(sink, bytes);
    }
  }
  if (!failed && checking) failed = checking->Finish();
  if (failed) {
    (void)file->Abort();
    return base::Wrap(std::move(*failed), "encoding cache file " + path);
  }
  if (Status failed = file->Close()) {
    return base::Wrap(std::move(*failed), "writing cache file " + path);
  }
  return std::nullopt;
}

// The start of a snapshot's file, written while its type graphs are still
// being encoded: the header and the schema table the stream ends with
// (`end_schemas`), the symbols' frames, then the edge map's head and its
// entries' frames, as the save writes them when it splices those parts in.
// None when the file cannot be made or written.
std::optional<binser::WrittenAhead> WriteSnapshotStart(const std::string& path,
                                                       const binser::StreamPart& head,
                                                       const binser::SchemaState& end_schemas,
                                                       const binser::StreamPart& edges,
                                                       uint32_t edge_files) {
  auto file = binser::CreateAtomicFile(path);
  if (!file) return std::nullopt;
  binser::WrittenAhead ahead{std::move(*file), {}};
  binser::NotingSink sink(ahead);
  // The header and the table, as a stream whose body ends with those
  // schemas writes them.
  binser::MemorySink start;
  Status failed = binser::WriteStreamWith(start, kSnapshotLevel, /*strict=*/true,
                                          [&end_schemas](binser::Writer& w) -> Status {
                                            w.InstallSchemas(end_schemas);
                                            return std::nullopt;
                                          });
  if (!failed) {
    if (auto written = sink.Write(start.bytes()); !written) failed = std::move(written.error());
  }
  if (!failed) failed = binser::WriteFrames(sink, head.frames);
  if (!failed) {
    // The map's head is a frame of its own before the entries'.
    auto map_head = binser::EncodeStreamPart(
        kSnapshotLevel, /*strict=*/true, {},
        [edge_files](binser::Writer& w) -> Status {
          w.WriteByte(binser::kTagMap);
          w.WriteU32(edge_files);
          return std::nullopt;
        },
        1);
    failed = map_head ? binser::WriteFrames(sink, map_head->frames)
                      : Status(std::move(map_head.error()));
  }
  if (!failed) failed = binser::WriteFrames(sink, edges.frames);
  if (failed) {
    (void)ahead.file->Abort();
    return std::nullopt;
  }
  return ahead;
}

constexpr size_t kTypesField = kSnapshotHeadEnd + 1;
static_assert(binser::BindingOf<StoredSnapshotOfIndex>::kFields[kTypesField].member == "types");

// After WriteSnapshotStart, the type graphs' head, for `count` graphs
// spliced in, and the frames of their first part, which go on from the
// schemas `after_edges`; false, with the file given up, when they cannot
// be written.
bool WriteGraphsStart(binser::WrittenAhead& ahead, const binser::SchemaState& after_edges,
                      uint32_t count, const binser::FrameList& frames) {
  // The field's bytes before the graphs' frames, as the save's writer
  // gives them, in a frame of their own.
  binser::MemorySink head;
  {
    binser::Writer w(&head, /*strict=*/true);
    w.InstallSchemas(after_edges);
    StoredSnapshotOfIndex sample;
    sample.types.encoded =
        std::make_shared<EncodedTypeGraphs>(EncodedTypeGraphs{count, {}, {}, {}});
    if (w.EncodeRecordFields<kTypesField, kTypesField + 1>(sample) || w.Flush()) {
      (void)ahead.file->Abort();
      return false;
    }
  }
  binser::NotingSink sink(ahead);
  auto framed = binser::EncodeStreamPart(
      kSnapshotLevel, /*strict=*/true, {},
      [&head](binser::Writer& w) -> Status {
        w.WriteBytes(head.bytes());
        return std::nullopt;
      },
      1);
  Status failed =
      framed ? binser::WriteFrames(sink, framed->frames) : Status(std::move(framed.error()));
  if (!failed) failed = binser::WriteFrames(sink, frames);
  if (failed) (void)ahead.file->Abort();
  return !failed;
}

template <class T>
Status WriteStoredFile(const std::string& path, const T& value, unsigned level) {
  return WriteFileWith(
      path,
      [&](binser::ByteSink& sink, const std::shared_ptr<binser::FrameSpool>& spool) {
        return binser::WriteStreamWith(
            sink, level, /*strict=*/true, [&value](binser::Writer& w) { return w.Encode(value); },
            spool);
      },
      /*spooled=*/level != 0);
}

}  // namespace

template <class T>
Status WriteCacheFile(const std::string& path, const T& value, unsigned level) {
  if constexpr (std::is_same_v<T, CacheSnapshot> || std::is_same_v<T, CacheAuxiliary>) {
    return WriteStoredFile(path, StoredFormOf(value), level);
  } else {
    return WriteStoredFile(path, value, level);
  }
}

template Status WriteCacheFile(const std::string&, const CacheSnapshot&, unsigned);
template Status WriteCacheFile(const std::string&, const CacheAuxiliary&, unsigned);
template Status WriteCacheFile(const std::string&, const StoredSnapshot&, unsigned);
template Status WriteCacheFile(const std::string&, const StoredAuxiliary&, unsigned);

std::string CacheFiles::ManifestPath() const { return (fs::path(dir_) / kManifestFile).string(); }
std::string CacheFiles::SnapshotPath() const { return (fs::path(dir_) / kSnapshotFile).string(); }
std::string CacheFiles::AuxiliaryPath() const { return (fs::path(dir_) / kAuxiliaryFile).string(); }

Status CacheFiles::SaveManifest(const CacheManifest& manifest) const {
  return SaveManifestText(ManifestText(manifest));
}

std::string CacheFiles::ManifestText(const CacheManifest& manifest) const {
  CacheManifest out;
  out.schema_version = kSchemaVersion;
  out.generator_version = binser::VersionStamp();
  out.php_level = manifest.php_level;
  out.updated_at = manifest.updated_at;
  out.files = manifest.files;
  out.dirs = manifest.dirs;
  return ManifestJson(out);
}

Status CacheFiles::SaveManifestText(std::string_view text) const {
  return binser::WriteFileAtomic(ManifestPath(),
                                 {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

base::Result<CacheManifest> CacheFiles::LoadManifest() const {
  const std::string path = ManifestPath();
  CacheManifest empty;
  empty.files.emplace();
  std::error_code ec;
  if (!fs::exists(path, ec) && !ec) return empty;
  std::string text;
  auto source = OpenCacheFile(path);
  if (!source) {
    if (source.error().IsNotFound()) return empty;
    return base::Fail(
        "reading cache manifest " + path + ": cannot read (" + source.error().message + ")",
        base::ErrorKind::kIo);
  }
  text.resize((*source)->Remaining());
  size_t got = 0;
  while (got < text.size()) {
    auto n = (*source)->Read(
        std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()) + got, text.size() - got));
    if (!n) {
      return base::Fail(
          "reading cache manifest " + path + ": cannot read (" + n.error().message + ")",
          base::ErrorKind::kIo);
    }
    if (*n == 0) break;
    got += *n;
  }
  text.resize(got);
  std::optional<CacheManifest> read = ParseManifestJson(text);
  if (!read) return empty;
  if (read->schema_version != kSchemaVersion) {
    empty.schema_version = read->schema_version;
    return empty;
  }
  return *read;
}

template <class Stored, class Edges>
Status CacheFiles::SaveSnapshotAs(SymbolList symbols, Edges edges, const CacheStore* types,
                                  std::optional<ScopeTreeMap> scopes,
                                  const includes::IncludeGraph& deps, TodoMap todos,
                                  DiagnosticMap diagnostics) const {
  binser::SharedTextTable shared_texts = SharedTextsOf(symbols);
  Stored snapshot{NewSnapshotGeneration(),
                  std::move(symbols),
                  std::move(edges),
                  TypeGraphSet::Of(types),
                  ScopeTreeSet{std::move(scopes)},
                  IncludeRecordSet::Of(deps),
                  std::move(todos),
                  std::move(diagnostics),
                  std::move(shared_texts)};
  if (Status failed = WriteStoredFile(SnapshotPath(), snapshot, kSnapshotLevel)) return failed;
  SnapshotWritten(snapshot.generation);
  return std::nullopt;
}

void CacheFiles::SnapshotWritten(uint64_t generation) const {
  generation_->store(generation);
  (void)Remove(AuxiliaryPath());
}

Status CacheFiles::SaveSnapshot(const SymbolList& symbols, const EdgeMap& edges,
                                const CacheStore* types, const ScopeTreeMap* scopes,
                                const includes::IncludeGraph& deps, const TodoMap& todos,
                                const DiagnosticMap& diagnostics) const {
  return SaveSnapshotAs<StoredSnapshot, const EdgeMap&>(
      symbols, edges, types, scopes ? std::optional(*scopes) : std::nullopt, deps, todos,
      diagnostics);
}

Status CacheFiles::SaveIndexSnapshot(SymbolList symbols, InternedEdgeMap edges,
                                     const CacheStore* types, std::optional<ScopeTreeMap> scopes,
                                     const includes::IncludeGraph& deps, TodoMap todos,
                                     DiagnosticMap diagnostics, EarlySnapshot* early) const {
  return SaveIndexSnapshotWith(
      std::move(symbols), std::move(edges), types,
      [&] {
        return EarlySnapshot::Tail{std::move(scopes), IncludeRecordSet::Of(deps), std::move(todos),
                                   std::move(diagnostics)};
      },
      early);
}

Status CacheFiles::SaveIndexSnapshotWith(SymbolList symbols, InternedEdgeMap edges,
                                         const CacheStore* types,
                                         const std::function<EarlySnapshot::Tail()>& gather_tail,
                                         EarlySnapshot* early,
                                         const std::function<void()>& graphs_ahead) const {
  return SaveIndexSnapshotFrom(
      std::move(symbols), std::nullopt, [&edges] { return std::move(edges); }, types, gather_tail,
      early, graphs_ahead);
}

Status CacheFiles::SaveIndexSnapshotWith(SymbolList symbols, uint64_t edge_generation,
                                         const std::function<InternedEdgeMap()>& copy_edges,
                                         const CacheStore* types,
                                         const std::function<EarlySnapshot::Tail()>& gather_tail,
                                         EarlySnapshot* early,
                                         const std::function<void()>& graphs_ahead) const {
  return SaveIndexSnapshotFrom(std::move(symbols), edge_generation, copy_edges, types, gather_tail,
                               early, graphs_ahead);
}

Status CacheFiles::SaveIndexSnapshotFrom(SymbolList symbols,
                                         std::optional<uint64_t> edge_generation,
                                         const std::function<InternedEdgeMap()>& copy_edges,
                                         const CacheStore* types,
                                         const std::function<EarlySnapshot::Tail()>& gather_tail,
                                         EarlySnapshot* early,
                                         const std::function<void()>& graphs_ahead) const {
  // The later fields are gathered beside all before their turn.
  EarlySnapshot::Tail gathered;
  base::TaskGroup gather;
  gather.Run([&] { gathered = gather_tail(); });
  // The edges encoded ahead are written when the index's are those; else
  // its own are copied, while the early parts are taken.
  std::optional<EarlySnapshot::EdgePart> edges_ahead;
  if (early != nullptr && edge_generation) edges_ahead = early->TakeEdges(*edge_generation);
  InternedEdgeMap edges;
  base::TaskGroup edge_copy;
  if (!edges_ahead) edge_copy.Run([&] { edges = copy_edges(); });
  std::optional<EarlySnapshot::Parts> parts;
  if (early != nullptr && early->Holds(symbols)) {
    if (auto taken = early->Take(); !taken) {
      Line("typecache: " + taken.error().message + "; encoding the whole snapshot");
    } else if (!taken->head) {
      Line("typecache: " + taken->head.error().message + "; encoding the whole snapshot");
    } else {
      parts = std::move(*taken);
    }
  }
  if (!parts) {
    gather.Wait();
    if (!edges_ahead) {
      edge_copy.Wait();
    } else {
      // Copied as the index holds them: the same edges.
      edges = copy_edges();
    }
    binser::SharedTextTable shared_texts = SharedTextsOf(symbols);
    const StoredSnapshotOfIndex snapshot{NewSnapshotGeneration(),
                                         std::move(symbols),
                                         std::move(edges),
                                         TypeGraphSet::Of(types),
                                         ScopeTreeSet{std::move(gathered.scopes)},
                                         std::move(gathered.deps),
                                         std::move(gathered.todos),
                                         std::move(gathered.diagnostics),
                                         std::move(shared_texts)};
    if (Status failed = WriteStoredFile(SnapshotPath(), snapshot, kSnapshotLevel)) return failed;
    SnapshotWritten(snapshot.generation);
    return std::nullopt;
  }
  const uint64_t generation = early->record_.generation;
  edge_copy.Wait();
  StoredSnapshotOfIndex rest{generation, {}, std::move(edges), {}, {}, {}, {}, {}, {}};
  const binser::SchemaState after_edges =
      edges_ahead ? edges_ahead->part.to
                  : SchemasAfterEdges(parts->head->to, EdgeSample(rest.edges), false);
  // While the type graphs' encoding ends, the file's start goes in place:
  // the stream ends with the schemas the tail went on from when every part
  // encoded ahead is spliced in, as after a cold pass. Where the write
  // comes to other bytes, it writes over what was written ahead.
  std::optional<binser::WrittenAhead> ahead;
  if (edges_ahead && parts->tail && *parts->tail) {
    ahead = WriteSnapshotStart(SnapshotPath(), *parts->head, (**parts->tail).to, edges_ahead->part,
                               edges_ahead->files);
    // Then the graphs' first part, once encoded: it ends before the rest.
    std::optional<std::pair<binser::FrameList, uint32_t>> passable;
    if (ahead) passable = early->PassableGraphs();
    if (passable &&
        !WriteGraphsStart(*ahead, edges_ahead->part.to, passable->second, passable->first)) {
      ahead.reset();
    }
  }
  // The type graphs encoded ahead are written when they are the store's and
  // the edges bring the schemas they went on from; else the store's.
  // The listing is written after the stream, once the write has placed
  // the entries.
  std::optional<GraphsApart> graphs_apart;
  std::shared_ptr<const EncodedTypeGraphs> graphs_written;
  if (std::optional<EarlySnapshot::GraphPart> graphs = early->TakeGraphs();
      graphs && types != nullptr && binser::SameSchemas(graphs->passable.from, after_edges) &&
      types->HoldsExactly(graphs->graphs)) {
    // The first part's entries are listed after the body (their keys were
    // written, so none is longer than a key may be).
    const size_t count = graphs->graphs.size();
    const size_t passable = graphs->passable_count;
    if (passable > 0) {
      GraphsApart apart{static_cast<uint32_t>(count),
                        {},
                        binser::ContentBytes(graphs->passable),
                        passable < count ? graphs->graphs[passable].path : std::string(),
                        std::nullopt};
      apart.paths.reserve(passable);
      for (size_t i = 0; i < passable; ++i) apart.paths.push_back(graphs->graphs[i].path);
      graphs_apart = std::move(apart);
    }
    rest.types.encoded = std::make_shared<EncodedTypeGraphs>(EncodedTypeGraphs{
        static_cast<uint32_t>(count), std::move(graphs->passable), std::move(graphs->part), {}});
    graphs_written = rest.types.encoded;
    graphs.reset();
    if (graphs_ahead) graphs_ahead();
  } else {
    rest.types = TypeGraphSet::Of(types);
  }
  std::optional<binser::StreamPart> tail;
  if (parts->tail && *parts->tail) tail = std::move(**parts->tail);
  // Once the later fields are compared, the early copies, the symbols and
  // (when the tail encoded ahead holds) the copies just gathered are freed
  // beside the rest of the write.
  base::TaskGroup release(base::Lane::kBackground);
  if (Status failed = WriteFileWith(
          SnapshotPath(),
          [&](binser::ByteSink& sink, const std::shared_ptr<binser::FrameSpool>& spool) {
            return binser::WriteStreamAfter(
                sink, std::move(*parts->head),
                [&](binser::Writer& w) {
                  if (edges_ahead) {
                    // The map's head, then its entries as encoded.
                    w.WriteByte(binser::kTagMap);
                    w.WriteU32(edges_ahead->files);
                    binser::StreamPart& part = edges_ahead->part;
                    if (!w.AppendFrames(part.from, std::move(part.to), part.frames)) {
                      return Status(
                          base::Error("typecache: the edges encoded ahead do not fit the stream"));
                    }
                  } else if (Status failed =
                                 w.EncodeRecordFields<kSnapshotHeadEnd, kTypesField>(rest)) {
                    return failed;
                  }
                  // The edge copy is freed beside the type graphs' encoding.
                  base::TaskGroup free_edges(base::Lane::kBackground);
                  free_edges.Run(
                      [edges = std::move(rest.edges)]() mutable { InternedEdgeMap().swap(edges); });
                  if (Status failed = w.EncodeRecordFields<kTypesField, kSnapshotTailBegin>(rest)) {
                    return failed;
                  }
                  gather.Wait();
                  rest.scopes = ScopeTreeSet{std::move(gathered.scopes)};
                  rest.deps = std::move(gathered.deps);
                  rest.todos = std::move(gathered.todos);
                  rest.diagnostics = std::move(gathered.diagnostics);
                  const bool appended =
                      tail && early->HoldsTail(rest) &&
                      w.AppendFrames(tail->from, std::move(tail->to), tail->frames);
                  EarlySnapshot::Tail spent;
                  if (appended) {
                    spent = EarlySnapshot::Tail{std::move(rest.scopes.trees), std::move(rest.deps),
                                                std::move(rest.todos), std::move(rest.diagnostics)};
                  }
                  release.Run([early, &symbols, spent = std::move(spent)]() mutable {
                    early->DropTail();
                    SymbolList().swap(symbols);
                    spent = {};
                  });
                  if (appended) return Status{};
                  return w.EncodeRecordTail<kSnapshotTailBegin>(rest);
                },
                spool);
          },
          /*spooled=*/true,
          [&]() -> std::vector<uint8_t> {
            if (!graphs_apart) return {};
            graphs_apart->at = graphs_written->passable_at;
            return GraphsApartBytes(*graphs_apart);
          },
          std::move(ahead))) {
    return failed;
  }
  SnapshotWritten(generation);
  return std::nullopt;
}

Status CacheFiles::SaveSnapshot(const SymbolList& symbols, const EdgeMap& edges,
                                const includes::IncludeGraph& deps, const TodoMap& todos,
                                const DiagnosticMap& diagnostics) const {
  return SaveSnapshot(symbols, edges, nullptr, nullptr, deps, todos, diagnostics);
}

Status CacheFiles::SaveAuxiliary(const ScopeTreeMap* scopes, const includes::IncludeGraph& deps,
                                 const TodoMap& todos, const DiagnosticMap& diagnostics) const {
  return SaveAuxiliaryTaking(scopes ? std::optional(*scopes) : std::nullopt, deps, todos,
                             diagnostics);
}

Status CacheFiles::SaveAuxiliaryTaking(std::optional<ScopeTreeMap> scopes,
                                       const includes::IncludeGraph& deps, TodoMap todos,
                                       DiagnosticMap diagnostics) const {
  StoredAuxiliary aux{generation_->load(), ScopeTreeSet{std::move(scopes)},
                      IncludeRecordSet::Of(deps), std::move(todos), std::move(diagnostics)};
  return WriteCacheFile(AuxiliaryPath(), aux, 0);
}

Status CacheFiles::SaveAuxiliaryShared(std::optional<ScopeTreeMap> scopes,
                                       const includes::IncludeGraph& deps, TodoMap todos,
                                       SharedDiagnosticMap diagnostics) const {
  StoredAuxiliaryOfStates aux{generation_->load(), ScopeTreeSet{std::move(scopes)},
                              IncludeRecordSet::Of(deps), std::move(todos), std::move(diagnostics)};
  return WriteStoredFile(AuxiliaryPath(), aux, 0);
}

namespace {

constexpr size_t kAuxiliaryDiagnosticsField = 4;
static_assert(binser::BindingOf<StoredAuxiliaryOfStates>::kFields[kAuxiliaryDiagnosticsField]
                  .member == "diagnostics");
static_assert(binser::BindingOf<StoredAuxiliaryOfStates>::kFieldCount ==
              kAuxiliaryDiagnosticsField + 1);

}  // namespace

base::Result<CacheFiles::AuxiliaryHead> CacheFiles::WriteAuxiliaryHead(
    std::optional<ScopeTreeMap> scopes, const includes::IncludeGraph& deps, TodoMap todos) const {
  RegisterCacheCodecs();
  const std::string path = AuxiliaryPath();
  AuxiliaryHead head;
  head.generation = generation_->load();
  const StoredAuxiliaryOfStates aux{head.generation,
                                    ScopeTreeSet{std::move(scopes)},
                                    IncludeRecordSet::Of(deps),
                                    std::move(todos),
                                    {}};
  auto created = binser::CreateAtomicFile(path);
  if (!created)
    return base::Fail(base::Wrap(std::move(created.error()), "writing cache file " + path));
  head.file = std::move(*created);
  Status failed = binser::WriteStreamWith(
      *head.file, 0, /*strict=*/true, [&aux, &head](binser::Writer& w) -> Status {
        if (Status failed = w.EncodeRecordHead<kAuxiliaryDiagnosticsField>(aux)) return failed;
        head.head_schemas = w.Schemas();
        // The types one stored diagnostic brings, which every file's list
        // names, empty or not.
        binser::MemorySink discarded;
        binser::Writer tail(&discarded, /*strict=*/true);
        tail.InstallSchemas(head.head_schemas);
        StoredAuxiliaryOfStates one;
        one.diagnostics.emplace("", std::make_shared<const std::vector<CachedDiagnostic>>());
        if (Status failed = tail.EncodeRecordTail<kAuxiliaryDiagnosticsField>(one)) return failed;
        head.end_schemas = tail.Schemas();
        // The table the stream's body ends with.
        w.InstallSchemas(head.end_schemas);
        return std::nullopt;
      });
  if (failed) {
    (void)head.file->Abort();
    return base::Fail(base::Wrap(std::move(*failed), "encoding cache file " + path));
  }
  return head;
}

base::Result<bool> CacheFiles::SaveAuxiliaryAfter(AuxiliaryHead& head,
                                                  SharedDiagnosticMap diagnostics) const {
  if (!head.file) return false;
  const std::string path = AuxiliaryPath();
  if (head.generation != generation_->load()) {
    (void)head.file->Abort();
    return false;
  }
  StoredAuxiliaryOfStates aux;
  aux.diagnostics = std::move(diagnostics);
  Status failed;
  {
    binser::Writer w(head.file.get(), /*strict=*/true);
    w.InstallSchemas(head.head_schemas);
    failed = w.EncodeRecordTail<kAuxiliaryDiagnosticsField>(aux);
    if (!failed) failed = w.Flush();
    if (!failed && !binser::SameSchemas(w.Schemas(), head.end_schemas)) {
      (void)head.file->Abort();
      return false;
    }
  }
  if (failed) {
    (void)head.file->Abort();
    return base::Fail(base::Wrap(std::move(*failed), "encoding cache file " + path));
  }
  if (Status closed = head.file->Close()) {
    return base::Fail(base::Wrap(std::move(*closed), "writing cache file " + path));
  }
  return true;
}

Status CacheFiles::SaveAuxiliary(const includes::IncludeGraph& deps, const TodoMap& todos,
                                 const DiagnosticMap& diagnostics) const {
  return SaveAuxiliary(nullptr, deps, todos, diagnostics);
}

void CacheFiles::DeleteDamaged() const {
  for (const std::string& path : {SnapshotPath(), ManifestPath(), AuxiliaryPath()}) {
    if (Status failed = Remove(path)) Line("typecache: " + failed->message);
  }
}

namespace {

// The first edge of a file's list that was read absent, if any.
std::optional<size_t> FirstAbsent(
    const std::vector<std::shared_ptr<const symbols::RefEdge>>& list) {
  for (size_t j = 0; j < list.size(); ++j) {
    if (list[j] == nullptr) return j;
  }
  return std::nullopt;
}
std::optional<size_t> FirstAbsent(const LoadedEdgeList& list) { return list.FirstAbsent(); }

}  // namespace

base::Result<std::optional<CacheSnapshot>> CacheFiles::LoadSnapshot() const {
  return LoadSnapshotAs<StoredSnapshot>();
}

base::Result<std::optional<CacheSnapshot>> CacheFiles::LoadSnapshotForIndex(
    std::optional<size_t> graphs_built, const SnapshotLoadHooks* hooks) const {
  return LoadSnapshotAs<StoredSnapshotForIndex>(graphs_built, hooks);
}

template <class Stored>
base::Result<std::optional<CacheSnapshot>> CacheFiles::LoadSnapshotAs(
    std::optional<size_t> graphs_built, const SnapshotLoadHooks* hooks) const {
  RegisterCacheCodecs();
  const auto proceed = [hooks] { return hooks == nullptr || !hooks->proceed || hooks->proceed(); };
  const std::string path = SnapshotPath();
  // What a killed save left; a younger one may be another process's save.
  RemoveTemporaries(dir_, std::chrono::time_point_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now() - kTemporaryAge));
  auto source = OpenCacheFile(path);
  if (!source) {
    if (source.error().IsNotFound() || !proceed()) return std::nullopt;
    if (source.error().Is(base::ErrorKind::kInvalidInput)) {
      Line("typecache: project cache unreadable (" + source.error().message + "), deleting " +
           path + " for rebuild");
      DeleteDamaged();
      return std::nullopt;
    }
    return base::Fail(base::Wrap(std::move(source.error()), "opening project cache " + path));
  }
  Stored snapshot;
  snapshot.types.build_last = graphs_built;
  if constexpr (std::is_same_v<Stored, StoredSnapshotForIndex>) snapshot.hooks = hooks;
  // Decoding does not wait for `proceed`: the hooks ask it.
  std::vector<uint8_t> trailer;
  Status failed = binser::ReadStreamWith(
      **source, /*strict=*/true,
      [&](binser::Reader& r) {
        // A listing that does not check out is no listing.
        if (graphs_built) snapshot.types.apart = GraphsApartFrom(trailer);
        // Of the entries it lists, all but the bytes of the first (whose
        // key the read checks) need not arrive, when none is built.
        if (const std::optional<GraphsApart>& apart = snapshot.types.apart;
            apart && apart->at && apart->count >= apart->paths.size() + *graphs_built) {
          r.WillPass(*apart->at + 1, *apart->at + apart->bytes);
        }
        return r.ReadInto(snapshot);
      },
      nullptr, &trailer);
  source->reset();
  if (!proceed()) return std::nullopt;
  // The last entries are the last paths only when the keys come in path
  // order, as every save writes them; else all are built.
  if (!failed && graphs_built && !snapshot.types.keys_ascending) {
    return LoadSnapshotAs<Stored>(std::nullopt, hooks);
  }
  if (failed) {
    Line("typecache: project cache unreadable (" + failed->message + "), deleting " + path +
         " for rebuild");
    DeleteDamaged();
    return std::nullopt;
  }
  for (size_t i = 0; i < snapshot.symbols.size(); ++i) {
    if (snapshot.symbols[i] == nullptr) {
      Line("typecache: project cache corrupt (nil symbol at " + std::to_string(i) + "), deleting " +
           path + " for rebuild");
      DeleteDamaged();
      return std::nullopt;
    }
  }
  for (const auto& [key, list] : snapshot.edges) {
    if (const std::optional<size_t> j = FirstAbsent(list)) {
      std::fprintf(
          stderr,
          "typecache: project cache corrupt (nil edge at %s[%d]), deleting %s for rebuild\n",
          key.c_str(), static_cast<int>(*j), path.c_str());
      DeleteDamaged();
      return std::nullopt;
    }
  }
  generation_->store(snapshot.generation);
  const std::string aux_path = AuxiliaryPath();
  auto aux_source = OpenCacheFile(aux_path);
  if (!aux_source) {
    if (aux_source.error().Is(base::ErrorKind::kInvalidInput)) {
      Line("typecache: auxiliary cache unusable (" + aux_source.error().message + "), deleting " +
           aux_path);
      if (Status removed = Remove(aux_path)) Line("typecache: " + removed->message);
    }
    return LoadedFormOf(std::move(snapshot));
  }
  StoredAuxiliary aux;
  failed = binser::ReadStream(**aux_source, aux, /*strict=*/true);
  aux_source->reset();
  if (!failed && aux.generation != snapshot.generation) {
    failed = base::Error("written over another snapshot");
  }
  if (failed) {
    Line("typecache: auxiliary cache unusable (" + failed->message + "), deleting " + aux_path);
    if (Status removed = Remove(aux_path)) Line("typecache: " + removed->message);
    return LoadedFormOf(std::move(snapshot));
  }
  snapshot.scopes = std::move(aux.scopes);
  if (hooks != nullptr && hooks->auxiliary_applied) hooks->auxiliary_applied();
  snapshot.deps = std::move(aux.deps);
  snapshot.todos = std::move(aux.todos);
  snapshot.diagnostics = std::move(aux.diagnostics);
  return LoadedFormOf(std::move(snapshot));
}

Status CacheFiles::Clear() const {
  for (const std::string& path : {ManifestPath(), SnapshotPath(), AuxiliaryPath()}) {
    if (Status failed = Remove(path)) return failed;
  }
  return std::nullopt;
}

}  // namespace phpq::typecache
