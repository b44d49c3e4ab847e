/*
 * Turns scope trees and type graphs into flat records and back. Pointers between scopes become
 * indexes into the record's node list, and types become their text, which is parsed again on the
 * way in. Rebuilding a scope tree makes all scopes first and then links them by index, dropping
 * links that are out of range or would form a loop. Rebuilding a type graph fails on the first
 * offset that does not fit.
 */
#include "typecache/flat_records.h"

#include <algorithm>
#include <unordered_map>

#include "infer/type_graph.h"
#include "types/intern.h"
#include "types/type_text.h"

namespace phpq::typecache {
namespace {

// Whether linking `child` under `parent` would close a loop of parents.
bool IsAncestorOrSelf(const symbols::Scope* child, const symbols::Scope* parent) {
  // The walk ends because links are added one at a time and a link that would close a loop is
  // never made.
  for (const symbols::Scope* s = parent; s != nullptr; s = s->parent) {
    if (s == child) return true;
  }
  return false;
}

// Narrows a record's 64-bit offset to the graph's 32 bits, failing instead of wrapping; `what`
// names the offset in the message.
base::Result<int32_t> Offset(int64_t v, const char* what) {
  if (v < INT32_MIN || v > INT32_MAX) {
    return base::Fail(
        "typecache: " + std::string(what) + " " + std::to_string(v) + " is out of range",
        base::ErrorKind::kInvalidInput);
  }
  return static_cast<int32_t>(v);
}

}  // namespace

// The root takes index 0 and the other nodes follow in the tree's own order. A null tree or one
// without a root gives a record with no nodes.
ScopeTreeRecord ScopeTreeRecordOf(const symbols::ScopeTree* tree) {
  ScopeTreeRecord record;
  if (tree == nullptr || tree->root() == nullptr) return record;
  std::vector<const symbols::Scope*> order{tree->root()};
  for (const auto& node : tree->nodes()) {
    if (node.get() != tree->root()) order.push_back(node.get());
  }
  // Indexes are assigned before any node is written, so a parent that comes later in the list is
  // found too.
  std::unordered_map<const symbols::Scope*, int64_t> index;
  for (size_t i = 0; i < order.size(); ++i) index.emplace(order[i], static_cast<int64_t>(i));
  record.nodes.reserve(order.size());
  for (const symbols::Scope* s : order) {
    ScopeNodeRecord& node = record.nodes.emplace_back();
    node.kind = static_cast<uint8_t>(s->kind);
    node.name = s->name;
    node.fqcn = s->fqcn;
    node.pos = s->pos;
    // A scope without a parent, or with one outside the tree's nodes, keeps the record's default
    // parent.
    if (auto it = index.find(s->parent); s->parent != nullptr && it != index.end()) {
      node.parent = it->second;
    }
    for (const auto& [alias, name] : s->imports) node.imports.emplace(alias.view(), name.view());
  }
  return record;
}

std::unique_ptr<symbols::ScopeTree> ScopeTreeFromRecord(std::string path, ScopeTreeRecord record) {
  std::vector<std::unique_ptr<symbols::Scope>> scopes;
  std::vector<int64_t> parents;
  scopes.reserve(record.nodes.size());
  parents.reserve(record.nodes.size());
  for (ScopeNodeRecord& node : record.nodes) {
    auto s = std::make_unique<symbols::Scope>();
    s->kind = static_cast<symbols::ScopeKind>(node.kind);
    s->name = node.name;
    s->fqcn = node.fqcn;
    s->pos = node.pos;
    for (const auto& [alias, name] : node.imports) {
      s->imports.Append(containers::KeyText(alias), containers::KeyText(name));
    }
    s->imports.Seal();
    scopes.push_back(std::move(s));
    parents.push_back(node.parent);
  }
  return LinkScopeTree(std::move(path), std::move(scopes), parents);
}

// Links scopes[i] under scopes[parents[i]]. The scopes must come in without parents or children
// and with depth zero, since the passes below take a set parent as a link made here and add to the
// depth.
std::unique_ptr<symbols::ScopeTree> LinkScopeTree(
    std::string path, std::vector<std::unique_ptr<symbols::Scope>> scopes,
    std::span<const int64_t> parents) {
  const int64_t count = static_cast<int64_t>(std::min(scopes.size(), parents.size()));
  // The links first, then each parent's children at their final size, in
  // the order of the list.
  size_t linked = 0;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t p = parents[i];
    // A negative or too large index leaves the scope without a parent.
    if (p < 0 || p >= count) continue;
    symbols::Scope* child = scopes[i].get();
    symbols::Scope* parent = scopes[p].get();
    // With parents {1, 0}, scope 0 goes under scope 1; scope 1 under scope 0 would then close a
    // loop, so scope 1 stays without a parent.
    if (IsAncestorOrSelf(child, parent)) continue;
    child->parent = parent;
    ++linked;
  }
  if (linked > 0) {
    // Kept per thread to reuse its memory; assign resets every count, so nothing carries over from
    // an earlier call.
    thread_local std::vector<uint32_t> children;
    children.assign(scopes.size(), 0);
    for (int64_t i = 0; i < count; ++i) {
      // parents[i] is a valid index here, because only the checked links above set a parent.
      if (scopes[i]->parent != nullptr) ++children[parents[i]];
    }
    for (size_t i = 0; i < scopes.size(); ++i) {
      if (children[i] > 0) scopes[i]->children.reserve(children[i]);
    }
    for (int64_t i = 0; i < count; ++i) {
      if (symbols::Scope* s = scopes[i].get(); s->parent != nullptr)
        s->parent->children.push_back(s);
    }
  }
  // Counted once every link is in place, so a parent listed after its
  // child still gives the child its true depth.
  for (auto& s : scopes) {
    for (const symbols::Scope* up = s->parent; up != nullptr; up = up->parent) ++s->depth;
  }
  return symbols::ScopeTreeFromNodes(std::move(path), std::move(scopes));
}

