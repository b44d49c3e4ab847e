/*
 * Finds the type of a PHP node or variable from two lists: vertices, which give a type to a source
 * range, and bindings, which give one to a variable at a position. Node lookups try the vertex of
 * exactly that range, then for a variable its bindings, and some then take the narrowest vertex
 * around the start. VertexIndex answers the vertex questions by binary search where TypeGraph
 * scans. The index and the cache of return types are built on first use and shared between
 * threads, so the vertices must be complete by then.
 */
#include "infer/type_graph.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "ast/nodes.h"
#include "base/text.h"
#include "infer/subtree_walk.h"

namespace phpq::infer {
namespace {

std::string_view NoDollar(std::string_view name) {
  if (name.starts_with('$')) name.remove_prefix(1);
  return name;
}

bool SameName(std::string_view binding, std::string_view query) {
  return base::EqualsAsciiFold(NoDollar(binding), query);
}

bool IsUnknownType(const Type& t) { return t.Is(types::TypeKind::kUnknown); }

// The name of a variable node's name identifier; empty for `$$x`.
std::string_view VariableNodeName(const ast::Node* node) {
  const auto* v = ast::As<ast::ExprVariable>(node);
  if (v == nullptr) return {};
  if (const auto* id = ast::As<ast::Identifier>(v->Name)) return NoDollar(id->Value);
  return {};
}

}  // namespace

// Wider than IsUnknownType: mixed, a class named unknown and an empty union count too. VarTypeAtEx
// uses it to let a vague source give way to a later one that knows more.
bool IsUnknownLike(const Type& type) {
  if (type.IsAbsent() || type.Is(types::TypeKind::kUnknown)) return true;
  if (types::IsSimple(type, "mixed")) return true;
  if (const auto* c = type.As<types::ClassType>()) return base::EqualsAsciiFold(c->fqcn, "unknown");
  if (const auto* u = type.As<types::UnionType>()) return u->types.empty();
  return false;
}

TypeGraph::TypeGraph(size_t vertex_capacity, size_t binding_capacity) {
  vertices_.reserve(vertex_capacity);
  bindings_.reserve(binding_capacity);
}

TypeGraph::~TypeGraph() {
  delete return_cache_.load(std::memory_order_acquire);
  delete vertex_index_.load(std::memory_order_acquire);
}

const VertexIndex& TypeGraph::Index() const {
  const VertexIndex* index = vertex_index_.load(std::memory_order_acquire);
  if (index != nullptr) return *index;
  auto fresh = std::make_unique<const VertexIndex>(*this);
  // Two threads may both build an index, but one exchange succeeds. The loser's `index` then holds
  // the winner's pointer and its own copy dies with `fresh`; release() leaves the winning copy for
  // the destructor to delete.
  if (vertex_index_.compare_exchange_strong(index, fresh.get(), std::memory_order_acq_rel)) {
    return *fresh.release();
  }
  return *index;  // another thread made it first
}

TypeGraph::ReturnCache& TypeGraph::Cache() const {
  ReturnCache* cache = return_cache_.load(std::memory_order_acquire);
  if (cache != nullptr) return *cache;
  auto fresh = std::make_unique<ReturnCache>();
  if (return_cache_.compare_exchange_strong(cache, fresh.get(), std::memory_order_acq_rel)) {
    return *fresh.release();
  }
  return *cache;  // another thread made it first
}

void TypeGraph::ShrinkToFit() {
  // May move the elements, so TypeVertex pointers handed out earlier must not be used afterwards.
  // VertexIndex keeps numbers, not pointers, and is not affected.
  vertices_.shrink_to_fit();
  bindings_.shrink_to_fit();
}

void TypeGraph::SetFlow(const FlowScope& flow) {
  maybe_undefined_ = MaybeUndefinedReads(&flow);
  maybe_undefined_.shrink_to_fit();
}

bool TypeGraph::HasTypedBindingAt(std::string_view name, int32_t offset) const {
  name = NoDollar(name);
  const bool is_this = base::EqualsAsciiFold(name, kThisName);
  const int32_t len = static_cast<int32_t>(name.size());
  for (const VarBinding& b : bindings_) {
    if (!SameName(b.Name, name) || b.type.IsAbsent() || IsUnknownType(b.type)) continue;
    // A binding of $this counts at any offset, other names just on their own token. For `$foo`
    // bound at 10, len is 3 and offsets 10 to 14 match: the 1 is for the `$`, and the end is
    // included because node lookups pass EndPos.
    if (is_this || (b.Pos <= offset && offset <= b.Pos + len + 1)) return true;
  }
  return false;
}

bool TypeGraph::IsMaybeUndefinedAt(std::string_view name, int32_t offset) const {
  name = NoDollar(name);
  if (name.empty()) return false;
  for (const VarFinding& f : maybe_undefined_) {
    if (!base::EqualsAsciiFold(f.Name, name)) continue;
    const int32_t start = f.Pos.StartPos;
    // The first finding on this token decides. A typed binding at the same place outweighs it,
    // since the variable then has a known type there.
    if (start <= offset && offset <= start + static_cast<int32_t>(f.Name.size()) + 1)
      return !HasTypedBindingAt(name, offset);
  }
  return false;
}

const TypeVertex* TypeGraph::InnermostVertexAt(int32_t offset) const {
  const TypeVertex* best = nullptr;
  for (const TypeVertex& v : vertices_) {
    if (v.Start > offset || offset > v.End) continue;
    // On equal width `<=` lets the later vertex win; VertexIndex::InnermostAt breaks ties the same
    // way and must stay in step.
    if (best == nullptr || v.End - v.Start <= best->End - best->Start) best = &v;
  }
  return best;
}

// Here the first vertex with the range wins, the opposite of InnermostVertexAt, and
// VertexIndex::Exact keeps to that because equal ranges are sorted by number.
const TypeVertex* TypeGraph::ExactVertex(int32_t start, int32_t end) const {
  for (const TypeVertex& v : vertices_)
    if (v.Start == start && v.End == end) return &v;
  return nullptr;
}

VarTypeResult TypeGraph::VarTypeAt(std::string_view name, int32_t offset) const {
  VarTypeResult r = VarTypeAtEx(name, offset);
  r.by_ref = false;
  return r;
}

VarTypeResult TypeGraph::VarTypeAtEx(std::string_view name, int32_t offset) const {
  name = NoDollar(name);
  if (IsMaybeUndefinedAt(name, offset)) return {types::UnknownValue(), true, false};
  const int32_t len = static_cast<int32_t>(name.size());
  const VarBinding* covering = nullptr;
  const VarBinding* preceding = nullptr;
  // The bindings need not be sorted by position: the loop keeps the latest one at or before the
  // offset, and the latest whose token holds it. On equal positions the later entry wins. Absent
  // types are skipped, so neither pointer can lead to one.
  for (const VarBinding& b : bindings_) {
    if (b.type.IsAbsent() || !SameName(b.Name, name) || b.Pos > offset) continue;
    if (preceding == nullptr || b.Pos >= preceding->Pos) preceding = &b;
    if (offset <= b.Pos + len + 1 && (covering == nullptr || b.Pos >= covering->Pos)) covering = &b;
  }
  if (covering != nullptr && !IsUnknownLike(covering->type))
    return {covering->type, true, covering->ByRef};
  // The vertex comes before the preceding binding, which is merely the nearest earlier in the
  // text. With `$a` bound as int at 0 and a read at 20, no binding covers 20 (0 + 1 + 1 is 2), so
  // the vertex's type is taken if known, else int.
  const TypeVertex* v = InnermostVertexAt(offset);
  const bool preceding_ref = preceding != nullptr && preceding->ByRef;
  if (v != nullptr && !IsUnknownLike(v->type)) return {v->type, true, preceding_ref};
  if (preceding != nullptr && !IsUnknownLike(preceding->type))
    return {preceding->type, true, preceding->ByRef};
  // No source knows more than something like mixed, so the vague type is given after all rather
  // than reporting the variable as not found.
  if (covering != nullptr) return {covering->type, true, covering->ByRef};
  if (preceding != nullptr) return {preceding->type, true, preceding->ByRef};
  if (v != nullptr && !v->type.IsAbsent()) return {v->type, true, preceding_ref};
  return {};
}

Type TypeGraph::TypeOfVertex(const ast::Node* node) const {
  if (node == nullptr) return Type();
  if (node->node_type == ast::NodeType::ExprVariable && node->GetPosition() != nullptr) {
    const ast::Position& p = node->Position;
    const TypeVertex* v = ExactVertex(p.StartPos, p.EndPos);
    if (v != nullptr && !IsUnknownType(v->type)) return v->type;
    VarTypeResult r = VarTypeAtEx(VariableNodeName(node), p.EndPos);
    if (r.found && r.type && !IsUnknownType(r.type)) return r.type;
  }
  Type t = LookupNodeType(node);
  return IsUnknownType(t) ? Type() : t;
}

Type TypeGraph::LookupNodeType(const ast::Node* node) const {
  const ast::Position* p = node != nullptr ? node->GetPosition() : nullptr;
  if (p == nullptr) return types::UnknownValue();
  if (const TypeVertex* v = ExactVertex(p->StartPos, p->EndPos)) return v->type;
  if (node->node_type == ast::NodeType::ExprVariable) {
    VarTypeResult r = VarTypeAtEx(VariableNodeName(node), p->EndPos);
    if (r.found && r.type) return r.type;
  }
  // This can be the vertex of an enclosing expression, so the type may not be that of the node
  // itself; LookupNodeTypeOrNil stops short of this step.
  if (const TypeVertex* v = InnermostVertexAt(p->StartPos)) return v->type;
  return types::UnknownValue();
}

VertexIndex::VertexIndex(const TypeGraph& graph) : graph_(graph) {
  const std::vector<TypeVertex>& v = graph.Vertices();
  // Sorted by keys held by value, start and end in one integer that orders
  // as the pair does: comparing through the vertices loaded two of them
  // from all over the graph for every comparison.
  struct Key {
    uint64_t range;
    uint32_t number;
  };
  // Flipping the sign bit makes unsigned order match signed order: -1 becomes 0x7FFFFFFF and 0
  // becomes 0x80000000, so -1 sorts first. The 64-bit result leaves room for the shift by 32
  // below.
  const auto ordered = [](int32_t x) { return uint64_t{static_cast<uint32_t>(x) ^ 0x80000000u}; };
  std::vector<Key> keys(v.size());
  for (uint32_t i = 0; i < keys.size(); ++i) {
    keys[i] = Key{ordered(v[i].Start) << 32 | ordered(v[i].End), i};
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.range != b.range ? a.range < b.range : a.number < b.number;
  });
  by_start_.resize(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) by_start_[i] = keys[i].number;
}

