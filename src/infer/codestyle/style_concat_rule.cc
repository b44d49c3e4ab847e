// CF020: a concatenation of variables and literals as one double-quoted
// string. Chains can be very long, so every walk here keeps its own stack
// and each concatenation is classified once.
#include <string>
#include <vector>

#include "infer/codestyle/style_run.h"
#include "infer/codestyle/style_source.h"
#include "infer/codestyle/style_texts.h"

namespace phpq::infer::codestyle {

namespace {

// One kBad operand is enough to rule out the whole chain.
enum class Operand { kVariable, kLiteral, kBad };

// Whether the double-quoted text (without its quotes) ends in a "$" that no
// backslash escapes: followed by "{$v}" it would read "${...}".
bool EndsInBareDollar(std::string_view inner) {
  if (inner.empty() || inner.back() != '$') return false;
  size_t slashes = 0;
  // The loop steps back before its first test, so counting starts at the byte before the `$`. An
  // even count means the backslashes pair up among themselves: `a\$` has one and the dollar is
  // escaped, `a\\$` has two and the dollar is bare.
  for (size_t i = inner.size() - 1; i-- > 0 && inner[i] == '\\';) ++slashes;
  return slashes % 2 == 0;
}

Operand Classify(const StyleRun& run, const ast::Node* n) {
  if (ast::As<ast::ExprVariable>(n) != nullptr) {
    return run.Source(n).empty() ? Operand::kBad : Operand::kVariable;
  }
  const auto* s = ast::As<ast::ScalarString>(n);
  // The value still carries its quotes. Requiring two bytes keeps the `size() - 2` here and in
  // Interpolate from wrapping around.
  if (s == nullptr || s->Value.size() < 2) return Operand::kBad;
  const std::string_view inner = s->Value.substr(1, s->Value.size() - 2);
  // Double-quoted text can be copied as it stands, since the result is double-quoted too.
  // Single-quoted text qualifies only without the barred characters, which could read differently
  // between double quotes.
  if (s->Value.front() == '"') return EndsInBareDollar(inner) ? Operand::kBad : Operand::kLiteral;
  if (s->Value.front() == '\'' &&
      inner.find_first_of(kBarredInInterpolation) == std::string_view::npos) {
    return Operand::kLiteral;
  }
  return Operand::kBad;
}

// `ok` must hold on both sides, while the other two flags need just one side.
ConcatInfo Combine(const ConcatInfo& a, const ConcatInfo& b) {
  return {a.ok && b.ok, a.has_variable || b.has_variable, a.has_literal || b.has_literal};
}

ConcatInfo OperandInfo(const StyleRun& run, const ast::Node* n) {
  switch (Classify(run, n)) {
    case Operand::kVariable:
      return {true, true, false};
    case Operand::kLiteral:
      return {true, false, true};
    default:
      return {};
  }
}

// Bottom-up over the chain below n, memoised per concatenation.
ConcatInfo InfoOf(StyleRun& run, const ast::ExprBinaryConcat* top) {
  // The results are kept in the run, so when the walk later reaches an inner concatenation of this
  // chain, its answer is a plain lookup.
  if (auto it = run.concat_info.find(top); it != run.concat_info.end()) return it->second;
  // The flag tells whether the node's operands were already pushed. The first visit leaves the
  // node on the stack below its unclassified concatenations, and the second, once those are done,
  // combines them.
  std::vector<std::pair<const ast::ExprBinaryConcat*, bool>> stack{{top, false}};
  while (!stack.empty()) {
    // This is a copy on purpose: the pushes below may reallocate the stack, and the pop removes
    // the entry while `n` is still needed.
    auto [n, expanded] = stack.back();
    if (!expanded) {
      stack.back().second = true;
      for (const ast::Node* side : {n->Left, n->Right}) {
        const auto* c = ast::As<ast::ExprBinaryConcat>(side);
        if (c != nullptr && !run.concat_info.contains(c)) stack.push_back({c, false});
      }
      continue;
    }
    stack.pop_back();
    auto side_info = [&](const ast::Node* side) {
      const auto* c = ast::As<ast::ExprBinaryConcat>(side);
      // `at` finds an entry because nested concatenations are finished before their parent. In `$a
      // . 'x' . $b` the inner `$a . 'x'` is stored first, then combined with `$b`.
      return c != nullptr ? run.concat_info.at(c) : OperandInfo(run, side);
    };
    run.concat_info[n] = Combine(side_info(n->Left), side_info(n->Right));
  }
  return run.concat_info.at(top);
}

// The operands in order, the chain flattened without recursion.
std::string Interpolate(const StyleRun& run, const ast::ExprBinaryConcat* top) {
  std::string out = "\"";
  std::vector<const ast::Node*> stack{top};
  while (!stack.empty()) {
    const ast::Node* n = stack.back();
    stack.pop_back();
    if (const auto* c = ast::As<ast::ExprBinaryConcat>(n)) {
      // Right goes in first so that Left comes out first, which keeps the operands in source
      // order.
      stack.push_back(c->Right);
      stack.push_back(c->Left);
      continue;
    }
    if (Classify(run, n) == Operand::kVariable) {
      // The braces end the variable's name, so `$a . 'b'` becomes `"{$a}b"` and not a read of
      // `$ab`.
      out += '{';
      out += run.Source(n);
      out += '}';
    } else {
      // Relies on ConcatRule having checked `info.ok`: an operand that is not a variable is then a
      // quoted string of at least two bytes.
      const std::string_view v = ast::As<ast::ScalarString>(n)->Value;
      out += v.substr(1, v.size() - 2);
    }
  }
  out += '"';
  return out;
}

}  // namespace

void ConcatRule(StyleRun& run, const ast::ExprBinaryConcat* n) {
  if (!run.Wants(kCF020, n)) return;
  const ast::Position* p = n->GetPosition();
  // Applies to scans only. Inner concatenations lie within the range of the one already reported,
  // so one long chain gives one finding.
  if (!run.fix && p != nullptr && run.concat_start >= 0 && run.concat_start <= p->StartPos &&
      run.concat_end >= p->EndPos) {
    return;  // inside a reported concatenation
  }
  const ConcatInfo info = InfoOf(run, n);
  // A chain of only variables or only literals is left alone; the rule needs a mix of both.
  if (!info.ok || !info.has_variable || !info.has_literal) return;
  if (!run.fix) {
    run.Report(n, kCF020);
    if (p != nullptr) {
      run.concat_start = p->StartPos;
      run.concat_end = p->EndPos;
    }
    return;
  }
  run.Edit(n, Interpolate(run, n));
}

}  // namespace phpq::infer::codestyle
