// Include-graph upkeep: installing include records, finding the files a
// change affects, the path constants in effect for a file, and the pass that
// re-resolves affected files until the graph is stable.

#include "workspace/include_upkeep.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/paths.h"
#include "base/text.h"
#include "includes/include_resolver.h"
#include "workspace/log.h"

namespace phpq::workspace {

namespace {

bool StartsWithDir(const std::string& path, const std::string& dir) {
  return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                         path[dir.size()] == '/');
}

// The path constants that reach files, by name: IncludeUpkeep::GlobalPathConstants
// over a list of sources. Per name, the sources keep their order in the list;
// the include pass keeps the table as the graph's exporters change, their
// entries in path order ahead of the index's.
class PathConstantTable {
 public:
  explicit PathConstantTable(std::string root) : root_(std::move(root)) {}

  // At the end of its name's entries.
  void Append(const IncludeUpkeep::PathConstant& c) {
    std::optional<Entry> e = MakeEntry(c.exporter, c.value);
    if (!e) return;
    e->index = c.exporter.empty();
    Name& n = names_[c.name];
    n.entries.push_back(std::move(*e));
    Refresh(n);
    if (!c.exporter.empty()) exporter_names_[c.exporter].push_back(c.name);
  }

  // Replaces the entries of one exporter by the absolute paths it exports,
  // as IncludeUpkeep::ExportedPathConstants lists them.
  void SetExporter(const std::string& exporter, const includes::ConstantMap& exported) {
    if (auto it = exporter_names_.find(exporter); it != exporter_names_.end()) {
      for (const std::string& name : it->second) {
        auto n = names_.find(name);
        if (n == names_.end()) continue;
        std::erase_if(n->second.entries,
                      [&](const Entry& e) { return !e.index && e.exporter == exporter; });
        if (n->second.entries.empty()) {
          names_.erase(n);
        } else {
          Refresh(n->second);
        }
      }
      exporter_names_.erase(it);
    }
    std::vector<std::string> names;
    for (const auto& [name, value] : exported) {
      if (name.empty() || !value.starts_with('/')) continue;
      std::optional<Entry> e = MakeEntry(exporter, value);
      if (!e) continue;
      Name& n = names_[name];
      // Exporters in path order, the index's entries after them.
      auto at = std::find_if(n.entries.begin(), n.entries.end(),
                             [&](const Entry& x) { return x.index || exporter < x.exporter; });
      n.entries.insert(at, std::move(*e));
      Refresh(n);
      names.push_back(name);
    }
    if (!names.empty()) exporter_names_[exporter] = std::move(names);
  }

  // GlobalPathConstants for `path`, whose canonical form is `file`.
  std::optional<includes::ConstantMap> For(const std::string& path, const std::string& file) const {
    includes::ConstantMap out;
    for (const auto& [name, n] : names_) {
      const Entry* first = nullptr;
      bool conflict = false;
      if (n.uniform) {
        // Every entry counts and names one directory: the first one not
        // the file's own.
        for (const Entry& e : n.entries) {
          if (e.exporter.empty() || e.exporter != path) {
            first = &e;
            break;
          }
        }
      } else {
        for (const Entry& e : n.entries) {
          if (!e.exporter.empty() && e.exporter == path) continue;
          if (!e.under_root && !StartsWithDir(file, dirs_[e.dir])) continue;
          if (first == nullptr) {
            first = &e;
          } else if (e.dir != first->dir) {
            // Two directories for one name: neither is trusted.
            conflict = true;
            break;
          }
        }
      }
      if (first != nullptr && !conflict) out.emplace_hint(out.end(), name, first->value);
    }
    if (out.empty()) return std::nullopt;
    return out;
  }

 private:
  struct Entry {
    std::string exporter;  // empty for the index's (and for sources without one)
    std::string value;
    int dir = 0;  // the canonical directory, numbered
    bool under_root = false;
    bool index = false;  // appended as the index's: after every exporter's
  };
  struct Name {
    std::vector<Entry> entries;
    bool uniform = false;  // all below the root, one directory
  };

