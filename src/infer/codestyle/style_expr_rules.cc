// The expression rules: array(), isset/null-check ternaries, boolean
// ternaries, is_null(), loose null comparisons, count() > 0 and ??=.
#include <string>

#include "base/text.h"
#include "infer/codestyle/style_run.h"
#include "infer/codestyle/style_source.h"
#include "infer/codestyle/style_texts.h"

namespace phpq::infer::codestyle {

namespace {

// The only Argument node of a call (other argument kinds are not counted),
// or null.
const ast::Argument* SoleArgument(const ast::ExprFunctionCall* call) {
  const ast::Argument* found = nullptr;
  for (const ast::Node* a : call->Arguments) {
    if (const auto* arg = ast::As<ast::Argument>(a)) {
      if (found != nullptr) return nullptr;
      found = arg;
    }
  }
  return found;
}

}  // namespace

void ArrayRule(StyleRun& run, const ast::ExprArray* n) {
  if (n->ArrayToken == nullptr || !run.Wants(kCF001, n)) return;
  if (!run.fix) return run.Report(n, kCF001);
  const lexer::Token* open = n->OpenBracketToken;
  const lexer::Token* close = n->CloseBracketToken;
  if (open == nullptr || close == nullptr) return;
  run.Edit(n, "[" + std::string(Slice(run.source, open->Pos.EndPos, close->Pos.StartPos)) + "]");
}

void TernaryRules(StyleRun& run, const ast::ExprTernary* n) {
  // CF002: isset($v) ? $v : d  →  $v ?? d
  if (run.Wants(kCF002, n) && run.VersionAllows(7, 0)) {
    const auto* isset = ast::As<ast::ExprIsset>(n->Cond);
    if (isset != nullptr && isset->Vars.size() == 1 && n->TrueExpr != nullptr &&
        SameVariable(isset->Vars[0], n->TrueExpr)) {
      if (!run.fix) {
        run.Report(n, kCF002);
      } else {
        run.Edit(n, std::string(run.Source(isset->Vars[0])) + std::string(kCoalesce) +
                        std::string(run.Source(n->FalseExpr)));
        return;
      }
    }
  }
  // CF006: $v === null ? d : $v  →  $v ?? d
  if (run.Wants(kCF006, n) && run.VersionAllows(7, 0)) {
    const auto* same = ast::As<ast::ExprBinaryIdentical>(n->Cond);
    if (same != nullptr && n->TrueExpr != nullptr && n->FalseExpr != nullptr) {
      const ast::Node* var = nullptr;
      if (IsNullConst(same->Right) && SameVariable(same->Left, n->FalseExpr)) {
        var = same->Left;
      } else if (IsNullConst(same->Left) && SameVariable(same->Right, n->FalseExpr)) {
        var = same->Right;
      }
      if (var != nullptr) {
        if (!run.fix) {
          run.Report(n, kCF006);
        } else {
          run.Edit(n, std::string(run.Source(var)) + std::string(kCoalesce) +
                          std::string(run.Source(n->TrueExpr)));
          return;
        }
      }
    }
  }
  // CF012: c ? true : false  →  (bool) (c); c ? false : true  →  !(c)
  if (run.Wants(kCF012, n) && n->TrueExpr != nullptr && n->FalseExpr != nullptr) {
    const bool to_bool = IsTrueConst(n->TrueExpr) && IsFalseConst(n->FalseExpr);
    const bool to_not = IsFalseConst(n->TrueExpr) && IsTrueConst(n->FalseExpr);
    if (to_bool || to_not) {
      if (!run.fix) return run.Report(n, kCF012);
      const std::string cond(run.Source(n->Cond));
      run.Edit(n, to_bool ? "(bool) (" + cond + ")" : "!(" + cond + ")");
    }
  }
}

namespace {

// Whether the call stands where no operator binds to it, so its
// replacement needs no parentheses.
bool StandsAlone(const StyleRun& run, const ast::Node* call) {
  const ast::Node* parent = run.Parent();
  const std::string_view field = run.FieldInParent();
  if (ast::As<ast::StmtExpression>(parent) != nullptr) return true;
  if (ast::As<ast::Argument>(parent) != nullptr) return true;
  if (ast::As<ast::ExprArrayItem>(parent) != nullptr) return true;
  if (ast::As<ast::ExprAssign>(parent) != nullptr && field == "Expr") return true;
  // Inside parentheses of its own: "(" just before it and ")" just after.
  const ast::Position* p = call->GetPosition();
  if (p == nullptr) return false;
  const std::string_view before =
      base::TrimRightBytes(run.source.substr(0, p->StartPos), " \t\r\n");
  const std::string_view after =
      base::TrimLeftBytes(Slice(run.source, p->EndPos, run.source.size()), " \t\r\n");
  return !before.empty() && before.back() == '(' && !after.empty() && after.front() == ')';
}

}  // namespace

void IsNullRule(StyleRun& run, const ast::ExprFunctionCall* n) {
  if (!NameEquals(n->Function, "is_null") || !run.Wants(kCF003, n)) return;
  const ast::Argument* arg = SoleArgument(n);
  // A spread argument has no one value to compare.
  if (arg == nullptr || arg->EllipsisToken != nullptr || arg->Expr == nullptr) return;
  if (!run.fix) return run.Report(n, kCF003);
  std::string text = std::string(run.Source(arg->Expr)) + std::string(kStrictNullSuffix);
  if (!StandsAlone(run, n)) text = "(" + text + ")";
  run.Edit(n, std::move(text));
}

void NullComparisonRule(StyleRun& run, const ast::Node* n, const ast::Node* left,
                        const ast::Node* right, const lexer::Token* op, bool equal) {
  if (!IsNullConst(left) && !IsNullConst(right)) return;
  if (!run.Wants(kCF004, n)) return;
  const std::string strict = equal ? "===" : "!==";
  if (!run.fix) {
    const std::string loose = op != nullptr ? std::string(op->Value) : (equal ? "==" : "!=");
    return run.Report(n, kCF004,
                      "Use " + strict + " instead of " + loose +
                          " to compare with null (risky: 0, '', false and [] are loosely "
                          "equal to null)",
                      true);
  }
  if (op == nullptr) return;
  run.Edit(op->Pos, strict, true);
}

void CountRule(StyleRun& run, const ast::Node* n, const ast::Node* call_node,
               const ast::Node* literal_node) {
  const auto* call = ast::As<ast::ExprFunctionCall>(call_node);
  const auto* literal = ast::As<ast::ScalarLnumber>(literal_node);
  if (call == nullptr || literal == nullptr || literal->Value != "0") return;
  if (!NameEquals(call->Function, kCountFunction) || !run.Wants(kCF005, n)) return;
  const ast::Argument* arg = SoleArgument(call);
  // empty() takes no spread argument.
  if (arg == nullptr || arg->EllipsisToken != nullptr || arg->Expr == nullptr) return;
  if (!run.fix) return run.Report(n, kCF005, std::string(RuleMessage(kCF005)), true);
  run.Edit(n, "!empty(" + std::string(run.Source(arg->Expr)) + ")", true);
}

void CoalesceAssignRule(StyleRun& run, const ast::ExprAssign* n) {
  const auto* coalesce = ast::As<ast::ExprBinaryCoalesce>(n->Expr);
  if (coalesce == nullptr || !SameVariable(n->Var, coalesce->Left)) return;
  if (!run.Wants(kCF007, n) || !run.VersionAllows(7, 4)) return;
  if (!run.fix) return run.Report(n, kCF007);
  run.Edit(n, std::string(run.Source(n->Var)) + std::string(kCoalesceAssign) +
                  std::string(run.Source(coalesce->Right)));
}

}  // namespace phpq::infer::codestyle
