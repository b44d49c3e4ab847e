#pragma once

// The JSON-RPC link to the editor: framed messages ("Content-Length: N",
// an empty line, N bytes of JSON) read from one file descriptor and written
// whole to another, from any number of threads.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "lsp/marshal.h"
#include "lsp/records.h"

namespace phpq::lsp {

inline constexpr std::string_view kContentLengthPrefix = "Content-Length: ";
// Larger announced bodies are a framing error; nothing is allocated for them.
inline constexpr int64_t kMaxBodyBytes = int64_t{256} << 20;
inline constexpr size_t kMaxHeaderLine = size_t{64} << 10;
// What an output pipe holds: the workers that publish side by side write
// into it without waiting for an editor that reads in bursts.
inline constexpr int kOutputPipeBytes = 1 << 20;

inline constexpr int64_t kParseError = -32700;
inline constexpr int64_t kInvalidRequest = -32600;
inline constexpr int64_t kMethodNotFound = -32601;
inline constexpr int64_t kInvalidParams = -32602;
inline constexpr int64_t kInternalError = -32603;
inline constexpr int64_t kRequestCancelled = -32800;

struct ReadOutcome {
  enum Status {
    kMessage,    // `message` holds it
    kBadBody,    // a whole frame that is no message: answer `error` to `id`
    kEnd,        // end of input
    kFailed,     // the input failed (`detail`)
    kSignalled,  // SIGINT or SIGTERM arrived while waiting
  };
  Status status = kEnd;
  Message message;
  ResponseError error;
  std::optional<RawJson> id;  // kBadBody: the id when one could be read
  std::string detail;
};

class RpcConn {
 public:
  // `signal_fd`, when not -1, is a signalfd polled beside `in_fd`. An
  // output pipe is widened to kOutputPipeBytes where the system lets it.
  RpcConn(int in_fd, int out_fd, int signal_fd = -1);
  RpcConn(const RpcConn&) = delete;
  RpcConn& operator=(const RpcConn&) = delete;

  // The next message. A header block with no usable length is logged and
  // skipped: reading goes on at the next "Content-Length: " after the
  // block's first byte. Only one thread reads.
  ReadOutcome ReadMessage();

  // Sends the envelope as one frame; nothing is written when encoding fails.
  std::optional<base::Error> SendMessage(const Message& message);
  std::optional<base::Error> SendError(const std::optional<RawJson>& id, int64_t code,
                                       std::string message);
  template <class T>
  std::optional<base::Error> SendResult(const std::optional<RawJson>& id, const T& value) {
    auto payload = MarshalPayload(value);
    if (!payload) return payload.error();
    return SendResultJson(id, std::move(*payload));
  }
  template <class T>
  std::optional<base::Error> SendNotification(std::string method, const T& value) {
    auto payload = MarshalPayload(value);
    if (!payload) return payload.error();
    return SendNotificationJson(std::move(method), std::move(*payload));
  }
  std::optional<base::Error> SendResultJson(const std::optional<RawJson>& id, std::string json);
  std::optional<base::Error> SendNotificationJson(std::string method, std::string json);

  // The header, then the body: two writes under the output lock.
  std::optional<base::Error> WriteFrame(std::string_view body);

  // "off" 0, "messages" 1, "verbose" 2.
  std::atomic<int> trace_level{0};

 private:
  enum class Fill { kData, kEnd, kFailed, kSignalled };
  // One read(2) of up to `n` bytes, watching the signal fd while it waits.
  Fill ReadSome(char* dst, size_t n, size_t* got);
  Fill FillBuffer();
  ReadOutcome Stopped(Fill fill);
  // Moves the read position to the next length prefix at or after `from`;
  // false at the end of input (`fill` says how it ended).
  bool Resync(size_t from, Fill* fill);
  ReadOutcome DecodeBody(std::string body);

  const int in_fd_;
  const int out_fd_;
  const int signal_fd_;
  std::string buf_;  // bytes read and not consumed start at pos_
  size_t pos_ = 0;
  std::string fail_detail_;
  std::mutex out_mu_;
};

// The request key of an id: its bytes as written, trimmed of white space.
std::string RequestKey(const RawJson& id);

}  // namespace phpq::lsp
