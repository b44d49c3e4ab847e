#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace phpq::base {

// What kind of failure an Error stands for, so callers can test for "does not
// exist" and the like without reading the message.
enum class ErrorKind {
  kOther,
  kNotFound,
  kInvalidInput,
  kCancelled,
  kTimeout,
  kIo,
};

// A failure returned as a value. The message reads as "what failed: cause",
// with each caller adding its own context in front through Wrap.
struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::kOther;

  Error() = default;
  explicit Error(std::string text, ErrorKind error_kind = ErrorKind::kOther)
      : message(std::move(text)), kind(error_kind) {}

  bool Is(ErrorKind k) const { return kind == k; }
  bool IsNotFound() const { return kind == ErrorKind::kNotFound; }
};

// "context: cause", keeping the cause's kind.
inline Error Wrap(Error cause, std::string_view context) {
  std::string text;
  text.reserve(context.size() + 2 + cause.message.size());
  text.append(context);
  text.append(": ");
  text.append(cause.message);
  return Error(std::move(text), cause.kind);
}

template <class T>
using Result = std::expected<T, Error>;

// The failed side of a Result, for `return Fail(...)`.
inline std::unexpected<Error> Fail(std::string text, ErrorKind kind = ErrorKind::kOther) {
  return std::unexpected<Error>(Error(std::move(text), kind));
}
inline std::unexpected<Error> Fail(Error error) { return std::unexpected<Error>(std::move(error)); }

}  // namespace phpq::base
