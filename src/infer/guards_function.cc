#include "infer/guards_function.h"

#include <array>
#include <vector>

#include "ast/child_slots.h"
#include "ast/walk.h"
#include "base/depth_guard.h"
#include "base/pool.h"
#include "infer/guards_common.h"
#include "infer/names.h"
#include "types/intern.h"

namespace phpq::infer {
namespace {

using guards::OwnedStringSet;
using Names = std::vector<std::string_view>;

constexpr std::string_view kClassKeyword = "class";
constexpr size_t kMaxPooledNames = 65536;

base::Pool<Names>& NameLists() {
  static auto* pool = new base::Pool<Names>([] { return std::make_unique<Names>(); },
                                            [](Names& names) {
                                              if (names.capacity() > kMaxPooledNames) return false;
                                              names.clear();
                                              return true;
                                            });
  return *pool;
}

// The name an existence check's argument names: a string literal cut after
// its last backslash, or the class part of X::class; lower-cased.
std::string_view GuardArgumentName(const ast::Node* expr) {
  if (const auto* literal = ast::As<ast::ScalarString>(expr)) {
    std::string_view rest = guards::LiteralContent(literal);
    if (rest.empty()) return {};
    const size_t slash = rest.rfind('\\');
    if (slash != std::string_view::npos) rest.remove_prefix(slash + 1);
    return rest.empty() ? std::string_view{} : types::InternLower(rest, true);
  }
  if (const auto* fetch = ast::As<ast::ExprClassConstFetch>(expr)) {
    const auto* konst = ast::As<ast::Identifier>(fetch->Const);
    if (konst == nullptr || !NameEqualsWord(konst, kClassKeyword)) return {};
    return ShortLowerName(fetch->Class);
  }
  return {};
}

// The checked name when expr is a call of one of the existence checks.
std::string_view ExistenceCheckTarget(const ast::Node* expr) {
  const auto* call = ast::As<ast::ExprFunctionCall>(expr);
  if (call == nullptr || call->Arguments.empty()) return {};
  const std::string_view callee = guards::LowerCalleeText(call);
  bool known = false;
  for (std::string_view f : kExistenceCheckFunctions) known = known || callee == f;
  if (!known) return {};
  const auto* arg = ast::As<ast::Argument>(call->Arguments[0]);
  return arg != nullptr ? GuardArgumentName(arg->Expr) : std::string_view{};
}

// The names of the checks joined by && or `and`, left to right; negated
// checks and those under ||, or, xor are left out.
void CollectConjunctionGuards(const ast::Node* cond, Names* names) {
  // An explicit stack: long && chains are one node deeper per operand. It
  // stays with the thread (no call below comes back here), so a warm walk
  // allocates nothing.
  thread_local std::vector<const ast::Node*> stack;
  stack.clear();
  stack.push_back(cond);
  while (!stack.empty()) {
    const ast::Node* n = guards::StripParens(stack.back());
    stack.pop_back();
    if (const auto* a = ast::As<ast::ExprBinaryBooleanAnd>(n)) {
      stack.push_back(a->Right);
      stack.push_back(a->Left);
      continue;
    }
    if (const auto* a = ast::As<ast::ExprBinaryLogicalAnd>(n)) {
      stack.push_back(a->Right);
      stack.push_back(a->Left);
      continue;
    }
    const std::string_view name = ExistenceCheckTarget(n);
    if (!name.empty()) names->push_back(name);
  }
}

class FunctionGuardWalk {
 public:
  FunctionGuardWalk(GuardedNodes* result, const guards::WordSpans* checks)
      : result_(result), checks_(checks) {}

  // Every scope owner at any depth gets a walk of its own, when its text
  // names an existence check; a subtree whose text names none holds no
  // such scope and is not entered.
  void CollectScopes(const ast::Node* node) {
    if (!checks_->AnyWithin(node)) return;
    const base::DepthGuard guard(depth_, guards::kMaxWalkDepth);
    if (guard.TooDeep()) return;
    if (const ast::NodeList* stmts = guards::ScopeStatements(node)) {
      OwnedStringSet set = guards::TakeOwnedStringSet();
      for (const ast::Node* s : *stmts) WalkStatement(s, set.get());
    }
    ast::ForEachChildInline(node, [&](ast::Node* child) { CollectScopes(child); });
  }

 private:
  void WalkWithCopy(const ast::Node* stmt, const containers::StringSet& set) {
    OwnedStringSet copy = guards::CopyOwnedStringSet(set);
    WalkStatement(stmt, copy.get());
  }
  void WalkList(const ast::NodeList& stmts, containers::StringSet* set) {
    for (const ast::Node* s : stmts) WalkStatement(s, set);
  }

