/*
 * Holds one project's state together: symbol indexes, parse cache, per-file scopes, include graph
 * and readiness signals. Creation makes the root absolute and, when there is a cache directory,
 * loads the project cache. Type graphs and flow scopes are built on demand from a ParseFile result
 * and kept for later requests; the variable queries all start from FlowScopeFor. mu_ guards the
 * settings, the vendor key and the readiness signals, and no parse in this code runs with it held.
 */
#include "workspace/workspace.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "base/allocator_tuning.h"
#include "infer/flow_queries.h"
#include "infer/flow_scope.h"
#include "infer/infer_context.h"
#include "infer/templates.h"
#include "lexer/block_cache.h"
#include "lexer/php_version.h"
#include "parsecache/parse_source.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/reference_collector.h"
#include "typecache/cache_dir.h"
#include "workspace/log.h"

namespace phpq::workspace {

namespace {

// The file cache's own parses, each counted.
parsecache::ParseFunctions CountedParses(std::atomic<uint64_t>* count) {
  parsecache::ParseFunctions plain = parsecache::OneShotParseFunctions();
  // The wrapper holds only the counter's address, so the counter must outlive the returned
  // functions.
  const auto counted = [count](parsecache::ParseFn fn) {
    return [count, fn = std::move(fn)](std::shared_ptr<const std::string> text, int version,
                                       bool short_open_tag) {
      // Counted before the parse, so failed parses are included. Relaxed order is enough for a
      // tally that orders no other memory.
      count->fetch_add(1, std::memory_order_relaxed);
      return fn(std::move(text), version, short_open_tag);
    };
  };
  return parsecache::ParseFunctions{counted(std::move(plain.Fresh)),
                                    counted(std::move(plain.Pooled))};
}

// Works on the text of the path alone: symlinks stay as they are and the directory need not exist.
// /srv/app/../site/ becomes /srv/site, while a lone / keeps its slash. A relative root is taken
// from the current directory.
base::Result<std::string> AbsoluteRoot(std::string_view root) {
  if (root.empty()) return base::Fail("workspace root is empty");
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(root), ec);
  if (ec) {
    return base::Fail(base::Wrap(base::Error(ec.message()), "workspace root " + std::string(root)));
  }
  std::string clean = absolute.lexically_normal().string();
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean;
}

}  // namespace

base::Result<std::shared_ptr<Workspace>> Workspace::Create(std::string_view root,
                                                           std::string_view php_version) {
  auto clean = AbsoluteRoot(root);
  if (!clean) return std::unexpected(clean.error());
  std::optional<typecache::CacheFiles> cache_files;
  // Has to run before *clean is moved into the workspace below. Without a cache directory the
  // optional stays empty and loading is skipped.
  if (auto dir = typecache::ProjectCacheDir(*clean)) cache_files.emplace(std::move(*dir));
  auto ws = std::make_shared<Workspace>(std::move(*clean), std::string(php_version),
                                        std::move(cache_files));
  if (ws->cache_files_) {
    // A cache that cannot be loaded costs a warning, not the workspace.
    if (auto failed = ws->LoadFromCache()) {
      Log().warn("{}: loading the project cache: {}", ws->root_, failed->message);
    }
  }
  return ws;
}

base::Result<std::shared_ptr<Workspace>> Workspace::CreateWithoutCache(
    std::string_view root, std::string_view php_version) {
  auto clean = AbsoluteRoot(root);
  if (!clean) return std::unexpected(clean.error());
  return std::make_shared<Workspace>(std::move(*clean), std::string(php_version));
}

// The parse functions given to file_cache_ hold the address of parse_count_, so they may be called
// only while this workspace lives.
Workspace::Workspace(std::string root, std::string php_version,
                     std::optional<typecache::CacheFiles> cache_files)
    : root_(std::move(root)),
      file_cache_(CountedParses(&parse_count_)),
      cache_files_(std::move(cache_files)),
      php_version_(std::move(php_version)) {
  // The flow scopes pooled by the passes and the parsing threads' spare
  // blocks, kept for work that may not come, go with the memory a pass
  // gives back, as every other scratch of its workers does.
  base::AddFreeMemoryHook(&infer::DropPooledFlowScopes);
  base::AddFreeMemoryHook(&lexer::EmptyBlockCaches);
}

