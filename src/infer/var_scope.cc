#include "infer/var_scope.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/text.h"
#include "containers/fold_map.h"
#include "infer/kept_scratch.h"
#include "infer/same_text.h"
#include "types/union.h"

namespace phpq::infer {
namespace {

// FoldEqual, without its decoding while both texts are ASCII.
bool SameNameFold(std::string_view a, std::string_view b) {
  // Names are mostly written the same way each time.
  if (SameText(a, b)) return true;
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (((x | y) & 0x80) != 0) return containers::FoldEqual(a, b);
    if (x != y && base::AsciiLower(x) != base::AsciiLower(y)) return false;
  }
  // Past the shorter, an ASCII prefix cannot fold away.
  return a.size() == b.size();
}

// A name's search key: its first and last bytes, lowered, with the top bit
// set, when both are ASCII; 0 otherwise, which every name is compared with.
// An ASCII byte at either end is a letter of its own, and it folds to the
// same lowered byte in every spelling of the name, so names that fold alike
// have equal keys or a 0.
uint32_t SearchKey(std::string_view name) {
  if (name.empty()) return 0;
  const auto first = static_cast<unsigned char>(name.front());
  const auto last = static_cast<unsigned char>(name.back());
  if (((first | last) & 0x80) != 0) return 0;
  return 0x80000000u | static_cast<uint32_t>(base::AsciiLower(first)) << 8 | base::AsciiLower(last);
}

std::string_view NoDollar(std::string_view name) {
  if (name.starts_with('$')) name.remove_prefix(1);
  return name;
}

// Each thread keeps the scopes it released: a build forks and drops scopes at
// every branch, and a lock shared by all indexing threads would be taken twice
// per fork. A scope released on another thread joins that thread's list. The
// kept scopes go when the kept scratch is released.
class ScopePool {
 public:
  std::unique_ptr<VarScope> Take() {
    if (free_.empty()) return nullptr;
    auto s = std::move(free_.back());
    free_.pop_back();
    return s;
  }
  void Keep(std::unique_ptr<VarScope> s) { free_.push_back(std::move(s)); }
  size_t Size() const { return free_.size(); }

 private:
  std::vector<std::unique_ptr<VarScope>> free_;
};

KeptScratch<ScopePool>::Lease Pool() { return KeptScratch<ScopePool>::Take(); }

// Lazy maps come and go with their scope; a cleared map keeps its room.
void Copy(const std::unique_ptr<TypeMap>& from, std::unique_ptr<TypeMap>& to) {
  if (from == nullptr || from->Empty()) {
    if (to != nullptr) to->Clear();
    return;
  }
  if (to == nullptr) to = std::make_unique<TypeMap>();
  *to = *from;
}

VarScope::Found Lookup(const VarScope* scope, std::string_view key,
                       const TypeMap* (VarScope::*map)() const) {
  std::optional<TypeMap::Probe> probe;
  for (const VarScope* s = scope; s != nullptr; s = s->Parent()) {
    const TypeMap* m = (s->*map)();
    if (m == nullptr || m->Empty()) continue;
    if (!probe) probe.emplace(key);
    if (const Type* t = m->Get(*probe)) return {*t, true};
  }
  return {types::UnknownValue(), false};
}

}  // namespace

TypeMap::Probe::Probe(std::string_view name) : name_(name), key_(SearchKey(name)) {}

uint64_t TypeMap::Probe::Hash() const {
  if (!hashed_) {
    hash_ = containers::FoldHash(name_);
    hashed_ = true;
  }
  return hash_;
}

int32_t TypeMap::Find(const Probe& probe) const {
  const std::string_view name = probe.Name();
  const uint32_t key = probe.Key();
  if (!slots_.empty()) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = probe.Hash() & mask; slots_[i] >= 0; i = (i + 1) & mask) {
      const Entry& e = entries_[static_cast<size_t>(slots_[i])];
      if ((e.key != key && e.key != 0 && key != 0) || !SameNameFold(e.name, name)) continue;
      return slots_[i];
    }
    return -1;
  }
  // Most entries differ from the name in their first or last letter: the
  // keys tell them apart without reading the names.
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.key != key && e.key != 0 && key != 0) continue;
    if (SameNameFold(e.name, name)) return static_cast<int32_t>(i);
  }
  return -1;
}

