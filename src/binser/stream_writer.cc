#include <fmt/format.h>
#include <zstd.h>

#include <memory>
#include <thread>
#include <vector>

#include "binser/stream.h"

namespace phpq::binser {
namespace {

// Discards everything and counts it: the first pass.
class CountingSink final : public ByteSink {
 public:
  base::Result<size_t> Write(std::span<const uint8_t> bytes) override {
    count_ += bytes.size();
    return bytes.size();
  }
  uint64_t Count() const { return count_; }

 private:
  uint64_t count_ = 0;
};

int ZstdLevel(unsigned level) {
  switch (level) {
    case 1:
      return 1;
    case 3:
      return 19;
    default:
      return 3;
  }
}

base::Error ZstdError(std::string_view what, size_t code) {
  return base::Error(fmt::format("binser: {}: {}", what, ZSTD_getErrorName(code)));
}

// Compresses into the caller's sink: one zstd frame with a checksum and the
// pledged body size in its header, so a reader knows how much to expect.
class ZstdSink final : public ByteSink {
 public:
  explicit ZstdSink(ByteSink* out) : out_(out), ctx_(ZSTD_createCCtx()) {
    buffer_.resize(ZSTD_CStreamOutSize());
  }
  ~ZstdSink() override { ZSTD_freeCCtx(ctx_); }

  Status Start(unsigned level, uint64_t body_size) {
    if (ctx_ == nullptr) return base::Error("binser: cannot create a compression context");
    unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    for (auto [param, value] :
         {std::pair{ZSTD_c_compressionLevel, ZstdLevel(level)}, std::pair{ZSTD_c_checksumFlag, 1},
          std::pair{ZSTD_c_nbWorkers, static_cast<int>(workers)}}) {
      size_t rc = ZSTD_CCtx_setParameter(ctx_, param, value);
      // A library built without threads refuses workers; it still compresses.
      if (ZSTD_isError(rc) && param != ZSTD_c_nbWorkers) return ZstdError("compression setup", rc);
    }
    size_t rc = ZSTD_CCtx_setPledgedSrcSize(ctx_, body_size);
    if (ZSTD_isError(rc)) return ZstdError("compression setup", rc);
    return std::nullopt;
  }

  base::Result<size_t> Write(std::span<const uint8_t> bytes) override {
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    while (in.pos < in.size) {
      if (Status failed = Step(&in, ZSTD_e_continue)) return base::Fail(std::move(*failed));
    }
    return bytes.size();
  }

  // Ends the frame, emitting whatever zstd still holds.
  Status Finish() {
    ZSTD_inBuffer in{nullptr, 0, 0};
    for (;;) {
      ZSTD_outBuffer out{buffer_.data(), buffer_.size(), 0};
      size_t left = ZSTD_compressStream2(ctx_, &out, &in, ZSTD_e_end);
      if (ZSTD_isError(left)) return ZstdError("compressing", left);
      if (Status failed = Emit(out.pos)) return failed;
      if (left == 0) return std::nullopt;
    }
  }

 private:
  Status Step(ZSTD_inBuffer* in, ZSTD_EndDirective mode) {
    ZSTD_outBuffer out{buffer_.data(), buffer_.size(), 0};
    size_t rc = ZSTD_compressStream2(ctx_, &out, in, mode);
    if (ZSTD_isError(rc)) return ZstdError("compressing", rc);
    return Emit(out.pos);
  }
  Status Emit(size_t n) {
    if (n == 0) return std::nullopt;
    auto written = out_->Write({buffer_.data(), n});
    if (!written) return std::move(written.error());
    return std::nullopt;
  }

  ByteSink* out_;
  ZSTD_CCtx* ctx_;
  std::vector<uint8_t> buffer_;
};

}  // namespace

Status WriteStreamWith(ByteSink& sink, unsigned level, bool strict,
                       const std::function<Status(Writer&)>& encode) {
  // The mode byte holds seven bits of level; a larger one would read back
  // as a plain stream.
  if (level > kMaxLevel) {
    return base::Error(fmt::format("binser: compression level {} is above {}", level, kMaxLevel),
                       base::ErrorKind::kInvalidInput);
  }
  const uint8_t header[kHeaderSize] = {kMagic[0], kMagic[1], kMagic[2], kMagic[3],
                                       static_cast<uint8_t>(kModeBit | level)};
  if (auto written = sink.Write(header); !written) {
    return base::Wrap(std::move(written.error()), "binser: writing the stream header");
  }

  CountingSink counter;
  SchemaState schemas;
  {
    Writer first(&counter, strict);
    if (Status failed = encode(first)) return failed;
    if (Status failed = first.Flush()) return failed;
    schemas = first.Schemas();
  }
  const uint64_t body_size = 1 + 4 + schemas.entries.size() + counter.Count();

  std::unique_ptr<ZstdSink> zstd;
  ByteSink* target = &sink;
  if (level != 0) {
    zstd = std::make_unique<ZstdSink>(&sink);
    if (Status failed = zstd->Start(level, body_size)) return failed;
    target = zstd.get();
  }
  Writer second(target, strict);
  second.InstallSchemas(std::move(schemas));
  Status result = second.WriteSchemaTable();
  if (!result) result = encode(second);
  if (!result) result = second.Flush();
  if (zstd) {
    Status closed = zstd->Finish();
    if (!result) result = std::move(closed);
  }
  return result;
}

}  // namespace phpq::binser
