/*
 * Folds a PHP path expression to the string it yields, in two stages. The compiler turns the tree
 * into a flat array of parts whose operand handles lie in a second array. The folder then
 * evaluates a part against a scope of file, directory, namespace and known constants, so one
 * compiled expression can be folded for many scopes without the tree. Every value travels as a
 * string, and integer operators parse their operands back from decimal text. Failure at any point
 * makes the whole expression fail, since a partly known path is of no use.
 */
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

// Drops PHP's digit separators: "1_000" becomes "1000".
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

// The cast is unchecked, so T must be the class that belongs to the node_type the caller matched.
template <class T>
IntBinary Operands(IntOp op, const ast::Node* n) {
  const T* b = static_cast<const T*>(n);
  return {op, b->Left, b->Right};
}

// None means that the node is no integer operator, not that folding failed. Operands may be null
// here; Compile rejects them.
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

}  // namespace

// Turns an expression into parts, children before their parent. The
// nesting depth is counted as folding a tree counts it; a concatenation's
// left spine is one level.
class PathExprs::Compiler {
 public:
  explicit Compiler(PathExprs& out) : out_(out) {}

  // Fails when the expression can never fold.
  std::optional<Handle> Compile(const ast::Node* n, int depth) {
    // The null check also covers operands missing from the tree, since the callers pass child
    // pointers on unchecked.
    if (n == nullptr || depth > kMaxDepth) return std::nullopt;
    switch (n->node_type) {
      case NodeType::ScalarString:
        return Text(std::string(TrimQuotes(ast::Cast<ast::ScalarString>(n)->Value)));
      case NodeType::ScalarLnumber:
        return Text(WithoutUnderscores(ast::Cast<ast::ScalarLnumber>(n)->Value));
      case NodeType::ScalarDnumber:
        return Text(std::string(ast::Cast<ast::ScalarDnumber>(n)->Value));
      case NodeType::ScalarMagicConstant: {
        // These two depend on the file being evaluated, so only a marker is stored and the scope
        // supplies the text at fold time. Other magic constants never fold.
        std::string_view v = ast::Cast<ast::ScalarMagicConstant>(n)->Value;
        if (v == "__FILE__") return Add(Leaf(Op::kFile), {});
        if (v == "__DIR__") return Add(Leaf(Op::kDir), {});
        return std::nullopt;
      }
      case NodeType::ExprBrackets:
        // Brackets leave no part of their own: the inner handle is returned, though the level
        // still counts towards the depth limit.
        return Compile(ast::Cast<ast::ExprBrackets>(n)->Expr, depth + 1);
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
        return Unary(Op::kNegate, ast::Cast<ast::ExprUnaryMinus>(n)->Expr, depth);
      case NodeType::ExprBitwiseNot:
        return Unary(Op::kBitNot, ast::Cast<ast::ExprBitwiseNot>(n)->Expr, depth);
      case NodeType::ExprUnaryPlus:
        return Unary(Op::kPlus, ast::Cast<ast::ExprUnaryPlus>(n)->Expr, depth);
      default:
        break;
    }
    // A failure on the right leaves the parts of the left behind; PathExprs::Add cuts them off
    // again.
    if (auto b = AsIntBinary(n)) {
      std::optional<Handle> left = Compile(b->left, depth + 1);
      if (!left) return std::nullopt;
      std::optional<Handle> right = Compile(b->right, depth + 1);
      if (!right) return std::nullopt;
      Part part = Leaf(Op::kInt);
      part.int_op = static_cast<uint8_t>(b->op);
      return Add(std::move(part), {*left, *right});
    }
    return std::nullopt;
  }

 private:
  // Operands must be compiled before this call: their handles are stored as one contiguous run
  // that Folder reads as first + i. The handle returned is an index, so it stays valid when the
  // arrays grow.
  Handle Add(Part part, std::initializer_list<Handle> operands) {
    part.first = static_cast<uint32_t>(out_.operands_.size());
    part.count = static_cast<uint32_t>(operands.size());
    out_.operands_.insert(out_.operands_.end(), operands);
    out_.parts_.push_back(std::move(part));
    return static_cast<Handle>(out_.parts_.size() - 1);
  }

  static Part Leaf(Op op) {
    Part part;
    part.op = op;
    return part;
  }

  Handle Text(std::string value) {
    Part part = Leaf(Op::kText);
    part.text = std::move(value);
    return Add(std::move(part), {});
  }

