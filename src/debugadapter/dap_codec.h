#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "debugadapter/byte_source.h"
#include "debugadapter/dap_records.h"

namespace phpq::debugadapter {

inline constexpr size_t kMaxDapBody = 4194304;
inline constexpr size_t kMaxDapHeader = 1024;

// Reads DAP frames: exactly one "Content-Length: N" line, an empty line (both
// ended by CRLF) and N bytes of body, N at most kMaxDapBody.
class DapFrameReader {
 public:
  explicit DapFrameReader(ByteSource& source) : source_(source) {}

  // The body of the next frame; nullopt at the end of the input between
  // frames; an error for a malformed frame, an end inside one, or a failed read
  // (the source's own kind is kept, so a wake-up stays kCancelled).
  base::Result<std::optional<std::string>> ReadFrame();

 private:
  base::Result<bool> Fill();  // false at the end of the input

  ByteSource& source_;
  char buffer_[4096];
  size_t begin_ = 0;
  size_t end_ = 0;
};

// Checks that a body is one DAP message: a JSON object with an integer "seq"
// and a "type" of "request" (with a "command" text), "response" or "event".
base::Result<DapMessage> DecodeDapMessage(std::string_view body);

// The frame around one message's JSON.
std::string DapFrame(std::string_view body);

// The frame for one outgoing message; strings that are not valid UTF-8 get
// U+FFFD in place of their bad bytes, so the editor always gets valid JSON.
template <class Message>
std::string EncodeDapFrame(const Message& message) {
  return DapFrame(WriteDapRecord(message));
}

}  // namespace phpq::debugadapter
