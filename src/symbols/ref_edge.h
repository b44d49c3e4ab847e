#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// An edge as a file's list in the index keeps it, in 16 bytes: its target
// by number, its kind, and its position as start line and offset with the
// lines and bytes it spans. A position that does not fit (a long or
// many-line range, a negative value) is one of the list's wide positions,
// by number.
class CompactEdge {
 public:
  CompactEdge() = default;
  CompactEdge(uint32_t target, RefKind kind, const std::optional<base::Position>& pos,
              std::vector<base::Position>& wide)
      : target(target), bits_(static_cast<uint32_t>(kind)) {
    if (!pos) return;
    bits_ |= kHasPos;
    const int64_t lines = int64_t{pos->EndLine} - pos->StartLine;
    const int64_t bytes = int64_t{pos->EndPos} - pos->StartPos;
    if (pos->StartLine >= 0 && lines >= 0 && lines <= kMaxLines && bytes >= 0 &&
        bytes <= kMaxBytes) {
      start_line_ = pos->StartLine;
      start_pos_ = pos->StartPos;
      bits_ |= static_cast<uint32_t>(lines) << kLinesShift | static_cast<uint32_t>(bytes)
                                                                 << kBytesShift;
      return;
    }
    bits_ |= kWide;
    start_pos_ = static_cast<int32_t>(wide.size());
    wide.push_back(*pos);
  }

  RefKind kind() const { return static_cast<RefKind>(bits_ & 0xff); }
  bool has_pos() const { return (bits_ & kHasPos) != 0; }
  // The position; `wide` is the list's wide positions.
  std::optional<base::Position> pos(std::span<const base::Position> wide) const {
    if (!has_pos()) return std::nullopt;
    if ((bits_ & kWide) != 0) return wide[static_cast<size_t>(start_pos_)];
    const auto lines = static_cast<int32_t>(bits_ >> kLinesShift & kMaxLines);
    const auto bytes = static_cast<int32_t>(bits_ >> kBytesShift);
    return base::Position{start_line_, start_line_ + lines, start_pos_, start_pos_ + bytes};
  }

  uint32_t target = 0;

 private:
  static constexpr uint32_t kHasPos = 1u << 8;
  static constexpr uint32_t kWide = 1u << 9;
  static constexpr int kLinesShift = 10;
  static constexpr int64_t kMaxLines = 31;
  static constexpr int kBytesShift = 15;
  static constexpr int64_t kMaxBytes = (int64_t{1} << 17) - 1;

  int32_t start_line_ = 0;
  // The start offset, or the number of the wide position.
  int32_t start_pos_ = 0;
  // The kind (8 bits), has-position, wide, lines spanned (5), bytes (17).
  uint32_t bits_ = 0;
};
static_assert(sizeof(CompactEdge) == 16);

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