  // Walks down the left spine in a loop, so a long chain costs no stack. For 'a' . 'b' . 'c',
  // parsed as ('a' . 'b') . 'c', rights collects c then b and n ends at 'a'; reading rights
  // backwards gives a, b, c as operands of a single part.
  std::optional<Handle> Concat(const ast::Node* n, int depth) {
    std::vector<const ast::Node*> rights;
    while (const auto* c = ast::As<ast::ExprBinaryConcat>(n)) {
      rights.push_back(c->Right);
      n = c->Left;
    }
    std::vector<Handle> operands;
    operands.reserve(rights.size() + 1);
    std::optional<Handle> first = Compile(n, depth + 1);
    if (!first) return std::nullopt;
    operands.push_back(*first);
    for (auto r = rights.rbegin(); r != rights.rend(); ++r) {
      std::optional<Handle> part = Compile(*r, depth + 1);
      if (!part) return std::nullopt;
      operands.push_back(*part);
    }
    // Does by hand what Add does, because the number of operands is known only at run time. The
    // run is appended after the last Compile, as each operand appends runs of its own that would
    // otherwise split this one.
    Part part = Leaf(Op::kConcat);
    part.first = static_cast<uint32_t>(out_.operands_.size());
    part.count = static_cast<uint32_t>(operands.size());
    out_.operands_.insert(out_.operands_.end(), operands.begin(), operands.end());
    out_.parts_.push_back(std::move(part));
    return static_cast<Handle>(out_.parts_.size() - 1);
  }

  // Prepares the lookup keys once, so folding need not lower them again: for Foo\BAR the key is
  // foo\bar and the short key is bar. The value itself is looked up at fold time.
  std::optional<Handle> Constant(const ast::Node* name_node, bool separator_fallback) {
    std::string name = ast::NameText(name_node);
    if (name.empty()) return std::nullopt;
    Part part = Leaf(Op::kConst);
    // A fully qualified name is not tried in the current namespace, even when its text holds no
    // backslash.
    part.unqualified =
        name.find('\\') == std::string::npos && !ast::As<ast::NameFullyQualified>(name_node);
    const size_t slash = name.rfind('\\');
    const std::string_view short_name = slash == std::string::npos
                                            ? std::string_view(name)
                                            : std::string_view(name).substr(slash + 1);
    part.separator_fallback = separator_fallback && short_name == "DIRECTORY_SEPARATOR";
    part.key = LowerConstantName(name);
    part.short_key = LowerConstantName(short_name);
    // Moved last: short_name is a view into name and is still read for the short key above.
    part.text = std::move(name);
    return Add(std::move(part), {});
  }

  // Accepts dirname with one or two arguments and realpath with one. Any other call makes the
  // enclosing expression one that never folds.
  std::optional<Handle> Call(const ast::Node* n, int depth) {
    std::optional<std::string> callee = LowerCalleeName(n);
    if (!callee) return std::nullopt;
    auto args = ArgumentValues(n);
    if (!args) return std::nullopt;
    if (*callee == "dirname" && (args->size() == 1 || args->size() == 2)) {
      std::optional<Handle> path = Compile((*args)[0], depth + 1);
      if (!path) return std::nullopt;
      int64_t levels = 1;
      if (args->size() == 2) {
        // The level count must be an integer literal, in brackets or not; a constant or a sum is
        // refused here. Counts below 1 are refused too, as PHP itself rejects them.
        const auto* lit = ast::As<ast::ScalarLnumber>(Unparenthesised((*args)[1]));
        if (lit == nullptr) return std::nullopt;
        std::optional<int64_t> n_levels = ParseDecimal(lit->Value);
        if (!n_levels || *n_levels <= 0) return std::nullopt;
        levels = *n_levels;
      }
      Part part = Leaf(Op::kDirname);
      part.levels = levels;
      return Add(std::move(part), {*path});
    }
    if (*callee == "realpath" && args->size() == 1) {
      std::optional<Handle> path = Compile((*args)[0], depth + 1);
      if (!path) return std::nullopt;
      return Add(Leaf(Op::kRealpath), {*path});
    }
    return std::nullopt;
  }

  // Whether the operand is an integer is checked when folding, since it may be a constant whose
  // value is not known yet.
  std::optional<Handle> Unary(Op op, const ast::Node* operand, int depth) {
    std::optional<Handle> h = Compile(operand, depth + 1);
    if (!h) return std::nullopt;
    return Add(Leaf(op), {*h});
  }

  PathExprs& out_;
};

// Folds compiled parts; the compiler bounded their nesting.
class PathExprs::Folder {
 public:
  // Keeps references only, so both arguments must outlive the folder.
  Folder(const PathExprs& exprs, const EvalScope& scope) : exprs_(exprs), scope_(scope) {}

