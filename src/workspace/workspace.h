#pragma once

// One opened PHP project: its four symbol indexes (the project's own files,
// the installed packages, PHP's built-ins, the include paths), per-file
// caches and readiness signals, and the lookups that answer over all four.
// The merged index (merged_index.h), the per-file states (file_states.h),
// the include upkeep (include_upkeep.h), the cache sync (cache_sync.h) and
// the index pass (index_pass.h) are parts of their own; the workspace
// forwards to them.
//
// Locks: `mu_` guards pointers and small fields only. The indexes, the
// include graph, the file cache, the type-graph store and the parts lock
// themselves and are used after `mu_` is released (the locks of the parts
// also under it); nothing takes `mu_` while holding one of their locks. The
// cache sync's save lock is the one exception: a save takes `mu_` under it,
// so it is never taken under `mu_`.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "base/sched/signal.h"
#include "base/sched/task_group.h"
#include "base/sched/timers.h"
#include "discovery/project_scan.h"
#include "includes/include_graph.h"
#include "includes/include_resolver.h"
#include "infer/flow_scope.h"
#include "infer/symbol_source.h"
#include "infer/type_graph.h"
#include "metafiles/meta_rules.h"
#include "parsecache/parse_cache.h"
#include "symbols/ref_edge.h"
#include "symbols/scope_tree.h"
#include "symbols/symbol_index.h"
#include "templates/template_index.h"
#include "typecache/cache_files.h"
#include "typecache/cache_records.h"
#include "typecache/cache_store.h"
#include "workspace/cache_sync.h"
#include "workspace/file_states.h"
#include "workspace/include_upkeep.h"
#include "workspace/index_pass.h"
#include "workspace/kept_manifest.h"
#include "workspace/merged_index.h"
#include "workspace/pass_memory.h"
#include "workspace/todo_scanner.h"

