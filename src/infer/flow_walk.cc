// The one walk that fills a FlowScope: frames, occurrences, definitions,
// guarded reads, annotations and, in function-like frames, the branch
// records.
#include <algorithm>
#include <atomic>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ast/child_slots.h"
#include "ast/nodes.h"
#include "infer/branch_analysis.h"
#include "infer/doc_var_tags.h"
#include "infer/flow_scope.h"
#include "infer/kept_scratch.h"
#include "infer/subtree_walk.h"
#include "types/intern.h"

namespace phpq::infer {
namespace {

using ast::NodeType;

constexpr std::string_view kDynamicCallBuiltin = "extract";

bool EqualsFold(std::string_view a, std::string_view b) {
  return types::CompareFold(a, b, 0, 0, a.size(), b.size()) == 0;
}

// Adds positions to a variable's lists once each, in the order they come.
// A short list is searched; a long one (a file of thousands of
// `$config[...] = ...` lines makes one of thousands) has a set of what it
// holds, made when the walk first adds to it at that length, so that each
// addition does not search the whole list again.
class UniquePositions {
 public:
  // By start and end.
  void Add(std::vector<Position>& list, const Position& p) { AddKeyed(list, p, false); }
  // By start alone.
  void AddByStart(std::vector<Position>& list, const Position& p) { AddKeyed(list, p, true); }

 private:
  static constexpr size_t kSearched = 16;

  static uint64_t Key(const Position& p, bool by_start) {
    const uint64_t start = static_cast<uint32_t>(p.StartPos);
    return by_start ? start : (start << 32) | static_cast<uint32_t>(p.EndPos);
  }

  void AddKeyed(std::vector<Position>& list, const Position& p, bool by_start) {
    if (list.size() < kSearched) {
      const bool held = std::any_of(list.begin(), list.end(), [&](const Position& q) {
        return q.StartPos == p.StartPos && (by_start || q.EndPos == p.EndPos);
      });
      if (!held) list.push_back(p);
      return;
    }
    std::unordered_set<uint64_t>& held = held_[&list];
    if (held.empty()) {
      for (const Position& q : list) held.insert(Key(q, by_start));
    }
    if (held.insert(Key(p, by_start)).second) list.push_back(p);
  }

  std::unordered_map<const std::vector<Position>*, std::unordered_set<uint64_t>> held_;
};

struct Item {
  const ast::Node* node;
  ScopeFrame* frame;
};

// The walk's stack, pushed for every node: a push is a check and a store,
// and the room grows rarely.
class ItemStack {
 public:
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return items_.size(); }
  void clear() { size_ = 0; }
  void push_back(const Item& item) {
    if (size_ == items_.size()) items_.resize(std::max<size_t>(64, 2 * items_.size()));
    items_[size_++] = item;
  }
  Item pop() { return items_[--size_]; }

 private:
  std::vector<Item> items_;
  size_t size_ = 0;
};

// The walk's scratch stays with the thread (no walk starts another), cleared
// and not freed between walks, so a warm walk allocates nothing, until the
// kept scratch is released (ReleaseKeptScratch).
struct WalkScratch {
  containers::HashMap<const ast::Node*, const ast::Token*> tagged{16};
  ItemStack stack;
  std::vector<std::string_view> texts;
  internal::TagSpans spans;
  NameSet names;
  std::vector<const ast::Node*> operands;  // of one && chain
  internal::AssignedNames assigned;
  uint64_t tagged_serial = 0;  // the WalkSerial of the scope `tagged` indexes
};
// Past these a huge file's scratch is dropped rather than kept (and cleared
// at its whole size by every later walk).
constexpr size_t kMaxKeptTaggedTable = 4096;
constexpr size_t kMaxKeptStack = 1 << 16;

using WalkScratchLease = KeptScratch<WalkScratch>::Lease;

// The scratch of a walk, cleared.
WalkScratch& Cleared(WalkScratch& scratch) {
  if (scratch.tagged.TableLength() > kMaxKeptTaggedTable) {
    scratch.tagged = containers::HashMap<const ast::Node*, const ast::Token*>(16);
  } else if (scratch.tagged.Len() > 0) {
    scratch.tagged.Reset();
  }
  if (scratch.stack.capacity() > kMaxKeptStack) scratch.stack = ItemStack();
  scratch.stack.clear();
  scratch.texts.clear();
  if (scratch.operands.capacity() > kMaxKeptStack) scratch.operands = {};
  scratch.operands.clear();
  scratch.spans.clear();
  scratch.assigned.Clear();
  scratch.tagged_serial = 0;
  return scratch;
}

class Walker {
 public:
  explicit Walker(FlowScope& scope)
      : scope_(scope),
        scratch_(Cleared(*lease_)),
        tagged_(scratch_.tagged),
        stack_(scratch_.stack),
        texts_(scratch_.texts),
        names_(scratch_.names),
        operands_(scratch_.operands),
        assigned_(scratch_.assigned) {}
  // The scratch names are views of this tree: cleared while it lives.
  ~Walker() { names_.Clear(); }

