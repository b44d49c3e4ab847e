// The statement rules: boolean if/else returns, redundant else, inline and
// trailing returns.
#include <string>

#include "base/text.h"
#include "infer/codestyle/style_run.h"
#include "infer/codestyle/style_source.h"
#include "infer/codestyle/style_texts.h"

namespace phpq::infer::codestyle {

namespace {

// The expression of `return expr;`, or of a block holding only that.
const ast::Node* SoleReturnedExpr(const ast::Node* stmt) {
  // A block must hold exactly one statement. A bare `return;` has no expression and gives null,
  // just like a statement of another kind.
  if (const auto* list = ast::As<ast::StmtStmtList>(stmt)) {
    if (list->Statements.size() != 1) return nullptr;
    stmt = list->Statements[0];
  }
  const auto* ret = ast::As<ast::StmtReturn>(stmt);
  return ret != nullptr ? ret->Expr : nullptr;
}

// Looks at the last statement only, so a branch whose nested ifs all return does not count. A bare
// `return;` does.
bool EndsInReturn(const ast::Node* stmt) {
  if (ast::As<ast::StmtReturn>(stmt) != nullptr) return true;
  const auto* list = ast::As<ast::StmtStmtList>(stmt);
  return list != nullptr && !list->Statements.empty() &&
         ast::As<ast::StmtReturn>(list->Statements.back()) != nullptr;
}

bool IsDeclaration(const ast::Node* n) {
  return ast::As<ast::StmtFunction>(n) || ast::As<ast::StmtClass>(n) ||
         ast::As<ast::StmtInterface>(n) || ast::As<ast::StmtTrait>(n) || ast::As<ast::StmtEnum>(n);
}

// Whether a function or class is declared anywhere in the subtree: moved
// out of the else, it would be declared unconditionally.
bool DeclaresSomething(const ast::Node* body) {
  bool found = false;
  // The walk covers the whole subtree and stops at the first declaration, since one is enough to
  // keep the else.
  ast::Walk(body, [&](ast::WalkPath path) {
    if (IsDeclaration(path.back().node)) {
      found = true;
      return ast::WalkControl::kStop;
    }
    return ast::WalkControl::kContinue;
  });
  return found;
}

// Rewrites `if (c) { return 1; } else { f(); }` so that `f();` follows the if. The edit replaces
// the whole if statement with its text up to the else, followed by the re-indented else body.
void RedundantElse(StyleRun& run, const ast::StmtIf* n, const ast::StmtElse* otherwise) {
  // Standing as the body of a loop or another if without braces, the moved
  // statements would leave that body.
  if (!run.InList() || DeclaresSomething(otherwise->Stmt)) return;
  if (!run.fix) return run.Report(n, kCF011);
  const ast::Position* else_pos = otherwise->GetPosition();
  const ast::Position* if_pos = n->GetPosition();
  if (else_pos == nullptr || if_pos == nullptr) return;
  // Trimming the end drops the whitespace that stood between the first branch and the `else`
  // keyword.
  const std::string_view prefix =
      base::TrimRightBytes(Slice(run.source, if_pos->StartPos, else_pos->StartPos), kTrimSet);
  // Finds the start of the line holding `else`. For `} else {` that line begins with the
  // indentation of the closing brace, which is the level the moved statements should get.
  int64_t line_start = std::min<int64_t>(else_pos->StartPos, run.source.size());
  while (line_start > 0 && run.source[line_start - 1] != '\n' &&
         run.source[line_start - 1] != '\r') {
    --line_start;
  }
  int64_t indent_end = line_start;
  while (indent_end < static_cast<int64_t>(run.source.size()) &&
         (run.source[indent_end] == ' ' || run.source[indent_end] == '\t')) {
    ++indent_end;
  }
  const std::string_view indent = Slice(run.source, line_start, indent_end);
  std::string_view body;
  if (const auto* list = ast::As<ast::StmtStmtList>(otherwise->Stmt)) {
    // A statement list without braces leaves `body` empty, and then no edit is made.
    if (list->OpenBraceToken != nullptr && list->CloseBraceToken != nullptr) {
      body =
          Slice(run.source, list->OpenBraceToken->Pos.EndPos, list->CloseBraceToken->Pos.StartPos);
    }
  } else {
    body = run.Source(otherwise->Stmt);
  }
  if (body.empty()) return;
  std::string moved = Reindent(body, indent);
  // A body written on the same line as its brace does not start with a line break, so one is added
  // to keep it off the line where the first branch ends.
  if (!moved.empty() && moved.front() != '\n' && moved.front() != '\r') moved.insert(0, "\n");
  run.Edit(n, std::string(prefix) + moved);
}

}  // namespace

void IfRules(StyleRun& run, const ast::StmtIf* n) {
  const auto* otherwise = ast::As<ast::StmtElse>(n->Else);
  // With an elseif in between, the else also depends on conditions other than the first, so
  // neither rule applies.
  if (otherwise == nullptr || !n->ElseIfs.empty()) return;
  // CF012b: if (c) return true; else return false;  →  return (bool) (c);
  if (run.Wants(kCF012b, n)) {
    const ast::Node* a = SoleReturnedExpr(n->Stmt);
    const ast::Node* b = SoleReturnedExpr(otherwise->Stmt);
    const bool to_bool = IsTrueConst(a) && IsFalseConst(b);
    const bool to_not = IsFalseConst(a) && IsTrueConst(b);
    if (to_bool || to_not) {
      if (!run.fix) {
        // The scan goes on after this report, so one if can get both findings. In a fix, Wants
        // accepts just the requested code.
        run.Report(n, kCF012b);
      } else {
        const std::string cond(run.Source(n->Cond));
        run.Edit(n, (to_bool ? "return (bool) (" : "return !(") + cond + std::string(kReturnClose));
        return;
      }
    }
  }
  // The else is redundant only when the first branch cannot run on into the statements after the
  // if.
  if (run.Wants(kCF011, n) && EndsInReturn(n->Stmt)) RedundantElse(run, n, otherwise);
}

namespace {

// These nodes have their own variable scope, which is why the search for the enclosing function
// ends at them.
bool IsFunction(const ast::Node* n) {
  return ast::As<ast::StmtFunction>(n) || ast::As<ast::StmtClassMethod>(n) ||
         ast::As<ast::ExprClosure>(n) || ast::As<ast::ExprArrowFunction>(n);
}

// Targets such as `$this->x` or `$a[0]` have no plain name and are ignored, since the
// inline-return rule handles plain variables alone.
void Pin(std::unordered_set<std::string_view>& names, const ast::Node* var) {
  const std::string_view name = PlainVariableName(var);
  if (!name.empty()) names.insert(name);
}

// The variables of a function that a reference, `static` or `global` ties
// to storage beyond the return: assigning them is not only a way to return.
const std::unordered_set<std::string_view>& PinnedVariables(StyleRun& run,
                                                            const ast::Node* function) {
  // The set is built once per function and kept in the run. The returned reference survives later
  // insertions, because unordered_map does not move its elements.
  auto [it, fresh] = run.pinned.try_emplace(function);
  if (!fresh) return it->second;
  auto& names = it->second;
  // Nested functions are walked as well, so a name pinned inside an inner closure also counts for
  // the outer function. That can only suppress findings, not add them.
  ast::Walk(function, [&](ast::WalkPath path) {
    const ast::Node* n = path.back().node;
    if (const auto* p = ast::As<ast::Parameter>(n)) {
      if (p->AmpersandToken != nullptr) Pin(names, p->Var);
    } else if (const auto* s = ast::As<ast::StmtStaticVar>(n)) {
      Pin(names, s->Var);
    } else if (const auto* g = ast::As<ast::StmtGlobal>(n)) {
      for (const ast::Node* v : g->Vars) Pin(names, v);
    } else if (const auto* r = ast::As<ast::ExprAssignReference>(n)) {
      // After `$a = &$b` both names share one storage, so both sides are pinned.
      Pin(names, r->Var);
      Pin(names, r->Expr);
    } else if (const auto* u = ast::As<ast::ExprClosureUse>(n)) {
      if (u->AmpersandToken != nullptr) Pin(names, u->Var);
    } else if (const auto* item = ast::As<ast::ExprArrayItem>(n)) {
      if (item->AmpersandToken != nullptr) Pin(names, item->Val);
    } else if (const auto* f = ast::As<ast::StmtForeach>(n)) {
      if (f->AmpersandToken != nullptr) Pin(names, f->Var);
    } else if (const auto* a = ast::As<ast::Argument>(n)) {
      if (a->AmpersandToken != nullptr) Pin(names, a->Expr);
    }
    return ast::WalkControl::kContinue;
  });
  return names;
}

// The function the statements belong to, or null at file level, where the
// variable stays visible to an including file after the return. Also null
// inside a try with a finally block, which may still read the variable.
const ast::Node* EnclosingFunction(const StyleRun& run, const ast::Node* owner) {
  // Searches from the innermost node outwards and stops at the first function, so a try that
  // surrounds the function itself has no effect.
  for (size_t i = run.path.size(); i-- > 0;) {
    const ast::Node* n = run.path[i].node;
    if (n != owner) {
      if (const auto* t = ast::As<ast::StmtTry>(n)) {
        if (t->Finally != nullptr) return nullptr;
      }
    }
    if (IsFunction(n)) return n;
  }
  return nullptr;
}

// Turns `$x = f(); return $x;` into `return f();`, provided that the two statements are neighbours
// in the same list.
void InlineReturn(StyleRun& run, const ast::Node* owner, const ast::NodeList& stmts) {
  if (stmts.size() < 2) return;
  const ast::Node* function = nullptr;
  bool looked = false;
  for (uint32_t i = 0; i + 1 < stmts.size(); ++i) {
    const auto* expr = ast::As<ast::StmtExpression>(stmts[i]);
    const auto* assign = expr != nullptr ? ast::As<ast::ExprAssign>(expr->Expr) : nullptr;
    const auto* ret = ast::As<ast::StmtReturn>(stmts[i + 1]);
    if (assign == nullptr || ret == nullptr || ast::As<ast::ExprVariable>(assign->Var) == nullptr ||
        !SameVariable(ret->Expr, assign->Var)) {
      continue;
    }
    if (!run.Wants(kInlineReturn, expr)) continue;
    // The lookup waits for the first matching pair and then serves the whole list. `looked` is a
    // separate flag because null is a valid answer.
    if (!looked) {
      function = EnclosingFunction(run, owner);
      looked = true;
    }
    // The answer is the same for every pair in this list, so there is no point in going on.
    if (function == nullptr) return;
    if (PinnedVariables(run, function).contains(PlainVariableName(assign->Var))) continue;
    if (!run.fix) {
      run.Report(expr, kInlineReturn);
      continue;
    }
    const ast::Position* a = expr->GetPosition();
    const ast::Position* b = ret->GetPosition();
    if (a == nullptr || b == nullptr) return;
    // The range runs from the start of the assignment to the end of the return, so one edit
    // replaces both statements.
    base::Position range{a->StartLine, b->EndLine, a->StartPos, b->EndPos};
    run.Edit(range, "return " + std::string(run.Source(assign->Expr)) + ";");
    return;
  }
}

void TrailingReturn(StyleRun& run, const ast::NodeList& stmts) {
  // A body that consists of nothing but `return;` is left as it is.
  if (stmts.size() < 2) return;
  const auto* ret = ast::As<ast::StmtReturn>(stmts.back());
  if (ret == nullptr || ret->Expr != nullptr || !run.Wants(kTrailingReturn, ret)) return;
  if (!run.fix) return run.Report(ret, kTrailingReturn);
  // An empty text deletes the return statement's own range; the whitespace around it stays.
  run.Edit(ret, "");
}

}  // namespace

void ReturnRules(StyleRun& run, const ast::Node* owner, const ast::NodeList& statements,
                 bool trailing, bool inline_return) {
  if (trailing) TrailingReturn(run, statements);
  // A fix holds one edit, so once the trailing return has produced it, the inline rule must not
  // run and replace it. A scan runs both.
  if (inline_return && !(run.fix && run.edit)) InlineReturn(run, owner, statements);
}

}  // namespace phpq::infer::codestyle
