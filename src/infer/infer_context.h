#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ast/node.h"
#include "containers/hash_map.h"
#include "infer/symbol_source.h"
#include "infer/templates.h"
#include "infer/type_graph.h"
#include "infer/var_scope.h"
#include "symbols/decl_scope.h"
#include "types/type.h"

namespace phpq::ast {
struct ExprFunctionCall;
struct ExprInstanceOf;
}  // namespace phpq::ast

namespace phpq::infer {

// Builds the type graph of one parsed file. Never fails: a root that is no
// Root node gives an empty graph. source may be null; lean skips the
// vertices of names, literals and string parts.
std::shared_ptr<const TypeGraph> BuildTypeGraph(std::string_view path, const ast::Node* root,
                                                const SymbolSource* source, bool lean);
// As above with the root's flow scope already built as the graph builds it
// (BuildFlowScope(root, nullptr, lean)), so the tree is not walked for it
// twice.
std::shared_ptr<const TypeGraph> BuildTypeGraph(std::string_view path, const ast::Node* root,
                                                const SymbolSource* source, bool lean,
                                                const FlowScope& flow);
// As above, asking through the caller's `lookup`, which keeps what it was
// told for the caller's next questions about the same file.
std::shared_ptr<const TypeGraph> BuildTypeGraph(std::string_view path, const ast::Node* root,
                                                SymbolLookup& lookup, bool lean,
                                                const FlowScope& flow);

// The range of a node; nullopt when the node or its position is absent.
struct NodeRangeResult {
  int32_t start = 0;
  int32_t end = 0;
  bool ok = false;
};
NodeRangeResult NodeRange(const ast::Node* node);
// A plain variable's name without `$` (a view of the tree's text); empty for
// `$$x` and any other node.
std::string_view VarNameText(const ast::Node* node);
// The member name written after `->` (a view of the tree's text); empty for
// a name computed at run time, as in `$o->$name` and `$o->{$expr}`.
std::string_view MemberNameText(const ast::Node* node);
// A `null` constant fetch, in any case, with or without a leading `\`.
bool IsNullConstFetch(const ast::Node* node);

// ParseTypeText of a resolved text with leading backslashes read away.
Type ParseResolvedType(std::string_view text);
// The arguments between a generic's `<` and `>`, split at top-level commas
// (all four bracket kinds counted); at least one piece.
std::vector<std::string_view> SplitGenericArgs(std::string_view text);
// The class name carried by class-string<T>; empty for anything else.
std::string ClassStringTarget(const Type& type);

// The value and key types of an iterated value; an object's are what its
// current() and key() return, looked up in source (which may be null).
Type IterableValueType(const Type& type, const SymbolSource* source = nullptr);
Type IterableKeyType(const Type& type, const SymbolSource* source = nullptr);
// The element type of a destructured value.
Type ElementTypeOf(const Type& type);
// "var->prop" of a property fetch on a plain variable, written in room;
// empty otherwise.
std::string_view PropertyFactKey(const ast::Node* property_fetch, std::string& room);
// One of PHP's superglobals (name without `$`, any case).
bool IsSuperglobalName(std::string_view name);
// The arithmetic rules of + - * / % ** (kind is the binary node's type).
Type ArithmeticResultType(ast::NodeType kind, const Type& left, const Type& right);
Type NumericNormalForm(const Type& type);
// Unary minus and plus: int for the integer group, float for float, else
// int|float.
Type UnaryNumericType(const Type& operand);
Type IntOrFloat();
bool ContainsArrayType(const Type& type);

// The state of one build, passed to every typing method. Its methods live in
// several files, one per job: the graph records (infer_context.cc), type text
// (type_text.cc) and the statement and expression typing.
class InferContext {
 public:
  InferContext(std::string_view path, SymbolLookup* source, TypeGraph* graph, bool lean);
  ~InferContext();
  InferContext(const InferContext&) = delete;
  InferContext& operator=(const InferContext&) = delete;

