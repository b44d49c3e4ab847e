/*
 * Walks the syntax tree of one PHP file, tracks the scope in force at the current node and hands
 * nodes to the checks, whose findings Report appends to diagnostics. A typical visit method runs
 * its checks or recordings first and then visits the children, so whatever a child depends on,
 * such as the scope a closure is rebound to, has to be recorded before the descent. Namespace,
 * class, function and loop state is swapped on entry and put back on exit, except after an
 * unbraced namespace. Views held in that state may point into the names arena, and the tables come
 * from pools as leases.
 */
#include "inspect/walker.h"

#include <utility>

#include "ast/child_slots.h"
#include "ast/nodes.h"
#include "ast/walk.h"
#include "base/depth_guard.h"
#include "inspect/class_checks.h"
#include "inspect/flow_rules.h"
#include "inspect/lookups.h"
#include "inspect/names.h"
#include "inspect/texts.h"
#include "symbols/decl_parts.h"
#include "types/intern.h"

namespace phpq::inspect {
namespace {

// Nodes nested deeper than this are not inspected: the walk recurses once
// per level, on the stack of a worker thread.
constexpr int kMaxVisitDepth = 1024;

// Both full lengths are passed, so the whole of each text takes part in the comparison.
bool EqualsFold(std::string_view a, std::string_view b) {
  return types::CompareFold(a, b, 0, 0, a.size(), b.size()) == 0;
}

// Removes one backslash at most: "\App\User" becomes "App\User", and a name without one comes back
// unchanged. The result is a view into the same text.
std::string_view DropLeadingBackslash(std::string_view s) {
  if (s.starts_with('\\')) s.remove_prefix(1);
  return s;
}

// Once the first search has found a non-blank character the second must find one too, so e is
// never npos. For "  A " b and e are both 2 and the result is the one character at 2; blank or
// empty text gives an empty view.
std::string_view TrimBlanks(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// text lower-cased equals the lower-case word: ASCII folded in place, other
// text through the Unicode mapping.
bool IsLowerWord(std::string_view text, std::string_view word) {
  // This scan comes before the size test because Unicode lower-casing can change the number of
  // bytes, so sizes may be compared only once the text is known to be ASCII.
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return types::LowerText(text) == word;
  }
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Adding 32 turns an ASCII capital into its small letter ('S' is 83, 's' is 115). Only text is
    // folded, so a word with a capital in it would never match.
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != word[i]) return false;
  }
  return true;
}

// Loops because brackets nest: ((function () {})) takes two steps to reach the closure node. The
// result can be null when a bracket node has no inner expression.
const ast::Node* StripParens(const ast::Node* n) {
  while (const auto* p = ast::As<ast::ExprBrackets>(n)) n = p->Expr;
  return n;
}

// Null when the node is not an argument, so callers must accept null as well as an argument
// without an expression.
const ast::Node* ArgumentExpr(const ast::Node* arg) {
  const auto* a = ast::As<ast::Argument>(arg);
  return a != nullptr ? a->Expr : nullptr;
}

// Accepts null, which the rebinding recorders may pass on from StripParens.
bool IsClosureLiteral(const ast::Node* n) {
  return n != nullptr && (n->node_type == ast::NodeType::ExprClosure ||
                          n->node_type == ast::NodeType::ExprArrowFunction);
}

// Copies the position by value, so a label or goto record does not point back into the node;
// nullopt when there is no node or no position.
std::optional<Position> CopyPosition(const ast::Node* n) {
  const Position* p = PositionOf(n);
  return p != nullptr ? std::optional<Position>(*p) : std::nullopt;
}

// Pools of the walker's maps: a new map has room for `hint` entries; one
// whose table grew past four times its first table is dropped on return.
template <typename M>
base::Pool<M>& MapPool(int64_t hint) {
  // One pool exists for each map type M, and its two lambdas keep the hint of the first call for
  // that type; a different hint in a later call would have no effect. The pool is never deleted,
  // so a lease returned late in shutdown still finds it.
  static auto* pool = new base::Pool<M>(
      [hint] { return std::make_unique<M>(hint); },
      [hint](M& m) {
        // With a hint of 8 the first table is taken as CeilPow2(16) = 16 slots, so a returned map
        // is kept up to 64 slots and dropped beyond that. With 1024 the figures are 2048 and 8192.
        // The max keeps a hint of zero or less from giving an empty table size.
        const uint64_t first =
            containers::CeilPow2(2 * static_cast<uint64_t>(std::max<int64_t>(hint, 1)));
        if (m.TableLength() > 4 * first) return false;
        m.Reset();
        return true;
      },
      kNoIdleLimit, kPoolThreadFront);
  return *pool;
}

}  // namespace

