/*
 * Reads and writes single JSON fields, one overload for each value type. A reader first accepts
 * null, which leaves the target as it was, then checks the kind of the next value and hands a
 * wrong one to Mismatch, which either skips it or stops the read.
 */
#include "json/fields.h"

#include <string>

namespace phpq::json {

void ReadCtx::Mismatch(size_t at, std::string_view reason, bool consumed) {
  ++mismatches;
  if (forgiving) {
    // Only the first mismatch is kept, and none once the reader itself has failed.
    if (dialect == Dialect::kLsp && !soft && r.ok()) soft = ReadError{at, std::string(reason)};
    if (!consumed) r.SkipValue();
    return;
  }
  if (dialect == Dialect::kLsp) {
    r.FailAt(at, std::string(reason));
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
  if (c.r.Peek() != Kind::kString) return c.Mismatch(c.r.offset(), "string expected");
  c.r.ReadString(&v);
}

void ReadField(ReadCtx& c, int64_t& v) {
  if (c.r.ReadNull()) return;
  const size_t at = c.r.offset();
  if (c.r.Peek() != Kind::kNumber) return c.Mismatch(at, "integer expected");
  std::string_view text;
  if (!c.r.ReadNumberText(&text)) return;
  int64_t value = 0;
  if (!ParseIntLiteral(text, &value)) {
    // The number's text is already read here, so skipping again would swallow whatever follows it.
    return c.Mismatch(at, "integer expected, got " + std::string(text), /*consumed=*/true);
  }
  v = value;
}

void ReadField(ReadCtx& c, bool& v) {
  if (c.r.ReadNull()) return;
  const Kind k = c.r.Peek();
  if (k != Kind::kTrue && k != Kind::kFalse) return c.Mismatch(c.r.offset(), "boolean expected");
  c.r.ReadBool(&v);
}

void ReadField(ReadCtx& c, RawJson& v) {
  if (c.r.ReadNull()) return;
  const std::string_view raw = c.r.RawValue();
  // A failed read leaves the old bytes in place.
  if (c.r.ok()) v.bytes.assign(raw);
}

void WriteField(Writer& w, const std::string& v) {
  if (w.dialect() == Dialect::kLsp) return w.String(v);
  std::string quoted;
  AppendDapQuoted(v, &quoted);
  w.Raw(quoted);
}

void WriteField(Writer& w, int64_t v) { w.Int(v); }

void WriteField(Writer& w, bool v) { w.Bool(v); }

void WriteField(Writer& w, const RawJson& v) {
  // Empty bytes would leave a key without a value, so null stands in.
  if (v.empty()) {
    w.Null();
  } else {
    w.Raw(v.bytes);
  }
}

}  // namespace phpq::json
