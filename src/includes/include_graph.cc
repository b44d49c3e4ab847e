/*
 * Keeps one record per path, and beside the records a hash index, the reverse edges from targets
 * to includers and the set of paths that export an absolute value. A change runs under the
 * exclusive lock: the old record's edges are taken out while that record is still readable, the
 * new record is stored, then its edges are put in. Update stores what it is given, Revise first
 * works out what differs and may store nothing, and ReplaceAll builds a second graph and swaps it
 * in. Queries take the shared lock; the helpers ending in Locked take none and rely on their
 * caller's.
 */
#include "includes/include_graph.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace phpq::includes {

namespace {

// Looks at the values, not the names; a file without exported constants gives false.
bool HasAbsoluteExport(const IncludeInfo& info) {
  return std::any_of(info.exported_constants.begin(), info.exported_constants.end(),
                     [](const auto& kv) { return kv.second.starts_with('/'); });
}

// Applies the patches of a revision to entry constants. Entries that shared
// a map and take one patch share the patched map too: a record's targets
// met with equal constants change alike.
class PatchedMaps {
 public:
  explicit PatchedMaps(const IncludeRevision& revision) : revision_(revision) {}

  void Apply(SharedConstants& entry, size_t patch) {
    // An entry that holds its map alone has no partner to share a result with, so it is patched
    // directly and not remembered.
    if (entry.Unshared()) {
      ApplyPatch(entry.mut(), revision_.patches[patch]);
      return;
    }
    for (const Done& d : done_) {
      if (d.patch == patch && d.before.SameMap(entry)) {
        entry = d.after;
        return;
      }
    }
    // This second handle makes mut() below write to a copy, and keeps the unpatched map for
    // comparison with later entries.
    SharedConstants before = entry;
    ApplyPatch(entry.mut(), revision_.patches[patch]);
    done_.push_back({std::move(before), patch, entry});
  }

 private:
  struct Done {
    SharedConstants before;
    size_t patch;
    SharedConstants after;
  };
  // Held by reference: the revision's patches must stay in place until the last Apply.
  const IncludeRevision& revision_;
  std::vector<Done> done_;
};

// Puts the entry constants left with the base back into the record.
void MakeWhole(IncludeRevision& revision, const IncludeInfo& base) {
  auto& entries = revision.info.include_entry_constants;
  // A kept target that the base lacks is skipped, while a patched one below starts from an empty
  // map.
  for (const std::string& target : revision.kept) {
    auto it = base.include_entry_constants.find(target);
    if (it != base.include_entry_constants.end()) entries.insert_or_assign(target, it->second);
  }
  PatchedMaps patched(revision);
  for (const auto& [target, patch] : revision.patched) {
    auto it = base.include_entry_constants.find(target);
    SharedConstants constants;
    if (it != base.include_entry_constants.end()) constants = it->second;
    // With base constants {A:1, B:2}, a patch that drops A and sets C to 3 leaves {B:2, C:3}.
    patched.Apply(constants, patch);
    entries.insert_or_assign(target, std::move(constants));
  }
  // Emptied so that the revision now reads as a whole record. Views into these strings end here.
  revision.kept.clear();
  revision.patched.clear();
  revision.patches.clear();
}

}  // namespace

// A miss in the index is turned into files_.end(), the one value callers test for.
IncludeGraph::Files::iterator IncludeGraph::FindLocked(std::string_view path) {
  auto it = index_.find(path);
  return it == index_.end() ? files_.end() : it->second;
}

IncludeGraph::Files::const_iterator IncludeGraph::FindLocked(std::string_view path) const {
  auto it = index_.find(path);
  return it == index_.end() ? files_.end() : Files::const_iterator(it->second);
}

// Changes the pool, so the exclusive lock is needed even though the record may not be stored yet.
void IncludeGraph::ShareEntriesLocked(IncludeInfo& info) {
  for (auto& [target, constants] : info.include_entry_constants) entry_pool_.Share(constants);
}

