/*
 * Decides whether PHP control flow can go on past an expression, a statement or a case body, and
 * finds the returns and yields of a body. Expressions are the base: exit and die are known by
 * syntax, calls by a declared never return type or by the type inferred at their position.
 * ExpressionNeverReturns keeps its answers on the walker and serves EndsPath and
 * AnyStatementAlwaysExits; the case-body rules go through ExpressionEndsCase, which keeps none.
 * Nesting is followed up to kMaxRuleDepth. The walker's stored answers belong to one tree and one
 * type graph.
 */
#include "inspect/termination_rules.h"

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "ast/child_slots.h"
#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "base/pool.h"
#include "containers/hash_map.h"
#include "infer/termination.h"
#include "inspect/flow_texts.h"
#include "inspect/lookups.h"
#include "inspect/names.h"
#include "inspect/walker.h"
#include "types/intern.h"

namespace phpq::inspect {
namespace {

using ast::NodeType;

// Statement nesting the rules follow; deeper answers false.
constexpr int kMaxRuleDepth = 1000;

bool EqualsFold(std::string_view a, std::string_view b) {
  return types::CompareFold(a, b, 0, 0, a.size(), b.size()) == 0;
}

// One leading backslash is dropped and case is ignored, so "\Never" matches. The whole text must
// match: "never|int" does not.
bool IsNeverWord(std::string_view text) {
  if (text.starts_with('\\')) text.remove_prefix(1);
  return EqualsFold(text, texts::kNeverTypeWord);
}

// A type whose text can be never: a simple or class type of that name.
bool MayBeNever(const types::Type& t) {
  if (const auto* s = t.As<types::SimpleType>()) return IsNeverWord(s->name);
  if (const auto* c = t.As<types::ClassType>()) return IsNeverWord(c->fqcn);
  return false;
}

bool IsExitName(const ast::Node* function) {
  std::string_view name = VariableNameView(function);
  if (name.empty()) {
    const std::string text = NameText(function);
    std::string_view v = text;
    if (v.starts_with('\\')) v.remove_prefix(1);
    return EqualsFold(v, "exit") || EqualsFold(v, "die");
  }
  if (name.starts_with('\\')) name.remove_prefix(1);
  return EqualsFold(name, "exit") || EqualsFold(name, "die");
}

// The class names a type can denote, from a thread's list kept warm.
struct ClassNameList {
  // Takes the list last given back on this thread, or an empty one. Lists in use at the same time
  // are distinct, since Take removes what it hands out.
  ClassNameList() : list(Lists().empty() ? std::vector<std::string>{} : Take()) {}
  ~ClassNameList() {
    list.clear();
    // clear() keeps the capacity, which is what the next user gains; a list grown past 64 slots is
    // freed instead of kept.
    if (list.capacity() <= 64) Lists().push_back(std::move(list));
  }
  static std::vector<std::vector<std::string>>& Lists() {
    thread_local std::vector<std::vector<std::string>> lists;
    return lists;
  }
  static std::vector<std::string> Take() {
    std::vector<std::string> l = std::move(Lists().back());
    Lists().pop_back();
    return l;
  }
  std::vector<std::string> list;
};

bool EndsCaseBodyAt(InspectionWalker* walker, const ast::NodeList& statements, int64_t depth,
                    int level);

bool EndsCaseStatementAt(InspectionWalker* walker, const ast::Node* statement, int64_t depth,
                         int level) {
  if (statement == nullptr) return false;
  if (const auto* list = ast::As<ast::StmtStmtList>(statement)) {
    return EndsCaseBodyAt(walker, list->Statements, depth, level);
  }
  // A lone statement is wrapped as a list of one, so the body rules serve both forms. The array
  // lives on this stack frame, so the list must not outlast the call.
  ast::Node* one[] = {const_cast<ast::Node*>(statement)};
  ast::NodeList single;
  single.data = one;
  single.len = single.cap = 1;
  return EndsCaseBodyAt(walker, single, depth, level);
}

bool EndsCaseBodyAt(InspectionWalker* walker, const ast::NodeList& statements, int64_t depth,
                    int level) {
  if (level > kMaxRuleDepth) return false;
  size_t i = statements.size();
  // Empty statements at the end do not count, so "return;;" still ends the body. Only the last
  // other statement decides: a return followed by an echo gives false.
  while (i > 0 && statements[i - 1] != nullptr &&
         statements[i - 1]->node_type == NodeType::StmtNop) {
    --i;
  }
  if (i == 0 || statements[i - 1] == nullptr) return false;
  const ast::Node* last = statements[i - 1];
  switch (last->node_type) {
    case NodeType::StmtReturn:
    case NodeType::StmtThrow:
      return true;
    case NodeType::StmtBreak:
      // depth is the caller's start value plus the loops entered since. A break must name more
      // levels than that to leave the body: at depth 1, "break;" stays inside the loop and "break
      // 2;" gets out.
      return LiteralBreakLevel(ast::Cast<ast::StmtBreak>(last)->Expr) > depth;
    case NodeType::StmtContinue:
      // PHP counts a switch as a level for continue as well, so the same comparison holds.
      return LiteralBreakLevel(ast::Cast<ast::StmtContinue>(last)->Expr) > depth;
    case NodeType::StmtExpression: {
      const ast::Node* e = ast::Cast<ast::StmtExpression>(last)->Expr;
      return walker != nullptr ? ExpressionEndsCase(walker, e) : IsExitExpression(e);
    }
    case NodeType::StmtStmtList:
      return EndsCaseBodyAt(walker, ast::Cast<ast::StmtStmtList>(last)->Statements, depth,
                            level + 1);
    case NodeType::StmtIf: {
      const auto* s = ast::Cast<ast::StmtIf>(last);
      const auto* e = ast::As<ast::StmtElse>(s->Else);
      // Without an else the condition can fail and control runs on. With one, the if, each elseif
      // and the else must end on their own.
      if (e == nullptr || !EndsCaseStatementAt(walker, s->Stmt, depth, level + 1)) return false;
      for (const ast::Node* c : s->ElseIfs) {
        const auto* ei = ast::As<ast::StmtElseIf>(c);
        if (ei == nullptr || !EndsCaseStatementAt(walker, ei->Stmt, depth, level + 1)) {
          return false;
        }
      }
      return EndsCaseStatementAt(walker, e->Stmt, depth, level + 1);
    }
    case NodeType::StmtFor:
      return EndsCaseStatementAt(walker, ast::Cast<ast::StmtFor>(last)->Stmt, depth + 1, level + 1);
    case NodeType::StmtForeach:
      return EndsCaseStatementAt(walker, ast::Cast<ast::StmtForeach>(last)->Stmt, depth + 1,
                                 level + 1);
    case NodeType::StmtWhile:
      return EndsCaseStatementAt(walker, ast::Cast<ast::StmtWhile>(last)->Stmt, depth + 1,
                                 level + 1);
    case NodeType::StmtDo:
      return EndsCaseStatementAt(walker, ast::Cast<ast::StmtDo>(last)->Stmt, depth + 1, level + 1);
    default:
      // A nested switch or a try is not followed and answers false.
      return false;
  }
}

void ForEachReturnAt(const ast::Node* s, ast::FunctionRef<void(const ast::Node*)> callback,
                     int level) {
  if (s == nullptr || level > kMaxRuleDepth) return;
  auto list = [&](const ast::NodeList& l) {
    for (const ast::Node* c : l) ForEachReturnAt(c, callback, level + 1);
  };
  switch (s->node_type) {
    case NodeType::StmtReturn:
      callback(s);
      return;
    case NodeType::StmtStmtList:
      list(ast::Cast<ast::StmtStmtList>(s)->Statements);
      return;
    case NodeType::StmtIf: {
      const auto* i = ast::Cast<ast::StmtIf>(s);
      ForEachReturnAt(i->Stmt, callback, level + 1);
      list(i->ElseIfs);
      ForEachReturnAt(i->Else, callback, level + 1);
      return;
    }
    case NodeType::StmtElseIf:
      ForEachReturnAt(ast::Cast<ast::StmtElseIf>(s)->Stmt, callback, level + 1);
      return;
    case NodeType::StmtElse:
      ForEachReturnAt(ast::Cast<ast::StmtElse>(s)->Stmt, callback, level + 1);
      return;
    case NodeType::StmtFor:
      ForEachReturnAt(ast::Cast<ast::StmtFor>(s)->Stmt, callback, level + 1);
      return;
    case NodeType::StmtForeach:
      ForEachReturnAt(ast::Cast<ast::StmtForeach>(s)->Stmt, callback, level + 1);
      return;
    case NodeType::StmtWhile:
      ForEachReturnAt(ast::Cast<ast::StmtWhile>(s)->Stmt, callback, level + 1);
      return;
    case NodeType::StmtDo:
      ForEachReturnAt(ast::Cast<ast::StmtDo>(s)->Stmt, callback, level + 1);
      return;
    case NodeType::StmtSwitch:
      list(ast::Cast<ast::StmtSwitch>(s)->Cases);
      return;
    case NodeType::StmtCase:
      list(ast::Cast<ast::StmtCase>(s)->Statements);
      return;
    case NodeType::StmtDefault:
      list(ast::Cast<ast::StmtDefault>(s)->Statements);
      return;
    case NodeType::StmtTry: {
      const auto* t = ast::Cast<ast::StmtTry>(s);
      // Body, catches and finally go in this order, which keeps the callbacks in source order.
      list(t->Statements);
      list(t->Catches);
      ForEachReturnAt(t->Finally, callback, level + 1);
      return;
    }
    case NodeType::StmtCatch:
      list(ast::Cast<ast::StmtCatch>(s)->Statements);
      return;
    case NodeType::StmtFinally:
      list(ast::Cast<ast::StmtFinally>(s)->Statements);
      return;
    default:
      // Expressions and nested function or class declarations end here, so a return that belongs
      // to a closure or an inner function is not handed to the callback.
      return;
  }
}

bool ContainsYieldAt(const ast::Node* node, int level) {
  if (node == nullptr) return false;
  switch (node->node_type) {
    case NodeType::ExprYield:
    case NodeType::ExprYieldFrom:
      return true;
    // A yield in these makes the inner function the generator, not the enclosing one. The node
    // passed in is tested as well, so a function or closure itself answers false: pass its body's
    // statements to ask about it.
    case NodeType::ExprClosure:
    case NodeType::ExprArrowFunction:
    case NodeType::StmtClassMethod:
    case NodeType::StmtFunction:
      return false;
    default:
      break;
  }
  // Deeper than any real code: taken for a generator, so nothing is said.
  if (level > kMaxRuleDepth) return true;
  bool found = false;
  ast::ForEachChildInline(node, [&](ast::Node* child) {
    if (!found) found = ContainsYieldAt(child, level + 1);
  });
  return found;
}

}  // namespace

bool ReturnsNeverType(const symbols::Symbol* symbol) {
  return symbol != nullptr && IsNeverWord(symbol->return_type);
}

bool InferredNeverAt(InspectionWalker* walker, const ast::Node* expr) {
  if (walker == nullptr || expr == nullptr || walker->typeGraph == nullptr) return false;
  const Position* p = PositionOf(expr);
  if (p == nullptr) return false;
  // One pass over the file's types answers for every later call, so that
  // the search for the narrowest span runs only in files that infer never.
  if (walker->typesHoldNever < 0) {
    // typesHoldNever is negative before the pass, then 0 or 1. It stays with the walker, so a
    // walker must not be given another type graph after the first question.
    walker->typesHoldNever = 0;
    for (const TypedSpan& s : walker->typeGraph->Spans()) {
      if (MayBeNever(s.type)) {
        walker->typesHoldNever = 1;
        break;
      }
    }
  }
  if (walker->typesHoldNever == 0) return false;
  const TypedSpan* span = NarrowestSpanAt(walker->typeGraph->Spans(), p->EndPos);
  if (span == nullptr || span->type.IsAbsent()) return false;
  return EqualsFold(span->type.TypeString(), texts::kNeverTypeWord);
}

bool IsExitExpression(const ast::Node* expr) {
  // Each round peels one pair of brackets: ((exit)) takes two and answers on the third. The bound
  // ends the loop with false on extreme nesting.
  for (int i = 0; expr != nullptr && i < kMaxRuleDepth; ++i) {
    switch (expr->node_type) {
      case NodeType::ExprExit:
        return true;
      case NodeType::ExprBrackets:
        expr = ast::Cast<ast::ExprBrackets>(expr)->Expr;
        continue;
      case NodeType::ExprFunctionCall:
        return IsExitName(ast::Cast<ast::ExprFunctionCall>(expr)->Function);
      default:
        return false;
    }
  }
  return false;
}

bool FunctionCallNeverReturns(InspectionWalker* walker, const ast::Node* call) {
  const auto* c = ast::As<ast::ExprFunctionCall>(call);
  if (walker == nullptr || c == nullptr) return false;
  const std::string_view written = NameTextView(c->Function, walker->names.get());
  if (written.empty()) return false;
  const std::string_view resolved = walker->ResolveClassNameNode(c->Function);
  const symbols::SymbolPtr first = FirstFunctionCandidate(walker->workspace, resolved, written);
  return first != nullptr && ReturnsNeverType(first.get());
}

bool StaticCallNeverReturns(InspectionWalker* walker, const ast::Node* call) {
  const auto* c = ast::As<ast::ExprStaticCall>(call);
  if (walker == nullptr || c == nullptr) return false;
  // A class or method given by an expression is not followed: false.
  std::string_view cls = walker->ResolveClassNameNode(c->Class);
  // self and static name the class the walk is in; parent its parent.
  std::string_view written = NameTextView(c->Class, walker->names.get());
  if (written.starts_with('\\')) written.remove_prefix(1);
  // These keywords override whatever the resolver made of them. For static, a subclass may supply
  // the method, but PHP lets a never method be overridden only by one that also returns never, so
  // this class's declaration is enough for a true answer.
  if (EqualsFold(written, "self") || EqualsFold(written, "static")) {
    cls = walker->className;
  } else if (EqualsFold(written, "parent")) {
    const symbols::SymbolPtr self = LookupClassLike(walker->workspace, walker->className);
    // Keep puts the name into the walker's storage, as cls is read after self is released. An
    // unknown class or one without a parent leaves cls empty, which gives false below.
    cls = self != nullptr && !self->extends().empty() ? walker->names->Keep(self->extends().front())
                                                      : std::string_view();
  }
  const std::string_view method = VariableNameView(c->Call);
  if (cls.empty() || method.empty()) return false;
  return ReturnsNeverType(walker->FindOwnMember(cls, method).get());
}

bool MethodCallNeverReturns(InspectionWalker* walker, const ast::Node* call) {
  const auto* c = ast::As<ast::ExprMethodCall>(call);
  if (walker == nullptr || c == nullptr) return false;
  const std::string_view method = VariableNameView(c->Method);
  if (method.empty()) return false;
  if (const auto* v = ast::As<ast::ExprVariable>(c->Var)) {
    const auto* id = ast::As<ast::Identifier>(v->Name);
    if (id != nullptr && id->Value == texts::kThisVariable && !walker->className.empty()) {
      return ReturnsNeverType(walker->FindOwnMember(walker->className, method).get());
    }
  }
  if (walker->typeGraph == nullptr || c->Var == nullptr) return false;
  types::Type t = walker->typeGraph->TypeOfNode(c->Var);
  if (t.IsAbsent()) {
    // A variable without a type of its own: its type where it is read.
    const auto* v = ast::As<ast::ExprVariable>(c->Var);
    const Position* p = PositionOf(c->Var);
    if (v != nullptr && ast::As<ast::Identifier>(v->Name) != nullptr && p != nullptr) {
      const std::string_view name = VariableNameView(c->Var);
      // The end position picks the type that holds at this read, since a variable can have
      // different types along the file.
      if (!name.empty()) t = walker->typeGraph->VarTypeAt(name, p->EndPos);
    }
  }
  if (t.IsAbsent()) return false;
  ClassNameList classes;
  // The empty list must be caught: the loop below would run no rounds and answer true.
  if (CollectClassNames(t, &classes.list) || classes.list.empty()) return false;
  for (const std::string& cls : classes.list) {
    std::string_view owner = cls;
    if (owner.starts_with('\\')) owner.remove_prefix(1);
    // All classes must agree. For a receiver of type A|B with never declared only on A::fail, B
    // gives false and the call counts as returning.
    if (!ReturnsNeverType(walker->FindOwnMember(owner, method).get())) return false;
  }
  return true;
}

namespace {

using NeverAnswers = containers::HashMap<const ast::Node*, bool>;

Lease<NeverAnswers> TakeNeverAnswers() {
  // The pool is never destroyed, so a lease that ends late in the program's shutdown still has a
  // pool to go back to.
  static auto* pool =
      new base::Pool<NeverAnswers>([] { return std::make_unique<NeverAnswers>(64); },
                                   [](NeverAnswers& m) {
                                     // A map with a large table is refused. Others must come back
                                     // empty: the keys are node addresses, and a later tree can
                                     // have another node at the same address.
                                     if (m.TableLength() > 4096) return false;
                                     m.Reset();
                                     return true;
                                   },
                                   kNoIdleLimit, kPoolThreadFront);
  return pool->Take();
}

bool ExpressionNeverReturnsUncached(InspectionWalker* walker, const ast::Node* expr) {
  for (int i = 0; expr != nullptr && i < kMaxRuleDepth; ++i) {
    switch (expr->node_type) {
      case NodeType::ExprMethodCall:
        return MethodCallNeverReturns(walker, expr) || InferredNeverAt(walker, expr);
      case NodeType::ExprStaticCall:
        return StaticCallNeverReturns(walker, expr) || InferredNeverAt(walker, expr);
      case NodeType::ExprFunctionCall:
        return IsExitName(ast::Cast<ast::ExprFunctionCall>(expr)->Function) ||
               FunctionCallNeverReturns(walker, expr) || InferredNeverAt(walker, expr);
      case NodeType::ExprExit:
        return true;
      case NodeType::ExprBrackets:
        expr = ast::Cast<ast::ExprBrackets>(expr)->Expr;
        continue;
      default:
        return false;
    }
  }
  return false;
}

}  // namespace

bool ExpressionNeverReturns(InspectionWalker* walker, const ast::Node* expr) {
  // The walk, the return checks and the flow build ask about the same
  // statements: each call is looked up once per run.
  if (walker == nullptr || expr == nullptr) return ExpressionNeverReturnsUncached(walker, expr);
  if (!walker->neverAnswers) walker->neverAnswers = TakeNeverAnswers();
  if (const bool* known = walker->neverAnswers->Get(expr)) return *known;
  // False is stored too. The answer for self, parent or $this depends on the class the walk is in,
  // so the first question about an expression should come while the walk is in its class.
  const bool answer = ExpressionNeverReturnsUncached(walker, expr);
  walker->neverAnswers->Set(expr, answer, true);
  return answer;
}

bool ExpressionEndsCase(InspectionWalker* walker, const ast::Node* expr) {
  for (int i = 0; expr != nullptr && i < kMaxRuleDepth; ++i) {
    // Asked again for each layer of brackets, since the inferred type may lie on the bracketed
    // expression or on the one inside. An instance method call ends a case only through this line.
    if (IsExitExpression(expr) || InferredNeverAt(walker, expr)) return true;
    switch (expr->node_type) {
      case NodeType::ExprFunctionCall:
        return FunctionCallNeverReturns(walker, expr);
      case NodeType::ExprStaticCall:
        return StaticCallNeverReturns(walker, expr);
      case NodeType::ExprBrackets:
        expr = ast::Cast<ast::ExprBrackets>(expr)->Expr;
        continue;
      default:
        return false;
    }
  }
  return false;
}

bool EndsCaseBody(InspectionWalker* walker, const ast::NodeList& statements, int64_t depth) {
  return EndsCaseBodyAt(walker, statements, depth, 0);
}

bool EndsCaseStatement(InspectionWalker* walker, const ast::Node* statement, int64_t depth) {
  return EndsCaseStatementAt(walker, statement, depth, 0);
}

int64_t LiteralBreakLevel(const ast::Node* expr) {
  const auto* lit = ast::As<ast::ScalarLnumber>(expr);
  if (lit == nullptr) return 1;
  const std::string_view t = lit->Value;
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  // The digits must fill the whole text and give a positive value that fits: "2" gives 2, while
  // "0", "0x2" and a number too large for int64_t give 1.
  if (ec != std::errc() || end != t.data() + t.size() || n <= 0) return 1;
  return n;
}

bool EndsPath(InspectionWalker* walker, const ast::Node* statement) {
  if (statement == nullptr) return false;
  switch (statement->node_type) {
    case NodeType::StmtReturn:
    case NodeType::StmtThrow:
    case NodeType::StmtGoto:
      return true;
    case NodeType::StmtWhile:
    case NodeType::StmtDo:
    case NodeType::StmtFor:
      return infer::IsInfiniteLoop(statement);
    case NodeType::StmtExpression:
      return ExpressionNeverReturns(walker, ast::Cast<ast::StmtExpression>(statement)->Expr);
    default:
      // An if, a switch or a try answers false here even if all its branches end; break and
      // continue do too.
      return false;
  }
}

bool AnyStatementAlwaysExits(InspectionWalker* walker, const ast::NodeList& statements) {
  // The rule lends infer's check the walker's stored answers for calls. It holds only the pointer,
  // so it must not outlive the walker.
  const infer::TerminatorPredicate rule = [walker](const ast::Node* e) {
    return ExpressionNeverReturns(walker, e);
  };
  for (const ast::Node* s : statements) {
    // One such statement suffices wherever it stands, so code after it does not change the answer.
    if (s != nullptr && infer::AlwaysReturnsValue(s, rule)) return true;
  }
  return false;
}

void ForEachReturnStatement(const ast::Node* statement,
                            ast::FunctionRef<void(const ast::Node*)> callback) {
  ForEachReturnAt(statement, callback, 0);
}

bool ContainsYield(const ast::Node* node) { return ContainsYieldAt(node, 0); }

}  // namespace phpq::inspect
