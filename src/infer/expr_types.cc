// Expression typing: one dispatch over expression kinds; every typed node is
// recorded as a vertex of the graph.
#include <span>
#include <utility>
#include <vector>

#include "ast/name_text.h"
#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "base/text.h"
#include "infer/declared_types.h"
#include "infer/hierarchy.h"
#include "infer/infer_context.h"
#include "symbols/decl_parts.h"
#include "types/union.h"

namespace phpq::infer {
namespace {

using ast::NodeType;

// Lower-case names without `$` of PHP's superglobals.
constexpr std::string_view kSuperglobals[] = {
    "globals",     "_get",   "_post", "_server", "_session", "_cookie",
    "_request",    "_files", "_env",  "argv",    "argc",     "http_response_header",
    "php_errormsg"};

// A null Type and the unknown kind both count as not known, so one test tells whether a resolved
// type can be used.
bool IsKnown(const Type& t) { return t && !t.Is(types::TypeKind::kUnknown); }

// The two members sit in a stack array that NewUnion views, so joining two branches needs no
// vector here. Equal or unknown members are passed on as they are.
Type Union2(const Type& a, const Type& b) {
  const Type both[] = {a, b};
  return types::NewUnion(both);
}

// The types of one list's items, on a stack this thread's lists share: the
// items of a list nested in another's item are pushed above the outer
// list's and dropped before it pushes that item's type, so each list's types
// lie together, and a warm list allocates nothing.
class ListTypes {
 public:
  // Remembers the height of the shared stack at birth: entries below base_ belong to lists still
  // open further out.
  ListTypes() : stack_(Stack()), base_(stack_.size()) {}
  // Cuts the stack back to this list's start. Lists must therefore end in the reverse order of
  // their creation, which holds as long as they are plain local variables.
  ~ListTypes() {
    stack_.resize(base_);
    // Only the outermost list may give the buffer back, since no other list has entries in it
    // then. Resizing keeps the capacity, so the swap with an empty vector is what frees the memory
    // after an unusually long list.
    if (base_ == 0 && stack_.capacity() > kMaxKept) std::vector<Type>().swap(stack_);
  }
  // A copy would have the same base, and its destructor would drop the original's entries while
  // they are still in use.
  ListTypes(const ListTypes&) = delete;
  ListTypes& operator=(const ListTypes&) = delete;
  // Call this only while no inner list is alive, or the type lands in the inner list's range and
  // is dropped with it.
  void Push(Type t) { stack_.push_back(std::move(t)); }
  bool Empty() const { return stack_.size() == base_; }
  // The span points into the shared vector, so a later Push by any list on this thread may move
  // the storage from under it. With two outer entries and three of its own, a list has base_ 2 and
  // views indices 2 to 4.
  std::span<const Type> View() const { return {stack_.data() + base_, stack_.size() - base_}; }