  std::optional<Entry> MakeEntry(const std::string& exporter, const std::string& value) {
    std::string dir = base::CanonicalPath(value);
    if (dir.empty()) return std::nullopt;
    Entry e;
    e.exporter = exporter;
    e.value = value;
    e.under_root = !root_.empty() && StartsWithDir(dir, root_);
    auto [it, added] = dir_ids_.try_emplace(std::move(dir), static_cast<int>(dirs_.size()));
    if (added) dirs_.push_back(it->first);
    e.dir = it->second;
    return e;
  }

  static void Refresh(Name& n) {
    n.uniform = std::all_of(n.entries.begin(), n.entries.end(), [&](const Entry& e) {
      return e.under_root && e.dir == n.entries.front().dir;
    });
  }

  const std::string root_;
  std::map<std::string, Name> names_;
  std::unordered_map<std::string, std::vector<std::string>> exporter_names_;
  std::unordered_map<std::string, int> dir_ids_;
  std::vector<std::string> dirs_;
};

// The constants in effect for a file: those its includers agree on, then
// the global ones by names not inherited. The includers' map stays shared
// when the global ones add nothing to it.
std::optional<includes::SharedConstants> MergeInherited(
    includes::IncludeGraph::EntryConstants inherited, std::optional<includes::ConstantMap> global) {
  if (!inherited.contributed) {
    if (!global) return std::nullopt;
    return includes::SharedConstants(std::move(*global));
  }
  includes::SharedConstants out = std::move(inherited.constants);
  if (global) {
    // Inherited values win.
    for (auto& [name, value] : *global) {
      if (!out.contains(name)) out.mut().emplace(name, std::move(value));
    }
  }
  return out;
}

}  // namespace

IncludeUpkeep::IncludeUpkeep(std::string root, parsecache::ParseCache& file_cache,
                             const symbols::SymbolIndex& project,
                             typecache::CacheStore& type_graphs, FileStates& states,
                             std::function<int()> level)
    : root_(std::move(root)),
      file_cache_(file_cache),
      project_(project),
      type_graphs_(type_graphs),
      states_(states),
      level_(std::move(level)) {}

std::shared_ptr<includes::IncludeGraph> IncludeUpkeep::Graph() const {
  std::lock_guard lock(mu_);
  return graph_;
}

void IncludeUpkeep::Replace() {
  auto fresh = std::make_shared<includes::IncludeGraph>();
  // The old graph goes after the lock, unless a reader still holds it.
  std::shared_ptr<includes::IncludeGraph> old;
  {
    std::lock_guard lock(mu_);
    old = std::exchange(graph_, std::move(fresh));
  }
}

std::vector<std::string> IncludeUpkeep::IncluderClosure(
    const std::vector<std::string>& files) const {
  // The closure in its order: a deque, so that the views `seen` holds of
  // its paths stay valid as it grows; a cold pass asks for every file's.
  std::deque<std::string> found;
  std::unordered_set<std::string_view> seen;
  seen.reserve(files.size());
  for (const std::string& f : files) {
    if (!f.empty() && seen.insert(f).second) found.push_back(f);
  }
  if (auto graph = Graph()) {
    for (size_t i = 0; i < found.size(); ++i) {
      for (std::string& includer : graph->IncludersOf(found[i])) {
        if (seen.contains(includer)) continue;
        found.push_back(std::move(includer));
        seen.insert(found.back());
      }
    }
  }
  return {std::make_move_iterator(found.begin()), std::make_move_iterator(found.end())};
}

IncludeUpkeep::Change IncludeUpkeep::ApplyRecord(const includes::IncludeInfo* record,
                                                 bool propagate) {
  if (record == nullptr || record->path.empty()) return {};
  includes::IncludeRevision whole;
  whole.info = *record;
  return ApplyRecord(std::move(whole), propagate);
}

