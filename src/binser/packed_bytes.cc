/*
 * Compresses byte spans with zstd and restores them, reporting each failure as an empty optional.
 */
#include "binser/packed_bytes.h"

#include <zstd.h>

namespace phpq::binser {
namespace {

// Fast rather than small: packing runs while a cache is read.
constexpr int kLevel = 1;

}  // namespace

std::optional<std::vector<uint8_t>> PackedBytes::Unpack() const {
  std::vector<uint8_t> bytes(size_);
  const size_t rc = ZSTD_decompress(bytes.data(), bytes.size(), packed_.data(), packed_.size());
  // A decompression that succeeds but yields fewer bytes than recorded also counts as failure, so
  // a caller gets exactly size_ bytes or none.
  if (ZSTD_isError(rc) || rc != size_) return std::nullopt;
  return bytes;
}

Packer::~Packer() { ZSTD_freeCCtx(ctx_); }

std::optional<PackedBytes> Packer::Pack(std::span<const uint8_t> bytes) {
  if (ctx_ == nullptr) ctx_ = ZSTD_createCCtx();
  if (ctx_ == nullptr) return std::nullopt;
  scratch_.resize(ZSTD_compressBound(bytes.size()));
  const size_t rc =
      ZSTD_compressCCtx(ctx_, scratch_.data(), scratch_.size(), bytes.data(), bytes.size(), kLevel);
  if (ZSTD_isError(rc)) return std::nullopt;
  PackedBytes out;
  // Only the rc bytes written are copied, which keeps the worst-case scratch room out of the
  // result.
  out.packed_.assign(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(rc));
  out.size_ = bytes.size();
  return out;
}

}  // namespace phpq::binser
