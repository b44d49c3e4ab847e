#include <fmt/format.h>
#include <zstd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "binser/stream.h"

namespace phpq::binser {
namespace {

base::Error Invalid(std::string text) {
  return base::Error(std::move(text), base::ErrorKind::kInvalidInput);
}

// Reads exactly into.size() bytes unless the source ends first; returns how
// many arrived.
base::Result<size_t> ReadFull(ByteSource& source, std::span<uint8_t> into) {
  size_t have = 0;
  while (have < into.size()) {
    auto got = source.Read(into.subspan(have));
    if (!got) return got;
    if (*got == 0) break;
    have += *got;
  }
  return have;
}

// A zstd block holds at most 128 KiB and takes at least 3 bytes of frame, so
// a frame cannot honestly promise more than this for its compressed size.
uint64_t MostContentOf(uint64_t compressed) { return (compressed / 3 + 1) * (uint64_t{1} << 17); }

// Window sizes above this are refused, bounding the decoder's memory; the
// writer's settings stay far below it.
constexpr int kWindowLogMax = 24;

// The longest zstd frame header: enough to learn the content size.
constexpr size_t kFrameHeaderMax = 18;

// The decompressed body of one zstd frame. Its size is the one the writer
// pledged in the frame header, so the reader can bound every length by it;
// a frame without one is not ours.
class ZstdSource final : public ByteSource {
 public:
  explicit ZstdSource(ByteSource* in) : in_(in), ctx_(ZSTD_createDCtx()) {
    input_.resize(ZSTD_DStreamInSize());
  }
  ~ZstdSource() override { ZSTD_freeDCtx(ctx_); }

  Status Start() {
    if (ctx_ == nullptr) return base::Error("binser: cannot create a decompression context");
    size_t rc = ZSTD_DCtx_setParameter(ctx_, ZSTD_d_windowLogMax, kWindowLogMax);
    if (ZSTD_isError(rc)) return Invalid(std::string("binser: ") + ZSTD_getErrorName(rc));
    const uint64_t compressed = in_->Remaining();
    auto got = ReadFull(*in_, {input_.data(), std::min(kFrameHeaderMax, input_.size())});
    if (!got) return base::Wrap(std::move(got.error()), "binser: reading the compressed body");
    in_size_ = *got;
    const unsigned long long size = ZSTD_getFrameContentSize(input_.data(), in_size_);
    if (size == ZSTD_CONTENTSIZE_ERROR) return Invalid("binser: the body is not a zstd frame");
    if (size == ZSTD_CONTENTSIZE_UNKNOWN) {
      return Invalid("binser: the compressed body does not declare its size");
    }
    if (size > MostContentOf(compressed)) {
      return Invalid(
          fmt::format("binser: the compressed body declares {} bytes, more than its {} "
                      "bytes can hold",
                      size, compressed));
    }
    left_ = size;
    return std::nullopt;
  }

  base::Result<size_t> Read(std::span<uint8_t> into) override {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(into.size(), left_));
    if (want == 0) return 0;
    ZSTD_outBuffer out{into.data(), want, 0};
    while (out.pos == 0) {
      if (Status failed = Step(&out)) return base::Fail(std::move(*failed));
      if (frame_done_) break;
    }
    left_ -= out.pos;
    return out.pos;
  }

  uint64_t Remaining() const override { return left_; }

  // Decompresses to the frame's end, so a damaged body fails its checksum
  // even after the root value decoded; the bytes themselves are dropped.
  Status Finish() {
    std::vector<uint8_t> scratch(ZSTD_DStreamOutSize());
    while (!frame_done_) {
      ZSTD_outBuffer out{scratch.data(), scratch.size(), 0};
      if (Status failed = Step(&out)) return failed;
      if (out.pos > left_) return Invalid("binser: the compressed body is longer than declared");
      left_ -= out.pos;
    }
    if (left_ != 0) return Invalid("binser: the compressed body is shorter than declared");
    return std::nullopt;
  }

 private:
  // One decompression step; refills the input first when it ran dry.
  Status Step(ZSTD_outBuffer* out) {
    if (in_pos_ == in_size_ && !in_eof_) {
      auto got = in_->Read({input_.data(), input_.size()});
      if (!got) return base::Wrap(std::move(got.error()), "binser: reading the compressed body");
      in_pos_ = 0;
      in_size_ = *got;
      in_eof_ = *got == 0;
    }
    ZSTD_inBuffer in{input_.data(), in_size_, in_pos_};
    const size_t rc = ZSTD_decompressStream(ctx_, out, &in);
    in_pos_ = in.pos;
    if (ZSTD_isError(rc)) {
      return Invalid(std::string("binser: decompressing: ") + ZSTD_getErrorName(rc));
    }
    if (rc == 0) {
      frame_done_ = true;
    } else if (in_eof_ && in_pos_ == in_size_ && out->pos == 0) {
      return Invalid("binser: the compressed body is cut off");
    }
    return std::nullopt;
  }

  ByteSource* in_;
  ZSTD_DCtx* ctx_;
  std::vector<uint8_t> input_;
  size_t in_pos_ = 0;
  size_t in_size_ = 0;
  bool in_eof_ = false;
  bool frame_done_ = false;
  uint64_t left_ = 0;
};

}  // namespace

Status ReadStreamWith(ByteSource& source, bool strict, const std::function<Status(Reader&)>& decode,
                      unsigned* level) {
  uint8_t header[kHeaderSize];
  auto got = ReadFull(source, header);
  if (!got) return base::Wrap(std::move(got.error()), "binser: reading the stream header");
  if (*got < kHeaderSize) {
    return base::Wrap(Invalid("binser: unexpected end of input"),
                      "binser: reading the stream header");
  }
  if (!std::equal(kMagic, kMagic + 4, header)) return Invalid("binser: not a binser stream");
  const uint8_t mode = header[4];
  if ((mode & kModeBit) == 0) {
    return Invalid(fmt::format("binser: mode byte 0x{:02x} lacks the mode bit", mode));
  }
  if (level != nullptr) *level = mode & ~kModeBit;

  std::unique_ptr<ZstdSource> zstd;
  ByteSource* body = &source;
  if ((mode & ~kModeBit) != 0) {
    zstd = std::make_unique<ZstdSource>(&source);
    if (Status failed = zstd->Start()) return failed;
    body = zstd.get();
  }
  Reader reader(body, strict);
  if (Status failed = reader.ReadSchemaTable()) {
    return base::Wrap(std::move(*failed), "binser: reading the schema table");
  }
  if (Status failed = decode(reader)) return failed;
  if (zstd) return zstd->Finish();
  return std::nullopt;
}

}  // namespace phpq::binser