  void Run(const ast::Node* root, std::string_view text) {
    if (!scope_.SkipDocVarTags) {
      if (text.empty()) {
        internal::IndexTaggedTokens(root, &tagged_);
      } else {
        internal::FindTagSpans(text, &scratch_.spans);
        internal::IndexTaggedTokens(root, &tagged_, &scratch_.spans);
      }
      scratch_.tagged_serial = scope_.WalkSerial;
    }
    // Fixed for the walk, and asked at every node.
    apply_tags_ = !scope_.SkipDocVarTags && tagged_.Len() > 0;
    ItemStack& stack = stack_;
    stack.clear();
    stack.push_back({root, scope_.RootFrame()});
    while (!stack.empty()) {
      const Item item = stack.pop();
      ScopeFrame* child_frame = Visit(item.node, item.frame);
      if (child_frame == nullptr) continue;
      internal::ForEachChildLastFirst(item.node, [&](ast::Node* c) {
        stack.push_back({c, child_frame});
      });
    }
  }

 private:
  // The node's own step and the common steps; returns the frame its
  // children are walked in, or null when they are not walked.
  ScopeFrame* Visit(const ast::Node* n, ScopeFrame* frame) {
    const bool fn = frame->IsFunctionLike();
    switch (n->node_type) {
      case NodeType::ExprTernary: {
        const auto* t = ast::Cast<ast::ExprTernary>(n);
        GuardNames(t->Cond, t->TrueExpr);
        if (fn) internal::AnalyzeTernary(scope_, frame, n, assigned_);
        internal::RecordConditionSpan(scope_, t->Cond, n->Position.EndPos);
        break;
      }
      case NodeType::StmtDo:
        if (fn) internal::AnalyzeLoop(scope_, frame, n, assigned_);
        internal::RecordConditionSpan(scope_, ast::Cast<ast::StmtDo>(n)->Cond, n->Position.EndPos);
        break;
      case NodeType::StmtWhile:
        if (fn) internal::AnalyzeLoop(scope_, frame, n, assigned_);
        internal::RecordConditionSpan(scope_, ast::Cast<ast::StmtWhile>(n)->Cond,
                                      n->Position.EndPos);
        break;
      case NodeType::StmtFor:
        if (fn) internal::AnalyzeLoop(scope_, frame, n, assigned_);
        for (const ast::Node* c : ast::Cast<ast::StmtFor>(n)->Cond) {
          internal::RecordConditionSpan(scope_, c, n->Position.EndPos);
        }
        break;
      case NodeType::StmtForeach: {
        const auto* f = ast::Cast<ast::StmtForeach>(n);
        DefineTarget(frame, f->Key);
        DefineTarget(frame, f->Var);
        if (fn) internal::AnalyzeLoop(scope_, frame, n, assigned_);
        break;
      }
      case NodeType::ExprMatch:
        if (fn) internal::AnalyzeMatch(scope_, frame, n, assigned_);
        internal::RecordConditionSpan(scope_, ast::Cast<ast::ExprMatch>(n)->Expr,
                                      n->Position.EndPos);
        break;
      case NodeType::StmtSwitch:
        if (fn) internal::AnalyzeSwitch(scope_, frame, n, assigned_);
        internal::RecordConditionSpan(scope_, ast::Cast<ast::StmtSwitch>(n)->Cond,
                                      n->Position.EndPos);
        break;
      case NodeType::StmtIf: {
        const auto* s = ast::Cast<ast::StmtIf>(n);
        GuardNames(s->Cond, s->Stmt);
        if (fn) {
          internal::AnalyzeIf(scope_, frame, n, assigned_);
          internal::AnalyzeGuardIf(scope_, frame, n);
        }
        const int32_t end = IfStatementEnd(n);
        internal::RecordConditionSpan(scope_, s->Cond, end);
        for (const ast::Node* e : s->ElseIfs) {
          if (const auto* elseif = ast::As<ast::StmtElseIf>(e)) {
            internal::RecordConditionSpan(scope_, elseif->Cond, end);
          }
        }
        break;
      }
      case NodeType::StmtTry:
        if (fn) internal::AnalyzeTry(scope_, frame, n, assigned_);
        break;
      case NodeType::ExprBinaryBooleanAnd:
      case NodeType::ExprBinaryLogicalAnd:
        GuardConjunctionChain(n);
        if (fn) internal::AnalyzeShortCircuit(scope_, frame, n, assigned_);
        break;
      case NodeType::ExprBinaryBooleanOr:
      case NodeType::ExprBinaryLogicalOr:
        if (fn) internal::AnalyzeShortCircuit(scope_, frame, n, assigned_);
        break;
      case NodeType::ExprEmpty:
        MarkGuarded(ast::Cast<ast::ExprEmpty>(n)->Expr);
        break;
      case NodeType::ExprIsset:
        for (const ast::Node* v : ast::Cast<ast::ExprIsset>(n)->Vars) MarkGuarded(v);
        break;
      // PHP never warns about the left side of ?? and ??=.
      case NodeType::ExprBinaryCoalesce:
        MarkGuarded(ast::Cast<ast::ExprBinaryCoalesce>(n)->Left);
        break;
      case NodeType::ExprAssignCoalesce:
        MarkGuarded(ast::Cast<ast::ExprAssignCoalesce>(n)->Var);
        break;
      case NodeType::StmtStatic:
        for (const ast::Node* v : ast::Cast<ast::StmtStatic>(n)->Vars) {
          if (const auto* sv = ast::As<ast::StmtStaticVar>(v)) DefineTarget(frame, sv->Var);
        }
        break;
      case NodeType::StmtCatch:
        DefineTarget(frame, ast::Cast<ast::StmtCatch>(n)->Var);
        break;
      case NodeType::StmtGlobal:
        for (const ast::Node* v : ast::Cast<ast::StmtGlobal>(n)->Vars) {
          DefineTarget(frame, v);
          const std::string_view name = internal::RawVariableName(v);
          if (name.empty()) continue;
          if (VarState* st = frame->Vars.Get(name)) {
            st->Kind = VarKind::kGlobal;
            scope_.HasGlobals = true;
            std::vector<std::string_view>& globals = scope_.GlobalNames;
            if (std::find(globals.begin(), globals.end(), name) == globals.end()) {
              globals.push_back(scope_.Intern(name));
            }
          }
        }
        break;
      case NodeType::ExprStaticPropertyFetch:
        stack_.push_back({ast::Cast<ast::ExprStaticPropertyFetch>(n)->Class, frame});
        return nullptr;
      case NodeType::StmtPropertyList:
        return nullptr;
      case NodeType::StmtFunction: {
        ScopeFrame* f = scope_.PushFrame(frame, n, ScopeKind::kFunction, false);
        DeclareParameters(f, ast::Cast<ast::StmtFunction>(n)->Parameters);
        return f;
      }
      case NodeType::StmtClassMethod: {
        const auto* m = ast::Cast<ast::StmtClassMethod>(n);
        ScopeFrame* f =
            scope_.PushFrame(frame, n, ScopeKind::kFunction, !HasStaticModifier(m->Modifiers));
        f->NoBody = m->Stmt == nullptr || m->Stmt->node_type == NodeType::StmtNop;
        DeclareParameters(f, m->Parameters);
        return f;
      }
      case NodeType::ExprClosure: {
        const auto* c = ast::Cast<ast::ExprClosure>(n);
        ScopeFrame* f = scope_.PushFrame(frame, n, ScopeKind::kClosure,
                                         frame->HasThis && c->StaticToken == nullptr);
        DeclareParameters(f, c->Parameters);
        for (const ast::Node* u : c->Uses) {
          const auto* use = ast::As<ast::ExprClosureUse>(u);
          if (use == nullptr) continue;
          const std::string_view name = internal::RawVariableName(use->Var);
          if (name.empty() || f->Vars.Get(name) != nullptr) continue;
          f->Vars.Add(scope_.Intern(name), scope_.ResolveCapturedVar(f, name));
        }
        return f;
      }
      case NodeType::ExprArrowFunction: {
        const auto* a = ast::Cast<ast::ExprArrowFunction>(n);
        ScopeFrame* f = scope_.PushFrame(frame, n, ScopeKind::kArrowFunction,
                                         frame->HasThis && a->StaticToken == nullptr);
        DeclareParameters(f, a->Parameters);
        return f;
      }
      default:
        break;
    }
    Common(n, frame);
    return frame;
  }

