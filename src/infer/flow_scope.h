#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "ast/nodes.h"
#include "containers/hash_map.h"
#include "infer/termination.h"

namespace phpq::infer {

using ast::Position;

enum class ScopeKind : uint8_t { kFile = 0, kFunction = 1, kClosure = 2, kArrowFunction = 3 };
enum class VarKind : uint8_t { kLocal = 0, kGlobal = 1, kParameter = 2 };

// What is known of one local variable.
struct VarState {
  std::vector<Position> Occurrences;    // every mention, in walk order
  std::vector<Position> Definitions;    // places it receives a value
  std::vector<Position> ElementWrites;  // base of `$a[...] = ...`
  std::vector<Position> RefArgUses;     // passed to a by-reference parameter
  bool Declared = false;
  VarKind Kind = VarKind::kLocal;
  bool ByRef = false;
  bool Variadic = false;
  bool Promoted = false;

  void Clear();
};

// Names to records in the order the names were first entered. Keys are
// interned, so they outlive the tree. Looked up at every mention of a
// variable: the index holds each entry's number beside its name's hash, so
// a probe compares the text of a name of the same hash alone.
class VarMap {
 public:
  struct Entry {
    std::string_view name;
    VarState* state;
  };
  VarMap() : slots_(kInitialSlots) {}
  VarState* Get(std::string_view name) const;
  // Ignored when the name is there already.
  void Add(std::string_view interned_name, VarState* state);
  const std::vector<Entry>& Entries() const { return entries_; }
  int64_t Len() const { return static_cast<int64_t>(entries_.size()); }
  void Clear();

 private:
  static constexpr size_t kInitialSlots = 64;
  struct Slot {
    uint32_t hash = 0;
    int32_t entry = -1;  // -1: free
  };
  // The slot holding name, or the free slot that ends its probe.
  size_t SlotOf(std::string_view name, uint64_t hash) const;
  void Grow();

  // A power of two in length, at most half of it used.
  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
};

// One variable scope: the file, a function or method, a closure or an arrow
// function.
struct ScopeFrame {
  Position Pos;
  int Depth = 0;
  ScopeKind Kind = ScopeKind::kFile;
  bool HasThis = false;
  ScopeFrame* Parent = nullptr;
  VarMap Vars;
  bool DynamicCall = false;       // calls extract()
  bool VariableVariable = false;  // holds a `$$name`
  bool NoBody = false;            // a method without a body

  bool IsFunctionLike() const { return Kind != ScopeKind::kFile; }
  bool Holds(int32_t offset) const { return Pos.StartPos <= offset && offset <= Pos.EndPos; }
};

// The variable may be undefined (BranchAssigns) or is known set
// (GuardAssigns) after Offset in Frame.
struct BranchAssign {
  std::string_view Name;
  int32_t Offset = 0;
  const ScopeFrame* Frame = nullptr;
};

// A condition's range and the end of the construct that owns it.
struct ConditionSpan {
  int32_t Start = 0;
  int32_t End = 0;
  int32_t ConstructEnd = 0;
};

class FlowScope;
struct FlowScopeReleaser {
  void operator()(FlowScope* scope) const;
};
// A pooled scope that goes back to the pool when the lease ends; a holder
// that shares it keeps a std::shared_ptr made from the lease.
using FlowScopeLease = std::unique_ptr<FlowScope, FlowScopeReleaser>;

// The local variables of one tree: scope frames, occurrences, definitions,
// guarded reads and the branch records. Built by one walk, then read only
// (AddByRefArgument aside). One task at a time builds or changes it; the
// const queries may run from several threads at once.
class FlowScope {
 public:
  FlowScope();
  ~FlowScope();
  FlowScope(const FlowScope&) = delete;
  FlowScope& operator=(const FlowScope&) = delete;

