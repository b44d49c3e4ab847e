#pragma once

// Bytes kept compressed in memory: for what is held long and read seldom.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct ZSTD_CCtx_s;

namespace phpq::binser {

class PackedBytes {
 public:
  PackedBytes() = default;

  size_t Size() const { return size_; }  // unpacked
  size_t PackedSize() const { return packed_.size(); }
  // The bytes again; none when the packed form does not give them back.
  std::optional<std::vector<uint8_t>> Unpack() const;

 private:
  friend class Packer;
  std::vector<uint8_t> packed_;
  size_t size_ = 0;
};

// Packs bytes with a compression state of its own, kept from one call to
// the next: one per thread.
class Packer {
 public:
  Packer() = default;
  ~Packer();
  Packer(const Packer&) = delete;
  Packer& operator=(const Packer&) = delete;

  // None when there is no memory for the compression state.
  std::optional<PackedBytes> Pack(std::span<const uint8_t> bytes);

 private:
  ZSTD_CCtx_s* ctx_ = nullptr;
  std::vector<uint8_t> scratch_;  // room for the packed form
};

}  // namespace phpq::binser