IncludeUpkeep::Change IncludeUpkeep::ApplyRecord(includes::IncludeRevision&& revision,
                                                 bool propagate) {
  if (revision.info.path.empty()) return {};
  const std::shared_ptr<includes::IncludeGraph> graph = Graph();
  const std::string path = revision.info.path;
  // The new record goes in as resolved: keeping an included file's old
  // constant values would leave its includes resolved with stale values.
  const includes::IncludeGraph::Diff diff = graph->Revise(std::move(revision));
  if (!diff.changed) return {};
  const bool exports_changed = diff.exports_changed;
  std::set<std::string> affected(diff.entries_changed.begin(), diff.entries_changed.end());
  if (exports_changed) {
    for (std::string& includer : graph->IncludersOf(path)) affected.insert(std::move(includer));
  }
  affected.erase(path);
  affected.erase(std::string());

  type_graphs_.Remove(path);
  if (propagate) {
    for (const std::string& p : affected) type_graphs_.Remove(p);
  }
  states_.DropDiagnostics(path, propagate ? &affected : nullptr);
  Change change;
  change.changed = true;
  change.exports_changed = exports_changed;
  if (propagate) change.affected.assign(affected.begin(), affected.end());
  return change;
}

IncludeUpkeep::PathConstants IncludeUpkeep::ExportedPathConstants(
    const includes::IncludeGraph* graph) {
  PathConstants out;
  if (graph != nullptr) {
    graph->ForEachAbsoluteExporter(
        [&out](const std::string& exporter, const includes::IncludeInfo& record) {
          for (const auto& [name, value] : record.exported_constants) {
            if (!name.empty() && value.starts_with('/')) out.push_back({exporter, name, value});
          }
          return true;
        });
  }
  return out;
}

IncludeUpkeep::PathConstants IncludeUpkeep::IndexPathConstants() const {
  PathConstants out;
  for (const symbols::SymbolPtr& s : project_.SymbolsInNamespace("")) {
    if (s && s->kind == symbols::SymbolKind::kConst && s->value.starts_with('/')) {
      out.push_back({std::string(), base::AsciiLowerText(s->name), s->value});
    }
  }
  return out;
}

std::optional<includes::ConstantMap> IncludeUpkeep::PathConstantsFor(
    const std::string& path, const PathConstants* sources) const {
  if (path.empty()) return std::nullopt;
  auto graph = Graph();
  if (!graph) return std::nullopt;
  std::optional<includes::SharedConstants> merged = MergeInherited(
      graph->EntryConstantsFor(path), GlobalPathConstants(path, graph.get(), sources));
  if (!merged) return std::nullopt;
  return merged->get();
}

// The table of the current graph's exporters and the index's constants, for
// the graph and index state it was built from.
struct IncludeUpkeep::TableMemo {
  explicit TableMemo(std::string root) : table(std::move(root)) {}
  std::weak_ptr<const includes::IncludeGraph> graph;
  uint64_t graph_generation = 0;
  uint64_t symbols_generation = 0;
  PathConstantTable table;
};

std::optional<includes::ConstantMap> IncludeUpkeep::GlobalPathConstants(
    const std::string& path, const includes::IncludeGraph* graph,
    const PathConstants* sources) const {
  if (graph == nullptr || path.empty()) return std::nullopt;
  const std::string file = base::CanonicalPath(path);
  if (file.empty()) return std::nullopt;
  if (sources == nullptr) {
    if (std::shared_ptr<const TableMemo> memo = SharedTable(graph)) {
      return memo->table.For(path, file);
    }
  }
  PathConstantTable table(base::CanonicalPath(root_));
  if (sources == nullptr) {
    for (const PathConstant& c : ExportedPathConstants(graph)) table.Append(c);
    for (const PathConstant& c : IndexPathConstants()) table.Append(c);
  } else {
    for (const PathConstant& c : *sources) table.Append(c);
  }
  return table.For(path, file);
}

