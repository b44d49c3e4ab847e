#include "includes/path_eval.h"

#include <cstdint>

#include "ast/nodes.h"
#include "includes/paths.h"
#include "symbols/const_folding.h"
#include "types/intern.h"

namespace phpq::includes {

namespace {

using ast::NodeType;
using symbols::ApplyIntOp;
using symbols::IntOp;
using symbols::ParseDecimal;

// Nesting beyond this fails instead of exhausting the stack; concatenation
// chains, the one long form in real code, are folded without recursion.
constexpr int kMaxDepth = 500;

// No path that Linux opens is longer (PATH_MAX). Without a bound, constants
// that each concatenate the previous one twice would double in size per line
// and exhaust memory within a few dozen lines.
constexpr size_t kMaxValueBytes = 4096;

std::string WithoutUnderscores(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '_') out += c;
  }
  return out;
}

// An integer operator node: its operator and operands.
struct IntBinary {
  IntOp op;
  const ast::Node* left;
  const ast::Node* right;
};

template <class T>
IntBinary Operands(IntOp op, const ast::Node* n) {
  const T* b = static_cast<const T*>(n);
  return {op, b->Left, b->Right};
}

std::optional<IntBinary> AsIntBinary(const ast::Node* n) {
  switch (n->node_type) {
    case NodeType::ExprBinaryPlus:
      return Operands<ast::ExprBinaryPlus>(IntOp::kAdd, n);
    case NodeType::ExprBinaryMinus:
      return Operands<ast::ExprBinaryMinus>(IntOp::kSub, n);
    case NodeType::ExprBinaryMul:
      return Operands<ast::ExprBinaryMul>(IntOp::kMul, n);
    case NodeType::ExprBinaryDiv:
      return Operands<ast::ExprBinaryDiv>(IntOp::kDiv, n);
    case NodeType::ExprBinaryMod:
      return Operands<ast::ExprBinaryMod>(IntOp::kMod, n);
    case NodeType::ExprBinaryBitwiseAnd:
      return Operands<ast::ExprBinaryBitwiseAnd>(IntOp::kAnd, n);
    case NodeType::ExprBinaryBitwiseOr:
      return Operands<ast::ExprBinaryBitwiseOr>(IntOp::kOr, n);
    case NodeType::ExprBinaryBitwiseXor:
      return Operands<ast::ExprBinaryBitwiseXor>(IntOp::kXor, n);
    case NodeType::ExprBinaryShiftLeft:
      return Operands<ast::ExprBinaryShiftLeft>(IntOp::kShl, n);
    case NodeType::ExprBinaryShiftRight:
      return Operands<ast::ExprBinaryShiftRight>(IntOp::kShr, n);
    case NodeType::ExprBinaryPow:
      return Operands<ast::ExprBinaryPow>(IntOp::kPow, n);
    default:
      return std::nullopt;
  }
}

const ast::Node* Unparenthesised(const ast::Node* n) {
  while (const auto* b = ast::As<ast::ExprBrackets>(n)) n = b->Expr;
  return n;
}

class Evaluator {
 public:
  explicit Evaluator(const EvalScope& scope) : scope_(scope) {}

  std::optional<std::string> Eval(const ast::Node* n, int depth) {
    if (n == nullptr || depth > kMaxDepth) return std::nullopt;
    switch (n->node_type) {
      case NodeType::ScalarString:
        return std::string(TrimQuotes(ast::Cast<ast::ScalarString>(n)->Value));
      case NodeType::ScalarLnumber:
        return WithoutUnderscores(ast::Cast<ast::ScalarLnumber>(n)->Value);
      case NodeType::ScalarDnumber:
        return std::string(ast::Cast<ast::ScalarDnumber>(n)->Value);
      case NodeType::ScalarMagicConstant: {
        std::string_view v = ast::Cast<ast::ScalarMagicConstant>(n)->Value;
        if (v == "__FILE__") return std::string(scope_.file);
        if (v == "__DIR__") return std::string(scope_.dir);
        return std::nullopt;
      }
      case NodeType::ExprBrackets:
        return Eval(ast::Cast<ast::ExprBrackets>(n)->Expr, depth + 1);
      case NodeType::ExprBinaryConcat:
        return Concat(n, depth);
      case NodeType::ExprConstFetch:
        return Constant(ast::Cast<ast::ExprConstFetch>(n)->Const, true);
      case NodeType::NameName:
      case NodeType::NameFullyQualified:
      case NodeType::NameRelative:
        return Constant(n, false);
      case NodeType::ExprFunctionCall:
        return Call(n, depth);
      case NodeType::ExprUnaryMinus:
      case NodeType::ExprBitwiseNot:
      case NodeType::ExprUnaryPlus:
        return Unary(n, depth);
      default:
        break;
    }
    if (auto b = AsIntBinary(n)) return Binary(*b, depth);
    return std::nullopt;
  }

 private:
  // Left-nested chains ('a' . 'b' . 'c' ...) walk their left spine in a loop.
  std::optional<std::string> Concat(const ast::Node* n, int depth) {
    std::vector<const ast::Node*> rights;
    while (const auto* c = ast::As<ast::ExprBinaryConcat>(n)) {
      rights.push_back(c->Right);
      n = c->Left;
    }
    std::optional<std::string> out = Eval(n, depth + 1);
    for (auto r = rights.rbegin(); out && r != rights.rend(); ++r) {
      std::optional<std::string> part = Eval(*r, depth + 1);
      if (!part || out->size() + part->size() > kMaxValueBytes) return std::nullopt;
      *out += *part;
    }
    return out;
  }

