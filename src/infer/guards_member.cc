#include "infer/guards_member.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "ast/child_slots.h"
#include "ast/name_text.h"
#include "ast/walk.h"
#include "base/depth_guard.h"
#include "infer/guards_common.h"
#include "infer/kept_scratch.h"
#include "types/intern.h"

namespace phpq::infer {
namespace {

using Kind = MemberGuardRecord::Kind;

constexpr std::string_view kMethodExists = "method_exists";
constexpr std::string_view kPropertyExists = "property_exists";
// Every node the survey stops at names one of these in its own span.
constexpr std::array<std::string_view, 6> kSurveyWords = {"isset", "empty",       "unset",
                                                          "??",    kMethodExists, kPropertyExists};

// A variable's name without `$`; a variable variable gives its inner
// variable's name.
std::string_view VariableNameOf(const ast::ExprVariable* v) {
  while (v != nullptr) {
    if (const auto* id = ast::As<ast::Identifier>(v->Name)) {
      std::string_view name = id->Value;
      if (name.starts_with('$')) name.remove_prefix(1);
      return name;
    }
    v = ast::As<ast::ExprVariable>(v->Name);
  }
  return {};
}

// An identifier's text without `$`, or the name of a variable used as the
// member name ($o->$p gives p); empty for other dynamic names.
std::string_view MemberName(const ast::Node* node) {
  if (const auto* id = ast::As<ast::Identifier>(node)) {
    std::string_view name = id->Value;
    if (name.starts_with('$')) name.remove_prefix(1);
    return name;
  }
  if (const auto* v = ast::As<ast::ExprVariable>(node)) {
    const auto* id = ast::As<ast::Identifier>(v->Name);
    if (id == nullptr) return {};
    std::string_view name = id->Value;
    if (name.starts_with('$')) name.remove_prefix(1);
    return name;
  }
  return {};
}

// Appends the receiver key of expr (a variable, or a property chain on one:
// $this->client gives this::client); false, with out unchanged, when it has
// none.
bool AppendReceiverKey(const ast::Node* expr, std::string* out) {
  if (const auto* f = ast::As<ast::ExprPropertyFetch>(expr)) {
    const std::string_view name = MemberName(f->Property);
    if (name.empty() || !AppendReceiverKey(f->Var, out)) return false;
    *out += "::";
    guards::AppendLower(name, out);
    return true;
  }
  const std::string_view base = VariableNameOf(ast::As<ast::ExprVariable>(expr));
  if (base.empty()) return false;
  guards::AppendLower(base, out);
  return true;
}

// receiver key + separator + lower-cased member name; false when either is
// empty.
bool MemberKey(const ast::Node* receiver, const ast::Node* member, std::string* out) {
  out->clear();
  const std::string_view name = MemberName(member);
  if (name.empty() || !AppendReceiverKey(receiver, out)) return false;
  *out += kMemberKeySeparator;
  guards::AppendLower(name, out);
  return true;
}

// receiver and member are views of this thread's guard text: valid until
// the next recognition, so a guard is used before the walk goes on.
struct MemberGuard {
  std::string_view receiver;
  std::string_view member;
  Kind kind = Kind::kMethod;
  bool negated = false;
};

struct GuardText {
  std::string receiver;
  std::string member;
  std::string chain;
};
GuardText& ThreadGuardText() {
  thread_local GuardText text;
  return text;
}

std::optional<MemberGuard> MemberExistsGuard(const ast::Node* expr) {
  const auto* call = ast::As<ast::ExprFunctionCall>(expr);
  if (call == nullptr || call->Arguments.size() < 2) return std::nullopt;
  const std::string_view callee = guards::LowerCalleeText(call);
  MemberGuard g;
  if (callee == kMethodExists) {
    g.kind = Kind::kMethod;
  } else if (callee == kPropertyExists) {
    g.kind = Kind::kProperty;
  } else {
    return std::nullopt;
  }
  const auto* first = ast::As<ast::Argument>(call->Arguments[0]);
  const auto* second = ast::As<ast::Argument>(call->Arguments[1]);
  if (first == nullptr || second == nullptr) return std::nullopt;
  GuardText& text = ThreadGuardText();
  text.receiver.clear();
  if (!AppendReceiverKey(first->Expr, &text.receiver)) return std::nullopt;
  const auto* literal = ast::As<ast::ScalarString>(second->Expr);
  if (literal == nullptr) return std::nullopt;
  std::string_view member = guards::LiteralContent(literal);
  if (member.empty()) return std::nullopt;
  if (member.starts_with('$')) member.remove_prefix(1);
  text.member.clear();
  guards::AppendLower(member, &text.member);
  g.receiver = text.receiver;
  g.member = text.member;
  return g;
}

std::optional<MemberGuard> IssetPropertyGuard(const ast::Node* expr) {
  const auto* isset = ast::As<ast::ExprIsset>(expr);
  if (isset == nullptr || isset->Vars.size() != 1) return std::nullopt;
  const auto* fetch = ast::As<ast::ExprPropertyFetch>(isset->Vars[0]);
  if (fetch == nullptr) return std::nullopt;
  const std::string_view member = MemberName(fetch->Property);
  MemberGuard g;
  g.kind = Kind::kIsset;
  GuardText& text = ThreadGuardText();
  text.receiver.clear();
  if (member.empty() || !AppendReceiverKey(fetch->Var, &text.receiver)) return std::nullopt;
  text.member.clear();
  guards::AppendLower(member, &text.member);
  g.receiver = text.receiver;
  g.member = text.member;
  return g;
}

std::optional<MemberGuard> RecognizeMemberGuard(const ast::Node* cond) {
  const ast::Node* n = guards::StripParens(cond);
  bool negated = false;
  if (const auto* no = ast::As<ast::ExprBooleanNot>(n)) {
    n = guards::StripParens(no->Expr);
    negated = true;
  }
  std::optional<MemberGuard> g = IssetPropertyGuard(n);
  if (!g) g = MemberExistsGuard(n);
  if (g) g->negated = negated;
  return g;
}

// The chain key of isset($a->b->c) (a fetch on a chain, not on a plain
// variable); empty for anything else. A view of this thread's guard text,
// valid until the next call.
std::string_view IssetChainKey(const ast::Node* expr) {
  const auto* isset = ast::As<ast::ExprIsset>(guards::StripParens(expr));
  if (isset == nullptr || isset->Vars.size() != 1) return {};
  const auto* fetch = ast::As<ast::ExprPropertyFetch>(isset->Vars[0]);
  if (fetch == nullptr || ast::As<ast::ExprVariable>(fetch->Var) != nullptr) return {};
  std::string& key = ThreadGuardText().chain;
  key.clear();
  AppendReceiverKey(fetch, &key);
  return key;
}

// The operands of a tree of && and `and`, left to right, parentheses
// stripped; a condition that is no conjunction is its only operand.
void FlattenConjunction(const ast::Node* cond, std::vector<const ast::Node*>* operands) {
  // Nothing below comes back here, so one stack per thread serves.
  thread_local std::vector<const ast::Node*> stack;
  stack.clear();
  stack.push_back(cond);
  while (!stack.empty()) {
    const ast::Node* n = guards::StripParens(stack.back());
    stack.pop_back();
    if (const auto* a = ast::As<ast::ExprBinaryBooleanAnd>(n)) {
      stack.push_back(a->Right);
      stack.push_back(a->Left);
    } else if (const auto* a = ast::As<ast::ExprBinaryLogicalAnd>(n)) {
      stack.push_back(a->Right);
      stack.push_back(a->Left);
    } else if (n != nullptr) {
      operands->push_back(n);
    }
  }
}

bool IsConjunction(const ast::Node* n) {
  return n != nullptr && (n->node_type == ast::NodeType::ExprBinaryBooleanAnd ||
                          n->node_type == ast::NodeType::ExprBinaryLogicalAnd);
}

// The walk's scratch stays with the thread, cleared and never freed, so a
// warm walk allocates nothing.
struct WalkScratch {
  // The operands of the open conjunctions, innermost last; each walk of a
  // conjunction appends its operands and cuts them off again.
  std::vector<const ast::Node*> operands;
  std::vector<const ast::Node*> unwarned;  // property reads that never warn
  // The scope owners in pre-order, each with whether a guard can form in
  // it (an isset or an existence check stands there).
  std::vector<std::pair<const ast::Node*, bool>> scopes;
  std::string key;  // filled and probed, never held across a call
  std::vector<int32_t> word_starts;
};
// The scratch of a walk, cleared.
WalkScratch& Cleared(WalkScratch& scratch) {
  scratch.operands.clear();
  scratch.unwarned.clear();
  scratch.scopes.clear();
  scratch.key.clear();
  return scratch;
}

class MemberGuardWalk {
 public:
  MemberGuardWalk(GuardedNodes* methods, GuardedNodes* properties, std::string_view text)
      : methods_(methods),
        properties_(properties),
        scratch_(Cleared(*lease_)),
        operands_(scratch_.operands),
        unwarned_(scratch_.unwarned),
        scopes_(scratch_.scopes),
        key_(scratch_.key),
        words_(text, kSurveyWords, &scratch_.word_starts) {}

