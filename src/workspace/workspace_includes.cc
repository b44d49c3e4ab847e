// Include-graph upkeep: installing include records, finding the files a
// change affects, the path constants in effect for a file, and the pass that
// re-resolves affected files until the graph is stable.

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "base/paths.h"
#include "base/text.h"
#include "includes/include_resolver.h"
#include "workspace/log.h"
#include "workspace/workspace.h"

namespace phpq::workspace {

namespace {

bool SameConstants(const includes::ConstantMap& a, const includes::ConstantMap& b) {
  return a == b;
}

bool StartsWithDir(const std::string& path, const std::string& dir) {
  return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                         path[dir.size()] == '/');
}

}  // namespace

bool SameIncludeRecord(const includes::IncludeInfo* a, const includes::IncludeInfo* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return *a == *b;
}

std::vector<std::string> Workspace::IncluderClosure(const std::vector<std::string>& files) const {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const std::string& f : files) {
    if (!f.empty() && seen.insert(f).second) out.push_back(f);
  }
  auto graph = Includes();
  if (!graph) return out;
  for (size_t i = 0; i < out.size(); ++i) {
    for (std::string& includer : graph->IncludersOf(out[i])) {
      if (seen.insert(includer).second) out.push_back(std::move(includer));
    }
  }
  return out;
}

Workspace::IncludeChange Workspace::ApplyIncludeRecord(const includes::IncludeInfo* record,
                                                       bool propagate) {
  if (record == nullptr || record->path.empty()) return {};
  std::shared_ptr<includes::IncludeGraph> graph;
  {
    std::unique_lock lock(mu_);
    if (!includes_) includes_ = std::make_shared<includes::IncludeGraph>();
    graph = includes_;
  }
  const std::optional<includes::IncludeInfo> old = graph->Get(record->path);
  // The new record goes in as resolved: keeping an included file's old
  // constant values would leave its includes resolved with stale values.
  if (SameIncludeRecord(old ? &*old : nullptr, record)) return {};
  graph->Update(*record);

  std::set<std::string> affected;
  const bool exports_changed =
      !old || !SameConstants(old->exported_constants, record->exported_constants);
  if (exports_changed) {
    for (std::string& includer : graph->IncludersOf(record->path)) {
      affected.insert(std::move(includer));
    }
  }
  for (const auto& [target, constants] : record->include_entry_constants) {
    if (!old) {
      affected.insert(target);
      continue;
    }
    auto it = old->include_entry_constants.find(target);
    if (it == old->include_entry_constants.end() || !SameConstants(it->second, constants)) {
      affected.insert(target);
    }
  }
  if (old) {
    for (const auto& [target, constants] : old->include_entry_constants) {
      if (!record->include_entry_constants.contains(target)) affected.insert(target);
    }
  }
  affected.erase(record->path);
  affected.erase(std::string());

  type_graphs_->Remove(record->path);
  if (propagate) {
    for (const std::string& path : affected) type_graphs_->Remove(path);
  }
  {
    std::unique_lock lock(mu_);
    diagnostics_.erase(record->path);
    if (propagate) {
      for (const std::string& path : affected) diagnostics_.erase(path);
    }
  }
  IncludeChange change;
  change.changed = true;
  change.exports_changed = exports_changed;
  if (propagate) change.affected.assign(affected.begin(), affected.end());
  return change;
}

