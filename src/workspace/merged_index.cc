/*
 * Answers symbol lookups by asking up to four indexes in a fixed order: project, vendor, stubs,
 * include paths. A lookup copies the outside pointers once under the shared lock and then works on
 * that copy, so an index swapped in halfway is not mixed into its result. Single lookups stop at
 * the first usable hit, while most list lookups walk every source and drop repeats, which lets the
 * earlier source win. Setters take the exclusive lock, install an index and raise the generation
 * in the same step, so that cached key sets never outlive the indexes they were built from.
 */
#include "workspace/merged_index.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "base/text.h"
#include "infer/templates.h"
#include "symbols/symbol_kind.h"
#include "symbols/versions.h"

namespace phpq::workspace {

namespace {

using symbols::SymbolList;
using symbols::SymbolPtr;

using symbols::SymbolKind;

// Bounds the alias hops of one lookup, so that aliases pointing at each other end: the hops at
// depths 0 to 7 are followed, and an alias found at depth 8 is returned as it is.
constexpr int kMaxAliasDepth = 8;

// Two records of one declaration: the fields of their identity keys (file,
// fqcn, kind, position) agree.
bool SameIdentity(const symbols::Symbol& a, const symbols::Symbol& b) {
  return &a == &b || (a.kind == b.kind && a.pos == b.pos && a.fqcn == b.fqcn && a.file == b.file);
}

// Appends symbols to a list, each declaration once. Most names have one or
// two candidates: those are compared in place; past a handful the identity
// keys go into a set, so that a long list stays linear.
class DistinctAppender {
 public:
  // Only entries appended from here on are compared; what the list already held is neither checked
  // for repeats nor counted.
  explicit DistinctAppender(SymbolList& out) : out_(out), start_(out.size()) {}

  void Add(SymbolPtr s) {
    if (!s) return;
    // An empty set means the list is still short enough to compare in place. The ninth appended
    // entry puts all nine keys into the set, and from then on the set alone decides.
    if (keys_.empty()) {
      for (size_t i = start_; i < out_.size(); ++i) {
        if (SameIdentity(*out_[i], *s)) return;
      }
      out_.push_back(std::move(s));
      if (out_.size() - start_ > kCompared) {
        for (size_t i = start_; i < out_.size(); ++i) keys_.insert(out_[i]->IdentityKey());
      }
      return;
    }
    if (keys_.insert(s->IdentityKey()).second) out_.push_back(std::move(s));
  }

 private:
  static constexpr size_t kCompared = 8;
  SymbolList& out_;
  const size_t start_;
  std::unordered_set<std::string> keys_;
};

bool IsSubtypeKind(SymbolKind kind) {
  return kind == SymbolKind::kClass || kind == SymbolKind::kInterface ||
         kind == SymbolKind::kTrait || kind == SymbolKind::kEnum || kind == SymbolKind::kClassAlias;
}

// The lower-case fqcn, or the lower-case file, "|" and the name.
std::string CompletionKey(const symbols::Symbol& s) {
  if (!s.fqcn.empty()) return base::AsciiLowerText(s.fqcn);
  return base::AsciiLowerText(s.file) + "|" + s.name;
}

bool LessFold(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return base::AsciiLower(x) < base::AsciiLower(y);
  });
}

}  // namespace

// `project` must not be null: Project() and MembersByOwner dereference it unchecked.
MergedIndex::MergedIndex(IndexPtr project) : project_(std::move(project)) {
  key_sets_.reserve(128);
}

MergedIndex::Outside MergedIndex::OutsideIndexes() const {
  std::shared_lock lock(mu_);
  // Filled by position, so the order must follow the fields of Outside, which differs from the
  // order of the members. The copied pointers also keep a replaced index alive until the lookup
  // using it ends.
  return {vendor_, stubs_, include_paths_};
}

MergedIndex::IndexPtr MergedIndex::Vendor() const {
  std::shared_lock lock(mu_);
  return vendor_;
}