  // Every scope owner at any depth gets a walk of its own, in pre-order;
  // one where no guard can form adds nothing and is left out. Finish adds
  // the reads of isset, empty, unset, ?? and ??= (PHP never warns there)
  // after every guarded node.
  void WalkScopes(const ast::Node* root) {
    Survey(root, -1);
    for (const auto& [scope, may_guard] : scopes_) {
      if (!may_guard) continue;
      MemberGuardRecord record = MemberGuardRecord::New();
      for (const ast::Node* s : *guards::ScopeStatements(scope)) WalkStatement(s, record);
    }
  }
  void Finish() {
    for (const ast::Node* n : unwarned_) properties_->Add(n);
    unwarned_.clear();
  }

 private:
  // One pre-order pass: the scope owners, whether a guard can form in each
  // (within the scope, a nested function-like aside), and the unwarned
  // reads in the order a pass of their own would note them.
  // One switch per node: most nodes are of none of these kinds.
  void Survey(const ast::Node* node, int64_t scope) {
    const base::DepthGuard guard(depth_, guards::kMaxWalkDepth);
    if (guard.TooDeep()) return;
    switch (node->node_type) {
      case ast::NodeType::ExprIsset:
        NoteUnwarnedReads(node);
        MarkMayGuard(scope);  // every guard comes from an isset
        break;
      case ast::NodeType::ExprEmpty:
      case ast::NodeType::ExprBinaryCoalesce:
      case ast::NodeType::ExprAssignCoalesce:
      case ast::NodeType::StmtUnset:
        NoteUnwarnedReads(node);
        break;
      case ast::NodeType::ExprFunctionCall:
        // or from a call of an existence check
        if (scope >= 0 && IsExistenceCheck(ast::Cast<ast::ExprFunctionCall>(node))) {
          MarkMayGuard(scope);
        }
        break;
      case ast::NodeType::Root:
      case ast::NodeType::StmtFunction:
      case ast::NodeType::StmtClassMethod:
      case ast::NodeType::ExprClosure:
      case ast::NodeType::ExprArrowFunction:
        if (guards::ScopeStatements(node) != nullptr) {
          scope = static_cast<int64_t>(scopes_.size());
          scopes_.emplace_back(node, false);
        } else {
          scope = -1;  // an arrow function or a method without a body: walked by no scope
        }
        break;
      default:
        break;
    }
    ast::ForEachChildInline(node, [&](ast::Node* child) {
      if (words_.AnyWithin(child)) Survey(child, scope);
    });
  }

