#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ast/default_visitor.h"
#include "ast/node.h"
#include "base/pool.h"
#include "containers/fold_map.h"
#include "containers/hash_map.h"
#include "infer/guards_node_set.h"
#include "inspect/settings.h"
#include "inspect/text_arena.h"
#include "inspect/views.h"
#include "symbols/symbol_kind.h"

namespace phpq::inspect {

using ast::Position;

// 1 unnecessary, 2 deprecated.
using DiagTag = int32_t;

// One finding; Pos is absent when the node had no position.
struct DiagnosticRecord {
  std::optional<Position> Pos;
  std::string Message;
  int32_t Severity = 0;  // a Severity
  std::vector<DiagTag> Tags;
  std::string Code;
};

struct ClosureBinding {
  std::string_view boundClass;  // of the tree's text or the walker's arena
  bool scopeUnknown = false;
};
struct LabelInfo {
  std::optional<Position> position;
  int64_t body = 0;  // the function-like body holding it; 0 is top-level code
  int64_t loopDepth = 0;
  int64_t switchDepth = 0;
};
struct GotoRecord {
  std::string_view label;  // the key of labels: body and name
  std::string_view name;
  std::optional<Position> position;
  int64_t loopDepth = 0;
  int64_t switchDepth = 0;
};

// Pooled containers of the walker; a lease gives its map back, cleared, on
// every way out (a map grown past four times its first table is dropped).
// Import keys and names are views of the tree's text or of the walker's
// arena, both alive for the run.
using ImportMap = containers::FoldMap<std::string_view, std::string_view>;
using PositionMap = containers::FoldMap<std::optional<Position>, std::string_view>;
using NameSet = containers::FoldMap<containers::Empty>;
// Names of the tree's text or the walker's arena.
using NameViewSet = containers::FoldMap<containers::Empty, std::string_view>;
using NodeMap = containers::HashMap<const ast::Node*, const ast::Node*>;
using BindingMap = containers::HashMap<const ast::Node*, ClosureBinding>;
// Labels are keyed by their body and name (see LabelKey).
using LabelMap = containers::HashMap<std::string_view, LabelInfo>;
// Member lists by owner as asked, and member lookups by lower-cased class,
// separator and member (null: known to be missing).
using MembersCache = containers::HashMap<std::string_view, std::vector<symbols::SymbolPtr>>;
using SymbolCache = containers::HashMap<std::string_view, symbols::SymbolPtr>;
using GotoPositionMap = containers::HashMap<std::string_view, std::optional<Position>>;
using OffsetSet = containers::HashMap<int64_t, containers::Empty>;
using TokenSet = containers::HashMap<const lexer::Token*, containers::Empty>;
// A callee's parameters by name, for the argument checks.
using ParamIndex = containers::HashMap<std::string_view, int32_t>;
using BreakableStack = std::vector<uint8_t>;
using GotoList = std::vector<GotoRecord>;
template <typename M>
using Lease = typename base::Pool<M>::Lease;
Lease<ImportMap> TakeImportMap();
Lease<PositionMap> TakePositionMap();
Lease<NameSet> TakeNameSet();
Lease<NameViewSet> TakeNameViewSet();
Lease<NodeMap> TakeNextSiblingMap();  // size hint 1024
Lease<BindingMap> TakeBindingMap();
Lease<LabelMap> TakeLabelMap();
Lease<GotoPositionMap> TakeGotoPositionMap();
Lease<OffsetSet> TakeOffsetSet();  // size hint 32
Lease<BreakableStack> TakeBreakableStack();
Lease<GotoList> TakeGotoList();
Lease<MembersCache> TakeMembersCache();
Lease<TokenSet> TakeTokenSet();
// Ancestor methods by their fqcn.
using ParentMethods = containers::FoldMap<symbols::SymbolPtr>;
Lease<ParentMethods> TakeParentMethods();
Lease<SymbolCache> TakeSymbolCache();
Lease<ParamIndex> TakeParamIndex();
// Whether each class-like reaches a trait, by name (views of symbol text).
using ReachMap = containers::FoldMap<bool, std::string_view>;
Lease<ReachMap> TakeReachMap();
// Whether each asked class's ancestors are all known, by name.
using KnownHierarchies = containers::HashMap<std::string_view, bool>;
Lease<KnownHierarchies> TakeKnownHierarchies();

// Ancestor walks (parents, traits, interfaces) go no deeper than this: a
// generated chain of classes must not end the thread's stack.
inline constexpr int kMaxHierarchyDepth = 512;

// A class-like that the file declares at file or namespace level.
struct ClassLikeDeclaration {
  std::string_view name;
  const Position* position = nullptr;
};
// Appends the class-likes of the statements, braced namespaces entered.
void CollectClassLikeDeclarations(const ast::NodeList& statements,
                                  std::vector<ClassLikeDeclaration>* out);

// Attribute classes PHP declares: the last segment of the name.
bool IsBuiltinAttributeClass(std::string_view name);
// The pre-passes: short names of classes the file tests for existence, and
// constant names (also CLASS::NAME) it tests with the constant guard.
void CollectGuardedClasses(const ast::Node* root, NameSet* out);
void CollectGuardedConstants(const ast::Node* root, NameSet* out);
// A guard call's class argument: a string or X::class, not resolved.
bool ClassNameOfGuardArgument(const ast::Node* expr, std::string_view* name, TextArena* arena);

// Some trait_precedences entry excludes the trait's member.
bool IsExcludedByInsteadof(const symbols::Symbol& cls, std::string_view trait,
                           std::string_view member);
// The class uses the trait directly, through another trait or a parent.
bool ClassUsesTrait(const WorkspaceView* workspace, std::string_view class_name,
                    std::string_view trait, NameSet* visited);
// Doc-comment type words that never name a class.
bool IsBuiltinTypeWord(std::string_view name);

// The state of one inspection run: the context of the walk and the
// findings. Used by one task; every check of the main walk is a method.
class InspectionWalker : public ast::DefaultVisitor<InspectionWalker> {
 public:
  InspectionWalker(const WorkspaceView* workspace, std::string_view file_path,
                   const TypeView* types, const InspectionSettings* settings);