// The path must not be stored yet: emplace would keep the old record and drop the new one. The
// index key is a view of the map node's own key, which stays put until that node is erased.
IncludeGraph::Files::iterator IncludeGraph::AddLocked(std::string path, IncludeInfo info) {
  ShareEntriesLocked(info);
  auto it = files_.emplace(std::move(path), std::make_shared<IncludeInfo>(std::move(info))).first;
  index_.emplace(it->first, it);
  return it;
}

// `old` must be the record that was linked, or edges to its former targets stay behind. A target
// whose last includer goes loses its whole set, so that no empty sets pile up.
void IncludeGraph::UnlinkLocked(const std::string& path, const IncludeInfo& old) {
  for (const std::string& target : old.static_includes) {
    auto it = includers_.find(target);
    if (it == includers_.end()) continue;
    it->second.erase(path);
    if (it->second.empty()) includers_.erase(it);
  }
  absolute_exporters_.erase(path);
}

// Only adds, so an earlier record of the path has to be unlinked first. A target needs no record
// of its own to have includers.
void IncludeGraph::LinkLocked(const std::string& path, const IncludeInfo& info) {
  for (const std::string& target : info.static_includes) includers_[target].insert(path);
  if (HasAbsoluteExport(info)) absolute_exporters_.insert(path);
}

void IncludeGraph::UpdateLocked(IncludeInfo info) {
  if (info.path.empty()) return;
  // Counted even when the new record equals the stored one, unlike in Revise.
  generation_.fetch_add(1, std::memory_order_acq_rel);
  auto it = FindLocked(info.path);
  if (it != files_.end()) {
    UnlinkLocked(it->first, *it->second);
    ShareEntriesLocked(info);
    // A new object, not a write into the old one: holders from Shared keep reading the record they
    // were given.
    it->second = std::make_shared<IncludeInfo>(std::move(info));
  } else {
    // Copied out first, since `info` is moved away in the same call.
    std::string path = info.path;
    it = AddLocked(std::move(path), std::move(info));
  }
  LinkLocked(it->first, *it->second);
}

void IncludeGraph::Update(const IncludeInfo& info) {
  std::unique_lock lock(mu_);
  UpdateLocked(info);
}

