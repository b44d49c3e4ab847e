// The reference edges and usage counts of SymbolIndex.

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "base/processor_count.h"
#include "base/sched/task_group.h"
#include "containers/compact_text.h"
#include "containers/key_text.h"
#include "containers/text_hash.h"
#include "symbols/address_map.h"
#include "symbols/names.h"
#include "symbols/symbol_index.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

using ReadLock = std::shared_lock<std::shared_mutex>;
using WriteLock = std::unique_lock<std::shared_mutex>;
using SymbolsReadLock = std::shared_lock<ShardedSharedMutex>;

// The slots of a thread's memo of PrepareEdges, a power of two. Every
// thread that ever filed edges keeps one for the life of the process
// (40 bytes a slot), so it stays small: a file's repeated targets are met by
// its own map, the memo only spares the shared tables across files.
constexpr size_t kMemoSlots = size_t{1} << 10;
// A large batch counts its files into this many ranges of keys at once.
constexpr uint64_t kKeyRanges = 8;

std::string_view ShortName(std::string_view name) {
  size_t cut = name.rfind('\\');
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

std::pair<std::string_view, std::string_view> SymbolIndex::EdgeTarget(std::string_view target) {
  return InternedEdgeTarget(types::InternBytes(target));
}

// The target and its key (FqcnKey). A target without a capital is its own
// key: one shared lookup instead of two.
std::pair<std::string_view, std::string_view> SymbolIndex::InternedEdgeTarget(
    std::string_view interned) {
  const bool capital =
      std::any_of(interned.begin(), interned.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  if (!capital) return {interned, interned};
  // FqcnKey in this thread's room: most targets are longer than a string
  // holds in place.
  thread_local std::string buf;
  return {interned, containers::InternKey(FqcnKeyOf(interned, buf))};
}

PreparedEdges SymbolIndex::PrepareEdges(const std::vector<FileEdges>& batch) {
  // Outside the lock: filing under it then hashes pointers only, once per
  // distinct target of a file. The files of a project name few targets
  // many times; this thread's memo, kept from call to call, asks the
  // shared tables once each. Its texts are interned, valid for the process.
  // A slot by hash, taken over by the next target of its hash: no nodes to
  // make, and no table to empty when it fills. On the heap, so only the
  // threads that file edges have one.
  struct Made {
    uint64_t hash = 0;
    std::pair<std::string_view, std::string_view> target;
  };
  thread_local std::unique_ptr<Made[]> memo;
  if (memo == nullptr) memo = std::make_unique<Made[]>(kMemoSlots);
  // The file's targets by their number in it.
  thread_local AddressMap<uint32_t> local;
  PreparedEdges out;
  out.files.reserve(batch.size());
  for (const FileEdges& f : batch) {
    PreparedEdges::File& file = out.files.emplace_back();
    file.path = f.file;
    file.edges.reserve(f.edges.size());
    local.Clear();
    for (const RefEdge& e : f.edges) {
      if (e.target_fqcn.empty()) continue;
      const uint64_t hash = containers::TextHash(e.target_fqcn);
      Made& made = memo[hash & (kMemoSlots - 1)];
      if (made.hash != hash || made.target.first != e.target_fqcn) {
        made.hash = hash;
        made.target = EdgeTarget(e.target_fqcn);
      }
      // Interned texts are one copy each: the address names the text.
      auto [number, fresh] = local.TryEmplace(made.target.first.data());
      if (fresh) {
        number = static_cast<uint32_t>(file.targets.size());
        file.targets.push_back(made.target);
      }
      file.edges.push_back(
          PackedEdge{number, e.kind, e.pos.has_value(), e.pos.value_or(base::Position{})});
    }
  }
  return out;
}

UsageCounts SymbolIndex::KeyEdges::Counts() const {
  UsageCounts out;
  by_kind.ForEach([&](size_t kind, uint32_t n) { out.Increment(static_cast<RefKind>(kind), n); });
  return out;
}

void SymbolIndex::KeyEdges::Count(RefKind kind, int delta) {
  by_kind.Add(static_cast<size_t>(kind), delta);
}

std::optional<uint32_t> SymbolIndex::KeyIdLocked(std::string_view key) const {
  return key_ids_.Find(key, [this](uint32_t id) { return keys_[id].key(); });
}

uint32_t SymbolIndex::TargetId(std::string_view target, std::string_view key) {
  return TargetId(target, key, KeyNumbers::Hash(key));
}

uint32_t SymbolIndex::TargetId(std::string_view target, std::string_view key, uint32_t hash) {
  std::optional<uint32_t> key_id =
      key_ids_.Find(key, hash, [this](uint32_t id) { return keys_[id].key(); });
  if (key_id) {
    // Interned texts are one copy each: the address names the text.
    for (uint32_t t = keys_[*key_id].first_target; t != kNoTarget; t = next_target_[t]) {
      if (targets_[t].data() == target.data() && targets_[t].size() == target.size()) return t;
    }
  } else {
    key_id = static_cast<uint32_t>(keys_.size());
    // A quarter more at a time, not twice as many: the keys stay for the
    // index's life.
    if (keys_.size() == keys_.capacity()) keys_.reserve(keys_.size() + keys_.size() / 4 + 16);
    KeyEdges& added = keys_.emplace_back();
    added.key_data = key.data();
    added.key_size = static_cast<uint32_t>(key.size());
    key_ids_.AddHashed(hash, *key_id);
  }
  const auto id = static_cast<uint32_t>(targets_.size());
  targets_.push_back(target);
  target_key_.push_back(*key_id);
  next_target_.push_back(std::exchange(keys_[*key_id].first_target, id));
  return id;
}

uint32_t SymbolIndex::FileId(const std::string& file) {
  if (auto it = file_ids_.find(file); it != file_ids_.end()) return it->second;
  const std::string_view path = containers::InternText(file);
  const auto id = static_cast<uint32_t>(files_.size());
  file_ids_.emplace(path, id);
  files_.push_back(path);
  lists_.emplace_back();
  return id;
}

RefEdge SymbolIndex::CopyOut(const StoredEdge& e, uint32_t file_id) const {
  RefEdge out;
  out.target_fqcn = std::string(targets_[e.target]);
  out.target_fqcn_lower = std::string(keys_[target_key_[e.target]].key());
  out.kind = e.kind();
  out.file = std::string(files_[file_id]);
  out.pos = e.pos(lists_[file_id].wide);
  return out;
}

template <typename Visit>
void SymbolIndex::ForEachKeyRun(const FileEdgeList& list, Visit&& visit) const {
  size_t i = 0;
  while (i < list.by_key.size()) {
    uint32_t key = KeyOf(list.edges[list.by_key[i]]);
    size_t end = i + 1;
    while (end < list.by_key.size() && KeyOf(list.edges[list.by_key[end]]) == key) ++end;
    visit(key, i, end);
    i = end;
  }
}

void SymbolIndex::RemoveFileEdgesLocked(uint32_t file_id) {
  FileEdgeList& list = lists_[file_id];
  if (list.edges.empty()) return;
  // One step per target the file refers to: no scan of another file's
  // edges, nor of the target's list beyond a binary search.
  ForEachKeyRun(list, [&](uint32_t key, size_t first, size_t last) {
    KeyEdges& k = keys_[key];
    for (size_t i = first; i < last; ++i) k.Count(list.edges[list.by_key[i]].kind(), -1);
    k.files.Erase(file_id);
  });
  edge_count_ -= list.edges.size();
  list = FileEdgeList{};
}

void SymbolIndex::AddFileEdgesLocked(uint32_t file_id) {
  AddFileKeysLocked(file_id, 0, UINT32_MAX);
  edge_count_ += lists_[file_id].edges.size();
}

void SymbolIndex::AddFileKeysLocked(uint32_t file_id, uint32_t first_key, uint32_t end_key) {
  const FileEdgeList& list = lists_[file_id];
  size_t i = std::partition_point(list.by_key.begin(), list.by_key.end(),
                                  [&](uint32_t e) { return KeyOf(list.edges[e]) < first_key; }) -
             list.by_key.begin();
  while (i < list.by_key.size()) {
    const uint32_t key = KeyOf(list.edges[list.by_key[i]]);
    if (key >= end_key) break;
    KeyEdges& k = keys_[key];
    for (; i < list.by_key.size() && KeyOf(list.edges[list.by_key[i]]) == key; ++i) {
      k.Count(list.edges[list.by_key[i]].kind(), 1);
    }
    k.files.Insert(file_id);
  }
}

void SymbolIndex::SortByKeyLocked(FileEdgeList& list) const {
  // Each edge's key above its index, sorted as plain numbers: the order of
  // a stable sort by key, without looking each key up again at every
  // comparison. This thread's room: files are sorted one after another.
  thread_local std::vector<uint64_t> keyed;
  keyed.resize(list.edges.size());
  for (uint32_t i = 0; i < keyed.size(); ++i) {
    keyed[i] = uint64_t{KeyOf(list.edges[i])} << 32 | i;
  }
  std::sort(keyed.begin(), keyed.end());
  list.by_key.resize(keyed.size());
  for (size_t i = 0; i < keyed.size(); ++i) list.by_key[i] = static_cast<uint32_t>(keyed[i]);
}

bool SymbolIndex::HasKeyLocked(const FileEdgeList& list, uint32_t key) const {
  auto it = std::partition_point(list.by_key.begin(), list.by_key.end(),
                                 [&](uint32_t i) { return KeyOf(list.edges[i]) < key; });
  return it != list.by_key.end() && KeyOf(list.edges[*it]) == key;
}

void SymbolIndex::RetargetFileEdges(std::string_view file,
                                    const std::vector<EdgeRetarget>& changes) {
  if (changes.empty()) return;
  std::vector<std::pair<std::string_view, std::string_view>> to;
  to.reserve(changes.size());
  for (const EdgeRetarget& c : changes) to.push_back(EdgeTarget(c.to));
  WriteLock lock(edges_mu_);
  auto it = file_ids_.find(file);
  if (it == file_ids_.end()) return;
  uint32_t file_id = it->second;
  FileEdgeList& list = lists_[file_id];
  // The counts move edge by edge; a key the file no longer names, or names
  // now, leaves or joins the key's files.
  std::vector<uint32_t> touched;
  for (size_t c = 0; c < changes.size(); ++c) {
    if (changes[c].edge >= list.edges.size()) continue;
    StoredEdge& e = list.edges[changes[c].edge];
    if (targets_[e.target] != changes[c].from) continue;
    touched.push_back(KeyOf(e));
    keys_[KeyOf(e)].Count(e.kind(), -1);
    e.target = TargetId(to[c].first, to[c].second);
    keys_[KeyOf(e)].Count(e.kind(), 1);
    touched.push_back(KeyOf(e));
  }
  if (touched.empty()) return;
  ++edge_generation_;
  SortByKeyLocked(list);
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  for (uint32_t key : touched) {
    containers::SortedIds& files = keys_[key].files;
    if (HasKeyLocked(list, key)) {
      files.Insert(file_id);
    } else {
      files.Erase(file_id);
    }
  }
}

void SymbolIndex::SetFileEdges(std::string_view file, std::vector<RefEdge> edges) {
  std::vector<FileEdges> batch;
  batch.push_back({std::string(file), std::move(edges)});
  SetPreparedEdges(PrepareEdges(batch));
}

void SymbolIndex::SetFileEdgesBatch(std::vector<FileEdges> batch) {
  if (batch.empty()) return;
  SetPreparedEdges(PrepareEdges(batch));
}

void SymbolIndex::SetPreparedEdges(const PreparedEdges& batch) {
  if (batch.files.empty()) return;
  SetPreparedEdges(PreparedEdges(batch));
}

uint64_t SymbolIndex::SetPreparedEdges(PreparedEdges&& batch, const RunTasks& run) {
  if (batch.files.empty()) return EdgeGeneration();
  const size_t n = batch.files.size();
  // Outside the lock: the batch's distinct targets in the order filing file
  // after file meets them, and each file's targets by their number there
  // (file i's from local_at[i] on). Files without edges name none.
  std::vector<const std::pair<std::string_view, std::string_view>*> distinct;
  std::vector<uint32_t> local;
  std::vector<size_t> local_at(n + 1, 0);
  {
    for (size_t i = 0; i < n; ++i) {
      const PreparedEdges::File& f = batch.files[i];
      local_at[i + 1] = local_at[i] + (f.edges.empty() ? 0 : f.targets.size());
    }
    local.resize(local_at[n]);
    // Interned texts are one copy each: the address names the text.
    AddressMap<uint32_t> numbers;
    // A large batch's files mostly name targets other files name too: a
    // project has some third as many distinct targets as its files list,
    // and room for a quarter grows once or not at all.
    if (run) numbers.Reserve(local.size() / 4);
    for (size_t i = 0; i < n; ++i) {
      const PreparedEdges::File& f = batch.files[i];
      if (f.edges.empty()) continue;
      uint32_t* numbered = local.data() + local_at[i];
      for (const auto& target : f.targets) {
        auto [number, fresh] = numbers.TryEmplace(target.first.data());
        if (fresh) {
          number = static_cast<uint32_t>(distinct.size());
          distinct.push_back(&target);
        }
        *numbered++ = number;
      }
    }
  }
  // The keys' hashes, on several threads for a large batch.
  std::vector<uint32_t> hashes(distinct.size());
  const auto hash_range = [&](size_t r, size_t ranges) {
    for (size_t i = distinct.size() * r / ranges; i < distinct.size() * (r + 1) / ranges; ++i) {
      hashes[i] = KeyNumbers::Hash(distinct[i]->second);
    }
  };
  if (run) {
    const size_t ranges = std::clamp<size_t>(distinct.size() / 4096, 1, kKeyRanges);
    run(ranges, [&](size_t r) { hash_range(r, ranges); });
  } else {
    hash_range(0, 1);
  }
  WriteLock lock(edges_mu_);
  const uint64_t generation = ++edge_generation_;
  if (run) {
    // One large batch: the tables take their size once.
    key_ids_.Reserve(key_ids_.size() + distinct.size());
    targets_.reserve(targets_.size() + distinct.size());
    target_key_.reserve(target_key_.size() + distinct.size());
    next_target_.reserve(next_target_.size() + distinct.size());
    keys_.reserve(keys_.size() + distinct.size());
  }
  std::vector<uint32_t> ids;
  ids.reserve(distinct.size());
  for (size_t i = 0; i < distinct.size(); ++i) {
    ids.push_back(TargetId(distinct[i]->first, distinct[i]->second, hashes[i]));
  }
  // A file listed twice keeps its last edges.
  std::vector<uint32_t> file_ids(n);
  for (size_t i = 0; i < n; ++i) {
    file_ids[i] = FileId(batch.files[i].path);
    RemoveFileEdgesLocked(file_ids[i]);
  }
  std::vector<size_t> last_of(files_.size(), n);
  for (size_t i = 0; i < n; ++i) last_of[file_ids[i]] = i;
  std::vector<size_t> filed;
  filed.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (last_of[file_ids[i]] == i && !batch.files[i].edges.empty()) filed.push_back(i);
  }
  // Each file's own list: no table changes, so the files may go at once.
  const auto fill = [&](size_t j) {
    const size_t i = filed[j];
    FileEdgeList& list = lists_[file_ids[i]];
    std::vector<PackedEdge>& edges = batch.files[i].edges;
    list.edges.reserve(edges.size());
    for (const PackedEdge& e : edges) {
      list.edges.emplace_back(ids[local[local_at[i] + e.target]], e.kind,
                              e.has_pos ? std::optional(e.pos) : std::nullopt, list.wide);
    }
    list.wide.shrink_to_fit();
    std::vector<PackedEdge>().swap(edges);
    SortByKeyLocked(list);
  };
  if (!run) {
    for (size_t j = 0; j < filed.size(); ++j) fill(j);
    for (size_t i : filed) AddFileEdgesLocked(file_ids[i]);
    return generation;
  }
  run(filed.size(), fill);
  // Then the keys in ranges apart, each range's files in filing order as
  // one by one: every key's counts and files come out the same.
  const auto keys = static_cast<uint64_t>(keys_.size());
  const uint64_t ranges = std::clamp<uint64_t>(filed.size() / 64, 1, kKeyRanges);
  run(ranges, [&](size_t r) {
    const auto first_key = static_cast<uint32_t>(keys * r / ranges);
    const auto end_key = static_cast<uint32_t>(keys * (r + 1) / ranges);
    for (size_t i : filed) AddFileKeysLocked(file_ids[i], first_key, end_key);
  });
  for (size_t i : filed) edge_count_ += lists_[file_ids[i]].edges.size();
  return generation;
}

void SymbolIndex::RemoveFileEdges(std::string_view file) {
  WriteLock lock(edges_mu_);
  auto it = file_ids_.find(file);
  if (it == file_ids_.end()) return;
  ++edge_generation_;
  RemoveFileEdgesLocked(it->second);
}

void SymbolIndex::ReserveEdges(int64_t n) {
  if (n <= 0) return;
  WriteLock lock(edges_mu_);
  size_t targets = static_cast<size_t>(n * 2 / 5 + 1);
  if (key_ids_.size() == 0) key_ids_.Reserve(targets);
}

void SymbolIndex::ClearEdgesLocked() {
  targets_.clear();
  target_key_.clear();
  next_target_.clear();
  keys_.clear();
  key_ids_.Clear();
  files_.clear();
  file_ids_.clear();
  lists_.clear();
  edge_count_ = 0;
  ++edge_generation_;
}

void SymbolIndex::AppendEdgesToLocked(std::string_view key, std::vector<RefEdge>& out) const {
  std::optional<uint32_t> found = KeyIdLocked(key);
  if (!found) return;
  const uint32_t key_id = *found;
  for (uint32_t file_id : keys_[key_id].files) {
    const FileEdgeList& list = lists_[file_id];
    auto first = std::partition_point(list.by_key.begin(), list.by_key.end(),
                                      [&](uint32_t i) { return KeyOf(list.edges[i]) < key_id; });
    auto last = std::partition_point(first, list.by_key.end(),
                                     [&](uint32_t i) { return KeyOf(list.edges[i]) == key_id; });
    for (auto i = first; i != last; ++i) out.push_back(CopyOut(list.edges[*i], file_id));
  }
}

std::vector<RefEdge> SymbolIndex::EdgesTo(std::string_view target) const {
  std::string buf;
  std::string_view key = FqcnKeyOf(target, buf);
  std::vector<RefEdge> out;
  ReadLock lock(edges_mu_);
  AppendEdgesToLocked(key, out);
  return out;
}

std::vector<RefEdge> SymbolIndex::EdgesOfFile(std::string_view file) const {
  ReadLock lock(edges_mu_);
  std::vector<RefEdge> out;
  auto it = file_ids_.find(file);
  if (it == file_ids_.end()) return out;
  for (const StoredEdge& e : lists_[it->second].edges) out.push_back(CopyOut(e, it->second));
  return out;
}

bool SymbolIndex::HasEdges(std::string_view file) const {
  ReadLock lock(edges_mu_);
  auto it = file_ids_.find(file);
  return it != file_ids_.end() && !lists_[it->second].edges.empty();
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
    SymbolsReadLock lock(symbols_mu_);
    SymbolPtr self = LookupLocked(owner);
    auto declared = [&](const std::string& cls) {
      std::string buf;
      return by_key_.contains(FqcnKeyOf(cls + std::string(kMemberSeparator) + member, buf));
    };
    if (self != nullptr && self->kind == SymbolKind::kTrait) {
      // In no particular order: the list is sorted below.
      by_key_.ForEach([&](containers::KeyText, const KeyBucket& bucket) {
        const SymbolPtr& s = bucket.primary->symbol;
        if (s->kind != SymbolKind::kClass) return;
        bool uses = false;
        for (const std::string& t : s->used_traits()) {
          if (types::LowerText(t) == types::LowerText(owner)) uses = true;
        }
        if (uses && !declared(s->fqcn)) {
          extra.push_back(s->fqcn + std::string(kMemberSeparator) + member);
        }
      });
      std::sort(extra.begin(), extra.end());
    } else if (self != nullptr && self->kind == SymbolKind::kClass && !declared(self->fqcn)) {
      // A class that redeclares the member hides the traits' one.
      for (const std::string& t : self->used_traits()) {
        extra.push_back(t + std::string(kMemberSeparator) + member);
      }
    }
  }
  extra.insert(extra.begin(), std::string(key));
  ReadLock lock(edges_mu_);
  std::vector<RefEdge> out;
  std::string buf;
  for (const std::string& k : extra) AppendEdgesToLocked(FqcnKeyOf(k, buf), out);
  return out;
}