 private:
  // Counted in elements, not bytes: 16384 types may stay reserved between lists.
  static constexpr size_t kMaxKept = 1 << 14;
  static std::vector<Type>& Stack() {
    // One stack per thread, so lists on different threads never mix and need no lock.
    thread_local std::vector<Type> stack;
    return stack;
  }
  // stack_ must stay declared before base_: members are initialised in declaration order, and
  // base_ is read from the stack.
  std::vector<Type>& stack_;
  const size_t base_;
};

// Left and Right of the binary operator and compound-assignment kinds.
// clang-format off
#define PHPQ_BINARY_KINDS(X)  \
  X(ExprBinaryBitwiseAnd)     \
  X(ExprBinaryBitwiseOr)      \
  X(ExprBinaryBitwiseXor)     \
  X(ExprBinaryShiftLeft)      \
  X(ExprBinaryShiftRight)     \
  X(ExprBinaryEqual)          \
  X(ExprBinaryNotEqual)       \
  X(ExprBinaryIdentical)      \
  X(ExprBinaryNotIdentical)   \
  X(ExprBinaryGreater)        \
  X(ExprBinaryGreaterOrEqual) \
  X(ExprBinarySmaller)        \
  X(ExprBinarySmallerOrEqual) \
  X(ExprBinaryBooleanOr)      \
  X(ExprBinaryLogicalOr)      \
  X(ExprBinaryLogicalXor)     \
  X(ExprBinaryBooleanAnd)     \
  X(ExprBinaryLogicalAnd)     \
  X(ExprBinaryPlus)           \
  X(ExprBinaryMinus)          \
  X(ExprBinaryMul)            \
  X(ExprBinaryDiv)            \
  X(ExprBinaryMod)            \
  X(ExprBinaryPow)
// A list of its own because these nodes keep their operands in Var and Expr. The concat and
// coalesce assignments are not on it, as ComputeNodeType casts those itself.
#define PHPQ_COMPOUND_KINDS(X) \
  X(ExprAssignShiftLeft)       \
  X(ExprAssignShiftRight)      \
  X(ExprAssignBitwiseAnd)      \
  X(ExprAssignBitwiseOr)       \
  X(ExprAssignBitwiseXor)      \
  X(ExprAssignPlus)            \
  X(ExprAssignMinus)           \
  X(ExprAssignMul)             \
  X(ExprAssignDiv)             \
  X(ExprAssignMod)             \
  X(ExprAssignPow)
// clang-format on

struct Operands {
  // Both pointers stay null for a kind on neither list, and TypeOfNode answers unknown for a null
  // node.
  const ast::Node* left = nullptr;
  const ast::Node* right = nullptr;
};

// Each kind is a separate class with its own fields, so the cast has to name the exact one; the
// macros write one case per kind. A kind added to a shared case in ComputeNodeType must also join
// a list here, or its operands come back null and are not typed.
Operands OperandsOf(const ast::Node* node) {
  switch (node->node_type) {
#define PHPQ_BINARY_CASE(kind) \
  case NodeType::kind:         \
    return {ast::Cast<ast::kind>(node)->Left, ast::Cast<ast::kind>(node)->Right};
    // ExprBinaryMul, for instance, becomes a case that casts to ast::ExprBinaryMul and returns its
    // Left and Right.
    PHPQ_BINARY_KINDS(PHPQ_BINARY_CASE)
#undef PHPQ_BINARY_CASE
#define PHPQ_COMPOUND_CASE(kind) \
  case NodeType::kind:           \
    return {ast::Cast<ast::kind>(node)->Var, ast::Cast<ast::kind>(node)->Expr};
    PHPQ_COMPOUND_KINDS(PHPQ_COMPOUND_CASE)
#undef PHPQ_COMPOUND_CASE
    default:
      return {};
  }
}

}  // namespace

// Takes the name without `$`. For `_GET` the length and first letter leave only `_get` and `_env`
// of the table, and the full comparison, which ignores ASCII case, settles it.
bool IsSuperglobalName(std::string_view name) {
  // Asked of nearly every variable: most differ in length or first letter,
  // told without a call.
  if (name.empty()) return false;
  const char first = base::AsciiLower(name.front());
  for (std::string_view s : kSuperglobals) {
    if (s.size() == name.size() && s.front() == first && base::EqualsAsciiFold(name, s)) {
      return true;
    }
  }
  return false;
}

// Gives a null Type outside a class, not the unknown type. The kept answer is keyed by ClassName
// alone, so it relies on Source reporting the same templates for that name throughout.
Type InferContext::ClassReceiverType() const {
  if (ClassName.empty()) return Type();
  // Every method and closure of a class asks again.
  if (receiver_.made && receiver_.class_name == ClassName) return receiver_.type;
  receiver_.class_name = ClassName;
  receiver_.type = ComputeClassReceiverType();
  receiver_.made = true;
  return receiver_.type;
}

// A class with template parameters becomes generic over those same parameters: a class Box
// declaring T gives Box<T>, with T left as a placeholder. Without a Source, a symbol or templates,
// the plain class type is the answer.
Type InferContext::ComputeClassReceiverType() const {
  Type self = types::MakeClassType(ClassName);
  if (Source != nullptr) {
    SymbolPtr s = Source->Lookup(ClassName);
    if (s != nullptr && !s->templates().empty()) {
      std::vector<Type> args;
      for (const types::TemplateParam& t : s->templates())
        args.push_back(types::MakeTemplateType(t.name));
      return types::MakeGenericType(self, std::move(args));
    }
  }
  return self;
}

// Names and type hints are read as text without being typed; any other expression is typed and its
// class taken from the result. An empty string means that no class was found.
std::string InferContext::ClassNameOfExpr(const ast::Node* expr, VarScope* scope) {
  if (expr == nullptr) return {};
  switch (expr->node_type) {
    case NodeType::Identifier:
    case NodeType::Nullable:
    case NodeType::NameFullyQualified:
    case NodeType::NameName:
    case NodeType::NameRelative: {
      std::string text = TypeHintText(expr);
      // `?Foo` names the class Foo, so the null marker has to go before the text can serve as a
      // class name.
      if (text.starts_with('?')) text.erase(0, 1);
      return text;
    }
    default: {
      const Type t = TypeOfNode(expr, scope);
      // The target of a class-string comes first, because such a value stands for the class it
      // names. Only when there is none does the type's own class count.
      std::string target = ClassStringTarget(t);
      return target.empty() ? ClassNameOfType(t) : target;
    }
  }
}

// The entry point for every child as well as the root: ComputeNodeType recurses through here, so
// inner nodes are recorded before the nodes around them. Null nodes and nodes past the depth limit
// give unknown and are not recorded.
Type InferContext::TypeOfNode(const ast::Node* node, VarScope* scope) {
  if (node == nullptr) return types::UnknownValue();
  Type type;
  {
    // Bounds the recursion, so deeply nested source cannot exhaust the call stack. The braces end
    // the guard before the vertex is recorded.
    const base::DepthGuard guard(depth_, kMaxDepth);
    if (guard.TooDeep()) return types::UnknownValue();
    type = ComputeNodeType(node, scope);
  }
  RecordVertex(node, type);
  return type;
}

// Call it through TypeOfNode, or the node gets no vertex. Children are typed even where the result
// does not depend on them, because typing records their vertices and runs the assignments inside
// them. The scope may be null, in which case variables have no bindings to find.
Type InferContext::ComputeNodeType(const ast::Node* node, VarScope* scope) {
  auto type = [&](const ast::Node* n) { return TypeOfNode(n, scope); };
  // Left before right, as PHP evaluates them, so that a variable assigned in the left operand is
  // already bound when the right one reads it.
  auto both = [&](const ast::Node* l, const ast::Node* r) {
    type(l);
    type(r);
  };
  switch (node->node_type) {
    // --- Literals and strings ---
    case NodeType::ScalarLnumber:
      return types::IntType();
    case NodeType::ScalarDnumber:
      return types::FloatType();
    case NodeType::ScalarString:
    case NodeType::ScalarEncapsedStringPart:
      return types::StringType();
    case NodeType::ScalarEncapsed:
      // The result is a string whatever the parts are; they are typed for the expressions they
      // hold.
      for (const ast::Node* p : ast::Cast<ast::ScalarEncapsed>(node)->Parts) type(p);
      return types::StringType();
    case NodeType::ScalarHeredoc:
      for (const ast::Node* p : ast::Cast<ast::ScalarHeredoc>(node)->Parts) type(p);
      return types::StringType();
    case NodeType::ScalarEncapsedStringBrackets: {
      const ast::Node* inner = ast::Cast<ast::ScalarEncapsedStringBrackets>(node)->Var;
      return inner != nullptr ? type(inner) : types::UnknownValue();
    }
    case NodeType::ScalarEncapsedStringVar: {
      const auto* v = ast::Cast<ast::ScalarEncapsedStringVar>(node);
      if (v->Dim != nullptr) type(v->Dim);
      const std::string_view name = VarNameText(v->Name);
      if (scope != nullptr && !name.empty()) {
        if (VarScope::Found f = scope->Get(name); f.found) return f.type;
      }
      return types::UnknownValue();
    }
    case NodeType::ScalarMagicConstant:
      // `__LINE__` is the one magic constant with an integer value; the others are strings.
      return base::EqualsAsciiFold(ast::Cast<ast::ScalarMagicConstant>(node)->Value, "__line__")
                 ? types::IntType()
                 : types::StringType();

    // --- Constants and ::class ---
    case NodeType::ExprConstFetch:
      return TypeConstFetch(node, scope);
    case NodeType::ExprClassConstFetch:
      return TypeClassConstFetch(node, scope);

    // --- Variables and array access ---
    case NodeType::ExprVariable: {
      const std::string_view name = VarNameText(node);
      if (name.empty()) return types::UnknownValue();
      if (scope != nullptr) {
        if (VarScope::Found f = scope->Get(name); f.found) {
          // Recorded only for a name the scope binds, together with whether it is a reference
          // there.
          RecordVarBinding(name, node, f.type, scope->IsRef(name));
          return f.type;
        }
      }
      // Reached only when the scope has no binding, so a local assignment to `$argv` outranks the
      // declared type. Symbols of variables are looked up with their `$`, and a declaration that
      // resolves to nothing known ends as unknown.
      if (Source != nullptr && IsSuperglobalName(name)) {
        SymbolPtr s = Source->Lookup("$" + std::string(name));
        if (s != nullptr && s->kind == symbols::SymbolKind::kVar && !s->return_type.empty()) {
          Type t = ResolveDeclaredType(s->return_type, s.get(), Source->Source());
          if (IsKnown(t)) return t;
        }
      }
      return types::UnknownValue();
    }
    case NodeType::ExprArrayDimFetch: {
      const auto* d = ast::Cast<ast::ExprArrayDimFetch>(node);
      const Type base = type(d->Var);
      // `$a[]` has no index, so Dim may be null.
      if (d->Dim != nullptr) type(d->Dim);
      // An array type has one element type for all keys, so the index plays no part.
      if (const auto* a = base.As<types::ArrayType>(); a != nullptr && a->elem) return a->elem;
      if (const auto* shape = base.As<types::ShapeType>()) {
        // Only a literal string can pick a field of a shape; with a computed key the field is not
        // known here.
        if (const auto* lit = ast::As<ast::ScalarString>(d->Dim)) {
          std::string_view key = lit->Value;
          // The literal still has its quotes: `'id'` is four bytes, and taking two from offset 1
          // leaves `id`. The size test keeps size() - 2 from wrapping on a single byte.
          if (key.size() > 1 && (key[0] == '\'' || key[0] == '"'))
            key = key.substr(1, key.size() - 2);
          for (const types::ShapeField& f : shape->fields)
            if (f.key == key) return f.type;
        }
      }
      return types::UnknownValue();
    }
    case NodeType::ExprBrackets:
      return type(ast::Cast<ast::ExprBrackets>(node)->Expr);
    case NodeType::ExprErrorSuppress:
      return type(ast::Cast<ast::ExprErrorSuppress>(node)->Expr);
    // Increments and decrements take the operand's type as it stands and bind nothing.
    case NodeType::ExprPreInc:
      return type(ast::Cast<ast::ExprPreInc>(node)->Var);
    case NodeType::ExprPreDec:
      return type(ast::Cast<ast::ExprPreDec>(node)->Var);
    case NodeType::ExprPostInc:
      return type(ast::Cast<ast::ExprPostInc>(node)->Var);
    case NodeType::ExprPostDec:
      return type(ast::Cast<ast::ExprPostDec>(node)->Var);
    case NodeType::Argument:
      return type(ast::Cast<ast::Argument>(node)->Expr);

    // --- Member access, calls and new: receivers, class parts and arguments
    // are typed; the member and call lookups give the result types.
    case NodeType::ExprPropertyFetch:
      return TypePropertyFetch(node, scope);
    case NodeType::ExprStaticPropertyFetch:
      return TypeStaticPropertyFetch(node, scope);
    case NodeType::ExprMethodCall:
      return TypeMethodCall(node, scope);
    case NodeType::ExprStaticCall:
      return TypeStaticCall(node, scope);
    case NodeType::ExprFunctionCall:
      return TypeFunctionCall(node, scope);
    case NodeType::ExprNew:
      return TypeNew(node, scope);
    case NodeType::ExprClosure:
      // The receiver of the enclosing class is handed in because a PHP closure inherits `$this`
      // from the method around it. Outside a class it is null.
      return TypeClosure(node, scope, ClassReceiverType());
    case NodeType::ExprArrowFunction:
      return TypeArrowFunction(node, scope, ClassReceiverType());

    // --- Operators ---
    case NodeType::ExprBinaryEqual:
    case NodeType::ExprBinaryNotEqual:
    case NodeType::ExprBinaryIdentical:
    case NodeType::ExprBinaryNotIdentical:
    case NodeType::ExprBinaryGreater:
    case NodeType::ExprBinaryGreaterOrEqual:
    case NodeType::ExprBinarySmaller:
    case NodeType::ExprBinarySmallerOrEqual:
    case NodeType::ExprBinaryBooleanOr:
    case NodeType::ExprBinaryLogicalOr:
    case NodeType::ExprBinaryLogicalXor: {
      const Operands b = OperandsOf(node);
      // Both sides use the scope as it is: unlike `&&` below, `||` narrows nothing for its right
      // side.
      both(b.left, b.right);
      return types::BoolType();
    }
    case NodeType::ExprBinaryBooleanAnd:
    case NodeType::ExprBinaryLogicalAnd: {
      const Operands b = OperandsOf(node);
      // The left side always runs, so it is typed in the outer scope and what it assigns stays
      // bound after the expression.
      type(b.left);
      // The right side runs only when the left holds; its bindings stay there.
      // A child scope sees what a fork would and is dropped as one, without
      // the copy.
      VarScopeLease fork = scope != nullptr ? NewVarScope(scope) : VarScopeLease();
      // In `$x instanceof A && $x->run()` this is what lets the right side see `$x` as an A.
      // Without a scope there is nothing to narrow, but the right side is still typed for its
      // vertices.
      if (fork) ApplyCondition(b.left, fork.get());
      TypeOfNode(b.right, fork.get());
      return types::BoolType();
    }
    case NodeType::ExprBooleanNot:
      type(ast::Cast<ast::ExprBooleanNot>(node)->Expr);
      return types::BoolType();
    case NodeType::ExprInstanceOf: {
      const auto* i = ast::Cast<ast::ExprInstanceOf>(node);
      type(i->Expr);
      // `$x instanceof $this->class`: the right side is an expression too.
      if (i->Class != nullptr && i->Class->node_type != NodeType::NameName &&
          i->Class->node_type != NodeType::NameFullyQualified &&
          i->Class->node_type != NodeType::NameRelative) {
        type(i->Class);
      } else {
        // This switch has no case for name nodes, so typing a plain class name would only give
        // unknown; it is recorded as a type hint instead.
        RecordTypeHint(i->Class);
      }
      return types::BoolType();
    }
    case NodeType::ExprBinarySpaceship: {
      const auto* b = ast::Cast<ast::ExprBinarySpaceship>(node);
      // `<=>` gives -1, 0 or 1, hence the integer.
      both(b->Left, b->Right);
      return types::IntType();
    }
    case NodeType::ExprBinaryConcat: {
      const auto* b = ast::Cast<ast::ExprBinaryConcat>(node);
      both(b->Left, b->Right);
      return types::StringType();
    }
    case NodeType::ExprBinaryCoalesce: {
      const auto* b = ast::Cast<ast::ExprBinaryCoalesce>(node);
      // Typed in a statement of its own because C++ leaves the order of function arguments open,
      // and the left side has to come first.
      const Type l = type(b->Left);
      return Union2(l, type(b->Right));
    }
    case NodeType::ExprBinaryPipe: {
      const auto* b = ast::Cast<ast::ExprBinaryPipe>(node);
      const Type l = type(b->Left);
      VarScopeLease child = NewVarScope(scope);
      // The piped value is visible as `$_` in a child scope, so the binding ends with the
      // expression while outer variables can still be read.
      child->SetVar("_", l);
      return TypeOfNode(b->Right, child.get());
    }
    case NodeType::ExprBinaryPlus:
    case NodeType::ExprBinaryMinus:
    case NodeType::ExprBinaryMul:
    case NodeType::ExprBinaryDiv:
    case NodeType::ExprBinaryMod:
    case NodeType::ExprBinaryPow: {
      const Operands b = OperandsOf(node);
      const Type l = type(b.left);
      // The operator is passed along because it affects the result: in PHP 7 / 2 is a float but 7
      // % 2 is an integer.
      return ArithmeticResultType(node->node_type, l, type(b.right));
    }
    // These kinds give no type of their own, but the expressions inside them
    // are typed, so that a lookup at a name inside finds its receiver.
    case NodeType::ExprBinaryBitwiseAnd:
    case NodeType::ExprBinaryBitwiseOr:
    case NodeType::ExprBinaryBitwiseXor:
    case NodeType::ExprBinaryShiftLeft:
    case NodeType::ExprBinaryShiftRight: {
      const Operands b = OperandsOf(node);
      both(b.left, b.right);
      return types::UnknownValue();
    }
    case NodeType::ExprBitwiseNot:
      type(ast::Cast<ast::ExprBitwiseNot>(node)->Expr);
      return types::UnknownValue();
    case NodeType::ExprClone:
      type(ast::Cast<ast::ExprClone>(node)->Expr);
      return types::UnknownValue();
    case NodeType::ExprCastUnset:
      type(ast::Cast<ast::ExprCastUnset>(node)->Expr);
      return types::UnknownValue();
    case NodeType::ExprShellExec:
      for (const ast::Node* part : ast::Cast<ast::ExprShellExec>(node)->Parts) type(part);
      return types::UnknownValue();
    case NodeType::ExprYield: {
      const auto* y = ast::Cast<ast::ExprYield>(node);
      if (y->Key != nullptr) type(y->Key);
      if (y->Val != nullptr) type(y->Val);
      return types::UnknownValue();
    }
    case NodeType::ExprYieldFrom:
      type(ast::Cast<ast::ExprYieldFrom>(node)->Expr);
      return types::UnknownValue();
    // A destructuring target: its keys and the fetches it writes through
    // are typed; the assignment binds the variables.
    case NodeType::ExprList:
      for (const ast::Node* item : ast::Cast<ast::ExprList>(node)->Items) {
        const auto* ai = ast::As<ast::ExprArrayItem>(item);
        // Entries that are not array items are passed over, as are items without a value.
        if (ai == nullptr) continue;
        if (ai->Key != nullptr) type(ai->Key);
        if (ai->Val != nullptr) type(ai->Val);
      }
      return types::UnknownValue();
    case NodeType::ExprUnaryMinus:
      // Mapped and not passed through, since PHP's unary signs convert their operand: -"5" is the
      // integer -5.
      return UnaryNumericType(type(ast::Cast<ast::ExprUnaryMinus>(node)->Expr));
    case NodeType::ExprUnaryPlus:
      return UnaryNumericType(type(ast::Cast<ast::ExprUnaryPlus>(node)->Expr));

    // --- Casts and language constructs ---
    case NodeType::ExprCastInt:
      type(ast::Cast<ast::ExprCastInt>(node)->Expr);
      return types::IntType();
    case NodeType::ExprCastDouble:
      type(ast::Cast<ast::ExprCastDouble>(node)->Expr);
      return types::FloatType();
    case NodeType::ExprCastString:
      type(ast::Cast<ast::ExprCastString>(node)->Expr);
      return types::StringType();
    case NodeType::ExprCastBool:
      type(ast::Cast<ast::ExprCastBool>(node)->Expr);
      return types::BoolType();
    case NodeType::ExprCastArray:
      type(ast::Cast<ast::ExprCastArray>(node)->Expr);
      return types::UntypedArray();
    case NodeType::ExprCastObject:
      type(ast::Cast<ast::ExprCastObject>(node)->Expr);
      return types::MakeClassType("stdClass");
    case NodeType::ExprPrint:
      type(ast::Cast<ast::ExprPrint>(node)->Expr);
      // `print` returns 1 in PHP, so its type is an integer.
      return types::IntType();
    case NodeType::ExprEmpty:
      type(ast::Cast<ast::ExprEmpty>(node)->Expr);
      return types::BoolType();
    case NodeType::ExprIsset:
      for (const ast::Node* v : ast::Cast<ast::ExprIsset>(node)->Vars) type(v);
      return types::BoolType();
    case NodeType::ExprEval:
      type(ast::Cast<ast::ExprEval>(node)->Expr);
      // The evaluated code may return anything, as may the files read by the include and require
      // kinds below, hence mixed.
      return types::MixedType();
    case NodeType::ExprExit:
      // A bare `exit;` has no expression. The never type says that control does not come back.
      if (const ast::Node* e = ast::Cast<ast::ExprExit>(node)->Expr) type(e);
      return types::NeverType();
    case NodeType::ExprInclude:
      type(ast::Cast<ast::ExprInclude>(node)->Expr);
      return types::MixedType();
    case NodeType::ExprIncludeOnce:
      type(ast::Cast<ast::ExprIncludeOnce>(node)->Expr);
      return types::MixedType();
    case NodeType::ExprRequire:
      type(ast::Cast<ast::ExprRequire>(node)->Expr);
      return types::MixedType();
    case NodeType::ExprRequireOnce:
      type(ast::Cast<ast::ExprRequireOnce>(node)->Expr);
      return types::MixedType();

    // --- Compound expressions ---
    case NodeType::ExprTernary: {
      const auto* t = ast::Cast<ast::ExprTernary>(node);
      // Typed in the outer scope, so what the condition assigns is bound in both branches and
      // afterwards.
      const Type cond = type(t->Cond);
      // Each branch gets a child scope that ends before the next begins, so neither sees what the
      // other binds or narrows.
      Type when_true, when_false;
      {
        // Child scopes, dropped as forks would be.
        VarScopeLease a = scope != nullptr ? NewVarScope(scope) : VarScopeLease();
        if (a) ApplyCondition(t->Cond, a.get());
        // `$a ?: $b` has no middle expression: the condition's own value is the result, and its
        // type is already at hand.
        when_true = t->TrueExpr != nullptr ? TypeOfNode(t->TrueExpr, a.get()) : cond;
      }
      {
        VarScopeLease b = scope != nullptr ? NewVarScope(scope) : VarScopeLease();
        // The false branch starts from the opposite of the condition: in `$x === null ? 0 : $x`
        // the last `$x` is one that is not null.
        if (b) ApplyNegatedCondition(t->Cond, b.get());
        when_false = TypeOfNode(t->FalseExpr, b.get());
      }
      return Union2(when_true, when_false);
    }
    case NodeType::ExprMatch: {
      const auto* m = ast::Cast<ast::ExprMatch>(node);
      type(m->Expr);
      ListTypes results;
      for (const ast::Node* a : m->Arms) {
        const auto* arm = ast::As<ast::ExprMatchArm>(a);
        if (arm == nullptr) continue;
        for (const ast::Node* c : arm->Conditions) type(c);
        // Typed into a local before the push, because a match or array nested in the arm uses the
        // same stack and must have dropped its entries first.
        Type result = type(arm->Result);
        results.Push(std::move(result));
      }
      // The union is built before the destructor of results cuts the stack, so the view is still
      // whole. A match without arms has no result to join and gives unknown.
      return results.Empty() ? types::UnknownValue() : types::NewUnion(results.View());
    }
    case NodeType::ExprArray: {
      ListTypes values;
      for (const ast::Node* item : ast::Cast<ast::ExprArray>(node)->Items) {
        const auto* ai = ast::As<ast::ExprArrayItem>(item);
        if (ai == nullptr) continue;
        if (ai->Key != nullptr) type(ai->Key);
        if (ai->Val == nullptr) continue;
        // For `[1, ['a'], 2.0]` the outer list holds int when the inner one starts at base 1,
        // pushes string and cuts back to 1. Only then is the inner array's type pushed, followed
        // by float.
        Type value = type(ai->Val);
        values.Push(std::move(value));
      }
      // `[1, 'a']` becomes an array of int or string. Keys are typed but do not shape the result,
      // so `['id' => 1]` is an array of int, not a shape; with no values the element type stays
      // open.
      return values.Empty() ? types::UntypedArray()
                            : types::MakeArrayType(types::NewUnion(values.View()));
    }

    // --- Assignments ---
    case NodeType::ExprAssign: {
      const auto* a = ast::Cast<ast::ExprAssign>(node);
      // Typed before the binding changes, so a variable on the left is looked up with the type it
      // had until now.
      type(a->Var);
      // The value also comes before the binding: in `$x = $x + 1` the right side must read the old
      // `$x`.
      const Type value = type(a->Expr);
      AssignToTarget(a->Var, scope, value);
      // An assignment is itself a value: in `$a = $b = 1` the inner one returns int, which is then
      // bound to `$a`.
      return value;
    }
    case NodeType::ExprAssignReference: {
      const auto* a = ast::Cast<ast::ExprAssignReference>(node);
      type(a->Var);
      const Type value = type(a->Expr);
      // The source expression goes along with its type, because after `$a = &$b` both names stand
      // for one variable.
      AssignByReference(a->Var, a->Expr, scope, value);
      return value;
    }
    case NodeType::ExprAssignCoalesce: {
      const auto* a = ast::Cast<ast::ExprAssignCoalesce>(node);
      const Type current = type(a->Var);
      const Type value = Union2(current, type(a->Expr));
      AssignToTarget(a->Var, scope, value);
      return value;
    }
    case NodeType::ExprAssignConcat: {
      const auto* a = ast::Cast<ast::ExprAssignConcat>(node);
      return TypeFixedCompoundAssign(a->Var, a->Expr, scope, types::StringType());
    }
    case NodeType::ExprAssignShiftLeft:
    case NodeType::ExprAssignShiftRight: {
      const Operands a = OperandsOf(node);
      // A shift gives an integer whatever the target held before, so the old type does not enter
      // the result.
      return TypeFixedCompoundAssign(a.left, a.right, scope, types::IntType());
    }
    case NodeType::ExprAssignBitwiseAnd:
    case NodeType::ExprAssignBitwiseOr:
    case NodeType::ExprAssignBitwiseXor: {
      const Operands a = OperandsOf(node);
      // PHP's `&=`, `|=` and `^=` work bytewise and give a string when both operands are strings,
      // so no one fixed type fits.
      return TypeFixedCompoundAssign(a.left, a.right, scope, types::UnknownValue());
    }
    case NodeType::ExprAssignPlus:
    case NodeType::ExprAssignMinus:
    case NodeType::ExprAssignMul:
    case NodeType::ExprAssignDiv:
    case NodeType::ExprAssignMod:
    case NodeType::ExprAssignPow: {
      const Operands a = OperandsOf(node);
      // The node is passed because its kind tells which operator decides the result.
      return TypeArithmeticCompoundAssign(node, a.left, a.right, scope);
    }
    default:
      // A kind without a case gives unknown and its children are not visited, so nothing inside it
      // is recorded. A new expression kind needs a case here even if only to type its children.
      return types::UnknownValue();
  }
}

}  // namespace phpq::infer