  std::string Path;
  SymbolLookup* Source = nullptr;  // null when the build has none
  TypeGraph* Graph = nullptr;
  std::string Namespace;  // no leading or trailing backslash
  std::string ClassName;  // fqcn of the class-like being walked
  // alias -> target, case-insensitive; swapped for a fresh table inside a
  // braced namespace.
  symbols::StringMap* Imports = nullptr;
  // `use function` targets by lower-cased alias and `use const` targets by
  // alias (constants are case-sensitive); kept apart from the class table.
  std::unordered_map<std::string, std::string> FunctionImports;
  std::unordered_map<std::string, std::string> ConstImports;
  // The function or method whose arguments are being typed; set by
  // CalleeGuard.
  SymbolPtr CurrentCallee;
  // Variable nodes of annotated foreach statements to their @var types.
  std::unique_ptr<containers::HashMap<const ast::Node*, Type>> InlineVarTypes;
  uint8_t DocVarMode = 0;
  const MetaOverrideProvider* Meta = nullptr;
  // The file's `@var`-carrying token of every node that has one (see
  // internal::IndexTaggedTokens); without it each statement's subtree is
  // searched.
  const containers::HashMap<const ast::Node*, const ast::Token*>* TaggedTokens = nullptr;

  // --- The graph's lists ---------------------------------------------------
  void RecordVertex(const ast::Node* node, Type type);
  void RecordVarBinding(std::string_view name, const ast::Node* variable, Type type,
                        bool by_ref = false);

  // --- Type text -------------------------------------------------------------
  // Class-like names of a type text made fully qualified; "" when the text is.
  std::string ResolveTypeText(std::string_view text) const;
  // The resolved text of a type-hint node; "" for none.
  std::string TypeHintText(const ast::Node* node) const;
  // `X::class` or a string literal naming a class; "" otherwise.
  std::string ClassNameArgText(const ast::Node* expr) const;
  void RegisterImport(int kind, std::string alias, std::string target);
  void RegisterUseImports(const ast::Node* use_stmt);
  void RegisterGroupUseImports(const ast::Node* group_use_stmt);
  void RegisterClassAliasCall(const ast::Node* expr);

  // --- Statement walk (statement_walk.cc, foreach_types.cc) ----------------
  void ProcessStatementList(const ast::NodeList& stmts, VarScope* scope);
  void VisitStatement(const ast::Node* stmt, VarScope* scope);
  void BindParameters(const ast::NodeList& params, VarScope* scope);
  void BindParametersWithSymbol(const symbols::Symbol& symbol, const ast::NodeList& params,
                                VarScope* scope, const ast::Node* decl);
  void BindClosureUseTypes(const ast::NodeList& uses, VarScope* outer, VarScope* inner);
  // The resolved type of a type-hint node recorded as its vertex.
  void RecordTypeHint(const ast::Node* hint);

  // --- Expressions (expr_types.cc, assign_types.cc, closure_types.cc) -------
  // The type of an expression, recorded as its vertex; Unknown for none.
  Type TypeOfNode(const ast::Node* node, VarScope* scope);
  Type ComputeNodeType(const ast::Node* node, VarScope* scope);
  // The receiver's type inside the current class; absent outside one.
  Type ClassReceiverType() const;
  // Types each argument's expression, recording its vertices.
  std::vector<Type> TypeArgumentsPlain(const ast::NodeList& args, VarScope* scope);
  std::string ClassNameOfExpr(const ast::Node* expr, VarScope* scope);
  // --- Narrowing by conditions (narrowing.cc) ------------------------------
  // The scope as it is where the condition holds, or fails.
  void ApplyCondition(const ast::Node* cond, VarScope* scope);
  void ApplyNegatedCondition(const ast::Node* cond, VarScope* scope);
  // A statement calling a function or static method that asserts its
  // arguments, or `assert(COND)`, narrows the rest of its statement list.
  void ApplyStatementAsserts(const ast::Node* expr, VarScope* scope);

  void AssignToTarget(const ast::Node* target, VarScope* scope, const Type& type);
  void AssignByReference(const ast::Node* target, const ast::Node* source, VarScope* scope,
                         const Type& type);
  Type TypeFixedCompoundAssign(const ast::Node* var, const ast::Node* expr, VarScope* scope,
                               const Type& type);
  Type TypeArithmeticCompoundAssign(const ast::Node* node, const ast::Node* var,
                                    const ast::Node* expr, VarScope* scope);

