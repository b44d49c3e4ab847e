/*
 * Stores the variables of one PHP tree and recycles that storage through a process-wide pool.
 * AcquireFlowScope takes a scope from the pool and gives it a root frame; when the lease ends, the
 * releaser resets the scope and puts it back. Frames and variable records are owned by the scope's
 * stores and handed out by index, so pointers to them stay valid as the stores grow and their
 * memory is reused by the next build. Each frame maps names to records through a VarMap, and
 * LookupVar decides whether a name gets its own record or shares an outer one. The remaining
 * functions read variable names and assignment targets from syntax nodes.
 */
#include "infer/flow_scope.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "ast/nodes.h"
#include "containers/text_hash.h"
#include "infer/same_text.h"
#include "types/intern.h"

namespace phpq::infer {
namespace {

// Lists and maps that grew past these are dropped, not kept for reuse.
constexpr size_t kMaxKeptListCapacity = 65536;
// Limits one frame's map, while the next constant limits the name cache of a whole scope.
constexpr int64_t kMaxKeptVars = 16384;
constexpr int64_t kMaxCachedNames = 16384;

template <typename T>
void ClearList(std::vector<T>& list) {
  if (list.capacity() > kMaxKeptListCapacity) {
    // clear() would keep the capacity; swapping with an empty vector gives the memory back.
    std::vector<T>().swap(list);
  } else {
    list.clear();
  }
}

// A free list under one mutex. Put expects a scope that has been reset already, because Get hands
// it out as it is.
class ScopePool {
 public:
  std::unique_ptr<FlowScope> Get() {
    {
      std::lock_guard lock(mu_);
      if (!free_.empty()) {
        auto s = std::move(free_.back());
        free_.pop_back();
        return s;
      }
    }
    // Built outside the lock, so other threads need not wait for the allocation.
    return std::make_unique<FlowScope>();
  }
  void Put(std::unique_ptr<FlowScope> s) {
    std::lock_guard lock(mu_);
    free_.push_back(std::move(s));
  }
  // Freed after the lock: a pass's worth of scopes takes a while.
  std::vector<std::unique_ptr<FlowScope>> TakeAll() {
    std::vector<std::unique_ptr<FlowScope>> all;
    std::lock_guard lock(mu_);
    all.swap(free_);
    return all;
  }
  size_t Size() {
    std::lock_guard lock(mu_);
    return free_.size();
  }

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<FlowScope>> free_;
};

ScopePool& Pool() {
  // Never destroyed, so a lease that ends during static destruction still finds the pool.
  static ScopePool* pool = new ScopePool();
  return *pool;
}

}  // namespace

void VarState::Clear() {
  ClearList(Occurrences);
  ClearList(Definitions);
  ClearList(ElementWrites);
  ClearList(RefArgUses);
  Declared = false;
  Kind = VarKind::kLocal;
  ByRef = Variadic = Promoted = false;
}

// Linear probing from the hash's low bits. The loop ends because Add keeps at least half the slots
// free. The 32-bit tag only filters: two names may share it, so the text decides.
size_t VarMap::SlotOf(std::string_view name, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  const auto tag = static_cast<uint32_t>(hash);
  size_t i = hash & mask;
  while (slots_[i].entry >= 0) {
    const Slot& s = slots_[i];
    if (s.hash == tag && SameText(entries_[static_cast<size_t>(s.entry)].name, name)) return i;
    i = (i + 1) & mask;
  }
  return i;
}

VarState* VarMap::Get(std::string_view name) const {
  const Slot& s = slots_[SlotOf(name, containers::TextHash(name))];
  return s.entry >= 0 ? entries_[static_cast<size_t>(s.entry)].state : nullptr;
}

// The map stores the view, not a copy, so the bytes must outlive it; callers pass the result of
// Intern.
void VarMap::Add(std::string_view interned_name, VarState* state) {
  const uint64_t hash = containers::TextHash(interned_name);
  Slot& s = slots_[SlotOf(interned_name, hash)];
  if (s.entry >= 0) return;
  s = {static_cast<uint32_t>(hash), static_cast<int32_t>(entries_.size())};
  entries_.push_back({interned_name, state});
  // With 64 slots the 33rd name triggers growth, since 66 > 64. Grow replaces the slots, so the
  // reference s must not be used after it.
  if (2 * entries_.size() > slots_.size()) Grow();
}

void VarMap::Grow() {
  slots_.assign(2 * slots_.size(), Slot{});
  const size_t mask = slots_.size() - 1;
  // The names are known to differ, so each one takes the first free slot without a text
  // comparison. Entry numbers and their order stay the same.
  for (size_t k = 0; k < entries_.size(); ++k) {
    const uint64_t hash = containers::TextHash(entries_[k].name);
    size_t i = hash & mask;
    while (slots_[i].entry >= 0) i = (i + 1) & mask;
    slots_[i] = {static_cast<uint32_t>(hash), static_cast<int32_t>(k)};
  }
}

void VarMap::Clear() {
  if (Len() > kMaxKeptVars) {
    *this = VarMap();
    return;
  }
  // A few names in a table grown by a larger frame: freeing their slots is
  // cheaper than wiping the table. Every entry goes, so a probe for one
  // passes over the slots freed before it until it meets its own.
  if (entries_.size() * 8 < slots_.size()) {
    const size_t mask = slots_.size() - 1;
    for (size_t k = 0; k < entries_.size(); ++k) {
      // The probe looks for the entry's number, not for a free slot, so gaps made by earlier
      // rounds do not stop it.
      size_t i = containers::TextHash(entries_[k].name) & mask;
      while (slots_[i].entry != static_cast<int32_t>(k)) i = (i + 1) & mask;
      slots_[i] = Slot{};
    }
  } else if (!entries_.empty()) {
    std::fill(slots_.begin(), slots_.end(), Slot{});
  }
  entries_.clear();
}

FlowScope::FlowScope() { Frames.reserve(16); }
FlowScope::~FlowScope() = default;

void FlowScope::Reset() {
  // Records live in the scope's own store, so a record bound in several
  // frames (closure uses, arrow functions) is cleared exactly once.
  for (size_t i = 0; i < vars_used_; ++i) var_store_[i]->Clear();
  vars_used_ = 0;
  for (ScopeFrame* f : Frames) {
    // This drops only the bindings; the records themselves were cleared through the store above.
    f->Vars.Clear();
    f->Pos = Position{};
    f->Depth = 0;
    f->Kind = ScopeKind::kFile;
    f->HasThis = f->DynamicCall = f->VariableVariable = f->NoBody = false;
    f->Parent = nullptr;
  }
  // The frames stay in frame_store_, where PushFrame picks them up again by index.
  Frames.clear();
  GlobalNames.clear();
  ClearList(BranchAssigns);
  ClearList(GuardAssigns);
  ClearList(ConditionSpans);
  Terminator = nullptr;
  SkipDocVarTags = false;
  GuardedReads.Reset();
  // Cached names are interned and do not depend on the tree, so they survive a reset unless the
  // cache has grown too large.
  if (names_.Len() > kMaxCachedNames) names_.Reset();
}

// Expects a scope without frames, because RootFrame() is whichever frame was pushed first.
// HasGlobals is cleared here and not in Reset, so a reused scope relies on this call.
void FlowScope::StartRoot() {
  Terminator = nullptr;
  SkipDocVarTags = false;
  HasGlobals = false;
  GlobalNames.clear();
  PushFrame(nullptr, nullptr, ScopeKind::kFile, false);
}

ScopeFrame* FlowScope::PushFrame(ScopeFrame* parent, const ast::Node* node, ScopeKind kind,
                                 bool has_this) {
  // The number of live frames is also the index of the next stored one; a new frame is allocated
  // only when all stored ones are in use.
  if (Frames.size() == frame_store_.size()) frame_store_.push_back(std::make_unique<ScopeFrame>());
  ScopeFrame* f = frame_store_[Frames.size()].get();
  const Position* p = node != nullptr ? node->GetPosition() : nullptr;
  // DynamicCall, VariableVariable, NoBody and Vars are not set here: a reused frame gets them
  // empty from Reset.
  f->Pos = p != nullptr ? *p : Position{};
  f->Depth = parent != nullptr ? parent->Depth + 1 : 0;
  f->Kind = kind;
  f->HasThis = has_this;
  f->Parent = parent;
  Frames.push_back(f);
  return f;
}

const ScopeFrame* FlowScope::FrameAt(int32_t offset) const {
  const ScopeFrame* best = nullptr;
  int64_t best_span = 0;
  for (const ScopeFrame* f : Frames) {
    if (!f->Holds(offset)) continue;
    // Widened to 64 bits before subtracting, so the span cannot overflow.
    const int64_t span = static_cast<int64_t>(f->Pos.EndPos) - f->Pos.StartPos;
    // The narrowest range wins: at offset 30, a closure at 10 to 50 beats a file at 0 to 100. When
    // spans are equal, as with a function that fills its file, the deeper frame wins.
    if (best == nullptr || span < best_span || (span == best_span && f->Depth > best->Depth)) {
      best = f;
      best_span = span;
    }
  }
  return best;
}

std::string_view FlowScope::Intern(std::string_view name) {
  // The cache spares a call to the global interner for names this scope has met before.
  if (const std::string_view* known = names_.Get(name)) return *known;
  const std::string_view interned = types::InternBytes(name);
  // The key is the interned view, not the caller's, which may point into a tree that is freed
  // before the scope is reused.
  names_.Set(interned, interned, false);
  return interned;
}

VarState* FlowScope::GetOrCreateVar(ScopeFrame* frame, std::string_view name) {
  if (VarState* v = frame->Vars.Get(name)) return v;
  if (vars_used_ == var_store_.size()) var_store_.push_back(std::make_unique<VarState>());
  // Records are handed out in order, and vars_used_ tells Reset how many need clearing.
  VarState* v = var_store_[vars_used_++].get();
  frame->Vars.Add(Intern(name), v);
  return v;
}

// Searches all enclosing frames, nearest first. An unknown name is created in the direct parent,
// or in the frame itself when it has no parent.
VarState* FlowScope::ResolveCapturedVar(ScopeFrame* frame, std::string_view name) {
  for (ScopeFrame* f = frame->Parent; f != nullptr; f = f->Parent) {
    if (VarState* v = f->Vars.Get(name)) return v;
  }
  return GetOrCreateVar(frame->Parent != nullptr ? frame->Parent : frame, name);
}

VarState* FlowScope::LookupVar(ScopeFrame* frame, std::string_view name) {
  if (VarState* v = frame->Vars.Get(name)) return v;
  // An arrow function sees outer variables without a `use` list, so it binds the outer record
  // itself and mentions in both frames land on the same lists. Later lookups then succeed at the
  // first line. Parameters must be entered in the frame beforehand, or they would resolve to an
  // outer variable of the same name.
  if (frame->Kind == ScopeKind::kArrowFunction) {
    VarState* v = ResolveCapturedVar(frame, name);
    frame->Vars.Add(Intern(name), v);
    return v;
  }
  return GetOrCreateVar(frame, name);
}

void FlowScopeReleaser::operator()(FlowScope* scope) const {
  if (scope == nullptr) return;
  // Reset runs before Put, both because the pool must hold only empty scopes and to keep that work
  // outside its lock.
  scope->Reset();
  Pool().Put(std::unique_ptr<FlowScope>(scope));
}

FlowScopeLease AcquireFlowScope() {
  // Ownership moves from a plain unique_ptr to the lease, whose deleter returns the scope to the
  // pool instead of freeing it.
  FlowScopeLease scope(Pool().Get().release());
  scope->StartRoot();
  return scope;
}

void ReleaseFlowScope(FlowScopeLease scope) { scope.reset(); }

// The list taken is a temporary, so the scopes are destroyed at the end of this statement.
void DropPooledFlowScopes() { (void)Pool().TakeAll(); }

size_t PooledFlowScopes() { return Pool().Size(); }

namespace internal {
// The node must not be null; AssignmentTarget checks that first.
const ast::Node* AssignedVar(const ast::Node* node) {
  switch (node->node_type) {
#define PHPQ_ASSIGN(T)   \
  case ast::NodeType::T: \
    return ast::Cast<ast::T>(node)->Var;
    PHPQ_ASSIGN(ExprAssign)
    PHPQ_ASSIGN(ExprAssignBitwiseAnd)
    PHPQ_ASSIGN(ExprAssignBitwiseOr)
    PHPQ_ASSIGN(ExprAssignBitwiseXor)
    PHPQ_ASSIGN(ExprAssignCoalesce)
    PHPQ_ASSIGN(ExprAssignConcat)
    PHPQ_ASSIGN(ExprAssignDiv)
    PHPQ_ASSIGN(ExprAssignMinus)
    PHPQ_ASSIGN(ExprAssignMod)
    PHPQ_ASSIGN(ExprAssignMul)
    PHPQ_ASSIGN(ExprAssignPlus)
    PHPQ_ASSIGN(ExprAssignPow)
    PHPQ_ASSIGN(ExprAssignReference)
    PHPQ_ASSIGN(ExprAssignShiftLeft)
    PHPQ_ASSIGN(ExprAssignShiftRight)
#undef PHPQ_ASSIGN
    default:
      return nullptr;
  }
}

std::string_view RawVariableName(const ast::Node* node) {
  const auto* v = ast::As<ast::ExprVariable>(node);
  if (v == nullptr) return {};
  // In `$$x` the name is an expression and not an identifier, so the result is empty.
  const auto* id = ast::As<ast::Identifier>(v->Name);
  if (id == nullptr) return {};
  // This view points into the tree and must not be kept longer than it.
  std::string_view name = id->Value;
  if (name.starts_with('$')) name.remove_prefix(1);
  return name;
}
}  // namespace internal

std::string_view TrimVariableName(std::string_view bytes) {
  // Only one `$` goes: `$$a` becomes `$a`.
  if (bytes.starts_with('$')) bytes.remove_prefix(1);
  return bytes.empty() ? std::string_view{} : types::InternBytes(bytes);
}

std::string_view VariableName(const ast::Node* node) {
  const std::string_view raw = internal::RawVariableName(node);
  return raw.empty() ? raw : types::InternBytes(raw);
}

bool HasStaticModifier(const ast::NodeList& modifiers) {
  for (const ast::Node* m : modifiers) {
    const auto* id = ast::As<ast::Identifier>(m);
    if (id != nullptr && types::CompareFold(id->Value, "static", 0, 0, id->Value.size(), 6) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace phpq::infer