  void MarkMayGuard(int64_t scope) {
    if (scope >= 0) scopes_[static_cast<size_t>(scope)].second = true;
  }

  static bool IsExistenceCheck(const ast::ExprFunctionCall* call) {
    // Lower-casing keeps the length of ASCII text: a last segment of
    // another length cannot be either check.
    const std::string_view last = ast::LastNameSegment(call->Function);
    if (last.size() != kMethodExists.size() && last.size() != kPropertyExists.size() &&
        guards::IsAscii(last)) {
      return false;
    }
    const std::string_view callee = guards::LowerCalleeText(call);
    return callee == kMethodExists || callee == kPropertyExists;
  }

  void NoteUnwarnedReads(const ast::Node* node) {
    switch (node->node_type) {
      case ast::NodeType::ExprIsset:
        for (const ast::Node* v : ast::Cast<ast::ExprIsset>(node)->Vars) NoteReadChain(v);
        break;
      case ast::NodeType::ExprEmpty:
        NoteReadChain(ast::Cast<ast::ExprEmpty>(node)->Expr);
        break;
      case ast::NodeType::ExprBinaryCoalesce:
        NoteReadChain(ast::Cast<ast::ExprBinaryCoalesce>(node)->Left);
        break;
      case ast::NodeType::ExprAssignCoalesce:
        NoteReadChain(ast::Cast<ast::ExprAssignCoalesce>(node)->Var);
        break;
      case ast::NodeType::StmtUnset:
        for (const ast::Node* v : ast::Cast<ast::StmtUnset>(node)->Vars) {
          if (ast::As<ast::ExprPropertyFetch>(v) != nullptr) unwarned_.push_back(v);
        }
        break;
      default:
        break;
    }
  }

