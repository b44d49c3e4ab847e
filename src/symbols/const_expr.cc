/*
 * Turns constant expressions of the syntax tree into text in two ways. The Evaluator computes a
 * value from literals, integer arithmetic, concatenation, dirname calls and constants or enum
 * cases collected earlier, and an empty text means no value. Render instead writes a default value
 * back in source form, with a flag that tells whether it succeeded. Both recurse with a depth
 * count and give up beyond the same limit. Constant and enum lookups depend on what the
 * declaration walk has stored so far, so a reference to a later declaration finds nothing.
 */
#include "symbols/const_expr.h"

#include <array>

#include "ast/nodes.h"
#include "symbols/const_folding.h"
#include "symbols/decl_texts.h"
#include "symbols/name_resolution.h"
#include "symbols/names.h"
#include "symbols/type_hint_text.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

namespace dt = decl_texts;

// Left-nested chains (1 + 1 + ... + 1) from outside input must not exhaust
// the stack; deeper expressions get no value.
constexpr int kMaxDepth = 400;

// Matching ignores case but returns the lower-case word, so TRUE gives "true". The view refers to
// a string literal and outlives the name passed in.
std::string_view KeywordConstant(std::string_view name) {
  for (std::string_view word : {"true", "false", "null"}) {
    if (types::EqualsNameFold(name, word)) return word;
  }
  return {};
}

// Handles PHP's digit separator: 1_000 becomes "1000", which can then be parsed as a number.
std::string RemoveUnderscores(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '_') out += c;
  return out;
}

// The node must not be null. The operands are written only when an operator matches; otherwise
// both pointers stay as the caller set them.
std::optional<IntOp> BinaryOp(const ast::Node* n, const ast::Node** left, const ast::Node** right) {
#define PHPQ_BINARY(T, op)                \
  case ast::NodeType::T: {                \
    const auto* b = ast::Cast<ast::T>(n); \
    *left = b->Left;                      \
    *right = b->Right;                    \
    return IntOp::op;                     \
  }
  switch (n->node_type) {
    PHPQ_BINARY(ExprBinaryPlus, kAdd)
    PHPQ_BINARY(ExprBinaryMinus, kSub)
    PHPQ_BINARY(ExprBinaryMul, kMul)
    PHPQ_BINARY(ExprBinaryDiv, kDiv)
    PHPQ_BINARY(ExprBinaryMod, kMod)
    PHPQ_BINARY(ExprBinaryBitwiseAnd, kAnd)
    PHPQ_BINARY(ExprBinaryBitwiseOr, kOr)
    PHPQ_BINARY(ExprBinaryBitwiseXor, kXor)
    PHPQ_BINARY(ExprBinaryShiftLeft, kShl)
    PHPQ_BINARY(ExprBinaryShiftRight, kShr)
    PHPQ_BINARY(ExprBinaryPow, kPow)
    default:
      return std::nullopt;
  }
#undef PHPQ_BINARY
}

// Keeps a view and two pointers without owning them, so the path, the constants and the scope must
// outlive it. The latter two may be null, in which case lookups that need them give no value.
class Evaluator {
 public:
  Evaluator(std::string_view file, const StringMap* known, const DeclScope* scope)
      : file_(file), known_(known), scope_(scope) {}

  // A class constant declared earlier in the file: the collector keeps
  // their values under the member key.
  std::string ClassConstant(const ast::ExprClassConstFetch* fetch) {
    if (known_ == nullptr || scope_ == nullptr) return {};
    std::string_view name = IdentifierText(fetch->Const);
    if (name.empty()) return {};
    std::string lower = types::LowerText(NameText(fetch->Class));
    // No parent class name is looked up here, so parent:: has no value.
    if (lower == "parent") return {};
    // Late static binding cannot be followed here; static is read as the enclosing class, the same
    // as self. Outside a class that leaves the owner empty and the lookup ends below.
    std::string owner = lower == "self" || lower == "static"
                            ? scope_->current_class
                            : ResolveNameNode(fetch->Class, *scope_);
    if (owner.empty()) return {};
    std::string key = owner;
    key.append(kMemberSeparator).append(name);
    // Only constants already stored are found. With const A = 1; const B = self::A; the value of A
    // has to be recorded before B is evaluated.
    const std::string* v = known_->Get(key);
    return v == nullptr ? std::string() : *v;
  }