// The hints of this and the following functions size the first table and, through it, the size at
// which a returned map is dropped. Raising one therefore also raises the memory an idle map may
// hold.
Lease<ImportMap> TakeImportMap() { return MapPool<ImportMap>(8).Take(); }
Lease<PositionMap> TakePositionMap() { return MapPool<PositionMap>(8).Take(); }
Lease<NameSet> TakeNameSet() { return MapPool<NameSet>(8).Take(); }
Lease<NameViewSet> TakeNameViewSet() { return MapPool<NameViewSet>(8).Take(); }
Lease<NodeMap> TakeNextSiblingMap() { return MapPool<NodeMap>(1024).Take(); }
Lease<BindingMap> TakeBindingMap() { return MapPool<BindingMap>(8).Take(); }
Lease<LabelMap> TakeLabelMap() { return MapPool<LabelMap>(8).Take(); }
Lease<GotoPositionMap> TakeGotoPositionMap() { return MapPool<GotoPositionMap>(8).Take(); }
Lease<OffsetSet> TakeOffsetSet() { return MapPool<OffsetSet>(32).Take(); }
Lease<MembersCache> TakeMembersCache() { return MapPool<MembersCache>(8).Take(); }
Lease<SymbolCache> TakeSymbolCache() { return MapPool<SymbolCache>(8).Take(); }
Lease<ParamIndex> TakeParamIndex() { return MapPool<ParamIndex>(16).Take(); }
Lease<ReachMap> TakeReachMap() { return MapPool<ReachMap>(256).Take(); }
Lease<KnownHierarchies> TakeKnownHierarchies() { return MapPool<KnownHierarchies>(8).Take(); }
Lease<TokenSet> TakeTokenSet() { return MapPool<TokenSet>(8).Take(); }
Lease<ParentMethods> TakeParentMethods() { return MapPool<ParentMethods>(8).Take(); }
// A vector has no table length, so the limit is set on its capacity: clear keeps the storage, and
// without the test one very deep file would leave a large buffer in the pool.
Lease<BreakableStack> TakeBreakableStack() {
  static auto* pool =
      new base::Pool<BreakableStack>([] { return std::make_unique<BreakableStack>(); },
                                     [](BreakableStack& s) {
                                       if (s.capacity() > 4096) return false;
                                       s.clear();
                                       return true;
                                     },
                                     kNoIdleLimit, kPoolThreadFront);
  return pool->Take();
}
// Works like the breakable stack's pool, with a higher limit of 65536 entries of capacity before
// the list is dropped.
Lease<GotoList> TakeGotoList() {
  static auto* pool = new base::Pool<GotoList>([] { return std::make_unique<GotoList>(); },
                                               [](GotoList& l) {
                                                 if (l.capacity() > 65536) return false;
                                                 l.clear();
                                                 return true;
                                               },
                                               kNoIdleLimit, kPoolThreadFront);
  return pool->Take();
}

// Null for a null node and for a node without a position; callers have to test the result before
// they read it.
const Position* PositionOf(const ast::Node* node) {
  return node != nullptr ? node->GetPosition() : nullptr;
}

// Takes most scratch tables as leases up front; the next-sibling map is left out and taken by
// CollectNextSiblings when first needed. Both the type view and the settings may be null, and the
// methods that use them test for that.
InspectionWalker::InspectionWalker(const WorkspaceView* workspace_view, std::string_view file_path,
                                   const TypeView* types, const InspectionSettings* run_settings)
    : DefaultVisitor(kMaxVisitDepth),
      workspace(workspace_view),
      filePath(file_path),
      names(TakeTextArena()),
      classImports(TakeImportMap()),
      importPositions(TakePositionMap()),
      usedImports(TakeNameViewSet()),
      functionImports(TakeImportMap()),
      constantImports(TakeImportMap()),
      typeGraph(types),
      guardedClassNames(TakeNameSet()),
      guardedConstantNames(TakeNameSet()),
      breakableStack(TakeBreakableStack()),
      closureBindings(TakeBindingMap()),
      labels(TakeLabelMap()),
      gotoPositions(TakeGotoPositionMap()),
      gotos(TakeGotoList()),
      settings(run_settings),
      offsetMarks(TakeOffsetSet()),
      membersCache(TakeMembersCache()),
      symbolCache(TakeSymbolCache()),
      seenDocComments(TakeTokenSet()) {}

// Lets a check find out whether a finding would survive the settings before it builds the message.
// With a position the answer comes from the same EffectiveSeverity call as in Report, on the
// finding's start line, so the two must be changed together.
bool InspectionWalker::WouldKeep(const Position* pos, Severity severity, std::string_view code,
                                 InspectionLevel level) const {
  if (settings == nullptr) return severity != kSeverityOff;
  if (pos != nullptr) {
    return EffectiveSeverity(settings, severity, code, level, pos->StartLine) != kSeverityOff;
  }
  // A check's level must not exceed the level of the run: at run level 5 a check of level 7 is off
  // and one of level 0 passes. kLevelMax lets every level through.
  if ((settings->Level != kLevelMax && level > settings->Level) || settings->IsDisabled(code)) {
    return false;
  }
  return true;
}

// Settles the final severity first and adds a record only if that is not off. Without settings the
// caller's severity stands; with them the position decides the route, since EffectiveSeverity
// needs a line.
void InspectionWalker::Report(const Position* pos, Severity severity, std::string message,
                              std::string_view code, InspectionLevel level,
                              std::vector<DiagTag> tags) {
  if (settings != nullptr) {
    if (pos != nullptr) {
      severity = EffectiveSeverity(settings, severity, code, level, pos->StartLine);
    } else if ((settings->Level != kLevelMax && level > settings->Level) ||
               settings->IsDisabled(code)) {
      // Level and disabled codes are tested before the override, so an override cannot bring back
      // a finding that either of them turns off.
      severity = kSeverityOff;
    } else if (Severity o = settings->OverrideOf(code); o != kSeverityOff) {
      // An override of kSeverityOff means that none applies here: the branch is not entered and
      // the caller's severity stays.
      severity = o;
    }
  }
  if (severity == kSeverityOff) return;
  // A finding without a position keeps the record's default Pos. Message, tags and code are owned
  // by the record, so it does not depend on the views passed in.
  DiagnosticRecord r;
  if (pos != nullptr) r.Pos = *pos;
  r.Message = std::move(message);
  r.Severity = severity;
  r.Tags = std::move(tags);
  r.Code = std::string(code);
  diagnostics.push_back(std::move(r));
}

