#pragma once

// The state of one reference walk and its name resolution. Internal to the
// reference collector.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ast/default_visitor.h"
#include "ast/node.h"
#include "symbols/decl_scope.h"
#include "symbols/declaration_collector.h"
#include "symbols/reference_collector.h"
#include "symbols/symbol_index.h"

namespace phpq::symbols::internal {

// Whether `text`, lowered as types::LowerText lowers it, is `word` (ASCII,
// lower case). ASCII text is compared in place; other text is lowered, as
// lowering a non-ASCII letter can give an ASCII one.
bool LowersTo(std::string_view text, std::string_view word);

// The imports in force: classes and functions match without regard to
// case, constants exactly.
struct ImportScope {
  StringMap* classes = nullptr;
  StringMap* functions = nullptr;
  std::unordered_map<std::string, std::string>* constants = nullptr;
};

class ReferenceWalk : public ast::DefaultVisitor<ReferenceWalk> {
 public:
  ReferenceWalk(std::string_view file, const SymbolIndex* index,
                const GlobalStatementChecker* checker, std::vector<RefEdge>* out,
                std::vector<DeferredName>* deferred = nullptr)
      : DefaultVisitor(kMaxWalkDepth),
        file_(file),
        index_(index),
        checker_(checker),
        out_(out),
        deferred_(deferred) {}

  ImportScope imports;
  std::string namespace_name;
  std::string current_class;
  std::string parent_class;

  // The walk (reference_collector.cc): Visit any node. The types named here
  // hold references of their own; the others walk their children or hold
  // none (VisitChildren says which).
  void VisitChildren(const ast::Node* node);
  void VisitStmtNamespace(const ast::StmtNamespace* node);
  void VisitStmtUse(const ast::StmtUse* node);
  void VisitStmtGroupUse(const ast::StmtGroupUse* node);
  void VisitStmtClass(const ast::StmtClass* node);
  void VisitStmtInterface(const ast::StmtInterface* node);
  void VisitStmtEnum(const ast::StmtEnum* node);
  void VisitStmtTrait(const ast::StmtTrait* node);
  void VisitStmtClassMethod(const ast::StmtClassMethod* node);
  void VisitStmtFunction(const ast::StmtFunction* node);
  void VisitStmtClassConstList(const ast::StmtClassConstList* node);
  void VisitStmtConstList(const ast::StmtConstList* node);
  void VisitStmtEnumCase(const ast::StmtEnumCase* node);
  void VisitStmtPropertyList(const ast::StmtPropertyList* node);
  void VisitStmtPropertyHook(const ast::StmtPropertyHook* node);
  void VisitStmtForeach(const ast::StmtForeach* node);
  void VisitStmtCatch(const ast::StmtCatch* node);
  void VisitStmtDeclare(const ast::StmtDeclare* node);
  void VisitStmtStatic(const ast::StmtStatic* node);
  void VisitStmtTraitUse(const ast::StmtTraitUse* node);
  void VisitExprMatch(const ast::ExprMatch* node);
  void VisitExprList(const ast::ExprList* node);
  void VisitExprArray(const ast::ExprArray* node);
  void VisitExprVariable(const ast::ExprVariable* node);
  void VisitExprAssign(const ast::ExprAssign* node);
  void VisitExprNew(const ast::ExprNew* node);
  void VisitExprFunctionCall(const ast::ExprFunctionCall* node);
  void VisitExprStaticCall(const ast::ExprStaticCall* node);
  void VisitExprMethodCall(const ast::ExprMethodCall* node);
  void VisitExprPropertyFetch(const ast::ExprPropertyFetch* node);
  void VisitExprStaticPropertyFetch(const ast::ExprStaticPropertyFetch* node);
  void VisitExprClassConstFetch(const ast::ExprClassConstFetch* node);
  void VisitExprConstFetch(const ast::ExprConstFetch* node);
  void VisitExprInstanceOf(const ast::ExprInstanceOf* node);
  void VisitExprClosure(const ast::ExprClosure* node);
  void VisitExprArrowFunction(const ast::ExprArrowFunction* node);

  // Name resolution (reference_names.cc).
  std::string ResolveTypeRef(const ast::Node* node) const;
  std::string QualifyClassName(std::string_view text) const;
  std::string ResolveFunctionName(const ast::Node* node) const;
  std::string ResolveConstName(const ast::Node* node) const;
  std::string ResolveConstText(std::string_view text) const;
  std::string ResolveClassExpr(const ast::Node* node) const;
  // An unqualified function or constant name inside the namespace, through
  // the index; without one, the qualified name, noted for settling when
  // the walk defers.
  std::string SettleName(std::string qualified, std::string_view global, bool constant) const;
  // A class name through the class imports and the namespace.
  std::string ResolveWithImports(std::string_view name) const;
  void CollectUseListRefs(const ast::Node* node);
  void CollectGroupUseRefs(const ast::Node* node);

 private:
  void Add(std::string target, RefKind kind, const ast::Node* at);
  // An edge for each class name of a type hint: one per member of a union
  // or intersection, in order.
  void AddTypeRefs(const ast::Node* hint, const ast::Node* at);
  void Namespace(const ast::Node* node);
  void ClassLike(const ast::Node* node);
  void FunctionLike(const ast::NodeList& attribute_groups, const ast::NodeList& parameters,
                    const ast::Node* return_type, bool constructor);
  void Body(const ast::NodeList& statements);
  void Properties(const ast::Node* node);
  void Attributes(const ast::NodeList& groups);
  void Arguments(const ast::NodeList& arguments);
  void Assignment(const ast::Node* target, const ast::Node* value);
  void GlobalRead(const ast::Node* variable, bool write);
  void RecordGlobalWrite(const ast::Node* target);
  void FunctionCall(const ast::Node* node);
  void CallableArray(const ast::Node* node);
  bool ImportedAlias(std::string_view first_segment, std::string* target) const;
  // A class_alias() call makes a class of that name at run time: the name
  // alone stands for the class, but it is no alias of a namespace, so a
  // qualified name starting with it is left as written.
  void NoteClassAlias(std::string_view alias, std::string target);
  void ForgetClassAlias(std::string_view alias);
  bool IsClassAliasName(std::string_view name) const;
  std::string TopLevelName(std::string_view name) const;

  std::string file_;
  const SymbolIndex* index_;
  const GlobalStatementChecker* checker_;
  std::vector<RefEdge>* out_;
  std::vector<DeferredName>* deferred_;
  // The deferred names by qualified name and kind, as indexes into
  // *deferred_; and the one SettleName gave last, which the edge added
  // next carries.
  std::unordered_map<std::string, uint32_t> deferred_ids_;
  mutable std::optional<DeferredName> pending_;
  std::vector<const ast::Node*> rights_;
  std::vector<const ast::Node*> type_members_;  // AddTypeRefs' stack
  int function_depth_ = 0;
  std::unordered_set<std::string> class_alias_names_;  // lowered
};

}  // namespace phpq::symbols::internal
