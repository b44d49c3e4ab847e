#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ast/node.h"
#include "infer/binding_name.h"
#include "infer/flow_queries.h"
#include "infer/flow_scope.h"
#include "types/type.h"

namespace phpq::infer {

using types::Type;

// The expression whose source range is exactly [Start, End] has this type.
struct TypeVertex {
  int32_t Start = 0;
  int32_t End = 0;
  Type type;
};

// A variable received a type at Pos (the StartPos of its node, never
// negative). The name may carry a leading `$`. Built in the order name,
// position, type, by-reference; the small fields share one word, as a
// project's graphs hold hundreds of thousands of bindings.
struct VarBinding {
  VarBinding() : Pos(0), ByRef(false) {}
  VarBinding(std::string_view name, int32_t pos, Type t, bool by_ref = false)
      : Name(name), Pos(static_cast<uint32_t>(pos)), ByRef(by_ref), type(std::move(t)) {}

  BindingName Name;
  uint32_t Pos : 31;
  bool ByRef : 1;
  Type type;
};
static_assert(sizeof(VarBinding) == 16);

struct ReturnTypeSet {
  std::vector<Type> Types;  // one per `return` with a typed value, in order
  bool HasValueReturn = false;
};

struct VarTypeResult {
  Type type;  // absent when nothing is known
  bool found = false;
  bool by_ref = false;
};

// Absent, unknown, mixed, a class named "unknown" or an empty union.
bool IsUnknownLike(const Type& type);

// The receiver variable's name.
inline constexpr std::string_view kThisName = "this";

class VertexIndex;

// The types of one file, built once by BuildTypeGraph and read only from then
// on, apart from the return-type cache; every query is const and may run on
// several threads at once.
class TypeGraph {
 public:
  TypeGraph(size_t vertex_capacity, size_t binding_capacity);
  ~TypeGraph();
  TypeGraph(const TypeGraph&) = delete;
  TypeGraph& operator=(const TypeGraph&) = delete;

  const std::vector<TypeVertex>& Vertices() const { return vertices_; }
  const std::vector<VarBinding>& VarBindings() const { return bindings_; }

  VarTypeResult VarTypeAt(std::string_view name, int32_t offset) const;
  VarTypeResult VarTypeAtEx(std::string_view name, int32_t offset) const;
  bool IsMaybeUndefinedAt(std::string_view name, int32_t offset) const;
  bool HasTypedBindingAt(std::string_view name, int32_t offset) const;
  // Absent when nothing (or only unknown) is known.
  Type TypeOfVertex(const ast::Node* node) const;
  // Unknown when nothing is known.
  Type LookupNodeType(const ast::Node* node) const;
  Type LookupNodeTypeOrNil(const ast::Node* node) const;
  Type ThisType() const;
  ReturnTypeSet ReturnTypesOf(const ast::Node* node) const;
  // The returns of these statements as ReturnTypesOf collects them, without
  // the cache (for builds, while the lists still change).
  ReturnTypeSet CollectReturnTypes(const ast::NodeList& stmts) const;
  // The innermost vertex holding offset; null when none does.
  const TypeVertex* InnermostVertexAt(int32_t offset) const;
  // The vertices by range, made on the first call, for the callers that ask
  // a finished graph one question per request; never during a build.
  const VertexIndex& Index() const;

  // Building, by the build's context only.
  std::vector<TypeVertex>& MutableVertices() { return vertices_; }
  std::vector<VarBinding>& MutableBindings() { return bindings_; }
  // Takes the maybe-undefined reads of the file's flow scope; the scope
  // itself is not kept.
  void SetFlow(const FlowScope& flow);
  // The lists give back any room beyond their size (a build hands them over
  // with none, unless it began inside another build).
  void ShrinkToFit();

 private:
  const TypeVertex* ExactVertex(int32_t start, int32_t end) const;
  void CollectReturns(const ast::Node* node, ReturnTypeSet* out) const;

  std::vector<TypeVertex> vertices_;
  std::vector<VarBinding> bindings_;
  std::vector<VarFinding> maybe_undefined_;  // of the flow scope

  static constexpr size_t kShards = 16;
  struct CacheShard {
    mutable std::shared_mutex mu;
    std::unordered_map<uint64_t, ReturnTypeSet> map;
  };
  using ReturnCache = std::array<CacheShard, kShards>;
  ReturnCache& Cache() const;
  // Made on the first ReturnTypesOf: most graphs are never asked, and the
  // shards weigh far more than a small file's lists.
  mutable std::atomic<ReturnCache*> return_cache_{nullptr};
  mutable std::atomic<const VertexIndex*> vertex_index_{nullptr};
};

// A finished graph's vertices by range, made once for a caller that asks
// about many nodes of it: the same answers as the graph's own queries
// (exact range: the first vertex wins; innermost covering: the later one
// wins on equal width), without a scan of every vertex for each.
class VertexIndex {
 public:
  explicit VertexIndex(const TypeGraph& graph);
  const TypeVertex* Exact(int32_t start, int32_t end) const;
  const TypeVertex* InnermostAt(int32_t offset) const;
  // TypeGraph::LookupNodeType through the index.
  Type LookupNodeType(const ast::Node* node) const;

 private:
  const TypeGraph& graph_;
  std::vector<uint32_t> by_start_;  // vertex numbers by start, end, number
};

// Queries that accept an absent graph and answer "nothing".
VarTypeResult VarTypeAtEx(const TypeGraph* graph, std::string_view name, int32_t offset);
Type TypeOfVertex(const TypeGraph* graph, const ast::Node* node);

}  // namespace phpq::infer