const TypeVertex* VertexIndex::Exact(int32_t start, int32_t end) const {
  const std::vector<TypeVertex>& v = graph_.Vertices();
  // Comparing signed pairs agrees with the constructor's order thanks to the sign bit flipped
  // there. The entry found may be a larger range, hence the equality check after it.
  auto it = std::lower_bound(by_start_.begin(), by_start_.end(), std::pair{start, end},
                             [&v](uint32_t i, std::pair<int32_t, int32_t> key) {
                               return std::pair{v[i].Start, v[i].End} < key;
                             });
  if (it == by_start_.end() || v[*it].Start != start || v[*it].End != end) return nullptr;
  return &v[*it];
}

const TypeVertex* VertexIndex::InnermostAt(int32_t offset) const {
  const std::vector<TypeVertex>& v = graph_.Vertices();
  // Those starting at or before the offset, nearest first: one starting
  // further back than the best width is wider than it, as is every one
  // before it.
  auto it = std::upper_bound(by_start_.begin(), by_start_.end(), offset,
                             [&v](int32_t off, uint32_t i) { return off < v[i].Start; });
  const TypeVertex* best = nullptr;
  uint32_t best_number = 0;
  while (it != by_start_.begin()) {
    const uint32_t i = *--it;
    const TypeVertex& c = v[i];
    // Say best is 10 to 14 (width 4) and the offset 12: a vertex starting at 7 must be at least 5
    // wide to reach 12, so the walk can stop. An equal distance goes on, since a tie may still go
    // to a higher number.
    if (best != nullptr && offset - c.Start > best->End - best->Start) break;
    if (offset > c.End) continue;
    const int32_t width = c.End - c.Start;
    if (best == nullptr || width < best->End - best->Start ||
        (width == best->End - best->Start && i > best_number)) {
      best = &c;
      best_number = i;
    }
  }
  return best;
}

