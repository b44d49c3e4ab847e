#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "binser/sink.h"

namespace phpq::binser::testing {

// Keeps every write: the bytes and the size of each call.
class RecordingSink final : public ByteSink {
 public:
  base::Result<size_t> Write(std::span<const uint8_t> in) override {
    ++calls;
    if (fail_from_call != 0 && calls >= fail_from_call) return base::Fail("sink refused");
    sizes.push_back(in.size());
    bytes.insert(bytes.end(), in.begin(), in.end());
    return in.size();
  }
  std::vector<uint8_t> bytes;
  std::vector<size_t> sizes;
  int calls = 0;
  int fail_from_call = 0;  // 0: never fails
};

// "0d 05 00 ..." for comparing bytes in tests.
inline std::string Hex(const std::vector<uint8_t>& bytes, size_t from = 0) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = from; i < bytes.size(); ++i) {
    if (i > from) out.push_back(' ');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0xF]);
  }
  return out;
}

// The hex of a text's bytes, for building expectations.
inline std::string HexOf(std::string_view text) {
  return Hex(std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace phpq::binser::testing
