// What one file sees: the project declarations of the files it includes,
// directly or not, and every declaration of the three outside indexes.

#include <algorithm>
#include <unordered_set>

#include "workspace/workspace.h"

namespace phpq::workspace {

bool VisibleKeySet::Contains(std::string_view key) const {
  const std::string text(key);
  return (project_ && project_->contains(text)) || (outside_ && outside_->contains(text));
}

size_t VisibleKeySet::Size() const {
  return (project_ ? project_->size() : 0) + (outside_ ? outside_->size() : 0);
}

std::vector<std::string> Workspace::VisibleFiles(const std::string& path,
                                                 const includes::IncludeGraph* graph) const {
  std::vector<std::string> out{path};
  if (graph == nullptr) return out;
  for (std::string& file : graph->TransitiveIncludes(path)) {
    if (file != path) out.push_back(std::move(file));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

namespace {
// The project's declarations of the visible files, one per file and fqcn.
void AppendProjectPart(const symbols::SymbolIndex& index, const std::vector<std::string>& files,
                       SymbolList& out) {
  std::unordered_set<std::string> seen;
  for (const std::string& file : files) {
    for (SymbolPtr& s : index.SymbolsOfFile(file)) {
      if (s && seen.insert(file + "|" + s->fqcn).second) out.push_back(std::move(s));
    }
  }
}
}  // namespace

SymbolList Workspace::VisibleSymbols(const std::string& path, SymbolList buffer) const {
  std::shared_ptr<includes::IncludeGraph> graph = Includes();
  const Outside o = OutsideIndexes();
  if (buffer.capacity() < 4096) buffer.reserve(4096);
  AppendProjectPart(*symbols_, VisibleFiles(path, graph.get()), buffer);
  for (const symbols::SymbolIndex* index : {o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index != nullptr) index->AllTo(buffer);
  }
  return buffer;
}

std::shared_ptr<const VisibleKeySet::Keys> Workspace::OutsideKeys(uint64_t generation,
                                                                  const Outside& o) {
  {
    std::shared_lock lock(mu_);
    if (outside_keys_generation_ == generation && outside_keys_) return outside_keys_;
  }
  auto keys = std::make_shared<VisibleKeySet::Keys>();
  SymbolList all;
  for (const symbols::SymbolIndex* index : {o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index != nullptr) index->AllTo(all);
  }
  keys->reserve(all.size());
  for (const SymbolPtr& s : all) {
    if (s) keys->insert(s->IdentityKey());
  }
  std::unique_lock lock(mu_);
  if (generation_ == generation) {
    outside_keys_generation_ = generation;
    outside_keys_ = keys;
  }
  return keys;
}

VisibleKeySetPtr Workspace::VisibleSymbolKeys(const std::string& path) {
  if (path.empty()) return nullptr;
  uint64_t generation = 0;
  std::shared_ptr<includes::IncludeGraph> graph;
  Outside o;
  {
    std::shared_lock lock(mu_);
    generation = generation_;
    auto it = symbol_set_cache_.find(path);
    if (it != symbol_set_cache_.end() && it->second.generation == generation) {
      return it->second.keys;
    }
    graph = includes_;
    o = {vendor_symbols_, stub_symbols_, include_path_symbols_};
  }
  SymbolList project;
  AppendProjectPart(*symbols_, VisibleFiles(path, graph.get()), project);
  auto project_keys = std::make_shared<VisibleKeySet::Keys>();
  project_keys->reserve(project.size());
  for (const SymbolPtr& s : project) project_keys->insert(s->IdentityKey());
  auto keys =
      std::make_shared<const VisibleKeySet>(std::move(project_keys), OutsideKeys(generation, o));
  std::unique_lock lock(mu_);
  if (generation_ == generation) {
    symbol_set_cache_[path] = {generation, keys};
    return keys;
  }
  // The generation moved on: keep nothing, but prefer a set another task
  // stored for the current one.
  auto it = symbol_set_cache_.find(path);
  if (it != symbol_set_cache_.end() && it->second.generation == generation_) {
    return it->second.keys;
  }
  return keys;
}

SymbolList Workspace::LookupVisibleSymbolCandidates(const std::string& path, std::string_view name,
                                                    SymbolList buffer) const {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  if (name.empty()) return {};
  std::shared_ptr<includes::IncludeGraph> graph = Includes();
  const Outside o = OutsideIndexes();
  const std::vector<std::string> files = VisibleFiles(path, graph.get());
  const std::unordered_set<std::string> visible(files.begin(), files.end());
  std::unordered_set<std::string> seen;
  for (SymbolPtr& s : symbols_->LookupAll(name)) {
    if (s && visible.contains(s->file) && seen.insert(s->IdentityKey()).second) {
      buffer.push_back(std::move(s));
    }
  }
  for (const symbols::SymbolIndex* index : {o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index == nullptr) continue;
    for (SymbolPtr& s : index->LookupAll(name)) {
      if (s && seen.insert(s->IdentityKey()).second) buffer.push_back(std::move(s));
    }
  }
  return buffer;
}

SymbolList Workspace::LookupVisibleSymbolByShortNameCandidates(const std::string& path,
                                                               std::string_view short_name,
                                                               SymbolList buffer) const {
  std::string_view trimmed = short_name;
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) {
    trimmed.remove_prefix(1);
  }
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) {
    trimmed.remove_suffix(1);
  }
  if (trimmed.empty()) return {};
  std::shared_ptr<includes::IncludeGraph> graph = Includes();
  const Outside o = OutsideIndexes();
  const std::vector<std::string> files = VisibleFiles(path, graph.get());
  const std::unordered_set<std::string> visible(files.begin(), files.end());
  std::unordered_set<std::string> seen;
  const symbols::SymbolIndex* sources[] = {symbols_.get(), o.vendor.get(), o.stubs.get(),
                                           o.include_paths.get()};
  for (int i = 0; i < 4; ++i) {
    if (sources[i] == nullptr) continue;
    for (SymbolPtr& s : sources[i]->AppendByShortName(short_name, {})) {
      if (!s || (i == 0 && !visible.contains(s->file))) continue;
      if (seen.insert(s->IdentityKey()).second) buffer.push_back(std::move(s));
    }
  }
  return buffer;
}

SymbolPtr Workspace::LookupVisibleSymbolByShortName(const std::string& path,
                                                    std::string_view short_name) const {
  SymbolList found = LookupVisibleSymbolByShortNameCandidates(path, short_name);
  return found.empty() ? nullptr : found.front();
}

void Workspace::InvalidateLookups() {
  std::unique_lock lock(mu_);
  RaiseGenerationLocked();
}

}  // namespace phpq::workspace
