/*
 * Finds the variables that some paths through a PHP construct assign and others do not, and
 * records each with an offset, usually the construct's end. If, switch, match and ternary count in
 * a NameSet how many branches assign a name; loops and short-circuit operators take the names of
 * the part that may not run, and try compares assigning paths with all paths. The names come from
 * AssignedNames, which remembers the names of subtrees it has walked, so nested constructs are not
 * walked again. What goes into BranchAssigns is first checked against the frame's definitions, so
 * these analyses must run before the construct's own assignments are entered there.
 * RecordConditionSpan must likewise run before the operators inside that condition are analysed.
 */
#include "infer/branch_analysis.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "ast/child_slots.h"
#include "ast/nodes.h"
#include "infer/same_text.h"
#include "infer/subtree_walk.h"

namespace phpq::infer {
namespace {

using ast::NodeType;

// Name sets for one analysis, from this thread's free list.
class ScratchNames {
 public:
  ScratchNames() {
    auto& free = Free();
    if (free.empty()) {
      set_ = new NameSet();
    } else {
      // The list gives up ownership here and the raw pointer is this object's until the destructor
      // hands it back. Sets on the list were cleared on return, so a reused one starts empty.
      set_ = free.back().release();
      free.pop_back();
    }
  }
  ~ScratchNames() {
    // A moved-from object holds null and must return nothing, or one set would be on the list
    // twice and be lent to two users.
    if (set_ == nullptr) return;
    set_->Clear();
    Free().emplace_back(set_);
  }
  ScratchNames(ScratchNames&& other) noexcept : set_(std::exchange(other.set_, nullptr)) {}
  ScratchNames(const ScratchNames&) = delete;
  ScratchNames& operator=(const ScratchNames&) = delete;
  NameSet* get() { return set_; }
  NameSet* operator->() { return set_; }

