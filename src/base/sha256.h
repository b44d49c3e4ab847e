#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace phpq::base {

using Sha256 = std::array<uint8_t, 32>;

// The SHA-256 digest of `bytes`.
Sha256 Sha256Of(std::string_view bytes);

// The first `bytes` bytes of a digest (all by default) in lower-case hex.
std::string Sha256Hex(const Sha256& digest, size_t bytes = sizeof(Sha256));

}  // namespace phpq::base