std::shared_ptr<const IncludeUpkeep::TableMemo> IncludeUpkeep::SharedTable(
    const includes::IncludeGraph* graph) const {
  // Every file's diagnostics ask for it; building it reads every global
  // constant and resolves every exported directory.
  const std::shared_ptr<includes::IncludeGraph> current = Graph();
  if (current.get() != graph) return nullptr;
  // Read before the build: a change meanwhile leaves an older stamp, and
  // the next call builds again.
  const uint64_t graph_generation = current->Generation();
  const uint64_t symbols_generation = project_.SymbolsGeneration();
  {
    std::lock_guard lock(table_mu_);
    if (table_memo_ && table_memo_->graph.lock() == current &&
        table_memo_->graph_generation == graph_generation &&
        table_memo_->symbols_generation == symbols_generation) {
      return table_memo_;
    }
  }
  auto memo = std::make_shared<TableMemo>(base::CanonicalPath(root_));
  for (const PathConstant& c : ExportedPathConstants(graph)) memo->table.Append(c);
  for (const PathConstant& c : IndexPathConstants()) memo->table.Append(c);
  memo->graph = current;
  memo->graph_generation = graph_generation;
  memo->symbols_generation = symbols_generation;
  std::lock_guard lock(table_mu_);
  table_memo_ = memo;
  return memo;
}

std::optional<includes::ConstantMap> IncludeUpkeep::ExportedConstantsOf(
    const std::string& path, std::set<std::string>& visited) {
  if (path.empty()) return std::nullopt;
  const std::string clean = base::CleanPath(path);
  const std::string key = base::CanonicalPath(clean);
  if (key.empty() || !visited.insert(key).second) return std::nullopt;
  auto graph = Graph();
  if (graph && graph->Has(clean)) {
    auto constants = graph->ExportedConstants(clean);
    if (!constants || constants->empty()) return std::nullopt;
    return constants;
  }
  auto parsed = file_cache_.GetParse(clean, level_());
  if (!parsed || !*parsed || !(*parsed)->root) return std::nullopt;
  const includes::ConstantMap constants = PathConstantsFor(clean).value_or(includes::ConstantMap{});
  includes::IncludeInfo record = includes::BuildIncludeInfo(
      clean, (*parsed)->root, constants,
      [this, &visited](const std::string& target) { return ExportedConstantsOf(target, visited); });
  if (record.exported_constants.empty()) return std::nullopt;
  return std::move(record.exported_constants);
}

namespace {

// What the include pass keeps of one file.
struct PassFile {
  const std::string* path = nullptr;  // the key of the pass's map
  // In the queue, and how often the pass put it there again.
  bool queued = false;
  int requeues = 0;
  // The skeleton the caller gave, else the pass's own parse and its
  // skeleton.
  const includes::IncludeSkeleton* given = nullptr;
  parsecache::ParsedFilePtr parsed;
  includes::IncludeSkeleton skeleton;  // of `parsed`
  bool unreadable = false;             // could not be parsed, where that holds for the pass
  // The inputs of the record last built, which the graph holds (until a
  // change the pass did not make): the same inputs give the same record.
  bool built = false;
  includes::SharedConstants constants;
  // Per target read: the version of its exported constants then.
  std::vector<std::pair<const PassFile*, uint64_t>> exports_read;
  includes::EntryEpochs epochs;
  // Counts the changes of the file's exported constants in the pass.
  uint64_t exports_version = 0;
  std::optional<std::string> canonical;  // of its path
};

includes::IncludeSkeleton SkeletonOf(const parsecache::ParsedFile& file) {
  if (!file.text) return includes::ScanIncludeSkeleton(file.root);
  return includes::ScanParsedSkeleton(file.root, *file.text);
}

}  // namespace

