#pragma once

// The building blocks of the DAP records' JSON readers and writers: one
// ReadField/WriteField overload per value kind, picked by the value's C++
// type. Each record's codec is generated from its field list (dap_records.cc).
// Strings are written the way this adapter always wrote them (only quote,
// backslash and control characters escaped, bad UTF-8 bytes as U+FFFD), so
// the editor sees the same bytes whatever the record.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "json/reader.h"
#include "json/writer.h"

namespace phpq::debugadapter {

// The bytes of one JSON value, kept as written. Empty: no value.
struct RawJson {
  std::string bytes;

  bool empty() const { return bytes.empty(); }
  bool operator==(const RawJson&) const = default;
};

// When a member is written: always, or only when its value is set (absent
// optional, empty list, no raw bytes).
enum class Written { kAlways, kWhenSet };

// State of one read. A strict record stops at the first value of a wrong
// kind and reports it as `"key" is not <kind>`; a lenient one (the request
// arguments that were always read forgivingly) skips such a value, leaving
// the member as it was.
struct ReadCtx {
  explicit ReadCtx(json::Reader& reader) : r(reader) {}

  json::Reader& r;
  bool lenient = false;
  // The member being read and the kind it wants, for the error text.
  std::string_view key;
  std::string_view want;
  // The first wrong kind in a strict record (reading stopped there).
  std::optional<std::string> failure;
  int mismatches = 0;

