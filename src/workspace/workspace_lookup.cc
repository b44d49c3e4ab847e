// Lookups over the four symbol indexes. Each copies the three outside
// pointers under the read side of mu_ and asks the indexes after releasing
// it, so a lookup works on the indexes installed when it started; a
// PinnedSource copies them once for all the lookups of one graph build.

#include <algorithm>
#include <deque>
#include <memory>
#include <unordered_set>

#include "base/text.h"
#include "containers/pools.h"
#include "symbols/symbol_kind.h"
#include "symbols/versions.h"
#include "workspace/workspace.h"

namespace phpq::workspace {

namespace {

using symbols::SymbolKind;

constexpr int kMaxAliasDepth = 8;

// A de-duplication set borrowed from the shared pool for one call. Keys are
// views of texts that the caller keeps alive until the set goes back.
class BorrowedSet {
 public:
  BorrowedSet() : set_(containers::LargeStringSets().Get()) {}
  ~BorrowedSet() { containers::LargeStringSets().Put(std::move(set_)); }
  BorrowedSet(const BorrowedSet&) = delete;
  BorrowedSet& operator=(const BorrowedSet&) = delete;
  bool Add(std::string_view key) { return set_->Set(key, containers::Empty{}, false); }
  bool Contains(std::string_view key) const { return set_->Contains(key); }

 private:
  std::unique_ptr<containers::StringSet> set_;
};

// A scratch list from the shared pool of symbol lists.
class BorrowedList {
 public:
  BorrowedList() : list_(symbols::SmallSymbolLists().Get()) {}
  ~BorrowedList() { symbols::SmallSymbolLists().Put(std::move(list_)); }
  BorrowedList(const BorrowedList&) = delete;
  BorrowedList& operator=(const BorrowedList&) = delete;
  SymbolList& operator*() { return *list_; }