std::optional<base::Error> IncludeUpkeep::ResolvePass(std::stop_token stop,
                                                      const std::vector<std::string>& files,
                                                      ParsedFiles* parsed) {
  if (parsed == nullptr) return Resolve(stop, files, nullptr);
  IncludeSkeletons skeletons;
  skeletons.reserve(parsed->size());
  for (const auto& [path, file] : *parsed) {
    if (file) skeletons.emplace(path, SkeletonOf(*file));
  }
  return Resolve(stop, files, &skeletons);
}

std::optional<base::Error> IncludeUpkeep::ResolvePass(std::stop_token stop,
                                                      const std::vector<std::string>& files,
                                                      const IncludeSkeletons& skeletons) {
  return Resolve(stop, files, &skeletons);
}

// The files come up in the order of the plain pass (queue, re-queues and
// their limit as before), and each gets the record the plain pass would give
// it; only the work is less:
// - the tree is walked once, for its skeleton (the caller's, for the files
//   it gives);
// - a file whose inputs (constants in effect, versions of the exports it
//   read, or no skeleton at all) are those of its last build keeps the
//   record the graph holds, unbuilt;
// - a record is built as a revision of the stored one, which changes in
//   place where no one else holds it;
// - the global path constants come from a table that follows the exporters
//   instead of being gathered again after every change of exports.
// A change of the graph the pass did not make starts the table and the
// memory of last builds afresh.
std::optional<base::Error> IncludeUpkeep::Resolve(std::stop_token stop,
                                                  const std::vector<std::string>& files,
                                                  const IncludeSkeletons* skeletons) {
  const auto cancelled = [] {
    return base::Error("include pass cancelled", base::ErrorKind::kCancelled);
  };
  std::vector<std::string> start = IncluderClosure(files);
  if (start.empty()) {
    if (stop.stop_requested()) return cancelled();
    return std::nullopt;
  }
  // The scanners work on elements of `state` while the pass adds others.
  std::unordered_map<std::string, PassFile> state;
  state.reserve(start.size());
  const auto file_of = [&state](const std::string& path) -> PassFile& {
    auto [it, added] = state.try_emplace(path);
    if (added) it->second.path = &it->first;
    return it->second;
  };
  std::deque<PassFile*> queue;
  for (const std::string& path : start) {
    PassFile& f = file_of(path);
    f.queued = true;
    queue.push_back(&f);
  }
  Log().info("{}: include pass: {} files queued", root_, queue.size());
  const int level = level_();
  // The index does not change while the pass runs; the table follows the
  // exported constants of the graph.
  const PathConstants index_constants = IndexPathConstants();
  const std::string root = base::CanonicalPath(root_);
  std::optional<PathConstantTable> table;
  std::shared_ptr<includes::IncludeGraph> table_graph;
  uint64_t generation = 0;  // of table_graph, as the table and the built records know it

  size_t processed = 0, refused = 0;
  while (!queue.empty()) {
    if (stop.stop_requested()) {
      Log().info("{}: include pass cancelled after {} files, {} still queued", root_, processed,
                 queue.size());
      return cancelled();
    }
    PassFile& f = *queue.front();
    queue.pop_front();
    f.queued = false;
    const std::string& path = *f.path;
    ++processed;
    if (processed % 1000 == 0) {
      Log().info("{}: include pass: {} processed, {} queued, {} refused", root_, processed,
                 queue.size(), refused);
    }
    if (f.given == nullptr && skeletons != nullptr) {
      if (auto it = skeletons->find(path); it != skeletons->end()) f.given = &it->second;
    }
    // Given skeletons, and the pass's own parses (or failures to parse)
    // where the caller gave skeletons, hold for the whole pass; else the
    // file's current parse.
    if (f.given == nullptr && (skeletons == nullptr || !f.parsed)) {
      if (f.unreadable) continue;
      auto fresh = file_cache_.GetParse(path, level);
      if (!fresh || !*fresh) {
        f.unreadable = skeletons != nullptr;
        continue;
      }
      if (f.parsed != *fresh) {
        f.built = false;
        f.parsed = *fresh;
        f.skeleton = SkeletonOf(**fresh);
      }
    }
    const includes::IncludeSkeleton& skeleton = f.given != nullptr ? *f.given : f.skeleton;

    std::shared_ptr<includes::IncludeGraph> graph = Graph();
    if (!table || graph != table_graph || (graph && graph->Generation() != generation)) {
      // Afresh at the start, and after a change of the graph the pass did
      // not make.
      generation = graph ? graph->Generation() : 0;
      table.emplace(root);
      for (const PathConstant& c : ExportedPathConstants(graph.get())) table->Append(c);
      for (const PathConstant& c : index_constants) table->Append(c);
      table_graph = graph;
      for (auto& [p, other] : state) other.built = false;
    }

    includes::IncludeRevision revision;
    if (skeleton.Empty()) {
      // The record is the path alone, whatever the constants.
      if (f.built) continue;
      revision.info.path = path;
    } else {
      includes::SharedConstants constants;
      if (graph) {
        if (!f.canonical) f.canonical = base::CanonicalPath(path);
        std::optional<includes::ConstantMap> global;
        if (!f.canonical->empty()) global = table->For(path, *f.canonical);
        constants = MergeInherited(graph->EntryConstantsFor(path), std::move(global))
                        .value_or(includes::SharedConstants{});
      }
      if (f.built && constants == f.constants &&
          std::all_of(f.exports_read.begin(), f.exports_read.end(), [](const auto& read) {
            return read.first->exports_version == read.second;
          })) {
        // The record the graph holds.
        continue;
      }
      f.exports_read.clear();
      const auto exports = [&](const std::string& target, includes::ExportsUse use) {
        const PassFile& read = file_of(target);
        f.exports_read.emplace_back(&read, read.exports_version);
        if (graph) graph->VisitExportedConstants(target, use);
      };
      // Built against the stored record; the epochs of the last build hold
      // for it while that build's record is the one stored.
      includes::EntryEpochs epochs;
      revision = includes::BuildIncludeRevision(
          path, skeleton, std::move(constants), exports, graph ? graph->Shared(path) : nullptr,
          f.built ? &f.epochs : nullptr, &epochs, &f.constants);
      f.epochs = std::move(epochs);
    }
    Change change = ApplyRecord(std::move(revision), true);
    f.built = true;
    {
      if (!graph) graph = Graph();
      const uint64_t now = graph ? graph->Generation() : 0;
      if (graph != table_graph || now != generation + (change.changed ? 1 : 0)) {
        // Someone else changed the graph too: start afresh at the next file.
        table_graph.reset();
      }
      generation = now;
    }
    if (change.exports_changed) {
      ++f.exports_version;
      // The table reads the stored exports in place (it is no part of the
      // graph).
      if (!graph || !graph->VisitExportedConstants(path, [&](const includes::ConstantMap& now) {
            table->SetExporter(path, now);
          })) {
        table->SetExporter(path, {});
      }
    }
    if (!change.changed) continue;
    for (const std::string& next : change.affected) {
      if (next.empty()) continue;
      PassFile& n = file_of(next);
      if (n.queued) continue;
      const int count = ++n.requeues;
      if (count > kIncludeRequeueLimit) {
        ++refused;
        if (count == kIncludeRequeueLimit + 1) {
          Log().warn("{}: include pass: {} re-queued {} times, not again (asked by {})", root_,
                     next, kIncludeRequeueLimit, path);
        }
        continue;
      }
      queue.push_back(&n);
      n.queued = true;
    }
  }
  Log().info("{}: include pass done: {} processed, {} refused", root_, processed, refused);
  if (stop.stop_requested()) return cancelled();
  return std::nullopt;
}

}  // namespace phpq::workspace
