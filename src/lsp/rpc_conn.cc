/*
 * Turns a byte stream into JSON-RPC messages and back. ReadMessage scans header lines in buf_,
 * refilling it through FillBuffer and ReadSome, then copies the body out and hands it to
 * DecodeBody; a broken header block goes to Resync instead. pos_ marks the first unconsumed byte,
 * and no lock guards it or buf_, so reading belongs to one thread. The Send methods build an
 * envelope and go through SendMessage to WriteFrame, whose lock keeps the frames of different
 * threads apart.
 */
#include "lsp/rpc_conn.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "json/reader.h"
#include "lsp/log.h"

namespace phpq::lsp {
namespace {

constexpr size_t kChunk = 4096;

// std::from_chars takes a minus but no plus, so one plus is stripped first and a second sign after
// it is refused. "+12" gives 12, while "+-5", "12 " and an empty text fail. "-5" does parse;
// ReadMessage turns the negative length down.
bool ParseLength(std::string_view text, int64_t* out) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return false;
  }
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *out);
  return ec == std::errc() && ptr == end;
}

// A frame's header and body in one write where the pipe takes them whole,
// so the reader wakes once per frame.
std::optional<base::Error> WriteAll(int fd, std::string_view header, std::string_view body) {
  while (!header.empty() || !body.empty()) {
    iovec parts[2];
    int count = 0;
    for (std::string_view part : {header, body}) {
      if (part.empty()) continue;
      parts[count].iov_base = const_cast<char*>(part.data());
      parts[count].iov_len = part.size();
      ++count;
    }
    const ssize_t n = ::writev(fd, parts, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Error(std::string("writing a frame: ") + std::strerror(errno),
                         base::ErrorKind::kIo);
    }
    // A short write can end anywhere, so the count comes off the header first and the rest off the
    // body. With a 23-byte header, a 100-byte body and n = 50, the header is used up and 73 bytes
    // of body remain for the next round.
    const size_t from_header = std::min(header.size(), static_cast<size_t>(n));
    header.remove_prefix(from_header);
    body.remove_prefix(static_cast<size_t>(n) - from_header);
  }
  return std::nullopt;
}

// The id of an object body that failed to read as a message, when its "id"
// member can be read at all.
std::optional<RawJson> IdOf(std::string_view body) {
  json::Reader r(body);
  if (!r.BeginObject()) return std::nullopt;
  std::string key;
  while (r.NextMember(&key)) {
    // The first "id" member decides. A null one counts as missing, and SendError then writes the
    // null itself.
    if (key == "id") {
      std::string_view raw = r.RawValue();
      if (raw.empty() || raw == "null") return std::nullopt;
      return RawJson{std::string(raw)};
    }
    r.SkipValue();
  }
  return std::nullopt;
}

}  // namespace

// Quotes stay part of the key, so the number 7 and the string "7" name different requests.
std::string RequestKey(const RawJson& id) {
  std::string_view v = id.bytes;
  while (!v.empty() &&
         (v.front() == ' ' || v.front() == '\t' || v.front() == '\n' || v.front() == '\r')) {
    v.remove_prefix(1);
  }
  while (!v.empty() &&
         (v.back() == ' ' || v.back() == '\t' || v.back() == '\n' || v.back() == '\r')) {
    v.remove_suffix(1);
  }
  return std::string(v);
}

RpcConn::Fill RpcConn::ReadSome(char* dst, size_t n, size_t* got) {
  for (;;) {
    if (signal_fd_ >= 0) {
      pollfd fds[2] = {{in_fd_, POLLIN, 0}, {signal_fd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        fail_detail_ = std::string("waiting for input: ") + std::strerror(errno);
        return Fill::kFailed;
      }
      // The signal is looked at before the input, so it ends the wait even while more input is
      // ready. A hang-up on the input alone falls through to read(), which returns 0 and gives
      // kEnd.
      if (fds[1].revents & POLLIN) {
        signalfd_siginfo info;
        (void)!::read(signal_fd_, &info, sizeof info);
        return Fill::kSignalled;
      }
    }
    const ssize_t r = ::read(in_fd_, dst, n);
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      fail_detail_ = std::string("reading input: ") + std::strerror(errno);
      return Fill::kFailed;
    }
    if (r == 0) return Fill::kEnd;
    *got = static_cast<size_t>(r);
    return Fill::kData;
  }
}