  void Common(const ast::Node* n, ScopeFrame* frame) {
    if (const ast::Node* target = AssignmentTarget(n)) RecordAssignmentTarget(frame, target);
    switch (n->node_type) {
      case NodeType::ExprVariable:
        if (ast::Cast<ast::ExprVariable>(n)->Name != nullptr &&
            ast::Cast<ast::ExprVariable>(n)->Name->node_type == NodeType::ExprVariable) {
          frame->VariableVariable = true;
        }
        RecordOccurrence(frame, n);
        break;
      case NodeType::ScalarEncapsed:
        RecordInterpolations(frame, ast::Cast<ast::ScalarEncapsed>(n)->Parts);
        break;
      case NodeType::ScalarHeredoc:
        RecordInterpolations(frame, ast::Cast<ast::ScalarHeredoc>(n)->Parts);
        break;
      case NodeType::ExprShellExec:
        RecordInterpolations(frame, ast::Cast<ast::ExprShellExec>(n)->Parts);
        break;
      case NodeType::ExprFunctionCall: {
        const auto* name = ast::As<ast::NameName>(ast::Cast<ast::ExprFunctionCall>(n)->Function);
        if (name != nullptr && name->Parts.size() == 1) {
          const auto* part = ast::As<ast::NameNamePart>(name->Parts[0]);
          if (part != nullptr && EqualsFold(part->Value, kDynamicCallBuiltin)) {
            frame->DynamicCall = true;
          }
        }
        break;
      }
      default:
        break;
    }
    if (apply_tags_) ApplyDocVarTags(frame, n);
  }