  // Files a finding through the settings' gate; a null pos is filtered by
  // level, disabled codes and overrides but not by suppression.
  void Report(const Position* pos, Severity severity, std::string message, std::string_view code,
              InspectionLevel level, std::vector<DiagTag> tags = {});

  // Report would keep the finding: its message need not be made otherwise.
  bool WouldKeep(const Position* pos, Severity severity, std::string_view code,
                 InspectionLevel level) const;

  // The main walk is Visit; recursive, so it runs on an analysis thread's stack.

  // NameText of the name, under the current namespace; "" for none. Kept
  // for the run.
  std::string_view QualifyName(const ast::Node* name);
  // A symbol for self/static/parent (filing their misuse outside classes)
  // or for a class the name resolution finds; null otherwise.
  symbols::SymbolPtr ResolveClassReference(const ast::Node* class_part);
  bool IsClassKeywordOutsideClass(const ast::Node* class_part) const;
  void RecordStaticRebinding(const ast::Node* call);
  void RecordMethodRebinding(const ast::Node* call);
  void RecordUseStatement(const ast::Node* use);
  void RecordGroupUse(const ast::Node* use);
  // X::class resolved, or a string naming a class; "" otherwise.
  // A view of the tree's text or the walker's arena.
  std::string_view ClassNameOfArgument(const ast::Node* expr);
  // Fills nextSibling: each child to the child that follows it.
  void CollectNextSiblings(const ast::Node* root);

