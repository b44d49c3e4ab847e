#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  int64_t loopDepth = 0;
  int64_t switchDepth = 0;
};
struct GotoRecord {
  std::string_view label;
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
using NodeMap = containers::HashMap<const ast::Node*, const ast::Node*>;
using BindingMap = containers::HashMap<const ast::Node*, ClosureBinding>;
using LabelMap = containers::HashMap<std::string_view, LabelInfo>;
using GotoPositionMap = containers::HashMap<std::string_view, std::optional<Position>>;
using OffsetSet = containers::HashMap<int64_t, containers::Empty>;
using BreakableStack = std::vector<uint8_t>;
using GotoList = std::vector<GotoRecord>;
template <typename M>
using Lease = typename base::Pool<M>::Lease;
Lease<ImportMap> TakeImportMap();
Lease<PositionMap> TakePositionMap();
Lease<NameSet> TakeNameSet();
Lease<NodeMap> TakeNextSiblingMap();  // size hint 1024
Lease<BindingMap> TakeBindingMap();
Lease<LabelMap> TakeLabelMap();
Lease<GotoPositionMap> TakeGotoPositionMap();
Lease<OffsetSet> TakeOffsetSet();  // size hint 32
Lease<BreakableStack> TakeBreakableStack();
Lease<GotoList> TakeGotoList();

// The state of one inspection run: the context of the walk and the
// findings. Used by one task; every check of the main walk is a method.
class InspectionWalker {
 public:
  InspectionWalker(const WorkspaceView* workspace, std::string_view file_path,
                   const TypeView* types, const InspectionSettings* settings);

  // Files a finding through the settings' gate; a null pos is filtered by
  // level, disabled codes and overrides but not by suppression.
  void Report(const Position* pos, Severity severity, std::string message, std::string_view code,
              InspectionLevel level, std::vector<DiagTag> tags = {});

  // The main walk; recursive, so it runs on an analysis thread's stack.
  void Visit(const ast::Node* node);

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
  Lease<NameSet> usedImports;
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
  const InspectionSettings* settings;
  Lease<OffsetSet> offsetMarks;
  std::vector<std::string> scratchNames;
  bool strictTypes = false;

 private:
  void VisitChildren(const ast::Node* node);
  void VisitClassLike(const ast::Node* node, symbols::SymbolKind kind);
  void VisitNamespace(const ast::Node* node);
  void VisitFunctionLike(const ast::Node* node);
  void CheckClassConstFetch(const ast::Node* node);
  // The class a rebinding call names.
  ClosureBinding ScopeClassOf(const ast::Node* expr);
  symbols::SymbolPtr LookupClassLike(std::string_view name) const;
  // Reported when a braced namespace ends and after the walk, once name
  // resolution marks the imports it uses.
  void ReportUnusedImports() {}

  int visitDepth = 0;  // nodes Visit is inside
};

// A position pointer for a node: null when it has none.
const Position* PositionOf(const ast::Node* node);

}  // namespace phpq::inspect