// The pass's edge writer goes first: it files into the index and the early
// snapshot of the cache sync, and signals readiness.
Workspace::~Workspace() { pass_.WaitForEdgeWriter(); }

bool Workspace::IsIndexUpToDate() const {
  std::shared_lock lock(mu_);
  return index_up_to_date_;
}

void Workspace::SetIndexUpToDate(bool up_to_date) {
  std::unique_lock lock(mu_);
  index_up_to_date_ = up_to_date;
}

// An empty routine returns before call_once and so does not use up the single run. Concurrent
// callers wait until the running routine returns; if it throws, a later call may run again.
void Workspace::RunStartupOnce(const std::function<void()>& routine) {
  if (!routine) return;
  std::call_once(startup_once_, routine);
}

// Starts a new round of readiness. The new signals are in place before the old ones are
// superseded, so a woken waiter that asks again gets the new set, and mu_ is already free for it
// to do so.
void Workspace::ResetReadiness() {
  Readiness old;
  {
    std::unique_lock lock(mu_);
    std::swap(old, readiness_);
  }
  // Waiters of the replaced signals look at the new ones.
  old.index_done->Supersede();
  old.references_done->Supersede();
  old.vendor_ready->Supersede();
}

namespace {
// The flag makes repeated marks harmless: only the first one fires the signal. Callers hold mu_
// exclusively, so ResetReadiness cannot swap the signals between the test and the firing.
void MarkOnce(bool& marked, const std::shared_ptr<base::Signal>& signal) {
  if (marked) return;
  marked = true;
  signal->Fire();
}
}  // namespace

void Workspace::MarkIndexDone() {
  std::unique_lock lock(mu_);
  MarkOnce(readiness_.index_marked, readiness_.index_done);
}

void Workspace::MarkReferencesDone() {
  std::unique_lock lock(mu_);
  MarkOnce(readiness_.references_marked, readiness_.references_done);
}

void Workspace::MarkVendorReady() {
  std::unique_lock lock(mu_);
  MarkOnce(readiness_.vendor_marked, readiness_.vendor_ready);
}

// The shared pointer keeps the signal alive for its waiter even after ResetReadiness has replaced
// it, but it then belongs to the old round.
std::shared_ptr<base::Signal> Workspace::IndexDone() const {
  std::shared_lock lock(mu_);
  return readiness_.index_done;
}

std::shared_ptr<base::Signal> Workspace::ReferencesDone() const {
  std::shared_lock lock(mu_);
  return readiness_.references_done;
}

std::shared_ptr<base::Signal> Workspace::VendorReady() const {
  std::shared_lock lock(mu_);
  return readiness_.vendor_ready;
}

// References are left out on purpose of the test: this can be true before ReferencesDone() has
// fired.
bool Workspace::IsReady() const { return IndexDone()->Fired() && VendorReady()->Fired(); }

std::shared_ptr<const symbols::Scope> Workspace::ScopeAt(const std::string& path,
                                                         int64_t offset) const {
  std::shared_ptr<const symbols::ScopeTree> tree = files_.ScopeTree(path);
  if (!tree) return nullptr;
  const symbols::Scope* scope = tree->ScopeAt(offset);
  if (scope == nullptr) return nullptr;
  // The result points at the scope but shares ownership of the whole tree, so it stays valid when
  // SetScopeTree puts another tree in place.
  return std::shared_ptr<const symbols::Scope>(tree, scope);
}

void Workspace::SetScopeTree(const std::string& path,
                             std::shared_ptr<const symbols::ScopeTree> tree) {
  files_.SetScopeTree(path, std::move(tree));
}

std::shared_ptr<includes::IncludeGraph> Workspace::Includes() const {
  return include_upkeep_.Graph();
}

std::optional<includes::IncludeInfo> Workspace::IncludeRecordFor(const std::string& path) const {
  auto graph = Includes();
  if (!graph) return std::nullopt;
  return graph->Get(path);
}

