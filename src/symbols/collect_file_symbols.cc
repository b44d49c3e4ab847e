/*
 * Walks a parsed file's tree once and appends a Symbol to the scope's result for the declarations
 * it meets. Top-level code goes through WalkDeclarations and function bodies through
 * WalkFunctionBody, and both fall back to VisitNestedStatements for compound statements.
 * Expressions are scanned separately, on an explicit stack, for calls and anonymous classes, and
 * the classes found go back into WalkDeclarations. The namespace, current class and imports live
 * in one shared scope, so statements must be visited in source order. Recursion is bounded by a
 * depth guard, and whatever lies deeper is left out.
 */
#include "symbols/collect_file_symbols.h"

#include <algorithm>
#include <cstddef>

#include "ast/child_slots.h"
#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "symbols/declaration_collector.h"
#include "symbols/name_resolution.h"
#include "symbols/names.h"

namespace phpq::symbols {

namespace {

// One declaration walk over the tree, each Symbol going where `scope` says.
void WalkFile(std::string_view path, const ast::Node* root, DeclScope& scope) {
  // The leases own the tables and end with this function, while the scope keeps only plain
  // pointers to them. The whole walk therefore has to happen here; afterwards only the result may
  // still be used.
  StringMapLease imports = TakeStringMap();
  NameSetLease templates = TakeNameSet();
  NameSetLease locals = TakeNameSet();
  StringMapLease constants = TakeStringMap();
  scope.class_imports = imports.get();
  scope.template_names = templates.get();
  scope.local_type_names = locals.get();
  scope.known_constants = constants.get();
  scope.file = std::string(path);
  internal::DeclarationCollector(scope).WalkDeclarations(root);
}

}  // namespace

FileSymbols CollectFileSymbols(std::string_view path, const ast::Node* root) {
  FileSymbols out;
  DeclScope scope;
  scope.result = &out;
  WalkFile(path, root, scope);
  return out;
}

namespace {

// Passes each statement nested directly in a compound statement (blocks,
// branches, loop bodies, switch cases, try parts) to visit, in source order;
// nothing for any other node.
template <typename Fn>
void VisitNestedStatements(const ast::Node* node, Fn visit) {
  using T = ast::NodeType;
  // The visitor can be handed null, for instance when an if has no else or a try no finally. Both
  // walkers passed in return at once on null.
  auto each = [&](const ast::NodeList& list) {
    for (const ast::Node* s : list) visit(s);
  };
  switch (node->node_type) {
    case T::StmtStmtList:
      each(ast::Cast<ast::StmtStmtList>(node)->Statements);
      break;
    case T::StmtDefault:
      each(ast::Cast<ast::StmtDefault>(node)->Statements);
      break;
    case T::StmtCase:
      each(ast::Cast<ast::StmtCase>(node)->Statements);
      break;
    case T::StmtFinally:
      each(ast::Cast<ast::StmtFinally>(node)->Statements);
      break;
    case T::StmtIf: {
      const auto* s = ast::Cast<ast::StmtIf>(node);
      visit(s->Stmt);
      each(s->ElseIfs);
      visit(s->Else);
      break;
    }
    case T::StmtElseIf:
      visit(ast::Cast<ast::StmtElseIf>(node)->Stmt);
      break;
    case T::StmtElse:
      visit(ast::Cast<ast::StmtElse>(node)->Stmt);
      break;
    case T::StmtWhile:
      visit(ast::Cast<ast::StmtWhile>(node)->Stmt);
      break;
    case T::StmtDo:
      visit(ast::Cast<ast::StmtDo>(node)->Stmt);
      break;
    case T::StmtFor:
      visit(ast::Cast<ast::StmtFor>(node)->Stmt);
      break;
    case T::StmtForeach:
      visit(ast::Cast<ast::StmtForeach>(node)->Stmt);
      break;
    case T::StmtDeclare:
      visit(ast::Cast<ast::StmtDeclare>(node)->Stmt);
      break;
    case T::StmtSwitch:
      each(ast::Cast<ast::StmtSwitch>(node)->Cases);
      break;
    case T::StmtTry: {
      const auto* s = ast::Cast<ast::StmtTry>(node);
      each(s->Statements);
      each(s->Catches);
      visit(s->Finally);
      break;
    }
    case T::StmtCatch:
      each(ast::Cast<ast::StmtCatch>(node)->Statements);
      break;
    default:
      break;
  }
}

}  // namespace

namespace internal {

// The owner and name keep the spelling they are given. Evaluator::ClassConstant builds the same
// sequence by hand when it looks up a value, so the two must change together.
std::string MemberKey(std::string_view owner, std::string_view name) {
  std::string key;
  key.reserve(owner.size() + kMemberSeparator.size() + name.size());
  key.append(owner).append(kMemberSeparator).append(name);
  return key;
}

std::string PropertyKey(std::string_view owner, std::string_view name_without_dollar) {
  std::string key;
  key.reserve(owner.size() + kPropertySeparator.size() + name_without_dollar.size());
  key.append(owner).append(kPropertySeparator).append(name_without_dollar);
  return key;
}

const ast::Node* Unparenthesized(const ast::Node* expr) {
  while (const auto* b = ast::As<ast::ExprBrackets>(expr)) expr = b->Expr;
  return expr;
}

// Empty means that the expression is not a variable with a literal name. For $count the stored
// name starts with the dollar, and "count" is returned.
std::string_view PlainVariableName(const ast::Node* expr) {
  const auto* var = ast::As<ast::ExprVariable>(expr);
  if (var == nullptr) return {};
  std::string_view name = IdentifierText(var->Name);
  if (!name.starts_with('$')) return {};
  return name.substr(1);
}

// The position stays unset here; Emit fills it in from the node.
Symbol DeclarationCollector::NewSymbol(SymbolKind kind) const {
  Symbol s;
  s.kind = kind;
  // Interned once per file and once per namespace, not once per Symbol.
  if (namespace_text_.view() != scope_.namespace_name) namespace_text_ = scope_.namespace_name;
  s.namespace_name = namespace_text_;
  s.file = file_text_;
  return s;
}

// With namespace App\Model, User becomes App\Model\User: 9 + 1 + 4 = 14 characters reserved. In
// the global namespace the name stands alone, without a leading backslash.
std::string DeclarationCollector::TopLevelFqcn(std::string_view name) const {
  if (scope_.namespace_name.empty()) return std::string(name);
  std::string fqcn;
  fqcn.reserve(scope_.namespace_name.size() + 1 + name.size());
  fqcn.append(scope_.namespace_name).append("\\").append(name);
  return fqcn;
}

// The position is copied by value, so the Symbol does not depend on the node afterwards. Without a
// node or a position it keeps its default.
void DeclarationCollector::Emit(Symbol&& symbol, const ast::Node* at) {
  if (at != nullptr) {
    if (const base::Position* p = at->GetPosition()) symbol.pos = *p;
  }
  scope_.result->push_back(std::move(symbol));
}

void DeclarationCollector::WalkNamespace(const ast::Node* node) {
  const auto* ns = ast::Cast<ast::StmtNamespace>(node);
  if (ns->OpenBraceToken == nullptr) {
    // An unbraced namespace holds until the next one and starts without
    // imports.
    scope_.namespace_name = NameText(ns->Name);
    scope_.current_class.clear();
    scope_.class_imports->Reset();
    for (const ast::Node* s : ns->Statements) WalkDeclarations(s);
    return;
  }
  // The copy holds pointers to the result and the known constants, so what the block adds to them
  // survives the restore. Imports get a fresh table, which keeps the block's use statements and
  // those outside it apart.
  DeclScope saved = scope_;
  StringMapLease imports = TakeStringMap();
  scope_.namespace_name = NameText(ns->Name);
  scope_.current_class.clear();
  scope_.class_imports = imports.get();
  for (const ast::Node* s : ns->Statements) WalkDeclarations(s);
  // Must run before the lease ends, or class_imports would point at a table already given back.
  scope_ = saved;
}

void DeclarationCollector::ExpressionStatement(const ast::Node* stmt, bool in_body) {
  const auto* es = ast::Cast<ast::StmtExpression>(stmt);
  // One walk finds both the calls and the anonymous classes; a tree with
  // neither is not walked.
  ExpressionFinds finds;
  if (calls_may_declare_ || expressions_hold_classes_) ScanExpression(es->Expr, finds);
  DeclareDefinesAndAliases(stmt, finds.calls);
  if (in_body) {
    DeclareBodyGlobals(stmt);
  } else if (scope_.current_class.empty()) {
    DeclareGlobals(stmt);
  }
  if (es->Expr == nullptr) return;
  // The guard covers only the descent into anonymous classes; defines, aliases and globals of this
  // statement have been handled by now.
  base::DepthGuard guard(depth_, kMaxWalkDepth);
  if (guard.TooDeep()) return;
  DeclareAnonymousClasses(finds.classes);
}

void DeclarationCollector::WalkDeclarations(const ast::Node* node) {
  if (node == nullptr) return;
  base::DepthGuard guard(depth_, kMaxWalkDepth);
  if (guard.TooDeep()) return;
  using T = ast::NodeType;
  auto each = [this](const ast::NodeList& list) {
    for (const ast::Node* s : list) WalkDeclarations(s);
  };
  switch (node->node_type) {
    case T::StmtClass:
    case T::StmtInterface:
    case T::StmtTrait:
    case T::StmtEnum:
      DeclareClassLike(node);
      break;
    case T::StmtFunction:
      DeclareFunction(node);
      break;
    case T::StmtClassMethod:
      DeclareMethod(node);
      break;
    case T::StmtPropertyList:
      DeclareProperties(node);
      break;
    case T::StmtClassConstList:
      DeclareClassConstants(node);
      break;
    case T::StmtConstList:
      DeclareConstants(node);
      break;
    case T::StmtUse:
      DeclareUses(node);
      break;
    case T::StmtGroupUse:
      DeclareGroupUses(node);
      break;
    case T::StmtExpression:
      ExpressionStatement(node, false);
      break;
    case T::StmtNamespace:
      WalkNamespace(node);
      break;
    case T::Root:
      // The facts record an absence, so a clear bit means the expressions must be searched. With
      // tree_facts 0 both members become true. They have to be set before the statements are
      // walked, because ExpressionStatement and WalkExpression read them.
      expressions_hold_classes_ = (node->tree_facts & ast::kNoScopeInExpressions) == 0;
      calls_may_declare_ = (node->tree_facts & ast::kNoDefineOrAliasCall) == 0;
      each(ast::Cast<ast::Root>(node)->Statements);
      break;
    default:
      // This is how conditional declarations are found: for if (...) { function f() {} } the walk
      // goes from the if to its statement list and then to the function.
      VisitNestedStatements(node, [this](const ast::Node* s) { WalkDeclarations(s); });
      break;
  }
}

void DeclarationCollector::WalkFunctionBody(const ast::Node* node) {
  if (node == nullptr) return;
  base::DepthGuard guard(depth_, kMaxWalkDepth);
  if (guard.TooDeep()) return;
  using T = ast::NodeType;
  switch (node->node_type) {
    case T::StmtClass:
    case T::StmtInterface:
    case T::StmtTrait:
    case T::StmtEnum:
    case T::StmtFunction:
      WalkDeclarations(node);
      break;
    case T::StmtExpression: {
      ExpressionStatement(node, true);
      const ast::Node* expr = ast::Cast<ast::StmtExpression>(node)->Expr;
      // Applies only when the closure is the whole statement. ExpressionStatement has looked for
      // anonymous classes inside it, but its statements still need a body walk of their own.
      if (ast::As<ast::ExprClosure>(expr) != nullptr ||
          ast::As<ast::ExprArrowFunction>(expr) != nullptr) {
        WalkFunctionBody(expr);
      }
      break;
    }
    case T::ExprClosure: {
      WalkExpression(node);
      WalkBody(ast::Cast<ast::ExprClosure>(node)->Statements);
      break;
    }
    case T::ExprArrowFunction:
      WalkExpression(node);
      WalkExpression(ast::Cast<ast::ExprArrowFunction>(node)->Expr);
      break;
    case T::StmtEcho:
      for (const ast::Node* e : ast::Cast<ast::StmtEcho>(node)->Exprs) WalkExpression(e);
      break;
    case T::StmtReturn:
      WalkExpression(ast::Cast<ast::StmtReturn>(node)->Expr);
      break;
    case T::StmtGlobal:
      NoteGlobalStatement(node);
      break;
    default:
      VisitNestedStatements(node, [this](const ast::Node* s) { WalkFunctionBody(s); });
      break;
  }
}

// Each body gets its own list of global names, so a nested closure neither sees nor changes the
// outer one. The list is local, and the old pointer must be back in place before returning.
void DeclarationCollector::WalkBody(const ast::NodeList& statements) {
  std::vector<std::string> globals;
  std::vector<std::string>* saved = body_globals_;
  body_globals_ = &globals;
  for (const ast::Node* s : statements) WalkFunctionBody(s);
  body_globals_ = saved;
}

void DeclarationCollector::WalkExpression(const ast::Node* node) {
  // Only anonymous classes are looked for here.
  if (node == nullptr || !expressions_hold_classes_) return;
  base::DepthGuard guard(depth_, kMaxWalkDepth);
  if (guard.TooDeep()) return;
  ExpressionFinds finds;
  // Calls found by this scan are dropped; only ExpressionStatement hands them on.
  ScanExpression(node, finds);
  DeclareAnonymousClasses(finds.classes);
}

// The stack is a member reused by every scan, so nothing may start another scan while this loop
// runs. That is why classes are only gathered in finds and declared by the caller afterwards.
void DeclarationCollector::ScanExpression(const ast::Node* expr, ExpressionFinds& finds) {
  if (expr == nullptr) return;
  using T = ast::NodeType;
  // A pre-order walk on a stack of its own, so long operator chains cost no
  // recursion; only anonymous class bodies recurse, under the depth guard.
  scan_stack_.clear();
  // The start node's real parent is not known here. Root stands in for it, so the node counts
  // neither as the operand of new nor as error-suppressed.
  scan_stack_.push_back({expr, T::Root, false});
  while (!scan_stack_.empty()) {
    // Copied before the pop, since the pushes below can overwrite or move the stack's storage.
    const ScanStep step = scan_stack_.back();
    scan_stack_.pop_back();
    const ast::Node* n = step.node;
    bool nested = step.nested;
    switch (n->node_type) {
      case T::StmtClass:
        if (step.parent == T::ExprNew &&
            IdentifierText(ast::Cast<ast::StmtClass>(n)->Name).empty()) {
          finds.classes.push_back(n);
          // Neither the body nor the constructor arguments are scanned now;
          // DeclareAnonymousClasses takes care of both.
          continue;
        }
        nested = true;
        break;
      case T::ExprFunctionCall:
        // Calls inside closures and classes belong to those scopes' walks.
        if (!nested) finds.calls.emplace_back(n, step.parent == T::ExprErrorSuppress);
        break;
      case T::ExprClosure:
      case T::ExprArrowFunction:
        nested = true;
        break;
      default:
        break;
    }
    const size_t first = scan_stack_.size();
    ast::ForEachChildInline(n, [&](const ast::Node* child) {
      // Leaves (no child fields) are neither calls nor classes nor
      // functions, nor hold any.
      if (!ast::ChildSlots(child->node_type).empty()) {
        scan_stack_.push_back({child, n->node_type, nested});
      }
    });
    // Children were pushed in field order; the first must come off first.
    std::reverse(scan_stack_.begin() + static_cast<std::ptrdiff_t>(first), scan_stack_.end());
  }
}

void DeclarationCollector::DeclareAnonymousClasses(std::span<const ast::Node* const> classes) {
  for (const ast::Node* node : classes) {
    // The same class can be reached repeatedly. In the statement function () { return new class
    // {}; }; it is found by the statement's scan, the closure's scan and the return's scan, and
    // only the first one declares it.
    if (!anonymous_classes_.insert(node).second) continue;
    WalkDeclarations(node);
    // Arguments belong to the class node that ScanExpression skipped, so another anonymous class
    // passed as an argument is found only here.
    for (const ast::Node* a : ast::Cast<ast::StmtClass>(node)->Arguments) WalkExpression(a);
  }
}

}  // namespace internal
std::vector<SymbolPtr> CollectSharedFileSymbols(std::string_view path, const ast::Node* root) {
  std::vector<SymbolPtr> shared;
  ShareAll(CollectFileSymbols(path, root), shared);
  return shared;
}

}  // namespace phpq::symbols