  // Values travel as text without their PHP type, so the string '5' and the integer 5 look the
  // same to a caller. A missing node and an expression nested too deeply both give empty text.
  std::string Eval(const ast::Node* n, int depth) {
    if (n == nullptr || depth > kMaxDepth) return {};
    switch (n->node_type) {
      case ast::NodeType::ScalarMagicConstant: {
        std::string_view v = ast::Cast<ast::ScalarMagicConstant>(n)->Value;
        // Without a path there is no directory to name, so DirName is not asked at all.
        if (v == dt::kMagicDir) return file_.empty() ? std::string() : DirName(file_);
        if (v == dt::kMagicFile) return std::string(file_);
        return {};
      }
      case ast::NodeType::ScalarDnumber:
        return std::string(ast::Cast<ast::ScalarDnumber>(n)->Value);
      case ast::NodeType::ScalarLnumber:
        return RemoveUnderscores(ast::Cast<ast::ScalarLnumber>(n)->Value);
      case ast::NodeType::ScalarString:
        return StringLiteralValue(ast::Cast<ast::ScalarString>(n)->Value);
      case ast::NodeType::ExprBrackets:
        return Eval(ast::Cast<ast::ExprBrackets>(n)->Expr, depth + 1);
      case ast::NodeType::ExprUnaryMinus: {
        auto v = Int(ast::Cast<ast::ExprUnaryMinus>(n)->Expr, depth);
        return v ? std::to_string(*ApplyIntOp(IntOp::kSub, 0, *v)) : std::string();
      }
      case ast::NodeType::ExprUnaryPlus: {
        auto v = Int(ast::Cast<ast::ExprUnaryPlus>(n)->Expr, depth);
        return v ? std::to_string(*v) : std::string();
      }
      case ast::NodeType::ExprBitwiseNot: {
        auto v = Int(ast::Cast<ast::ExprBitwiseNot>(n)->Expr, depth);
        // Parsed first and then complemented as a 64-bit integer: ~5 gives "-6".
        return v ? std::to_string(~*v) : std::string();
      }
      case ast::NodeType::ExprBinaryConcat: {
        const auto* c = ast::Cast<ast::ExprBinaryConcat>(n);
        std::string a = Eval(c->Left, depth + 1);
        std::string b = Eval(c->Right, depth + 1);
        // A side without a value adds nothing and does not cancel the other one: 'a' . UNKNOWN
        // gives "a".
        return a.empty() && b.empty() ? std::string() : a + b;
      }
      case ast::NodeType::ExprConstFetch: {
        std::string name = NameText(ast::Cast<ast::ExprConstFetch>(n)->Const);
        // Keywords come before the table, so a stored constant cannot replace true, false or null.
        if (std::string_view word = KeywordConstant(name); !word.empty()) return std::string(word);
        if (known_ != nullptr) {
          if (const std::string* v = known_->Get(name)) return *v;
        }
        return {};
      }
      case ast::NodeType::ExprClassConstFetch:
        return ClassConstant(ast::Cast<ast::ExprClassConstFetch>(n));
      case ast::NodeType::ExprFunctionCall:
        return Dirname(ast::Cast<ast::ExprFunctionCall>(n), depth);
      case ast::NodeType::ExprPropertyFetch:
        return EnumCasePropertyValue(n, scope_);
      default:
        break;
    }
    const ast::Node* left = nullptr;
    const ast::Node* right = nullptr;
    // Node types not handled above arrive here. For (2 + 3) * 4 the bracket evaluates to "5", both
    // sides parse as integers, and the product is returned as "20".
    std::optional<IntOp> op = BinaryOp(n, &left, &right);
    if (!op) return {};
    auto a = Int(left, depth);
    if (!a) return {};
    auto b = Int(right, depth);
    if (!b) return {};
    // An operation that yields no integer also ends as empty text, the same as an operand that
    // cannot be parsed.
    std::optional<int64_t> r = ApplyIntOp(*op, *a, *b);
    return r ? std::to_string(*r) : std::string();
  }

 private:
  // Adds the step in depth itself, so callers pass their own depth unchanged.
  std::optional<int64_t> Int(const ast::Node* n, int depth) {
    return ParseIntText(Eval(n, depth + 1));
  }