void Workspace::PinFile(const std::string& path) {
  file_cache_.MarkOpen(path);
  type_graphs_->Pin(path);
}

void Workspace::UnpinFile(const std::string& path) {
  // The file cache counts opens; a path never pinned stays at zero.
  if (file_cache_.IsOpen(path)) file_cache_.MarkClosed(path);
  type_graphs_->Unpin(path);
}

void Workspace::SetStubSymbols(IndexPtr index) { index_.SetStubs(std::move(index)); }

void Workspace::SetVendorSymbols(IndexPtr index) { index_.SetVendor(std::move(index)); }

void Workspace::SetIncludePathSymbols(IndexPtr index) { index_.SetIncludePaths(std::move(index)); }

// An error from the cache, a null result and a parse without a root all become failures with a
// message. Callers may therefore use (*parsed)->root without a further check.
base::Result<parsecache::ParsedFilePtr> Workspace::ParseFile(const std::string& path) {
  auto parsed = file_cache_.GetParse(path, LexerPHPVersion());
  if (!parsed) {
    std::string text = parsed.error().Message;
    if (text.empty()) text = "cannot parse " + path;
    return base::Fail(std::move(text));
  }
  if (!*parsed || !(*parsed)->root) return base::Fail("cannot parse " + path);
  return *parsed;
}

std::optional<base::Error> Workspace::ReindexVendorFile(const std::string& path) {
  // Holding the pointer keeps this index alive while references are collected against it, and it
  // is also what ChangeVendorIf is given to compare with.
  const IndexPtr vendor = index_.Vendor();
  // Without a vendor index there is nothing to refresh, which counts as success.
  if (!vendor) return std::nullopt;
  auto parsed = ParseFile(path);
  if (!parsed) return parsed.error();
  // Collect outside every lock, then file while the index is still the one
  // read above.
  std::vector<SymbolPtr> shared;
  symbols::ShareAll(symbols::CollectFileSymbols(path, (*parsed)->root), shared);
  std::vector<RefEdge> edges = symbols::CollectReferences(path, (*parsed)->root, vendor.get(), {});
  index_.ChangeVendorIf(vendor, [&](symbols::SymbolIndex& index) {
    index.ReplaceFileSymbols(path, std::move(shared));
    // The old edges would point at places the new text no longer has.
    index.SetFileEdges(path, std::move(edges));
  });
  return std::nullopt;
}

void Workspace::RemoveVendorFile(const std::string& path) {
  index_.ChangeVendorIf(index_.Vendor(), [&](symbols::SymbolIndex& index) {
    index.RemoveFileSymbols(path);
    index.RemoveFileEdges(path);
  });
}

std::string Workspace::VendorKey() const {
  std::shared_lock lock(mu_);
  return vendor_key_;
}

void Workspace::SetVendorKey(std::string key) {
  std::unique_lock lock(mu_);
  vendor_key_ = std::move(key);
}

// An empty setting stands for the default version. The text is returned by value, so it stays
// valid after the lock is gone.
std::string Workspace::PHPVersion() const {
  std::shared_lock lock(mu_);
  return php_version_.empty() ? std::string(kDefaultPHPVersion) : php_version_;
}

void Workspace::SetPHPVersion(std::string version) {
  std::unique_lock lock(mu_);
  php_version_ = std::move(version);
  // Raised after the version is stored and with mu_ still held, so whoever sees the new generation
  // and then calls PHPVersion() gets the new version.
  index_.RaiseGeneration();
}

int Workspace::LexerPHPVersion() const { return lexer::LanguageLevel(PHPVersion()); }

bool Workspace::ParserOption() const {
  std::shared_lock lock(mu_);
  return parser_option_;
}

void Workspace::SetParserOption(bool flag) {
  {
    std::unique_lock lock(mu_);
    parser_option_ = flag;
  }
  // The cache's parse functions take this flag as an argument, so it has to be told of the change.
  // mu_ is released first, so the cache is not called with it held.
  file_cache_.SetShortOpenTag(flag);
}

uint64_t Workspace::Generation() const { return index_.Generation(); }

void Workspace::SetMemberEdges(bool on) {
  std::unique_lock lock(mu_);
  member_edges_ = on;
}