IncludeGraph::Diff IncludeGraph::Revise(IncludeRevision&& revision) {
  Diff diff;
  IncludeInfo& info = revision.info;
  if (info.path.empty()) return diff;
  std::unique_lock lock(mu_);
  auto it = FindLocked(info.path);
  IncludeInfo* old = it == files_.end() ? nullptr : it->second.get();
  const bool partial = !revision.kept.empty() || !revision.patched.empty();
  // Compared by identity: kept and patched names mean the entries of that very object, so an equal
  // record elsewhere does not count.
  if (partial && (revision.base == nullptr || revision.base.get() != old)) {
    // Built against a record no longer stored: whole again.
    if (revision.base != nullptr) MakeWhole(revision, *revision.base);
    revision.kept.clear();
    revision.patched.clear();
  }
  // From here on what was left with the base is the stored record's.
  std::unordered_set<std::string_view> left(revision.kept.begin(), revision.kept.end());
  for (const auto& [target, patch] : revision.patched) {
    left.insert(target);
    // A patch is never empty: its target's constants change.
    diff.entries_changed.push_back(target);
  }
  auto& entries = info.include_entry_constants;
  // Entries given in full are compared by value, so one that equals the stored entry is not
  // reported.
  for (const auto& [target, constants] : entries) {
    if (old == nullptr) {
      diff.entries_changed.push_back(target);
      continue;
    }
    auto was = old->include_entry_constants.find(target);
    if (was == old->include_entry_constants.end() || was->second != constants) {
      diff.entries_changed.push_back(target);
    }
  }
  if (old != nullptr) {
    // What is stored but neither given nor left with the base is gone. With stored targets a, b
    // and c, a kept and b given with other constants, the result is b and c.
    for (const auto& [target, constants] : old->include_entry_constants) {
      if (!entries.contains(target) && !left.contains(target)) {
        diff.entries_changed.push_back(target);
      }
    }
  }
  std::sort(diff.entries_changed.begin(), diff.entries_changed.end());
  // True whenever nothing is stored, which also keeps the test of old->dynamic below from being
  // reached with a null `old`.
  diff.exports_changed = old == nullptr || old->exported_constants != info.exported_constants;
  // Compared as lists, so the same targets in another order count as a change.
  const bool same_targets = old != nullptr && old->static_includes == info.static_includes;
  diff.changed = diff.exports_changed || !diff.entries_changed.empty() || !same_targets ||
                 old->dynamic != info.dynamic;
  // Nothing was written up to here: the stored record and the generation stay as they were.
  if (!diff.changed) return diff;

  generation_.fetch_add(1, std::memory_order_acq_rel);
  // With the same targets, only the exporters may change.
  const auto unlink = [&] {
    // Equal target lists mean equal reverse edges, so includers_ can be left alone.
    if (same_targets) {
      absolute_exporters_.erase(it->first);
    } else {
      UnlinkLocked(it->first, *old);
    }
  };
  const auto link = [&](const IncludeInfo& now) {
    if (same_targets) {
      if (HasAbsoluteExport(now)) absolute_exporters_.insert(it->first);
    } else {
      LinkLocked(it->first, now);
    }
  };
  // The two owners are files_ and revision.base. A non-empty `left` implies that the base is the
  // stored record, as any other was made whole above. One more holder gives a count of 3 and leads
  // to the copying path below.
  if (old != nullptr && !left.empty() && it->second.use_count() == 2) {
    // Only the revision's base shares it (holders get theirs under the
    // lock): changed in place, what was left with the base staying there.
    revision.base.reset();
    // Has to come before the new targets are moved in, because it reads the old ones.
    unlink();
    old->static_includes = std::move(info.static_includes);
    old->dynamic = std::move(info.dynamic);
    old->exported_constants = std::move(info.exported_constants);
    auto& stored = old->include_entry_constants;
    // Only drops what is gone; kept entries are not touched at all, which is the gain of this
    // branch.
    std::erase_if(stored, [&](const auto& kv) {
      return !entries.contains(kv.first) && !left.contains(kv.first);
    });
    PatchedMaps patched(revision);
    // stored[target] creates an empty map where the base had none, matching MakeWhole.
    for (const auto& [target, patch] : revision.patched) patched.Apply(stored[target], patch);
    // Moves the constants but leaves the keys in `entries`, which the pooling loop below still
    // needs.
    for (auto& [target, constants] : entries) stored.insert_or_assign(target, std::move(constants));
    // What stayed with the base is the pool's already.
    for (const auto& [target, patch] : revision.patched) entry_pool_.Share(stored[target]);
    for (const auto& [target, constants] : entries) entry_pool_.Share(stored[target]);
    link(*old);
    return diff;
  }
  // Clears the strings that `left` views, so `left` must not be read after this.
  if (old != nullptr && !left.empty()) MakeWhole(revision, *old);
  revision.base.reset();
  if (old != nullptr) {
    // Must precede the assignment below, which may free the record `old` points to.
    unlink();
    ShareEntriesLocked(info);
    it->second = std::make_shared<IncludeInfo>(std::move(info));
    link(*it->second);
  } else {
    std::string path = info.path;
    it = AddLocked(std::move(path), std::move(info));
    LinkLocked(it->first, *it->second);
  }
  return diff;
}