void MergedIndex::SetStubs(IndexPtr index) {
  std::unique_lock lock(mu_);
  // Swapping the index and raising the generation under one exclusive lock keeps a reader from
  // pairing the new index with the old generation number.
  stubs_ = std::move(index);
  RaiseGenerationLocked();
}

void MergedIndex::SetVendor(IndexPtr index) {
  std::unique_lock lock(mu_);
  vendor_ = std::move(index);
  RaiseGenerationLocked();
}

void MergedIndex::SetIncludePaths(IndexPtr index) {
  std::unique_lock lock(mu_);
  include_paths_ = std::move(index);
  RaiseGenerationLocked();
}

void MergedIndex::ChangeVendorIf(const IndexPtr& vendor,
                                 const std::function<void(symbols::SymbolIndex&)>& change) {
  // The one place an index is changed under mu_: a replacement installed
  // meanwhile is never changed for the one it replaced.
  std::unique_lock lock(mu_);
  // When nothing is changed the generation stays as it is, so cached key sets remain in use.
  if (!vendor || vendor_ != vendor) return;
  // Runs with the exclusive lock held, and that lock is not recursive: `change` must work on the
  // index it is given and not call back into a method here that takes mu_.
  change(*vendor);
  RaiseGenerationLocked();
}

uint64_t MergedIndex::Generation() const { return generation_.load(); }

// Project() hands out the index without touching the generation, so this is the way to report a
// change made through it.
void MergedIndex::RaiseGeneration() {
  std::unique_lock lock(mu_);
  RaiseGenerationLocked();
}

void MergedIndex::RaiseGenerationLocked() {
  ++generation_;
  // The shared outside part is not dropped here; its stored generation no longer matches, which is
  // enough to keep it from being used.
  key_sets_.clear();
  // Template bindings were read from the symbols that changed.
  infer::ClearTemplateBindingsCache();
}

SymbolPtr MergedIndex::Lookup(std::string_view name) const {
  return LookupAtDepth(name, 0, OutsideIndexes());
}

SymbolPtr MergedIndex::LookupAtDepth(std::string_view name, int depth, const Outside& o) const {
  name = base::TrimAsciiSpace(name);
  if (name.empty()) return nullptr;
  for (const symbols::SymbolIndex* index :
       {project_.get(), o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index == nullptr) continue;
    SymbolPtr found = index->Lookup(name);
    // An import record is not a declaration, so the search goes on to the next index instead of
    // ending here.
    if (!found || found->kind == SymbolKind::kUse) continue;
    if (found->kind == SymbolKind::kClassAlias && !found->alias_target_fqcn().empty() &&
        depth < kMaxAliasDepth) {
      // The target is searched from the project index again, whichever index held the alias, and
      // over the same copied pointers. If it is not found, the alias itself is the answer, so a
      // known alias never turns into null.
      SymbolPtr target = LookupAtDepth(found->alias_target_fqcn(), depth + 1, o);
      return target ? target : found;
    }
    return found;
  }
  return nullptr;
}

SymbolList MergedIndex::Candidates(std::string_view name, SymbolList buffer) const {
  return CandidatesIn(OutsideIndexes(), name, std::move(buffer));
}

SymbolList MergedIndex::CandidatesIn(const Outside& o, std::string_view name,
                                     SymbolList buffer) const {
  name = base::TrimAsciiSpace(name);
  // A blank name gives an empty list, and entries passed in with the buffer are not carried over.
  if (name.empty()) return {};
  DistinctAppender distinct(buffer);
  for (const symbols::SymbolIndex* index :
       {project_.get(), o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index == nullptr) continue;
    for (SymbolPtr& s : index->LookupAll(name)) distinct.Add(std::move(s));
  }
  return buffer;
}

SymbolList MergedIndex::ShortNameCandidates(std::string_view short_name, SymbolList buffer) const {
  return ShortNameCandidatesIn(OutsideIndexes(), short_name, std::move(buffer));
}

