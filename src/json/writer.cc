/*
 * Builds JSON text by appending to one string, so output order is simply call order. Every value
 * and key first places a comma if one is due, then appends its bytes and records whether the next
 * item needs one. That single flag serves all nesting levels, and pairing begins with ends and
 * putting a key before each object member is left to the caller. The two quoting functions stand
 * apart from this state and append to whatever string they are given.
 */
#include "json/writer.h"

#include <charconv>
#include <cmath>

#include "json/utf8.h"

namespace phpq::json {
namespace {

// Bytes written as they are.
struct SafeTable {
  bool safe[256];
  // Bytes from 0x80 up stay false, so AppendQuoted stops at them and checks them as UTF-8.
  constexpr SafeTable() : safe() {
    for (int c = 0x20; c < 0x80; ++c) {
      safe[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
    }
  }
};
constexpr SafeTable kSafe;

constexpr char kHex[] = "0123456789abcdef";

void AppendU00(unsigned char c, std::string* out) {
  const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
  out->append(esc, 6);
}

}  // namespace

void AppendQuoted(std::string_view text, std::string* out) {
  out->push_back('"');
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    size_t run = i;
    while (run < n && kSafe.safe[static_cast<unsigned char>(text[run])]) ++run;
    // Copies the whole safe run at once; the run is empty when two special bytes stand side by
    // side.
    out->append(text.data() + i, run - i);
    i = run;
    if (i >= n) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out->append("\\\"");
          break;
        case '\\':
          out->append("\\\\");
          break;
        case '\n':
          out->append("\\n");
          break;
        case '\r':
          out->append("\\r");
          break;
        case '\t':
          out->append("\\t");
          break;
        default:
          AppendU00(c, out);
      }
      ++i;
      continue;
    }
    const size_t len = Utf8SequenceLength(text, i);
    if (len == 0) {
      out->append("\\ufffd");
      // Skips a single byte, so scanning resumes at the next one and a valid character after a bad
      // byte survives.
      ++i;
      continue;
    }
    // U+2028 and U+2029 end lines in some JavaScript readers.
    if (len == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
      // The mask drops the lowest bit, so the test admits just E2 80 A8 and E2 80 A9.
      out->append(static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
    } else {
      out->append(text.data() + i, len);
    }
    i += len;
  }
  out->push_back('"');
}

void Writer::BeginObject() {
  Separate();
  out_.push_back('{');
  need_comma_ = false;
}

void Writer::EndObject() {
  out_.push_back('}');
  // The closed object is itself a value, so a sibling after it needs a comma.
  need_comma_ = true;
}

void Writer::BeginArray() {
  Separate();
  out_.push_back('[');
  need_comma_ = false;
}

void Writer::EndArray() {
  out_.push_back(']');
  need_comma_ = true;
}

void Writer::Key(std::string_view key) {
  Separate();
  AppendQuoted(key, &out_);
  out_.push_back(':');
  // The value that follows calls Separate too and must not put a comma after the colon.
  need_comma_ = false;
}

void Writer::String(std::string_view text) {
  Separate();
  AppendQuoted(text, &out_);
  need_comma_ = true;
}

void Writer::Int(int64_t value) {
  Separate();
  // The longest int64_t, its minimum, takes 20 characters, so the conversion always fits.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, end);
  need_comma_ = true;
}

void Writer::Uint(uint64_t value) {
  Separate();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, end);
  need_comma_ = true;
}

void Writer::Double(double value) {
  Separate();
  if (!std::isfinite(value)) {
    out_.append("null");
  } else {
    char buf[400];  // the longest fixed form of a double has 309 digits
    // Without a precision the digits are the fewest that read back; 5e-324 takes 326 characters
    // and still fits.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (value == 0) {
      out_.push_back('0');  // also for -0
    } else {
      out_.append(buf, end);
    }
  }
  need_comma_ = true;
}

void Writer::Bool(bool value) {
  Separate();
  out_.append(value ? "true" : "false");
  need_comma_ = true;
}

void Writer::Null() {
  Separate();
  out_.append("null");
  need_comma_ = true;
}

void Writer::Raw(std::string_view json) {
  Separate();
  out_.append(json);
  // Set even for empty input, so the caller must pass exactly one complete value.
  need_comma_ = true;
}

void AppendDapQuoted(std::string_view text, std::string* out) {
  out->push_back('"');
  for (size_t i = 0; i < text.size();) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u >= 0x80) {
      const size_t n = Utf8SequenceLength(text, i);
      if (n == 0) {
        out->append("\xEF\xBF\xBD");
        ++i;
      } else {
        out->append(text.substr(i, n));
        i += n;
      }
      continue;
    }
    // Advances before the switch, as every case below consumes one byte.
    ++i;
    switch (u) {
      case '"':
        out->append("\\\"");
        break;
      case '\\':
        out->append("\\\\");
        break;
      case '\b':
        out->append("\\b");
        break;
      case '\f':
        out->append("\\f");
        break;
      case '\n':
        out->append("\\n");
        break;
      case '\r':
        out->append("\\r");
        break;
      case '\t':
        out->append("\\t");
        break;
      default:
        if (u < 0x20) {
          AppendU00(u, out);
        } else {
          // DEL (0x7F) also lands here and is written raw.
          out->push_back(static_cast<char>(u));
        }
    }
  }
  out->push_back('"');
}

}  // namespace phpq::json
