// What one file sees: the project declarations of the files it includes,
// directly or not, and every declaration of the three outside indexes.

#include <mutex>
#include <unordered_set>

#include "workspace/merged_index.h"

namespace phpq::workspace {

using symbols::SymbolList;
using symbols::SymbolPtr;

// The argument is an IdentityKey, the form both parts are built from. A part that is null counts
// as empty.
bool VisibleKeySet::Contains(std::string_view key) const {
  const std::string text(key);
  return (project_ && project_->contains(text)) || (outside_ && outside_->contains(text));
}

size_t VisibleKeySet::Size() const {
  // The parts are not compared with each other, so a key present in both counts twice.
  return (project_ ? project_->size() : 0) + (outside_ ? outside_->size() : 0);
}

namespace {
// The project's declarations of the visible files, one per file and fqcn.
void AppendProjectPart(const symbols::SymbolIndex& index, const std::vector<std::string>& files,
                       SymbolList& out) {
  // Because the file is part of the key, the same fqcn declared in two files stays as two entries,
  // while a second declaration in one file, or a file listed twice, adds nothing.
  std::unordered_set<std::string> seen;
  for (const std::string& file : files) {
    for (SymbolPtr& s : index.SymbolsOfFile(file)) {
      if (s && seen.insert(file + "|" + s->fqcn).second) out.push_back(std::move(s));
    }
  }
}
}  // namespace

SymbolList MergedIndex::Visible(const std::vector<std::string>& files, SymbolList buffer) const {
  const Outside o = OutsideIndexes();
  if (buffer.capacity() < 4096) buffer.reserve(4096);
  AppendProjectPart(*project_, files, buffer);
  for (const symbols::SymbolIndex* index : {o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    // Outside symbols are appended whole, without a check for repeats.
    if (index != nullptr) index->AllTo(buffer);
  }
  return buffer;
}

// Looks for the shared set under the read lock, builds it with no lock held, then stores it under
// the write lock. Two tasks may build it at the same time; for one generation either result will
// do.
std::shared_ptr<const VisibleKeySet::Keys> MergedIndex::OutsideKeys(uint64_t generation,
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
  // Replacing an outside index or changing the vendor index in place raises the generation. A set
  // built across such a change goes to this caller but is not kept for others.
  if (generation_ == generation) {
    outside_keys_generation_ = generation;
    outside_keys_ = keys;
  }
  return keys;
}

MergedIndex::KeySetStart MergedIndex::StartKeySet(const std::string& path) const {
  KeySetStart start;
  std::shared_lock lock(mu_);
  // Generation and pointers are read under one lock and so belong together; BuildKeySet relies on
  // this when it decides whether its result may be stored.
  start.generation = generation_;
  auto it = key_sets_.find(path);
  if (it != key_sets_.end() && it->second.generation == generation_) {
    // `outside` stays null on this path, so a start with `cached` set is not meant for
    // BuildKeySet, which would build the outside part from three null indexes.
    start.cached = it->second.keys;
    return start;
  }
  start.outside = {vendor_, stubs_, include_paths_};
  return start;
}

VisibleKeySetPtr MergedIndex::BuildKeySet(const std::string& path, const KeySetStart& start,
                                          const std::vector<std::string>& files) {
  const uint64_t generation = start.generation;
  SymbolList project;
  AppendProjectPart(*project_, files, project);
  auto project_keys = std::make_shared<VisibleKeySet::Keys>();
  project_keys->reserve(project.size());
  // AppendProjectPart adds no null entries, so the pointer needs no test.
  for (const SymbolPtr& s : project) project_keys->insert(s->IdentityKey());
  // OutsideKeys takes mu_ itself, so it has to finish before the lock below is taken.
  auto keys = std::make_shared<const VisibleKeySet>(std::move(project_keys),
                                                    OutsideKeys(generation, start.outside));
  std::unique_lock lock(mu_);
  // A build started at generation 5 is stored only while 5 is still current; after a raise to 6 it
  // would put back what the raise had cleared.
  if (generation_ == generation) {
    key_sets_[path] = {generation, keys};
    return keys;
  }
  // The generation moved on: keep nothing, but prefer a set another task
  // stored for the current one.
  auto it = key_sets_.find(path);
  if (it != key_sets_.end() && it->second.generation == generation_) return it->second.keys;
  return keys;
}

SymbolList MergedIndex::VisibleCandidates(const std::vector<std::string>& files,
                                          std::string_view name, SymbolList buffer) const {
  const Outside o = OutsideIndexes();
  const std::unordered_set<std::string> visible(files.begin(), files.end());
  std::unordered_set<std::string> seen;
  for (SymbolPtr& s : project_->LookupAll(name)) {
    // Only project symbols are held to the visible files; outside symbols are visible to every
    // file.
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

SymbolList MergedIndex::VisibleShortNameCandidates(const std::vector<std::string>& files,
                                                   std::string_view short_name,
                                                   SymbolList buffer) const {
  const Outside o = OutsideIndexes();
  const std::unordered_set<std::string> visible(files.begin(), files.end());
  std::unordered_set<std::string> seen;
  const symbols::SymbolIndex* sources[] = {project_.get(), o.vendor.get(), o.stubs.get(),
                                           o.include_paths.get()};
  for (int i = 0; i < 4; ++i) {
    if (sources[i] == nullptr) continue;
    // Each index gets an empty list of its own, so any sorting it does cannot reorder what earlier
    // sources gave.
    for (SymbolPtr& s : sources[i]->AppendByShortName(short_name, {})) {
      // Index 0 is the project, the one source limited to the visible files.
      if (!s || (i == 0 && !visible.contains(s->file))) continue;
      if (seen.insert(s->IdentityKey()).second) buffer.push_back(std::move(s));
    }
  }
  return buffer;
}

}  // namespace phpq::workspace