  // Every property fetch down the receiver chain ($a->b->c, $a->b['k']->c).
  void NoteReadChain(const ast::Node* n) {
    while (n != nullptr) {
      if (const auto* f = ast::As<ast::ExprPropertyFetch>(n)) {
        unwarned_.push_back(n);
        n = f->Var;
      } else if (const auto* d = ast::As<ast::ExprArrayDimFetch>(n)) {
        n = d->Var;
      } else {
        return;
      }
    }
  }

  static void AddGuard(MemberGuardRecord& record, const MemberGuard& g) {
    record.AddMemberGuard(g.receiver, g.member, g.kind);
  }

  // One operand of a conjunction extends the record for the operands and
  // the body after it.
  static void ExtendFromOperand(const ast::Node* operand, MemberGuardRecord& record) {
    std::optional<MemberGuard> g = RecognizeMemberGuard(operand);
    if (g && !g->negated) {
      AddGuard(record, *g);
      return;
    }
    const std::string_view chain = IssetChainKey(operand);
    if (!chain.empty()) record.AddChainGuard(chain);
  }

  // The record extended by the guards of a condition's && operands; none
  // when no operand adds one (the body then goes on with the record itself).
  std::optional<MemberGuardRecord> ApplyConjunctionMemberGuards(const ast::Node* cond,
                                                                const MemberGuardRecord& record) {
    const size_t first = operands_.size();
    FlattenConjunction(cond, &operands_);
    const size_t end = operands_.size();
    std::optional<MemberGuardRecord> extended;
    for (size_t i = first; i < end; ++i) {
      const ast::Node* op = operands_[i];
      std::optional<MemberGuard> g = RecognizeMemberGuard(op);
      std::string_view chain;
      if (!g || g->negated) {
        g.reset();
        chain = IssetChainKey(op);
        if (chain.empty()) continue;
      }
      if (!extended) extended = record.Fork();
      if (g) {
        AddGuard(*extended, *g);
      } else {
        extended->AddChainGuard(chain);
      }
    }
    operands_.resize(first);
    return extended;
  }

