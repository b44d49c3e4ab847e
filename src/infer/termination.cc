/*
 * Decides from the shape of a PHP syntax tree alone whether control can run past a statement, and
 * whether a loop goes on for good. EndsAt follows an EndRule for Terminates and
 * AlwaysReturnsValue, AlwaysExitsAt is a smaller walk for early-exit guards, and ContainsAt looks
 * for one kind of statement inside others. The exported functions at the end pick the rule or the
 * leaf test and start at depth 0. Nothing is kept between calls.
 */
#include "infer/termination.h"

#include "ast/nodes.h"
#include "infer/truthiness.h"

namespace phpq::infer {
namespace {

using ast::NodeType;

// Statement nesting the tests follow; deeper answers false, so no tree can
// exhaust the stack.
constexpr int kMaxDepth = 1000;

bool ApplyPredicate(const TerminatorPredicate& predicate, const ast::Node* expr) {
  return predicate ? predicate(expr) : IsExitExpr(expr);
}

// A loop whose condition is constant true: while and do-while with an
// always-true condition, for with no condition or one always-true one.
bool HasConstantTrueCondition(const ast::Node* loop) {
  switch (loop->node_type) {
    case NodeType::StmtWhile:
      return IsAlwaysTrue(ast::Cast<ast::StmtWhile>(loop)->Cond);
    case NodeType::StmtDo:
      return IsAlwaysTrue(ast::Cast<ast::StmtDo>(loop)->Cond);
    case NodeType::StmtFor: {
      const ast::NodeList& cond = ast::Cast<ast::StmtFor>(loop)->Cond;
      return cond.empty() || (cond.size() == 1 && IsAlwaysTrue(cond[0]));
    }
    // IsInfiniteLoop passes statements of any kind, so anything but these three loops must answer
    // false here; that also keeps it from asking LoopBody about them.
    default:
      return false;
  }
}

const ast::Node* LoopBody(const ast::Node* loop) {
  switch (loop->node_type) {
    case NodeType::StmtWhile:
      return ast::Cast<ast::StmtWhile>(loop)->Stmt;
    case NodeType::StmtDo:
      return ast::Cast<ast::StmtDo>(loop)->Stmt;
    case NodeType::StmtFor:
      return ast::Cast<ast::StmtFor>(loop)->Stmt;
    default:
      return nullptr;
  }
}

// Calls fn on each statement of the body of stmt (a block's statements or
// the statement itself) until it answers true.
template <typename Fn>
bool AnyOfBody(const ast::Node* stmt, Fn fn) {
  if (stmt == nullptr) return false;
  if (const auto* list = ast::As<ast::StmtStmtList>(stmt)) {
    for (const ast::Node* s : list->Statements) {
      if (s != nullptr && fn(s)) return true;
    }
    return false;
  }
  return fn(stmt);
}

// Null entries are skipped, which lets callbacks such as the one in DirectBreak read node_type
// without a check of their own.
template <typename Fn>
bool AnyOf(const ast::NodeList& stmts, Fn fn) {
  for (const ast::Node* s : stmts) {
    if (s != nullptr && fn(s)) return true;
  }
  return false;
}

const ast::NodeList* ClauseStatements(const ast::Node* clause) {
  if (const auto* c = ast::As<ast::StmtCase>(clause)) return &c->Statements;
  if (const auto* d = ast::As<ast::StmtDefault>(clause)) return &d->Statements;
  return nullptr;
}

// The if rule of Terminates and AlwaysReturnsValue: an else exists and
// every branch passes the test.
template <typename Fn>
bool EveryIfBranch(const ast::StmtIf* s, Fn fn) {
  // Without an else the path on which no condition holds runs on, so `if ($a) return 1;` fails
  // here whatever its branch does.
  if (s->Else == nullptr || !fn(s->Stmt)) return false;
  for (const ast::Node* e : s->ElseIfs) {
    const auto* elseif = ast::As<ast::StmtElseIf>(e);
    if (elseif != nullptr && !fn(elseif->Stmt)) return false;
  }
  const auto* els = ast::As<ast::StmtElse>(s->Else);
  return els == nullptr || fn(els->Stmt);
}

// The switch rule: with a default, no clause breaks out and the last clause
// with statements ends. clause_ends tells whether a clause ends and whether
// it is flagged (ends or breaks).
template <typename Fn>
bool SwitchEnds(const ast::StmtSwitch* s, Fn clause_ends) {
  bool has_default = false;
  int ending = 0, flagged = 0;
  bool last_flag = true;
  for (const ast::Node* c : s->Cases) {
    const ast::NodeList* stmts = ClauseStatements(c);
    if (stmts == nullptr) continue;
    if (c->node_type == NodeType::StmtDefault) has_default = true;
    if (stmts->empty()) continue;
    bool flag = false;
    if (clause_ends(*stmts, &flag)) ++ending;
    if (flag) ++flagged;
    last_flag = flag;
  }
  // A clause that ends raises both counters, one that merely breaks raises flagged alone. With
  // `case 1: return 1; default: return 2;` both are 2 and the test holds; with `case 1: break;
  // default: return 2;` ending is 1 against 2 and it fails. As ending is at most flagged, the
  // extra 1 fails a switch whose last clause with statements is not flagged.
  return has_default && ending >= flagged + (last_flag ? 0 : 1);
}

// The try rule: a finally that ends is enough; else the try block and
// every catch must end.
template <typename Fn>
bool TryEnds(const ast::StmtTry* t, Fn block_ends) {
  // The finally is tried first since PHP runs it on the way out of the try block and of the
  // catches, so ending there settles the matter even if those run on.
  if (const auto* f = ast::As<ast::StmtFinally>(t->Finally);
      f != nullptr && block_ends(f->Statements)) {
    return true;
  }
  // A throw inside the try block may land in a catch, so one catch that completes normally is
  // enough to let control run on.
  if (!block_ends(t->Statements)) return false;
  for (const ast::Node* c : t->Catches) {
    const auto* catch_clause = ast::As<ast::StmtCatch>(c);
    if (catch_clause != nullptr && !block_ends(catch_clause->Statements)) return false;
  }
  return true;
}

bool DirectBreak(const ast::NodeList& stmts) {
  return AnyOf(stmts, [](const ast::Node* s) { return s->node_type == NodeType::StmtBreak; });
}

// What ends a statement for Terminates and AlwaysReturnsValue: the same
// walk, apart from which returns count and whether a block ends by its last
// statement or by any of them.
struct EndRule {
  bool any_statement;      // else only a block's last statement counts
  bool bare_return_ends;   // `return;`
  bool value_return_ends;  // `return $x;`
  // Held by reference, so a rule must not outlive the caller's predicate; the rules built here
  // last for a single call.
  const TerminatorPredicate& predicate;
};

bool EndsAt(const ast::Node* stmt, const EndRule& rule, int depth);

bool LastEndsAt(const ast::NodeList& stmts, const EndRule& rule, int depth) {
  // i runs one ahead of the index, so the unsigned counter stops at 0 without wrapping. Trailing
  // null entries are passed over, and the first statement found from the back decides alone.
  for (uint32_t i = stmts.size(); i > 0; --i) {
    if (stmts[i - 1] != nullptr) return EndsAt(stmts[i - 1], rule, depth);
  }
  return false;
}

bool EndsAt(const ast::Node* stmt, const EndRule& rule, int depth) {
  if (stmt == nullptr || depth > kMaxDepth) return false;
  const int next = depth + 1;
  auto self = [&](const ast::Node* s) { return EndsAt(s, rule, next); };
  auto block = [&](const ast::NodeList& l) {
    // For `return 1; echo 2;` the two modes differ: with any_statement a return that counts is
    // found and the answer is true, while the last-statement mode sees the echo and answers false.
    return rule.any_statement ? AnyOf(l, self) : LastEndsAt(l, rule, next);
  };
  switch (stmt->node_type) {
    case NodeType::StmtReturn:
      return ast::Cast<ast::StmtReturn>(stmt)->Expr != nullptr ? rule.value_return_ends
                                                               : rule.bare_return_ends;
    case NodeType::StmtThrow:
      return true;
    case NodeType::StmtExpression:
      return ApplyPredicate(rule.predicate, ast::Cast<ast::StmtExpression>(stmt)->Expr);
    case NodeType::StmtStmtList:
      return block(ast::Cast<ast::StmtStmtList>(stmt)->Statements);
    case NodeType::StmtIf:
      return EveryIfBranch(ast::Cast<ast::StmtIf>(stmt), self);
    case NodeType::StmtElseIf:
      return self(ast::Cast<ast::StmtElseIf>(stmt)->Stmt);
    case NodeType::StmtElse:
      return self(ast::Cast<ast::StmtElse>(stmt)->Stmt);
    case NodeType::StmtWhile:
    case NodeType::StmtDo:
    case NodeType::StmtFor:
      // The loop body is searched by a separate walk with its own depth count. That walk does not
      // enter loops, so a return inside an inner loop does not make the outer one end.
      return HasConstantTrueCondition(stmt) && ContainsValueReturnOrExit(LoopBody(stmt));
    case NodeType::StmtTry:
      return TryEnds(ast::Cast<ast::StmtTry>(stmt), block);
    case NodeType::StmtSwitch:
      return SwitchEnds(ast::Cast<ast::StmtSwitch>(stmt), [&](const ast::NodeList& l, bool* flag) {
        // The flag adds a direct break to the rule's own test, which lets SwitchEnds tell a clause
        // that leaves the switch from one that falls through.
        const bool ends = block(l);
        *flag = ends || DirectBreak(l);
        return ends;
      });
    // A foreach lands here as well: it may run zero times, so its body proves nothing.
    default:
      return false;
  }
}

EndRule TerminatesRule(bool returns_count, const TerminatorPredicate& predicate) {
  return {false, returns_count, returns_count, predicate};
}

// Unlike EndsAt this takes no predicate and counts a return with or without a value; loops, try
// and switch fall to the default and answer false, even when their bodies end.
bool AlwaysExitsAt(const ast::Node* stmt, int depth) {
  if (stmt == nullptr || depth > kMaxDepth) return false;
  auto self = [&](const ast::Node* s) { return AlwaysExitsAt(s, depth + 1); };
  switch (stmt->node_type) {
    case NodeType::StmtReturn:
    case NodeType::StmtThrow:
      return true;
    case NodeType::StmtExpression:
      return IsExitExpr(ast::Cast<ast::StmtExpression>(stmt)->Expr);
    case NodeType::StmtStmtList:
      return AnyOf(ast::Cast<ast::StmtStmtList>(stmt)->Statements, self);
    case NodeType::StmtIf: {
      const auto* s = ast::Cast<ast::StmtIf>(stmt);
      if (!AnyOfBody(s->Stmt, self)) return false;
      for (const ast::Node* e : s->ElseIfs) {
        const auto* elseif = ast::As<ast::StmtElseIf>(e);
        if (elseif != nullptr && !AnyOfBody(elseif->Stmt, self)) return false;
      }
      const auto* els = ast::As<ast::StmtElse>(s->Else);
      return els != nullptr && AnyOfBody(els->Stmt, self);
    }
    default:
      return false;
  }
}

// Whether stmt, or a statement nested in its blocks, branches and try
// clauses, passes `leaf`; switch clauses are searched only when
// `into_switches` (a break there leaves the switch, not the loop).
template <typename Leaf>
bool ContainsAt(const ast::Node* stmt, bool into_switches, const Leaf& leaf, int depth) {
  if (stmt == nullptr || depth > kMaxDepth) return false;
  if (leaf(stmt)) return true;
  auto self = [&](const ast::Node* s) { return ContainsAt(s, into_switches, leaf, depth + 1); };
  switch (stmt->node_type) {
    case NodeType::StmtStmtList:
      return AnyOf(ast::Cast<ast::StmtStmtList>(stmt)->Statements, self);
    case NodeType::StmtIf: {
      const auto* s = ast::Cast<ast::StmtIf>(stmt);
      return self(s->Stmt) || AnyOf(s->ElseIfs, self) || self(s->Else);
    }
    case NodeType::StmtElseIf:
      return self(ast::Cast<ast::StmtElseIf>(stmt)->Stmt);
    case NodeType::StmtElse:
      return self(ast::Cast<ast::StmtElse>(stmt)->Stmt);
    case NodeType::StmtTry: {
      const auto* t = ast::Cast<ast::StmtTry>(stmt);
      if (AnyOf(t->Statements, self)) return true;
      for (const ast::Node* c : t->Catches) {
        const auto* catch_clause = ast::As<ast::StmtCatch>(c);
        if (catch_clause != nullptr && AnyOf(catch_clause->Statements, self)) return true;
      }
      const auto* f = ast::As<ast::StmtFinally>(t->Finally);
      return f != nullptr && AnyOf(f->Statements, self);
    }
    case NodeType::StmtSwitch:
      if (!into_switches) return false;
      for (const ast::Node* c : ast::Cast<ast::StmtSwitch>(stmt)->Cases) {
        const ast::NodeList* stmts = ClauseStatements(c);
        if (stmts != nullptr && AnyOf(*stmts, self)) return true;
      }
      return false;
    // Loops and function declarations stop the search here: a plain break in an inner loop leaves
    // that loop, and a return in a nested function does not leave the outer one.
    default:
      return false;
  }
}

bool IsValueReturnOrExit(const ast::Node* stmt) {
  if (const auto* r = ast::As<ast::StmtReturn>(stmt)) return r->Expr != nullptr;
  if (const auto* e = ast::As<ast::StmtExpression>(stmt)) return IsExitExpr(e->Expr);
  return false;
}

bool IsLevelOneBreak(const ast::Node* stmt) {
  const auto* b = ast::As<ast::StmtBreak>(stmt);
  if (b == nullptr) return false;
  if (b->Expr == nullptr) return true;
  const auto* level = ast::As<ast::ScalarLnumber>(b->Expr);
  return level != nullptr && level->Value == "1";
}

}  // namespace

bool IsExitExpr(const ast::Node* expr) {
  while (const auto* b = ast::As<ast::ExprBrackets>(expr)) expr = b->Expr;
  return expr != nullptr && expr->node_type == NodeType::ExprExit;
}

bool AlwaysExits(const ast::Node* stmt) { return AlwaysExitsAt(stmt, 0); }

bool Terminates(const ast::Node* stmt, bool returns_count, const TerminatorPredicate& predicate) {
  return EndsAt(stmt, TerminatesRule(returns_count, predicate), 0);
}

bool LastTerminates(const ast::NodeList& stmts, bool returns_count,
                    const TerminatorPredicate& predicate) {
  return LastEndsAt(stmts, TerminatesRule(returns_count, predicate), 0);
}

// Any statement of a block may end it, and a return must carry a value to count. So `return 1;
// echo 2;` passes and a lone `return;` fails.
bool AlwaysReturnsValue(const ast::Node* stmt, const TerminatorPredicate& predicate) {
  return EndsAt(stmt, EndRule{true, false, true, predicate}, 0);
}

bool IsInfiniteLoop(const ast::Node* stmt) {
  if (stmt == nullptr || !HasConstantTrueCondition(stmt)) return false;
  // A missing body holds no break, so such a loop counts as infinite.
  return !HasLoopBreak(LoopBody(stmt));
}

// Switches are skipped because a plain break inside one leaves the switch and the loop goes on.
bool HasLoopBreak(const ast::Node* stmt) { return ContainsAt(stmt, false, IsLevelOneBreak, 0); }

bool ContainsValueReturnOrExit(const ast::Node* stmt) {
  // Switches are entered, unlike for breaks, because a return or exit inside one leaves the loop
  // too.
  return ContainsAt(stmt, true, IsValueReturnOrExit, 0);
}

}  // namespace phpq::infer