  std::optional<std::string> Lookup(const std::string& name) const {
    auto it = scope_.known->find(LowerConstantName(name));
    if (it == scope_.known->end()) return std::nullopt;
    return it->second;
  }

  std::optional<std::string> Constant(const ast::Node* name_node, bool separator_fallback) {
    std::string text = ast::NameText(name_node);
    if (text.empty() || scope_.known == nullptr) return std::nullopt;
    const std::optional<std::string> name = std::move(text);
    const bool unqualified =
        name->find('\\') == std::string::npos && !ast::As<ast::NameFullyQualified>(name_node);
    if (unqualified && !scope_.ns.empty()) {
      std::string qualified(scope_.ns);
      qualified += '\\';
      qualified += *name;
      if (auto v = Lookup(qualified)) return v;
    }
    if (auto v = Lookup(*name)) return v;
    size_t slash = name->rfind('\\');
    std::string short_name = slash == std::string::npos ? *name : name->substr(slash + 1);
    if (auto v = Lookup(short_name)) return v;
    if (separator_fallback && short_name == "DIRECTORY_SEPARATOR") return "/";
    return std::nullopt;
  }

  std::optional<std::string> Call(const ast::Node* n, int depth) {
    std::optional<std::string> callee = LowerCalleeName(n);
    if (!callee) return std::nullopt;
    auto args = ArgumentValues(n);
    if (!args) return std::nullopt;
    if (*callee == "dirname" && (args->size() == 1 || args->size() == 2)) {
      std::optional<std::string> path = Eval((*args)[0], depth + 1);
      if (!path || path->empty()) return std::nullopt;
      int64_t levels = 1;
      if (args->size() == 2) {
        const auto* lit = ast::As<ast::ScalarLnumber>(Unparenthesised((*args)[1]));
        if (lit == nullptr) return std::nullopt;
        std::optional<int64_t> n_levels = ParseDecimal(lit->Value);
        if (!n_levels || *n_levels <= 0) return std::nullopt;
        levels = *n_levels;
      }
      for (int64_t i = 0; i < levels; ++i) {
        std::string up = DirName(*path);
        if (up == *path) break;
        *path = std::move(up);
      }
      return path;
    }
    if (*callee == "realpath" && args->size() == 1) {
      std::optional<std::string> path = Eval((*args)[0], depth + 1);
      if (!path || path->empty()) return std::nullopt;
      return ResolveAgainst(scope_.dir, *path);
    }
    return std::nullopt;
  }

  std::optional<int64_t> Integer(const ast::Node* n, int depth) {
    std::optional<std::string> v = Eval(n, depth + 1);
    if (!v) return std::nullopt;
    return ParseDecimal(*v);
  }

  std::optional<std::string> Unary(const ast::Node* n, int depth) {
    if (const auto* minus = ast::As<ast::ExprUnaryMinus>(n)) {
      auto v = Integer(minus->Expr, depth);
      if (!v) return std::nullopt;
      return std::to_string(static_cast<int64_t>(uint64_t{0} - static_cast<uint64_t>(*v)));
    }
    if (const auto* bit_not = ast::As<ast::ExprBitwiseNot>(n)) {
      auto v = Integer(bit_not->Expr, depth);
      if (!v) return std::nullopt;
      return std::to_string(~*v);
    }
    std::optional<std::string> v = Eval(ast::Cast<ast::ExprUnaryPlus>(n)->Expr, depth + 1);
    if (!v || !ParseDecimal(*v)) return std::nullopt;
    return v;
  }

  std::optional<std::string> Binary(const IntBinary& bin, int depth) {
    auto a = Integer(bin.left, depth);
    if (!a) return std::nullopt;
    auto b = Integer(bin.right, depth);
    if (!b) return std::nullopt;
    std::optional<int64_t> r = ApplyIntOp(bin.op, *a, *b);
    if (!r) return std::nullopt;
    return std::to_string(*r);
  }

  const EvalScope& scope_;
};

}  // namespace

std::optional<std::string> EvaluatePath(const ast::Node* expr, const EvalScope& scope) {
  return Evaluator(scope).Eval(expr, 0);
}

std::string LowerConstantName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x80) return types::LowerText(name);
    if (b >= 'A' && b <= 'Z') c = static_cast<char>(b + 32);
  }
  return out;
}

std::string_view TrimQuotes(std::string_view raw) {
  size_t start = raw.find_first_not_of("\"'");
  if (start == std::string_view::npos) return {};
  size_t end = raw.find_last_not_of("\"'");
  return raw.substr(start, end - start + 1);
}

std::optional<std::string> LowerCalleeName(const ast::Node* call) {
  const auto* c = ast::As<ast::ExprFunctionCall>(call);
  if (c == nullptr) return std::nullopt;
  const std::string name = ast::NameText(c->Function);
  if (name.empty()) return std::nullopt;
  return types::LowerText(name);
}

std::optional<std::vector<const ast::Node*>> ArgumentValues(const ast::Node* call) {
  const auto* c = ast::As<ast::ExprFunctionCall>(call);
  if (c == nullptr) return std::nullopt;
  std::vector<const ast::Node*> values;
  for (const ast::Node* a : c->Arguments) {
    const auto* arg = ast::As<ast::Argument>(a);
    if (arg == nullptr || arg->Expr == nullptr || arg->EllipsisToken != nullptr) {
      return std::nullopt;
    }
    values.push_back(arg->Expr);
  }
  return values;
}

}  // namespace phpq::includes
