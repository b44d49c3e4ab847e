#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace phpq::json {

// The first fault of a read: where it is and what is wrong there.
struct ReadError {
  size_t offset = 0;
  std::string reason;

  // "invalid JSON at offset N: reason"
  base::Error ToError() const;
};

enum class Kind { kNull, kFalse, kTrue, kNumber, kString, kArray, kObject, kEnd, kInvalid };

// A pull reader over one JSON text (RFC 8259, strict: UTF-8 checked, lone
// surrogate escapes and a byte-order mark rejected). The first error sticks:
// every later call does nothing and fails. Objects and arrays entered through
// BeginObject/BeginArray count towards a depth limit; skipping and raw capture
// need no stack and have none.
class Reader {
 public:
  static constexpr int kMaxDepth = 512;

  explicit Reader(std::string_view input, int max_depth = kMaxDepth)
      : in_(input), max_depth_(max_depth) {}

  // The kind of the next value, after white space; kEnd at the end of the
  // input, kInvalid on a byte that starts no value or after an error.
  Kind Peek();

  // Consumes a null when one comes next.
  bool ReadNull();
  bool ReadString(std::string* out);
  bool ReadBool(bool* out);
  // An integer literal (no fraction, no exponent) within int64.
  bool ReadInt64(int64_t* out);
  // Any number, as the text of its literal (validated).
  bool ReadNumberText(std::string_view* out);

  // Objects: BeginObject, then while (NextMember(&key)) { read the value }.
  // NextMember consumes the closing brace and returns false at the end.
  bool BeginObject();
  bool NextMember(std::string* key);
  bool BeginArray();
  bool NextElement();

  // Skips one whole value and returns its bytes, first to last (empty on error).
  std::string_view RawValue();
  void SkipValue() { RawValue(); }

  // At top level: nothing but white space may follow.
  bool ExpectEnd();

  bool ok() const { return !error_.has_value(); }
  const std::optional<ReadError>& error() const { return error_; }
  // Offset of the next token (white space skipped).
  size_t offset();
  // Records an error at `at` unless one is already recorded.
  void FailAt(size_t at, std::string reason);
  void Fail(std::string reason) { FailAt(offset(), std::move(reason)); }

 private:
  void SkipSpace();
  bool ScanString(std::string* out);
  bool ScanNumber(std::string_view* out);
  bool ScanLiteral(std::string_view word);
  bool Enter();
  bool After(char close);

  std::string_view in_;
  size_t pos_ = 0;
  int depth_ = 0;
  int max_depth_;
  bool first_ = false;  // no member or element read yet in the innermost container
  std::optional<ReadError> error_;
};

// Whether `text` is exactly one JSON value with optional white space around it.
std::optional<ReadError> Validate(std::string_view text);

// Parses an integer literal: an optional minus, digits, nothing else, in range.
bool ParseIntLiteral(std::string_view text, int64_t* out);

}  // namespace phpq::json
