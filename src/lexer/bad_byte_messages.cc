#include "lexer/bad_byte_messages.h"

#include <array>

namespace phpq::lexer {
namespace {

std::array<std::string, 256> BuildMessages() {
  std::array<std::string, 256> messages;
  for (int b = 0; b < 256; ++b) {
    std::string m = "Warning: unexpected character in input: '";
    // The character whose code point is the byte, as UTF-8.
    if (b < 0x80) {
      m += static_cast<char>(b);
    } else {
      m += static_cast<char>(0xC0 | (b >> 6));
      m += static_cast<char>(0x80 | (b & 0x3F));
    }
    m += "' (code: ";
    m += std::to_string(b);
    m += ")";
    messages[b] = std::move(m);
  }
  return messages;
}

}  // namespace

const std::string& BadByteMessage(uint8_t byte) {
  // Built once, on first use, and only read afterwards.
  static const std::array<std::string, 256> messages = BuildMessages();
  return messages[byte];
}

}  // namespace phpq::lexer