  void WalkStatement(const ast::Node* stmt, containers::StringSet* set) {
    if (stmt == nullptr || guards::IsFunctionLike(stmt)) return;
    const base::DepthGuard guard(depth_, guards::kMaxWalkDepth);
    if (guard.TooDeep()) return;
    switch (stmt->node_type) {
      case ast::NodeType::StmtTry: {
        const auto* s = ast::Cast<ast::StmtTry>(stmt);
        {
          OwnedStringSet copy = guards::CopyOwnedStringSet(*set);
          WalkList(s->Statements, copy.get());
        }
        for (const ast::Node* c : s->Catches) {
          if (const auto* katch = ast::As<ast::StmtCatch>(c)) WalkList(katch->Statements, set);
        }
        if (const auto* fin = ast::As<ast::StmtFinally>(s->Finally)) WalkList(fin->Statements, set);
        return;
      }
      case ast::NodeType::StmtSwitch: {
        const auto* s = ast::Cast<ast::StmtSwitch>(stmt);
        MarkCalls(s->Cond, *set);
        // default: bodies are walked like case bodies, so a call there is
        // guarded the same way.
        for (const ast::Node* c : s->Cases) {
          if (const auto* k = ast::As<ast::StmtCase>(c)) WalkList(k->Statements, set);
          if (const auto* d = ast::As<ast::StmtDefault>(c)) WalkList(d->Statements, set);
        }
        return;
      }
      case ast::NodeType::StmtForeach: {
        const auto* s = ast::Cast<ast::StmtForeach>(stmt);
        MarkCalls(s->Expr, *set);
        WalkWithCopy(s->Stmt, *set);
        return;
      }
      case ast::NodeType::StmtWhile: {
        const auto* s = ast::Cast<ast::StmtWhile>(stmt);
        MarkCalls(s->Cond, *set);
        WalkWithCopy(s->Stmt, *set);
        return;
      }
      case ast::NodeType::StmtFor: {
        const auto* s = ast::Cast<ast::StmtFor>(stmt);
        for (const ast::Node* e : s->Init) MarkCalls(e, *set);
        for (const ast::Node* e : s->Cond) MarkCalls(e, *set);
        for (const ast::Node* e : s->Loop) MarkCalls(e, *set);
        WalkWithCopy(s->Stmt, *set);
        return;
      }
      case ast::NodeType::StmtDo: {
        const auto* s = ast::Cast<ast::StmtDo>(stmt);
        WalkWithCopy(s->Stmt, *set);
        MarkCalls(s->Cond, *set);
        return;
      }
      case ast::NodeType::StmtIf:
        ApplyIf(ast::Cast<ast::StmtIf>(stmt), set);
        return;
      case ast::NodeType::StmtStmtList:
        WalkList(ast::Cast<ast::StmtStmtList>(stmt)->Statements, set);
        return;
      case ast::NodeType::StmtNamespace:
        // A braced namespace holds the file's statements: walk them as a
        // block rather than as one expression.
        WalkList(ast::Cast<ast::StmtNamespace>(stmt)->Statements, set);
        return;
      default:
        MarkCalls(stmt, *set);
        return;
    }
  }

  void WalkBody(const ast::Node* body, containers::StringSet* set) {
    guards::ForEachBodyStatement(body, [&](const ast::Node* s) { WalkStatement(s, set); });
  }

  void ApplyIf(const ast::StmtIf* s, containers::StringSet* set) {
    const FunctionGuard guard = RecognizeFunctionGuard(s->Cond);
    if (guard.found && guard.negated && guards::BodyAlwaysExits(s->Stmt)) {
      set->Set(guard.name, {}, true);
    } else if (guard.found && !guard.negated) {
      OwnedStringSet copy = guards::CopyOwnedStringSet(*set);
      copy->Set(guard.name, {}, true);
      WalkBody(s->Stmt, copy.get());
    } else {
      auto names = NameLists().Take();
      CollectConjunctionGuards(s->Cond, names.get());
      OwnedStringSet copy = guards::CopyOwnedStringSet(*set);
      for (std::string_view n : *names) copy->Set(n, {}, true);
      WalkBody(s->Stmt, copy.get());
    }
    WalkElseBranches(s, *set);
  }

  // Every branch walks a copy: an early exit inside one branch holds on
  // that path only, never in its siblings or after the if. Else-if
  // conditions are neither guards nor searched for calls.
  void WalkElseBranches(const ast::StmtIf* s, const containers::StringSet& set) {
    for (const ast::Node* e : s->ElseIfs) {
      if (const auto* elseif = ast::As<ast::StmtElseIf>(e)) WalkBodyWithCopy(elseif->Stmt, set);
    }
    if (const auto* els = ast::As<ast::StmtElse>(s->Else)) WalkBodyWithCopy(els->Stmt, set);
  }
  void WalkBodyWithCopy(const ast::Node* body, const containers::StringSet& set) {
    OwnedStringSet copy = guards::CopyOwnedStringSet(set);
    WalkBody(body, copy.get());
  }

  void MarkCalls(const ast::Node* expr, const containers::StringSet& set) {
    if (expr == nullptr || guards::IsFunctionLike(expr)) return;
    const base::DepthGuard guard(depth_, guards::kMaxWalkDepth);
    if (guard.TooDeep()) return;
    if (const auto* call = ast::As<ast::ExprFunctionCall>(expr)) {
      const std::string_view name = ShortLowerName(call->Function);
      if (!name.empty() && set.Contains(name)) result_->Add(expr);
    }
    ast::ForEachChildInline(expr, [&](ast::Node* child) { MarkCalls(child, set); });
  }

  GuardedNodes* result_;
  const guards::WordSpans* checks_;
  int depth_ = 0;  // levels of the walk's recursion
};

}  // namespace

FunctionGuard RecognizeFunctionGuard(const ast::Node* cond) {
  FunctionGuard guard;
  const ast::Node* n = guards::StripParens(cond);
  if (const auto* no = ast::As<ast::ExprBooleanNot>(n)) {
    n = guards::StripParens(no->Expr);
    guard.negated = true;
  }
  guard.name = ExistenceCheckTarget(n);
  guard.found = !guard.name.empty();
  if (!guard.found) guard.negated = false;
  return guard;
}

void CollectFunctionGuards(const ast::Node* root, GuardedNodes* result, std::string_view text) {
  if (root == nullptr || result == nullptr) return;
  thread_local std::vector<int32_t> starts;  // no walk starts another
  const guards::WordSpans checks(text, kExistenceCheckFunctions, &starts);
  if (checks.None()) return;
  FunctionGuardWalk(result, &checks).CollectScopes(root);
}

}  // namespace phpq::infer