TypeMap::TypeMap(const TypeMap& other)
    : slots_(other.slots_), entries_(other.entries_), names_(other.names_) {
  PointNamesInto(other.names_.data());
}

TypeMap& TypeMap::operator=(const TypeMap& other) {
  if (&other == this) return *this;
  slots_ = other.slots_;
  entries_ = other.entries_;
  names_ = other.names_;
  PointNamesInto(other.names_.data());
  return *this;
}

void TypeMap::PointNamesInto(const char* from) {
  for (Entry& e : entries_) {
    if (e.name.empty()) continue;  // views no buffer
    e.name = std::string_view(names_.data() + (e.name.data() - from), e.name.size());
  }
}

std::string_view TypeMap::KeepName(std::string_view name) {
  if (name.empty()) return {};
  const size_t at = names_.size();
  if (names_.capacity() - at < name.size()) {
    // Grown into a new buffer while the old one, which the entries and
    // perhaps the name view, is still alive.
    std::vector<char> bigger;
    bigger.reserve(std::max<size_t>({64, 2 * names_.capacity(), at + name.size()}));
    bigger.insert(bigger.end(), names_.begin(), names_.end());
    bigger.insert(bigger.end(), name.begin(), name.end());
    names_.swap(bigger);
    PointNamesInto(bigger.data());
  } else {
    names_.insert(names_.end(), name.begin(), name.end());
  }
  return std::string_view(names_.data() + at, name.size());
}

void TypeMap::IndexEntry(size_t i, uint64_t hash) {
  const size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  while (slots_[at] >= 0) at = (at + 1) & mask;
  slots_[at] = static_cast<int32_t>(i);
}

void TypeMap::Reindex(size_t length) {
  slots_.assign(length, -1);
  for (size_t i = 0; i < entries_.size(); ++i)
    IndexEntry(i, containers::FoldHash(entries_[i].name));
}

const Type* TypeMap::Get(const Probe& probe) const {
  const int32_t i = Find(probe);
  return i >= 0 ? &entries_[static_cast<size_t>(i)].type : nullptr;
}

Type* TypeMap::GetElsewhere(std::string_view name) {
  const int32_t i = Find(Probe(name));
  return i >= 0 ? &entries_[static_cast<size_t>(i)].type : nullptr;
}

void TypeMap::Set(std::string_view name, Type type) {
  const Probe probe(name);
  if (const int32_t i = Find(probe); i >= 0) {
    entries_[static_cast<size_t>(i)].type = std::move(type);
    return;
  }
  const std::string_view kept = KeepName(name);
  entries_.push_back({kept, std::move(type), probe.Key()});
  if (slots_.empty()) {
    if (entries_.size() >= kIndexedFrom) Reindex(4 * kIndexedFrom);
  } else if (2 * entries_.size() > slots_.size()) {
    Reindex(2 * slots_.size());
  } else {
    IndexEntry(entries_.size() - 1, probe.Hash());
  }
}

void TypeMap::Clear() {
  slots_.clear();
  entries_.clear();
  names_.clear();
}

void VarScopeReleaser::operator()(VarScope* scope) const { ReleaseVarScope(scope); }

VarScopeLease NewVarScope(VarScope* parent) {
  std::unique_ptr<VarScope> s = Pool()->Take();
  if (s == nullptr) s = std::make_unique<VarScope>();
  s->parent_ = parent;
  return VarScopeLease(s.release());
}

void ReleaseVarScope(VarScope* scope) {
  if (scope == nullptr) return;
  std::unique_ptr<VarScope> owned(scope);
  const auto large = [](const std::unique_ptr<TypeMap>& map) {
    return map != nullptr && map->Len() > kMaxPooledVars;
  };
  if (scope->vars_.Len() > kMaxPooledVars || large(scope->narrowed_) || large(scope->assigned_) ||
      large(scope->refs_)) {
    return;
  }
  owned->Reset();
  Pool()->Keep(std::move(owned));
}

size_t PooledVarScopes() { return Pool()->Size(); }

void VarScope::Reset() {
  parent_ = nullptr;
  vars_.Clear();
  // A pooled scope keeps its maps, cleared, with their room: forks copy
  // into them again.
  if (narrowed_ != nullptr) narrowed_->Clear();
  if (assigned_ != nullptr) assigned_->Clear();
  if (refs_ != nullptr) refs_->Clear();
}