// The erase shifts the bytes and resets pos_, so callers must carry offsets relative to pos_
// across a call, and no views into buf_. Waiting until half is consumed keeps the moves rare: with
// 4096 bytes buffered, pos_ = 100 moves nothing, while pos_ = 3000 slides the last 1096 to the
// front.
RpcConn::Fill RpcConn::FillBuffer() {
  // Consumed bytes are dropped before the buffer grows.
  if (pos_ > 0 && pos_ >= buf_.size() / 2) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  char chunk[kChunk];
  size_t got = 0;
  const Fill fill = ReadSome(chunk, sizeof chunk, &got);
  if (fill == Fill::kData) buf_.append(chunk, got);
  return fill;
}

// Callers come here only with a fill other than kData, so the default case stands for kEnd. A
// frame cut off midway ends the same way, and its partial bytes are not handed out.
ReadOutcome RpcConn::Stopped(Fill fill) {
  ReadOutcome out;
  switch (fill) {
    case Fill::kFailed:
      out.status = ReadOutcome::kFailed;
      out.detail = fail_detail_;
      break;
    case Fill::kSignalled:
      out.status = ReadOutcome::kSignalled;
      break;
    default:
      out.status = ReadOutcome::kEnd;
  }
  return out;
}

bool RpcConn::Resync(size_t from, Fill* fill) {
  pos_ = std::min(from, buf_.size());
  for (;;) {
    const size_t found = buf_.find(kContentLengthPrefix, pos_);
    if (found != std::string::npos) {
      pos_ = found;
      return true;
    }
    // Keep a tail that may be the start of a prefix split across reads.
    const size_t keep = kContentLengthPrefix.size() - 1;
    // The prefix has 16 characters, so keep is 15: with 100 unmatched bytes and pos_ = 0, pos_
    // becomes 85. The test stops pos_ from moving backwards when fewer bytes are waiting.
    if (buf_.size() > pos_ + keep) pos_ = buf_.size() - keep;
    *fill = FillBuffer();
    if (*fill != Fill::kData) return false;
  }
}

ReadOutcome RpcConn::ReadMessage() {
  for (;;) {
    // The block starts at pos_, which stays there until the block is read,
    // so a fill (which drops only bytes before pos_) keeps it buffered.
    int64_t length = -1;
    std::string bad;
    size_t line_start = pos_;
    for (;;) {
      const size_t newline = buf_.find('\n', line_start);
      if (newline == std::string::npos) {
        // Checked before reading on, so that input without a newline cannot grow the buffer
        // endlessly.
        if (buf_.size() - line_start > kMaxHeaderLine) {
          bad = "a header line over 64 KiB";
          break;
        }
        const size_t line_offset = line_start - pos_;
        const Fill fill = FillBuffer();
        if (fill != Fill::kData) return Stopped(fill);
        line_start = pos_ + line_offset;
        continue;
      }
      std::string_view line(buf_.data() + line_start, newline - line_start);
      const size_t next = newline + 1;
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
      if (line.size() > kMaxHeaderLine) {
        bad = "a header line over 64 KiB";
        break;
      }
      line_start = next;
      // line_start is already past the empty line here, which is where the body begins.
      if (line.empty()) break;
      // The match is case-sensitive and other headers are ignored. When the length is given twice,
      // the last one counts.
      if (line.starts_with(kContentLengthPrefix)) {
        const std::string_view value = line.substr(kContentLengthPrefix.size());
        if (!ParseLength(value, &length)) {
          bad = "a length that is no integer: \"" + std::string(value) + "\"";
          break;
        }
      }
    }
    // A length still at -1 means no length header was seen; an announced negative number ends here
    // too.
    if (bad.empty() && length < 0) bad = "no usable Content-Length";
    if (bad.empty() && length > kMaxBodyBytes) {
      bad = "a length over " + std::to_string(kMaxBodyBytes) + " bytes";
    }
    if (!bad.empty()) {
      Log().warn("skipping a header block with {}", bad);
      Fill fill = Fill::kEnd;
      // The search starts one byte into the rejected block. From pos_ itself it could find the
      // same prefix again and never get past it.
      if (!Resync(pos_ + 1, &fill)) return Stopped(fill);
      continue;
    }
    pos_ = line_start;
    // The body goes into one buffer of exactly its size.
    std::string body;
    body.resize(static_cast<size_t>(length));
    size_t have = std::min(body.size(), buf_.size() - pos_);
    std::memcpy(body.data(), buf_.data() + pos_, have);
    pos_ += have;
    // Whatever buf_ lacked is read straight into the body, and ReadSome is asked for no more than
    // is missing, so the next frame stays unread. For a 10000-byte body with 4000 bytes buffered,
    // 6000 are left to fetch here.
    while (have < body.size()) {
      size_t got = 0;
      const Fill fill = ReadSome(body.data() + have, body.size() - have, &got);
      if (fill != Fill::kData) return Stopped(fill);
      have += got;
    }
    return DecodeBody(std::move(body));
  }
}