  // Name resolution and the undefined-name checks. Results are views of
  // the tree's text or the walker's arena.
  std::string_view ResolveClassName(std::string_view name);
  std::string_view ResolveClassNameNode(const ast::Node* node);
  void MarkImportUsed(std::string_view name);
  void MarkUsed(std::string_view alias);
  bool IsCoveredByImport(const ast::Node* node, std::string_view resolved);
  symbols::SymbolPtr CheckClassReference(const ast::Node* node, std::string_view kind_word);
  void CheckClassNameConstant(const ast::Node* class_part);
  void CheckTypeClassNames(const ast::Node* type);
  // The imports a declared type names are used, where the type is not
  // checked itself (properties, class constants, closure returns).
  void MarkTypeImportsUsed(const ast::Node* type);
  void CheckConstantReference(const ast::Node* name);
  void CheckFunctionReference(const ast::Node* function);

  // Symbol and member lookups, cached for the run. The members are lent
  // from the run's cache, valid while the walker lives.
  std::span<const symbols::SymbolPtr> MembersOf(std::string_view owner);
  symbols::SymbolPtr FindOwnMember(std::string_view owner, std::string_view member);
  symbols::SymbolPtr FindMember(std::string_view class_name, std::string_view member,
                                NameSet* visited);
  symbols::SymbolPtr FindTraitAliasTarget(const symbols::Symbol& cls, std::string_view trait,
                                          std::string_view method, std::string_view alias,
                                          NameSet* visited);
  void CollectNamedMembers(std::string_view class_name, std::string_view member, NameSet* visited,
                           std::vector<symbols::SymbolPtr>* out);
  bool TraitUserHasMember(std::string_view trait, std::string_view member);
  bool ExtendsDynamicObjectClass(std::string_view class_name, NameSet* visited);
  bool AllowsDynamicProperties(std::string_view class_name, NameSet* visited);

  // Imports, aliases and reserved names.
  void RecordClassAliasCall(const ast::Node* call);
  void CheckConstAliasConflict(const ast::Node* statement);
  void CheckReservedFunctionName(const ast::Node* function);
  void CheckReservedClassName(const ast::Node* name, std::string_view kind_word);
  bool IsReservedClassName(std::string_view name) const;
  bool IsBuiltinTypeName(std::string_view name) const;

  // Goto labels of each function-like body; after the walk.
  void CheckGotoLabels();
  void CheckDuplicateDefinitions(const ast::Node* root);
  // The file's one class-like is named as the file; after the goto check.
  void CheckPsr4ClassName(const ast::Node* root, std::string_view path);
  // Removed, deprecated or not yet available declarations.
  void CheckVersionRules(const Position* pos, const symbols::Symbol* symbol);
  // Doc comments in front of the node's tokens: imports they use, unknown
  // classes of @var.
  void ScanNodeDocComments(const ast::Node* node);