  std::optional<std::string> Fold(Handle h) const {
    const Part& p = exprs_.parts_[h];
    switch (p.op) {
      case Op::kText:
        return p.text;
      case Op::kFile:
        return std::string(scope_.file);
      case Op::kDir:
        return std::string(scope_.dir);
      case Op::kConcat: {
        std::optional<std::string> out = Fold(Operand(p, 0));
        for (uint32_t i = 1; out && i < p.count; ++i) {
          std::optional<std::string> part = Fold(Operand(p, i));
          // Tested before appending, so an oversized result is never built: 4000 bytes plus 96
          // pass, 4000 plus 97 fail.
          if (!part || out->size() + part->size() > kMaxValueBytes) return std::nullopt;
          *out += *part;
        }
        return out;
      }
      case Op::kConst:
        return Constant(p);
      case Op::kDirname: {
        std::optional<std::string> path = Fold(Operand(p, 0));
        if (!path || path->empty()) return std::nullopt;
        for (int64_t i = 0; i < p.levels; ++i) {
          std::string up = DirName(*path);
          // The level count may be as large as an int64 holds; the loop ends once a step changes
          // nothing instead of running the count out.
          if (up == *path) break;
          *path = std::move(up);
        }
        return path;
      }
      case Op::kRealpath: {
        std::optional<std::string> path = Fold(Operand(p, 0));
        if (!path || path->empty()) return std::nullopt;
        // A relative path is taken from the scope's directory, not from the working directory of a
        // process.
        return ResolveAgainst(scope_.dir, *path);
      }
      case Op::kNegate: {
        auto v = Integer(Operand(p, 0));
        if (!v) return std::nullopt;
        // Negated as unsigned because negating the lowest int64 is undefined in C++; here it wraps
        // round to itself.
        return std::to_string(static_cast<int64_t>(uint64_t{0} - static_cast<uint64_t>(*v)));
      }
      case Op::kBitNot: {
        auto v = Integer(Operand(p, 0));
        if (!v) return std::nullopt;
        return std::to_string(~*v);
      }
      case Op::kPlus: {
        std::optional<std::string> v = Fold(Operand(p, 0));
        // The number is parsed only as a check; the operand's own text is returned, not a reprint.
        if (!v || !ParseDecimal(*v)) return std::nullopt;
        return v;
      }
      case Op::kInt: {
        auto a = Integer(Operand(p, 0));
        if (!a) return std::nullopt;
        auto b = Integer(Operand(p, 1));
        if (!b) return std::nullopt;
        std::optional<int64_t> r = ApplyIntOp(static_cast<IntOp>(p.int_op), *a, *b);
        if (!r) return std::nullopt;
        return std::to_string(*r);
      }
    }
    return std::nullopt;
  }

 private:
  Handle Operand(const Part& p, uint32_t i) const { return exprs_.operands_[p.first + i]; }

  // Works on the folded text, so the quoted string '3' counts as an integer just like the literal
  // 3.
  std::optional<int64_t> Integer(Handle h) const {
    std::optional<std::string> v = Fold(h);
    if (!v) return std::nullopt;
    return ParseDecimal(*v);
  }

  // The key must already be lowered. The pointer refers into the scope's map and lives no longer
  // than its entry.
  const std::string* Find(const std::string& key) const {
    auto it = scope_.known->find(key);
    return it == scope_.known->end() ? nullptr : &it->second;
  }

  // The first hit wins. In namespace App, ROOT is tried as app\root, then as root; Config\ROOT is
  // tried as config\root, then as root.
  std::optional<std::string> Constant(const Part& p) const {
    if (scope_.known == nullptr) return std::nullopt;
    if (p.unqualified && !scope_.ns.empty()) {
      // Built here and not by the compiler, because the namespace belongs to the scope and may
      // differ between evaluations.
      std::string qualified(scope_.ns);
      qualified += '\\';
      qualified += p.text;
      if (const std::string* v = Find(LowerConstantName(qualified))) return *v;
    }
    if (const std::string* v = Find(p.key)) return *v;
    if (const std::string* v = Find(p.short_key)) return *v;
    // Comes after the lookups, so a known constant of that name takes precedence.
    if (p.separator_fallback) return "/";
    return std::nullopt;
  }

  const PathExprs& exprs_;
  const EvalScope& scope_;
};

// Notes both sizes first, so that a failed compile can be undone by cutting the tails; handles
// given out earlier stay valid.
PathExprs::Handle PathExprs::Add(const ast::Node* expr) {
  const size_t parts = parts_.size(), operands = operands_.size();
  if (std::optional<Handle> h = Compiler(*this).Compile(expr, 0)) return *h;
  // Nothing of an expression that never folds is kept.
  parts_.resize(parts);
  operands_.resize(operands);
  return kNever;
}

std::optional<std::string> PathExprs::Evaluate(Handle handle, const EvalScope& scope) const {
  // EvaluatePath passes the result of Add on unchecked, so kNever relies on this test and must
  // stay beyond any real index.
  if (handle >= parts_.size()) return std::nullopt;
  return Folder(*this, scope).Fold(handle);
}

std::optional<std::string> EvaluatePath(const ast::Node* expr, const EvalScope& scope) {
  PathExprs exprs;
  return exprs.Evaluate(exprs.Add(expr), scope);
}

std::string LowerConstantName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    const unsigned char b = static_cast<unsigned char>(c);
    // Starts over from the untouched name, since byte-wise lowering cannot handle letters outside
    // ASCII. The unsigned cast matters: where char is signed, such bytes would be negative and
    // miss this test.
    if (b >= 0x80) return types::LowerText(name);
    if (b >= 'A' && b <= 'Z') c = static_cast<char>(b + 32);
  }
  return out;
}

// Strips whole runs of either quote from both ends and returns a view into raw, which must stay
// alive. For 'ab' in quotes, start is 1 and end is 2, giving length 2; a text of quotes alone
// gives an empty view.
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

// All or nothing: skipping one argument would shift the others and falsify the count that Call
// tests. A spread argument fails because the number of values it stands for is unknown. The nodes
// still belong to the tree.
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