// Puts the current namespace in front: "User" inside App\Models gives "App\Models\User", and
// outside a namespace the text stays as it is. Empty text stays empty and gets no prefix, which is
// how VisitClassLike recognizes a class without a name. A joined name lives in the names arena.
std::string_view InspectionWalker::QualifyName(const ast::Node* name) {
  const std::string_view text = NameTextView(name, names.get());
  if (text.empty()) return text;
  if (currentNamespace.empty()) return text;
  return names->Join({currentNamespace, "\\", text});
}

// The explicit inspect:: is needed because this member hides the free function of the same name;
// without it the call would look for a two-argument member.
symbols::SymbolPtr InspectionWalker::LookupClassLike(std::string_view name) const {
  return inspect::LookupClassLike(workspace, DropLeadingBackslash(name));
}

// The result is true whatever the two steps do, so neither can stop the walk.
bool InspectionWalker::Enter(const ast::Node* node) {
  ScanNodeDocComments(node);
  VisitFlowRules(node);
  return true;
}

// Statements are visited in source order, which matters because an unbraced namespace and the use
// statements change the tables that later statements are checked against.
void InspectionWalker::VisitRoot(const ast::Root* node) {
  for (const ast::Node* s : node->Statements) Visit(s);
}
void InspectionWalker::VisitStmtNamespace(const ast::StmtNamespace* node) { VisitNamespace(node); }
void InspectionWalker::VisitStmtUse(const ast::StmtUse* node) { RecordUseStatement(node); }
void InspectionWalker::VisitStmtGroupUse(const ast::StmtGroupUse* node) { RecordGroupUse(node); }
void InspectionWalker::VisitStmtClass(const ast::StmtClass* node) {
  VisitClassLike(node, symbols::SymbolKind::kClass);
}
void InspectionWalker::VisitStmtInterface(const ast::StmtInterface* node) {
  VisitClassLike(node, symbols::SymbolKind::kInterface);
}
void InspectionWalker::VisitStmtTrait(const ast::StmtTrait* node) {
  VisitClassLike(node, symbols::SymbolKind::kTrait);
}
void InspectionWalker::VisitStmtEnum(const ast::StmtEnum* node) {
  VisitClassLike(node, symbols::SymbolKind::kEnum);
}
void InspectionWalker::VisitStmtFunction(const ast::StmtFunction* node) { VisitFunctionLike(node); }
void InspectionWalker::VisitStmtClassMethod(const ast::StmtClassMethod* node) {
  VisitFunctionLike(node);
}
void InspectionWalker::VisitExprClosure(const ast::ExprClosure* node) { VisitFunctionLike(node); }
void InspectionWalker::VisitExprArrowFunction(const ast::ExprArrowFunction* node) {
  VisitFunctionLike(node);
}

// kind is 1 for a loop and 2 for a switch. The stack keeps the nesting order and the two counters
// keep the totals: inside a switch within a foreach the stack ends in 1, 2 and both depths have
// grown by one. Push and pop must stay paired, or every later statement would seem to be inside
// the construct.
void InspectionWalker::VisitBreakable(const ast::Node* node, int kind) {
  breakableStack->push_back(kind);
  int64_t& depth = kind == 1 ? loopDepth : switchDepth;
  ++depth;
  VisitChildren(node);
  --depth;
  breakableStack->pop_back();
}
void InspectionWalker::VisitStmtFor(const ast::StmtFor* node) { VisitBreakable(node, 1); }
void InspectionWalker::VisitStmtForeach(const ast::StmtForeach* node) { VisitBreakable(node, 1); }
void InspectionWalker::VisitStmtWhile(const ast::StmtWhile* node) { VisitBreakable(node, 1); }
void InspectionWalker::VisitStmtDo(const ast::StmtDo* node) { VisitBreakable(node, 1); }
void InspectionWalker::VisitStmtSwitch(const ast::StmtSwitch* node) { VisitBreakable(node, 2); }

// A counter and not a flag, because pipes nest: leaving an inner pipe must not end the outer one.
void InspectionWalker::VisitExprBinaryPipe(const ast::ExprBinaryPipe* node) {
  ++pipeDepth;
  VisitChildren(node);
  --pipeDepth;
}

// Stores the body number and the loop and switch depths at the label, since PHP allows a goto
// neither into another function body nor into a loop or switch.
void InspectionWalker::VisitStmtLabel(const ast::StmtLabel* node) {
  if (const auto* id = ast::As<ast::Identifier>(node->Name)) {
    labels->Set(LabelKey(id->Value),
                LabelInfo{CopyPosition(node), currentBody, loopDepth, switchDepth}, true);
  }
  VisitChildren(node);
}

