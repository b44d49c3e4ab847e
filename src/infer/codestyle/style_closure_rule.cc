// CF032: a closure of one return statement as an arrow function.
#include <string>
#include <vector>

#include "infer/codestyle/style_run.h"
#include "infer/codestyle/style_source.h"
#include "infer/codestyle/style_texts.h"

namespace phpq::infer::codestyle {

namespace {

bool IsSuperGlobal(std::string_view name) {
  for (std::string_view g : {"$GLOBALS", "$_SERVER", "$_GET", "$_POST", "$_FILES", "$_COOKIE",
                             "$_SESSION", "$_REQUEST", "$_ENV", "$this"}) {
    if (name == g) return true;
  }
  return false;
}

// Whether the returned expression reads only variables the closure binds
// (parameters and `use` entries): an arrow function would capture any
// other name from the enclosing scope. Nested arrow functions bind their
// own parameters; nested closures only read their `use` entries here.
bool ReadsOnlyBound(const ast::ExprClosure* closure, const ast::Node* expr) {
  std::vector<std::string_view> bound;
  for (const ast::Node* p : closure->Parameters) {
    if (const auto* param = ast::As<ast::Parameter>(p))
      bound.push_back(PlainVariableName(param->Var));
  }
  for (const ast::Node* u : closure->Uses) {
    if (const auto* use = ast::As<ast::ExprClosureUse>(u))
      bound.push_back(PlainVariableName(use->Var));
  }
  std::vector<size_t> scopes;  // bound sizes at each nested arrow function
  auto is_bound = [&](std::string_view name) {
    if (name.empty()) return false;
    if (IsSuperGlobal(name)) return true;
    for (std::string_view b : bound) {
      if (b == name) return true;
    }
    return false;
  };
  bool only_bound = true;
  ast::Walk(
      expr,
      [&](ast::WalkPath path) {
        const ast::Node* n = path.back().node;
        if (const auto* arrow = ast::As<ast::ExprArrowFunction>(n)) {
          scopes.push_back(bound.size());
          for (const ast::Node* p : arrow->Parameters) {
            if (const auto* param = ast::As<ast::Parameter>(p)) {
              bound.push_back(PlainVariableName(param->Var));
            }
          }
          return ast::WalkControl::kContinue;
        }
        if (const auto* inner = ast::As<ast::ExprClosure>(n)) {
          for (const ast::Node* u : inner->Uses) {
            const auto* use = ast::As<ast::ExprClosureUse>(u);
            if (use != nullptr && !is_bound(PlainVariableName(use->Var))) only_bound = false;
          }
          return only_bound ? ast::WalkControl::kSkipChildren : ast::WalkControl::kStop;
        }
        if (ast::As<ast::ExprVariable>(n) != nullptr) {
          // A variable variable may name anything.
          if (!is_bound(PlainVariableName(n))) {
            only_bound = false;
            return ast::WalkControl::kStop;
          }
          return ast::WalkControl::kSkipChildren;
        }
        if (ast::As<ast::StmtClass>(n) != nullptr) {
          only_bound = false;  // methods of an anonymous class: other scopes
          return ast::WalkControl::kStop;
        }
        return ast::WalkControl::kContinue;
      },
      [&](ast::WalkPath path) {
        if (ast::As<ast::ExprArrowFunction>(path.back().node) != nullptr && !scopes.empty()) {
          bound.resize(scopes.back());
          scopes.pop_back();
        }
      });
  return only_bound;
}

}  // namespace

void ClosureRule(StyleRun& run, const ast::ExprClosure* n) {
  if (n->Statements.size() != 1 || !run.Wants(kCF032, n) || !run.VersionAllows(7, 4)) return;
  const auto* ret = ast::As<ast::StmtReturn>(n->Statements[0]);
  if (ret == nullptr || ret->Expr == nullptr) return;
  // An arrow function would drop a by-reference `use`, the by-reference
  // return and the attributes.
  if (n->AmpersandToken != nullptr || !n->AttributeGroups.empty()) return;
  for (const ast::Node* u : n->Uses) {
    const auto* use = ast::As<ast::ExprClosureUse>(u);
    if (use == nullptr || use->AmpersandToken != nullptr) return;
  }
  if (!ReadsOnlyBound(n, ret->Expr)) return;
  if (!run.fix) return run.Report(n, kCF032);
  if (n->GetPosition() == nullptr || n->OpenParenToken == nullptr ||
      n->CloseParenToken == nullptr) {
    return;
  }
  const int64_t start = n->OpenParenToken->Pos.StartPos, end = n->CloseParenToken->Pos.EndPos;
  if (start < 0 || end > static_cast<int64_t>(run.source.size()) || end <= start) return;
  const std::string_view params = Slice(run.source, start, end);
  const std::string_view body = run.Source(ret->Expr);
  if (params.empty() || body.empty()) return;
  std::string text;
  if (n->StaticToken != nullptr) text += kStaticPrefix;
  text += kArrowKeyword;
  text += params;
  if (n->ReturnType != nullptr) {
    text += kReturnTypeSeparator;
    text += run.Source(n->ReturnType);
  }
  text += kArrow;
  text += body;
  run.Edit(n, std::move(text));
}

}  // namespace phpq::infer::codestyle