  void RecordOccurrence(ScopeFrame* frame, const ast::Node* var) {
    const std::string_view name = internal::RawVariableName(var);
    if (name.empty()) return;
    VarState* v = scope_.LookupVar(frame, name);
    if (const Position* p = var->GetPosition()) v->Occurrences.push_back(*p);
  }

  void RecordInterpolations(ScopeFrame* frame, const ast::NodeList& parts) {
    for (const ast::Node* part : parts) {
      if (const auto* sv = ast::As<ast::ScalarEncapsedStringVar>(part)) {
        const auto* id = ast::As<ast::Identifier>(sv->Name);
        if (id == nullptr) continue;
        std::string_view name = id->Value;
        if (name.starts_with('$')) name.remove_prefix(1);
        if (name.empty()) continue;
        VarState* v = scope_.LookupVar(frame, name);
        if (const Position* p = id->GetPosition()) v->Occurrences.push_back(*p);
      } else if (const auto* br = ast::As<ast::ScalarEncapsedStringBrackets>(part)) {
        if (ast::As<ast::ExprVariable>(br->Var) != nullptr) RecordOccurrence(frame, br->Var);
      }
    }
  }

  void RecordAssignmentTarget(ScopeFrame* frame, const ast::Node* target) {
    if (target->node_type == NodeType::ExprArrayDimFetch) {
      const ast::Node* base = target;
      while (const auto* dim = ast::As<ast::ExprArrayDimFetch>(base)) base = dim->Var;
      const std::string_view name = internal::RawVariableName(base);
      const Position* p = base != nullptr ? base->GetPosition() : nullptr;
      if (name.empty() || p == nullptr) return;
      positions_.AddByStart(scope_.LookupVar(frame, name)->ElementWrites, *p);
      return;
    }
    internal::WalkPreOrder(target, [&](const ast::Node* n) {
      if (n->node_type == NodeType::ExprVariable) {
        const std::string_view name = internal::RawVariableName(n);
        const Position* p = n->GetPosition();
        if (!name.empty() && p != nullptr) {
          positions_.Add(scope_.LookupVar(frame, name)->Definitions, *p);
        }
        return false;
      }
      if (const auto* sp = ast::As<ast::ExprStaticPropertyFetch>(n)) {
        if (sp->Class != nullptr)
          internal::WalkPreOrder(sp->Class, [&](const ast::Node* c) {
            if (c->node_type != NodeType::ExprVariable) return true;
            const std::string_view name = internal::RawVariableName(c);
            const Position* p = c->GetPosition();
            if (!name.empty() && p != nullptr) {
              positions_.Add(scope_.LookupVar(frame, name)->Definitions, *p);
            }
            return false;
          });
        return false;
      }
      return true;
    });
  }