// A goto may come before its label, so it is only recorded here and not judged. The map is keyed
// by label name alone, while the list gets an entry for each goto, including several to one label.
void InspectionWalker::VisitStmtGoto(const ast::StmtGoto* node) {
  if (const auto* id = ast::As<ast::Identifier>(node->Label)) {
    const std::string_view key = LabelKey(id->Value);
    gotoPositions->Set(key, CopyPosition(node), true);
    gotos->push_back({key, id->Value, CopyPosition(node), loopDepth, switchDepth});
  }
  VisitChildren(node);
}

// The rebinding has to be recorded before the children are visited: the closure literal is one of
// the arguments, and VisitFunctionBody looks up its binding when the walk gets there.
void InspectionWalker::VisitExprStaticCall(const ast::ExprStaticCall* node) {
  RecordStaticRebinding(node);
  CheckStaticCall(node);
  VisitChildren(node);
}

// Here the closure literal is the object the method is called on, which is a child too, so
// recording again comes before the descent.
void InspectionWalker::VisitExprMethodCall(const ast::ExprMethodCall* node) {
  RecordMethodRebinding(node);
  CheckMethodCall(node);
  VisitChildren(node);
}

void InspectionWalker::VisitExprPropertyFetch(const ast::ExprPropertyFetch* node) {
  CheckPropertyFetch(node);
  VisitChildren(node);
}

void InspectionWalker::VisitExprClassConstFetch(const ast::ExprClassConstFetch* node) {
  CheckClassConstFetch(node);
  VisitChildren(node);
}

void InspectionWalker::VisitExprNew(const ast::ExprNew* node) {
  CheckNew(node);
  VisitChildren(node);
}

void InspectionWalker::VisitExprStaticPropertyFetch(const ast::ExprStaticPropertyFetch* node) {
  CheckStaticPropertyFetch(node);
  VisitChildren(node);
}

void InspectionWalker::VisitExprConstFetch(const ast::ExprConstFetch* node) {
  MarkImportUsed(NameTextView(node->Const, names.get()));
  CheckConstantReference(node->Const);
  VisitChildren(node);
}

// A guarded call skips only the check of the function's name; its arguments are still checked. The
// callee may be null, and the local pointer holds the symbol while the raw pointer is in use.
void InspectionWalker::VisitExprFunctionCall(const ast::ExprFunctionCall* node) {
  if (!guardedFunctionCalls.Contains(node)) CheckFunctionReference(node->Function);
  const symbols::SymbolPtr callee = CalledFunction(node);
  CheckFunctionCallArguments(node, callee.get());
  RecordByRefFunctionArguments(node, callee.get());
  RecordClassAliasCall(node);
  VisitChildren(node);
}

// The attribute's name is treated as a class reference, since a PHP attribute names a class.
void InspectionWalker::VisitAttribute(const ast::Attribute* node) {
  MarkImportUsed(NameTextView(node->Name, names.get()));
  CheckClassReference(node->Name, texts::kKindClass);
  VisitChildren(node);
}

void InspectionWalker::VisitStmtTraitUse(const ast::StmtTraitUse* node) {
  for (const ast::Node* t : node->Traits) {
    MarkImportUsed(NameTextView(t, names.get()));
    CheckClassReference(t, texts::kKindTrait);
  }
  VisitChildren(node);
}

void InspectionWalker::VisitStmtCatch(const ast::StmtCatch* node) {
  for (const ast::Node* t : node->Types) CheckClassReference(t, texts::kKindClass);
  VisitChildren(node);
}

void InspectionWalker::VisitExprInstanceOf(const ast::ExprInstanceOf* node) {
  CheckClassReference(node->Class, texts::kKindClass);
  VisitChildren(node);
}

void InspectionWalker::VisitParameter(const ast::Parameter* node) {
  CheckTypeClassNames(node->Type);
  CheckReadonlyPromotedType(*this, node);
  VisitChildren(node);
}

void InspectionWalker::VisitStmtConstList(const ast::StmtConstList* node) {
  CheckConstAliasConflict(node);
  VisitChildren(node);
}

void InspectionWalker::VisitStmtPropertyList(const ast::StmtPropertyList* node) {
  MarkTypeImportsUsed(node->Type);
  CheckPropertyDeclaration(*this, node);
  VisitChildren(node);
}

void InspectionWalker::VisitExprArrayDimFetch(const ast::ExprArrayDimFetch* node) {
  CheckArrayShapeKey(*this, node);
  VisitChildren(node);
}

// Both steps come before the children because the left side may hold array fetches, and
// VisitExprArrayDimFetch checks their keys as soon as the walk reaches them.
void InspectionWalker::VisitExprAssign(const ast::ExprAssign* node) {
  NoteShapeKeyExemptions(*this, node);
  CheckReadonlyWrite(*this, node);
  VisitChildren(node);
}

void InspectionWalker::VisitExemptingShapeKeys(const ast::Node* node) {
  NoteShapeKeyExemptions(*this, node);
  VisitChildren(node);
}
void InspectionWalker::VisitExprAssignCoalesce(const ast::ExprAssignCoalesce* node) {
  VisitExemptingShapeKeys(node);
}
void InspectionWalker::VisitExprAssignReference(const ast::ExprAssignReference* node) {
  VisitExemptingShapeKeys(node);
}
void InspectionWalker::VisitExprIsset(const ast::ExprIsset* node) { VisitExemptingShapeKeys(node); }
void InspectionWalker::VisitExprEmpty(const ast::ExprEmpty* node) { VisitExemptingShapeKeys(node); }
void InspectionWalker::VisitStmtUnset(const ast::StmtUnset* node) { VisitExemptingShapeKeys(node); }
void InspectionWalker::VisitExprBinaryCoalesce(const ast::ExprBinaryCoalesce* node) {
  VisitExemptingShapeKeys(node);
}

