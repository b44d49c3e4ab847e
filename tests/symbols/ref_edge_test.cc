/*
 * Tests reference kinds, the usage counters they feed, and the compact form of an edge. One table
 * pairs each kind's number with its text and its counter, and the counter tests reuse it. The edge
 * test builds all edges first and decodes them afterwards, with the same side vector of wide
 * positions passed to both steps.
 */
#include "symbols/ref_edge.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <vector>

#include "symbols/names.h"

namespace phpq::symbols {
namespace {

// The member pointer names the counter that a kind must feed, so one loop can check every row
// without a switch.
struct KindRow {
  int value;
  std::string_view text;
  int64_t UsageCounts::*counter;
};

// Kinds 14 and 17 share the property write counter, and 8 and 18 share the static one. That is why
// one reference of each kind leaves those two counters at 2.
const KindRow kRows[] = {
    {1, "extends", &UsageCounts::extends},
    {2, "implements", &UsageCounts::implementations},
    {3, "uses-trait", &UsageCounts::trait_uses},
    {4, "instantiates", &UsageCounts::instantiations},
    {5, "function-call", &UsageCounts::function_calls},
    {6, "static-call", &UsageCounts::static_calls},
    {7, "static-prop-read", &UsageCounts::static_property_reads},
    {8, "static-prop-write", &UsageCounts::static_property_writes},
    {9, "const-read", &UsageCounts::const_reads},
    {10, "type-ref", &UsageCounts::type_refs},
    {11, "use-statement", &UsageCounts::use_statements},
    {12, "calls-method", &UsageCounts::instance_calls},
    {13, "reads-property", &UsageCounts::property_reads},
    {14, "writes-property", &UsageCounts::property_writes},
    {15, "global-var", &UsageCounts::global_var_reads},
    {16, "global-var-write", &UsageCounts::global_var_writes},
    {17, "prop-init-write", &UsageCounts::property_writes},
    {18, "static-prop-init-write", &UsageCounts::static_property_writes},
};

TEST(RefKindTest, TextAndCounterOfEveryKind) {
  for (const auto& row : kRows) {
    auto kind = static_cast<RefKind>(row.value);
    EXPECT_EQ(String(kind), row.text);
    UsageCounts c;
    c.Increment(kind, 3);
    EXPECT_EQ(c.*row.counter, 3) << row.text;
    EXPECT_EQ(c.Total(), 3) << row.text;  // and no other counter moved
    c.Increment(kind, -3);
    EXPECT_EQ(c, UsageCounts{}) << row.text;
  }
  // These values lie just below, just above and far beyond the named kinds. They must give the
  // unknown text and leave the counters alone.
  for (int v : {0, 19, 255}) {
    EXPECT_EQ(String(static_cast<RefKind>(v)), kUnknownKindText);
    UsageCounts c;
    c.Increment(static_cast<RefKind>(v), 1);
    EXPECT_EQ(c, UsageCounts{}) << v;
  }
}

TEST(UsageCountsTest, AddAndTotal) {
  UsageCounts a, b;
  a.Increment(RefKind::kExtends, 2);
  a.Increment(RefKind::kGlobalVarWrite, 1);
  b.Increment(RefKind::kExtends, 5);
  b.Increment(RefKind::kConstRead, 4);
  UsageCounts sum = a.Add(b);
  EXPECT_EQ(sum.extends, 7);
  EXPECT_EQ(sum.const_reads, 4);
  EXPECT_EQ(sum.global_var_writes, 1);
  // The total is 7 extends, 4 constant reads and 1 global write, which makes 12.
  EXPECT_EQ(sum.Total(), 12);
  EXPECT_EQ(a.Total(), 3);  // operands unchanged
}

TEST(UsageCountsTest, CountForKind) {
  UsageCounts c;
  // One reference of every kind: each counter shows how often it is fed.
  for (const auto& row : kRows) c.Increment(static_cast<RefKind>(row.value), 1);
  // extends..static_calls: 1 each except the written-twice counters.
  struct Case {
    SymbolKind kind;
    int64_t want;
  } cases[] = {
      {SymbolKind::kClass, 7},  // extends, implementations, trait uses, new, type, use, static
      {SymbolKind::kInterface, 7},      {SymbolKind::kTrait, 7},
      {SymbolKind::kEnum, 7},           {SymbolKind::kFunction, 1},
      {SymbolKind::kMethod, 2},    // instance and static calls
      {SymbolKind::kProperty, 6},  // static reads, 2 static writes, reads, 2 writes
      {SymbolKind::kClassConst, 1},     {SymbolKind::kVar, 2},
      {SymbolKind::kConst, 18},  // everything
      {SymbolKind::kEnumCase, 18},      {SymbolKind::kUsedTrait, 18},
      {static_cast<SymbolKind>(0), 18},
  };
  for (const auto& k : cases) EXPECT_EQ(c.CountForKind(k.kind), k.want) << String(k.kind);

  UsageCounts only_reads;
  only_reads.Increment(RefKind::kConstRead, 2);
  EXPECT_EQ(only_reads.CountForKind(SymbolKind::kConst), 2);
}

// Every position comes back as it went in: those that fit in the edge and
// those kept apart as wide ones, beside a kind the enum does not name.
TEST(CompactEdgeTest, PositionsAndKindsComeBackAsGiven) {
  const int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  const struct {
    std::optional<base::Position> pos;
    RefKind kind;
    bool wide;
  } cases[] = {
      {std::nullopt, RefKind::kTypeRef, false},
      {base::Position{0, 0, 0, 0}, RefKind::kExtends, false},
      {base::Position{12, 12, 340, 351}, RefKind::kCallsMethod, false},
      {base::Position{7, 38, 100, 100 + (1 << 17) - 1}, RefKind::kStaticPropInitWrite, false},
      {base::Position{kMax, kMax, kMax, kMax}, RefKind::kGlobalVar, false},
      {base::Position{7, 39, 100, 120}, RefKind::kInstantiates, true},  // 32 lines
      {base::Position{7, 7, 100, 100 + (1 << 17)}, RefKind::kTypeRef, true},
      {base::Position{-1, 0, 5, 9}, RefKind::kTypeRef, true},
      {base::Position{9, 8, 5, 9}, RefKind::kTypeRef, true},  // ends before it starts
      {base::Position{1, 1, 9, 5}, RefKind::kTypeRef, true},
      {base::Position{0, kMax, kMin, kMax}, RefKind::kTypeRef, true},
      {base::Position{1, 1, -4, 0}, static_cast<RefKind>(200), false},
  };
  std::vector<base::Position> wide;
  std::vector<CompactEdge> edges;
  uint32_t target = 0;
  for (const auto& c : cases) {
    const size_t before = wide.size();
    edges.emplace_back(target++, c.kind, c.pos, wide);
    // The vector must grow by one for a wide position and stay as it was otherwise. The target was
    // already incremented, so a failure prints the row index plus one.
    EXPECT_EQ(wide.size() - before, c.wide ? 1u : 0u) << target;
  }
  // Decoding starts only once all rows are stored, so each wide edge has to find its own entry
  // among several.
  for (size_t i = 0; i < edges.size(); ++i) {
    EXPECT_EQ(edges[i].target, i);
    EXPECT_EQ(edges[i].kind(), cases[i].kind) << i;
    EXPECT_EQ(edges[i].has_pos(), cases[i].pos.has_value()) << i;
    EXPECT_EQ(edges[i].pos(wide), cases[i].pos) << i;
  }
}

}  // namespace
}  // namespace phpq::symbols
