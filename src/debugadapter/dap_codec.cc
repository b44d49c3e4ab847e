#include "debugadapter/dap_codec.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"

namespace phpq::debugadapter {

namespace {

using base::Fail;

base::Result<size_t> ParseHeader(std::string_view header) {
  // header holds the text before the blank line, without its final CRLF.
  if (header.find("\r\n") != std::string_view::npos) {
    return Fail("dap: more than one header line", base::ErrorKind::kInvalidInput);
  }
  size_t colon = header.find(':');
  if (colon == std::string_view::npos ||
      !base::EqualsAsciiFold(header.substr(0, colon), "Content-Length")) {
    return Fail("dap: expected a Content-Length header", base::ErrorKind::kInvalidInput);
  }
  std::string_view value = header.substr(colon + 1);
  value = base::TrimBytes(value, " ");
  if (value.empty() || value.size() > 8 ||
      !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return Fail("dap: bad Content-Length", base::ErrorKind::kInvalidInput);
  }
  size_t length = std::stoul(std::string(value));
  if (length > kMaxDapBody) {
    return Fail("dap: body of " + std::to_string(length) + " bytes is over the limit",
                base::ErrorKind::kInvalidInput);
  }
  return length;
}

}  // namespace

base::Result<bool> DapFrameReader::Fill() {
  if (begin_ > 0) {
    std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  auto n = source_.Read(buffer_ + end_, sizeof buffer_ - end_);
  if (!n) return Fail(n.error());
  end_ += *n;
  return *n > 0;
}

base::Result<std::optional<std::string>> DapFrameReader::ReadFrame() {
  // The header, up to the blank line.
  std::string header;
  for (;;) {
    std::string_view avail(buffer_ + begin_, end_ - begin_);
    std::string joined = header + std::string(avail);
    size_t blank = joined.find("\r\n\r\n");
    if (blank != std::string::npos) {
      if (blank + 4 > kMaxDapHeader) break;
      begin_ += blank + 4 - header.size();
      header = joined.substr(0, blank);
      auto length = ParseHeader(header);
      if (!length) return Fail(length.error());
      std::string body;
      body.reserve(*length);
      while (body.size() < *length) {
        if (begin_ == end_) {
          auto more = Fill();
          if (!more) return Fail(more.error());
          if (!*more) return Fail("dap: input ended inside a frame", base::ErrorKind::kIo);
        }
        size_t take = std::min(*length - body.size(), end_ - begin_);
        body.append(buffer_ + begin_, take);
        begin_ += take;
      }
      return std::optional<std::string>(std::move(body));
    }
    if (joined.size() >= kMaxDapHeader) break;
    header = std::move(joined);
    begin_ = end_ = 0;
    auto more = Fill();
    if (!more) return Fail(more.error());
    if (!*more) {
      if (header.empty()) return std::optional<std::string>();
      return Fail("dap: input ended inside a frame header", base::ErrorKind::kIo);
    }
  }
  return Fail("dap: frame header over 1024 bytes", base::ErrorKind::kInvalidInput);
}

base::Result<DapMessage> DecodeDapMessage(std::string_view body) {
  json::Reader r(body);
  if (r.Peek() != json::Kind::kObject) {
    if (auto fault = json::Validate(body)) {
      return Fail("dap: " + fault->ToError().message, base::ErrorKind::kInvalidInput);
    }
    return Fail("dap: message is not an object", base::ErrorKind::kInvalidInput);
  }
  DapMessage m;
  if (auto error = ReadDapRecord(body, &m)) {
    return Fail("dap: " + error->message, base::ErrorKind::kInvalidInput);
  }
  if (!m.seq) return Fail("dap: message without an integer seq", base::ErrorKind::kInvalidInput);
  if (!m.type) return Fail("dap: message without a type", base::ErrorKind::kInvalidInput);
  const std::string& t = *m.type;
  const bool request = t == "request", response = t == "response", event = t == "event";
  if (!request && !response && !event) {
    return Fail("dap: unknown message type \"" + t + "\"", base::ErrorKind::kInvalidInput);
  }
  if (event ? !m.event : !m.command) {
    return Fail("dap: " + t + " without " + (event ? "event" : "command"),
                base::ErrorKind::kInvalidInput);
  }
  return m;
}

std::string DapFrame(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

}  // namespace phpq::debugadapter
