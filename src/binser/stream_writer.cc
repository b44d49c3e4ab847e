#include <fmt/format.h>
#include <zstd.h>

#include <memory>
#include <vector>

#include "binser/parallel.h"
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

// Sinks that keep bytes in memory.
class MemorySink final : public ByteSink {
 public:
  base::Result<size_t> Write(std::span<const uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return bytes.size();
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// One zstd frame holding `bytes`, with a checksum and the content size in
// its header, so a reader knows how much to expect.
base::Result<std::vector<uint8_t>> CompressFrame(std::span<const uint8_t> bytes, int level) {
  ZSTD_CCtx* ctx = ZSTD_createCCtx();
  if (ctx == nullptr) return base::Fail(base::Error("binser: cannot create a compression context"));
  std::vector<uint8_t> frame(ZSTD_compressBound(bytes.size()));
  size_t rc = 0;
  for (auto [param, value] :
       {std::pair{ZSTD_c_compressionLevel, level}, std::pair{ZSTD_c_checksumFlag, 1},
        std::pair{ZSTD_c_contentSizeFlag, 1}}) {
    rc = ZSTD_CCtx_setParameter(ctx, param, value);
    if (ZSTD_isError(rc)) break;
  }
  if (!ZSTD_isError(rc))
    rc = ZSTD_compress2(ctx, frame.data(), frame.size(), bytes.data(), bytes.size());
  ZSTD_freeCCtx(ctx);
  if (ZSTD_isError(rc)) return base::Fail(ZstdError("compressing", rc));
  frame.resize(rc);
  return frame;
}

// Cuts the body into chunks of equal size and compresses each into a frame
// of its own, a round of chunks at a time on all logical processors, so
// reading can decompress them side by side too. The frames stay in memory,
// in order, until the schema table, which is known only at the end, has
// gone before them.
class FrameSink final : public ByteSink {
 public:
  static constexpr size_t kChunkSize = size_t{1} << 20;

  explicit FrameSink(int level) : level_(level) {}

  base::Result<size_t> Write(std::span<const uint8_t> bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      if (chunks_.empty() || chunks_.back().size() == kChunkSize) {
        if (chunks_.size() == static_cast<size_t>(ProcessorCount())) {
          if (Status failed = CompressRound()) return base::Fail(std::move(*failed));
        }
        chunks_.emplace_back().reserve(kChunkSize);
      }
      std::vector<uint8_t>& chunk = chunks_.back();
      const size_t n = std::min(kChunkSize - chunk.size(), bytes.size() - done);
      chunk.insert(chunk.end(), bytes.begin() + done, bytes.begin() + done + n);
      done += n;
    }
    return bytes.size();
  }

  // Compresses what is left and returns the frames.
  base::Result<std::vector<std::vector<uint8_t>>> Finish() {
    if (Status failed = CompressRound()) return base::Fail(std::move(*failed));
    return std::move(frames_);
  }

 private:
  Status CompressRound() {
    std::vector<base::Result<std::vector<uint8_t>>> done(chunks_.size());
    RunParallel(chunks_.size(), [&](size_t i) { done[i] = CompressFrame(chunks_[i], level_); });
    chunks_.clear();
    for (auto& frame : done) {
      if (!frame) return std::move(frame.error());
      frames_.push_back(std::move(*frame));
    }
    return std::nullopt;
  }

  int level_;
  std::vector<std::vector<uint8_t>> chunks_;
  std::vector<std::vector<uint8_t>> frames_;
};

Status Emit(ByteSink& sink, std::span<const uint8_t> bytes) {
  auto written = sink.Write(bytes);
  if (!written) return std::move(written.error());
  return std::nullopt;
}

// A compressed stream after its header, in one pass: the body into frames,
// then the schema table in a frame of its own, then the body's frames.
Status WriteCompressed(ByteSink& sink, unsigned level, bool strict,
                       const std::function<Status(Writer&)>& encode) {
  FrameSink frames(ZstdLevel(level));
  SchemaState schemas;
  {
    Writer body(&frames, strict);
    body.SetParallel(true);
    if (Status failed = encode(body)) return failed;
    if (Status failed = body.Flush()) return failed;
    schemas = body.Schemas();
  }
  auto body_frames = frames.Finish();
  if (!body_frames) return std::move(body_frames.error());
  MemorySink table;
  {
    Writer w(&table, strict);
    w.InstallSchemas(std::move(schemas));
    if (Status failed = w.WriteSchemaTable()) return failed;
  }
  auto table_frame = CompressFrame(table.bytes(), ZstdLevel(level));
  if (!table_frame) return std::move(table_frame.error());
  if (Status failed = Emit(sink, *table_frame)) return failed;
  for (const std::vector<uint8_t>& frame : *body_frames) {
    if (Status failed = Emit(sink, frame)) return failed;
  }
  return std::nullopt;
}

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

  if (level != 0) return WriteCompressed(sink, level, strict, encode);

  // A plain stream: a first pass collects the schemas, the second writes.
  CountingSink counter;
  SchemaState schemas;
  {
    Writer first(&counter, strict);
    first.SetParallel(true);
    if (Status failed = encode(first)) return failed;
    if (Status failed = first.Flush()) return failed;
    schemas = first.Schemas();
  }
  Writer second(&sink, strict);
  second.SetParallel(true);
  second.InstallSchemas(std::move(schemas));
  Status result = second.WriteSchemaTable();
  if (!result) result = encode(second);
  if (!result) result = second.Flush();
  return result;
}

}  // namespace phpq::binser
