#include "includes/include_graph.h"

#include <algorithm>
#include <mutex>

namespace phpq::includes {

namespace {

bool HasAbsoluteExport(const IncludeInfo& info) {
  return std::any_of(info.exported_constants.begin(), info.exported_constants.end(),
                     [](const auto& kv) { return kv.second.starts_with('/'); });
}

}  // namespace

void IncludeGraph::UnlinkLocked(const std::string& path, const IncludeInfo& old) {
  for (const std::string& target : old.static_includes) {
    auto it = includers_.find(target);
    if (it == includers_.end()) continue;
    it->second.erase(path);
    if (it->second.empty()) includers_.erase(it);
  }
  absolute_exporters_.erase(path);
}

void IncludeGraph::UpdateLocked(const IncludeInfo& info) {
  if (info.path.empty()) return;
  if (auto it = files_.find(info.path); it != files_.end()) UnlinkLocked(info.path, it->second);
  IncludeInfo& stored = files_[info.path] = info;
  for (const std::string& target : stored.static_includes) includers_[target].insert(info.path);
  if (HasAbsoluteExport(stored)) absolute_exporters_.insert(info.path);
}

void IncludeGraph::Update(const IncludeInfo& info) {
  std::unique_lock lock(mu_);
  UpdateLocked(info);
}

void IncludeGraph::ReplaceAll(const std::map<std::string, IncludeInfo>& infos) {
  std::unique_lock lock(mu_);
  files_.clear();
  includers_.clear();
  absolute_exporters_.clear();
  for (const auto& [path, info] : infos) UpdateLocked(info);
}

void IncludeGraph::Remove(const std::string& path) {
  std::unique_lock lock(mu_);
  auto it = files_.find(path);
  if (it == files_.end()) return;
  UnlinkLocked(path, it->second);
  files_.erase(it);
  // Its includers are not listed again until they are updated.
  includers_.erase(path);
}

std::optional<IncludeInfo> IncludeGraph::Get(const std::string& path) const {
  std::shared_lock lock(mu_);
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

bool IncludeGraph::Has(const std::string& path) const {
  std::shared_lock lock(mu_);
  return files_.contains(path);
}

std::optional<ConstantMap> IncludeGraph::ExportedConstants(const std::string& path) const {
  std::shared_lock lock(mu_);
  auto it = files_.find(path);
  if (it == files_.end() || it->second.exported_constants.empty()) return std::nullopt;
  return it->second.exported_constants;
}

std::vector<std::string> IncludeGraph::IncludersOf(const std::string& path) const {
  std::shared_lock lock(mu_);
  auto it = includers_.find(path);
  if (it == includers_.end()) return {};
  return {it->second.begin(), it->second.end()};
}

std::vector<std::string> IncludeGraph::TransitiveIncludes(const std::string& path) const {
  std::shared_lock lock(mu_);
  std::set<std::string> seen;
  std::vector<const std::string*> stack{&path};
  // An explicit stack: include chains in real projects can be long.
  while (!stack.empty()) {
    const std::string* current = stack.back();
    stack.pop_back();
    auto it = files_.find(*current);
    if (it == files_.end()) continue;
    const auto& targets = it->second.static_includes;
    for (auto t = targets.rbegin(); t != targets.rend(); ++t) {
      if (*t == path || !seen.insert(*t).second) continue;
      stack.push_back(&*t);
    }
  }
  return {seen.begin(), seen.end()};
}

IncludeGraph::EntryConstants IncludeGraph::EntryConstantsFor(const std::string& path) const {
  EntryConstants out;
  if (path.empty()) return out;
  std::shared_lock lock(mu_);
  auto inc = includers_.find(path);
  if (inc == includers_.end() || inc->second.empty()) return out;
  out.has_includers = true;
  for (const std::string& includer : inc->second) {
    auto file = files_.find(includer);
    if (file == files_.end()) continue;
    auto entry = file->second.include_entry_constants.find(path);
    if (entry == file->second.include_entry_constants.end() || entry->second.empty()) continue;
    if (!out.contributed) {
      out.constants = entry->second;
      out.contributed = true;
    } else {
      std::erase_if(out.constants, [&](const auto& kv) {
        auto v = entry->second.find(kv.first);
        return v == entry->second.end() || v->second != kv.second;
      });
    }
    if (out.constants.empty()) return out;
  }
  return out;
}

void IncludeGraph::ForEach(const Visit& visit) const {
  std::shared_lock lock(mu_);
  for (const auto& [path, record] : files_) {
    if (!visit(path, record)) return;
  }
}

void IncludeGraph::ForEachAbsoluteExporter(const Visit& visit) const {
  std::shared_lock lock(mu_);
  for (const std::string& path : absolute_exporters_) {
    auto it = files_.find(path);
    if (it == files_.end()) continue;
    if (!visit(path, it->second)) return;
  }
}

}  // namespace phpq::includes
