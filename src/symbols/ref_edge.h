#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/position.h"
#include "symbols/symbol_kind.h"

namespace phpq::symbols {

// How a place in a file refers to its target. The numbers are stored in
// cache files.
enum class RefKind : uint8_t {
  kExtends = 1,
  kImplements = 2,
  kUsesTrait = 3,
  kInstantiates = 4,
  kFunctionCall = 5,
  kStaticCall = 6,
  kStaticPropRead = 7,
  kStaticPropWrite = 8,
  kConstRead = 9,
  kTypeRef = 10,
  kUseStatement = 11,
  kCallsMethod = 12,
  kReadsProperty = 13,
  kWritesProperty = 14,
  kGlobalVar = 15,
  kGlobalVarWrite = 16,
  kPropInitWrite = 17,
  kStaticPropInitWrite = 18,
};

// "extends", "calls-method", ...; unknown values give kUnknownKindText.
std::string_view String(RefKind kind);

// One reference from a place in a file to a named target: a class-like,
// function or constant name, or owner, member separator and member name.
struct RefEdge {
  std::string target_fqcn;
  std::string target_fqcn_lower;  // filled by the index when empty
  RefKind kind = RefKind::kTypeRef;
  std::string file;
  std::optional<base::Position> pos;

  bool operator==(const RefEdge&) const = default;
};

// A RefEdge whose texts are views: the index's interned targets and keys,
// and the file's path as the holder of the edges keeps it. Stored exactly
// as a RefEdge.
// The kind comes last, beside the position's flag: a save holds one per
// edge of the project at once.
struct InternedEdge {
  std::string_view target_fqcn;
  std::string_view target_fqcn_lower;
  std::string_view file;
  std::optional<base::Position> pos;
  RefKind kind = RefKind::kTypeRef;
};

// One edge of a file's edges, by its place among them, to point from one
// target at another.
struct EdgeRetarget {
  uint32_t edge = 0;
  std::string_view from;
  std::string_view to;
};

// Stored fields of RefEdge in order: X(member, "key").
#define PHPQ_REF_EDGE_FIELDS(X)             \
  X(target_fqcn, "target_fqcn")             \
  X(target_fqcn_lower, "target_fqcn_lower") \
  X(kind, "kind")                           \
  X(file, "file")                           \
  X(pos, "pos")

// The sixteen counters of UsageCounts in order: X(member, "key").
#define PHPQ_USAGE_COUNTS_FIELDS(X)                   \
  X(extends, "extends")                               \
  X(implementations, "implementations")               \
  X(trait_uses, "trait_uses")                         \
  X(instantiations, "instantiations")                 \
  X(function_calls, "function_calls")                 \
  X(static_calls, "static_calls")                     \
  X(static_property_reads, "static_property_reads")   \
  X(static_property_writes, "static_property_writes") \
  X(const_reads, "const_reads")                       \
  X(type_refs, "type_refs")                           \
  X(use_statements, "use_statements")                 \
  X(instance_calls, "instance_calls")                 \
  X(property_reads, "property_reads")                 \
  X(property_writes, "property_writes")               \
  X(global_var_reads, "global_var_reads")             \
  X(global_var_writes, "global_var_writes")

// References to one target, counted by kind. All zero: no references.
struct UsageCounts {
#define PHPQ_DECLARE_COUNTER(member, key) int64_t member = 0;
  PHPQ_USAGE_COUNTS_FIELDS(PHPQ_DECLARE_COUNTER)
#undef PHPQ_DECLARE_COUNTER

  // Adds n to the counter of `kind`; an unknown kind changes nothing.
  void Increment(RefKind kind, int64_t n);
  UsageCounts Add(const UsageCounts& other) const;
  int64_t Total() const;
  // The references that matter for a declaration of `kind`.
  int64_t CountForKind(SymbolKind kind) const;

  bool operator==(const UsageCounts&) const = default;
};

}  // namespace phpq::symbols
