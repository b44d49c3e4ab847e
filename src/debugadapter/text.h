#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace phpq::debugadapter {

// Length of the well-formed UTF-8 sequence at the start of `text` and its code
// point, or 0 when the first byte does not start one (or `text` is empty).
size_t Utf8SequenceAt(std::string_view text, char32_t* code_point);

bool IsValidUtf8(std::string_view text);

// `text` with every byte that is not part of a well-formed sequence replaced by U+FFFD.
std::string ToValidUtf8(std::string_view text);

// Standard base64 with padding.
std::string Base64Encode(std::string_view bytes);
// Strict standard base64 (padding required, no white space); nullopt when malformed.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace phpq::debugadapter