  // A list is taken apart item by item, at any nesting.
  void DefineTarget(ScopeFrame* frame, const ast::Node* target) {
    if (target == nullptr) return;
    internal::NodeStack stack;
    stack->push_back(target);
    while (!stack->empty()) {
      const ast::Node* n = stack->back();
      stack->pop_back();
      if (n == nullptr) continue;
      if (const auto* list = ast::As<ast::ExprList>(n)) {
        for (uint32_t i = list->Items.size(); i > 0; --i) stack->push_back(list->Items[i - 1]);
        continue;
      }
      if (const auto* item = ast::As<ast::ExprArrayItem>(n)) {
        stack->push_back(item->Val);
        continue;
      }
      const std::string_view name = internal::RawVariableName(n);
      if (name.empty()) continue;
      VarState* v = scope_.GetOrCreateVar(frame, name);
      v->Declared = true;
      if (const Position* p = n->GetPosition()) positions_.Add(v->Definitions, *p);
    }
  }

  void DeclareParameters(ScopeFrame* frame, const ast::NodeList& params) {
    for (const ast::Node* p : params) {
      const auto* param = ast::As<ast::Parameter>(p);
      if (param == nullptr) continue;
      DefineTarget(frame, param->Var);
      const std::string_view name = internal::RawVariableName(param->Var);
      if (name.empty()) continue;
      VarState* v = frame->Vars.Get(name);
      if (v == nullptr) continue;
      v->Kind = VarKind::kParameter;
      v->ByRef = param->AmpersandToken != nullptr;
      v->Variadic = param->EllipsisToken != nullptr;
      v->Promoted = param->VisibilityToken != nullptr || param->SetVisibilityToken != nullptr ||
                    param->ReadonlyToken != nullptr;
    }
  }

  void MarkGuarded(const ast::Node* node) {
    internal::WalkPreOrder(node, [&](const ast::Node* n) {
      if (n->node_type != NodeType::ExprVariable) return true;
      if (const Position* p = n->GetPosition()) scope_.GuardedReads.Set(p->StartPos, true, true);
      return false;
    });
  }

  // The names a condition proves set are guarded reads in the part that
  // runs only when it holds.
  void GuardNames(const ast::Node* condition, const ast::Node* guarded) {
    if (guarded == nullptr) return;
    names_.Clear();
    CollectSetNames(condition, &names_);
    if (!names_.Empty()) MarkSetNames(guarded);
  }

  // Each && guards its right operand by the names its left proves set. A
  // chain a && b && c … nests to the left, so each node's left holds all
  // the operands before it: the chain is guarded at its outermost node, in
  // one pass over its operands, and the inner nodes (visited next) are
  // passed over. Guarding each node by itself would collect the chain's
  // names once per operand.
  void GuardConjunctionChain(const ast::Node* n) {
    const ast::Node *left = nullptr, *right = nullptr;
    if (!Conjunction(n, &left, &right)) return;
    const bool inner = n == chain_next_;
    // The node's left, when a && too, is the next node the walk visits.
    const ast::Node *inner_left = nullptr, *inner_right = nullptr;
    chain_next_ = Conjunction(left, &inner_left, &inner_right) ? left : nullptr;
    if (inner) return;
    // Right to left: each node's right operand, then the first operand.
    operands_.clear();
    const ast::Node* at = n;
    while (Conjunction(at, &left, &right)) {
      operands_.push_back(right);
      at = left;
    }
    operands_.push_back(at);
    // Left to right: the names of the operands so far guard the next one.
    names_.Clear();
    for (size_t i = operands_.size() - 1; i > 0; --i) {
      CollectSetNames(operands_[i], &names_);
      if (!names_.Empty() && operands_[i - 1] != nullptr) MarkSetNames(operands_[i - 1]);
    }
  }