void IncludeGraph::ReplaceAll(std::map<std::string, IncludeInfo> infos) {
  // Built apart in one walk, in path order, so that every insert lands at
  // the end; the lock is held only to swap, the old graph freed after.
  Files files;
  std::unordered_map<std::string_view, Files::iterator> index;
  index.reserve(infos.size());
  // The records share equal entry constants across files, as stored ones
  // do; within a record the decode already made equal maps one.
  ConstantsPool pool;
  // Pairs of a map as decoded and as pooled, for the current record: three targets on one decoded
  // map cost one pool lookup, and the other two take its result.
  std::vector<std::pair<SharedConstants, SharedConstants>> shared;
  uint64_t updates = 0;
  for (auto& [key, info] : infos) {
    // Records are stored under their own path; the key they came with is not used.
    if (info.path.empty()) continue;
    ++updates;
    shared.clear();
    for (auto& [target, constants] : info.include_entry_constants) {
      auto same = std::find_if(shared.begin(), shared.end(),
                               [&](const auto& s) { return s.first.SameMap(constants); });
      if (same != shared.end()) {
        constants = same->second;
        continue;
      }
      // Taken before Share, which may put another map into `constants`; later targets are still
      // compared with the decoded one.
      SharedConstants before = constants;
      pool.Share(constants);
      shared.emplace_back(std::move(before), constants);
    }
    std::string path = info.path;
    auto record = std::make_shared<IncludeInfo>(std::move(info));
    auto it = files.emplace_hint(files.end(), std::move(path), nullptr);
    // A later record of one path replaces the earlier, as an update would.
    if (it->second == nullptr) index.emplace(it->first, it);
    it->second = std::move(record);
  }
  std::unordered_map<std::string, std::set<std::string>> includers;
  std::set<std::string> absolute_exporters;
  for (const auto& [path, record] : files) {
    for (const std::string& target : record->static_includes) {
      auto& of_target = includers[target];
      // Files are walked in path order, so this path belongs at the end of the set. A repeated
      // target adds nothing.
      of_target.emplace_hint(of_target.end(), path);
    }
    if (HasAbsoluteExport(*record)) absolute_exporters.emplace_hint(absolute_exporters.end(), path);
  }
  {
    std::unique_lock lock(mu_);
    // One for the swap and one per record taken, so the value changes even for empty input. Three
    // records, one of them without a path, add 3.
    generation_.fetch_add(1 + updates, std::memory_order_acq_rel);
    files_.swap(files);
    // Swapping the maps moves no nodes, so the iterators and key views in the index fit files_
    // afterwards.
    index_.swap(index);
    includers_.swap(includers);
    absolute_exporters_.swap(absolute_exporters);
    std::swap(entry_pool_, pool);
  }
}

void IncludeGraph::Remove(const std::string& path) {
  std::unique_lock lock(mu_);
  auto it = FindLocked(path);
  // Removing an unknown path is no change and leaves the generation alone.
  if (it == files_.end()) return;
  generation_.fetch_add(1, std::memory_order_acq_rel);
  UnlinkLocked(path, *it->second);
  // The index key views the string inside the map node, so it goes before the node does.
  index_.erase(std::string_view(it->first));
  files_.erase(it);
  // Its includers are not listed again until they are updated.
  includers_.erase(path);
}

std::optional<IncludeInfo> IncludeGraph::Get(const std::string& path) const {
  std::shared_lock lock(mu_);
  auto it = FindLocked(path);
  if (it == files_.end()) return std::nullopt;
  return *it->second;
}

std::shared_ptr<const IncludeInfo> IncludeGraph::Shared(const std::string& path) const {
  std::shared_lock lock(mu_);
  auto it = FindLocked(path);
  if (it == files_.end()) return nullptr;
  // The extra owner keeps Revise from changing this record in place for as long as it is held.
  return it->second;
}

bool IncludeGraph::Has(const std::string& path) const {
  std::shared_lock lock(mu_);
  return FindLocked(path) != files_.end();
}

std::optional<ConstantMap> IncludeGraph::ExportedConstants(const std::string& path) const {
  std::shared_lock lock(mu_);
  auto it = FindLocked(path);
  // An unknown file and one without exported constants look the same to the caller.
  if (it == files_.end() || it->second->exported_constants.empty()) return std::nullopt;
  return it->second->exported_constants;
}