void InspectionWalker::VisitStmtConstant(const ast::StmtConstant* node) {
  MarkTypeImportsUsed(node->Type);
  VisitChildren(node);
}

// Imports belong to one namespace, so the name and all five import tables are replaced together by
// fresh ones. A table added to this group has to be swapped here and restored below as well, or
// its imports would leak from one block into the next.
void InspectionWalker::VisitNamespace(const ast::Node* node) {
  const auto* ns = ast::Cast<ast::StmtNamespace>(node);
  const bool braced = ns->OpenBraceToken != nullptr;
  const std::string_view previous =
      std::exchange(currentNamespace, NameTextView(ns->Name, names.get()));
  // The locals own the outer tables while the block is walked, and the members own the new ones.
  Lease<ImportMap> class_imports = std::exchange(classImports, TakeImportMap());
  Lease<PositionMap> positions = std::exchange(importPositions, TakePositionMap());
  Lease<NameViewSet> used = std::exchange(usedImports, TakeNameViewSet());
  Lease<ImportMap> functions = std::exchange(functionImports, TakeImportMap());
  Lease<ImportMap> constants = std::exchange(constantImports, TakeImportMap());
  for (const ast::Node* s : ns->Statements) Visit(s);
  // On this return the local leases end and the outer tables go back to their pools; nothing is
  // restored.
  if (!braced) return;  // the new namespace and tables hold for the rest of the file
  // Must run before the restore below, because it works on the tables of the block that has just
  // ended.
  ReportUnusedImports();
  currentNamespace = previous;
  classImports = std::move(class_imports);
  importPositions = std::move(positions);
  usedImports = std::move(used);
  functionImports = std::move(functions);
  constantImports = std::move(constants);
}

// Runs the checks that depend on the kind, then makes this class the current one for its members
// and finally restores the enclosing one. kind must agree with the node's type, since the casts
// rely on it and the default case takes the node for an enum.
void InspectionWalker::VisitClassLike(const ast::Node* node, symbols::SymbolKind kind) {
  const ast::Node* name = nullptr;
  switch (kind) {
    case symbols::SymbolKind::kClass: {
      const auto* cls = ast::Cast<ast::StmtClass>(node);
      name = cls->Name;
      // Only named classes: an anonymous class in a closure is allowed.
      if (closureDepth > 0 && !NameTextView(name, names.get()).empty()) {
        Report(PositionOf(name), 1, std::string(texts::kClassNestedMessage),
               texts::kClassNestedInClosure, 0);
      }
      CheckClassReference(cls->Extends, texts::kKindClass);
      for (const ast::Node* i : cls->Implements) CheckClassReference(i, texts::kKindInterface);
      CheckReservedClassName(name, texts::kKindClass);
      break;
    }
    case symbols::SymbolKind::kInterface: {
      const auto* iface = ast::Cast<ast::StmtInterface>(node);
      name = iface->Name;
      // functionDepth counts functions, methods and closures alike, so the test is wider than the
      // one for classes, which looks at closureDepth: PHP allows a named class inside an ordinary
      // function.
      if (functionDepth > 0) {
        Report(PositionOf(name), 1, std::string(texts::kInterfaceNestedMessage),
               texts::kInterfaceNestedInFunction, 0);
      }
      for (const ast::Node* e : iface->Extends) CheckClassReference(e, texts::kKindInterface);
      CheckReservedClassName(name, texts::kKindInterface);
      break;
    }
    case symbols::SymbolKind::kTrait:
      name = ast::Cast<ast::StmtTrait>(node)->Name;
      if (functionDepth > 0) {
        Report(PositionOf(name), 1, std::string(texts::kTraitNestedMessage),
               texts::kTraitNestedInFunction, 0);
      }
      CheckReservedClassName(name, texts::kKindTrait);
      break;
    default: {
      const auto* e = ast::Cast<ast::StmtEnum>(node);
      name = e->Name;
      for (const ast::Node* i : e->Implements) MarkTypeImportsUsed(i);
      if (functionDepth > 0) {
        Report(PositionOf(name), 1, std::string(texts::kEnumNestedMessage),
               texts::kEnumNestedInFunction, 0);
      }
      CheckReservedClassName(name, texts::kKindEnum);
      break;
    }
  }
  std::string_view qualified = QualifyName(name);
  // Only a class can lack a name here. The test of PositionOf comes first because the start offset
  // is part of the generated name; without a position the name stays empty.
  if (qualified.empty() && kind == symbols::SymbolKind::kClass && PositionOf(node) != nullptr) {
    thread_local std::string anonymous;  // kept by the thread: a warm run allocates nothing
    symbols::AnonymousClassNameTo(node->Position.StartPos, filePath, &anonymous);
    // The copy in the arena is needed because the thread's buffer is overwritten by the next
    // anonymous class, possibly one nested in this one, while className still refers to this name.
    qualified = names->Keep(anonymous);
  }
  // Saved because classes nest: an anonymous class inside a method takes over className for its
  // own body, and the rest of the method needs the outer name again.
  const std::string_view saved_name = std::exchange(className, qualified);
  const symbols::SymbolKind saved_kind = std::exchange(classKind, kind);
  const bool saved_ctor = classHasConstructor;
  if (const auto* c = ast::As<ast::StmtClass>(node))
    classHasConstructor = DeclaresConstructor(c->Statements);
  if (const auto* e = ast::As<ast::StmtEnum>(node))
    classHasConstructor = DeclaresConstructor(e->Statements);
  // These checks take className, so they have to follow the exchange above. A node without a
  // position is passed as null.
  if (kind == symbols::SymbolKind::kClass) {
    CheckAbstractMethods(*this, node);
    CheckGenericBounds(*this, className, PositionOf(node) != nullptr ? node : nullptr);
    CheckGenericVariance(*this, className, PositionOf(node) != nullptr ? node : nullptr);
  }
  VisitChildren(node);
  className = saved_name;
  classKind = saved_kind;
  classHasConstructor = saved_ctor;
}

