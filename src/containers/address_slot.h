#pragma once

#include <cstddef>
#include <cstdint>

namespace phpq::containers {

// The slot, of 2^bits, that an address falls in: the high bits of a
// multiplicative hash, since interned texts and aligned records lie at
// addresses with common low bits. `bits` is 1 to 63.
inline size_t AddressSlot(const void* at, int bits) {
  const uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(at)) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h >> (64 - bits));
}

}  // namespace phpq::containers
