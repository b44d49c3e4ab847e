#include "infer/truthiness.h"

#include <cstdlib>
#include <string_view>

#include "ast/nodes.h"
#include "infer/names.h"

namespace phpq::infer {
namespace {

enum class Truth { kUnknown, kTrue, kFalse };

Truth FromBool(bool b) { return b ? Truth::kTrue : Truth::kFalse; }

bool IsDigitZero(std::string_view digits) {
  for (char c : digits) {
    if (c != '0' && c != '_') return false;
  }
  return true;
}

// Integer literals by value: 00, 0x0, 0b0, 0o0 and 0_0 are all zero.
Truth IntegerTruth(std::string_view v) {
  if (v.empty()) return Truth::kFalse;
  if (v.size() > 2 && v[0] == '0') {
    const char p = v[1];
    if (p == 'x' || p == 'X' || p == 'b' || p == 'B' || p == 'o' || p == 'O') {
      return FromBool(!IsDigitZero(v.substr(2)));
    }
  }
  return FromBool(!IsDigitZero(v));
}

// Float literals by value, so 0.00, .0 and 0e5 are false and a literal that
// underflows to zero is false too.
Truth FloatTruth(std::string_view v) {
  if (v.empty()) return Truth::kFalse;
  char buf[128];
  size_t n = 0;
  for (char c : v) {
    if (c == '_') continue;
    if (n + 1 >= sizeof buf) {
      // Too long to convert here: the mantissa alone decides.
      const size_t e = v.find_first_of("eE");
      for (char m : v.substr(0, e)) {
        if (m >= '1' && m <= '9') return Truth::kTrue;
      }
      return Truth::kFalse;
    }
    buf[n++] = c;
  }
  buf[n] = '\0';
  return FromBool(std::strtod(buf, nullptr) != 0.0);
}

// Quoted literals: empty, '0' and "0" are false; a double-quoted text with a
// backslash may spell anything through its escapes.
Truth StringTruth(std::string_view v) {
  if (!v.empty() && (v[0] == 'b' || v[0] == 'B')) v.remove_prefix(1);
  if (v.size() < 2 || (v[0] != '\'' && v[0] != '"')) return FromBool(!v.empty());
  const bool double_quoted = v[0] == '"';
  const std::string_view body = v.substr(1, v.size() - 2);
  if (double_quoted && body.find('\\') != std::string_view::npos) return Truth::kUnknown;
  return FromBool(!body.empty() && body != "0");
}

Truth ConstTruth(const ast::Node* name) {
  if (NameEqualsWord(name, "true")) return Truth::kTrue;
  if (NameEqualsWord(name, "false") || NameEqualsWord(name, "null")) return Truth::kFalse;
  return Truth::kUnknown;
}

// Loops through parentheses, negations and minus signs, so any depth of
// them is safe.
Truth Judge(const ast::Node* expr) {
  bool negated = false;
  bool under_minus = false;
  while (expr != nullptr) {
    Truth t = Truth::kUnknown;
    switch (expr->node_type) {
      case ast::NodeType::ExprBrackets:
        expr = ast::Cast<ast::ExprBrackets>(expr)->Expr;
        continue;
      case ast::NodeType::ExprBooleanNot:
        negated = !negated;
        expr = ast::Cast<ast::ExprBooleanNot>(expr)->Expr;
        continue;
      case ast::NodeType::ExprUnaryMinus:
        under_minus = true;
        expr = ast::Cast<ast::ExprUnaryMinus>(expr)->Expr;
        continue;
      case ast::NodeType::ScalarString:
        // Minus turns a string into a number; "a" becomes 0.
        if (!under_minus) t = StringTruth(ast::Cast<ast::ScalarString>(expr)->Value);
        break;
      case ast::NodeType::ScalarLnumber:
        t = IntegerTruth(ast::Cast<ast::ScalarLnumber>(expr)->Value);
        break;
      case ast::NodeType::ScalarDnumber:
        t = FloatTruth(ast::Cast<ast::ScalarDnumber>(expr)->Value);
        break;
      case ast::NodeType::ExprConstFetch:
        t = ConstTruth(ast::Cast<ast::ExprConstFetch>(expr)->Const);
        break;
      default:
        break;
    }
    if (t == Truth::kUnknown || !negated) return t;
    return t == Truth::kTrue ? Truth::kFalse : Truth::kTrue;
  }
  return Truth::kUnknown;
}

}  // namespace

bool IsAlwaysTrue(const ast::Node* expr) { return Judge(expr) == Truth::kTrue; }
bool IsAlwaysFalse(const ast::Node* expr) { return Judge(expr) == Truth::kFalse; }

}  // namespace phpq::infer
