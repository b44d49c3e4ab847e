#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace phpq::json {

// The conventions of the protocol a record belongs to. The editor's (LSP)
// records are the default; the debug adapter's (DAP) records write strings
// with their own escapes (AppendDapQuoted) and differ in how they read
// (fields.h).
enum class Dialect { kLsp, kDap };

// Appends one JSON text to a growing buffer, with no white space. Strings are
// escaped the way editors expect from the protocol: \n \r \t short, other
// control characters and < > & as \u00xx, U+2028 and U+2029 escaped, and each
// byte that is not valid UTF-8 as \ufffd. Commas are placed by the writer.
class Writer {
 public:
  explicit Writer(Dialect dialect = Dialect::kLsp) : dialect_(dialect) {}

  // Whose records are written: the string escapes of their fields.
  Dialect dialect() const { return dialect_; }

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);
  void String(std::string_view text);
  void Int(int64_t value);
  void Uint(uint64_t value);
  // Shortest form that reads back to the same number, without exponent;
  // null for NaN and the infinities, which JSON cannot hold.
  void Double(double value);
  void Bool(bool value);
  void Null();
  // One JSON value's bytes, as they are.
  void Raw(std::string_view json);

  // The first failure of a nested value; the bytes are then not to be used.
  void NoteError(base::Error error) {
    if (!error_) error_ = std::move(error);
  }
  const std::optional<base::Error>& error() const { return error_; }

  const std::string& bytes() const { return out_; }
  std::string Take() { return std::move(out_); }
  void Reserve(size_t n) { out_.reserve(n); }

 private:
  void Separate() {
    if (need_comma_) out_.push_back(',');
  }

  std::string out_;
  Dialect dialect_;
  bool need_comma_ = false;
  std::optional<base::Error> error_;
};

// Appends `text` as a quoted JSON string with the escapes above.
void AppendQuoted(std::string_view text, std::string* out);

// Appends `text` quoted as the debug adapter always wrote its strings: each
// byte that is not valid UTF-8 as U+FFFD (the character itself), quote,
// backslash, \b \f \n \r \t short, other control characters as \u00xx, and
// everything else (< > &, U+2028, U+2029) as it is.
void AppendDapQuoted(std::string_view text, std::string* out);

}  // namespace phpq::json
