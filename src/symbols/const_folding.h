#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace phpq::symbols {

// Integer arithmetic of the constant folder: 64-bit, wrapping like PHP's
// integers would if they never turned into floats.

// A decimal integer with an optional sign; "_" separators are skipped.
// Fails on anything else and on values outside 64 bits.
std::optional<int64_t> ParseDecimal(std::string_view text);

enum class IntOp { kAdd, kSub, kMul, kDiv, kMod, kAnd, kOr, kXor, kShl, kShr, kPow };

// Fails for "/" and "%" by 0, shifts by a count outside 0..63 and negative
// exponents.
std::optional<int64_t> ApplyIntOp(IntOp op, int64_t a, int64_t b);

// base ** exp by squaring, wrapping: a project constant such as
// 2 ** 9223372036854775807 costs 63 steps, not 2^63.
int64_t WrappingPow(int64_t base, uint64_t exp);

// The directory part as PHP's dirname gives it: "/p/src/x.php" → "/p/src",
// "x.php" → ".", "/" → "/".
std::string DirName(std::string_view path);

}  // namespace phpq::symbols
