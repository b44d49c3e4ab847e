// Purity check: one walk of the file that knows whether it is inside the
// body of a function or method declared pure, and reports calls there of
// functions and static methods declared impure.

#include "inspect/purity.h"

#include <string>
#include <string_view>

#include "ast/nodes.h"
#include "ast/walk.h"
#include "inspect/names.h"
#include "inspect/taint.h"
#include "symbols/names.h"

namespace phpq::inspect {
namespace {

// Walks the tree once and reports calls of impure functions and static methods found below a pure
// declaration. The walker carries the current namespace, class and pure context, and declarations
// look up their own symbol to decide whether a context opens. Calls are resolved only while a
// context is open. The names it holds are views of the tree or of the arena, so both must live
// until the walk ends. RunPurityCheck tests the level first and leases the arena for the walk.
constexpr std::string_view kCode = "ImpureCallInPureContext";
constexpr std::string_view kFunctionMessage = "Impure function %s() is called inside pure %s()";
constexpr std::string_view kStaticMessage = "Impure method %s::%s() is called inside pure %s()";
// Used twice: to skip the whole walk at lower levels and as the level filed with each warning.
constexpr InspectionLevel kLevel = 8;
// Keeps the walk within the stack of any thread (a sanitizer's frames are
// several times larger).
constexpr int kMaxDepth = 1024;

class PurityWalker {
 public:
  PurityWalker(const WorkspaceView* workspace, const InspectionSettings* settings,
               std::vector<DiagnosticRecord>* findings, TextArena* arena)
      : workspace_(workspace), settings_(settings), findings_(findings), arena_(arena) {}

  void Visit(const ast::Node* node) {
    // Once 1024 visits are open, a deeper node is skipped with its whole subtree and calls in it
    // go unreported. The counter falls again on the way out, so siblings higher up are still
    // visited.
    if (node == nullptr || depth_ >= kMaxDepth) return;
    ++depth_;
    VisitNode(node);
    --depth_;
  }

 private:
  void Children(const ast::Node* node) {
    ast::ForEachChild(node, [this](ast::Node* child) { Visit(child); });
  }

  // A declaration that is not pure leaves the surrounding context as it is. A plain function
  // declared inside pure a() is therefore still walked as part of a(). Nested pure declarations
  // put their own name in force and give the outer one back afterwards.
  void WithContext(const ast::Node* node, bool pure, std::string_view name) {
    if (!pure) {
      Children(node);
      return;
    }
    const bool saved_pure = inPureContext_;
    const std::string_view saved_name = pureContextName_;
    inPureContext_ = true;
    pureContextName_ = name;
    Children(node);
    inPureContext_ = saved_pure;
    pureContextName_ = saved_name;
  }

  // The name under the namespace in force.
  std::string_view Qualified(std::string_view name) {
    // An empty name stays empty instead of becoming the namespace plus a backslash, which callers
    // rely on to recognise a nameless class. With namespace App, "sum" becomes "App\sum".
    if (namespace_.empty() || name.empty()) return name;
    return arena_->Join({namespace_, "\\", name});
  }