  void WalkStatement(const ast::Node* stmt, MemberGuardRecord& record) {
    if (stmt == nullptr || guards::IsFunctionLike(stmt)) return;
    const base::DepthGuard guard(depth_, guards::kMaxWalkDepth);
    if (guard.TooDeep()) return;
    switch (stmt->node_type) {
      case ast::NodeType::StmtTry: {
        const auto* s = ast::Cast<ast::StmtTry>(stmt);
        {
          MemberGuardRecord fork = record.Fork();
          WalkList(s->Statements, fork);
        }
        for (const ast::Node* c : s->Catches) {
          if (const auto* katch = ast::As<ast::StmtCatch>(c)) WalkList(katch->Statements, record);
        }
        if (const auto* fin = ast::As<ast::StmtFinally>(s->Finally)) {
          WalkList(fin->Statements, record);
        }
        return;
      }
      case ast::NodeType::StmtSwitch: {
        const auto* s = ast::Cast<ast::StmtSwitch>(stmt);
        WalkExpression(s->Cond, record);
        // default: bodies are walked like case bodies.
        for (const ast::Node* c : s->Cases) {
          if (const auto* k = ast::As<ast::StmtCase>(c)) WalkList(k->Statements, record);
          if (const auto* d = ast::As<ast::StmtDefault>(c)) WalkList(d->Statements, record);
        }
        return;
      }
      case ast::NodeType::StmtForeach: {
        const auto* s = ast::Cast<ast::StmtForeach>(stmt);
        WalkExpression(s->Expr, record);
        WalkForked(s->Stmt, record);
        return;
      }
      case ast::NodeType::StmtWhile: {
        const auto* s = ast::Cast<ast::StmtWhile>(stmt);
        WalkExpression(s->Cond, record);
        WalkForked(s->Stmt, record);
        return;
      }
      case ast::NodeType::StmtFor: {
        const auto* s = ast::Cast<ast::StmtFor>(stmt);
        for (const ast::Node* e : s->Init) WalkExpression(e, record);
        for (const ast::Node* e : s->Cond) WalkExpression(e, record);
        for (const ast::Node* e : s->Loop) WalkExpression(e, record);
        WalkForked(s->Stmt, record);
        return;
      }
      case ast::NodeType::StmtDo: {
        const auto* s = ast::Cast<ast::StmtDo>(stmt);
        WalkForked(s->Stmt, record);
        WalkExpression(s->Cond, record);
        return;
      }
      case ast::NodeType::StmtIf:
        ApplyIf(ast::Cast<ast::StmtIf>(stmt), record);
        return;
      case ast::NodeType::StmtStmtList:
        WalkList(ast::Cast<ast::StmtStmtList>(stmt)->Statements, record);
        return;
      case ast::NodeType::StmtNamespace:
        // A braced namespace's statements are walked as a block.
        WalkList(ast::Cast<ast::StmtNamespace>(stmt)->Statements, record);
        return;
      default:
        WalkExpression(stmt, record);
        return;
    }
  }

  void WalkList(const ast::NodeList& stmts, MemberGuardRecord& record) {
    for (const ast::Node* s : stmts) WalkStatement(s, record);
  }
  void WalkForked(const ast::Node* stmt, const MemberGuardRecord& record) {
    MemberGuardRecord fork = record.Fork();
    WalkStatement(stmt, fork);
  }
  void WalkBody(const ast::Node* body, MemberGuardRecord& record) {
    guards::ForEachBodyStatement(body, [&](const ast::Node* s) { WalkStatement(s, record); });
  }

  void ApplyIf(const ast::StmtIf* s, MemberGuardRecord& record) {
    const std::optional<MemberGuard> g = RecognizeMemberGuard(s->Cond);
    if (g && g->negated && guards::BodyAlwaysExits(s->Stmt)) {
      AddGuard(record, *g);
    } else if (g && !g->negated) {
      MemberGuardRecord fork = record.Fork();
      AddGuard(fork, *g);
      WalkBody(s->Stmt, fork);
    } else {
      WalkExpression(s->Cond, record);
      std::optional<MemberGuardRecord> extended = ApplyConjunctionMemberGuards(s->Cond, record);
      MemberGuardRecord body = extended ? std::move(*extended) : record.Fork();
      WalkBody(s->Stmt, body);
    }
    // Every branch walks a fork: an early exit inside one branch holds on
    // that path only, never in its siblings or after the if. Else-if
    // conditions are not examined.
    for (const ast::Node* e : s->ElseIfs) {
      if (const auto* elseif = ast::As<ast::StmtElseIf>(e)) WalkForkedBody(elseif->Stmt, record);
    }
    if (const auto* els = ast::As<ast::StmtElse>(s->Else)) WalkForkedBody(els->Stmt, record);
  }
  void WalkForkedBody(const ast::Node* body, const MemberGuardRecord& record) {
    MemberGuardRecord fork = record.Fork();
    WalkBody(body, fork);
  }

