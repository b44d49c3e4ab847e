/*
 * Checks integer folding against tables of inputs and results, for decimal parsing, the binary
 * operators and powers. Overflow gives the value wrapped to 64 bits, while an operation without a
 * defined result gives nullopt.
 */
#include "symbols/const_folding.h"

#include <gtest/gtest.h>

#include <limits>

namespace phpq::symbols {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// The sign has to count in the range check: 9223372036854775808 is one too large, but with a minus
// it is exactly kMin.
TEST(IntOpsTest, ParseDecimal) {
  EXPECT_EQ(ParseDecimal("42"), 42);
  EXPECT_EQ(ParseDecimal("1_000_000"), 1000000);
  EXPECT_EQ(ParseDecimal("+7"), 7);
  EXPECT_EQ(ParseDecimal("-7"), -7);
  EXPECT_EQ(ParseDecimal("9223372036854775807"), kMax);
  EXPECT_EQ(ParseDecimal("-9223372036854775808"), kMin);
  for (const char* bad :
       {"", "-", "_", "9223372036854775808", "99999999999999999999", "0x10", "1.5", " 1", "1a"}) {
    EXPECT_EQ(ParseDecimal(bad), std::nullopt) << bad;
  }
}

// Division truncates toward zero, so -7 / 2 is -3 and -7 % 3 is -1. kMin / -1 overflows in C++ and
// needs its own handling to give kMin. Shift counts outside 0 to 63 and negative exponents are
// refused.
TEST(IntOpsTest, ArithmeticWrapsAndFailsWhereUndefined) {
  struct Case {
    IntOp op;
    int64_t a, b;
    std::optional<int64_t> want;
  };
  const Case cases[] = {
      {IntOp::kAdd, kMax, 1, kMin},
      {IntOp::kSub, kMin, 1, kMax},
      {IntOp::kMul, kMax, 2, -2},
      {IntOp::kDiv, 7, 2, 3},
      {IntOp::kDiv, -7, 2, -3},
      {IntOp::kDiv, 1, 0, std::nullopt},
      {IntOp::kDiv, kMin, -1, kMin},
      {IntOp::kMod, -7, 3, -1},
      {IntOp::kMod, kMin, -1, 0},
      {IntOp::kMod, 1, 0, std::nullopt},
      {IntOp::kAnd, 6, 3, 2},
      {IntOp::kOr, 6, 3, 7},
      {IntOp::kXor, 6, 3, 5},
      {IntOp::kShl, 1, 63, kMin},
      {IntOp::kShl, 1, 64, std::nullopt},
      {IntOp::kShl, 1, -1, std::nullopt},
      {IntOp::kShr, -8, 1, -4},
      {IntOp::kShr, 8, 64, std::nullopt},
      {IntOp::kPow, 2, 10, 1024},
      {IntOp::kPow, -3, 3, -27},
      {IntOp::kPow, 5, 0, 1},
      {IntOp::kPow, 2, 63, kMin},
      {IntOp::kPow, 2, 64, 0},
      {IntOp::kPow, 2, -1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplyIntOp(c.op, c.a, c.b), c.want)
        << static_cast<int>(c.op) << " " << c.a << " " << c.b;
  }
}

// A huge exponent must cost a handful of steps: repeated multiplication
// would not finish.
TEST(IntOpsTest, PowerByHugeExponentsFinishesWithTheWrappedValue) {
  // 2^n is 0 modulo 2^64 for every n from 64 on; -1 stays -1 below because kMax is odd.
  EXPECT_EQ(ApplyIntOp(IntOp::kPow, 2, kMax), 0);
  EXPECT_EQ(ApplyIntOp(IntOp::kPow, 1, kMax), 1);
  EXPECT_EQ(ApplyIntOp(IntOp::kPow, -1, kMax), -1);
  // 3 has an inverse modulo 2^64, so the wrapped power is odd and checkable:
  // 3^(2^62) * 3^(2^62) = 3^(2^63).
  int64_t half = WrappingPow(3, uint64_t{1} << 62);
  // The product is formed in uint64_t, where overflow wraps; in int64_t it would be undefined.
  EXPECT_EQ(WrappingPow(3, uint64_t{1} << 63),
            static_cast<int64_t>(static_cast<uint64_t>(half) * static_cast<uint64_t>(half)));
  EXPECT_EQ(WrappingPow(3, 5), 243);
}

}  // namespace
}  // namespace phpq::symbols
