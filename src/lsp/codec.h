#pragma once

// The editor's records are read and written by the one record codec of
// src/json (json/fields.h) in its LSP dialect: record codecs are generated
// from each record's field list (see records.cc).

#include <optional>
#include <string_view>

#include "json/fields.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace phpq::lsp {

using json::IsEmpty;
using json::KeyMatches;
using json::RawJson;
using json::ReadCtx;
using json::ReadObject;
using json::WriteMember;
using json::Written;

// Reads `bytes` as one top-level value into `v` (which may be partly filled
// on an error). Returns the first error.
template <class T>
std::optional<json::ReadError> ReadRecord(std::string_view bytes, T* v) {
  json::Reader r(bytes);
  ReadCtx c(r, json::Dialect::kLsp);
  ReadField(c, *v);
  r.ExpectEnd();
  return c.FirstError();
}

}  // namespace phpq::lsp

// A record's codec pair; FIELDS(X) = X(member, "key", kAlways|kWhenSet) ...;
// `general` selects the general reader.
#define PHPQ_LSP_DECLARE_CODEC(Type) PHPQ_JSON_DECLARE_CODEC(Type)
#define PHPQ_LSP_DEFINE_CODEC(Type, FIELDS, general) PHPQ_JSON_DEFINE_CODEC(Type, FIELDS, general)