  // A value of the wrong kind starts at `at`; `consumed`: it has been read.
  void Mismatch(size_t at, bool consumed = false);
  // A strict failure with its own text.
  void Fail(size_t at, std::string text);
};

// The kind a member's type wants, as error texts name it.
template <class T>
struct Want {
  static constexpr std::string_view text = "an object";
};
template <>
struct Want<std::string> {
  static constexpr std::string_view text = "a string";
};
template <>
struct Want<int64_t> {
  static constexpr std::string_view text = "an integer";
};
template <>
struct Want<bool> {
  static constexpr std::string_view text = "a boolean";
};
template <class T>
struct Want<std::optional<T>> : Want<T> {};
template <>
struct Want<std::vector<std::string>> {
  static constexpr std::string_view text = "a list of strings";
};
template <class T>
struct Want<std::vector<T>> {
  static constexpr std::string_view text = "a list";
};
template <>
struct Want<std::map<std::string, std::string>> {
  static constexpr std::string_view text = "an object of strings";
};

// Reads one record's object: null leaves it unchanged; each key goes to
// `match(key)`, which reads the member and returns true when the key is one
// of the record's; other members are skipped.
template <class Match>
void ReadObject(ReadCtx& c, bool lenient, Match&& match) {
  if (c.r.ReadNull()) return;
  if (c.r.Peek() != json::Kind::kObject) {
    c.Mismatch(c.r.offset());
    return;
  }
  const bool outer = c.lenient;
  const std::string_view outer_key = c.key, outer_want = c.want;
  c.lenient = lenient;
  if (c.r.BeginObject()) {
    std::string key;
    while (c.r.NextMember(&key)) {
      if (!match(std::string_view(key))) c.r.SkipValue();
    }
  }
  c.lenient = outer;
  c.key = outer_key;
  c.want = outer_want;
}

// Scalars: null leaves the value unchanged.
void ReadField(ReadCtx& c, std::string& v);
// An integer literal within int64.
void ReadField(ReadCtx& c, int64_t& v);
void ReadField(ReadCtx& c, bool& v);
void ReadField(ReadCtx& c, RawJson& v);
template <class T>
void ReadField(ReadCtx& c, std::optional<T>& v);
template <class T>
void ReadField(ReadCtx& c, std::vector<T>& v);
template <class T>
void ReadField(ReadCtx& c, std::map<std::string, T>& v);

// Any number, cut to an integer toward zero (and into the int64 range): how
// the forgiving arguments always took a number.
void ReadTruncatedInt(ReadCtx& c, int64_t& v);
// A TCP port: an integer from 1 to 65535, whatever its size in the text; any
// other number fails with the number as written.
void ReadPort(ReadCtx& c, int64_t& v);

void WriteField(json::Writer& w, const std::string& v);
void WriteField(json::Writer& w, int64_t v);
void WriteField(json::Writer& w, bool v);
void WriteField(json::Writer& w, const RawJson& v);
template <class T>
void WriteField(json::Writer& w, const std::optional<T>& v);
template <class T>
void WriteField(json::Writer& w, const std::vector<T>& v);
template <class T>
void WriteField(json::Writer& w, const std::map<std::string, T>& v);

// `text` quoted as the adapter writes strings.
void AppendDapString(std::string_view text, std::string* out);

inline bool IsUnset(const RawJson& v) { return v.empty(); }
template <class T>
bool IsUnset(const std::vector<T>& v) {
  return v.empty();
}
template <class T>
bool IsUnset(const std::optional<T>& v) {
  return !v.has_value();
}
// Scalars and records are set: a member that may be left out is an optional.
template <class T>
bool IsUnset(const T&) {
  return false;
}

template <class T>
void ReadField(ReadCtx& c, std::optional<T>& v) {
  if (c.r.ReadNull()) return;
  T value = v ? *v : T{};
  const int mismatches = c.mismatches;
  ReadField(c, value);
  // A value of the wrong kind leaves the optional as it was.
  if (c.r.ok() && c.mismatches == mismatches) v = std::move(value);
}

// An array replaces the list, each element read into a fresh zero value.
template <class T>
void ReadField(ReadCtx& c, std::vector<T>& v) {
  if (c.r.ReadNull()) return;
  if (c.r.Peek() != json::Kind::kArray) {
    c.Mismatch(c.r.offset());
    return;
  }
  v.clear();
  if (!c.r.BeginArray()) return;
  while (c.r.NextElement()) {
    T element{};
    ReadField(c, element);
    if (!c.r.ok()) return;
    v.push_back(std::move(element));
  }
}

// An object replaces the map.
template <class T>
void ReadField(ReadCtx& c, std::map<std::string, T>& v) {
  if (c.r.ReadNull()) return;
  if (c.r.Peek() != json::Kind::kObject) {
    c.Mismatch(c.r.offset());
    return;
  }
  v.clear();
  if (!c.r.BeginObject()) return;
  std::string key;
  while (c.r.NextMember(&key)) {
    T value{};
    ReadField(c, value);
    if (!c.r.ok()) return;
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
  if (written == Written::kWhenSet && IsUnset(v)) return;
  w.Key(key);
  WriteField(w, v);
}

// Reads `bytes` as one value into `v` (partly filled on an error): the first
// wrong kind of a strict record as `"key" is not <kind>`, or the text's first
// syntax fault.
template <class T>
std::optional<base::Error> ReadDapRecord(std::string_view bytes, T* v) {
  json::Reader r(bytes);
  ReadCtx c(r);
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
  json::Writer w;
  WriteField(w, v);
  return w.Take();
}

// Declares the codec pair of a record type.
#define PHPQ_DAP_DECLARE_CODEC(Type)               \
  void WriteField(json::Writer& w, const Type& v); \
  void ReadField(ReadCtx& c, Type& v);

// Defines the codec pair of a record from its field list
// FIELDS(X) = X(member, "key", kAlways|kWhenSet, reader) ..., where reader is
// ReadField or a special reader such as ReadPort; `lenient` selects the
// forgiving read.
#define PHPQ_DAP_WRITE_MEMBER_(member, name, written, reader) \
  WriteMember(w, name, v.member, Written::written);
#define PHPQ_DAP_READ_MEMBER_(member, name, written, reader)      \
  if (k == name) {                                                \
    c.key = name;                                                 \
    c.want = Want<std::remove_cvref_t<decltype(v.member)>>::text; \
    reader(c, v.member);                                          \
    return true;                                                  \
  }
#define PHPQ_DAP_DEFINE_CODEC(Type, FIELDS, lenient) \
  void WriteField(json::Writer& w, const Type& v) {  \
    w.BeginObject();                                 \
    FIELDS(PHPQ_DAP_WRITE_MEMBER_)                   \
    w.EndObject();                                   \
  }                                                  \
  void ReadField(ReadCtx& c, Type& v) {              \
    ReadObject(c, lenient, [&](std::string_view k) { \
      FIELDS(PHPQ_DAP_READ_MEMBER_)                  \
      return false;                                  \
    });                                              \
  }

}  // namespace phpq::debugadapter