 private:
  std::unique_ptr<SymbolList> list_;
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

Workspace::Outside Workspace::OutsideIndexes() const {
  std::shared_lock lock(mu_);
  return {vendor_symbols_, stub_symbols_, include_path_symbols_};
}

SymbolPtr Workspace::LookupSymbol(std::string_view name) const {
  return LookupAtDepth(name, 0, OutsideIndexes());
}

SymbolPtr Workspace::LookupAtDepth(std::string_view name, int depth, const Outside& o) const {
  name = base::TrimAsciiSpace(name);
  if (name.empty()) return nullptr;
  for (const symbols::SymbolIndex* index :
       {symbols_.get(), o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index == nullptr) continue;
    SymbolPtr found = index->Lookup(name);
    if (!found || found->kind == SymbolKind::kUse) continue;
    if (found->kind == SymbolKind::kClassAlias && !found->alias_target_fqcn().empty() &&
        depth < kMaxAliasDepth) {
      SymbolPtr target = LookupAtDepth(found->alias_target_fqcn(), depth + 1, o);
      return target ? target : found;
    }
    return found;
  }
  return nullptr;
}

SymbolList Workspace::LookupSymbolCandidates(std::string_view name, SymbolList buffer) const {
  return CandidatesIn(OutsideIndexes(), name, std::move(buffer));
}

SymbolList Workspace::CandidatesIn(const Outside& o, std::string_view name,
                                   SymbolList buffer) const {
  name = base::TrimAsciiSpace(name);
  if (name.empty()) return {};
  BorrowedSet seen;
  std::deque<std::string> keys;  // the set views them; a deque never moves them
  for (const symbols::SymbolIndex* index :
       {symbols_.get(), o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index == nullptr) continue;
    for (SymbolPtr& s : index->LookupAll(name)) {
      if (s && seen.Add(keys.emplace_back(s->IdentityKey()))) buffer.push_back(std::move(s));
    }
  }
  return buffer;
}

SymbolList Workspace::LookupSymbolByShortNameCandidates(std::string_view short_name,
                                                        SymbolList buffer) const {
  return ShortNameCandidatesIn(OutsideIndexes(), short_name, std::move(buffer));
}

SymbolList Workspace::ShortNameCandidatesIn(const Outside& o, std::string_view short_name,
                                            SymbolList buffer) const {
  BorrowedSet seen;
  std::deque<std::string> keys;  // the set views them; a deque never moves them
  BorrowedList scratch;
  for (const symbols::SymbolIndex* index :
       {symbols_.get(), o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index == nullptr) continue;
    (*scratch).clear();
    *scratch = index->AppendByShortName(short_name, std::move(*scratch));
    for (SymbolPtr& s : *scratch) {
      if (s && seen.Add(keys.emplace_back(s->IdentityKey()))) buffer.push_back(std::move(s));
    }
  }
  (*scratch).clear();
  return buffer;
}

SymbolPtr Workspace::LookupSymbolByShortName(std::string_view short_name) const {
  SymbolList found = LookupSymbolByShortNameCandidates(short_name);
  return found.empty() ? nullptr : found.front();
}

SymbolList Workspace::LookupGlobalVariable(std::string_view name) const {
  if (name.empty()) return {};
  const std::string key = "$" + std::string(name);
  IndexPtr vendor;
  {
    std::shared_lock lock(mu_);
    vendor = vendor_symbols_;
  }
  SymbolList out;
  for (const symbols::SymbolIndex* index : {symbols_.get(), vendor.get()}) {
    if (index == nullptr) continue;
    for (SymbolPtr& s : index->LookupAll(key)) {
      if (s && s->kind == SymbolKind::kVar) out.push_back(std::move(s));
    }
  }
  return out;
}

SymbolList Workspace::SymbolsByPrefix(std::string_view /*file*/, std::string_view prefix,
                                      SymbolList buffer) const {
  const std::string lower = base::AsciiLowerText(base::TrimAsciiSpace(prefix));
  if (lower.empty()) return {};
  const Outside o = OutsideIndexes();
  // The version a workspace without one uses: an empty text would hide
  // every built-in that has a `since`.
  const std::string version = PHPVersion();
  if (buffer.capacity() < 128) buffer.reserve(128);
  std::unordered_set<std::string> seen;
  const symbols::SymbolIndex* sources[] = {symbols_.get(), o.vendor.get(), o.stubs.get(),
                                           o.include_paths.get()};
  for (int i = 0; i < 4; ++i) {
    if (sources[i] == nullptr) continue;
    const bool filtered = i >= 2;
    for (SymbolPtr& s : sources[i]->SearchByPrefix(lower)) {
      if (!s) continue;
      if (filtered && !symbols::AvailableInVersion(s.get(), version)) continue;
      if (seen.insert(CompletionKey(*s)).second) buffer.push_back(std::move(s));
    }
  }
  return buffer;
}

SymbolList Workspace::NamespaceSymbolsByPrefix(std::string_view /*file*/,
                                               std::string_view namespace_name,
                                               std::string_view prefix, SymbolList buffer) const {
  const std::string ns =
      base::AsciiLowerText(base::TrimBytes(base::TrimAsciiSpace(namespace_name), "\\"));
  const std::string lower = base::AsciiLowerText(base::TrimAsciiSpace(prefix));
  const Outside o = OutsideIndexes();
  const std::string version = PHPVersion();
  std::unordered_set<std::string> seen;
  const symbols::SymbolIndex* sources[] = {symbols_.get(), o.vendor.get(), o.stubs.get(),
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

std::vector<std::string> Workspace::ChildNamespaces(std::string_view parent,
                                                    std::string_view prefix) const {
  const std::string lower_parent =
      base::AsciiLowerText(base::TrimBytes(base::TrimAsciiSpace(parent), "\\"));
  const std::string lower_prefix =
      base::AsciiLowerText(base::TrimBytes(base::TrimAsciiSpace(prefix), "\\"));
  const Outside o = OutsideIndexes();
  std::unordered_set<std::string> seen;
  std::vector<std::string> out;
  for (const symbols::SymbolIndex* index :
       {symbols_.get(), o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index == nullptr) continue;
    for (const std::string& raw : index->ChildNamespaces(lower_parent, lower_prefix)) {
      const std::string_view name = base::TrimBytes(base::TrimAsciiSpace(raw), "\\");
      if (name.empty()) continue;
      std::string lower = base::AsciiLowerText(name);
      if (!lower_prefix.empty() && !lower.starts_with(lower_prefix)) continue;
      if (seen.insert(std::move(lower)).second) out.emplace_back(name);
    }
  }
  std::sort(out.begin(), out.end(), LessFold);
  return out;
}

SymbolList Workspace::DirectSubtypes(std::string_view name) const {
  name = base::TrimAsciiSpace(name);
  if (name.empty()) return {};
  const Outside o = OutsideIndexes();
  SymbolList out;
  out.reserve(8);
  std::unordered_set<std::string> seen;
  for (const symbols::SymbolIndex* index :
       {symbols_.get(), o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index == nullptr) continue;
    for (SymbolPtr& s : index->DirectSubtypes(name)) {
      if (!s || !IsSubtypeKind(s->kind)) continue;
      std::string key = s->fqcn.empty() ? s->IdentityKey() : base::AsciiLowerText(s->fqcn);
      if (seen.insert(std::move(key)).second) out.push_back(std::move(s));
    }
  }
  return out;
}

std::vector<SymbolPtr> Workspace::All() const {
  std::vector<SymbolPtr> out;
  return std::move(AllTo(out));
}

std::vector<SymbolPtr>& Workspace::AllTo(std::vector<SymbolPtr>& list) const {
  return AllToIn(OutsideIndexes(), list);
}

std::vector<SymbolPtr>& Workspace::AllToIn(const Outside& o, std::vector<SymbolPtr>& list) const {
  for (const symbols::SymbolIndex* index :
       {symbols_.get(), o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index != nullptr) index->AllTo(list);
  }
  return list;
}

size_t Workspace::Len() const {
  const Outside o = OutsideIndexes();
  size_t n = 0;
  for (const symbols::SymbolIndex* index :
       {symbols_.get(), o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index != nullptr) n += index->Len();
  }
  return n;
}

SymbolList Workspace::AllSymbols() const { return symbols_->All(); }

SymbolList Workspace::MembersByOwner(std::string_view owner, SymbolList buffer) const {
  const Outside o = OutsideIndexes();
  for (SymbolPtr& s : symbols_->MembersOf(owner)) buffer.push_back(std::move(s));
  // A later source's member is dropped when its file already supplied one
  // of the entries gathered so far.
  std::unordered_set<std::string> files;
  for (const SymbolPtr& s : buffer) {
    if (s) files.insert(s->file);
  }
  for (const symbols::SymbolIndex* index : {o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
    if (index == nullptr) continue;
    for (SymbolPtr& s : index->MembersOf(owner)) {
      if (!s || (!s->file.empty() && files.contains(s->file))) continue;
      buffer.push_back(std::move(s));
    }
  }
  return buffer;
}

std::vector<SymbolPtr> Workspace::PinnedSource::All() const {
  std::vector<SymbolPtr> out;
  return std::move(AllTo(out));
}

std::vector<SymbolPtr>& Workspace::PinnedSource::AllTo(std::vector<SymbolPtr>& list) const {
  return ws_.AllToIn(outside_, list);
}

SymbolPtr Workspace::PinnedSource::Lookup(std::string_view name) const {
  return ws_.LookupAtDepth(name, 0, outside_);
}

std::vector<SymbolPtr> Workspace::PinnedSource::LookupAll(std::string_view name) const {
  return ws_.CandidatesIn(outside_, name, {});
}

SymbolPtr Workspace::PinnedSource::LookupByShortName(std::string_view name) const {
  SymbolList found = ws_.ShortNameCandidatesIn(outside_, name, {});
  return found.empty() ? nullptr : found.front();
}

}  // namespace phpq::workspace