SymbolList MergedIndex::ShortNameCandidatesIn(const Outside& o, std::string_view short_name,
                                              SymbolList buffer) const {
  // Per thread: each index sorts what it appends, so every index gets an
  // empty list of its own.
  thread_local SymbolList scratch;
  DistinctAppender distinct(buffer);
  for (const symbols::SymbolIndex* index :
       {project_.get(), o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index == nullptr) continue;
    scratch.clear();
    scratch = index->AppendByShortName(short_name, std::move(scratch));
    for (SymbolPtr& s : scratch) distinct.Add(std::move(s));
  }
  // Drops the references to the repeats that were not moved out, so that an idle thread does not
  // keep old symbols alive.
  scratch.clear();
  return buffer;
}

SymbolList MergedIndex::GlobalVariable(std::string_view name) const {
  if (name.empty()) return {};
  // The name comes without its dollar sign: `x` is looked up as `$x`.
  const std::string key = "$" + std::string(name);
  const IndexPtr vendor = Vendor();
  SymbolList out;
  // Only the project and vendor indexes are asked, and repeats are kept, since each assignment may
  // be a record of its own.
  for (const symbols::SymbolIndex* index : {project_.get(), vendor.get()}) {
    if (index == nullptr) continue;
    for (SymbolPtr& s : index->LookupAll(key)) {
      if (s && s->kind == SymbolKind::kVar) out.push_back(std::move(s));
    }
  }
  return out;
}

SymbolList MergedIndex::ByPrefix(std::string_view prefix, const std::string& version,
                                 SymbolList buffer) const {
  const std::string lower = base::AsciiLowerText(base::TrimAsciiSpace(prefix));
  // An empty prefix is refused here, as it would match every symbol.
  if (lower.empty()) return {};
  const Outside o = OutsideIndexes();
  if (buffer.capacity() < 128) buffer.reserve(128);
  std::unordered_set<std::string> seen;
  const symbols::SymbolIndex* sources[] = {project_.get(), o.vendor.get(), o.stubs.get(),
                                           o.include_paths.get()};
  for (int i = 0; i < 4; ++i) {
    if (sources[i] == nullptr) continue;
    // Positions 2 and 3 are the stubs and the include paths; project and vendor symbols are
    // offered whatever the version.
    const bool filtered = i >= 2;
    for (SymbolPtr& s : sources[i]->SearchByPrefix(lower)) {
      if (!s) continue;
      // Tested before the key is recorded, so that a symbol left out for its version does not hide
      // one of the same name from a later source.
      if (filtered && !symbols::AvailableInVersion(s.get(), version)) continue;
      if (seen.insert(CompletionKey(*s)).second) buffer.push_back(std::move(s));
    }
  }
  return buffer;
}

SymbolList MergedIndex::NamespaceByPrefix(std::string_view namespace_name, std::string_view prefix,
                                          const std::string& version, SymbolList buffer) const {
  const std::string ns =
      base::AsciiLowerText(base::TrimBytes(base::TrimAsciiSpace(namespace_name), "\\"));
  // An empty prefix is passed on, unlike in ByPrefix, because the namespace already narrows the
  // search.
  const std::string lower = base::AsciiLowerText(base::TrimAsciiSpace(prefix));
  const Outside o = OutsideIndexes();
  std::unordered_set<std::string> seen;
  const symbols::SymbolIndex* sources[] = {project_.get(), o.vendor.get(), o.stubs.get(),
                                           o.include_paths.get()};
  for (int i = 0; i < 4; ++i) {
    if (sources[i] == nullptr) continue;
    const bool filtered = i >= 2;
    for (SymbolPtr& s : sources[i]->SearchInNamespace(ns, lower)) {
      if (!s) continue;
      if (filtered && !symbols::AvailableInVersion(s.get(), version)) continue;
      if (seen.insert(CompletionKey(*s)).second) buffer.push_back(std::move(s));
    }
  }
  return buffer;
}