namespace phpq::workspace {

using symbols::RefEdge;
using symbols::SymbolList;
using symbols::SymbolPtr;
using IndexPtr = std::shared_ptr<symbols::SymbolIndex>;

// The version a workspace without a configured one uses.
inline constexpr std::string_view kDefaultPHPVersion = "8.5";

class SharedTypes;

// The edge identity: lower target | file | kind text | start line | start offset.
std::string EdgeKey(const RefEdge& edge);
// The first edge of every key, in input order; edges without a position go.
std::vector<RefEdge> MergeEdges(const std::vector<std::vector<RefEdge>>& lists);

class Workspace final : public infer::SymbolSource,
                        public infer::MetaOverrideProvider,
                        public templates::TemplateWorkspace,
                        public std::enable_shared_from_this<Workspace> {
 public:
  // The root made absolute and clean, with the project's cache directory
  // when one can be chosen; fails only when the root cannot be made
  // absolute.
  static base::Result<std::shared_ptr<Workspace>> Create(std::string_view root,
                                                         std::string_view php_version);
  // The same without a cache directory: nothing is loaded or saved.
  static base::Result<std::shared_ptr<Workspace>> CreateWithoutCache(std::string_view root,
                                                                     std::string_view php_version);
  // No cache directory unless one is given.
  Workspace(std::string root, std::string php_version,
            std::optional<typecache::CacheFiles> cache_files = std::nullopt);
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace() override;

  // Registry hooks: the first load is EnsureIndexed.
  std::optional<base::Error> LoadOnce(std::stop_token stop) { return EnsureIndexed(stop); }

  // First index pass, cache save and closing. EnsureIndexed runs the first
  // pass once and saves after it; every caller gets that pass's error.
  std::optional<base::Error> EnsureIndexed(std::stop_token stop);
  // One index pass and the save after it, as the first one; a refresh runs
  // it again after Reset.
  std::optional<base::Error> IndexAndSave(std::stop_token stop);
  // EnsureIndexed on a stage thread of the scheduler; the workspace must be
  // shared.
  void StartIndexing(std::stop_token stop);
  // Stops a pending debounced save and writes the full cache.
  std::optional<base::Error> Close();
  // Waits for the memory the last pass set out to give back, freed and
  // returned (ReleasePassMemory runs beside what comes next).
  void WaitForPassMemoryRelease() { pass_memory_.WaitForRelease(); }

  // The project cache. LoadFromCache fills a new workspace from it (Create
  // calls it). Save writes the full snapshot or the auxiliary file, then the
  // manifest: with `scan` over its directory times, without one the
  // auxiliary file alone when not full. All saves of one workspace run one
  // at a time.
  std::optional<base::Error> LoadFromCache();
  std::optional<base::Error> Save(bool full, const discovery::ScanResult* scan);
  std::optional<base::Error> SaveAuxiliary();
  // Encodes the auxiliary file up to its stored diagnostics in the
  // background, for the next auxiliary save to write those bytes when the
  // maps they hold are unchanged then; Drop forgets it.
  void StartAuxiliarySaveAhead() { cache_sync_.StartAuxiliaryAhead(); }
  void DropAuxiliarySaveAhead() { cache_sync_.DropAuxiliaryAhead(); }
  // (Re)starts the debounce: one auxiliary save kAuxiliarySaveDelay after
  // the last call. Needs a shared workspace.
  void ScheduleAuxiliarySave();
  // Where debounced saves run; the process-wide timers unless set.
  void SetSaveTimers(std::shared_ptr<base::Timers> timers);

  // One index pass over the project (the index pass part, index_pass.h).
  IndexOutcome IndexProject(std::stop_token stop);
  // Once a pass and its save are over: the type-graph store back to its
  // idle bound (open files keep their graphs; a dropped one is built again
  // when asked for) and the freed pages back to the system.
  void ReleasePassMemory();
  // Keeps `leftover` until the first pass's last trim frees it (pass_memory.h).
  void LeaveForPassTrim(std::shared_ptr<const void> leftover);
  // The cached file list when no directory changed and every file exists.
  static std::optional<discovery::ScanResult> CheckCachedTree(const typecache::FileTimes& files,
                                                              const typecache::FileTimes& dirs);
  bool IsFileKnown(const std::string& path) const;
  std::vector<std::string> UnknownFiles(const std::vector<std::string>& files) const;
  // Forgets every file that is not a key of `current`, except that a file
  // open in the editor keeps its declarations and edges; the files whose
  // declarations went.
  std::vector<std::string> PruneVanishedFiles(const std::map<std::string, int64_t>& current);
  PassCounts LastPassCounts() const;
  // Every parse from disk the workspace ran.
  uint64_t ParseCount() const { return parse_count_.load(); }

  // Per-file re-indexing between passes. `parsed` may be null (no tree).
  void ReindexFromDisk(const std::string& path);
  void ReindexFile(const std::string& path, const parsecache::ParsedFilePtr& parsed);
  // The modification time (ns) of the disk text the index holds for the
  // file; none when it holds an edited text or nothing.
  std::optional<int64_t> IndexedTime(const std::string& path) const;
  void UpdateEditedFile(const std::string& path, const parsecache::ParsedFilePtr& parsed);
  void InferFile(const std::string& path, const parsecache::ParsedFilePtr& parsed);
  void InferFileUncached(const std::string& path, const parsecache::ParsedFilePtr& parsed);
  void RefreshScopeAndIncludes(const std::string& path, const parsecache::ParsedFilePtr& parsed);
  void RebuildScopeTree(const std::string& path, const parsecache::ParsedFilePtr& parsed);
  // Keeps the scope only for an open file; the workspace's reference to an
  // older one is dropped either way.
  void KeepFlowScope(const std::string& path, std::shared_ptr<const infer::FlowScope> scope);

  // Include-graph upkeep (include_upkeep.h).
  std::vector<std::string> IncluderClosure(const std::vector<std::string>& files) const;
  using IncludeChange = IncludeUpkeep::Change;
  IncludeChange ApplyIncludeRecord(const includes::IncludeInfo* record, bool propagate);
  IncludeChange ApplyIncludeRecord(includes::IncludeRevision&& revision, bool propagate);
  using PathConstant = IncludeUpkeep::PathConstant;
  using PathConstants = IncludeUpkeep::PathConstants;
  PathConstants ExportedPathConstants(const includes::IncludeGraph* graph) const;
  PathConstants IndexPathConstants() const;
  std::optional<includes::ConstantMap> PathConstantsFor(
      const std::string& path, const PathConstants* sources = nullptr) const;
  std::optional<includes::ConstantMap> GlobalPathConstants(
      const std::string& path, const includes::IncludeGraph* graph,
      const PathConstants* sources = nullptr) const;
  std::optional<includes::ConstantMap> ExportedConstantsOf(const std::string& path,
                                                           std::set<std::string>& visited);
  using ParsedFiles = IncludeUpkeep::ParsedFiles;
  using IncludeSkeletons = IncludeUpkeep::IncludeSkeletons;
  std::optional<base::Error> ResolveIncludePass(std::stop_token stop,
                                                const std::vector<std::string>& files,
                                                ParsedFiles* parsed);
  std::optional<base::Error> ResolveIncludePass(std::stop_token stop,
                                                const std::vector<std::string>& files,
                                                const IncludeSkeletons& skeletons);

  // Construction, readiness and settings.
  const std::string& ProjectRoot() const override { return root_; }
  parsecache::ParseCache& FileCache() { return file_cache_; }
  symbols::SymbolIndex& Symbols() { return *symbols_; }
  bool IsIndexUpToDate() const;
  void SetIndexUpToDate(bool up_to_date);
  void RunStartupOnce(const std::function<void()>& routine);
  void ResetReadiness();
  void MarkIndexDone();
  void MarkReferencesDone();
  void MarkVendorReady();
  std::shared_ptr<base::Signal> IndexDone() const;
  std::shared_ptr<base::Signal> ReferencesDone() const;
  std::shared_ptr<base::Signal> VendorReady() const;
  bool IsReady() const;
  // When set, an index pass's inference stage waits for VendorReady (the
  // installed packages load beside the parse stage), so that no type graph
  // or edge is built without them; whoever sets it marks VendorReady, after
  // every reset too.
  void SetInferenceAwaitsVendor(bool awaits) { inference_awaits_vendor_.store(awaits); }
  // When set, the type graphs a pass builds stay in the store after it and
  // its save, for whoever analyses every file next (the language server's
  // diagnostics of the whole project, which trims the store when it is
  // done); otherwise the pass's release trims the store to its idle bound.
  void SetTypeGraphsKeptAfterPass(bool keep) { pass_memory_.SetGraphsKept(keep); }

  // Shares ownership of the file's tree, so a replaced tree outlives its
  // last reader.
  std::shared_ptr<const symbols::Scope> ScopeAt(const std::string& path, int64_t offset) const;
  void SetScopeTree(const std::string& path, std::shared_ptr<const symbols::ScopeTree> tree);
  std::optional<includes::IncludeInfo> IncludeRecordFor(const std::string& path) const;
  std::shared_ptr<includes::IncludeGraph> Includes() const;
  void PinFile(const std::string& path);
  void UnpinFile(const std::string& path);

  void SetStubSymbols(IndexPtr index);
  void SetVendorSymbols(IndexPtr index);
  void SetIncludePathSymbols(IndexPtr index);
  std::optional<base::Error> ReindexVendorFile(const std::string& path);
  void RemoveVendorFile(const std::string& path);
  std::string VendorKey() const;
  void SetVendorKey(std::string key);
  std::string PHPVersion() const;
  void SetPHPVersion(std::string version);
  int LexerPHPVersion() const;
  bool ParserOption() const;
  void SetParserOption(bool flag);
  uint64_t Generation() const;
  // Changes whenever a symbol lookup may answer otherwise: the merged
  // indexes' generation and the project index's symbol version. Read
  // without a lock.
  struct LookupStamp {
    uint64_t generation = 0;
    uint64_t project_symbols = 0;
    bool operator==(const LookupStamp&) const = default;
  };
  LookupStamp LookupStampNow() const;

  // Whether the files indexed from now on get the member edges type
  // inference finds (calls-method, reads-property, writes-property); on
  // unless switched off.
  void SetMemberEdges(bool on);
  // The type graph of each analysed file; never replaced.
  typecache::CacheStore& TypeGraphs() { return *type_graphs_; }
  // The project's cache directory; none when no cache directory could be
  // chosen. Fixed at construction.
  const std::optional<typecache::CacheFiles>& CacheFiles() const { return cache_files_; }

  // Per-file analysis caches.
  std::shared_ptr<const infer::TypeGraph> TypeGraphFor(const std::string& path);
  std::shared_ptr<const infer::FlowScope> FlowScopeFor(const std::string& path);
  std::vector<base::Position> VariableDefinitions(const std::string& path, std::string_view name,
                                                  int32_t offset,
                                                  std::vector<base::Position> buffer = {});
  // Every occurrence of the variable in the flow scope frame at the offset,
  // each once; empty when the frame has none.
  std::vector<base::Position> VariableOccurrences(const std::string& path, std::string_view name,
                                                  int32_t offset);
  std::optional<int32_t> ReachingDefinitionStart(const std::string& path, std::string_view name,
                                                 int32_t offset);
  bool DefinitionIsGlobalStatement(const std::string& path, std::string_view name, int32_t offset);
  void SetFileOpen(const std::string& path, bool open);
  bool IsFileOpen(const std::string& path) const;
  void DropFlowScope(const std::string& path);

  // Lookups over the four indexes, in the order project, packages,
  // built-ins, include paths; the earlier source wins.
  SymbolPtr LookupSymbol(std::string_view name) const;
  SymbolList LookupSymbolCandidates(std::string_view name, SymbolList buffer = {}) const;
  SymbolList LookupSymbolByShortNameCandidates(std::string_view short_name,
                                               SymbolList buffer = {}) const;
  SymbolPtr LookupSymbolByShortName(std::string_view short_name) const;
  SymbolList LookupGlobalVariable(std::string_view name) const;
  SymbolList SymbolsByPrefix(std::string_view file, std::string_view prefix,
                             SymbolList buffer = {}) const;
  SymbolList NamespaceSymbolsByPrefix(std::string_view file, std::string_view namespace_name,
                                      std::string_view prefix, SymbolList buffer = {}) const;
  std::vector<std::string> ChildNamespaces(std::string_view parent, std::string_view prefix) const;
  SymbolList DirectSubtypes(std::string_view name) const override;
  size_t Len() const;
  size_t SymbolCount() const { return Len(); }
  SymbolList AllSymbols() const override;
  SymbolList MembersByOwner(std::string_view owner, SymbolList buffer = {}) const;
  // The class's members with those of its traits (recursively; the first
  // of a name wins, `insteadof` rules kept), from the index that has them.
  SymbolList MembersWithTraits(std::string_view class_name) const { return MembersOf(class_name); }
  SymbolList MembersOf(std::string_view class_name) const;

  // --- Members at a cursor (workspace_members.cc) ---------------------------
  // `source` is the document's text (parsed anew when the file cache holds
  // another), `offset` the byte offset of the member name in it, `name` the
  // name as written (a leading `$` allowed).
  SymbolPtr MemberAtInstanceOperator(const std::string& path, std::string_view source,
                                     int32_t offset, std::string_view name,
                                     const infer::TypeGraph* graph = nullptr);
  SymbolList TraitUserMembersAtInstanceOperator(const std::string& path, std::string_view source,
                                                int32_t offset, std::string_view name,
                                                SymbolList list = {},
                                                const infer::TypeGraph* graph = nullptr);
  std::string ReceiverClassAtInstanceOperator(const std::string& path, std::string_view source,
                                              int32_t offset,
                                              const infer::TypeGraph* graph = nullptr);
  SymbolPtr FindMemberByReceiverClass(std::string_view class_name, std::string_view member,
                                      std::string_view source, int32_t offset) const;
  SymbolPtr StaticMemberAt(const std::string& path, std::string_view source, int32_t offset,
                           std::string_view name);
  std::string StaticReceiverClassAt(const std::string& path, std::string_view source,
                                    int32_t offset);
  SymbolPtr FindStaticMemberByClass(std::string_view class_name, std::string_view member,
                                    std::string_view source, int32_t offset) const;
  SymbolList TraitUserMembersAtStaticOperator(const std::string& path, std::string_view source,
                                              int32_t offset, std::string_view name,
                                              SymbolList list = {});
  // The class-like named at `offset` when `::` follows the name.
  SymbolPtr ClassBeforeStaticOperator(const std::string& path, std::string_view source,
                                      int32_t offset, std::string_view name);
  // `Suit::Hearts->name`: the case behind a fetch of a case's own property.
  struct EnumCaseProperty {
    SymbolPtr enum_case;
    std::string property;
  };
  std::optional<EnumCaseProperty> EnumCasePropertyAt(const std::string& path,
                                                     std::string_view source, int32_t offset,
                                                     std::string_view name);
  SymbolPtr FindMethod(std::string_view class_name, std::string_view method) const;
  // The declarations of a member that the owner's traits use without
  // declaring, by every class sharing the trait; empty unless two or more.
  SymbolList SiblingTraitImplementations(const SymbolPtr& member, SymbolList list = {}) const;
  // A class name at `offset` of the document: self, static and parent by
  // the enclosing class, a fully qualified name as written, others by the
  // imports in force there.
  std::string ResolveClassReference(const std::string& path, std::string_view source,
                                    int32_t offset, std::string_view name);

  // SymbolSource.
  std::vector<SymbolPtr> All() const override;
  std::vector<SymbolPtr>& AllTo(std::vector<SymbolPtr>& list) const override;
  SymbolPtr Lookup(std::string_view name) const override { return LookupSymbol(name); }
  std::vector<SymbolPtr> LookupAll(std::string_view name) const override {
    return LookupSymbolCandidates(name);
  }
  SymbolPtr LookupByShortName(std::string_view name) const override {
    return LookupSymbolByShortName(name);
  }

  // Reference edges and usage counts.
  std::vector<RefEdge> EdgesTo(std::string_view target) const;
  std::vector<RefEdge> FindEdgesForMember(std::string_view key) const override;
  std::vector<RefEdge> MemberEdgesInFile(const std::string& path, std::string_view target);
  symbols::UsageCounts UsageCounters(std::string_view name) const;
  SymbolList SymbolsForFile(std::string_view path) const;

  // What one file sees through its includes.
  std::vector<std::string> VisibleFiles(const std::string& path,
                                        const includes::IncludeGraph* graph) const;
  SymbolList VisibleSymbols(const std::string& path, SymbolList buffer = {}) const;
  VisibleKeySetPtr VisibleSymbolKeys(const std::string& path);
  SymbolList LookupVisibleSymbolCandidates(const std::string& path, std::string_view name,
                                           SymbolList buffer = {}) const;
  SymbolList LookupVisibleSymbolByShortNameCandidates(const std::string& path,
                                                      std::string_view short_name,
                                                      SymbolList buffer = {}) const;
  SymbolPtr LookupVisibleSymbolByShortName(const std::string& path,
                                           std::string_view short_name) const;
  void InvalidateLookups();

  // Empties the workspace for a new indexing run: readiness re-armed, the
  // project index, type graphs and parses emptied, every per-file store
  // replaced. Root, PHP version and the outside indexes stay.
  void Reset();
  // Forgets one file everywhere, and the type graphs of the files that
  // include it.
  void ForgetFile(const std::string& path);

  // TODO markers per file. Snapshot lists are shared with the store.
  using TodoList = FileStates::TodoList;
  std::unordered_map<std::string, TodoList> TodoMarkersSnapshot() const;
  void SetTodoMarkers(const std::string& path, std::vector<TodoItem> items);
  // A copy, and whether the path has a list.
  std::pair<std::vector<TodoItem>, bool> TodoMarkersOf(const std::string& path) const;

  // Diagnostics of each file as last published, in cache form. Snapshot
  // lists are shared with the store.
  using DiagnosticList = FileStates::DiagnosticList;
  std::unordered_map<std::string, DiagnosticList> DiagnosticsSnapshot() const;
  void SetDiagnostics(const std::string& path, std::vector<typecache::CachedDiagnostic> list);
  // A copy, and whether the path has a list.
  std::pair<std::vector<typecache::CachedDiagnostic>, bool> DiagnosticsOf(
      const std::string& path) const;
  void DropDiagnostics(const std::string& path);

  // Files changed by the last index pass and those that include them.
  std::vector<std::string> AffectedFiles() const;
  void SetAffectedFiles(std::vector<std::string> files);

  // IDE meta rules and the template engine's rules (workspace_meta.cc).
  using DocTagFn = std::function<void(std::string_view kind, std::string_view name,
                                      std::string_view description)>;
  std::string MetaLocation() const;
  void RefreshMetaRules();
  void RebuildMetaRules();
  metafiles::MetaRulesPtr CurrentMetaRules() const;
  std::vector<std::string> MetaFiles() const;
  std::optional<types::Type> OverrideType(std::string_view function, int64_t arg_index,
                                          std::string_view value) const override;
  // Type inference reads the meta overrides through this.
  const infer::MetaOverrideProvider* AsMeta() const override { return this; }
  std::vector<metafiles::TessaryFilter> TessaryFilterRules() const override;
  std::vector<metafiles::TessaryFunction> TessaryFunctionRules() const override;
  std::vector<metafiles::TessaryDirective> TessaryBlockRules() const override;
  void DocTagRules(std::string_view kind, const DocTagFn& fn) const;
  // The project's templates: the template sub-directory when it exists, then
  // the root; none without a root.
  std::vector<std::string> TessaryTemplateRoots() const override;
  // Built on first use outside the lock; a build that an invalidation
  // overtook is answered but not kept.
  templates::TemplateIndexPtr TessaryIndex() const override;
  // When a template opens or changes: drops this index and the template
  // support's caches of the root.
  void InvalidateTemplateIndex();

 private:
  using Outside = MergedIndex::Outside;
  struct Readiness {
    std::shared_ptr<base::Signal> index_done = std::make_shared<base::Signal>();
    std::shared_ptr<base::Signal> references_done = std::make_shared<base::Signal>();
    std::shared_ptr<base::Signal> vendor_ready = std::make_shared<base::Signal>();
    bool index_marked = false, references_marked = false, vendor_marked = false;
  };
  friend class IndexPass;

  Outside OutsideIndexes() const { return index_.OutsideIndexes(); }
  // The lookups of one graph build over the outside indexes installed when
  // it started: copied once, not under mu_ for every lookup, which the
  // workers of a pass would all take at once.
  class PinnedSource final : public infer::SymbolSource {
   public:
    explicit PinnedSource(const Workspace& ws) : ws_(ws), outside_(ws.OutsideIndexes()) {}
    std::vector<SymbolPtr> All() const override;
    std::vector<SymbolPtr>& AllTo(std::vector<SymbolPtr>& list) const override;
    SymbolPtr Lookup(std::string_view name) const override;
    std::vector<SymbolPtr> LookupAll(std::string_view name) const override;
    SymbolPtr LookupByShortName(std::string_view name) const override;
    SymbolList DirectSubtypes(std::string_view name) const override {
      return ws_.DirectSubtypes(name);
    }
    // The workspace's, so what one build caches serves the next.
    uint64_t SourceId() const override { return ws_.SourceId(); }
    const infer::MetaOverrideProvider* AsMeta() const override { return ws_.AsMeta(); }

   private:
    const Workspace& ws_;
    const Outside outside_;
  };
  // What the cache sync asks of the workspace (workspace_cache.cc).
  CacheSync::Inputs CacheSyncInputs();
  std::map<std::string, int64_t> IndexedTimes() const;
  // Start encoding the parts of the next full save that are final, while
  // the pass goes on: the symbols, then the per-file maps.
  void StartEarlySnapshot() { cache_sync_.StartEarlySnapshot(); }
  void StartEarlySnapshotTail() { cache_sync_.StartEarlySnapshotTail(); }
  // The file's edges, type graph and flow scope (IndexPass::InferEdges).
  std::shared_ptr<const infer::TypeGraph> InferEdges(const std::string& path,
                                                     const parsecache::ParsedFile& file,
                                                     std::vector<RefEdge>& edges,
                                                     std::shared_ptr<const infer::FlowScope>& flow);
  void SetIndexedTime(const std::string& path);
  base::Result<parsecache::ParsedFilePtr> ParseFile(const std::string& path);
  // The file cache's tree when it was parsed from `source`, else `source`
  // parsed; null when neither parses.
  parsecache::ParsedFilePtr DocumentParse(const std::string& path, std::string_view source);
  std::shared_ptr<const infer::TypeGraph> DocumentGraph(const std::string& path,
                                                        std::string_view source);

  const std::string root_;
  mutable std::shared_mutex mu_;
  std::once_flag initial_index_once_;
  std::once_flag startup_once_;
  Readiness readiness_;
  parsecache::ParseCache file_cache_;
  const IndexPtr symbols_ = std::make_shared<symbols::SymbolIndex>();
  // The project index with the three outside ones, their lookups and the
  // lookup generation; its lock is taken after mu_, never before.
  MergedIndex index_{symbols_};
  std::string vendor_key_;
  const std::shared_ptr<typecache::CacheStore> type_graphs_ = typecache::NewCacheStore();
  std::optional<typecache::CacheFiles> cache_files_;
  bool member_edges_ = true;
  std::string php_version_;
  bool parser_option_ = false;
  bool index_up_to_date_ = false;
  std::vector<std::string> affected_files_;
  // Scope trees, flow scopes, open files, TODOs and diagnostics; its lock
  // is taken after mu_, never before.
  FileStates files_;
  // The include graph and its upkeep; its lock is taken after mu_, never
  // before.
  IncludeUpkeep include_upkeep_{root_,         file_cache_, *symbols_,
                                *type_graphs_, files_,      [this] { return LexerPHPVersion(); }};
  // The index pass; it has no lock of its own, and its one thread is its
  // edge writer, which the save after a pass and destruction wait for.
  IndexPass pass_{*this};
  // Installed whole by a refresh, never changed afterwards.
  mutable std::shared_mutex meta_mu_;
  metafiles::MetaRulesPtr meta_rules_;
  std::vector<std::string> meta_files_;
  // The template index and the count of invalidations, under template_mu_.
  mutable std::shared_mutex template_mu_;
  mutable templates::TemplateIndexPtr template_index_;
  uint64_t template_generation_ = 0;
  // Per file, the modification time of the text the index holds (ns), for
  // the manifest of a save without a scan result.
  std::map<std::string, int64_t> indexed_times_;
  PassCounts counts_;
  std::atomic<uint64_t> parse_count_{0};
  std::atomic<bool> inference_awaits_vendor_{false};
  std::optional<base::Error> initial_index_error_;

  // What the cache load, the first pass and its save leave to free (the
  // load's list of Symbols, the file list of a pass that found the index up
  // to date, the graphs the save's trim dropped, the save's early parts, the
  // pass's include skeletons), and the release once they are over.
  PassMemory pass_memory_{*type_graphs_};
  // Loads, saves, the debounced save and the early snapshot. After the
  // members it uses: its early snapshot, destroyed with it, may still be
  // copying the per-file maps.
  CacheSync cache_sync_{CacheSyncInputs()};
};

}  // namespace phpq::workspace