// Each body gets a fresh number, and lastBody is not wound back on exit. If a function gets 1 and
// a closure in it 2, the rest of the function is 1 again and the next function gets 3, so no two
// bodies share a number.
void InspectionWalker::VisitFunctionLike(const ast::Node* node) {
  // PHP scopes goto labels by function-like body.
  const int64_t saved_body = std::exchange(currentBody, ++lastBody);
  // Lives until the method returns, so it covers the whole visit of the body.
  const FlowBodyScope flow_body(this);
  VisitFunctionBody(node);
  currentBody = saved_body;
}

// Sets up the names and depths that the body's checks read and undoes them afterwards. The default
// case takes everything that is neither a function nor a method for a closure or an arrow
// function, so no other node type may be passed.
void InspectionWalker::VisitFunctionBody(const ast::Node* node) {
  switch (node->node_type) {
    case ast::NodeType::StmtFunction: {
      const auto* fn = ast::Cast<ast::StmtFunction>(node);
      // Saved and restored because PHP allows a function to be declared inside another one.
      const std::string_view saved = std::exchange(functionName, QualifyName(fn->Name));
      CheckReservedFunctionName(node);
      CheckTypeClassNames(fn->ReturnType);
      ++functionDepth;
      VisitChildren(node);
      --functionDepth;
      functionName = saved;
      return;
    }
    case ast::NodeType::StmtClassMethod: {
      const ast::Node* name = ast::Cast<ast::StmtClassMethod>(node)->Name;
      const std::string_view method = VariableNameView(name);
      // Cuts the namespace off for the constructor test: in "App\Models\User" the last backslash
      // is at 10, so 11 characters go and "User" remains.
      std::string_view short_class = className;
      if (const size_t slash = short_class.rfind('\\'); slash != std::string_view::npos) {
        short_class.remove_prefix(slash + 1);
      }
      const std::string_view saved_method = std::exchange(methodName, method);
      // Besides the constructor's usual name, a method named like its class counts, without regard
      // to case: user() in class User. The tests for empty text keep a nameless method or a
      // missing class from matching.
      const bool saved_ctor = std::exchange(
          inConstructor,
          !method.empty() && (EqualsFold(method, texts::kConstructorName) ||
                              (!short_class.empty() && EqualsFold(method, short_class))));
      ++functionDepth;
      CheckTypeClassNames(ast::Cast<ast::StmtClassMethod>(node)->ReturnType);
      CheckMagicMethodSignature(*this, node);
      CheckMethodOverride(node);
      VisitChildren(node);
      --functionDepth;
      methodName = saved_method;
      inConstructor = saved_ctor;
      return;
    }
    default: {
      MarkTypeImportsUsed(node->node_type == ast::NodeType::ExprClosure
                              ? ast::Cast<ast::ExprClosure>(node)->ReturnType
                              : ast::Cast<ast::ExprArrowFunction>(node)->ReturnType);
      // A closure without a binding of its own keeps the values of the enclosing one, because a
      // nested closure inherits its scope. Both fields are saved together, as they describe one
      // state.
      const std::string_view saved_class = closureBoundClass;
      const bool saved_unknown = closureScopeUnknown;
      if (const ClosureBinding* b = closureBindings->Get(node)) {
        closureBoundClass = b->boundClass;
        closureScopeUnknown = b->scopeUnknown;
        // b points into the map, so its fields are copied before the entry is deleted. Each entry
        // is used once, when its closure is visited.
        closureBindings->Delete(node);
      }
      // A closure raises both depths, so it counts as a function body too, while functions and
      // methods raise functionDepth only.
      ++closureDepth;
      ++functionDepth;
      VisitChildren(node);
      --functionDepth;
      --closureDepth;
      closureBoundClass = saved_class;
      closureScopeUnknown = saved_unknown;
      return;
    }
  }
}

// True only for self, static or parent, in any case, where no class is in force. A closure whose
// new scope could not be worked out gives false, as it may well run inside a class.
bool InspectionWalker::IsClassKeywordOutsideClass(const ast::Node* class_part) const {
  const std::string_view text = DropLeadingBackslash(NameTextView(class_part, names.get()));
  if (!IsLowerWord(text, texts::kSelfKeyword) && !IsLowerWord(text, texts::kStaticKeyword) &&
      !IsLowerWord(text, texts::kParentKeyword)) {
    return false;
  }
  return closureBoundClass.empty() && !closureScopeUnknown && className.empty();
}