TypeGraphRecord TypeGraphRecordOf(const infer::TypeGraph& graph) {
  TypeGraphRecord record;
  record.expr_types.reserve(graph.Vertices().size());
  for (const infer::TypeVertex& v : graph.Vertices()) {
    record.expr_types.push_back(ExprTypeRecord{v.Start, v.End, v.type.TypeString()});
  }
  record.var_types.reserve(graph.VarBindings().size());
  for (const infer::VarBinding& b : graph.VarBindings()) {
    record.var_types.push_back(
        VarTypeRecord{std::string(b.Name), b.Pos, b.type.TypeString(), b.ByRef});
  }
  return record;
}

// Vertices and bindings keep the record's order. An offset outside 32 bits fails the whole graph,
// so a caller never gets a partly filled one.
base::Result<std::shared_ptr<const infer::TypeGraph>> TypeGraphFromRecord(
    const TypeGraphRecord& record) {
  auto graph =
      std::make_shared<infer::TypeGraph>(record.expr_types.size(), record.var_types.size());
  for (const ExprTypeRecord& e : record.expr_types) {
    auto start = Offset(e.start_pos, "expression start");
    if (!start) return base::Fail(std::move(start.error()));
    auto end = Offset(e.end_pos, "expression end");
    if (!end) return base::Fail(std::move(end.error()));
    graph->MutableVertices().push_back(
        infer::TypeVertex{*start, *end, types::ParseTypeText(e.type_str)});
  }
  for (const VarTypeRecord& v : record.var_types) {
    auto pos = Offset(v.start_pos, "variable offset");
    if (!pos) return base::Fail(std::move(pos.error()));
    graph->MutableBindings().push_back(infer::VarBinding{
        types::InternBytes(v.name), *pos, types::ParseTypeText(v.type_str), v.by_ref});
  }
  return std::shared_ptr<const infer::TypeGraph>(std::move(graph));
}

}  // namespace phpq::typecache
