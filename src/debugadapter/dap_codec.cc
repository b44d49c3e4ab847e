#include "debugadapter/dap_codec.h"

#include <algorithm>
#include <cstring>

#include "debugadapter/text.h"

namespace phpq::debugadapter {

namespace {

using base::Fail;

bool EqualsFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

base::Result<size_t> ParseHeader(std::string_view header) {
  // header holds the text before the blank line, without its final CRLF.
  if (header.find("\r\n") != std::string_view::npos) {
    return Fail("dap: more than one header line", base::ErrorKind::kInvalidInput);
  }
  size_t colon = header.find(':');
  if (colon == std::string_view::npos || !EqualsFolded(header.substr(0, colon), "Content-Length")) {
    return Fail("dap: expected a Content-Length header", base::ErrorKind::kInvalidInput);
  }
  std::string_view value = header.substr(colon + 1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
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

void MakeValidUtf8(boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::string: {
      auto& s = v.get_string();
      std::string_view view(s.data(), s.size());
      if (!IsValidUtf8(view)) s = ToValidUtf8(view);
      break;
    }
    case boost::json::kind::array:
      for (auto& e : v.get_array()) MakeValidUtf8(e);
      break;
    case boost::json::kind::object: {
      auto& o = v.get_object();
      bool keys_ok = std::all_of(o.begin(), o.end(), [](const auto& kv) {
        return IsValidUtf8(std::string_view(kv.key().data(), kv.key().size()));
      });
      if (!keys_ok) {
        boost::json::object fixed;
        for (auto& kv : o) {
          fixed[ToValidUtf8(std::string_view(kv.key().data(), kv.key().size()))] = kv.value();
        }
        o = std::move(fixed);
      }
      for (auto& kv : o) MakeValidUtf8(kv.value());
      break;
    }
    default:
      break;
  }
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

base::Result<boost::json::object> DecodeDapMessage(std::string_view body) {
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(body, ec);
  if (ec) return Fail("dap: invalid JSON: " + ec.message(), base::ErrorKind::kInvalidInput);
  if (!v.is_object()) return Fail("dap: message is not an object", base::ErrorKind::kInvalidInput);
  auto& o = v.get_object();
  const auto* seq = o.if_contains("seq");
  if (seq == nullptr || !(seq->is_int64() || seq->is_uint64())) {
    return Fail("dap: message without an integer seq", base::ErrorKind::kInvalidInput);
  }
  const auto* type = o.if_contains("type");
  if (type == nullptr || !type->is_string()) {
    return Fail("dap: message without a type", base::ErrorKind::kInvalidInput);
  }
  std::string_view t = type->get_string();
  const char* needed = t == "request"    ? "command"
                       : t == "response" ? "command"
                       : t == "event"    ? "event"
                                         : nullptr;
  if (needed == nullptr) {
    return Fail("dap: unknown message type \"" + std::string(t) + "\"",
                base::ErrorKind::kInvalidInput);
  }
  const auto* word = o.if_contains(needed);
  if (word == nullptr || !word->is_string()) {
    return Fail(std::string("dap: ") + std::string(t) + " without " + needed,
                base::ErrorKind::kInvalidInput);
  }
  return std::move(o);
}

std::string EncodeDapFrame(const boost::json::object& message) {
  boost::json::value copy = message;
  MakeValidUtf8(copy);
  std::string body = boost::json::serialize(copy);
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace phpq::debugadapter
