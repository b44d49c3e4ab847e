// The reference edges and usage counts of SymbolIndex.

#include <mutex>

#include "symbols/names.h"
#include "symbols/symbol_index.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

using ReadLock = std::shared_lock<std::shared_mutex>;
using WriteLock = std::unique_lock<std::shared_mutex>;

std::string_view ShortName(std::string_view name) {
  size_t cut = name.rfind('\\');
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

uint32_t SymbolIndex::TargetId(const RefEdge& edge) {
  auto [it, inserted] =
      target_ids_.emplace(edge.target_fqcn, static_cast<uint32_t>(targets_.size()));
  if (inserted) {
    targets_.push_back(edge.target_fqcn);
    target_keys_.push_back(FqcnKey(edge.target_fqcn));
  }
  return it->second;
}

RefEdge SymbolIndex::CopyOut(const StoredEdge& e, uint32_t file_id) const {
  RefEdge out;
  out.target_fqcn = targets_[e.target];
  out.target_fqcn_lower = std::string(target_keys_[e.target]);
  out.kind = e.kind;
  out.file = files_[file_id];
  if (e.has_pos) out.pos = e.pos;
  return out;
}

void SymbolIndex::RemoveFileEdgesLocked(const std::string& file) {
  auto fit = edges_by_file_.find(file);
  if (fit == edges_by_file_.end()) return;
  uint32_t file_id = fit->second.file_id;
  for (const StoredEdge& e : fit->second.edges) {
    std::string_view key = target_keys_[e.target];
    if (auto cit = counts_.find(key); cit != counts_.end()) {
      cit->second.Increment(e.kind, -1);
      if (cit->second.Total() == 0) counts_.erase(cit);
    }
    // The file's whole list under the target goes at once: no scan of
    // the target's other edges.
    if (auto tit = edges_by_target_.find(key); tit != edges_by_target_.end()) {
      tit->second.erase(file_id);
      if (tit->second.empty()) edges_by_target_.erase(tit);
    }
  }
  edge_count_ -= fit->second.edges.size();
  edges_by_file_.erase(fit);
}

void SymbolIndex::SetFileEdgesLocked(const std::string& file, std::vector<RefEdge> edges) {
  RemoveFileEdgesLocked(file);
  auto [fid, inserted] = file_ids_.emplace(file, static_cast<uint32_t>(files_.size()));
  if (inserted) files_.push_back(file);
  uint32_t file_id = fid->second;
  FileEdgeList list{file_id, {}};
  list.edges.reserve(edges.size());
  for (const RefEdge& edge : edges) {
    if (edge.target_fqcn.empty()) continue;
    StoredEdge e{TargetId(edge), edge.kind, edge.pos.has_value(),
                 edge.pos.value_or(base::Position{})};
    std::string_view key = target_keys_[e.target];
    edges_by_target_[key][file_id].push_back(e);
    counts_[key].Increment(e.kind, 1);
    list.edges.push_back(e);
  }
  if (list.edges.empty()) return;
  edge_count_ += list.edges.size();
  edges_by_file_.emplace(file, std::move(list));
}

void SymbolIndex::SetFileEdges(std::string_view file, std::vector<RefEdge> edges) {
  WriteLock lock(edges_mu_);
  SetFileEdgesLocked(std::string(file), std::move(edges));
}

void SymbolIndex::SetFileEdgesBatch(std::vector<FileEdges> batch) {
  if (batch.empty()) return;
  WriteLock lock(edges_mu_);
  for (FileEdges& f : batch) SetFileEdgesLocked(f.file, std::move(f.edges));
}

void SymbolIndex::RemoveFileEdges(std::string_view file) {
  WriteLock lock(edges_mu_);
  RemoveFileEdgesLocked(std::string(file));
}

void SymbolIndex::ReserveEdges(int64_t n) {
  if (n <= 0) return;
  WriteLock lock(edges_mu_);
  if (edges_by_file_.empty()) edges_by_file_.reserve(static_cast<size_t>(n));
  size_t targets = static_cast<size_t>(n * 2 / 5 + 1);
  if (edges_by_target_.empty()) edges_by_target_.reserve(targets);
  if (counts_.empty()) counts_.reserve(targets);
}

std::vector<RefEdge> SymbolIndex::EdgesToLocked(std::string_view key) const {
  std::vector<RefEdge> out;
  auto it = edges_by_target_.find(key);
  if (it == edges_by_target_.end()) return out;
  for (const auto& [file_id, edges] : it->second) {
    for (const StoredEdge& e : edges) out.push_back(CopyOut(e, file_id));
  }
  return out;
}

std::vector<RefEdge> SymbolIndex::EdgesTo(std::string_view target) const {
  std::string_view key = FqcnKey(target);
  ReadLock lock(edges_mu_);
  return EdgesToLocked(key);
}

std::vector<RefEdge> SymbolIndex::EdgesOfFile(std::string_view file) const {
  ReadLock lock(edges_mu_);
  std::vector<RefEdge> out;
  auto it = edges_by_file_.find(std::string(file));
  if (it == edges_by_file_.end()) return out;
  for (const StoredEdge& e : it->second.edges) out.push_back(CopyOut(e, it->second.file_id));
  return out;
}

std::vector<RefEdge> SymbolIndex::FindEdgesForMember(std::string_view key) const {
  size_t at = key.find(kMemberSeparator);
  if (at == std::string_view::npos) return EdgesTo(key);
  std::string owner(key.substr(0, at));
  std::string member(key.substr(at + kMemberSeparator.size()));
  // "::$p" keeps its "$" in the member, so trait property keys are formed
  // the same way as the key asked for.
  std::vector<std::string> extra;
  {
    ReadLock lock(symbols_mu_);
    SymbolPtr self = LookupLocked(owner);
    auto declared = [&](const std::string& cls) {
      return by_key_.contains(FqcnKey(cls + std::string(kMemberSeparator) + member));
    };
    if (self != nullptr && self->kind == SymbolKind::kTrait) {
      for (const auto& [k, s] : by_key_) {
        if (s->kind != SymbolKind::kClass) continue;
        bool uses = false;
        for (const std::string& t : s->used_traits) {
          if (types::LowerText(t) == types::LowerText(owner)) uses = true;
        }
        if (uses && !declared(s->fqcn)) {
          extra.push_back(s->fqcn + std::string(kMemberSeparator) + member);
        }
      }
      std::sort(extra.begin(), extra.end());
    } else if (self != nullptr && self->kind == SymbolKind::kClass && !declared(self->fqcn)) {
      // A class that redeclares the member hides the traits' one.
      for (const std::string& t : self->used_traits) {
        extra.push_back(t + std::string(kMemberSeparator) + member);
      }
    }
  }
  std::vector<std::string_view> keys{FqcnKey(key)};
  for (const std::string& e : extra) keys.push_back(FqcnKey(e));
  ReadLock lock(edges_mu_);
  std::vector<RefEdge> out;
  for (std::string_view k : keys) {
    for (RefEdge& e : EdgesToLocked(k)) out.push_back(std::move(e));
  }
  return out;
}

void SymbolIndex::FilesCallingFunctions(const std::unordered_set<std::string>& names,
                                        std::set<std::string>& out) const {
  if (names.empty()) return;
  ReadLock lock(edges_mu_);
  for (const auto& [key, by_file] : edges_by_target_) {
    if (!names.contains(types::LowerText(ShortName(key)))) continue;
    for (const auto& [file_id, edges] : by_file) {
      for (const StoredEdge& e : edges) {
        if (e.kind == RefKind::kFunctionCall && !files_[file_id].empty()) {
          out.insert(files_[file_id]);
          break;
        }
      }
    }
  }
}

std::map<std::string, std::vector<RefEdge>> SymbolIndex::SnapshotEdgesByFile() const {
  ReadLock lock(edges_mu_);
  std::map<std::string, std::vector<RefEdge>> out;
  for (const auto& [file, list] : edges_by_file_) {
    if (list.edges.empty()) continue;
    auto& edges = out[file];
    for (const StoredEdge& e : list.edges) edges.push_back(CopyOut(e, list.file_id));
  }
  return out;
}

UsageCounts SymbolIndex::UsageCountsOf(std::string_view name) const {
  std::string_view key = FqcnKey(name);
  std::string lower = types::LowerText(name);
  ReadLock lock(edges_mu_);
  UsageCounts total;
  for (const auto* table : {&external1_, &external2_, &external3_}) {
    if (auto it = (*table)->find(lower); it != (*table)->end()) total = total.Add(it->second);
  }
  if (auto it = counts_.find(key); it != counts_.end()) total = total.Add(it->second);
  return total;
}

void SymbolIndex::SetExternalCounts1(std::shared_ptr<const CountTable> table) {
  WriteLock lock(edges_mu_);
  external1_ = table ? std::move(table) : std::make_shared<CountTable>();
}
void SymbolIndex::SetExternalCounts2(std::shared_ptr<const CountTable> table) {
  WriteLock lock(edges_mu_);
  external2_ = table ? std::move(table) : std::make_shared<CountTable>();
}
void SymbolIndex::SetExternalCounts3(std::shared_ptr<const CountTable> table) {
  WriteLock lock(edges_mu_);
  external3_ = table ? std::move(table) : std::make_shared<CountTable>();
}

std::map<std::string, UsageCounts> SymbolIndex::SnapshotUsageCounts() const {
  // The edges lock guards the counts; the symbols lock would not hold off
  // their writers.
  ReadLock lock(edges_mu_);
  std::map<std::string, UsageCounts> out;
  for (const auto& [key, counts] : counts_) out.emplace(std::string(key), counts);
  return out;
}

size_t SymbolIndex::EdgeCount() const {
  ReadLock lock(edges_mu_);
  return edge_count_;
}

}  // namespace phpq::symbols
