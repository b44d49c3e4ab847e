/*
 * Reads decimal integers, folds binary integer operators in 64 bits and takes the directory part
 * of a path. The functions share no state, and the two that can fail return an empty optional,
 * which keeps failure apart from a result of 0. ApplyIntOp rejects a negative exponent before it
 * hands a power to WrappingPow, whose exponent is unsigned.
 */
#include "symbols/const_folding.h"

#include <limits>

namespace phpq::symbols {

std::optional<int64_t> ParseDecimal(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate the magnitude unsigned so that INT64_MIN parses too.
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  uint64_t magnitude = 0;
  bool digits = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '_') continue;
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Testing before the multiplication keeps the magnitude at or below 2^63. After
    // 922337203685477580 a digit 8 still passes, while 9 lowers the quotient to 922337203685477579
    // and fails.
    if (magnitude > (kLimit - d) / 10) return std::nullopt;
    magnitude = magnitude * 10 + d;
    digits = true;
  }
  if (!digits) return std::nullopt;
  if (!negative && magnitude == kLimit) return std::nullopt;
  return static_cast<int64_t>(negative ? uint64_t{0} - magnitude : magnitude);
}

int64_t WrappingPow(int64_t base, uint64_t exp) {
  uint64_t result = 1;
  uint64_t b = static_cast<uint64_t>(base);
  while (exp != 0) {
    if (exp & 1) result *= b;
    b *= b;
    exp >>= 1;
  }
  return static_cast<int64_t>(result);
}

std::optional<int64_t> ApplyIntOp(IntOp op, int64_t a, int64_t b) {
  // Unsigned arithmetic wraps without undefined behaviour.
  const uint64_t ua = static_cast<uint64_t>(a);
  const uint64_t ub = static_cast<uint64_t>(b);
  switch (op) {
    case IntOp::kAdd:
      return static_cast<int64_t>(ua + ub);
    case IntOp::kSub:
      return static_cast<int64_t>(ua - ub);
    case IntOp::kMul:
      return static_cast<int64_t>(ua * ub);
    case IntOp::kDiv:
      if (b == 0) return std::nullopt;
      // INT64_MIN / -1 does not fit and is undefined in signed division, so the unsigned negation
      // gives INT64_MIN back.
      if (b == -1) return static_cast<int64_t>(uint64_t{0} - ua);
      return a / b;
    case IntOp::kMod:
      if (b == 0) return std::nullopt;
      if (b == -1) return 0;
      return a % b;
    case IntOp::kAnd:
      return a & b;
    case IntOp::kOr:
      return a | b;
    case IntOp::kXor:
      return a ^ b;
    case IntOp::kShl:
      if (b < 0 || b > 63) return std::nullopt;
      return static_cast<int64_t>(ua << b);
    case IntOp::kShr:
      if (b < 0 || b > 63) return std::nullopt;
      return a >> b;  // arithmetic for negative values (C++20)
    case IntOp::kPow:
      if (b < 0) return std::nullopt;
      return WrappingPow(a, ub);
  }
  return std::nullopt;
}

std::string DirName(std::string_view path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string_view::npos) return path.empty() ? "." : "/";
  size_t slash = path.rfind('/', end);
  if (slash == std::string_view::npos) return ".";
  // Drops a whole run of slashes: "/p//x" gives "/p", while "/x" has nothing left before its slash
  // and gives "/".
  size_t dir_end = path.find_last_not_of('/', slash);
  if (dir_end == std::string_view::npos) return "/";
  return std::string(path.substr(0, dir_end + 1));
}

}  // namespace phpq::symbols