ReadOutcome RpcConn::DecodeBody(std::string body) {
  ReadOutcome out;
  // The checks run from coarse to fine. Text that is no JSON and JSON that is no object leave
  // out.id unset; only an object that fails to read as a message is searched for its id, which
  // IdOf can do because the text has been validated by then.
  if (auto err = json::Validate(body)) {
    out.status = ReadOutcome::kBadBody;
    out.error = {kParseError, "parse error: " + err->ToError().message};
    return out;
  }
  json::Reader peek(body);
  if (peek.Peek() != json::Kind::kObject) {
    out.status = ReadOutcome::kBadBody;
    out.error = {kInvalidRequest, "invalid request: the message is not an object"};
    return out;
  }
  if (auto err = UnmarshalJSON(body, &out.message)) {
    out.status = ReadOutcome::kBadBody;
    out.error = {kInvalidRequest, "invalid request: " + err->message};
    out.id = IdOf(body);
    return out;
  }
  out.status = ReadOutcome::kMessage;
  return out;
}

RpcConn::RpcConn(int in_fd, int out_fd, int signal_fd)
    : in_fd_(in_fd), out_fd_(out_fd), signal_fd_(signal_fd) {
  // Fails, changing nothing, on what is no pipe or above the system's limit.
  if (out_fd_ >= 0) (void)::fcntl(out_fd_, F_SETPIPE_SZ, kOutputPipeBytes);
}

std::optional<base::Error> RpcConn::WriteFrame(std::string_view body) {
  const std::string header =
      std::string(kContentLengthPrefix) + std::to_string(body.size()) + "\r\n\r\n";
  // Held until the whole frame is out, since WriteAll may need several writes and another thread's
  // bytes between them would break the framing. The length counts bytes, not characters.
  std::lock_guard lock(out_mu_);
  return WriteAll(out_fd_, header, body);
}

std::optional<base::Error> RpcConn::SendMessage(const Message& message) {
  auto body = MarshalJSON(message);
  if (!body) return base::Wrap(body.error(), "encoding a message");
  return WriteFrame(*body);
}

std::optional<base::Error> RpcConn::SendError(const std::optional<RawJson>& id, int64_t code,
                                              std::string message) {
  Message m;
  m.jsonrpc = "2.0";
  // A response must carry an id member, so an unknown id is sent as an explicit null.
  m.id = id ? *id : RawJson{"null"};
  m.error = ResponseError{code, std::move(message)};
  return SendMessage(m);
}

std::optional<base::Error> RpcConn::SendResultJson(const std::optional<RawJson>& id,
                                                   std::string json) {
  // A result answers a request, so it needs the request's id: a message
  // without one (a notification) is never answered.
  if (!id) return std::nullopt;
  Message m;
  m.jsonrpc = "2.0";
  m.id = id;
  // The text goes in as raw JSON, so the caller must pass an encoded value.
  m.result.bytes = std::move(json);
  return SendMessage(m);
}

std::optional<base::Error> RpcConn::SendNotificationJson(std::string method, std::string json) {
  Message m;
  m.jsonrpc = "2.0";
  m.method = std::move(method);
  m.params.bytes = std::move(json);
  return SendMessage(m);
}

}  // namespace phpq::lsp