// Keeps the same steps as TypeGraph::LookupNodeType, so change both together. A variable still
// goes through VarTypeAtEx, which scans the bindings.
Type VertexIndex::LookupNodeType(const ast::Node* node) const {
  const ast::Position* p = node != nullptr ? node->GetPosition() : nullptr;
  if (p == nullptr) return types::UnknownValue();
  if (const TypeVertex* v = Exact(p->StartPos, p->EndPos)) return v->type;
  if (node->node_type == ast::NodeType::ExprVariable) {
    VarTypeResult r = graph_.VarTypeAtEx(VariableNodeName(node), p->EndPos);
    if (r.found && r.type) return r.type;
  }
  if (const TypeVertex* v = InnermostAt(p->StartPos)) return v->type;
  return types::UnknownValue();
}

Type TypeGraph::LookupNodeTypeOrNil(const ast::Node* node) const {
  const ast::Position* p = node != nullptr ? node->GetPosition() : nullptr;
  if (p == nullptr) return Type();
  if (const TypeVertex* v = ExactVertex(p->StartPos, p->EndPos)) return v->type;
  if (node->node_type == ast::NodeType::ExprVariable) {
    VarTypeResult r = VarTypeAtEx(VariableNodeName(node), p->EndPos);
    if (r.found && r.type) return r.type;
  }
  return Type();
}

