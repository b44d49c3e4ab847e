#pragma once

#include <cstdint>
#include <string>

namespace phpq::lexer {

// The message reported for an unexpected byte in the input.
const std::string& BadByteMessage(uint8_t byte);

}  // namespace phpq::lexer