void InspectionWalker::CheckClassConstFetch(const ast::Node* node) {
  const auto* fetch = ast::Cast<ast::ExprClassConstFetch>(node);
  const auto* konst = ast::As<ast::Identifier>(fetch->Const);
  // Foo::class is handled apart and returns early: it yields the class name and is not a declared
  // constant, so there is no member to look up.
  if (konst != nullptr && EqualsFold(konst->Value, texts::kClassKeyword)) {
    MarkImportUsed(NameTextView(fetch->Class, names.get()));
    CheckClassNameConstant(fetch->Class);
    return;
  }
  if (IsClassKeywordOutsideClass(fetch->Class)) {
    Report(PositionOf(fetch->Class), 1,
           FormatMessage(texts::kKeywordOutsideClassMessage,
                         {NameTextView(fetch->Class, names.get())}),
           texts::kSelfStaticOutsideClass, 0);
  }
  // Runs even after the keyword report above. The class may be null, so the member check has to
  // accept null; the local pointer keeps the symbol alive during that call.
  const symbols::SymbolPtr cls = CheckClassReference(fetch->Class, texts::kKindClass);
  CheckClassConstantMember(node, cls.get());
}

void InspectionWalker::CheckNew(const ast::Node* node) {
  const ast::Node* class_part = ast::Cast<ast::ExprNew>(node)->Class;
  const symbols::SymbolPtr cls = CheckClassReference(class_part, texts::kKindClass);
  // Only when no class was found can the name be a built-in type, as in new int. Testing for null
  // first means that a class found under the name wins.
  if (cls == nullptr && class_part != nullptr) {
    const std::string_view resolved = ResolveClassNameNode(class_part);
    if (!resolved.empty() && IsBuiltinTypeName(resolved)) {
      Report(PositionOf(class_part), 1, FormatMessage(texts::kNewOnBuiltinTypeMessage, {resolved}),
             texts::kNewOnBuiltinType, 0);
    }
  }
  // The kind is tested as well, so that the message is given for abstract classes only. It belongs
  // to level 7, while the built-in type finding above belongs to level 0.
  if (cls != nullptr && cls->kind == symbols::SymbolKind::kClass && cls->is_abstract) {
    Report(PositionOf(class_part), 1,
           FormatMessage(texts::kAbstractInstantiationMessage, {cls->fqcn}),
           texts::kAbstractInstantiation, 7);
  }
  const ast::NodeList& arguments = ast::Cast<ast::ExprNew>(node)->Arguments;
  // Arguments can be compared with a constructor only if the class is known; the constructor
  // itself may still be null.
  if (cls != nullptr) {
    const symbols::SymbolPtr ctor = FindConstructor(cls.get());
    CheckCallArguments(PositionOf(node), ctor.get(), arguments);
  }
  // Runs for an unknown class too, with a null pointer in its place.
  RecordByRefConstructorArguments(cls.get(), arguments);
}

// Tries the ordinary class reference first and treats the text as a keyword only if that finds
// nothing. A null result can mean an unknown class, an unknown scope or a keyword outside a class,
// and only the last is reported here.
symbols::SymbolPtr InspectionWalker::ResolveClassReference(const ast::Node* class_part) {
  if (class_part == nullptr) return nullptr;
  if (symbols::SymbolPtr s = CheckClassReference(class_part, texts::kClassKeyword)) return s;
  const std::string_view text = DropLeadingBackslash(NameTextView(class_part, names.get()));
  if (IsLowerWord(text, texts::kParentKeyword)) {
    if (closureScopeUnknown) return nullptr;
    // The class a closure is bound to goes before the class around it, because rebinding changes
    // what parent refers to.
    const std::string_view scope = !closureBoundClass.empty() ? closureBoundClass : className;
    if (scope.empty()) {
      Report(PositionOf(class_part), 1, std::string(texts::kParentOutsideClassMessage),
             texts::kSelfStaticOutsideClass, 0);
      return nullptr;
    }
    // In class B extends A the scope is "B": the first lookup finds B and the second finds "A",
    // the first entry of its extends list. A missing class or an empty list gives null without a
    // report.
    symbols::SymbolPtr cls = LookupClassLike(scope);
    if (cls == nullptr || cls->extends().empty()) return nullptr;
    return LookupClassLike(cls->extends().front());
  }
  if (IsLowerWord(text, texts::kSelfKeyword) || IsLowerWord(text, texts::kStaticKeyword)) {
    // The bound class comes first, then the unknown scope, then the surrounding class. With the
    // last two swapped, a closure rebound to something unknown would be checked against the wrong
    // class.
    if (!closureBoundClass.empty()) return LookupClassLike(closureBoundClass);
    if (closureScopeUnknown) return nullptr;
    if (!className.empty()) return LookupClassLike(className);
    Report(PositionOf(class_part), 1,
           FormatMessage(texts::kStaticKeywordOutsideClassMessage, {text}),
           texts::kSelfStaticOutsideClass, 0);
    return nullptr;
  }
  return nullptr;
}

