#include "infer/var_scope.h"

#include <mutex>

#include "types/union.h"

namespace phpq::infer {
namespace {

std::string_view NoDollar(std::string_view name) {
  if (name.starts_with('$')) name.remove_prefix(1);
  return name;
}

class ScopePool {
 public:
  std::unique_ptr<VarScope> Take() {
    std::lock_guard lock(mu_);
    if (free_.empty()) return nullptr;
    auto s = std::move(free_.back());
    free_.pop_back();
    return s;
  }
  void Keep(std::unique_ptr<VarScope> s) {
    std::lock_guard lock(mu_);
    free_.push_back(std::move(s));
  }
  size_t Size() {
    std::lock_guard lock(mu_);
    return free_.size();
  }

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<VarScope>> free_;
};

ScopePool& Pool() {
  static ScopePool* pool = new ScopePool();
  return *pool;
}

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
  for (const VarScope* s = scope; s != nullptr; s = s->Parent()) {
    const TypeMap* m = (s->*map)();
    if (m == nullptr) continue;
    if (const Type* t = m->Get(key)) return {*t, true};
  }
  return {types::UnknownValue(), false};
}

}  // namespace

const Type* TypeMap::Get(std::string_view name) const {
  const int32_t* i = index_.Get(name);
  return i != nullptr ? &entries_[*i].type : nullptr;
}

void TypeMap::Set(std::string_view name, Type type) {
  if (const int32_t* i = index_.Get(name)) {
    entries_[*i].type = std::move(type);
    return;
  }
  index_.Set(std::string(name), static_cast<int32_t>(entries_.size()), true);
  entries_.push_back({std::string(name), std::move(type)});
}

void TypeMap::Clear() {
  if (entries_.empty()) return;
  index_.Reset();
  entries_.clear();
}

void VarScopeReleaser::operator()(VarScope* scope) const { ReleaseVarScope(scope); }

VarScopeLease NewVarScope(VarScope* parent) {
  std::unique_ptr<VarScope> s = Pool().Take();
  if (s == nullptr) s = std::make_unique<VarScope>();
  s->parent_ = parent;
  return VarScopeLease(s.release());
}

void ReleaseVarScope(VarScope* scope) {
  if (scope == nullptr) return;
  std::unique_ptr<VarScope> owned(scope);
  if (scope->vars_.Len() > kMaxPooledVars) return;
  owned->Reset();
  Pool().Keep(std::move(owned));
}

size_t PooledVarScopes() { return Pool().Size(); }

void VarScope::Reset() {
  parent_ = nullptr;
  vars_.Clear();
  narrowed_.reset();
  assigned_.reset();
  refs_.reset();
}

void VarScope::SetVar(std::string_view name, Type type) {
  vars_.Set(NoDollar(name), std::move(type));
}

VarScope::Found VarScope::Get(std::string_view name) const {
  name = NoDollar(name);
  for (const VarScope* s = this; s != nullptr; s = s->parent_) {
    if (const Type* t = s->vars_.Get(name)) return {*t, true};
  }
  return {types::UnknownValue(), false};
}

void VarScope::MarkRef(std::string_view name) {
  if (refs_ == nullptr) refs_ = std::make_unique<TypeMap>();
  refs_->Set(NoDollar(name), Type());
}

bool VarScope::IsRef(std::string_view name) const {
  name = NoDollar(name);
  for (const VarScope* s = this; s != nullptr; s = s->parent_) {
    if (s->refs_ != nullptr && s->refs_->Get(name) != nullptr) return true;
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

void VarScope::ClearNarrowedProps() { narrowed_.reset(); }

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
    for (const TypeMap::Entry& e : from.Entries()) {
      const Type* here = into.Get(e.name);
      if (here == nullptr) {
        into.Set(e.name, e.type);
      } else if (!types::TypeEqual(*here, e.type)) {
        const Type both[] = {*here, e.type};
        into.Set(e.name, types::NewUnion(both));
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

}  // namespace phpq::infer