  std::string Dirname(const ast::ExprFunctionCall* call, int depth) {
    if (!types::EqualsNameFold(NameText(call->Function), dt::kDirnameFunction)) return {};
    // Has to come before the loop: the array below has room for two arguments.
    if (call->Arguments.size() < 1 || call->Arguments.size() > 2) return {};
    std::array<const ast::Argument*, 2> args{};
    for (uint32_t i = 0; i < call->Arguments.size(); ++i) {
      const auto* a = ast::As<ast::Argument>(call->Arguments[i]);
      // A named or spread argument no longer tells by its position which parameter it fills, so
      // such a call gets no value.
      if (a == nullptr || a->ParameterNameToken != nullptr || a->EllipsisToken != nullptr) {
        return {};
      }
      args[i] = a;
    }
    std::string path = Eval(args[0]->Expr, depth + 1);
    if (path.empty()) return {};
    int64_t levels = 1;
    if (args[1] != nullptr) {
      auto n = Int(args[1]->Expr, depth);
      // PHP's dirname accepts only levels of 1 or more. A level that is given but cannot be
      // evaluated also ends here, rather than falling back to 1.
      if (!n || *n < 1) return {};
      levels = *n;
    }
    for (int64_t i = 0; i < levels; ++i) {
      std::string up = DirName(path);
      // Once a step changes nothing the top is reached. Stopping there keeps a huge level count
      // from looping that many times.
      if (up == path) break;
      path = std::move(up);
    }
    return path;
  }

  std::string_view file_;
  const StringMap* known_;
  const DeclScope* scope_;
};

DefaultText Render(const ast::Node* n, int depth);

// For the two halves of a class constant: when Render has no form for one, its source text is
// used, and the caller still checks for empty.
std::string RenderedOr(const ast::Node* n, int depth) {
  DefaultText d = Render(n, depth + 1);
  return d.rendered ? d.text : TypeHintSourceText(n);
}

// An operator is written only in front of an operand that could be rendered; otherwise the whole
// expression fails.
DefaultText Prefixed(std::string_view prefix, const ast::Node* operand, int depth) {
  DefaultText d = Render(operand, depth + 1);
  if (!d.rendered) return {};
  return {std::string(prefix) + d.text, true};
}

DefaultText Render(const ast::Node* n, int depth) {
  if (n == nullptr || depth > kMaxDepth) return {};
  // Literals and plain constants are settled here, so the switch sees only the remaining kinds.
  // Strings keep their quotes, as the result is source text and not a value.
  if (std::string lit = LiteralText(n); !lit.empty()) return {lit, true};
  switch (n->node_type) {
    case ast::NodeType::ExprClassConstFetch: {
      const auto* f = ast::Cast<ast::ExprClassConstFetch>(n);
      std::string cls = RenderedOr(f->Class, depth);
      std::string cst = RenderedOr(f->Const, depth);
      if (cls.empty() || cst.empty()) return {};
      return {cls + "::" + cst, true};
    }
    case ast::NodeType::NameName:
    case ast::NodeType::NameFullyQualified:
    case ast::NodeType::NameRelative:
    case ast::NodeType::Identifier: {
      std::string text = TypeHintSourceText(n);
      return {text, !text.empty()};
    }
    case ast::NodeType::ExprUnaryMinus:
      return Prefixed("-", ast::Cast<ast::ExprUnaryMinus>(n)->Expr, depth);
    case ast::NodeType::ExprUnaryPlus:
      return Prefixed("+", ast::Cast<ast::ExprUnaryPlus>(n)->Expr, depth);
    case ast::NodeType::ExprBitwiseNot:
      return Prefixed("~", ast::Cast<ast::ExprBitwiseNot>(n)->Expr, depth);
    case ast::NodeType::ExprBooleanNot:
      return Prefixed("!", ast::Cast<ast::ExprBooleanNot>(n)->Expr, depth);
    case ast::NodeType::ExprBrackets: {
      DefaultText d = Render(ast::Cast<ast::ExprBrackets>(n)->Expr, depth + 1);
      if (!d.rendered) return {};
      return {"(" + d.text + ")", true};
    }
    case ast::NodeType::ExprArray: {
      std::string out = "[";
      bool first = true;
      for (const ast::Node* i : ast::Cast<ast::ExprArray>(n)->Items) {
        const auto* item = ast::As<ast::ExprArrayItem>(i);
        // One item that cannot be shown makes the whole array fail, so a caller never gets a list
        // with entries silently missing.
        if (item == nullptr || item->SpreadToken != nullptr || item->Val == nullptr) return {};
        DefaultText v = Render(item->Val, depth + 1);
        if (!v.rendered) return {};
        if (!first) out += ", ";
        first = false;
        // Only written keys appear: ['a' => 1, 2] comes out as ['a' => 1, 2], with no index added
        // for the second item.
        if (item->Key != nullptr) {
          DefaultText k = Render(item->Key, depth + 1);
          if (!k.rendered) return {};
          out += k.text + " => ";
        }
        if (item->AmpersandToken != nullptr) out += '&';
        out += v.text;
      }
      return {out + "]", true};
    }
    default:
      return {};
  }
}

}  // namespace

