/*
 * Reads and writes the basic JSON field types that larger messages are built from. On null, the
 * string, integer, boolean and raw readers leave the target as it was; the first three pass a
 * value of the wrong kind to Mismatch, which decides whether reading stops or goes on.
 */
#include "lsp/codec.h"

#include <string>

namespace phpq::lsp {

void ReadCtx::Mismatch(size_t at, std::string reason, bool consumed) {
  if (!general) {
    r.FailAt(at, std::move(reason));
    return;
  }
  // Only the first mismatch is kept, and none once the reader itself has failed.
  if (!soft && r.ok()) soft = json::ReadError{at, std::move(reason)};
  // The reader must end up behind the bad value. If its text was already read, skipping again
  // would swallow what follows.
  if (!consumed) r.SkipValue();
}

void ReadField(ReadCtx& c, std::string& v) {
  if (c.r.ReadNull()) return;
  if (c.r.Peek() != json::Kind::kString) {
    c.Mismatch(c.r.offset(), "string expected");
    return;
  }
  c.r.ReadString(&v);
}

void ReadField(ReadCtx& c, int64_t& v) {
  if (c.r.ReadNull()) return;
  const size_t at = c.r.offset();
  if (c.r.Peek() != json::Kind::kNumber) {
    c.Mismatch(at, "integer expected");
    return;
  }
  std::string_view text;
  if (!c.r.ReadNumberText(&text)) return;
  int64_t value = 0;
  // Parsed into a local, so a number that is no integer literal leaves the target unchanged.
  if (!json::ParseIntLiteral(text, &value)) {
    c.Mismatch(at, "integer expected, got " + std::string(text), /*consumed=*/true);
    return;
  }
  v = value;
}

void ReadField(ReadCtx& c, bool& v) {
  if (c.r.ReadNull()) return;
  const json::Kind k = c.r.Peek();
  if (k != json::Kind::kTrue && k != json::Kind::kFalse) {
    c.Mismatch(c.r.offset(), "boolean expected");
    return;
  }
  c.r.ReadBool(&v);
}

void ReadField(ReadCtx& c, RawJson& v) {
  if (c.r.ReadNull()) return;
  const std::string_view raw = c.r.RawValue();
  if (c.r.ok()) v.bytes.assign(raw);
}

void ReadField(ReadCtx& c, boost::json::value& v) { v = json::ReadValue(c.r); }

void WriteField(json::Writer& w, const std::string& v) { w.String(v); }
void WriteField(json::Writer& w, int64_t v) { w.Int(v); }
void WriteField(json::Writer& w, bool v) { w.Bool(v); }
void WriteField(json::Writer& w, const RawJson& v) {
  // Empty bytes would leave a key without a value, so null is written.
  if (v.empty()) {
    w.Null();
  } else {
    w.Raw(v.bytes);
  }
}
void WriteField(json::Writer& w, const boost::json::value& v) { json::WriteValue(w, v); }

}  // namespace phpq::lsp