std::vector<std::string> MergedIndex::ChildNamespaces(std::string_view parent,
                                                      std::string_view prefix) const {
  const std::string lower_parent =
      base::AsciiLowerText(base::TrimBytes(base::TrimAsciiSpace(parent), "\\"));
  const std::string lower_prefix =
      base::AsciiLowerText(base::TrimBytes(base::TrimAsciiSpace(prefix), "\\"));
  const Outside o = OutsideIndexes();
  std::unordered_set<std::string> seen;
  std::vector<std::string> out;
  for (const symbols::SymbolIndex* index :
       {project_.get(), o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index == nullptr) continue;
    for (const std::string& raw : index->ChildNamespaces(lower_parent, lower_prefix)) {
      const std::string_view name = base::TrimBytes(base::TrimAsciiSpace(raw), "\\");
      if (name.empty()) continue;
      std::string lower = base::AsciiLowerText(name);
      // The prefix is tested again on the cleaned name, so the result does not depend on how an
      // index matches or spells its answers.
      if (!lower_prefix.empty() && !lower.starts_with(lower_prefix)) continue;
      // The first spelling met is kept: with `Models` in the project and `models` in vendor, the
      // result holds `Models` once.
      if (seen.insert(std::move(lower)).second) out.emplace_back(name);
    }
  }
  // No two names left are equal when lower-cased, so the order does not depend on the sort being
  // stable.
  std::sort(out.begin(), out.end(), LessFold);
  return out;
}

SymbolList MergedIndex::DirectSubtypes(std::string_view name) const {
  name = base::TrimAsciiSpace(name);
  if (name.empty()) return {};
  const Outside o = OutsideIndexes();
  SymbolList out;
  out.reserve(8);
  std::unordered_set<std::string> seen;
  for (const symbols::SymbolIndex* index :
       {project_.get(), o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index == nullptr) continue;
    for (SymbolPtr& s : index->DirectSubtypes(name)) {
      if (!s || !IsSubtypeKind(s->kind)) continue;
      // Types without an fqcn fall back on the identity key; under an empty name they would all
      // count as one.
      std::string key = s->fqcn.empty() ? s->IdentityKey() : base::AsciiLowerText(s->fqcn);
      if (seen.insert(std::move(key)).second) out.push_back(std::move(s));
    }
  }
  return out;
}

std::vector<SymbolPtr>& MergedIndex::AllTo(std::vector<SymbolPtr>& list) const {
  return AllToIn(OutsideIndexes(), list);
}

// Appends to the caller's list without removing repeats and returns that same list.
std::vector<SymbolPtr>& MergedIndex::AllToIn(const Outside& o, std::vector<SymbolPtr>& list) const {
  for (const symbols::SymbolIndex* index :
       {project_.get(), o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index != nullptr) index->AllTo(list);
  }
  return list;
}

size_t MergedIndex::Len() const {
  const Outside o = OutsideIndexes();
  // A plain sum: a declaration held by two indexes counts twice.
  size_t n = 0;
  for (const symbols::SymbolIndex* index :
       {project_.get(), o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index != nullptr) n += index->Len();
  }
  return n;
}

SymbolList MergedIndex::MembersByOwner(std::string_view owner, SymbolList buffer) const {
  const Outside o = OutsideIndexes();
  for (SymbolPtr& s : project_->MembersOf(owner)) buffer.push_back(std::move(s));
  // A later source's member is dropped when its file already supplied one
  // of the entries gathered so far.
  std::unordered_set<std::string> files;
  // Entries the caller passed in with the buffer count here too, so their files also screen the
  // later sources.
  for (const SymbolPtr& s : buffer) {
    if (s) files.insert(s->file);
  }
  for (const symbols::SymbolIndex* index : {o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index == nullptr) continue;
    for (SymbolPtr& s : index->MembersOf(owner)) {
      // A member with no file cannot be matched against `files` and is kept.
      if (!s || (!s->file.empty() && files.contains(s->file))) continue;
      buffer.push_back(std::move(s));
    }
  }
  return buffer;
}

}  // namespace phpq::workspace
