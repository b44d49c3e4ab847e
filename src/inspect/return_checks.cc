// Returns PHP rejects or that break the declared return type: a return in
// a never-returning function, a value in a void one, a missing return, and
// returns with and without a value side by side.
#include <string>

#include "ast/nodes.h"
#include "infer/termination.h"
#include "inspect/flow_texts.h"
#include "inspect/names.h"
#include "inspect/termination_rules.h"
#include "inspect/walker.h"
#include "types/intern.h"

namespace phpq::inspect {
namespace {

// Checks whether the returns of one function or method fit its declared type, looking at their
// presence and at how the body ends. The declared type picks one of four branches: never, void,
// another type or no type. The branches share lambdas for visiting returns, judging the end of the
// body and recognising generators. The types of returned values are handed to
// CheckReturnValueTypes.
bool EqualsFold(std::string_view a, std::string_view b) {
  return types::CompareFold(a, b, 0, 0, a.size(), b.size()) == 0;
}

}  // namespace

void InspectionWalker::CheckReturns(const ast::Node* declaration) {
  const ast::Node* name = nullptr;
  const ast::Node* return_type = nullptr;
  const ast::NodeList* statements = nullptr;
  if (const auto* m = ast::As<ast::StmtClassMethod>(declaration)) {
    const auto* body = ast::As<ast::StmtStmtList>(m->Stmt);
    if (body == nullptr) return;  // abstract and interface methods
    name = m->Name;
    return_type = m->ReturnType;
    statements = &body->Statements;
  } else if (const auto* f = ast::As<ast::StmtFunction>(declaration)) {
    name = f->Name;
    return_type = f->ReturnType;
    statements = &f->Statements;
  } else {
    return;
  }
  // Generators return through their iterator: nothing is said of them. The
  // search runs only once there is something to say.
  int generator = -1;
  // The answer is remembered: -1 is not yet searched, 0 no, 1 yes. Conditions below put this test
  // last, so the body is searched only when a finding depends on it.
  auto is_generator = [&] {
    if (generator < 0) {
      generator = 0;
      for (const ast::Node* s : *statements) {
        if (ContainsYield(s)) {
          generator = 1;
          break;
        }
      }
    }
    return generator == 1;
  };
  const std::string_view function = VariableNameView(name);
  const std::string_view type_text = NameTextView(return_type, names.get());
  // Comparisons use the name without its question mark, messages the text as written: for "?int"
  // that is "int" here and "?int" in type_text.
  std::string_view rt = type_text;
  if (rt.starts_with('?')) rt.remove_prefix(1);
  const bool is_never = EqualsFold(rt, texts::kNeverTypeWord);
  const bool is_void = !is_never && EqualsFold(rt, texts::kVoidTypeWord);
  const infer::TerminatorPredicate never_returns = [this](const ast::Node* e) {
    return ExpressionNeverReturns(this, e);
  };
  // A body that ends in an endless loop never reaches its end either.
  auto body_ends = [&](bool returns_count) {
    if (infer::LastTerminates(*statements, returns_count, never_returns)) return true;
    // The last statement that is not null decides alone. Counting from size down to 1 and indexing
    // with i - 1 keeps the unsigned counter from wrapping on an empty list.
    for (uint32_t i = statements->size(); i > 0; --i) {
      const ast::Node* s = (*statements)[i - 1];
      if (s != nullptr) return s->node_type != ast::NodeType::StmtNop && infer::IsInfiniteLoop(s);
    }
    return false;
  };
  auto each_return = [&](auto&& fn) {
    for (const ast::Node* s : *statements) ForEachReturnStatement(s, fn);
  };

  if (is_never) {
    each_return([&](const ast::Node* r) {
      if (is_generator()) return;
      Report(PositionOf(r), 1, FormatMessage(texts::kReturnInNeverMessage, {function}),
             texts::kReturnInNever, 10);
    });
    // A return is no valid ending here, hence false. A body ending in a return is thus reported
    // twice, at the return and at the name.
    if (!body_ends(false) && !is_generator()) {
      Report(PositionOf(name), 2, FormatMessage(texts::kNeverEndsMessage, {function}),
             texts::kReturnInNever, 10);
    }
    return;
  }
  if (is_void) {
    each_return([&](const ast::Node* r) {
      if (ast::Cast<ast::StmtReturn>(r)->Expr == nullptr || is_generator()) return;
      Report(PositionOf(r), 1, FormatMessage(texts::kReturnValueInVoidMessage, {function}),
             texts::kReturnValueInVoid, 10);
    });
    return;
  }
  // Without a type and without statements there is nothing to compare. An empty body with a
  // declared type goes on and can be reported for its missing return.
  if (return_type == nullptr && statements->empty()) return;
  if (return_type != nullptr) {
    if (typeGraph != nullptr && !EqualsFold(rt, texts::kAnyTypeWord) && !is_generator()) {
      CheckReturnValueTypes(*statements, return_type, function);
    }
    // If some statement always exits, the end of the body cannot be reached, and neither bare
    // returns nor the end are reported.
    if (!AnyStatementAlwaysExits(this, *statements)) {
      each_return([&](const ast::Node* r) {
        if (ast::Cast<ast::StmtReturn>(r)->Expr != nullptr || is_generator()) return;
        Report(PositionOf(r), 3, FormatMessage(texts::kBareReturnMessage, {function, type_text}),
               texts::kMissingReturn, 10);
      });
      if (!body_ends(true) && !is_generator()) {
        Report(PositionOf(name), 3,
               FormatMessage(texts::kMissingReturnMessage, {function, type_text}),
               texts::kMissingReturn, 10);
      }
    }
    return;
  }
  bool with_value = false;
  bool without_value = false;
  // Looks at the outermost statements only. A guard such as "if ($x) { return; }" before a final
  // "return 1;" sets just with_value and stays unreported.
  for (const ast::Node* s : *statements) {
    if (const auto* r = ast::As<ast::StmtReturn>(s)) {
      (r->Expr != nullptr ? with_value : without_value) = true;
    }
  }
  if (with_value && without_value && !is_generator()) {
    Report(PositionOf(name), 3, FormatMessage(texts::kInconsistentExitsMessage, {function}),
           texts::kInconsistentExits, 10);
  }
}

}  // namespace phpq::inspect