std::string EvalConstExpr(const ast::Node* expr, std::string_view file,
                          const StringMap* known_constants, const DeclScope* scope) {
  return Evaluator(file, known_constants, scope).Eval(expr, 0);
}

DefaultText DefaultValueText(const ast::Node* expr) { return Render(expr, 0); }

// Gives the text as written, quotes and digit separators included, where Eval would strip them.
// Only true, false and null are normalized to lower case; other constants return their name, not
// their value.
std::string LiteralText(const ast::Node* expr) {
  if (expr == nullptr) return {};
  switch (expr->node_type) {
    case ast::NodeType::ScalarDnumber:
      return std::string(ast::Cast<ast::ScalarDnumber>(expr)->Value);
    case ast::NodeType::ScalarLnumber:
      return std::string(ast::Cast<ast::ScalarLnumber>(expr)->Value);
    case ast::NodeType::ScalarString:
      return std::string(ast::Cast<ast::ScalarString>(expr)->Value);
    case ast::NodeType::ExprConstFetch: {
      std::string name = NameText(ast::Cast<ast::ExprConstFetch>(expr)->Const);
      std::string_view word = KeywordConstant(name);
      return word.empty() ? name : std::string(word);
    }
    default:
      return {};
  }
}

std::string StringLiteralValue(std::string_view literal) {
  // Exactly one delimiter on each side: trimming every quote would turn
  // 'x\'' into x\ instead of x'.
  if (literal.size() >= 2 && (literal.front() == '\'' || literal.front() == '"') &&
      literal.back() == literal.front()) {
    literal = literal.substr(1, literal.size() - 2);
  }
  std::string out;
  out.reserve(literal.size());
  for (size_t i = 0; i < literal.size(); ++i) {
    char c = literal[i];
    if (c == '\\' && i + 1 < literal.size()) {
      char next = literal[i + 1];
      // Only an escaped backslash or quote loses its backslash: 'it\'s' gives it's, while \d stays
      // two characters. Skipping the second character keeps it from starting another escape, and a
      // backslash at the very end stands for itself.
      if (next == '\\' || next == '\'' || next == '"') {
        out += next;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::optional<int64_t> ParseIntText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return ParseDecimal(text);
}

// Returns the first match in list order. The pointer refers into the list, so it must not be kept
// across changes to it.
const Symbol* FindEnumCase(const FileSymbols* symbols, std::string_view class_name,
                           std::string_view case_name) {
  if (symbols == nullptr || class_name.empty() || case_name.empty()) return nullptr;
  for (const Symbol& s : *symbols) {
    if (s.kind != SymbolKind::kEnumCase) continue;
    // The lower-case fields may still be empty while a file is being collected; the names are then
    // compared directly, ignoring case.
    bool owner = s.owner_fqcn_lower.empty() ? types::EqualsNameFold(s.owner_fqcn, class_name)
                                            : s.owner_fqcn_lower == types::LowerText(class_name);
    bool name = s.name_lower.empty() ? types::EqualsNameFold(s.name, case_name)
                                     : s.name_lower == types::LowerText(case_name);
    if (owner && name) return &s;
  }
  return nullptr;
}

// Covers expressions such as Suit::Hearts->value, where the object of the property fetch is itself
// a class constant fetch. Outside a class there is no value, even when the enum is named in full.
std::string EnumCasePropertyValue(const ast::Node* property_fetch, const DeclScope* scope) {
  const auto* fetch = ast::As<ast::ExprPropertyFetch>(property_fetch);
  if (fetch == nullptr || scope == nullptr || scope->current_class.empty()) return {};
  const auto* cases = ast::As<ast::ExprClassConstFetch>(fetch->Var);
  if (cases == nullptr) return {};
  std::string_view property = IdentifierText(fetch->Property);
  if (property != dt::kEnumNameProperty && property != dt::kEnumValueProperty) return {};
  std::string cls = NameText(cases->Class);
  std::string lower = types::LowerText(cls);
  if (lower == "parent") return {};
  std::string owner = lower == "self" || lower == "static" ? scope->current_class
                                                           : ResolveNameNode(cases->Class, *scope);
  std::string_view case_name = IdentifierText(cases->Const);
  // The search runs over the Symbols emitted so far for this file, so an enum from another file or
  // further down is not found.
  const Symbol* found = FindEnumCase(scope->result, owner, case_name);
  if (found == nullptr) return {};
  if (property == dt::kEnumNameProperty) return "'" + found->name + "'";
  return found->value;
}

}  // namespace phpq::symbols