 private:
  static std::vector<std::unique_ptr<NameSet>>& Free() {
    // One list per thread, so taking and returning sets needs no lock.
    thread_local std::vector<std::unique_ptr<NameSet>> free;
    return free;
  }
  NameSet* set_;
};

// The types whose bodies the walks of assigned names do not enter, as a
// table: asked of every node those walks pass.
constexpr std::array<bool, 256> kDeclarationTypes = [] {
  std::array<bool, 256> table{};
  for (const NodeType t : {NodeType::StmtClass, NodeType::StmtInterface, NodeType::StmtTrait,
                           NodeType::StmtEnum, NodeType::StmtFunction, NodeType::StmtClassMethod,
                           NodeType::ExprClosure, NodeType::ExprArrowFunction}) {
    table[static_cast<size_t>(t)] = true;
  }
  return table;
}();

inline bool IsDeclaration(const ast::Node* n) {
  const auto t = static_cast<size_t>(n->node_type);
  // A type number past the table answers no instead of reading beyond its end.
  return t < kDeclarationTypes.size() && kDeclarationTypes[t];
}

// Left and right operand of the four short-circuit operators.
bool ShortCircuitOperands(const ast::Node* n, const ast::Node** left, const ast::Node** right) {
  // The operands are written only when the answer is true; on false the caller's pointers stay
  // unset and must not be read.
  switch (n->node_type) {
#define PHPQ_OPERANDS(T)                   \
  case NodeType::T: {                      \
    const auto* op = ast::Cast<ast::T>(n); \
    *left = op->Left;                      \
    *right = op->Right;                    \
    return true;                           \
  }
    PHPQ_OPERANDS(ExprBinaryBooleanAnd)
    PHPQ_OPERANDS(ExprBinaryBooleanOr)
    PHPQ_OPERANDS(ExprBinaryLogicalAnd)
    PHPQ_OPERANDS(ExprBinaryLogicalOr)
#undef PHPQ_OPERANDS
    default:
      return false;
  }
}

}  // namespace

// Accepts null. The two "or" operators are left out because a true "or" does not tell which of its
// sides held, while a true "and" proves both.
bool Conjunction(const ast::Node* n, const ast::Node** left, const ast::Node** right) {
  return n != nullptr &&
         (n->node_type == NodeType::ExprBinaryBooleanAnd ||
          n->node_type == NodeType::ExprBinaryLogicalAnd) &&
         ShortCircuitOperands(n, left, right);
}

namespace {

// Calls fn with each variable an assignment target writes, in walk order:
// the target itself, or the items of lists and arrays at any depth.
template <typename Fn>
void ForEachTargetVariable(const ast::Node* target, Fn fn) {
  // Returning true enters a node's children, false stops there. So `[$a, [$b]]` yields a and b,
  // while a target such as `$o->p` or `$a[0]` yields nothing: it writes into a value and does not
  // define the variable inside it.
  internal::WalkPreOrder(target, [&fn](const ast::Node* n) {
    switch (n->node_type) {
      case NodeType::ExprVariable:
        fn(n);
        return false;
      case NodeType::ExprArrayItem:
      case NodeType::ExprArray:
      case NodeType::ExprList:
        return true;
      default:
        return false;
    }
  });
}

// The constructs whose children the analyses hand to CollectAssignedNames.
bool ChildrenAnalyzed(const ast::Node* n) {
  // Decides which children get a remembered run of names in AssignedNames::SpanOf. A type missing
  // here costs a second walk when its child is asked for, but does not change the names found.
  switch (n->node_type) {
    case NodeType::StmtIf:
    case NodeType::StmtElseIf:
    case NodeType::StmtElse:
    case NodeType::StmtFor:
    case NodeType::StmtForeach:
    case NodeType::StmtWhile:
    case NodeType::StmtCase:
    case NodeType::StmtDefault:
    case NodeType::ExprMatchArm:
    case NodeType::ExprTernary:
    case NodeType::StmtTry:
    case NodeType::StmtCatch:
    case NodeType::ExprBinaryBooleanAnd:
    case NodeType::ExprBinaryBooleanOr:
    case NodeType::ExprBinaryLogicalAnd:
    case NodeType::ExprBinaryLogicalOr:
      return true;
    default:
      return false;
  }
}

void AddRaw(NameSet* set, const ast::Node* var) {
  const std::string_view name = internal::RawVariableName(var);
  // Variables for which no plain name is found come back empty and are left out.
  if (!name.empty()) set->Add(name);
}

// The conjunction walk shared by the set and unset collectors; leaf adds a
// leaf's names.
template <typename Leaf>
void WalkConjunction(const ast::Node* condition, Leaf leaf) {
  if (condition == nullptr) return;
  internal::NodeStack stack;
  stack->push_back(condition);
  while (!stack->empty()) {
    const ast::Node* n = stack->back();
    stack->pop_back();
    if (n == nullptr) continue;
    const ast::Node *left, *right;
    if (Conjunction(n, &left, &right)) {
      // Right goes on the stack first so that left comes off first and leaves arrive in source
      // order. A negation is not opened but reaches leaf whole, so leaf can tell `!isset($a)` from
      // `isset($a)`.
      stack->push_back(right);
      stack->push_back(left);
    } else if (const auto* b = ast::As<ast::ExprBrackets>(n)) {
      stack->push_back(b->Expr);
    } else {
      leaf(n);
    }
  }
}

void Record(FlowScope& scope, const ScopeFrame* frame, std::string_view name, int32_t offset) {
  scope.BranchAssigns.push_back({scope.Intern(name), offset, frame});
}

// Records each counted name not defined before the construct and not
// assigned in its condition; skip tells which counts cover every path.
template <typename Skip>
void RecordCounted(FlowScope& scope, ScopeFrame* frame, const NameSet& counted,
                   const NameSet& condition_names, int32_t end, Skip skip) {
  // A name's count may be 0: it was added as a candidate by a branch that ends, without being
  // counted. Such a name is still offered to skip, and is recorded unless skip accepts 0.
  for (std::string_view name : counted.Names()) {
    if (HasPriorDefinition(frame, name) || condition_names.Contains(name)) continue;
    if (skip(counted.Count(name))) continue;
    Record(scope, frame, name, end);
  }
}

const ast::NodeList* ClauseStatements(const ast::Node* clause) {
  if (const auto* c = ast::As<ast::StmtCase>(clause)) return &c->Statements;
  if (const auto* d = ast::As<ast::StmtDefault>(clause)) return &d->Statements;
  return nullptr;
}

}  // namespace

int32_t NameSet::Find(std::string_view name) const {
  // The same threshold as in Append, which fills the index at the moment this size is reached.
  // Below it a scan of the few names does, and the index is empty.
  if (names_.size() >= kIndexedFrom) {
    const int32_t* i = index_.Get(name);
    return i != nullptr ? *i : -1;
  }
  for (size_t i = 0; i < names_.size(); ++i) {
    if (SameText(names_[i], name)) return static_cast<int32_t>(i);
  }
  return -1;
}

// A new name starts with count 0 and a known name keeps its count, so Add can mark candidates
// without disturbing what Increment has counted.
bool NameSet::Add(std::string_view name) {
  if (Find(name) >= 0) return false;
  Append(name);
  return true;
}

// The name must not be in the set yet, which callers check with Find. names_ and counts_ grow
// together, as a name's position is also the position of its count.
void NameSet::Append(std::string_view name) {
  names_.push_back(name);
  counts_.push_back(0);
  if (names_.size() == kIndexedFrom) {
    // The set has just reached the threshold, so the names gathered without an index are all
    // entered now, the new one included. Later names are entered one at a time.
    for (size_t i = 0; i < names_.size(); ++i) {
      index_.Set(names_[i], static_cast<int32_t>(i), false);
    }
  } else if (names_.size() > kIndexedFrom) {
    index_.Set(name, static_cast<int32_t>(names_.size() - 1), false);
  }
}

void NameSet::Increment(std::string_view name) {
  int32_t i = Find(name);
  if (i < 0) {
    Append(name);
    i = static_cast<int32_t>(names_.size() - 1);
  }
  ++counts_[static_cast<size_t>(i)];
}

// Gives 0 both for a name that is absent and for one that was added but never incremented;
// Contains tells them apart.
int64_t NameSet::Count(std::string_view name) const {
  const int32_t i = Find(name);
  return i >= 0 ? counts_[static_cast<size_t>(i)] : 0;
}

void NameSet::Clear() {
  // A very large set is replaced rather than emptied, so that its memory does not stay on the
  // thread's free list.
  if (names_.size() > 4096) {
    *this = NameSet();
    return;
  }
  // A set below kIndexedFrom left the index empty. A few names in a table
  // grown by a larger set: deleting them is cheaper than wiping the table.
  if (names_.size() >= kIndexedFrom) {
    // With 20 names and a table of 256 slots, 160 is below 256 and the names are deleted singly;
    // with 40 names, 320 is not, and the table is reset. This must come before names_ is cleared,
    // as names_ lists the keys to delete.
    if (names_.size() * 8 < index_.TableLength()) {
      for (std::string_view name : names_) index_.Delete(name);
    } else {
      index_.Reset();
    }
  }
  names_.clear();
  counts_.clear();
}

// Gathers names that hold a value when the condition is true: `isset($a, $b) && !empty($c)` adds
// a, b and c. Operands of an "or" are not looked into.
void CollectSetNames(const ast::Node* condition, NameSet* set) {
  WalkConjunction(condition, [set](const ast::Node* n) {
    if (const auto* isset = ast::As<ast::ExprIsset>(n)) {
      for (const ast::Node* v : isset->Vars) AddRaw(set, v);
    } else if (const auto* no = ast::As<ast::ExprBooleanNot>(n)) {
      if (const auto* empty = ast::As<ast::ExprEmpty>(no->Expr)) AddRaw(set, empty->Expr);
    }
  });
}

// The counterpart of CollectSetNames with the polarity turned round: here a bare empty and a
// negated isset name the variables.
void CollectUnsetNames(const ast::Node* condition, NameSet* set) {
  WalkConjunction(condition, [set](const ast::Node* n) {
    if (const auto* empty = ast::As<ast::ExprEmpty>(n)) {
      AddRaw(set, empty->Expr);
    } else if (const auto* no = ast::As<ast::ExprBooleanNot>(n)) {
      if (const auto* isset = ast::As<ast::ExprIsset>(no->Expr)) {
        for (const ast::Node* v : isset->Vars) AddRaw(set, v);
      }
    }
  });
}

bool BranchExits(const ast::Node* stmt, const TerminatorPredicate& terminator) {
  if (stmt == nullptr) return false;
  // Break and continue also keep control from reaching the code after the if, so they count as
  // exits here before Terminates is asked.
  if (stmt->node_type == NodeType::StmtBreak || stmt->node_type == NodeType::StmtContinue) {
    return true;
  }
  return Terminates(stmt, true, terminator);
}

int32_t IfStatementEnd(const ast::Node* if_stmt) {
  const auto* s = ast::As<ast::StmtIf>(if_stmt);
  if (s == nullptr || s->GetPosition() == nullptr) return 0;
  // The furthest end among the if and its clauses: an if ending at 40 with an elseif ending at 70
  // and an else ending at 95 gives 95. A node that is not an if, or has no position, gives 0.
  int32_t end = s->Position.EndPos;
  for (const ast::Node* e : s->ElseIfs) {
    if (e != nullptr && e->GetPosition() != nullptr) end = std::max(end, e->Position.EndPos);
  }
  if (s->Else != nullptr && s->Else->GetPosition() != nullptr) {
    end = std::max(end, s->Else->Position.EndPos);
  }
  return end;
}

bool HasPriorDefinition(const ScopeFrame* frame, std::string_view name) {
  const VarState* v = frame->Vars.Get(name);
  // A write to an element or a use as a by-reference argument counts as a definition too, since
  // either can bring the variable into being. A name that was merely read has an entry in Vars but
  // does not count.
  return v != nullptr && (v->Declared || !v->Definitions.empty() || !v->ElementWrites.empty() ||
                          !v->RefArgUses.empty());
}

void CollectTargetNames(const ast::Node* target, NameSet* set) {
  ForEachTargetVariable(target, [set](const ast::Node* var) { AddRaw(set, var); });
}

void CollectAssignedNames(const ast::Node* node, NameSet* set) {
  internal::WalkPreOrder(node, [set](const ast::Node* n) {
    // The walk goes on into the assignment itself, so `$a = $b = 1` gives both names. Closures,
    // functions and classes are not entered, because what they assign belongs to a scope of their
    // own.
    if (const ast::Node* target = AssignmentTarget(n)) CollectTargetNames(target, set);
    return !IsDeclaration(n);
  });
}

void CollectConditionAssignments(const ast::Node* condition, NameSet* set) {
  if (condition == nullptr) return;
  internal::NodeStack stack;
  stack->push_back(condition);
  while (!stack->empty()) {
    const ast::Node* n = stack->back();
    stack->pop_back();
    if (n == nullptr) continue;
    const ast::Node *left, *right;
    if (ShortCircuitOperands(n, &left, &right)) {
      // The right operand is dropped because it may not run: `($a = f()) && ($b = g())` gives a
      // alone. This is what sets this walk apart from CollectAssignedNames, and
      // AnalyzeShortCircuit deals with the right side.
      stack->push_back(left);
      continue;
    }
    if (const ast::Node* target = AssignmentTarget(n)) CollectTargetNames(target, set);
    if (IsDeclaration(n)) continue;
    // Nodes without children assign nothing.
    internal::ForEachChildLastFirst(n, [&stack](ast::Node* c) {
      if (!ast::ChildSlots(c->node_type).empty()) stack->push_back(c);
    });
  }
}

namespace internal {

void AssignedNames::AddTo(const ast::Node* node, NameSet* set) {
  if (node == nullptr) return;
  // The span holds positions, not pointers, so it stays usable when a later walk makes names_
  // grow. A run may repeat a name; Add drops the repeats.
  const Span span = SpanOf(node);
  for (uint32_t i = span.begin; i < span.end; ++i) set->Add(names_[i]);
}

// Spans are keyed by node address, so they must be cleared before a tree's memory can be reused by
// other nodes, which would otherwise find the old names.
void AssignedNames::Clear() {
  // A few keys in a large table: deleting them is cheaper than wiping it.
  if (kept_.size() * 8 < spans_.TableLength()) {
    for (const ast::Node* n : kept_) spans_.Delete(n);
  } else {
    spans_.Reset();
  }
  kept_.clear();
  names_.clear();
  stack_.clear();
  constexpr size_t kMaxKept = 1 << 16;
  // Clearing a vector keeps its capacity; swapping with an empty one gives back the memory of an
  // unusually large walk.
  if (names_.capacity() > kMaxKept) std::vector<std::string_view>().swap(names_);
  if (stack_.capacity() > kMaxKept) std::vector<Step>().swap(stack_);
}

AssignedNames::Span AssignedNames::SpanOf(const ast::Node* root) {
  if (const Span* known = spans_.Get(root)) return *known;
  // The walk of CollectAssignedNames; a node's names are the run of names_
  // between entering it and leaving it, so a kept child's run lies inside
  // its parent's.
  const size_t base = stack_.size();
  // The root is pushed as kept, which guarantees that its span is set by the time the loop ends.
  stack_.push_back({root, kVisitKept});
  while (stack_.size() > base) {
    const Step step = stack_.back();
    stack_.pop_back();
    const ast::Node* n = step.node;
    // The begin field does double duty: a value below kVisitKept is where a run started, and the
    // others are marks for a node still to be entered. names_ must therefore stay shorter than
    // kVisitKept.
    if (step.begin < kVisitKept) {  // leaving a kept node
      spans_.Set(n, {step.begin, static_cast<uint32_t>(names_.size())}, true);
      kept_.push_back(n);
      continue;
    }
    if (step.begin == kVisitKept) {
      if (const Span* known = spans_.Get(n)) {
        // The known run is copied to the end so that the enclosing node's run stays in one piece.
        // With names_ holding a, b, c and a child known as 1 to 3, b and c are appended, and a
        // parent entered at 3 gets the run 3 to 5.
        for (uint32_t i = known->begin; i < known->end; ++i) names_.push_back(names_[i]);
        continue;
      }
      // Pushed before the children, so it comes off after all of them and closes the run. For a
      // try holding `$a = 1; $b = 2;` the statements get 0 to 1 and 1 to 2, and the try, if
      // nothing else in it assigns, 0 to 2.
      stack_.push_back({n, static_cast<uint32_t>(names_.size())});
    }
    if (const ast::Node* target = AssignmentTarget(n)) {
      ForEachTargetVariable(target, [this](const ast::Node* var) {
        const std::string_view name = internal::RawVariableName(var);
        if (!name.empty()) names_.push_back(name);
      });
    }
    // A declaration that is itself kept still has its leaving step on the stack, so it gets an
    // empty run.
    if (IsDeclaration(n)) continue;
    if (ChildrenAnalyzed(n)) {
      ForEachChildLastFirst(n, [this](ast::Node* c) { stack_.push_back({c, kVisitKept}); });
    } else {
      // A node without children names nothing (an assignment has its
      // operands): most of a walk's nodes are names and literals.
      ForEachChildLastFirst(n, [this](ast::Node* c) {
        if (!ast::ChildSlots(c->node_type).empty()) stack_.push_back({c, kVisit});
      });
    }
  }
  return *spans_.Get(root);
}

// AnalyzeShortCircuit reads these spans to move an operator's records to the end of the construct.
// A condition without a position leaves no span, and its operators then use their own end.
void RecordConditionSpan(FlowScope& scope, const ast::Node* condition, int32_t construct_end) {
  if (condition == nullptr || condition->GetPosition() == nullptr) return;
  scope.ConditionSpans.push_back(
      {condition->Position.StartPos, condition->Position.EndPos, construct_end});
}

void AnalyzeIf(FlowScope& scope, ScopeFrame* frame, const ast::Node* if_stmt,
               AssignedNames& assigned) {
  const auto* s = ast::Cast<ast::StmtIf>(if_stmt);
  if (s->GetPosition() == nullptr) return;
  const int32_t end = IfStatementEnd(s);
  ScratchNames condition, counted, branch;
  CollectConditionAssignments(s->Cond, condition.get());
  int64_t paths = 0;
  // A branch that ends keeps its names as candidates but adds no count.
  auto count_branch = [&](const ast::Node* body) {
    // The set is shared by all branches and emptied for each. As it holds a name once, two
    // assignments in one branch count as one.
    branch->Clear();
    assigned.AddTo(body, branch.get());
    const bool ends = Terminates(body, true, nullptr);
    for (std::string_view name : branch->Names()) {
      if (ends) {
        counted->Add(name);
      } else {
        counted->Increment(name);
      }
    }
    if (!ends) ++paths;
  };
  count_branch(s->Stmt);
  for (const ast::Node* e : s->ElseIfs) {
    const auto* elseif = ast::As<ast::StmtElseIf>(e);
    if (elseif == nullptr) continue;
    CollectConditionAssignments(elseif->Cond, condition.get());
    count_branch(elseif->Stmt);
  }
  const auto* els = ast::As<ast::StmtElse>(s->Else);
  if (els != nullptr) count_branch(els->Stmt);
  // With an else, a name is settled once every path that goes on assigns it: if both branches
  // continue and both set a but only one sets b, a has 2 of 2 and is skipped, b has 1 of 2 and is
  // recorded. Without an else the path past the if assigns nothing, so no count is enough.
  RecordCounted(scope, frame, *counted.get(), *condition.get(), end,
                [&](int64_t count) { return els != nullptr && count >= paths; });
}

void AnalyzeGuardIf(FlowScope& scope, ScopeFrame* frame, const ast::Node* if_stmt) {
  const auto* s = ast::Cast<ast::StmtIf>(if_stmt);
  if (s->GetPosition() == nullptr) return;
  ScratchNames names;
  CollectUnsetNames(s->Cond, names.get());
  // If the body leaves, code after the if is reached only with the condition false: after `if
  // (!isset($a)) { return; }` a is set, so it is noted from the end of the if onwards.
  if (names->Empty() || !BranchExits(s->Stmt, scope.Terminator)) return;
  const int32_t end = IfStatementEnd(s);
  for (std::string_view name : names->Names()) {
    scope.GuardAssigns.push_back({scope.Intern(name), end, frame});
  }
}

void AnalyzeSwitch(FlowScope& scope, ScopeFrame* frame, const ast::Node* switch_stmt,
                   AssignedNames& assigned) {
  const auto* s = ast::Cast<ast::StmtSwitch>(switch_stmt);
  if (s->GetPosition() == nullptr) return;
  ScratchNames condition, counted, pending;
  CollectConditionAssignments(s->Cond, condition.get());
  bool has_default = false;
  bool last_had_break = true;
  const ast::NodeList* last_stmts = nullptr;
  int64_t paths = 0;
  // Closes a group of clauses: pending holds the names of every clause since the last flush, so
  // clauses that fall through are counted together as one path. With counts false the names become
  // candidates but add no path.
  auto flush = [&](bool counts) {
    for (std::string_view name : pending->Names()) {
      if (counts) {
        counted->Increment(name);
      } else {
        counted->Add(name);
      }
    }
    if (counts) ++paths;
    pending->Clear();
  };
  for (const ast::Node* c : s->Cases) {
    const ast::NodeList* stmts = ClauseStatements(c);
    if (stmts == nullptr) continue;
    if (c->node_type == NodeType::StmtDefault) has_default = true;
    bool has_break = false;
    for (const ast::Node* st : *stmts) {
      if (st == nullptr) continue;
      assigned.AddTo(st, pending.get());
      if (st->node_type == NodeType::StmtBreak) has_break = true;
    }
    const bool ends = LastTerminates(*stmts, true, nullptr);
    // A case that ends passes nothing on to the next one.
    if (has_break || ends) flush(!ends);
    last_had_break = has_break;
    last_stmts = stmts;
  }
  // The last clause may run off the end of the switch without a break, leaving its names pending;
  // they are counted here. If it ended instead, the loop has flushed it already.
  if (!last_had_break && last_stmts != nullptr && !LastTerminates(*last_stmts, true, nullptr)) {
    flush(true);
  }
  // Without a default the switch may match no case, so every candidate stays in doubt, whatever
  // its count.
  RecordCounted(scope, frame, *counted.get(), *condition.get(), s->Position.EndPos,
                [&](int64_t count) { return has_default && count >= paths; });
}

void AnalyzeMatch(FlowScope& scope, ScopeFrame* frame, const ast::Node* match,
                  AssignedNames& assigned) {
  const auto* m = ast::Cast<ast::ExprMatch>(match);
  if (m->GetPosition() == nullptr || m->Arms.empty()) return;
  ScratchNames condition, counted, arm_names;
  CollectConditionAssignments(m->Expr, condition.get());
  bool has_default = false;
  for (const ast::Node* a : m->Arms) {
    const auto* arm = ast::As<ast::ExprMatchArm>(a);
    if (arm == nullptr) continue;
    if (arm->DefaultToken != nullptr) has_default = true;
    if (arm->Result == nullptr) continue;
    arm_names->Clear();
    assigned.AddTo(arm->Result, arm_names.get());
    for (std::string_view name : arm_names->Names()) counted->Increment(name);
  }
  // Every entry counts as an arm, also one without a result: with three arms, one of them the
  // default, a name assigned in two has 2 of 3 and is recorded.
  const int64_t arms = m->Arms.size();
  RecordCounted(scope, frame, *counted.get(), *condition.get(), m->Position.EndPos,
                [&](int64_t count) { return has_default && count >= arms; });
}

void AnalyzeTernary(FlowScope& scope, ScopeFrame* frame, const ast::Node* ternary,
                    AssignedNames& assigned) {
  const auto* t = ast::Cast<ast::ExprTernary>(ternary);
  if (t->GetPosition() == nullptr) return;
  ScratchNames condition, counted, branch;
  CollectConditionAssignments(t->Cond, condition.get());
  for (const ast::Node* side : {t->TrueExpr, t->FalseExpr}) {
    if (side == nullptr) continue;
    branch->Clear();
    assigned.AddTo(side, branch.get());
    for (std::string_view name : branch->Names()) counted->Increment(name);
  }
  // Both sides must assign the name. A missing side, as in `$x ?: ($a = 1)`, adds no count, so a
  // stays at 1 and is recorded.
  RecordCounted(scope, frame, *counted.get(), *condition.get(), t->Position.EndPos,
                [](int64_t count) { return count == 2; });
}

void AnalyzeLoop(FlowScope& scope, ScopeFrame* frame, const ast::Node* loop,
                 AssignedNames& assigned) {
  if (loop->GetPosition() == nullptr) return;
  ScratchNames excluded, body_names;
  const ast::Node* body = nullptr;
  switch (loop->node_type) {
    case NodeType::StmtFor: {
      const auto* f = ast::Cast<ast::StmtFor>(loop);
      // The initialisers and the condition are evaluated even when the body never runs, so the
      // names they assign are not in doubt after the loop. Likewise `while ($r = f()) { $a = $r;
      // }` records a but not r.
      for (const ast::Node* e : f->Init) assigned.AddTo(e, excluded.get());
      for (const ast::Node* e : f->Cond) assigned.AddTo(e, excluded.get());
      body = f->Stmt;
      break;
    }
    case NodeType::StmtWhile: {
      const auto* w = ast::Cast<ast::StmtWhile>(loop);
      assigned.AddTo(w->Cond, excluded.get());
      body = w->Stmt;
      break;
    }
    case NodeType::StmtForeach:
      body = ast::Cast<ast::StmtForeach>(loop)->Stmt;
      break;
    default:
      // A do-while body always runs once: nothing it assigns is in doubt.
      return;
  }
  assigned.AddTo(body, body_names.get());
  for (std::string_view name : body_names->Names()) {
    if (HasPriorDefinition(frame, name) || excluded->Contains(name)) continue;
    Record(scope, frame, name, loop->Position.EndPos);
  }
}

void AnalyzeTry(FlowScope& scope, ScopeFrame* frame, const ast::Node* try_stmt,
                AssignedNames& assigned) {
  const auto* t = ast::Cast<ast::StmtTry>(try_stmt);
  if (t->GetPosition() == nullptr) return;
  ScratchNames try_names, all_names, finally_names;
  for (const ast::Node* s : t->Statements) assigned.AddTo(s, try_names.get());
  for (std::string_view name : try_names->Names()) all_names->Add(name);
  // Owns a borrowed name set and so can be moved but not copied; the move leaves the source with
  // nothing to return.
  struct Branch {
    ScratchNames names;
    bool terminates = false;
  };
  // Kept by the thread (nothing below comes back here): a warm analysis
  // allocates no list; clearing it gives the name sets back.
  thread_local std::vector<Branch> branches;
  branches.clear();
  for (const ast::Node* c : t->Catches) {
    Branch b{ScratchNames(), false};
    if (const auto* catch_clause = ast::As<ast::StmtCatch>(c)) {
      for (const ast::Node* s : catch_clause->Statements) {
        assigned.AddTo(s, b.names.get());
      }
      for (std::string_view name : b.names->Names()) all_names->Add(name);
      b.terminates = LastTerminates(catch_clause->Statements, true, scope.Terminator);
    }
    branches.push_back(std::move(b));
  }
  assigned.AddTo(t->Finally, finally_names.get());
  for (std::string_view name : all_names->Names()) {
    // The finally block runs whichever path was taken, so a name it assigns needs no counting.
    if (HasPriorDefinition(frame, name) || finally_names->Contains(name)) continue;
    int64_t paths = 1;
    int64_t assigning = try_names->Contains(name) ? 1 : 0;
    for (Branch& b : branches) {
      const bool assigns = b.names->Contains(name);
      // A catch that leaves without assigning is no path to the code after the try. With a set in
      // the try and in one catch while a second catch returns, 2 of 2 paths assign it; if the
      // second catch went on, it would be 2 of 3 and a would be recorded.
      if (assigns || !b.terminates) ++paths;
      if (assigns) ++assigning;
    }
    if (assigning < paths) Record(scope, frame, name, t->Position.EndPos);
  }
  branches.clear();
}

void AnalyzeShortCircuit(FlowScope& scope, ScopeFrame* frame, const ast::Node* op,
                         AssignedNames& assigned) {
  const ast::Position* p = op->GetPosition();
  const ast::Node *left, *right;
  if (p == nullptr || !ShortCircuitOperands(op, &left, &right)) return;
  int32_t offset = p->EndPos;
  for (const ConditionSpan& span : scope.ConditionSpans) {
    // The first recorded span that encloses the operator wins. For a condition at 4 to 30 of an if
    // ending at 90, an operator at 6 to 28 records its names at 90 instead of 28.
    if (span.Start <= p->StartPos && span.End >= p->EndPos) {
      offset = span.ConstructEnd;
      break;
    }
  }
  if (right == nullptr) return;
  ScratchNames left_names, right_names;
  assigned.AddTo(left, left_names.get());
  assigned.AddTo(right, right_names.get());
  for (std::string_view name : right_names->Names()) {
    // The left side is evaluated before the right, so a name it assigns is not put in doubt by the
    // right side being skipped.
    if (HasPriorDefinition(frame, name) || left_names->Contains(name)) continue;
    Record(scope, frame, name, offset);
  }
}

}  // namespace internal
}  // namespace phpq::infer
