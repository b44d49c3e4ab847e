#pragma once

// Entry points of the protocol codecs: a record to bytes, bytes to a record,
// list results, and the payload of a response or notification.

#include <boost/json/value.hpp>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "lsp/params.h"
#include "lsp/records.h"

namespace phpq::lsp {

// A type with a record writer.
template <class T>
concept ProtocolRecord = requires(json::Writer& w, const T& v, ReadCtx& c, T& m) {
  WriteField(w, v);
  ReadField(c, m);
};

template <ProtocolRecord T>
base::Result<std::string> MarshalJSON(const T& v) {
  json::Writer w;
  WriteField(w, v);
  if (w.error()) return base::Fail(*w.error());
  return w.Take();
}

template <ProtocolRecord T>
std::optional<base::Error> UnmarshalJSON(std::string_view bytes, T* v) {
  if (auto err = ReadRecord(bytes, v)) return err->ToError();
  return std::nullopt;
}

// "[" elements "]"; an absent or empty list is "[]".
template <ProtocolRecord T>
base::Result<std::string> MarshalRecordList(const std::vector<T>* list) {
  json::Writer w;
  w.BeginArray();
  if (list) {
    for (const T& element : *list) WriteField(w, element);
  }
  w.EndArray();
  if (w.error()) return base::Fail(*w.error());
  return w.Take();
}

// The JSON of a result or params value. No value is null.
inline base::Result<std::string> MarshalPayload() { return std::string("null"); }
inline base::Result<std::string> MarshalPayload(std::nullopt_t) { return MarshalPayload(); }
inline base::Result<std::string> MarshalPayload(const RawJson& raw) {
  if (raw.empty()) return MarshalPayload();
  return raw.bytes;
}
base::Result<std::string> MarshalPayload(const boost::json::value& value);
base::Result<std::string> MarshalPayload(const std::vector<CodeAction>& list);
base::Result<std::string> MarshalPayload(const std::vector<DocumentSymbol>& list);
base::Result<std::string> MarshalPayload(const std::vector<CodeLens>& list);
base::Result<std::string> MarshalPayload(const std::vector<InlayHint>& list);
base::Result<std::string> MarshalPayload(const std::optional<std::vector<CodeAction>>& list);
base::Result<std::string> MarshalPayload(const std::optional<std::vector<DocumentSymbol>>& list);
base::Result<std::string> MarshalPayload(const std::optional<std::vector<CodeLens>>& list);
base::Result<std::string> MarshalPayload(const std::optional<std::vector<InlayHint>>& list);
template <ProtocolRecord T>
base::Result<std::string> MarshalPayload(const T& record) {
  return MarshalJSON(record);
}
// Absent lists and records are no value.
template <class T>
base::Result<std::string> MarshalPayload(const std::optional<T>& value) {
  if (!value) return MarshalPayload();
  return MarshalPayload(*value);
}

// The params of `message` as the record a handler expects. Absent or null
// params give the zero record and no error; otherwise the record's reader
// runs over them and its first error is returned, with the record filled as
// far as reading got.
template <ProtocolRecord T>
std::optional<base::Error> DecodeParams(const Message* message, T* out) {
  *out = T{};
  if (!message || message->params.empty()) return std::nullopt;
  return UnmarshalJSON(message->params.bytes, out);
}

}  // namespace phpq::lsp