Workspace::PathConstants Workspace::ExportedPathConstants(
    const includes::IncludeGraph* graph) const {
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

Workspace::PathConstants Workspace::IndexPathConstants() const {
  PathConstants out;
  for (const SymbolPtr& s : symbols_->SymbolsInNamespace("")) {
    if (s && s->kind == symbols::SymbolKind::kConst && s->value.starts_with('/')) {
      out.push_back({std::string(), base::AsciiLowerText(s->name), s->value});
    }
  }
  return out;
}

std::optional<includes::ConstantMap> Workspace::PathConstantsFor(
    const std::string& path, const PathConstants* sources) const {
  if (path.empty()) return std::nullopt;
  auto graph = Includes();
  if (!graph) return std::nullopt;
  includes::IncludeGraph::EntryConstants inherited = graph->EntryConstantsFor(path);
  if (!inherited.contributed) return GlobalPathConstants(path, graph.get(), sources);
  std::optional<includes::ConstantMap> global = GlobalPathConstants(path, graph.get(), sources);
  includes::ConstantMap out = std::move(inherited.constants);
  if (global) {
    // Inherited values win.
    for (auto& [name, value] : *global) out.emplace(name, std::move(value));
  }
  return out;
}

std::optional<includes::ConstantMap> Workspace::GlobalPathConstants(
    const std::string& path, const includes::IncludeGraph* graph,
    const PathConstants* sources) const {
  if (graph == nullptr || path.empty()) return std::nullopt;
  const std::string file = base::CanonicalPath(path);
  if (file.empty()) return std::nullopt;
  const std::string root = base::CanonicalPath(root_);
  PathConstants own;
  if (sources == nullptr) {
    own = ExportedPathConstants(graph);
    for (PathConstant& c : IndexPathConstants()) own.push_back(std::move(c));
    sources = &own;
  }
  struct Candidate {
    std::string value;
    std::string dir;
    bool conflict = false;
  };
  std::map<std::string, Candidate> candidates;
  for (const PathConstant& c : *sources) {
    if (!c.exporter.empty() && c.exporter == path) continue;
    const std::string dir = base::CanonicalPath(c.value);
    if (dir.empty()) continue;
    if (!StartsWithDir(file, dir) && (root.empty() || !StartsWithDir(dir, root))) continue;
    auto it = candidates.find(c.name);
    if (it == candidates.end() || it->second.value.empty()) {
      candidates[c.name] = Candidate{c.value, dir, false};
    } else if (it->second.dir != dir) {
      // Two directories for one name: neither is trusted.
      it->second.conflict = true;
    }
  }
  includes::ConstantMap out;
  for (auto& [name, c] : candidates) {
    if (!c.conflict && !c.value.empty()) out.emplace(name, std::move(c.value));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<includes::ConstantMap> Workspace::ExportedConstantsOf(
    const std::string& path, std::set<std::string>& visited) {
  if (path.empty()) return std::nullopt;
  const std::string clean = base::CleanPath(path);
  const std::string key = base::CanonicalPath(clean);
  if (key.empty() || !visited.insert(key).second) return std::nullopt;
  auto graph = Includes();
  if (graph && graph->Has(clean)) {
    auto constants = graph->ExportedConstants(clean);
    if (!constants || constants->empty()) return std::nullopt;
    return constants;
  }
  auto parsed = ParseFile(clean);
  if (!parsed) return std::nullopt;
  const includes::ConstantMap constants = PathConstantsFor(clean).value_or(includes::ConstantMap{});
  includes::IncludeInfo record = includes::BuildIncludeInfo(
      clean, (*parsed)->root, constants,
      [this, &visited](const std::string& target) { return ExportedConstantsOf(target, visited); });
  if (record.exported_constants.empty()) return std::nullopt;
  return std::move(record.exported_constants);
}

std::optional<base::Error> Workspace::ResolveIncludePass(std::stop_token stop,
                                                         const std::vector<std::string>& files,
                                                         ParsedFiles* parsed) {
  const auto cancelled = [] {
    return base::Error("include pass cancelled", base::ErrorKind::kCancelled);
  };
  std::vector<std::string> start = IncluderClosure(files);
  if (start.empty()) {
    if (stop.stop_requested()) return cancelled();
    return std::nullopt;
  }
  std::deque<std::string> queue(start.begin(), start.end());
  std::unordered_set<std::string> queued(start.begin(), start.end());
  std::unordered_map<std::string, int> requeues;
  Log().info("{}: include pass: {} files queued", root_, queue.size());
  const int level = LexerPHPVersion();
  // The index does not change while the pass runs; the exported part is
  // recomputed when a file's exported constants change.
  const PathConstants index_constants = IndexPathConstants();
  std::optional<PathConstants> sources;
  const includes::ExportsOf exports_of = [this](const std::string& target) {
    auto graph = Includes();
    return graph ? graph->ExportedConstants(target) : std::nullopt;
  };
  size_t processed = 0, refused = 0;
  while (!queue.empty()) {
    if (stop.stop_requested()) {
      Log().info("{}: include pass cancelled after {} files, {} still queued", root_, processed,
                 queue.size());
      return cancelled();
    }
    const std::string path = std::move(queue.front());
    queue.pop_front();
    queued.erase(path);
    ++processed;
    if (processed % 1000 == 0) {
      Log().info("{}: include pass: {} processed, {} queued, {} refused", root_, processed,
                 queue.size(), refused);
    }
    parsecache::ParsedFilePtr file;
    if (parsed != nullptr) {
      if (auto it = parsed->find(path); it != parsed->end()) file = it->second;
    }
    if (!file) {
      auto fresh = file_cache_.GetParse(path, level);
      if (!fresh || !*fresh) continue;
      file = *fresh;
      if (parsed != nullptr) (*parsed)[path] = file;
    }
    if (!sources) {
      sources = ExportedPathConstants(Includes().get());
      sources->insert(sources->end(), index_constants.begin(), index_constants.end());
    }
    const includes::IncludeInfo record = includes::BuildIncludeInfo(
        path, file->root, PathConstantsFor(path, &*sources).value_or(includes::ConstantMap{}),
        exports_of);
    IncludeChange change = ApplyIncludeRecord(&record, true);
    if (change.exports_changed) sources.reset();
    if (!change.changed) continue;
    for (const std::string& next : change.affected) {
      if (next.empty() || queued.contains(next)) continue;
      const int count = ++requeues[next];
      if (count > kIncludeRequeueLimit) {
        ++refused;
        if (count == kIncludeRequeueLimit + 1) {
          Log().warn("{}: include pass: {} re-queued {} times, not again (asked by {})", root_,
                     next, kIncludeRequeueLimit, path);
        }
        continue;
      }
      queue.push_back(next);
      queued.insert(next);
    }
  }
  Log().info("{}: include pass done: {} processed, {} refused", root_, processed, refused);
  if (stop.stop_requested()) return cancelled();
  return std::nullopt;
}

}  // namespace phpq::workspace