// Spares the copy that ExportedConstants makes; the reference is good only during the call.
bool IncludeGraph::VisitExportedConstants(const std::string& path,
                                          ast::FunctionRef<void(const ConstantMap&)> use) const {
  std::shared_lock lock(mu_);
  auto it = FindLocked(path);
  if (it == files_.end() || it->second->exported_constants.empty()) return false;
  use(it->second->exported_constants);
  return true;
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
  // Points at the parameter and at strings inside stored records, which the shared lock keeps in
  // place.
  std::vector<const std::string*> stack{&path};
  // An explicit stack: include chains in real projects can be long.
  while (!stack.empty()) {
    const std::string* current = stack.back();
    stack.pop_back();
    auto it = FindLocked(*current);
    // A target without a record is still in the result, but leads no further.
    if (it == files_.end()) continue;
    const auto& targets = it->second->static_includes;
    for (auto t = targets.rbegin(); t != targets.rend(); ++t) {
      // Marked when pushed, so cycles end. If a includes b and c, and b includes a and c, the
      // result for a is b and c.
      if (*t == path || !seen.insert(*t).second) continue;
      stack.push_back(&*t);
    }
  }
  return {seen.begin(), seen.end()};
}

// Intersects what the includers passed: {A:1, B:2} from one and {A:1, B:3} from another leave
// {A:1}.
IncludeGraph::EntryConstants IncludeGraph::EntryConstantsFor(const std::string& path) const {
  EntryConstants out;
  if (path.empty()) return out;
  std::shared_lock lock(mu_);
  auto inc = includers_.find(path);
  if (inc == includers_.end() || inc->second.empty()) return out;
  out.has_includers = true;
  // The includers' entries share one map where they are equal: one of
  // those narrows nothing that the first did not.
  std::vector<const SharedConstants*> applied;
  for (const std::string& includer : inc->second) {
    auto file = FindLocked(includer);
    if (file == files_.end()) continue;
    const auto& entries = file->second->include_entry_constants;
    auto entry = entries.find(path);
    // An includer that passed nothing is left out, and does not narrow the result to nothing.
    if (entry == entries.end() || entry->second.empty()) continue;
    if (!out.contributed) {
      // Shares the stored map, so later narrowing has to go through mut() to leave the record
      // unchanged.
      out.constants = entry->second;
      out.contributed = true;
    } else if (std::none_of(applied.begin(), applied.end(),
                            [&](const SharedConstants* a) { return a->SameMap(entry->second); })) {
      const auto gone = [&](const auto& kv) {
        auto v = entry->second.find(kv.first);
        return v == entry->second.end() || v->second != kv.second;
      };
      // Copied, when shared, only when something goes.
      if (std::any_of(out.constants.begin(), out.constants.end(), gone)) {
        std::erase_if(out.constants.mut(), gone);
      }
    } else {
      continue;
    }
    // Nothing can come back once all is gone. `contributed` stays true, which tells this from no
    // includer having passed any constants.
    if (out.constants.empty()) return out;
    applied.push_back(&entry->second);
  }
  return out;
}

void IncludeGraph::ForEach(const Visit& visit) const {
  std::shared_lock lock(mu_);
  for (const auto& [path, record] : files_) {
    // The references are into the graph and hold only while the lock does; a visitor that needs
    // more has to copy.
    if (!visit(path, *record)) return;
  }
}

void IncludeGraph::ForEachAbsoluteExporter(const Visit& visit) const {
  std::shared_lock lock(mu_);
  // Walks the kept set, so files without an absolute export cost nothing here.
  for (const std::string& path : absolute_exporters_) {
    auto it = FindLocked(path);
    if (it == files_.end()) continue;
    if (!visit(path, *it->second)) return;
  }
}

}  // namespace phpq::includes
