#pragma once

// The building blocks of the protocol records' JSON readers and writers: one
// ReadField/WriteField overload per value kind. Record codecs are generated
// from each record's field list (see records.cc); the overloads here pick the
// value's form from its C++ type.

#include <boost/json/value.hpp>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace phpq::lsp {

// The bytes of one JSON value, kept as written. Empty: no value.
struct RawJson {
  std::string bytes;

  bool empty() const { return bytes.empty(); }
  bool operator==(const RawJson&) const = default;
};

// When a member is written: always, or only when its value is not empty
// (empty text, 0, false, absent optional, list or map without entries, no raw
// bytes).
enum class Written { kAlways, kWhenSet };

// State of one read. Record readers match keys exactly and stop at the first
// error; the general reader of the plain parameter records also matches keys
// without regard to ASCII case and goes on after a value of the wrong kind,
// remembering the first such error in `soft`.
struct ReadCtx {
  explicit ReadCtx(json::Reader& reader) : r(reader) {}

  json::Reader& r;
  bool general = false;
  std::optional<json::ReadError> soft;

  // A value of the wrong kind starts at `at`; `consumed`: it has been read.
  void Mismatch(size_t at, std::string reason, bool consumed = false);
  // The first error of the read: a soft one always comes before a stop.
  std::optional<json::ReadError> FirstError() const { return soft ? soft : r.error(); }
};

// Reads one record's object: null leaves it unchanged; each key goes to
// `match(key, exact)`, which reads the member and returns true when the key is
// one of the record's; other members are skipped.
template <class Match>
void ReadObject(ReadCtx& c, bool general, Match&& match) {
  const bool outer = c.general;
  c.general = general;
  if (!c.r.ReadNull()) {
    if (c.r.Peek() != json::Kind::kObject) {
      c.Mismatch(c.r.offset(), "object expected");
    } else if (c.r.BeginObject()) {
      std::string key;
      while (c.r.NextMember(&key)) {
        if (match(std::string_view(key), true)) continue;
        if (general && match(std::string_view(key), false)) continue;
        c.r.SkipValue();
      }
    }
  }
  c.general = outer;
}

inline bool KeyMatches(std::string_view key, std::string_view name, bool exact) {
  return exact ? key == name : base::EqualsAsciiFold(key, name);
}

// Scalars: null leaves the value unchanged.
void ReadField(ReadCtx& c, std::string& v);
void ReadField(ReadCtx& c, int64_t& v);
void ReadField(ReadCtx& c, bool& v);
void ReadField(ReadCtx& c, RawJson& v);
void ReadField(ReadCtx& c, boost::json::value& v);
template <class T>
void ReadField(ReadCtx& c, std::optional<T>& v);
template <class T>
void ReadField(ReadCtx& c, std::vector<T>& v);
template <class T>
void ReadField(ReadCtx& c, std::map<std::string, T>& v);

void WriteField(json::Writer& w, const std::string& v);
void WriteField(json::Writer& w, int64_t v);
void WriteField(json::Writer& w, bool v);
void WriteField(json::Writer& w, const RawJson& v);
void WriteField(json::Writer& w, const boost::json::value& v);
template <class T>
void WriteField(json::Writer& w, const std::optional<T>& v);
template <class T>
void WriteField(json::Writer& w, const std::vector<T>& v);
template <class T>
void WriteField(json::Writer& w, const std::map<std::string, T>& v);

inline bool IsEmpty(const std::string& v) { return v.empty(); }
inline bool IsEmpty(int64_t v) { return v == 0; }
inline bool IsEmpty(bool v) { return !v; }
inline bool IsEmpty(const RawJson& v) { return v.empty(); }
template <class T>
bool IsEmpty(const std::vector<T>& v) {
  return v.empty();
}
template <class T>
bool IsEmpty(const std::map<std::string, T>& v) {
  return v.empty();
}
template <class T>
bool IsEmpty(const std::optional<std::vector<T>>& v) {
  return !v || v->empty();
}
template <class T>
bool IsEmpty(const std::optional<T>& v) {
  return !v.has_value();
}
// Records and generic values are never left out.
template <class T>
bool IsEmpty(const T&) {
  return false;
}