  // Returns, control flow and declaration rules: the checks a node gets
  // before its children (flow_dispatch.cc), one file per group.
  void VisitFlowRules(const ast::Node* node);
  void CheckReturns(const ast::Node* declaration);
  void CheckReturnValueTypes(const ast::NodeList& statements, const ast::Node* return_type,
                             std::string_view function);
  void CheckDuplicateArrayKeys(const ast::Node* array);
  void CheckIllegalArrayKeyTypes(const ast::Node* array);
  void CheckDuplicateSwitchCases(const ast::Node* switch_statement);
  void CheckDuplicateSwitchDefaults(const ast::Node* switch_statement);
  void CheckSwitchCaseSeparators(const ast::Node* switch_statement);
  void CheckSwitchFallthrough(const ast::Node* switch_statement);
  void CheckDuplicateMatchConditions(const ast::Node* match);
  void CheckDuplicateMatchDefaults(const ast::Node* match);
  void CheckForeachVariableReuse(const ast::Node* foreach);
  void CheckBreakContinue(std::string_view keyword, const ast::Node* statement,
                          const ast::Node* level);
  void CheckUnreachableCode(const ast::NodeList& statements);
  void CheckUnreachableInIf(const ast::Node* if_statement);
  void CheckUnreachableInBranch(const ast::Node* branch);
  void CheckUnreachableInBody(const ast::Node* statement);
  void CheckTryWithoutCatchOrFinally(const ast::Node* try_statement);
  void CheckNestedTernary(const ast::Node* ternary);
  void CheckAbstractStatic(const ast::Node* method);
  void CheckAbstractPrivate(const ast::Node* method);
  void CheckInterfaceMethodVisibility(const ast::Node* method);
  void CheckMagicMethodModifiers(const ast::Node* method);
  void CheckOldStyleConstructor(const ast::Node* method);
  void CheckParameterOrder(const ast::NodeList& parameters);
  void CheckDefineLeadingSlash(const ast::Node* call);
  void CheckSelfAssignment(const ast::Node* assign);
  void CheckStringPlus(const ast::Node* plus);
  void CheckForeachByRefUnset(const ast::Node* foreach);
  void CheckStrictTypesDeclare(const ast::Node* declare, bool is_leading);
  void CheckNamespacePlacement(const ast::NodeList& root_statements);
  void CheckInstanceofOperand(const ast::Node* instanceof);
  // The loop and switch depths where the current function-like body
  // starts: break and continue leave only its own loops.
  int64_t bodyLoopBase = 0;
  int64_t bodySwitchBase = 0;
  size_t bodyBreakableBase = 0;
  // The file's leading strict_types declaration, if any.
  const ast::Node* leadingStrictTypes = nullptr;
  // Whether some inferred type of the file is never: -1 not yet known.
  int8_t typesHoldNever = -1;
  // The never-returning answers of the run's expressions, taken on first use.
  Lease<containers::HashMap<const ast::Node*, bool>> neverAnswers;

  // Members: undefined methods, properties and class constants, static
  // methods called through an instance (member_checks.cc).
  void CheckClassConstantMember(const ast::Node* fetch, const symbols::Symbol* cls);
  void CheckStaticPropertyFetch(const ast::Node* fetch);
  void CheckStaticCall(const ast::Node* call);
  void CheckMethodCall(const ast::Node* call);
  void CheckPropertyFetch(const ast::Node* fetch);
  // Every ancestor, trait and interface of the class is in the project:
  // else a member may come from one it does not hold. Kept for the run.
  bool MembersFullyKnown(std::string_view class_name);
  bool HierarchyKnown(std::string_view class_name, NameViewSet* visited);
  Lease<KnownHierarchies> hierarchyKnown = TakeKnownHierarchies();

  // Call arguments against the callee's parameters (call_arguments.cc).
  void CheckCallArguments(const Position* pos, const symbols::Symbol* callee,
                          const ast::NodeList& arguments);
  void CheckFunctionCallArguments(const ast::Node* call, const symbols::Symbol* callee);
  // The function a call of a name reaches, resolved as PHP does; null when
  // unknown or ambiguous.
  symbols::SymbolPtr CalledFunction(const ast::Node* call);

  // Variables passed to by-reference parameters, and the constructor `new`
  // calls (variable_checks.cc).
  symbols::SymbolPtr FindConstructor(const symbols::Symbol* cls);
  void RecordByRefFunctionArguments(const ast::Node* call, const symbols::Symbol* callee);
  void RecordByRefConstructorArguments(const symbols::Symbol* cls, const ast::NodeList& arguments);
  void RecordByRefArguments(const symbols::Symbol* callee, const ast::NodeList& arguments);
  // The four variable passes over the file's flow analysis.
  void CheckUndefinedVariables(FlowAnalysis* flow);
  void CheckUnusedVariables(FlowAnalysis* flow);
  void CheckUnusedParameters(FlowAnalysis* flow);
  void CheckGlobalStatementVariables(FlowAnalysis* flow);

