#pragma once

// The walk behind CollectFileSymbols and the builders it hands each
// declaration to. Internal to the collector.

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ast/node.h"
#include "ast/nodes.h"
#include "containers/compact_text.h"
#include "phpdoc/docblock.h"
#include "symbols/decl_scope.h"
#include "symbols/stub_attributes.h"
#include "symbols/symbol.h"
#include "symbols/versions.h"

namespace phpq::symbols::internal {

// The walks recurse over untrusted trees; deeper nesting than this is not
// looked into.
inline constexpr int kMaxWalkDepth = 400;

struct ConstantValueText {
  std::string text;
  bool known = false;
};

class DeclarationCollector {
 public:
  explicit DeclarationCollector(const DeclScope& scope)
      : scope_(scope),
        stub_file_(IsStubPath(scope.file)),
        file_text_(scope.file),
        namespace_text_(scope.namespace_name) {}

  // Statements of the file, namespaces and class-like bodies.
  void WalkDeclarations(const ast::Node* node);
  // Statements of function, method and closure bodies.
  void WalkFunctionBody(const ast::Node* node);
  // Anonymous classes inside an expression.
  void WalkExpression(const ast::Node* node);

 private:
  void WalkNamespace(const ast::Node* node);
  void ExpressionStatement(const ast::Node* stmt, bool in_body);

  // Class-likes (declare_class_likes.cc).
  void DeclareClassLike(const ast::Node* node);
  void DeclareEnumCase(const ast::Node* node, const std::string& enum_fqcn);
  void DeclareDocTypeAliases(const phpdoc::DocBlock& doc, const std::string& owner,
                             const SharedText& doc_text, const ast::Node* owner_node,
                             const NameSet* locals);
  void DeclareDocProperties(const phpdoc::DocBlock& doc, const std::string& owner,
                            const SharedText& doc_text, const ast::Node* owner_node,
                            const NameSet* locals);
  void DeclareDocMethods(const phpdoc::DocBlock& doc, const std::string& owner,
                         const SharedText& doc_text, const ast::Node* owner_node,
                         const NameSet* locals);
  void DeclareTraitUses(const ast::NodeList& statements, const std::string& owner);
  void CollectTraitAdaptations(const ast::Node* trait_use, Symbol& symbol);

  // Functions, members and constants (declare_functions.cc).
  // What functions and methods share: templates, return and parameter
  // typing, the doc text (returned, for the doc members), versions,
  // attributes and the doc tags of callables.
  SharedText FillCallable(const ast::Node* return_hint, const ast::NodeList& parameters,
                          const ast::NodeList& attribute_groups, std::string_view doc_text,
                          const phpdoc::DocBlock& doc, const StubAttributes& attrs,
                          const NameSet* locals, Symbol& s);
  void DeclareFunction(const ast::Node* node);
  void DeclareMethod(const ast::Node* node);
  void DeclarePromotedProperties(const ast::NodeList& parameters, const phpdoc::DocBlock& doc,
                                 const NameSet* locals);
  void DeclareProperties(const ast::Node* node);
  void DeclareClassConstants(const ast::Node* node);
  void DeclareConstants(const ast::Node* node);
  // What one walk over an expression finds: define() and class_alias()
  // calls outside nested scopes (with whether "@" silences each), and the
  // anonymous classes, nested scopes included.
  struct ExpressionFinds {
    std::vector<std::pair<const ast::Node*, bool>> calls;
    std::vector<const ast::Node*> classes;
  };
  void ScanExpression(const ast::Node* expr, ExpressionFinds& finds);
  // Declares what the found calls define or alias.
  void DeclareDefinesAndAliases(const ast::Node* stmt,
                                std::span<const std::pair<const ast::Node*, bool>> calls);
  // Declares the found anonymous classes not declared yet, then looks into
  // their arguments.
  void DeclareAnonymousClasses(std::span<const ast::Node* const> classes);
  void DeclareDefine(const ast::Node* call);
  void DeclareClassAlias(const ast::Node* call, const ast::Node* stmt);
  // The value text of a constant's expression: its literal text or its
  // computed value (`known`), else the expression as written.
  ConstantValueText ConstantValue(const ast::Node* expr) const;
  // Walks a function's statements with its own set of `global` names.
  void WalkBody(const ast::NodeList& statements);

  // Imports and globals (declare_uses_globals.cc).
  void DeclareUses(const ast::Node* node);
  void DeclareGroupUses(const ast::Node* node);
  void DeclareGlobals(const ast::Node* stmt);
  void DeclareBodyGlobals(const ast::Node* stmt);
  void DeclareChainedGlobals(const ast::Node* expr, const ast::Node* fallback,
                             bool only_declared_globals);
  void NoteGlobalStatement(const ast::Node* node);
  void RecordGlobal(std::string_view name, const ast::Node* at, std::string type = {},
                    std::string_view doc = {});

  // Copies the node's position into the symbol when it has one and appends
  // the symbol to the file's list.
  void Emit(Symbol&& symbol, const ast::Node* at);
  // A Symbol with the file and the current namespace filled in.
  Symbol NewSymbol(SymbolKind kind) const;
  std::string TopLevelFqcn(std::string_view name) const;

  DeclScope scope_;
  // Whether the file is one of the bundled stubs; asked once per file.
  bool stub_file_;
  // The file and the last namespace as NewSymbol hands them out.
  containers::InternedText file_text_;
  mutable containers::InternedText namespace_text_;
  int depth_ = 0;
  // False when the parser found no anonymous class (nor closure or arrow
  // function) in the file's tree.
  bool expressions_hold_classes_ = true;
  // False when the parser found no call that may be a define() or
  // class_alias() in the file's tree.
  bool calls_may_declare_ = true;
  // Names listed by `global` statements of the body being walked; null
  // outside function bodies.
  std::vector<std::string>* body_globals_ = nullptr;
  // Anonymous classes already declared: expressions may be reached twice
  // (a closure statement is walked as an expression and as a body).
  std::unordered_set<const ast::Node*> anonymous_classes_;
  // The storage of the search for a returned $this, kept between bodies.
  std::vector<const ast::Node*> return_stack_;
  // ScanExpression's stack: a node, its parent's type, and whether it lies
  // inside a closure or class of the expression.
  struct ScanStep {
    const ast::Node* node;
    ast::NodeType parent;
    bool nested;
  };
  std::vector<ScanStep> scan_stack_;
};

// The member and property keys of an owner.
std::string MemberKey(std::string_view owner, std::string_view name);
std::string PropertyKey(std::string_view owner, std::string_view name_without_dollar);

// One level of parentheses and error suppression removed, repeatedly.
const ast::Node* Unparenthesized(const ast::Node* expr);
// The name of a variable written as a plain name ("$x" gives "x"); empty
// for `$$x` and `${expr}`.
std::string_view PlainVariableName(const ast::Node* expr);

}  // namespace phpq::symbols::internal
