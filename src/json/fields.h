#pragma once

// The building blocks of the protocol records' JSON readers and writers: one
// ReadField/WriteField overload per value kind, picked by the value's C++
// type, and the macros that make a record's codec pair from its field list.
// The editor's (LSP) and the debug adapter's (DAP) records share them; where
// the two protocols have always differed, the read context's or the writer's
// Dialect says which way:
//                        LSP                          DAP
//   null into optional   makes it absent              leaves it as it was
//   null into a list     empties it                   leaves it as it was
//   wrong kind, strict   stops with the kind wanted   stops: `"key" is not <kind>`
//   forgiving record     "general": keys also match   "lenient": skips the value
//                        without ASCII case, the      silently, the member as it
//                        first wrong kind kept as a   was
//                        soft error
//   kWhenSet leaves out  empty text, 0, false and     absent optionals, empty
//                        absent or empty values       lists and no raw bytes
//   strings              AppendQuoted                 AppendDapQuoted

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/text.h"
#include "json/reader.h"
#include "json/writer.h"

namespace phpq::json {

// The bytes of one JSON value, kept as written. Empty: no value.
struct RawJson {
  std::string bytes;

  bool empty() const { return bytes.empty(); }
  bool operator==(const RawJson&) const = default;
};

// When a member is written: always, or only when its value is set.
enum class Written { kAlways, kWhenSet };

// State of one read; the editor's dialect unless told otherwise.
struct ReadCtx {
  explicit ReadCtx(Reader& reader, Dialect d = Dialect::kLsp) : r(reader), dialect(d) {}

  Reader& r;
  Dialect dialect;
  // The record being read is forgiving (LSP general, DAP lenient).
  bool forgiving = false;
  // LSP: the first wrong kind of a general read, which goes on past it.
  std::optional<ReadError> soft;
  // The member being read and the kind it wants, for the DAP error text.
  std::string_view key;
  std::string_view want;
  // DAP: the first wrong kind of a strict record (reading stopped there).
  std::optional<std::string> failure;
  int mismatches = 0;