// Takes no lock between the lookup and the Put, so two threads that miss on the same path may each
// build a graph, and each returns its own.
std::shared_ptr<const infer::TypeGraph> Workspace::TypeGraphFor(const std::string& path) {
  if (auto hit = type_graphs_->Get(path)) return hit;
  auto parsed = ParseFile(path);
  if (!parsed) return nullptr;
  auto graph = infer::BuildTypeGraph(path, (*parsed)->root, this, /*lean=*/false);
  // A null graph is not kept, so the next request tries again.
  if (graph) type_graphs_->Put(path, graph);
  return graph;
}

std::shared_ptr<const infer::FlowScope> Workspace::FlowScopeFor(const std::string& path) {
  if (path.empty()) return nullptr;
  if (auto kept = files_.FlowScope(path)) return kept;
  // A failed parse leaves nothing behind, so a later call parses again.
  auto parsed = ParseFile(path);
  if (!parsed) return nullptr;
  // The lease's deleter returns the scope to its pool once the last holder,
  // the map or a request still reading it, lets go.
  std::shared_ptr<const infer::FlowScope> scope =
      infer::BuildFlowScope((*parsed)->root, nullptr, false);
  files_.PutFlowScope(path, scope);
  return scope;
}

// Appends to the buffer and hands it back, so a caller can pass one vector through several calls.
// Every early return gives it back unchanged, which means an empty result does not tell an unknown
// variable from a file that failed to parse.
std::vector<base::Position> Workspace::VariableDefinitions(const std::string& path,
                                                           std::string_view name, int32_t offset,
                                                           std::vector<base::Position> buffer) {
  auto scope = FlowScopeFor(path);
  if (!scope) return buffer;
  // Every definition of the variable in the frame at the offset.
  const infer::ScopeFrame* frame = scope->FrameAt(offset);
  if (frame == nullptr) return buffer;
  // Variables are looked up without the dollar sign, so $user and user find the same entry.
  std::string_view bare = name;
  if (!bare.empty() && bare.front() == '$') bare.remove_prefix(1);
  const infer::VarState* state = frame->Vars.Get(bare);
  if (state == nullptr) return buffer;
  for (const auto& pos : state->Definitions) {
    // Definitions after the offset are left out, and one starting exactly there is kept: with
    // starts 10, 40 and 90 and offset 40, the result is 10 and 40.
    if (pos.StartPos <= offset) buffer.push_back(pos);
  }
  return buffer;
}

std::vector<base::Position> Workspace::VariableOccurrences(const std::string& path,
                                                           std::string_view name, int32_t offset) {
  auto scope = FlowScopeFor(path);
  if (!scope) return {};
  return infer::OccurrencesAt(scope.get(), name, offset);
}

// No value stands both for a file without a flow scope and for a variable without a definition at
// the offset.
std::optional<int32_t> Workspace::ReachingDefinitionStart(const std::string& path,
                                                          std::string_view name, int32_t offset) {
  auto scope = FlowScopeFor(path);
  if (!scope) return std::nullopt;
  auto pos = infer::DefinitionAt(scope.get(), name, offset);
  if (!pos) return std::nullopt;
  return static_cast<int32_t>(pos->StartPos);
}

// Also false when no flow scope can be built, so false alone does not prove that the definition is
// something else.
bool Workspace::DefinitionIsGlobalStatement(const std::string& path, std::string_view name,
                                            int32_t offset) {
  auto scope = FlowScopeFor(path);
  return scope && infer::DefinitionIsGlobalStatement(scope.get(), name, offset);
}

void Workspace::SetFileOpen(const std::string& path, bool open) {
  // An empty path names no file, so no open state is recorded for it.
  if (path.empty()) return;
  files_.SetOpen(path, open);
}

bool Workspace::IsFileOpen(const std::string& path) const { return files_.IsOpen(path); }

// FlowScopeFor returns a kept scope before it parses anything; dropping it makes the next query
// build one from a new ParseFile call. A request still holding the old scope can go on reading it.
void Workspace::DropFlowScope(const std::string& path) { files_.DropFlowScope(path); }

}  // namespace phpq::workspace
