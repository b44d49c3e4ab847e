#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "containers/hash_map.h"
#include "infer/symbol_source.h"
#include "infer/type_graph.h"
#include "infer/var_scope.h"
#include "symbols/decl_scope.h"
#include "types/type.h"

namespace phpq::infer {

// Builds the type graph of one parsed file. Never fails: a root that is no
// Root node gives an empty graph. source may be null; lean skips the
// vertices of names, literals and string parts.
std::shared_ptr<const TypeGraph> BuildTypeGraph(std::string_view path, const ast::Node* root,
                                                const SymbolSource* source, bool lean);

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
// A `null` constant fetch, in any case, with or without a leading `\`.
bool IsNullConstFetch(const ast::Node* node);

// ParseTypeText of a resolved text with leading backslashes read away.
Type ParseResolvedType(std::string_view text);
// The arguments between a generic's `<` and `>`, split at top-level commas
// (all four bracket kinds counted); at least one piece.
std::vector<std::string_view> SplitGenericArgs(std::string_view text);
// The class name carried by class-string<T>; empty for anything else.
std::string ClassStringTarget(const Type& type);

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
  // Variable nodes of annotated foreach statements to their @var types.
  std::unique_ptr<containers::HashMap<const ast::Node*, Type>> InlineVarTypes;
  uint8_t DocVarMode = 0;
  const MetaOverrideProvider* Meta = nullptr;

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
  void RegisterUseImports(const ast::Node* use_stmt);
  void RegisterGroupUseImports(const ast::Node* group_use_stmt);
  void RegisterClassAliasCall(const ast::Node* expr);

  // --- Statement walk ------------------------------------------------------
  void ProcessStatementList(const ast::NodeList& stmts, VarScope* scope);

  // A scope that lives until the build ends (function and closure bodies).
  VarScope* NewBuildScope(VarScope* parent);

 private:
  std::string Resolve(std::string_view text, int depth) const;
  std::string ResolveShape(std::string_view text, size_t opener, int depth) const;
  std::string ResolveCallable(std::string_view text, int depth) const;

  symbols::StringMapLease imports_lease_;
  std::vector<VarScopeLease> build_scopes_;
};

}  // namespace phpq::infer