  // Every same-named method of the class's ancestors, keyed by its fqcn.
  void CollectParentMethods(const symbols::Symbol* cls, std::string_view method,
                            ParentMethods* parents, NameSet* visited);
  void CheckMethodOverride(const ast::Node* method);
  void CheckOverrideAttribute(const ast::Node* method, const symbols::Symbol* cls);
  void CompareWithParent(const ast::Node* method, std::string_view name, bool untyped,
                         const symbols::Symbol* parent, NameSet* reported);

  // The unused class imports of the table in force.
  void ReportUnusedImports();

  const WorkspaceView* workspace;
  std::string_view filePath;  // the caller's, alive for the run
  std::string phpVersion;
  std::vector<DiagnosticRecord> diagnostics;
  // Names the walk builds live here for the run; the text fields below are
  // views of it or of the tree's text.
  TextArenaLease names;
  std::string_view currentNamespace;
  Lease<ImportMap> classImports;
  Lease<PositionMap> importPositions;
  Lease<NameViewSet> usedImports;
  Lease<ImportMap> functionImports;
  Lease<ImportMap> constantImports;
  bool checkUnusedImports = true;
  const TypeView* typeGraph;
  Lease<NameSet> guardedClassNames;
  Lease<NameSet> guardedConstantNames;
  infer::GuardedNodes guardedFunctionCalls;
  infer::GuardedNodes guardedMethodCalls;
  infer::GuardedNodes guardedPropertyFetches;
  Lease<NodeMap> nextSibling;  // null unless the by-reference foreach check is on
  std::string_view className;
  symbols::SymbolKind classKind{};
  bool classHasConstructor = false;
  std::string_view methodName;
  bool inConstructor = false;
  std::string_view functionName;
  int64_t loopDepth = 0;
  int64_t switchDepth = 0;
  Lease<BreakableStack> breakableStack;  // 1 loop, 2 switch
  int64_t pipeDepth = 0;
  int64_t functionDepth = 0;
  int64_t closureDepth = 0;
  std::string_view closureBoundClass;
  bool closureScopeUnknown = false;
  Lease<BindingMap> closureBindings;
  Lease<LabelMap> labels;
  Lease<GotoPositionMap> gotoPositions;
  Lease<GotoList> gotos;
  std::vector<const ast::Node*> byRefArgumentVariables;
  // Array accesses about to be visited that write or test a key, not read
  // it; each leaves the list when visited.
  std::vector<const ast::Node*> shapeKeyExempt;
  int8_t graphHasShapes = -1;  // some typed span is an array shape; -1 not yet known
  const InspectionSettings* settings;
  Lease<OffsetSet> offsetMarks;
  Lease<MembersCache> membersCache;
  Lease<SymbolCache> symbolCache;
  Lease<TokenSet> seenDocComments;  // doc comments already read, by token
  bool textMayHoldVarTags = true;   // the text holds "@var", or is unknown
  std::vector<std::string> scratchNames;
  bool strictTypes = false;
  // The function-like body the walk is in (0: top-level code) and the last
  // number given to one.
  int64_t currentBody = 0;
  int64_t lastBody = 0;