// Null makes an optional absent; otherwise it is created and read into.
template <class T>
void ReadField(ReadCtx& c, std::optional<T>& v) {
  if (c.r.ReadNull()) {
    v.reset();
    return;
  }
  if (!v) v.emplace();
  ReadField(c, *v);
}

// Null empties a list; an array replaces it, each element read into a fresh
// zero value (a null element stays zero).
template <class T>
void ReadField(ReadCtx& c, std::vector<T>& v) {
  if (c.r.ReadNull()) {
    v.clear();
    return;
  }
  if (c.r.Peek() != json::Kind::kArray) {
    c.Mismatch(c.r.offset(), "array expected");
    return;
  }
  v.clear();
  if (!c.r.BeginArray()) return;
  while (c.r.NextElement()) {
    T element{};
    ReadField(c, element);
    v.push_back(std::move(element));
  }
}

// Null leaves a map unchanged; an object replaces it (an empty one leaves it
// without entries).
template <class T>
void ReadField(ReadCtx& c, std::map<std::string, T>& v) {
  if (c.r.ReadNull()) return;
  if (c.r.Peek() != json::Kind::kObject) {
    c.Mismatch(c.r.offset(), "object expected");
    return;
  }
  v.clear();
  if (!c.r.BeginObject()) return;
  std::string key;
  while (c.r.NextMember(&key)) {
    T value{};
    ReadField(c, value);
    v[key] = std::move(value);
  }
}

template <class T>
void WriteField(json::Writer& w, const std::optional<T>& v) {
  if (!v) {
    w.Null();
  } else {
    WriteField(w, *v);
  }
}

template <class T>
void WriteField(json::Writer& w, const std::vector<T>& v) {
  w.BeginArray();
  for (const T& element : v) WriteField(w, element);
  w.EndArray();
}

template <class T>
void WriteField(json::Writer& w, const std::map<std::string, T>& v) {
  w.BeginObject();
  for (const auto& [key, value] : v) {
    w.Key(key);
    WriteField(w, value);
  }
  w.EndObject();
}

template <class T>
void WriteMember(json::Writer& w, std::string_view key, const T& v, Written written) {
  if (written == Written::kWhenSet && IsEmpty(v)) return;
  w.Key(key);
  WriteField(w, v);
}

// Reads `bytes` as one top-level value into `v` (which may be partly filled
// on an error). Returns the first error.
template <class T>
std::optional<json::ReadError> ReadRecord(std::string_view bytes, T* v) {
  json::Reader r(bytes);
  ReadCtx c(r);
  ReadField(c, *v);
  r.ExpectEnd();
  return c.FirstError();
}

// Declares the codec pair of a record type.
#define PHPQ_LSP_DECLARE_CODEC(Type)               \
  void WriteField(json::Writer& w, const Type& v); \
  void ReadField(ReadCtx& c, Type& v);

// Defines the codec pair of a record from its field list
// FIELDS(X) = X(member, "key", kAlways|kWhenSet) ...; `general` selects the
// general reader.
#define PHPQ_LSP_WRITE_MEMBER_(member, key, written) \
  WriteMember(w, key, v.member, Written::written);
#define PHPQ_LSP_READ_MEMBER_(member, key, written) \
  if (KeyMatches(k, key, exact)) {                  \
    ReadField(c, v.member);                         \
    return true;                                    \
  }
#define PHPQ_LSP_DEFINE_CODEC(Type, FIELDS, general)             \
  void WriteField(json::Writer& w, const Type& v) {              \
    w.BeginObject();                                             \
    FIELDS(PHPQ_LSP_WRITE_MEMBER_)                               \
    w.EndObject();                                               \
  }                                                              \
  void ReadField(ReadCtx& c, Type& v) {                          \
    ReadObject(c, general, [&](std::string_view k, bool exact) { \
      FIELDS(PHPQ_LSP_READ_MEMBER_)                              \
      return false;                                              \
    });                                                          \
  }

}  // namespace phpq::lsp
