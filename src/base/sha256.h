#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace phpq::base {

using Sha256 = std::array<uint8_t, 32>;

// The SHA-256 digest of `bytes`.
Sha256 Sha256Of(std::string_view bytes);

}  // namespace phpq::base