 private:
  // The walk: every node's doc comments and flow rules on entry, then the
  // types named here; the others walk their children.
  friend class ast::DefaultVisitor<InspectionWalker>;
  bool Enter(const ast::Node* node);
  void VisitRoot(const ast::Root* node);
  void VisitStmtNamespace(const ast::StmtNamespace* node);
  void VisitStmtUse(const ast::StmtUse* node);
  void VisitStmtGroupUse(const ast::StmtGroupUse* node);
  void VisitStmtClass(const ast::StmtClass* node);
  void VisitStmtInterface(const ast::StmtInterface* node);
  void VisitStmtTrait(const ast::StmtTrait* node);
  void VisitStmtEnum(const ast::StmtEnum* node);
  void VisitStmtFunction(const ast::StmtFunction* node);
  void VisitStmtClassMethod(const ast::StmtClassMethod* node);
  void VisitExprClosure(const ast::ExprClosure* node);
  void VisitExprArrowFunction(const ast::ExprArrowFunction* node);
  void VisitStmtFor(const ast::StmtFor* node);
  void VisitStmtForeach(const ast::StmtForeach* node);
  void VisitStmtWhile(const ast::StmtWhile* node);
  void VisitStmtDo(const ast::StmtDo* node);
  void VisitStmtSwitch(const ast::StmtSwitch* node);
  void VisitExprBinaryPipe(const ast::ExprBinaryPipe* node);
  void VisitStmtLabel(const ast::StmtLabel* node);
  void VisitStmtGoto(const ast::StmtGoto* node);
  void VisitExprStaticCall(const ast::ExprStaticCall* node);
  void VisitExprMethodCall(const ast::ExprMethodCall* node);
  void VisitExprPropertyFetch(const ast::ExprPropertyFetch* node);
  void VisitExprClassConstFetch(const ast::ExprClassConstFetch* node);
  void VisitExprNew(const ast::ExprNew* node);
  void VisitExprStaticPropertyFetch(const ast::ExprStaticPropertyFetch* node);
  void VisitExprConstFetch(const ast::ExprConstFetch* node);
  void VisitExprFunctionCall(const ast::ExprFunctionCall* node);
  void VisitAttribute(const ast::Attribute* node);
  void VisitStmtTraitUse(const ast::StmtTraitUse* node);
  void VisitStmtCatch(const ast::StmtCatch* node);
  void VisitExprInstanceOf(const ast::ExprInstanceOf* node);
  void VisitParameter(const ast::Parameter* node);
  void VisitStmtConstList(const ast::StmtConstList* node);
  void VisitStmtPropertyList(const ast::StmtPropertyList* node);
  void VisitExprArrayDimFetch(const ast::ExprArrayDimFetch* node);
  void VisitExprAssign(const ast::ExprAssign* node);
  void VisitExprAssignCoalesce(const ast::ExprAssignCoalesce* node);
  void VisitExprAssignReference(const ast::ExprAssignReference* node);
  void VisitExprIsset(const ast::ExprIsset* node);
  void VisitExprEmpty(const ast::ExprEmpty* node);
  void VisitStmtUnset(const ast::StmtUnset* node);
  void VisitExprBinaryCoalesce(const ast::ExprBinaryCoalesce* node);
  void VisitStmtConstant(const ast::StmtConstant* node);
  // A loop (1) or switch (2) body: what break and continue may leave.
  void VisitBreakable(const ast::Node* node, int kind);
  // Shape-key exemptions noted, then the children.
  void VisitExemptingShapeKeys(const ast::Node* node);
  void VisitClassLike(const ast::Node* node, symbols::SymbolKind kind);
  void VisitNamespace(const ast::Node* node);
  void VisitFunctionLike(const ast::Node* node);
  void VisitFunctionBody(const ast::Node* node);
  void CheckClassConstFetch(const ast::Node* node);
  // The class a rebinding call names.
  ClosureBinding ScopeClassOf(const ast::Node* expr);
  symbols::SymbolPtr LookupClassLike(std::string_view name) const;
  void CheckNew(const ast::Node* node);
  void CheckDocComments(const lexer::Token* owner);
  std::string_view LabelKey(std::string_view name);
  // The project's classes, read from All() once per run for the trait
  // users' test; and that test's answers.
  bool classesRead = false;
  std::vector<symbols::SymbolPtr> projectClasses;
  // The classes using each trait asked about, by the trait's name.
  // Made on first use: most runs ask of no trait.
  containers::HashMap<std::string_view, std::vector<symbols::SymbolPtr>> traitUsers;

  int hierarchyDepth = 0;  // levels of the ancestor walk in progress
};

// A position pointer for a node: null when it has none.
const Position* PositionOf(const ast::Node* node);

}  // namespace phpq::inspect