  // expected: the parameter types of the callable the closure is passed as;
  // they type the parameters declared without a hint.
  Type TypeClosure(const ast::Node* closure, VarScope* scope, const Type& this_type,
                   std::span<const Type> expected = {});
  Type TypeArrowFunction(const ast::Node* arrow, VarScope* scope, const Type& this_type,
                         std::span<const Type> expected = {});
  void BindParamsWithExpected(const ast::NodeList& params, VarScope* scope,
                              std::span<const Type> expected);
  // A closure or arrow function passed where a callable is expected, recorded
  // as its vertex.
  Type TypeClosureArgument(const ast::Node* expr, VarScope* scope, std::span<const Type> expected,
                           const Type& this_type);

  // --- Calls and constants (call_types.cc) ------------------------------
  SymbolPtr LookupFunctionSymbol(std::string_view name) const;
  // Through `use function`, the namespace, then the global name.
  SymbolPtr FindFunctionSymbol(std::string_view name) const;
  Type FunctionCallReturnType(std::string_view name, std::span<const Type> args) const;
  // The declared return type with templates bound from the argument types.
  Type CallReturnType(const symbols::Symbol& symbol, std::span<const Type> args) const;
  std::vector<Type> ParamTypesOf(const symbols::Symbol* symbol) const;
  struct CalleeTypes {
    SymbolPtr symbol;
    std::vector<Type> params;
  };
  CalleeTypes MethodParamTypes(const Type& receiver, std::string_view method) const;
  // The constructor as PHP finds it: own or inherited.
  CalleeTypes ConstructorParamTypes(std::string_view class_name) const;
  Type NewExpressionType(std::string_view class_name, std::span<const Type> args) const;
  // The namespace's constant first, then the global one, then `use const`.
  SymbolPtr LookupConstantSymbol(std::string_view name) const;
  // The declared type of the one static property of that name in the source.
  Type FindStaticPropertyType(std::string_view name);

  // The first argument whose value is a string, with its text; an
  // `X::class` argument counts as the resolved class name. Index -1 for
  // none.
  struct StringArgument {
    int index = -1;
    std::string text;
  };
  StringArgument FirstStringArgumentIndex(const ast::NodeList& args) const;
  // What the IDE meta directives make of a call; absent without a rule.
  Type FunctionOverrideType(std::string_view name, const ast::NodeList& args) const;
  Type MethodOverrideType(std::string_view class_name, std::string_view method,
                          const ast::NodeList& args) const;

  // --- Arguments (argument_types.cc) ---------------------------------------
  std::vector<Type> TypeArguments(const ast::NodeList& args, VarScope* scope,
                                  const symbols::Symbol* callee, std::span<const Type> param_types);
  static int ParamIndexForArgument(const std::vector<symbols::ParamInfo>& params,
                                   const ast::Node* arg, int position);
  void NarrowByRefArgument(const ast::Node* arg, VarScope* scope, const Type& type, bool by_ref);
  void ApplyParamOut(const ast::NodeList& args, VarScope* scope, const symbols::Symbol* symbol);
  Type CallableTypeOfSymbol(const symbols::Symbol* symbol) const;

  // Sets CurrentCallee for the typing of one call's arguments and restores
  // it on every way out.
  class CalleeGuard {
   public:
    CalleeGuard(InferContext& ctx, SymbolPtr callee)
        : ctx_(ctx), saved_(std::exchange(ctx.CurrentCallee, std::move(callee))) {}
    ~CalleeGuard() { ctx_.CurrentCallee = std::move(saved_); }
    CalleeGuard(const CalleeGuard&) = delete;
    CalleeGuard& operator=(const CalleeGuard&) = delete;

   private:
    InferContext& ctx_;
    SymbolPtr saved_;
  };

