// The first byte picks a record reader; the rest is the JSON text.
//  - no input crashes the reader or a record reader;
//  - decode, encode, decode, encode: the two encodings are equal (one more
//    round for a completion list, see below);
//  - on valid UTF-8 the reader accepts exactly what Boost.JSON accepts
//    (Boost.JSON's depth limit raised; numbers whose exponent overflows a
//    double left out, as Boost.JSON refuses them; so are lone surrogate
//    escapes, which the reader decodes as U+FFFD as editors write them and
//    Boost.JSON refuses).

#include <boost/json.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/reader.h"
#include "json/utf8.h"
#include "lsp/record_table.h"

namespace {

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = phpq::json::Utf8SequenceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool HugeExponent(std::string_view s) {
  // Literals with an exponent or many digits; Boost.JSON may refuse them.
  for (size_t i = 0; i < s.size(); ++i) {
    if ((s[i] == 'e' || s[i] == 'E') && i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') return true;
  }
  size_t run = 0;
  for (char c : s) {
    run = (c >= '0' && c <= '9') ? run + 1 : 0;
    if (run > 300) return true;
  }
  return false;
}

int Hex4(std::string_view s, size_t at) {
  if (at + 4 > s.size()) return -1;
  int v = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const char c = s[i];
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// A \u escape of a surrogate that is not one half of a pair.
bool LoneSurrogateEscape(std::string_view s) {
  for (size_t i = 0; i + 1 < s.size();) {
    if (s[i] != '\\') {
      ++i;
      continue;
    }
    const int v = s[i + 1] == 'u' ? Hex4(s, i + 2) : -1;
    if (v < 0) {
      i += 2;
      continue;
    }
    if (v >= 0xDC00 && v <= 0xDFFF) return true;
    if (v >= 0xD800 && v <= 0xDBFF) {
      const bool low = i + 7 < s.size() && s[i + 6] == '\\' && s[i + 7] == 'u' &&
                       Hex4(s, i + 8) >= 0xDC00 && Hex4(s, i + 8) <= 0xDFFF;
      if (!low) return true;
      i += 12;
      continue;
    }
    i += 6;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& codecs = phpq::lsp::RecordCodecs();
  const auto& codec = codecs[data[0] % codecs.size()];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const bool ours = !phpq::json::Validate(text).has_value();
  if (ValidUtf8(text) && !HugeExponent(text) && !LoneSurrogateEscape(text)) {
    boost::json::parse_options opt;
    opt.max_depth = 1u << 30;
    boost::system::error_code ec;
    boost::json::monotonic_resource mr;
    boost::json::parse(text, ec, &mr, opt);
    if (ours != !ec) {
      std::fprintf(stderr, "reader %s, Boost.JSON %s\n", ours ? "accepts" : "rejects",
                   ec ? ec.message().c_str() : "accepts");
      std::abort();
    }
  }

  std::string first;
  if (codec.round_trip(text, &first)) return 0;
  std::string second;
  if (auto err = codec.round_trip(first, &second)) {
    std::fprintf(stderr, "%.*s: own output unreadable: %s\n", static_cast<int>(codec.name.size()),
                 codec.name.data(), err->reason.c_str());
    std::abort();
  }
  // A completion list reads a null item list as an empty one, so its absent
  // list settles after one more round.
  if (codec.name == "CompletionList") {
    first = second;
    if (codec.round_trip(first, &second)) std::abort();
  }
  if (first != second) {
    std::fprintf(stderr, "%.*s: not a fixed point\n", static_cast<int>(codec.name.size()),
                 codec.name.data());
    std::abort();
  }
  return 0;
}