void SymbolIndex::FilesCallingFunctions(const std::unordered_set<std::string>& names,
                                        std::set<std::string>& out) const {
  if (names.empty()) return;
  ReadLock lock(edges_mu_);
  for (uint32_t key_id = 0; key_id < keys_.size(); ++key_id) {
    if (!names.contains(types::LowerText(ShortName(keys_[key_id].key())))) continue;
    for (uint32_t file_id : keys_[key_id].files) {
      for (const StoredEdge& e : lists_[file_id].edges) {
        if (e.kind() == RefKind::kFunctionCall && KeyOf(e) == key_id && !files_[file_id].empty()) {
          out.insert(std::string(files_[file_id]));
          break;
        }
      }
    }
  }
}

std::map<std::string, std::vector<RefEdge>> SymbolIndex::SnapshotEdgesByFile() const {
  ReadLock lock(edges_mu_);
  std::map<std::string, std::vector<RefEdge>> out;
  for (uint32_t file_id = 0; file_id < lists_.size(); ++file_id) {
    if (lists_[file_id].edges.empty()) continue;
    auto& edges = out[std::string(files_[file_id])];
    for (const StoredEdge& e : lists_[file_id].edges) edges.push_back(CopyOut(e, file_id));
  }
  return out;
}

namespace {

// Threads for a copy of `items` items that are cheap one by one: the
// processors, fewer for a short copy.
size_t CopyThreads(size_t items) {
  return std::clamp<size_t>(items / 256, 1, static_cast<size_t>(base::ProcessorCount()));
}

}  // namespace