  // --- Member access and calls (member_access.cc) ---------------------------
  Type TypeConstFetch(const ast::Node* node, VarScope* scope);
  Type TypeClassConstFetch(const ast::Node* node, VarScope* scope);
  Type TypePropertyFetch(const ast::Node* node, VarScope* scope);
  Type TypeStaticPropertyFetch(const ast::Node* node, VarScope* scope);
  Type TypeMethodCall(const ast::Node* node, VarScope* scope);
  Type TypeStaticCall(const ast::Node* node, VarScope* scope);
  Type TypeFunctionCall(const ast::Node* node, VarScope* scope);
  Type TypeNew(const ast::Node* node, VarScope* scope);

  // A scope that lives until the build ends (function and closure bodies).
  VarScope* NewBuildScope(VarScope* parent);

 private:
  Type ComputeClassReceiverType() const;
  std::string Resolve(std::string_view text, int depth) const;
  std::string ResolveShape(std::string_view text, size_t opener, int depth) const;
  std::string ResolveCallable(std::string_view text, int depth) const;

  void VisitFunctionBody(const ast::Node* decl, const ast::Node* name, const ast::NodeList& params,
                         const ast::Node* return_type, VarScope* scope, bool is_method);
  void Narrow(const ast::Node* cond, VarScope* scope, bool polarity);
  void RecordNarrowed(const ast::Node* variable, Type type);
  // Either condition holds: a variable stays narrowed when both narrow it.
  void NarrowEither(const ast::Node* a, const ast::Node* b, VarScope* scope, bool polarity);
  void NarrowNullComparison(const ast::Node* left, const ast::Node* right, VarScope* scope,
                            bool to_null);
  void NarrowInstanceof(const ast::ExprInstanceOf* node, VarScope* scope, bool polarity);
  void NarrowByMemberExists(const ast::ExprFunctionCall* call, VarScope* scope);
  // Which asserts apply: those of a condition that holds, that fails, or of
  // a plain call (unconditional ones only).
  enum class AssertMode { kTrue, kFalse, kPlain };
  void ApplyAsserts(const symbols::Symbol& symbol, const ast::NodeList& args, VarScope* scope,
                    AssertMode mode);
  void ApplyConditionalTypes(const symbols::Symbol& symbol, const ast::NodeList& args,
                             VarScope* scope, bool polarity);
  void AssertVariable(VarScope* scope, const ast::Node* variable, const Type& type);
  Type AssertedType(const symbols::Symbol& symbol, const Type& type) const;

  void VisitClassLike(const ast::Node* decl, const ast::Node* name, const ast::NodeList& members,
                      VarScope* scope);
  void VisitIf(const ast::Node* stmt, VarScope* scope);
  void VisitTry(const ast::Node* stmt, VarScope* scope);
  void VisitForeach(const ast::Node* stmt, VarScope* scope);
  void VisitBody(const ast::Node* body, VarScope* scope);
  void BindForeachListTargets(const ast::Node* list, VarScope* scope);
  Type ParamType(const ast::Node* param, VarScope* scope);

  // Expression and statement nesting beyond this answers Unknown without
  // descending: user files nest without limit.
  static constexpr int kMaxDepth = 500;
  int depth_ = 0;
  // Narrowing records the narrowed variables as vertices (see
  // ApplyCondition).
  bool record_narrowed_ = true;
  // The foreach loops being walked; one inside kMostWidenedNesting of
  // them has no widening walk and no dry run.
  static constexpr int kMostWidenedNesting = 6;
  int foreach_depth_ = 0;

  // The receiver type of the class walked last.
  struct Receiver {
    std::string class_name;
    Type type;
    bool made = false;
  };
  mutable Receiver receiver_;

  // The owner of the method whose parameters were bound last, with the
  // template bindings its generic parents give it: a class's methods come
  // one after another.
  struct GenericOwner {
    std::string name;
    SymbolPtr symbol;  // null unless the owner has generic parents
    TemplateBindings bindings;
  };
  GenericOwner generic_owner_;
  const GenericOwner& GenericOwnerOf(std::string_view owner);

  // Lower-cased static property name to its one declaring symbol, or null
  // when two classes declare it; made on first use.
  std::unique_ptr<std::unordered_map<std::string, SymbolPtr>> static_props_;

  symbols::StringMapLease imports_lease_;
  std::vector<VarScopeLease> build_scopes_;
};

}  // namespace phpq::infer
