#include "debugadapter/dap_marshal.h"

#include <cmath>
#include <limits>

#include "debugadapter/text.h"

namespace phpq::debugadapter {

void ReadCtx::Mismatch(size_t at, bool consumed) {
  ++mismatches;
  if (lenient) {
    if (!consumed) r.SkipValue();
    return;
  }
  Fail(at, (key.empty() ? std::string("the value") : "\"" + std::string(key) + "\"") + " is not " +
               std::string(want));
}

void ReadCtx::Fail(size_t at, std::string text) {
  ++mismatches;
  if (!failure) failure = text;
  r.FailAt(at, std::move(text));  // stops the read
}

void ReadField(ReadCtx& c, std::string& v) {
  if (c.r.ReadNull()) return;
  if (c.r.Peek() != json::Kind::kString) return c.Mismatch(c.r.offset());
  c.r.ReadString(&v);
}

void ReadField(ReadCtx& c, int64_t& v) {
  if (c.r.ReadNull()) return;
  const size_t at = c.r.offset();
  if (c.r.Peek() != json::Kind::kNumber) return c.Mismatch(at);
  std::string_view text;
  if (!c.r.ReadNumberText(&text)) return;
  int64_t n = 0;
  if (!json::ParseIntLiteral(text, &n)) return c.Mismatch(at, true);
  v = n;
}

void ReadField(ReadCtx& c, bool& v) {
  if (c.r.ReadNull()) return;
  const json::Kind kind = c.r.Peek();
  if (kind != json::Kind::kTrue && kind != json::Kind::kFalse) return c.Mismatch(c.r.offset());
  c.r.ReadBool(&v);
}

void ReadField(ReadCtx& c, RawJson& v) {
  if (c.r.ReadNull()) return;
  std::string_view bytes = c.r.RawValue();
  if (c.r.ok()) v.bytes.assign(bytes);
}

void ReadTruncatedInt(ReadCtx& c, int64_t& v) {
  if (c.r.ReadNull()) return;
  const size_t at = c.r.offset();
  if (c.r.Peek() != json::Kind::kNumber) return c.Mismatch(at);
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
  if (c.r.Peek() != json::Kind::kNumber) return c.Mismatch(at);
  std::string_view text;
  if (!c.r.ReadNumberText(&text)) return;
  if (text.find_first_of(".eE") != std::string_view::npos) return c.Mismatch(at, true);
  int64_t n = 0;
  if (!json::ParseIntLiteral(text, &n) || n < 1 || n > 65535) {
    return c.Fail(
        at, "\"" + std::string(c.key) + "\" is not a TCP port (1 to 65535): " + std::string(text));
  }
  v = n;
}

void AppendDapString(std::string_view text, std::string* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string valid;
  if (!IsValidUtf8(text)) {
    valid = ToValidUtf8(text);
    text = valid;
  }
  out->push_back('"');
  for (char ch : text) {
    const auto u = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out->append("\\\"");
        break;
      case '\\':
        out->append("\\\\");
        break;
      case '\b':
        out->append("\\b");
        break;
      case '\f':
        out->append("\\f");
        break;
      case '\n':
        out->append("\\n");
        break;
      case '\r':
        out->append("\\r");
        break;
      case '\t':
        out->append("\\t");
        break;
      default:
        if (u < 0x20) {
          out->append("\\u00");
          out->push_back(kHex[u >> 4]);
          out->push_back(kHex[u & 0xF]);
        } else {
          out->push_back(ch);
        }
    }
  }
  out->push_back('"');
}

void WriteField(json::Writer& w, const std::string& v) {
  std::string quoted;
  AppendDapString(v, &quoted);
  w.Raw(quoted);
}

void WriteField(json::Writer& w, int64_t v) { w.Int(v); }

void WriteField(json::Writer& w, bool v) { w.Bool(v); }

void WriteField(json::Writer& w, const RawJson& v) {
  if (v.empty()) {
    w.Null();
  } else {
    w.Raw(v.bytes);
  }
}

}  // namespace phpq::debugadapter