  void WalkExpression(const ast::Node* expr, const MemberGuardRecord& record) {
    if (expr == nullptr || guards::IsFunctionLike(expr)) return;
    const base::DepthGuard guard(depth_, guards::kMaxWalkDepth);
    if (guard.TooDeep()) return;
    if (const auto* call = ast::As<ast::ExprMethodCall>(expr)) {
      if (MemberKey(call->Var, call->Method, &key_) && record.HasMethodKey(key_)) {
        methods_->Add(expr);
      }
    } else if (const auto* fetch = ast::As<ast::ExprPropertyFetch>(expr)) {
      bool guarded = MemberKey(fetch->Var, fetch->Property, &key_) && record.HasPropertyKey(key_);
      if (!guarded) {
        key_.clear();
        guarded = AppendReceiverKey(expr, &key_) && record.HasChainKey(key_);
      }
      if (guarded) properties_->Add(expr);
    } else if (IsConjunction(expr)) {
      // Later operands see the guards of earlier ones. By index: the walk
      // of an operand appends its own conjunctions' operands.
      const size_t first = operands_.size();
      FlattenConjunction(expr, &operands_);
      const size_t end = operands_.size();
      MemberGuardRecord current = record.Fork();
      for (size_t i = first; i < end; ++i) {
        const ast::Node* op = operands_[i];
        WalkExpression(op, current);
        ExtendFromOperand(op, current);
      }
      operands_.resize(first);
      return;
    } else if (const auto* t = ast::As<ast::ExprTernary>(expr)) {
      if (std::optional<MemberGuard> g = RecognizeMemberGuard(t->Cond)) {
        // The fork takes the guard before the walk of the condition
        // recognizes others (the guard's text is the thread's).
        MemberGuardRecord fork = record.Fork();
        AddGuard(fork, *g);
        const bool negated = g->negated;
        WalkExpression(t->Cond, record);
        WalkExpression(t->TrueExpr, negated ? record : fork);
        WalkExpression(t->FalseExpr, negated ? fork : record);
        return;
      }
    }
    ast::ForEachChildInline(expr, [&](ast::Node* child) { WalkExpression(child, record); });
  }

  GuardedNodes* methods_;
  GuardedNodes* properties_;
  const KeptScratch<WalkScratch>::Lease lease_ = KeptScratch<WalkScratch>::Take();
  WalkScratch& scratch_;
  std::vector<const ast::Node*>& operands_;
  std::vector<const ast::Node*>& unwarned_;
  std::vector<std::pair<const ast::Node*, bool>>& scopes_;
  std::string& key_;
  // The survey enters no subtree whose span names none of kSurveyWords.
  const guards::WordSpans words_;
  int depth_ = 0;  // levels of the walk's recursion
};

}  // namespace

MemberGuardRecord MemberGuardRecord::New() { return MemberGuardRecord(); }

std::string_view MemberGuardRecord::Keep(std::string_view key) { return types::InternBytes(key); }

void MemberGuardRecord::AddTo(guards::SharedStringSet* set, std::string_view key) {
  // Copy on write: a set another record still sees is copied first.
  if (*set == nullptr) {
    *set = guards::TakeStringSet();
  } else if (set->use_count() > 1) {
    *set = guards::CopyStringSet(**set);
  }
  (*set)->Set(key, {}, true);
}

void MemberGuardRecord::AddMemberGuard(std::string_view receiver, std::string_view member,
                                       Kind kind) {
  thread_local std::string key;  // scratch: interned before it is kept
  key.clear();
  key += receiver;
  key += kMemberKeySeparator;
  key += member;
  guards::SharedStringSet* set = kind == Kind::kMethod ? &methods_ : &properties_;
  if (Has(*set, key)) return;
  AddTo(set, Keep(key));
}

void MemberGuardRecord::AddChainGuard(std::string_view chain_key) {
  if (chain_key.empty() || Has(chains_, chain_key)) return;
  AddTo(&chains_, Keep(chain_key));
}

void CollectMemberGuards(const ast::Node* root, GuardedNodes* method_calls,
                         GuardedNodes* property_fetches, std::string_view text) {
  if (root == nullptr || method_calls == nullptr || property_fetches == nullptr) return;
  MemberGuardWalk walk(method_calls, property_fetches, text);
  walk.WalkScopes(root);
  walk.Finish();
}

}  // namespace phpq::infer