  // A value of the wrong kind starts at `at`; `consumed`: it has been read.
  // `reason` is the LSP error text.
  void Mismatch(size_t at, std::string_view reason, bool consumed = false);
  // A strict DAP failure with its own text.
  void Fail(size_t at, std::string text);
  // LSP: the first error of the read; a soft one always comes before a stop.
  std::optional<ReadError> FirstError() const { return soft ? soft : r.error(); }
};

// The kind a member's type wants, as DAP error texts name it.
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

inline bool KeyMatches(std::string_view key, std::string_view name, bool exact) {
  return exact ? key == name : base::EqualsAsciiFold(key, name);
}

// Reads one record's object: null leaves it unchanged; each key goes to
// `match(key, exact)`, which reads the member and returns true when the key
// is one of the record's; other members are skipped. A general LSP record
// offers a key that matches no name exactly once more without case.
template <class Match>
void ReadObject(ReadCtx& c, bool forgiving, Match&& match) {
  const bool outer = c.forgiving;
  const std::string_view outer_key = c.key, outer_want = c.want;
  // An LSP record judges a value that is no object by its own mode, a DAP
  // record by its container's.
  if (c.dialect == Dialect::kLsp) c.forgiving = forgiving;
  if (!c.r.ReadNull()) {
    if (c.r.Peek() != Kind::kObject) {
      c.Mismatch(c.r.offset(), "object expected");
    } else {
      c.forgiving = forgiving;
      const bool fold = forgiving && c.dialect == Dialect::kLsp;
      if (c.r.BeginObject()) {
        std::string key;
        while (c.r.NextMember(&key)) {
          if (match(std::string_view(key), true)) continue;
          if (fold && match(std::string_view(key), false)) continue;
          c.r.SkipValue();
        }
      }
    }
  }
  c.forgiving = outer;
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

// Strings with the writer's dialect's escapes.
void WriteField(Writer& w, const std::string& v);
void WriteField(Writer& w, int64_t v);
void WriteField(Writer& w, bool v);
void WriteField(Writer& w, const RawJson& v);
template <class T>
void WriteField(Writer& w, const std::optional<T>& v);
template <class T>
void WriteField(Writer& w, const std::vector<T>& v);
template <class T>
void WriteField(Writer& w, const std::map<std::string, T>& v);

// LSP: empty text, 0, false, absent optional, list or map without entries,
// no raw bytes.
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

// DAP: absent optional, empty list, no raw bytes; scalars and records are
// set (a member that may be left out is an optional).
inline bool IsUnset(const RawJson& v) { return v.empty(); }
template <class T>
bool IsUnset(const std::vector<T>& v) {
  return v.empty();
}
template <class T>
bool IsUnset(const std::optional<T>& v) {
  return !v.has_value();
}
template <class T>
bool IsUnset(const T&) {
  return false;
}

template <class T>
void ReadField(ReadCtx& c, std::optional<T>& v) {
  if (c.dialect == Dialect::kLsp) {
    if (c.r.ReadNull()) {
      v.reset();
      return;
    }
    if (!v) v.emplace();
    ReadField(c, *v);
    return;
  }
  if (c.r.ReadNull()) return;
  T value = v ? *v : T{};
  const int mismatches = c.mismatches;
  ReadField(c, value);
  // A value of the wrong kind leaves the optional as it was.
  if (c.r.ok() && c.mismatches == mismatches) v = std::move(value);
}

// An array replaces the list, each element read into a fresh zero value (a
// null element stays zero).
template <class T>
void ReadField(ReadCtx& c, std::vector<T>& v) {
  if (c.r.ReadNull()) {
    if (c.dialect == Dialect::kLsp) v.clear();
    return;
  }
  if (c.r.Peek() != Kind::kArray) {
    c.Mismatch(c.r.offset(), "array expected");
    return;
  }
  v.clear();
  if (!c.r.BeginArray()) return;
  while (c.r.NextElement()) {
    T element{};
    ReadField(c, element);
    if (!c.r.ok() && c.dialect == Dialect::kDap) return;
    v.push_back(std::move(element));
  }
}

// An object replaces the map (an empty one leaves it without entries).
template <class T>
void ReadField(ReadCtx& c, std::map<std::string, T>& v) {
  if (c.r.ReadNull()) return;
  if (c.r.Peek() != Kind::kObject) {
    c.Mismatch(c.r.offset(), "object expected");
    return;
  }
  v.clear();
  if (!c.r.BeginObject()) return;
  std::string key;
  while (c.r.NextMember(&key)) {
    T value{};
    ReadField(c, value);
    if (!c.r.ok() && c.dialect == Dialect::kDap) return;
    v[key] = std::move(value);
  }
}

template <class T>
void WriteField(Writer& w, const std::optional<T>& v) {
  if (!v) {
    w.Null();
  } else {
    WriteField(w, *v);
  }
}

template <class T>
void WriteField(Writer& w, const std::vector<T>& v) {
  w.BeginArray();
  for (const T& element : v) WriteField(w, element);
  w.EndArray();
}

template <class T>
void WriteField(Writer& w, const std::map<std::string, T>& v) {
  w.BeginObject();
  for (const auto& [key, value] : v) {
    w.Key(key);
    WriteField(w, value);
  }
  w.EndObject();
}

template <class T>
void WriteMember(Writer& w, std::string_view key, const T& v, Written written) {
  if (written == Written::kWhenSet && (w.dialect() == Dialect::kLsp ? IsEmpty(v) : IsUnset(v))) {
    return;
  }
  w.Key(key);
  WriteField(w, v);
}

}  // namespace phpq::json

// Declares the codec pair of a record type.
#define PHPQ_JSON_DECLARE_CODEC(Type)                      \
  void WriteField(::phpq::json::Writer& w, const Type& v); \
  void ReadField(::phpq::json::ReadCtx& c, Type& v);

// Defines the codec pair of a record from its field list
// FIELDS(X) = X(member, "key", kAlways|kWhenSet[, reader]) ..., where reader
// is ReadField (the default) or a special reader such as a port's;
// `forgiving` selects the record's forgiving read (LSP general, DAP lenient).
#define PHPQ_JSON_FIRST_(first, ...) first
#define PHPQ_JSON_WRITE_MEMBER_(member, name, written, ...) \
  ::phpq::json::WriteMember(w, name, v.member, ::phpq::json::Written::written);
#define PHPQ_JSON_READ_MEMBER_(member, name, written, ...)                      \
  if (::phpq::json::KeyMatches(k, name, exact)) {                               \
    c.key = name;                                                               \
    c.want = ::phpq::json::Want<std::remove_cvref_t<decltype(v.member)>>::text; \
    PHPQ_JSON_FIRST_(__VA_ARGS__ __VA_OPT__(, ) ReadField)(c, v.member);        \
    return true;                                                                \
  }
#define PHPQ_JSON_DEFINE_CODEC(Type, FIELDS, forgiving)                                       \
  void WriteField(::phpq::json::Writer& w, const Type& v) {                                   \
    w.BeginObject();                                                                          \
    FIELDS(PHPQ_JSON_WRITE_MEMBER_)                                                           \
    w.EndObject();                                                                            \
  }                                                                                           \
  void ReadField(::phpq::json::ReadCtx& c, Type& v) {                                         \
    ::phpq::json::ReadObject(                                                                 \
        c, forgiving, [&]([[maybe_unused]] std::string_view k, [[maybe_unused]] bool exact) { \
          FIELDS(PHPQ_JSON_READ_MEMBER_)                                                      \
          return false;                                                                       \
        });                                                                                   \
  }
