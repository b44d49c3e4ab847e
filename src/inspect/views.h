#pragma once

// The narrow views through which the inspections see the project, the
// file's inferred types and its flow analysis. The language server adapts
// its workspace, type graph and flow scope to them; tests use fakes.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "infer/flow_queries.h"
#include "infer/termination.h"
#include "infer/type_graph.h"
#include "symbols/ref_edge.h"
#include "symbols/symbol.h"
#include "types/type.h"

namespace phpq::inspect {

// Usage counts of one symbol summed over the project; all zero when
// unknown.
using UsageCounts = symbols::UsageCounts;

// The optional lookups of a view that can list every symbol registered
// under one name, not only the first.
class CandidateLookups {
 public:
  virtual ~CandidateLookups() = default;
  // Every symbol registered under exactly this name, appended to out.
  virtual void LookupSymbolCandidates(std::string_view name,
                                      std::vector<symbols::SymbolPtr>* out) const = 0;
  // Every symbol whose unqualified name matches, appended to out.
  virtual void LookupSymbolByShortNameCandidates(std::string_view short_name,
                                                 std::vector<symbols::SymbolPtr>* out) const = 0;
  // Whether LendCandidates answers: the lookup keeps its lists in a store
  // of its own (a run's lookup cache does).
  virtual bool LendsCandidates() const { return false; }
  // The same lists (by_short_name: the second), lent out of that store
  // without a copy, valid for as long as the lookup lives; empty where
  // LendsCandidates is false. Each copy of a symbol pointer writes the
  // symbol's shared count, which threads reading the same symbols fight
  // over.
  virtual std::span<const symbols::SymbolPtr> LendCandidates(std::string_view /*name*/,
                                                             bool /*by_short_name*/) const {
    return {};
  }
};

class WorkspaceView {
 public:
  virtual ~WorkspaceView() = default;
  // The project's PHP version text ("8.2"), or "".
  virtual std::string PHPVersion() const = 0;
  // The symbol registered under exactly this name (class part without
  // regard to case), aliases followed; null when none.
  virtual symbols::SymbolPtr LookupSymbol(std::string_view name) const = 0;
  // A symbol whose unqualified name matches; the fallback of LookupSymbol.
  virtual symbols::SymbolPtr LookupSymbolByShortName(std::string_view name) const = 0;
  // The members of a class-like, appended to out.
  virtual void MembersByOwner(std::string_view owner_fqcn,
                              std::vector<symbols::SymbolPtr>* out) const = 0;
  virtual std::vector<symbols::SymbolPtr> All() const = 0;
  virtual int64_t Len() const = 0;
  virtual std::vector<symbols::SymbolPtr> LookupGlobalVariable(std::string_view name) const = 0;
  virtual std::vector<symbols::SymbolPtr> SymbolsForFile(std::string_view path) const = 0;
  virtual UsageCounts UsageCountersOf(std::string_view key) const = 0;
  // The candidate lookups, when the view has them; null otherwise.
  virtual const CandidateLookups* Candidates() const { return nullptr; }
  // The number of symbols, when the view counts them cheaply; none otherwise.
  virtual std::optional<int64_t> SymbolCount() const { return std::nullopt; }
  // A bare class name as the imports and namespace in force at the offset
  // of the file read it; "" when unknown. Views that can tell say so.
  virtual bool CanResolveNamesAt() const { return false; }
  virtual std::string ResolveNameAt(std::string_view /*file*/, int32_t /*offset*/,
                                    std::string_view /*name*/) const {
    return {};
  }
};

// One typed span of the file: the byte offsets of an expression, as its
// node's position holds them, and its type. The type graph's own vertex, so
// that a view over the graph reads its vertices in place.
using TypedSpan = infer::TypeVertex;

class TypeView {
 public:
  virtual ~TypeView() = default;
  // The type recorded for the node's exact range (for a variable without
  // one, the variable's type at its end); absent when none.
  virtual types::Type TypeOfNode(const ast::Node* expr) const = 0;
  virtual std::span<const TypedSpan> Spans() const = 0;
  // The variable's type at the offset (name without "$"); absent when none
  // is known or the view keeps no variables.
  virtual types::Type VarTypeAt(std::string_view /*name*/, int32_t /*offset*/) const {
    return types::Type();
  }
  // A binding of the variable with a known type covers the offset (name
  // without "$"); false when the view keeps no variables.
  virtual bool HasTypedVariableAt(std::string_view /*name*/, int32_t /*offset*/) const {
    return false;
  }
};

// The narrowest span enclosing the offset; on equal widths the later one
// wins. Null when none encloses it.
const TypedSpan* NarrowestSpanAt(std::span<const TypedSpan> spans, int32_t offset);

// The flow analysis of one file, released when the handle goes.
class FlowAnalysis {
 public:
  virtual ~FlowAnalysis() = default;
  virtual std::vector<infer::VarFinding> UndefinedInFunctions() const = 0;
  virtual std::vector<infer::VarFinding> UndefinedAtTopLevel() const = 0;
  virtual std::vector<infer::VarFinding> MaybeUndefined() const = 0;
  virtual std::vector<infer::NamedPosition> UnusedVariables() const = 0;
  virtual std::vector<infer::NamedPosition> UnusedParameters(
      const std::vector<int32_t>& excluded_offsets) const = 0;
  virtual std::vector<infer::NamedPosition> GlobalStatementVariables() const = 0;
  virtual void MarkDefinedByReference(const ast::Node* variable) = 0;
};

class FlowView {
 public:
  virtual ~FlowView() = default;
  // The flow analysis of the tree with never_returns as the termination
  // rule of expression statements. text is the tree's text, or empty when
  // unknown: it lets the build skip what the text rules out.
  virtual std::unique_ptr<FlowAnalysis> Build(const ast::Node* root,
                                              infer::TerminatorPredicate never_returns,
                                              std::string_view text) = 0;
};

// The flow analysis of src/infer behind the view.
std::unique_ptr<FlowView> NewInferFlowView();

}  // namespace phpq::inspect