void VarScope::SetVar(std::string_view name, Type type) {
  vars_.Set(NoDollar(name), std::move(type));
}

VarScope::Found VarScope::Get(std::string_view name) const {
  const TypeMap::Probe probe(NoDollar(name));
  for (const VarScope* s = this; s != nullptr; s = s->parent_) {
    if (const Type* t = s->vars_.Get(probe)) return {*t, true};
  }
  return {types::UnknownValue(), false};
}

void VarScope::MarkRef(std::string_view name) {
  if (refs_ == nullptr) refs_ = std::make_unique<TypeMap>();
  refs_->Set(NoDollar(name), Type());
}

bool VarScope::IsRef(std::string_view name) const {
  // Most scopes mark no reference at all.
  std::optional<TypeMap::Probe> probe;
  for (const VarScope* s = this; s != nullptr; s = s->parent_) {
    if (s->refs_ == nullptr || s->refs_->Empty()) continue;
    if (!probe) probe.emplace(NoDollar(name));
    if (s->refs_->Get(*probe) != nullptr) return true;
  }
  return false;
}

void VarScope::SetNarrowedProp(std::string_view key, Type type) {
  if (narrowed_ == nullptr) narrowed_ = std::make_unique<TypeMap>();
  narrowed_->Set(key, std::move(type));
}

VarScope::Found VarScope::GetNarrowedProp(std::string_view key) const {
  return Lookup(this, key, &VarScope::NarrowedProps);
}

void VarScope::SetAssignedProp(std::string_view key, Type type) {
  if (assigned_ == nullptr) assigned_ = std::make_unique<TypeMap>();
  assigned_->Set(key, std::move(type));
}

VarScope::Found VarScope::GetAssignedProp(std::string_view key) const {
  return Lookup(this, key, &VarScope::AssignedProps);
}

void VarScope::ClearNarrowedProps() {
  if (narrowed_ != nullptr) narrowed_->Clear();
}

bool VarScope::HasPropertyFacts() const {
  const auto holds = [](const std::unique_ptr<TypeMap>& map) {
    return map != nullptr && !map->Empty();
  };
  for (const VarScope* s = this; s != nullptr; s = s->parent_) {
    if (holds(s->narrowed_) || holds(s->assigned_)) return true;
  }
  return false;
}

VarScopeLease VarScope::ForkScope() const {
  VarScopeLease fork = NewVarScope(parent_);
  fork->vars_ = vars_;
  Copy(narrowed_, fork->narrowed_);
  Copy(assigned_, fork->assigned_);
  Copy(refs_, fork->refs_);
  return fork;
}

void VarScope::MergeScope(const VarScope& branch) {
  auto merge = [](const TypeMap& from, TypeMap& into) {
    for (size_t k = 0; k < from.Entries().size(); ++k) {
      const TypeMap::Entry& e = from.Entries()[k];
      Type* here = into.GetAt(e.name, k);
      if (here == nullptr) {
        into.Set(e.name, e.type);
      } else if (here->IsAbsent() || !here->SameRecord(e.type)) {
        // Most entries come unchanged from the scope both were forked from.
        if (types::TypeEqual(*here, e.type)) continue;
        const Type both[] = {*here, e.type};
        *here = types::NewUnion(both);
      }
    }
  };
  merge(branch.vars_, vars_);
  if (branch.assigned_ != nullptr && !branch.assigned_->Empty()) {
    if (assigned_ == nullptr) assigned_ = std::make_unique<TypeMap>();
    merge(*branch.assigned_, *assigned_);
  }
}

void VarScope::ReplaceScope(const VarScope& other) {
  if (&other == this) return;
  vars_ = other.vars_;
  Copy(other.narrowed_, narrowed_);
  Copy(other.assigned_, assigned_);
  Copy(other.refs_, refs_);
}

void VarScope::SwapScope(VarScope& other) {
  std::swap(vars_, other.vars_);
  std::swap(narrowed_, other.narrowed_);
  std::swap(assigned_, other.assigned_);
  std::swap(refs_, other.refs_);
}

}  // namespace phpq::infer