  // Reads of the names in names_ within guarded are guarded reads.
  void MarkSetNames(const ast::Node* guarded) {
    internal::WalkPreOrder(guarded, [&](const ast::Node* n) {
      if (n->node_type != NodeType::ExprVariable) return true;
      const Position* p = n->GetPosition();
      if (p != nullptr && names_.Contains(internal::RawVariableName(n))) {
        scope_.GuardedReads.Set(p->StartPos, true, true);
      }
      return false;
    });
  }

  void ApplyDocVarTags(ScopeFrame* frame, const ast::Node* n) {
    const ast::Token* token = tagged_.ValueOf(n);
    if (token == nullptr) return;
    texts_.clear();
    internal::AppendVarTagTexts(token, &texts_);
    for (size_t i = 0; i < texts_.size(); ++i) {
      const VarTag tag = ParseVarTag(texts_[i]);
      if (!tag.found) continue;
      std::string_view name = tag.name;
      if (name.empty() && i + 1 == texts_.size()) {
        if (const auto* stmt = ast::As<ast::StmtExpression>(n)) {
          if (const ast::Node* target = AssignmentTarget(stmt->Expr)) {
            name = internal::RawVariableName(target);
          }
        }
      }
      if (name.starts_with('$')) name.remove_prefix(1);
      if (name.empty()) continue;
      VarState* v = scope_.LookupVar(frame, name);
      v->Declared = true;
      if (const Position* p = n->GetPosition()) positions_.Add(v->Definitions, *p);
    }
  }

  FlowScope& scope_;
  const WalkScratchLease lease_ = KeptScratch<WalkScratch>::Take();
  WalkScratch& scratch_;
  containers::HashMap<const ast::Node*, const ast::Token*>& tagged_;
  ItemStack& stack_;
  std::vector<std::string_view>& texts_;
  NameSet& names_;
  std::vector<const ast::Node*>& operands_;
  internal::AssignedNames& assigned_;
  // The inner node of the && chain last guarded that the walk visits next.
  const ast::Node* chain_next_ = nullptr;
  UniquePositions positions_;
  bool apply_tags_ = false;  // the tree has `@var`-carrying tokens to apply
};

std::atomic<uint64_t> g_walk_serial{0};

}  // namespace

namespace internal {

bool TakeWalkTaggedTokens(const FlowScope& flow,
                          containers::HashMap<const ast::Node*, const ast::Token*>* out) {
  const WalkScratchLease lease = KeptScratch<WalkScratch>::Take();
  WalkScratch& scratch = *lease;
  if (flow.WalkSerial == 0 || scratch.tagged_serial != flow.WalkSerial) return false;
  std::swap(scratch.tagged, *out);
  scratch.tagged_serial = 0;
  return true;
}

}  // namespace internal

FlowScopeLease BuildFlowScope(const ast::Node* root, TerminatorPredicate terminator,
                              bool skip_doc_var_tags, std::string_view text) {
  FlowScopeLease scope = AcquireFlowScope();
  scope->Terminator = std::move(terminator);
  scope->SkipDocVarTags = skip_doc_var_tags;
  scope->WalkSerial = g_walk_serial.fetch_add(1, std::memory_order_relaxed) + 1;
  if (root == nullptr) return scope;
  ScopeFrame* rf = scope->RootFrame();
  if (const Position* p = root->GetPosition()) {
    rf->Pos = *p;
  } else {
    rf->Pos = Position{0, 0, 0, std::numeric_limits<int32_t>::max()};
  }
  Walker(*scope).Run(root, text);
  return scope;
}

}  // namespace phpq::infer
