#include "debugadapter/dap_marshal.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace phpq::debugadapter {

void ReadTruncatedInt(ReadCtx& c, int64_t& v) {
  if (c.r.ReadNull()) return;
  const size_t at = c.r.offset();
  if (c.r.Peek() != json::Kind::kNumber) return c.Mismatch(at, "integer expected");
  std::string_view text;
  if (!c.r.ReadNumberText(&text)) return;
  int64_t n = 0;
  if (json::ParseIntLiteral(text, &n)) {
    v = n;
    return;
  }
  // A fraction, an exponent or a number past int64: cut toward zero and
  // into range (the cast alone is undefined out of range).
  double d = std::strtod(std::string(text).c_str(), nullptr);
  constexpr double kLimit = 9223372036854774784.0;  // the largest double below 2^63
  if (std::isnan(d)) {
    v = 0;
  } else if (d >= kLimit) {
    v = std::numeric_limits<int64_t>::max();
  } else if (d <= -kLimit) {
    v = std::numeric_limits<int64_t>::min();
  } else {
    v = static_cast<int64_t>(d);
  }
}

void ReadPort(ReadCtx& c, int64_t& v) {
  if (c.r.ReadNull()) return;
  const size_t at = c.r.offset();
  if (c.r.Peek() != json::Kind::kNumber) return c.Mismatch(at, "integer expected");
  std::string_view text;
  if (!c.r.ReadNumberText(&text)) return;
  if (text.find_first_of(".eE") != std::string_view::npos)
    return c.Mismatch(at, "integer expected", true);
  int64_t n = 0;
  if (!json::ParseIntLiteral(text, &n) || n < 1 || n > 65535) {
    return c.Fail(
        at, "\"" + std::string(c.key) + "\" is not a TCP port (1 to 65535): " + std::string(text));
  }
  v = n;
}

}  // namespace phpq::debugadapter