std::map<std::string, std::vector<InternedEdge>> SymbolIndex::InternedEdgesByFile() const {
  ReadLock lock(edges_mu_);
  std::map<std::string, std::vector<InternedEdge>> out;
  // The map is made in order; the files' lists, each a file's own, are
  // filled on several threads.
  struct Slot {
    std::vector<InternedEdge>* edges;
    uint32_t file_id;
    std::string_view file;
  };
  std::vector<Slot> slots;
  slots.reserve(lists_.size());
  bool one_list_each = true;
  for (uint32_t file_id = 0; file_id < lists_.size(); ++file_id) {
    if (lists_[file_id].edges.empty()) continue;
    auto [it, inserted] = out.try_emplace(std::string(files_[file_id]));
    one_list_each = one_list_each && inserted;
    slots.push_back(Slot{&it->second, file_id, it->first});
  }
  auto fill = [&](const Slot& slot) {
    std::vector<InternedEdge>& edges = *slot.edges;
    const FileEdgeList& list = lists_[slot.file_id];
    edges.reserve(edges.size() + list.edges.size());
    for (const StoredEdge& e : list.edges) {
      InternedEdge& out_edge = edges.emplace_back();
      out_edge.target_fqcn = targets_[e.target];
      out_edge.target_fqcn_lower = keys_[target_key_[e.target]].key();
      out_edge.kind = e.kind();
      out_edge.file = slot.file;
      out_edge.pos = e.pos(list.wide);
    }
  };
  constexpr size_t kBatch = 32;
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t b = next.fetch_add(kBatch); b < slots.size(); b = next.fetch_add(kBatch)) {
      for (size_t i = b; i < std::min(slots.size(), b + kBatch); ++i) fill(slots[i]);
    }
  };
  {
    base::TaskGroup helpers;
    // Two numbers of one path would share a list.
    const size_t threads = one_list_each ? CopyThreads(slots.size()) : 1;
    for (size_t t = 1; t < threads; ++t) helpers.Run(work);
    work();
  }
  return out;
}

