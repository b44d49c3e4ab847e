#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "containers/hash_map.h"
#include "infer/flow_scope.h"

namespace phpq::infer {

// Variable names in first-added order, each with a count. The names are
// views the caller keeps alive (the tree's text while a scope is built),
// until the set is cleared: Clear reads them.
class NameSet {
 public:
  NameSet() : index_(16) {}
  // Adds the name with count 0 when missing; true when it was new.
  bool Add(std::string_view name);
  void Increment(std::string_view name);
  bool Contains(std::string_view name) const { return Find(name) >= 0; }
  int64_t Count(std::string_view name) const;
  bool Empty() const { return names_.empty(); }
  const std::vector<std::string_view>& Names() const { return names_; }
  // Empties the set; the names must still be alive.
  void Clear();

 private:
  // Most sets hold a few names, which a look along the list finds sooner
  // than a hash; the index holds every name from this many on.
  static constexpr size_t kIndexedFrom = 8;
  // The name's place in names_, or -1.
  int32_t Find(std::string_view name) const;
  // Adds a name the set does not hold.
  void Append(std::string_view name);

  containers::HashMap<std::string_view, int32_t> index_;
  std::vector<std::string_view> names_;
  std::vector<int64_t> counts_;
};

// The operands of a && or `and`; false for any other node, and for null.
bool Conjunction(const ast::Node* n, const ast::Node** left, const ast::Node** right);

// Names a true condition proves set (isset, !empty) or unset (empty,
// !isset), through &&, `and` and parentheses.
void CollectSetNames(const ast::Node* condition, NameSet* set);
void CollectUnsetNames(const ast::Node* condition, NameSet* set);

// The statement leaves the enclosing branch: break, continue, or
// Terminates with the terminator (IsExitExpr when absent).
bool BranchExits(const ast::Node* stmt, const TerminatorPredicate& terminator);

// The greatest end offset of the if, its else-ifs and its else; 0 without
// a position.
int32_t IfStatementEnd(const ast::Node* if_stmt);

// The frame's own record of the name is declared or has a value.
bool HasPriorDefinition(const ScopeFrame* frame, std::string_view name);

// Names of plain variables assigned anywhere in node, not entering nested
// classes and functions.
void CollectAssignedNames(const ast::Node* node, NameSet* set);
// Names a target of an assignment writes: variables, list and array items.
void CollectTargetNames(const ast::Node* target, NameSet* set);
// As CollectAssignedNames, but only the left operand of &&, ||, `and` and
// `or` is searched: the right one may not run.
void CollectConditionAssignments(const ast::Node* condition, NameSet* set);

namespace internal {

// CollectAssignedNames of one tree's subtrees, worked out once: the walk of
// a subtree keeps the names of each child of an if, loop, switch, match,
// ternary, try or short-circuit operator it passes, so the analyses of the
// nested constructs, which come later, read them instead of walking their
// bodies again (nested ifs and loops would be quadratic). Valid for one
// tree: Clear it before another.
class AssignedNames {
 public:
  AssignedNames() : spans_(64) {}
  // Adds to set what CollectAssignedNames(node, set) adds, in its order.
  void AddTo(const ast::Node* node, NameSet* set);
  void Clear();

 private:
  struct Span {
    uint32_t begin = 0;
    uint32_t end = 0;
  };
  struct Step {
    const ast::Node* node;
    uint32_t begin;  // kVisit, kVisitKept, or where the node's names begin
  };
  static constexpr uint32_t kVisit = UINT32_MAX;          // walk the node
  static constexpr uint32_t kVisitKept = UINT32_MAX - 1;  // walk it and keep its names
  Span SpanOf(const ast::Node* node);

  containers::HashMap<const ast::Node*, Span> spans_;
  std::vector<const ast::Node*> kept_;   // the keys of spans_, to clear them
  std::vector<std::string_view> names_;  // the names of every span, with repeats
  std::vector<Step> stack_;
};

// The analyses the scope walk runs in function-like frames, before the
// construct's children are walked; assigned serves the tree being walked.
void AnalyzeIf(FlowScope& scope, ScopeFrame* frame, const ast::Node* if_stmt,
               AssignedNames& assigned);
void AnalyzeGuardIf(FlowScope& scope, ScopeFrame* frame, const ast::Node* if_stmt);
void AnalyzeSwitch(FlowScope& scope, ScopeFrame* frame, const ast::Node* switch_stmt,
                   AssignedNames& assigned);
void AnalyzeMatch(FlowScope& scope, ScopeFrame* frame, const ast::Node* match,
                  AssignedNames& assigned);
void AnalyzeTernary(FlowScope& scope, ScopeFrame* frame, const ast::Node* ternary,
                    AssignedNames& assigned);
void AnalyzeLoop(FlowScope& scope, ScopeFrame* frame, const ast::Node* loop,
                 AssignedNames& assigned);
void AnalyzeTry(FlowScope& scope, ScopeFrame* frame, const ast::Node* try_stmt,
                AssignedNames& assigned);
void AnalyzeShortCircuit(FlowScope& scope, ScopeFrame* frame, const ast::Node* op,
                         AssignedNames& assigned);
void RecordConditionSpan(FlowScope& scope, const ast::Node* condition, int32_t construct_end);
}  // namespace internal

}  // namespace phpq::infer
