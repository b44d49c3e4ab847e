/*
 * Answers symbol questions over several projects as if they were one, and in a second view sums
 * usage counters over a whole registry. Make settles the list of projects once, the primary first,
 * and every lookup follows that order, so an earlier project wins over a later one. Questions
 * about the document itself go to the primary alone. A missing primary or inner view gives empty
 * answers instead of an error. The list of all symbols is cached on first use without a lock, so
 * one object must not be shared between threads.
 */
#include "lsp/lookups/symbol_views.h"

#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "lsp/document_paths.h"
#include "symbols/reference_collector.h"
#include "symbols/symbol_kind.h"

namespace phpq::lsp::lookups {
namespace {

using SymbolVec = std::vector<symbols::SymbolPtr>;

// The kind in the key keeps a class and a function of one name apart, while names that differ only
// in ASCII case fall together.
std::string NameKindKey(std::string_view name, symbols::SymbolKind kind) {
  std::string key = base::AsciiLowerText(name);
  key.push_back('|');
  key.append(symbols::String(kind));
  return key;
}

// Appends the entries of `from` whose key is new to `seen`.
template <typename KeyFn>
void AppendNew(const SymbolVec& from, std::unordered_set<std::string>& seen, SymbolVec& out,
               const KeyFn& key) {
  for (const symbols::SymbolPtr& s : from) {
    if (s == nullptr) continue;
    // Insert reports true only for a new key. The caller passes the same set for each project, so
    // the first project to offer a key keeps it.
    if (seen.insert(key(*s)).second) out.push_back(s);
  }
}

}  // namespace

std::string ResolveNameInFile(workspace::Workspace& workspace, std::string_view file,
                              int32_t offset, std::string_view name) {
  if (file.empty() || name.empty()) return {};
  auto parsed = workspace.FileCache().GetParse(std::string(file), workspace.LexerPHPVersion());
  // The tests go from the outside in: no result, a null parse, a parse without a tree. Each guards
  // the dereference in the next.
  if (!parsed.has_value() || *parsed == nullptr || (*parsed)->root == nullptr) return {};
  return symbols::ResolveClassNameAtOffset((*parsed)->root, &workspace.Symbols(), name, offset);
}

// Comparing by owner_before also works on expired pointers, where lock() would give null on both
// sides and make two freed projects look the same.
bool WorkspaceStamp::operator==(const WorkspaceStamp& o) const {
  // The same control block, or none on both sides: a freed project's
  // address given to a new one is not the same project.
  const bool same_owner = !owner.owner_before(o.owner) && !o.owner.owner_before(owner);
  return address == o.address && same_owner && lookups == o.lookups && symbols == o.symbols;
}

// Stamps stand in search order and compare position by position, so the same projects in another
// order count as a change.
ViewStamps MultiWorkspaceSource::Stamps() const {
  ViewStamps out;
  out.reserve(workspaces_.size());
  for (const ProjectPtr& p : workspaces_) {
    // The generations are read before the lookups run: a change meanwhile
    // gives the next reader another stamp.
    out.push_back({p.get(), p, p->Generation(), p->Symbols().SymbolsGeneration()});
  }
  return out;
}

// The primary is kept even when it has no root. It then still answers for the document but is not
// among the projects searched. A null primary is accepted as long as another project has a root.
std::optional<MultiWorkspaceSource> MultiWorkspaceSource::Make(
    ProjectPtr primary, const std::vector<ProjectPtr>& others) {
  std::unordered_set<std::string> keys;
  std::vector<ProjectPtr> list;
  auto offer = [&](const ProjectPtr& p) {
    if (p == nullptr) return;
    const std::string root = p->ProjectRoot();
    if (root.empty()) return;
    std::string key = CanonicalPath(root);
    if (key.empty()) key = base::AsciiLowerText(root);
    // The first project with a given root stays; the primary is offered first, so it is never the
    // one dropped as a duplicate.
    if (keys.insert(key).second) list.push_back(p);
  };
  offer(primary);
  for (const ProjectPtr& p : others) offer(p);
  if (list.empty()) return std::nullopt;
  return MultiWorkspaceSource(std::move(primary), std::move(list));
}

// The primary is null when Make was given none but found another project; callers then see an
// empty version, 0 or a null cache.
std::string MultiWorkspaceSource::PHPVersion() const {
  return primary_ ? primary_->PHPVersion() : std::string();
}

int MultiWorkspaceSource::LexerPHPVersion() const {
  return primary_ ? primary_->LexerPHPVersion() : 0;
}

parsecache::ParseCache* MultiWorkspaceSource::FileCache() const {
  return primary_ ? &primary_->FileCache() : nullptr;
}

// Reads names from the tree the caller holds, while the overload below goes through the primary's
// parse cache. Mind the arguments: name before offset here, offset before name there.
std::string MultiWorkspaceSource::ResolveNameAt(const ast::Node* root, std::string_view name,
                                                int64_t offset) const {
  if (!primary_ || root == nullptr) return {};
  return symbols::ResolveClassNameAtOffset(root, &primary_->Symbols(), name, offset);
}

std::string MultiWorkspaceSource::ResolveNameAt(std::string_view file, int32_t offset,
                                                std::string_view name) const {
  return primary_ ? ResolveNameInFile(*primary_, file, offset, name) : std::string();
}

SymbolVec MultiWorkspaceSource::SymbolsForFile(std::string_view path) const {
  return primary_ ? primary_->SymbolsForFile(path) : SymbolVec{};
}

symbols::UsageCounts MultiWorkspaceSource::UsageCountersOf(std::string_view key) const {
  return primary_ ? primary_->UsageCounters(key) : symbols::UsageCounts{};
}

symbols::SymbolPtr MultiWorkspaceSource::LookupSymbol(std::string_view name) const {
  for (const ProjectPtr& p : workspaces_)
    if (SymbolPtr s = p->LookupSymbol(name)) return s;
  return nullptr;
}

symbols::SymbolPtr MultiWorkspaceSource::LookupSymbolByShortName(std::string_view name) const {
  for (const ProjectPtr& p : workspaces_)
    if (SymbolPtr s = p->LookupSymbolByShortName(name)) return s;
  return nullptr;
}

// Appends to `out` without clearing it. Duplicates are dropped among the projects' answers only,
// not against what `out` held before.
void MultiWorkspaceSource::LookupSymbolCandidates(std::string_view name, SymbolVec* out) const {
  if (out == nullptr) return;
  std::unordered_set<std::string> seen;
  for (const ProjectPtr& p : workspaces_)
    AppendNew(p->LookupSymbolCandidates(name), seen, *out,
              [](const symbols::Symbol& s) { return s.IdentityKey(); });
}

void MultiWorkspaceSource::LookupSymbolByShortNameCandidates(std::string_view short_name,
                                                             SymbolVec* out) const {
  if (out == nullptr) return;
  std::unordered_set<std::string> seen;
  for (const ProjectPtr& p : workspaces_)
    AppendNew(p->LookupSymbolByShortNameCandidates(short_name), seen, *out,
              [](const symbols::Symbol& s) { return s.IdentityKey(); });
}

SymbolVec MultiWorkspaceSource::LookupAll(std::string_view name) const {
  SymbolVec out;
  LookupSymbolCandidates(name, &out);
  return out;
}

// The key is full name and kind, not the identity key of the candidate lookups, so two files that
// declare the same class are listed once too.
SymbolVec& MultiWorkspaceSource::AllTo(SymbolVec& list) const {
  // One declaration seen by two projects (a shared vendor file) is listed
  // once, from the earlier project.
  std::unordered_set<std::string> seen;
  SymbolVec scratch;
  scratch.reserve(8192);
  for (const ProjectPtr& p : workspaces_) {
    // Clearing keeps the capacity, so one buffer serves all projects.
    scratch.clear();
    p->AllTo(scratch);
    AppendNew(scratch, seen, list,
              [](const symbols::Symbol& s) { return NameKindKey(s.fqcn, s.kind); });
  }
  return list;
}

SymbolVec MultiWorkspaceSource::All() const {
  // Later calls return a copy of the first result, even if a project has changed since; Stamps is
  // the way to notice such a change.
  if (!all_cache_) {
    SymbolVec list;
    AllTo(list);
    all_cache_ = std::move(list);
  }
  return *all_cache_;
}

int64_t MultiWorkspaceSource::Len() const {
  int64_t n = 0;
  // Adds the counts up without removing shared declarations: two projects of 100 symbols with 10
  // in common give 200, while All lists at most 190.
  for (const ProjectPtr& p : workspaces_) n += static_cast<int64_t>(p->SymbolCount());
  return n;
}

void MultiWorkspaceSource::MembersByOwner(std::string_view owner, SymbolVec* out) const {
  if (out == nullptr) return;
  std::vector<SymbolVec> lists;
  for (const ProjectPtr& p : workspaces_) {
    SymbolVec members = p->MembersByOwner(owner);
    if (!members.empty()) lists.push_back(std::move(members));
  }
  if (lists.empty()) return;
  // With a single list there is nothing to merge, so it is passed on as it is, null entries and
  // repeats included.
  if (lists.size() == 1) {
    out->insert(out->end(), lists.front().begin(), lists.front().end());
    return;
  }
  // A real declaration takes the place of one made by a doc-comment tag.
  std::unordered_map<std::string, size_t> at;
  SymbolVec merged;
  for (const SymbolVec& list : lists) {
    for (const SymbolPtr& m : list) {
      if (m == nullptr) continue;
      // Member names keep their case in this key, unlike in NameKindKey.
      std::string key = m->name;
      key.push_back('|');
      key.append(symbols::String(m->kind));
      // `at` maps a key to its place in `merged`; for a known key emplace changes nothing and
      // returns the old place.
      auto [it, added] = at.emplace(std::move(key), merged.size());
      if (added) {
        merged.push_back(m);
      } else if (!m->is_docblock && merged[it->second]->is_docblock) {
        // Replaces in the same slot, so the order of the members stays. If the first project has
        // only a doc-comment member and the second a real one, the real one takes its place; a
        // real one is never replaced.
        merged[it->second] = m;
      }
    }
  }
  out->insert(out->end(), merged.begin(), merged.end());
}

SymbolVec MultiWorkspaceSource::MembersWithTraits(std::string_view class_name) const {
  // No merging here: the first project with any members supplies the whole list.
  for (const ProjectPtr& p : workspaces_) {
    SymbolVec list = p->MembersWithTraits(class_name);
    if (!list.empty()) return list;
  }
  return {};
}

SymbolVec MultiWorkspaceSource::LookupGlobalVariable(std::string_view name) const {
  SymbolVec out;
  std::unordered_set<std::string> seen;
  for (const ProjectPtr& p : workspaces_)
    AppendNew(p->LookupGlobalVariable(name), seen, out, [](const symbols::Symbol& s) {
      // The file is part of the key, so one global variable set in two files gives two entries,
      // while a file shared by two projects gives one.
      std::string key(s.file);
      key.push_back('|');
      key.append(s.fqcn);
      return key;
    });
  return out;
}

std::string RegistryWideSource::PHPVersion() const {
  return inner_ ? inner_->PHPVersion() : std::string();
}

SymbolVec RegistryWideSource::SymbolsForFile(std::string_view path) const {
  return inner_ ? inner_->SymbolsForFile(path) : SymbolVec{};
}

symbols::SymbolPtr RegistryWideSource::LookupSymbol(std::string_view name) const {
  return inner_ ? inner_->LookupSymbol(name) : nullptr;
}

symbols::SymbolPtr RegistryWideSource::LookupSymbolByShortName(std::string_view name) const {
  return inner_ ? inner_->LookupSymbolByShortName(name) : nullptr;
}

SymbolVec RegistryWideSource::All() const { return inner_ ? inner_->All() : SymbolVec{}; }

int64_t RegistryWideSource::Len() const { return inner_ ? inner_->Len() : 0; }

// Without an inner view `out` is left as it was.
void RegistryWideSource::MembersByOwner(std::string_view owner, SymbolVec* out) const {
  if (inner_) inner_->MembersByOwner(owner, out);
}

SymbolVec RegistryWideSource::LookupGlobalVariable(std::string_view name) const {
  return inner_ ? inner_->LookupGlobalVariable(name) : SymbolVec{};
}

symbols::UsageCounts RegistryWideSource::UsageCountersOf(std::string_view key) const {
  if (inner_ == nullptr) return {};
  if (registry_ == nullptr) return inner_->UsageCountersOf(key);
  symbols::UsageCounts sum;
  // The inner source's own count is not added, since its project would be counted twice if it is
  // in the registry. With 2 uses in one project and 3 in another the sum covers all 5.
  registry_->ForEach([&](const projects::ProjectPtr& p) {
    if (p) sum = sum.Add(p->UsageCounters(key));
  });
  return sum;
}

// Always holds a value: 0 without an inner view, and the inner Len when the inner view gives no
// count.
std::optional<int64_t> RegistryWideSource::SymbolCount() const {
  if (inner_ == nullptr) return 0;
  if (auto n = inner_->SymbolCount()) return n;
  return inner_->Len();
}

}  // namespace phpq::lsp::lookups