  std::vector<ScopeFrame*> Frames;
  containers::HashMap<int32_t, bool> GuardedReads{32};
  std::vector<BranchAssign> BranchAssigns;
  std::vector<BranchAssign> GuardAssigns;
  TerminatorPredicate Terminator;
  std::vector<ConditionSpan> ConditionSpans;
  bool SkipDocVarTags = false;
  // Some `global` statement made a variable global: without one no variable
  // is, and the global-statement query needs no frame search.
  bool HasGlobals = false;
  // The interned names a `global` statement made global, each once: a name
  // outside them is global in no frame, with no frame search.
  std::vector<std::string_view> GlobalNames;
  // Tells this scope's walk from every other, for the graph build that
  // takes over the walk's tagged-token index (internal::TakeWalkTaggedTokens).
  uint64_t WalkSerial = 0;

  // Empties the scope for reuse: every record goes back exactly once.
  void Reset();

  ScopeFrame* RootFrame() const { return Frames.empty() ? nullptr : Frames.front(); }
  ScopeFrame* PushFrame(ScopeFrame* parent, const ast::Node* node, ScopeKind kind, bool has_this);
  // The innermost frame holding the offset; null when none does.
  const ScopeFrame* FrameAt(int32_t offset) const;

  VarState* GetOrCreateVar(ScopeFrame* frame, std::string_view name);
  VarState* ResolveCapturedVar(ScopeFrame* frame, std::string_view name);
  VarState* LookupVar(ScopeFrame* frame, std::string_view name);

  // The interned copy of a name, cached in the scope across builds.
  std::string_view Intern(std::string_view name);

 private:
  friend FlowScopeLease AcquireFlowScope();
  void StartRoot();

  std::vector<std::unique_ptr<ScopeFrame>> frame_store_;
  std::vector<std::unique_ptr<VarState>> var_store_;
  size_t vars_used_ = 0;
  containers::HashMap<std::string_view, std::string_view> names_{64};
};

// A pooled scope with an empty root frame of kind file.
FlowScopeLease AcquireFlowScope();
// Back to the pool; null is ignored. Prefer letting the lease end.
void ReleaseFlowScope(FlowScopeLease scope);
// Frees the scopes the pool keeps for reuse; leased ones come back later.
void DropPooledFlowScopes();
// The scopes the pool keeps for reuse.
size_t PooledFlowScopes();

// Walks root into a new scope. With no root the root frame has an all-zero
// position. Walks iteratively, so any tree depth is safe. Given root's text,
// the `@var` comments are looked for only around the text's `@var`s.
FlowScopeLease BuildFlowScope(const ast::Node* root, TerminatorPredicate terminator,
                              bool skip_doc_var_tags, std::string_view text = {});

// Shared operations.
namespace internal {
// AssignmentTarget of a node of one of the fifteen assignment types.
const ast::Node* AssignedVar(const ast::Node* node);
}  // namespace internal

// The Var of any of the fifteen assignment nodes; null for other nodes.
// Asked of every node by the walks: the types lie next to each other, so
// most nodes are told apart by one range check.
inline const ast::Node* AssignmentTarget(const ast::Node* node) {
  static_assert(static_cast<int>(ast::NodeType::ExprAssignShiftRight) -
                    static_cast<int>(ast::NodeType::ExprAssign) ==
                14);
  if (node == nullptr || node->node_type < ast::NodeType::ExprAssign ||
      node->node_type > ast::NodeType::ExprAssignShiftRight) {
    return nullptr;
  }
  return internal::AssignedVar(node);
}
// A plain variable's name without `$`, interned; empty for anything else.
std::string_view VariableName(const ast::Node* node);
// One leading `$` removed; interned; empty for an empty rest.
std::string_view TrimVariableName(std::string_view bytes);
// Some modifier is an identifier `static`, ignoring case.
bool HasStaticModifier(const ast::NodeList& modifiers);

namespace internal {
// VariableName as a view of the tree's text, for scratch sets.
std::string_view RawVariableName(const ast::Node* node);

// The index of the `@var`-carrying tokens (see IndexTaggedTokens) that the
// walk which built `flow` left on this thread, swapped into *out; false and
// *out untouched when this thread's last walk built another scope or read
// no `@var` comments. Taken once: a second call answers false.
bool TakeWalkTaggedTokens(const FlowScope& flow,
                          containers::HashMap<const ast::Node*, const ast::Token*>* out);
}  // namespace internal

}  // namespace phpq::infer