UsageCounts SymbolIndex::UsageCountsOf(std::string_view name) const {
  std::string buf;
  std::string_view key = FqcnKeyOf(name, buf);
  std::string lower = types::LowerText(name);
  ReadLock lock(edges_mu_);
  UsageCounts total;
  for (const auto* table : {&external1_, &external2_, &external3_}) {
    if (auto it = (*table)->find(lower); it != (*table)->end()) total = total.Add(it->second);
  }
  if (std::optional<uint32_t> key_id = KeyIdLocked(key)) total = total.Add(keys_[*key_id].Counts());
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
  for (const KeyEdges& k : keys_) {
    // A key whose last reference went has no entry.
    if (!k.files.empty()) out.emplace(std::string(k.key()), k.Counts());
  }
  return out;
}

size_t SymbolIndex::EdgeCount() const {
  ReadLock lock(edges_mu_);
  return edge_count_;
}

uint64_t SymbolIndex::EdgeGeneration() const {
  ReadLock lock(edges_mu_);
  return edge_generation_;
}

std::optional<uint64_t> SymbolIndex::EmptyEdgeGeneration() const {
  ReadLock lock(edges_mu_);
  if (edge_count_ != 0) return std::nullopt;
  return edge_generation_;
}

}  // namespace phpq::symbols
