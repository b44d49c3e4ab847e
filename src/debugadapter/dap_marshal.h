#pragma once

// The adapter's records are read and written by the one record codec of
// src/json (json/fields.h) in its DAP dialect: strings written as this
// adapter always wrote them (only quote, backslash and control characters
// escaped, bad UTF-8 bytes as U+FFFD), so the editor sees the same bytes
// whatever the record. Each record's codec is generated from its field list
// (dap_records.cc).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/fields.h"
#include "json/reader.h"
#include "json/writer.h"

namespace phpq::debugadapter {

using json::RawJson;
using json::ReadCtx;
using json::Want;
using json::Written;

// Any number, cut to an integer toward zero (and into the int64 range): how
// the forgiving arguments always took a number.
void ReadTruncatedInt(ReadCtx& c, int64_t& v);
// A TCP port: an integer from 1 to 65535, whatever its size in the text; any
// other number fails with the number as written.
void ReadPort(ReadCtx& c, int64_t& v);

// Reads `bytes` as one value into `v` (partly filled on an error): the first
// wrong kind of a strict record as `"key" is not <kind>`, or the text's first
// syntax fault.
template <class T>
std::optional<base::Error> ReadDapRecord(std::string_view bytes, T* v) {
  json::Reader r(bytes);
  ReadCtx c(r, json::Dialect::kDap);
  c.want = Want<T>::text;
  ReadField(c, *v);
  r.ExpectEnd();
  if (c.failure) return base::Error(*c.failure, base::ErrorKind::kInvalidInput);
  if (r.error()) return r.error()->ToError();
  return std::nullopt;
}

// The record's JSON.
template <class T>
std::string WriteDapRecord(const T& v) {
  json::Writer w(json::Dialect::kDap);
  WriteField(w, v);
  return w.Take();
}

}  // namespace phpq::debugadapter

// A record's codec pair; FIELDS(X) = X(member, "key", kAlways|kWhenSet,
// reader) ...; `lenient` selects the forgiving read.
#define PHPQ_DAP_DECLARE_CODEC(Type) PHPQ_JSON_DECLARE_CODEC(Type)
#define PHPQ_DAP_DEFINE_CODEC(Type, FIELDS, lenient) PHPQ_JSON_DEFINE_CODEC(Type, FIELDS, lenient)