Type TypeGraph::ThisType() const {
  for (const VarBinding& b : bindings_) {
    if (SameName(b.Name, kThisName) && b.type && !IsUnknownType(b.type)) return b.type;
  }
  return Type();
}

void TypeGraph::CollectReturns(const ast::Node* node, ReturnTypeSet* out) const {
  internal::WalkPreOrder(node, [&](const ast::Node* n) {
    switch (n->node_type) {
      case ast::NodeType::StmtClassMethod:
      case ast::NodeType::StmtFunction:
      case ast::NodeType::ExprClosure:
      case ast::NodeType::ExprArrowFunction:
        // Returns inside a nested function belong to that function, so the walk does not go in.
        return false;
      case ast::NodeType::StmtReturn:
        if (const ast::Node* e = ast::Cast<ast::StmtReturn>(n)->Expr) {
          // Set before the type is looked up, so a caller can tell a return of unknown type from
          // no value returned at all.
          out->HasValueReturn = true;
          Type t = LookupNodeTypeOrNil(e);
          if (t && !IsUnknownType(t)) out->Types.push_back(std::move(t));
        }
        return true;
      default:
        return true;
    }
  });
}

ReturnTypeSet TypeGraph::CollectReturnTypes(const ast::NodeList& stmts) const {
  ReturnTypeSet out;
  for (const ast::Node* s : stmts) CollectReturns(s, &out);
  return out;
}

ReturnTypeSet TypeGraph::ReturnTypesOf(const ast::Node* node) const {
  ReturnTypeSet out;
  if (node == nullptr) return out;
  const ast::Position* p = node->GetPosition();
  // Start fills the upper half and end the lower; the casts to uint32_t keep a negative end from
  // spreading its sign into the start. Without a position the 0 just picks a shard, and the map is
  // left alone.
  const uint64_t key = p != nullptr
                           ? (static_cast<uint64_t>(static_cast<uint32_t>(p->StartPos)) << 32) |
                                 static_cast<uint32_t>(p->EndPos)
                           : 0;
  CacheShard& shard = Cache()[(key ^ (key >> 29)) % kShards];
  if (p != nullptr) {
    std::shared_lock lock(shard.mu);
    auto it = shard.map.find(key);
    if (it != shard.map.end()) return it->second;
  }
  // CollectReturns does not enter function nodes, this one included, so their bodies are walked
  // from here. No lock is held meanwhile: two threads may work out the same entry, and the later
  // store replaces the earlier.
  if (const auto* m = ast::As<ast::StmtClassMethod>(node)) {
    if (m->Stmt != nullptr) CollectReturns(m->Stmt, &out);
  } else if (const auto* f = ast::As<ast::StmtFunction>(node)) {
    for (const ast::Node* s : f->Statements) CollectReturns(s, &out);
  } else if (const auto* c = ast::As<ast::ExprClosure>(node)) {
    // The walk stops at a closure node, so its body is entered here.
    for (const ast::Node* s : c->Statements) CollectReturns(s, &out);
  } else if (const auto* a = ast::As<ast::ExprArrowFunction>(node)) {
    // An arrow function returns its expression.
    if (a->Expr != nullptr) {
      out.HasValueReturn = true;
      Type t = LookupNodeTypeOrNil(a->Expr);
      if (t && !IsUnknownType(t)) out.Types.push_back(std::move(t));
    }
  } else {
    CollectReturns(node, &out);
  }
  if (p != nullptr) {
    std::unique_lock lock(shard.mu);
    shard.map[key] = out;
  }
  return out;
}

VarTypeResult VarTypeAtEx(const TypeGraph* graph, std::string_view name, int32_t offset) {
  // Without a graph the answer is the same as for a variable that was not found.
  return graph != nullptr ? graph->VarTypeAtEx(name, offset) : VarTypeResult{};
}

Type TypeOfVertex(const TypeGraph* graph, const ast::Node* node) {
  return graph != nullptr ? graph->TypeOfVertex(node) : Type();
}

}  // namespace phpq::infer
