#pragma once

// The flat forms in which the cache stores a scope tree and a type graph:
// the scopes of a tree as one list with parent indices, the entries of a
// graph with their types as type-string texts.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/position.h"
#include "binser/record.h"
#include "symbols/scope_tree.h"
#include "typecache/records.h"

namespace phpq::infer {
class TypeGraph;
}  // namespace phpq::infer

namespace phpq::typecache {

struct ScopeNodeRecord {
  uint8_t kind = 0;
  std::string name;
  std::string fqcn;
  std::optional<base::Position> pos;
  int64_t parent = -1;  // index in the tree's list; -1 for none
  std::map<std::string, std::string> imports;

  bool operator==(const ScopeNodeRecord&) const = default;
};
#define PHPQ_SCOPE_NODE_RECORD_FIELDS(X) \
  X(kind, "kind")                        \
  X(name, "name")                        \
  X(fqcn, "fqcn")                        \
  X(pos, "pos")                          \
  X(parent, "parent")                    \
  X(imports, "imports")

struct ScopeTreeRecord {
  // The root first, then the other scopes in the tree's node order.
  std::vector<ScopeNodeRecord> nodes;

  bool operator==(const ScopeTreeRecord&) const = default;
};
#define PHPQ_SCOPE_TREE_RECORD_FIELDS(X) X(nodes, "nodes")

struct ExprTypeRecord {
  int64_t start_pos = 0;
  int64_t end_pos = 0;
  std::string type_str;

  bool operator==(const ExprTypeRecord&) const = default;
};
#define PHPQ_EXPR_TYPE_RECORD_FIELDS(X) \
  X(start_pos, "start_pos")             \
  X(end_pos, "end_pos")                 \
  X(type_str, "type_str")

struct VarTypeRecord {
  std::string name;
  int64_t start_pos = 0;
  std::string type_str;
  bool by_ref = false;

  bool operator==(const VarTypeRecord&) const = default;
};
#define PHPQ_VAR_TYPE_RECORD_FIELDS(X) \
  X(name, "name")                      \
  X(start_pos, "start_pos")            \
  X(type_str, "type_str")              \
  X(by_ref, "by_ref")

struct TypeGraphRecord {
  std::vector<ExprTypeRecord> expr_types;
  std::vector<VarTypeRecord> var_types;

  bool operator==(const TypeGraphRecord&) const = default;
};
#define PHPQ_TYPE_GRAPH_RECORD_FIELDS(X) \
  X(expr_types, "expr_types")            \
  X(var_types, "var_types")

// A null tree gives no nodes.
ScopeTreeRecord ScopeTreeRecordOf(const symbols::ScopeTree* tree);
// Links the scopes back (a parent index out of range, or one that would make
// a scope its own ancestor, leaves the scope without a parent) and builds
// the tree; no nodes give a root alone.
std::unique_ptr<symbols::ScopeTree> ScopeTreeFromRecord(std::string path, ScopeTreeRecord record);
// ScopeTreeFromRecord's links and tree over scopes already made from the
// nodes, `parents` holding each node's parent index.
std::unique_ptr<symbols::ScopeTree> LinkScopeTree(
    std::string path, std::vector<std::unique_ptr<symbols::Scope>> scopes,
    std::span<const int64_t> parents);

TypeGraphRecord TypeGraphRecordOf(const infer::TypeGraph& graph);
// Fails on an offset outside what a graph holds.
base::Result<std::shared_ptr<const infer::TypeGraph>> TypeGraphFromRecord(
    const TypeGraphRecord& record);

}  // namespace phpq::typecache

namespace phpq::binser {
PHPQ_BINSER_RECORD(typecache::ScopeNodeRecord, "ScopeNodeRecord", PHPQ_SCOPE_NODE_RECORD_FIELDS);
PHPQ_BINSER_RECORD(typecache::ScopeTreeRecord, "ScopeTreeRecord", PHPQ_SCOPE_TREE_RECORD_FIELDS);
PHPQ_BINSER_RECORD(typecache::ExprTypeRecord, "ExprTypeRecord", PHPQ_EXPR_TYPE_RECORD_FIELDS);
PHPQ_BINSER_RECORD(typecache::VarTypeRecord, "VarTypeRecord", PHPQ_VAR_TYPE_RECORD_FIELDS);
PHPQ_BINSER_RECORD(typecache::TypeGraphRecord, "TypeGraphRecord", PHPQ_TYPE_GRAPH_RECORD_FIELDS);
}  // namespace phpq::binser