  void VisitNode(const ast::Node* node) {
    switch (node->node_type) {
      case ast::NodeType::StmtNamespace: {
        const auto* ns = ast::Cast<ast::StmtNamespace>(node);
        const std::string_view saved = namespace_;
        namespace_ = NameTextView(ns->Name, arena_);
        Children(node);
        // A braced namespace ends at its closing brace, so the old name returns. One written as
        // "namespace A;" stays in force for the statements after it, until another namespace
        // statement replaces it.
        if (ns->OpenBraceToken != nullptr) namespace_ = saved;
        return;
      }
      case ast::NodeType::StmtClass: {
        // Pure methods are keyed by the class's fully qualified name: a
        // short name would miss every class of a namespace.
        const std::string_view saved = className_;
        const std::string_view name = NameTextView(ast::Cast<ast::StmtClass>(node)->Name, arena_);
        // For an anonymous class this is empty, so its methods are not mistaken for methods of the
        // class around it.
        className_ = Qualified(name);
        Children(node);
        className_ = saved;
        return;
      }
      case ast::NodeType::StmtClassMethod: {
        const auto* method = ast::Cast<ast::StmtClassMethod>(node);
        const std::string_view name = VariableNameView(method->Name);
        if (name.empty() || className_.empty()) {
          Children(node);
          return;
        }
        // Serves as lookup key and as the name shown in messages. It lives in the arena because
        // the context keeps a view of it while the body is walked.
        const std::string_view key = arena_->Join({className_, symbols::kMemberSeparator, name});
        const symbols::SymbolPtr s = workspace_->LookupSymbol(key);
        WithContext(node,
                    s != nullptr && s->kind == symbols::SymbolKind::kMethod &&
                        s->pure == phpdoc::Purity::kPure,
                    key);
        return;
      }
      case ast::NodeType::StmtFunction: {
        const auto* fn = ast::Cast<ast::StmtFunction>(node);
        // Under the namespace first: a global function of the same short
        // name must not stand for it.
        const std::string_view name = NameTextView(fn->Name, arena_);
        symbols::SymbolPtr s = LookupPureFunction(workspace_, Qualified(name));
        if (s == nullptr) s = LookupPureFunction(workspace_, name);
        const bool pure = s != nullptr && s->pure == phpdoc::Purity::kPure;
        // Takes the symbol's own name, so messages show the function with its namespace although
        // the source has the short name.
        WithContext(node, pure, pure ? arena_->Keep(s->fqcn) : std::string_view());
        return;
      }
      case ast::NodeType::ExprFunctionCall:
        // Checking before descending files an outer call ahead of the calls in its arguments: for
        // f(g()) the finding on f comes first.
        if (inPureContext_) CheckPureFunctionCall(ast::Cast<ast::ExprFunctionCall>(node));
        Children(node);
        return;
      case ast::NodeType::ExprStaticCall:
        if (inPureContext_) CheckPureStaticCall(ast::Cast<ast::ExprStaticCall>(node));
        Children(node);
        return;
      default:
        Children(node);
        return;
    }
  }

  void CheckPureFunctionCall(const ast::ExprFunctionCall* call) {
    const std::string_view name = NameTextView(call->Function, arena_);
    // A callee that is no plain name, as in $f(), gives an empty text and cannot be resolved.
    if (name.empty()) return;
    const symbols::SymbolPtr s = LookupPureFunction(workspace_, name);
    // Only functions declared impure are reported. One that declares nothing passes.
    if (s == nullptr || s->pure != phpdoc::Purity::kImpure) return;
    FileWarning(*findings_, settings_, kCode, kLevel, PositionOf(call->Function),
                FormatMessage(kFunctionMessage, {name, pureContextName_}));
  }

  void CheckPureStaticCall(const ast::ExprStaticCall* call) {
    symbols::SymbolPtr cls;
    const symbols::SymbolPtr s = ClassMethodSymbol(workspace_, call, arena_, &cls);
    // Both symbols are needed: the method for its purity and the class for the name shown, which
    // is the resolved one and not the text at the call.
    if (s == nullptr || cls == nullptr || s->pure != phpdoc::Purity::kImpure) return;
    FileWarning(
        *findings_, settings_, kCode, kLevel, PositionOf(call->Call),
        FormatMessage(kStaticMessage, {cls->fqcn, VariableNameView(call->Call), pureContextName_}));
  }

  const WorkspaceView* workspace_;
  const InspectionSettings* settings_;
  std::vector<DiagnosticRecord>* findings_;
  TextArena* arena_;
  bool inPureContext_ = false;
  std::string_view pureContextName_;
  std::string_view className_;  // fully qualified; "" outside a named class
  std::string_view namespace_;
  int depth_ = 0;
};

}  // namespace

// Shares the lookup of the taint check, so a name resolves to the same function in both.
symbols::SymbolPtr LookupPureFunction(const WorkspaceView* workspace, std::string_view name) {
  return LookupTaintFunction(workspace, name);
}

std::vector<DiagnosticRecord> RunPurityCheck(const ast::Node* root, const WorkspaceView* workspace,
                                             std::vector<DiagnosticRecord> findings,
                                             const InspectionSettings* settings) {
  if (root == nullptr || workspace == nullptr) return findings;
  // Level 7 stops here and level 8 goes on. kLevelMax is tested by itself, so its numeric value
  // does not matter, and null settings let the check run.
  if (settings != nullptr && settings->Level != kLevelMax && settings->Level < kLevel) {
    return findings;
  }
  TextArenaLease arena = TakeTextArena();
  PurityWalker(workspace, settings, &findings, arena.get()).Visit(root);
  return findings;
}

}  // namespace phpq::inspect
