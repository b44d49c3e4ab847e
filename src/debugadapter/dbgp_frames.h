#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace phpq::debugadapter {

// Packets larger than this are read and dropped in chunks, never held.
inline constexpr int64_t kMaxDbgpPacket = int64_t{64} << 20;

// One step of the incoming DBGp byte stream.
struct DbgpFrameEvent {
  enum class Kind {
    kPacket,     // `payload` holds one packet
    kOversized,  // a packet over kMaxDbgpPacket was skipped; `payload` holds its first bytes
    kError,      // bad framing: `error` says why; the stream cannot go on
  };
  Kind kind = Kind::kPacket;
  std::string payload;
  int64_t length = 0;
  std::string error;
};

// Cuts the stream into packets: decimal length, NUL, payload, NUL. Fed with
// whatever the socket gave; Next hands out the events one at a time, so the
// consumer may stop between packets and resume later.
class DbgpFrameReader {
 public:
  void Feed(std::string_view bytes);
  // The next event from the bytes fed so far, or nullopt when more are needed.
  std::optional<DbgpFrameEvent> Next();
  // At the end of the stream: the error that ends it ("dbgp read length: ..."
  // between packets, "dbgp read payload: ..." inside one).
  std::string EndError(std::string_view cause) const;
  // At the end of the stream: a packet whose closing NUL never came.
  std::optional<DbgpFrameEvent> Finish();
  bool failed() const { return failed_; }
  // Between two packets, with nothing of the next one read yet.
  bool at_boundary() const { return state_ == State::kLength && length_text_.empty(); }

 private:
  enum class State { kLength, kPayload, kSkip, kTrailer };
  std::string input_;
  size_t pos_ = 0;
  State state_ = State::kLength;
  std::string length_text_;
  int64_t length_ = 0;
  int64_t skipped_ = 0;
  std::string payload_;
  bool oversized_ = false;
  bool failed_ = false;
};

}  // namespace phpq::debugadapter