// Works out the class a rebinding argument stands for, in order of cost: first from the expression
// itself, then from its inferred type. Whatever cannot be settled comes back as unknown, with an
// empty name and the flag set, which keeps the keyword checks quiet.
ClosureBinding InspectionWalker::ScopeClassOf(const ast::Node* expr) {
  ClosureBinding unknown{"", true};
  if (expr == nullptr) return unknown;
  if (const auto* c = ast::As<ast::ExprConstFetch>(expr)) {
    if (EqualsFold(DropLeadingBackslash(TrimBlanks(NameTextView(c->Const, names.get()))),
                   texts::kNullConstant)) {
      return unknown;
    }
  }
  const std::string_view name = ClassNameOfArgument(expr);
  if (!name.empty()) return ClosureBinding{name, false};
  if (typeGraph == nullptr) return unknown;
  const types::Type t = typeGraph->TypeOfNode(expr);
  if (t.IsAbsent()) return unknown;
  // PHP accepts a class name as well as an object for the new scope, so class-string<User> stands
  // for User. Another generic type, such as list<User>, ends as unknown.
  if (const auto* g = t.As<types::GenericType>()) {
    std::string base;
    if (const auto* s = g->base.As<types::SimpleType>()) base = s->name;
    if (const auto* c = g->base.As<types::ClassType>()) base = c->fqcn;
    if (base == texts::kClassStringType && g->args.size() == 1) {
      const std::string arg = PlainClassName(g->args[0]);
      // arg is a local string and the binding holds only a view, so the name is kept in the arena,
      // which outlives this call.
      if (!arg.empty()) return ClosureBinding{names->Keep(arg), false};
    }
    return unknown;
  }
  const std::string plain = PlainClassName(t);
  if (!plain.empty()) return ClosureBinding{names->Keep(plain), false};
  return unknown;
}

// Matches the static form, whose arguments in PHP are the closure, the new $this and the optional
// new scope. The scope is therefore argument 2 and is read only when there are at least three;
// otherwise a default binding is stored.
void InspectionWalker::RecordStaticRebinding(const ast::Node* node) {
  const auto* call = ast::Cast<ast::ExprStaticCall>(node);
  const std::string_view cls =
      DropLeadingBackslash(TrimBlanks(NameTextView(call->Class, names.get())));
  const auto* method = ast::As<ast::Identifier>(call->Call);
  if (!EqualsFold(cls, texts::kClosureClass) || method == nullptr ||
      !EqualsFold(method->Value, texts::kStaticRebindMethod) || call->Arguments.size() < 2) {
    return;
  }
  // The brackets are removed because the map is keyed by node: VisitFunctionBody looks up the
  // closure node itself and would not find an entry under a bracket node.
  const ast::Node* closure = StripParens(ArgumentExpr(call->Arguments[0]));
  if (!IsClosureLiteral(closure)) return;
  const ClosureBinding binding = call->Arguments.size() >= 3
                                     ? ScopeClassOf(ArgumentExpr(call->Arguments[2]))
                                     : ClosureBinding{};
  closureBindings->Set(closure, binding, true);
}

// In the instance form the closure is the receiver and not an argument, so the new scope moves
// from argument 2 to argument 1. Closures reached through a variable are left alone, as there is
// no literal node to attach the binding to.
void InspectionWalker::RecordMethodRebinding(const ast::Node* node) {
  const auto* call = ast::Cast<ast::ExprMethodCall>(node);
  const auto* method = ast::As<ast::Identifier>(call->Method);
  if (method == nullptr || !EqualsFold(method->Value, texts::kInstanceRebindMethod)) return;
  const ast::Node* closure = StripParens(call->Var);
  if (!IsClosureLiteral(closure)) return;
  const ClosureBinding binding = call->Arguments.size() >= 2
                                     ? ScopeClassOf(ArgumentExpr(call->Arguments[1]))
                                     : ClosureBinding{};
  closureBindings->Set(closure, binding, true);
}

// Maps each node to the sibling after it: children a, b, c give a to b and b to c, and c gets no
// entry. A null root does nothing, not even take the map.
void InspectionWalker::CollectNextSiblings(const ast::Node* root) {
  if (root == nullptr) return;
  // A later call adds to the map already held, so several trees can be collected one after
  // another.
  if (!nextSibling) nextSibling = TakeNextSiblingMap();
  NodeMap* map = nextSibling.get();
  // An explicit stack keeps deep trees safe. The tree is a tree (a node
  // under one parent only), so the walk expands every node once without a
  // visited set; the stack stays with the thread, so warm runs allocate
  // nothing.
  thread_local std::vector<const ast::Node*> stack;
  stack.clear();
  stack.push_back(root);
  while (!stack.empty()) {
    const ast::Node* n = stack.back();
    stack.pop_back();
    // One callback queues the child for its own expansion, the other records the pair. The stack
    // reverses the order in which subtrees are expanded, which does no harm because pairs are
    // formed within one parent.
    ast::ForEachChildWithPrevious(
        n, [&](ast::Node* child) { stack.push_back(child); },
        [&](ast::Node* previous, ast::Node* current) { map->Set(previous, current, true); });
  }
  // A huge file must not pin its scratch for good.
  if (stack.capacity() > (size_t{1} << 16)) std::vector<const ast::Node*>().swap(stack);
}

}  // namespace phpq::inspect
