/*
 * Cuts a byte stream into length-prefixed packets with a state machine that copes with a split at
 * any byte. Feed appends input; Next goes through length, then payload or skip, then trailer, and
 * returns at most one event per call, leaving later bytes for the next. A bad length sets failed_,
 * after which Next and Finish return nothing. When the stream ends, Finish completes a packet that
 * lacks only its trailer.
 */
#include "debugadapter/dbgp_frames.h"

#include <algorithm>
#include <charconv>

namespace phpq::debugadapter {

namespace {

// Longest length text read before giving up on finding its NUL.
constexpr size_t kMaxLengthDigits = 20;
// How much of an oversized packet is kept, to find its transaction id.
constexpr size_t kOversizedHead = 4096;

// Bytes outside printable ASCII become \x and two hex digits, so a newline shows as \x0a and a
// garbled length stays readable in the error.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

void DbgpFrameReader::Feed(std::string_view bytes) {
  // The buffer is emptied only once all of it is consumed; until then pos_ marks the first unread
  // byte.
  if (pos_ == input_.size()) {
    input_.clear();
    pos_ = 0;
  }
  input_.append(bytes);
}

std::string DbgpFrameReader::EndError(std::string_view cause) const {
  bool inside = state_ == State::kPayload || state_ == State::kSkip;
  return std::string(inside ? "dbgp read payload: " : "dbgp read length: ") + std::string(cause);
}

std::optional<DbgpFrameEvent> DbgpFrameReader::Finish() {
  if (failed_ || state_ != State::kTrailer) return std::nullopt;
  input_.push_back('\0');
  return Next();
}

std::optional<DbgpFrameEvent> DbgpFrameReader::Next() {
  while (!failed_ && pos_ < input_.size()) {
    std::string_view rest(input_.data() + pos_, input_.size() - pos_);
    switch (state_) {
      case State::kLength: {
        size_t nul = rest.find('\0');
        size_t take = nul == std::string_view::npos ? rest.size() : nul;
        length_text_.append(rest.substr(0, take));
        pos_ += take;
        // Tested before the NUL is required, so a stream without one fails once more than 20 bytes
        // are collected instead of growing length_text_ further.
        if (length_text_.size() > kMaxLengthDigits) {
          failed_ = true;
          return DbgpFrameEvent{
              DbgpFrameEvent::Kind::kError,
              {},
              0,
              "dbgp read length: bad length " + Quote(length_text_.substr(0, kMaxLengthDigits))};
        }
        if (nul == std::string_view::npos) return std::nullopt;
        ++pos_;
        int64_t value = -1;
        const char* first = length_text_.data();
        const char* last = first + length_text_.size();
        auto [end, ec] = std::from_chars(first, last, value);
        // The whole text must be a number: "12a" leaves end short of last, and "-0" parses to 0,
        // so the minus sign is tested on its own.
        if (length_text_.empty() || ec != std::errc() || end != last || value < 0 ||
            length_text_[0] == '-') {
          failed_ = true;
          return DbgpFrameEvent{DbgpFrameEvent::Kind::kError,
                                {},
                                0,
                                "dbgp read length: bad length " + Quote(length_text_)};
        }
        length_text_.clear();
        length_ = value;
        payload_.clear();
        skipped_ = 0;
        oversized_ = value > kMaxDbgpPacket;
        state_ = oversized_ ? State::kSkip : State::kPayload;
        if (!oversized_) payload_.reserve(static_cast<size_t>(value));
        if (value == 0) state_ = State::kTrailer;
        break;
      }
      case State::kPayload: {
        // Takes no more than this packet lacks: with 3 bytes missing and 5 at hand it takes 3,
        // leaving the trailer and one byte of the next length.
        size_t take = std::min(rest.size(), static_cast<size_t>(length_) - payload_.size());
        payload_.append(rest.substr(0, take));
        pos_ += take;
        if (payload_.size() == static_cast<size_t>(length_)) state_ = State::kTrailer;
        break;
      }
      case State::kSkip: {
        size_t take = static_cast<size_t>(std::min<int64_t>(rest.size(), length_ - skipped_));
        // Only the first 4096 bytes are kept, but skipped_ counts them all, so the skip ends
        // exactly at the packet's length.
        if (payload_.size() < kOversizedHead) {
          payload_.append(rest.substr(0, std::min(take, kOversizedHead - payload_.size())));
        }
        skipped_ += static_cast<int64_t>(take);
        pos_ += take;
        if (skipped_ == length_) state_ = State::kTrailer;
        break;
      }
      case State::kTrailer: {
        // The closing NUL: its value does not matter, a missing one shows up
        // as a bad length next.
        ++pos_;
        state_ = State::kLength;
        DbgpFrameEvent event;
        event.kind = oversized_ ? DbgpFrameEvent::Kind::kOversized : DbgpFrameEvent::Kind::kPacket;
        event.payload = std::move(payload_);
        event.length = length_;
        // A moved-from string has unspecified contents, so it is emptied explicitly.
        payload_.clear();
        return event;
      }
    }
  }
  return std::nullopt;
}

}  // namespace phpq::debugadapter
