#include <fmt/format.h>
#include <zstd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/processor_count.h"
#include "base/sched/parallel.h"
#include "base/sched/task_group.h"
#include "binser/stream.h"

namespace phpq::binser {
namespace {

// The balanced setting is zstd's level 2: its one hash table stays in a
// core's cache, where level 3's two make 1 MiB frames a fifth slower to
// compress (and a little slower to decompress) for 3 % less output.
int ZstdLevel(unsigned level) {
  switch (level) {
    case 1:
      return 1;
    case 3:
      return 19;
    default:
      return 2;
  }
}

base::Error ZstdError(std::string_view what, size_t code) {
  return base::Error(fmt::format("binser: {}: {}", what, ZSTD_getErrorName(code)));
}

// Keeps bytes in memory in blocks of at least 1 MiB, so a growing body is
// never copied to a larger buffer.
class BlockSink final : public ByteSink {
 public:
  base::Result<size_t> Write(std::span<const uint8_t> bytes) override {
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < bytes.size()) {
      blocks_.emplace_back().reserve(std::max<size_t>(kBlockBytes, bytes.size()));
    }
    blocks_.back().insert(blocks_.back().end(), bytes.begin(), bytes.end());
    return bytes.size();
  }
  const std::vector<std::vector<uint8_t>>& blocks() const { return blocks_; }

 private:
  static constexpr size_t kBlockBytes = size_t{1} << 20;
  std::vector<std::vector<uint8_t>> blocks_;
};

// A compression context and its output room, made once per compressing
// thread: a fresh context per frame costs more than compressing it.
class FrameCompressor {
 public:
  explicit FrameCompressor(int level) : ctx_(ZSTD_createCCtx()), level_(level) {}
  ~FrameCompressor() { ZSTD_freeCCtx(ctx_); }
  FrameCompressor(const FrameCompressor&) = delete;
  FrameCompressor& operator=(const FrameCompressor&) = delete;
  int Level() const { return level_; }

  // One zstd frame holding `bytes`, with a checksum and the content size in
  // its header, so a reader knows how much to expect; exactly its size, in
  // room of the compressor's own until its next frame.
  base::Result<std::span<const uint8_t>> Compress(std::span<const uint8_t> bytes) {
    if (ctx_ == nullptr) {
      return base::Fail(base::Error("binser: cannot create a compression context"));
    }
    ZSTD_CCtx_reset(ctx_, ZSTD_reset_session_and_parameters);
    size_t rc = 0;
    for (auto [param, value] :
         {std::pair{ZSTD_c_compressionLevel, level_}, std::pair{ZSTD_c_checksumFlag, 1},
          std::pair{ZSTD_c_contentSizeFlag, 1}}) {
      rc = ZSTD_CCtx_setParameter(ctx_, param, value);
      if (ZSTD_isError(rc)) return base::Fail(ZstdError("compressing", rc));
    }
    const size_t bound = ZSTD_compressBound(bytes.size());
    if (room_size_ < bound) {
      room_.reset(new uint8_t[bound]);
      room_size_ = bound;
    }
    rc = ZSTD_compress2(ctx_, room_.get(), bound, bytes.data(), bytes.size());
    if (ZSTD_isError(rc)) return base::Fail(ZstdError("compressing", rc));
    return std::span<const uint8_t>(room_.get(), rc);
  }

 private:
  ZSTD_CCtx* ctx_;
  int level_;
  std::unique_ptr<uint8_t[]> room_;  // never cleared: written before read
  size_t room_size_ = 0;
};

// The compressors of the bodies being written, shared by them: a body
// takes one for each frame it compresses and gives it back after, so that
// bodies written side by side (the parts of a snapshot encoded during an
// index pass) hold as many as compress at once, not each as many as it
// ever used. A few stay free between frames; all go once no body is being
// written: a context and its room take most of a megabyte, and kept by
// every thread that once compressed they stayed for the life of the
// process.
class CompressorPool {
 public:
  // The process's; never destroyed.
  static CompressorPool& Shared() {
    static CompressorPool* const pool = new CompressorPool();
    return *pool;
  }

  // A compressor, back in the pool when the lease ends.
  class Lease {
   public:
    Lease(CompressorPool* pool, std::unique_ptr<FrameCompressor> c)
        : pool_(pool), c_(std::move(c)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { pool_->Return(std::move(c_)); }
    FrameCompressor& operator*() const { return *c_; }
    FrameCompressor* operator->() const { return c_.get(); }

   private:
    CompressorPool* pool_;
    std::unique_ptr<FrameCompressor> c_;
  };

  // While one lives, a body is being written and the free compressors stay.
  class Use {
   public:
    explicit Use(int level) : level_(level) { Shared().Enter(); }
    ~Use() { Shared().Leave(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    Lease Take() const { return Shared().Take(level_); }

   private:
    const int level_;
  };

  Lease Take(int level) {
    std::unique_ptr<FrameCompressor> c;
    {
      std::lock_guard lock(mu_);
      for (auto it = free_.begin(); it != free_.end(); ++it) {
        if ((*it)->Level() == level) {
          c = std::move(*it);
          free_.erase(it);
          break;
        }
      }
    }
    if (!c) c = std::make_unique<FrameCompressor>(level);
    return Lease(this, std::move(c));
  }

 private:
  // Free ones kept between frames, as many as the parts encoded during an
  // index pass compress on at once; more are made while more compress.
  static constexpr size_t kKeptFree = 4;

  void Enter() {
    std::lock_guard lock(mu_);
    ++bodies_;
  }
  void Leave() {
    std::vector<std::unique_ptr<FrameCompressor>> gone;
    std::lock_guard lock(mu_);
    if (--bodies_ == 0) gone.swap(free_);
  }
  void Return(std::unique_ptr<FrameCompressor> c) {
    std::lock_guard lock(mu_);
    if (bodies_ > 0 && free_.size() < kKeptFree) free_.push_back(std::move(c));
    // else freed after the lock is left, with `c`
  }

  std::mutex mu_;
  size_t bodies_ = 0;
  std::vector<std::unique_ptr<FrameCompressor>> free_;
};

// Cuts the body into chunks of equal size, each compressed into a frame of
// its own (so reading can decompress them side by side), by worker threads
// (pool tasks, or stage threads of the sink's own) while the encoding goes
// on. At most a few chunks per worker wait, so the uncompressed bytes held
// stay bounded; only the compressed frames are kept, in order, until the
// schema table, which is known only at the end, has gone before them: in a
// spool when given one, else in memory.
class FrameSink final : public ByteSink {
 public:
  static constexpr size_t kChunkSize = size_t{1} << 20;
  // Smaller frames would compress worse.
  static constexpr size_t kMinAdopted = kChunkSize / 4;

  // `workers` compress on the pool; 0 for one per processor. With
  // `own_threads`, that many stage threads of the sink's own compress
  // instead. The bytes go after `body_at` bytes of the body (BodyBytes).
  FrameSink(int level, size_t workers, uint64_t body_at, std::shared_ptr<FrameSpool> spool,
            size_t own_threads)
      : taken_(body_at), spool_(std::move(spool)), own_threads_(own_threads), compressors_(level) {
    if (workers == 0) workers = static_cast<size_t>(base::ProcessorCount());
    max_waiting_ = own_threads_ != 0 ? own_threads_ : workers;
  }
  ~FrameSink() override { Stop(); }

  base::Result<size_t> Write(std::span<const uint8_t> bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      if (chunk_.size() == kChunkSize) {
        if (Status failed = Submit(std::move(chunk_))) return base::Fail(std::move(*failed));
      }
      if (chunk_.capacity() < kChunkSize) chunk_.reserve(kChunkSize);
      const size_t n = std::min(kChunkSize - chunk_.size(), bytes.size() - done);
      chunk_.insert(chunk_.end(), bytes.begin() + done, bytes.begin() + done + n);
      done += n;
    }
    taken_ += bytes.size();
    return bytes.size();
  }

  // A buffer of a whole run becomes a frame of its own, after the bytes
  // before it; only small ones are copied into the current chunk.
  base::Result<bool> Adopt(std::vector<uint8_t>& bytes) override {
    if (bytes.size() < kMinAdopted) return false;
    if (!chunk_.empty()) {
      if (Status failed = Submit(std::move(chunk_))) return base::Fail(std::move(*failed));
    }
    const size_t size = bytes.size();
    if (Status failed = Submit(std::move(bytes))) return base::Fail(std::move(*failed));
    bytes.clear();
    taken_ += size;
    return true;
  }

  // A run's buffer large enough for a frame of its own is compressed by the
  // thread that encoded it, while its bytes are still in that core's cache.
  // With threads of the sink's own, the run's buffer is adopted and
  // compressed by them instead: the same frame.
  base::Result<std::optional<Frame>> FrameOf(std::span<const uint8_t> bytes) const override {
    if (bytes.size() < kMinAdopted || own_threads_ != 0) return std::nullopt;
    const CompressorPool::Lease compressor = compressors_.Take();
    auto compressed = compressor->Compress(bytes);
    if (!compressed) return base::Fail(std::move(compressed.error()));
    auto frame = Frame::Of(*compressed, spool_);
    if (!frame) return base::Fail(std::move(frame.error()));
    return std::optional(std::move(*frame));
  }

  // Frames made apart follow the bytes so far, each as it is.
  base::Result<bool> AdoptFrames(FrameList& made) override {
    if (!chunk_.empty()) {
      if (Status failed = Submit(std::move(chunk_))) return base::Fail(std::move(*failed));
    }
    std::lock_guard lock(mu_);
    if (error_) return base::Fail(*error_);
    taken_ += ContentOf(made);
    for (Frame& frame : made) frames_.push_back(std::move(frame));
    made.clear();
    return true;
  }

  std::optional<uint64_t> BodyBytes() const override { return taken_; }

  // Compresses what is left and returns the frames in order.
  base::Result<FrameList> Finish() {
    if (!chunk_.empty()) {
      if (Status failed = Submit(std::move(chunk_))) return base::Fail(std::move(*failed));
    }
    Stop();
    if (error_) return base::Fail(std::move(*error_));
    return std::move(frames_);
  }

 private:
  struct Job {
    size_t index = 0;
    std::vector<uint8_t> chunk;
  };

  // Hands `bytes` (the current chunk, moved, or an adopted buffer) to the
  // workers; while too many wait, the encoding's thread compresses the first
  // itself (the pool may be busy elsewhere). The current chunk starts again
  // from a spare buffer when it was the one handed over.
  Status Submit(std::vector<uint8_t> bytes) {
    std::unique_lock lock(mu_);
    while (queue_.size() >= max_waiting_ && !error_) {
      lock.unlock();
      const CompressorPool::Lease compressor = compressors_.Take();
      lock.lock();
      // Another thread may have taken the last job meanwhile.
      if (!queue_.empty()) CompressFirst(lock, *compressor);
    }
    if (error_) return error_;
    const size_t index = frames_.size();
    frames_.emplace_back();
    queue_.push_back(Job{index, std::move(bytes)});
    if (chunk_.empty() && chunk_.capacity() == 0 && !spare_.empty()) {
      chunk_ = std::move(spare_.back());
      spare_.pop_back();
      chunk_.clear();
    }
    if (own_threads_ != 0) {
      const bool start = loops_ < own_threads_ && queue_.size() > idle_loops_;
      if (start) ++loops_;
      lock.unlock();
      queued_.notify_one();
      if (start) workers_.RunLong([this] { CompressLoop(); });
      return std::nullopt;
    }
    lock.unlock();
    // One pool task per chunk, which takes whichever is first by then: no
    // worker waits for chunks to come.
    workers_.Run([this] { CompressQueued(); });
    return std::nullopt;
  }

  void CompressQueued() {
    const CompressorPool::Lease compressor = compressors_.Take();
    std::unique_lock lock(mu_);
    if (!queue_.empty()) CompressFirst(lock, *compressor);
  }

  // One of the sink's own threads: compresses what comes until the sink
  // stops, with a compressor of the pool's for each chunk: one waiting holds
  // none.
  void CompressLoop() {
    std::unique_lock lock(mu_);
    for (;;) {
      ++idle_loops_;
      queued_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      --idle_loops_;
      if (queue_.empty()) return;
      // The pool's lock is a leaf.
      const CompressorPool::Lease compressor = compressors_.Take();
      CompressFirst(lock, *compressor);
    }
  }

  // Compresses the first job queued; called and returning with mu_ held.
  void CompressFirst(std::unique_lock<std::mutex>& lock, FrameCompressor& compressor) {
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    base::Result<Frame> frame = [&]() -> base::Result<Frame> {
      auto compressed = compressor.Compress(job.chunk);
      if (!compressed) return base::Fail(std::move(compressed.error()));
      return Frame::Of(*compressed, spool_);
    }();
    lock.lock();
    if (frame) {
      frames_[job.index] = std::move(*frame);
    } else if (!error_) {
      error_ = std::move(frame.error());
    }
    // Adopted buffers come back too. One spare is enough: each chunk handed
    // over takes it, and more would sit idle beside the index pass.
    if (spare_.empty()) {
      job.chunk.clear();
      spare_.push_back(std::move(job.chunk));
    }
  }

  // Lets the workers finish the chunks handed to them.
  void Stop() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    queued_.notify_all();
    workers_.Wait();
  }

  uint64_t taken_;                           // BodyBytes; only the encoding's thread
  const std::shared_ptr<FrameSpool> spool_;  // none keeps the frames in memory
  const size_t own_threads_;                 // 0: pool tasks compress
  size_t max_waiting_;
  std::vector<uint8_t> chunk_;  // being filled; only the encoding's thread
  std::mutex mu_;
  std::condition_variable queued_;  // a job queued, or stopping_
  std::deque<Job> queue_;
  size_t loops_ = 0;       // own threads started
  size_t idle_loops_ = 0;  // of them, those waiting for a chunk
  bool stopping_ = false;
  std::vector<std::vector<uint8_t>> spare_;  // emptied chunks, for reuse
  FrameList frames_;
  Status error_;
  const CompressorPool::Use compressors_;
  base::TaskGroup workers_;  // last: joined before the rest goes
};

Status Emit(ByteSink& sink, std::span<const uint8_t> bytes) {
  auto written = sink.Write(bytes);
  if (!written) return std::move(written.error());
  return std::nullopt;
}

// A compressed body's frames and the schemas it ended with.
struct CompressedBody {
  FrameList frames;
  SchemaState schemas;
};

// The body `encode` writes, cut into frames; a writer with `from`'s schemas
// when given, so that it goes on from an earlier part.
base::Result<CompressedBody> CompressBody(unsigned level, bool strict, const SchemaState* from,
                                          const std::function<Status(Writer&)>& encode,
                                          size_t threads, uint64_t body_at,
                                          std::shared_ptr<FrameSpool> spool,
                                          size_t own_threads = 0) {
  FrameSink frames(ZstdLevel(level), threads, body_at, std::move(spool), own_threads);
  CompressedBody out;
  {
    Writer body(&frames, strict);
    body.SetParallel(threads != 1);
    if (from != nullptr) body.InstallSchemas(*from);
    if (Status failed = encode(body)) return base::Fail(std::move(*failed));
    if (Status failed = body.Flush()) return base::Fail(std::move(*failed));
    out.schemas = body.Schemas();
  }
  auto body_frames = frames.Finish();
  if (!body_frames) return base::Fail(std::move(body_frames.error()));
  out.frames = std::move(*body_frames);
  return out;
}

// The header with the level's mode byte.
Status WriteHeader(ByteSink& sink, unsigned level) {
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
  return std::nullopt;
}

// A compressed stream after its header: the schema table in a frame of its
// own, then the body's frames, those of each part in turn.
Status EmitCompressed(ByteSink& sink, unsigned level, bool strict, SchemaState schemas,
                      std::initializer_list<const FrameList*> parts) {
  MemorySink table;
  {
    Writer w(&table, strict);
    w.InstallSchemas(std::move(schemas));
    if (Status failed = w.WriteSchemaTable()) return failed;
  }
  FrameCompressor compressor(ZstdLevel(level));
  auto table_frame = compressor.Compress(table.bytes());
  if (!table_frame) return std::move(table_frame.error());
  if (Status failed = Emit(sink, *table_frame)) return failed;
  for (const FrameList* frames : parts) {
    if (Status failed = WriteFrames(sink, *frames)) return failed;
  }
  return std::nullopt;
}

}  // namespace

Status WriteStreamTrailer(ByteSink& sink, std::span<const uint8_t> bytes) {
  if (bytes.size() > UINT32_MAX) {
    return base::Error(
        fmt::format("binser: a stream trailer of {} bytes is too long", bytes.size()));
  }
  uint8_t head[8];
  const uint32_t magic = kTrailerMagic;
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  std::memcpy(head, &magic, 4);
  std::memcpy(head + 4, &size, 4);
  if (Status failed = Emit(sink, head)) return failed;
  return Emit(sink, bytes);
}

uint64_t ContentBytes(const StreamPart& part) { return ContentOf(part.frames); }

base::Result<StreamPart> EncodeStreamPart(unsigned level, bool strict, SchemaState from,
                                          const std::function<Status(Writer&)>& encode,
                                          size_t threads, std::shared_ptr<FrameSpool> spool,
                                          size_t own_threads) {
  if (level == 0 || level > kMaxLevel) {
    return base::Fail(base::Error(
        fmt::format("binser: a stream part needs a compression level from 1 to {}, not {}",
                    kMaxLevel, level),
        base::ErrorKind::kInvalidInput));
  }
  auto body = CompressBody(level, strict, &from, encode, threads, 0, std::move(spool), own_threads);
  if (!body) return base::Fail(std::move(body.error()));
  return StreamPart{level, strict, std::move(from), std::move(body->schemas),
                    std::move(body->frames)};
}

Status WriteStreamAfter(ByteSink& sink, StreamPart head,
                        const std::function<Status(Writer&)>& encode,
                        std::shared_ptr<FrameSpool> spool) {
  if (!SameSchemas(head.from, SchemaState{})) {
    return base::Error("binser: a stream's first part was encoded from other schemas",
                       base::ErrorKind::kInvalidInput);
  }
  if (Status failed = WriteHeader(sink, head.level)) return failed;
  auto rest = CompressBody(head.level, head.strict, &head.to, encode, 0, ContentBytes(head),
                           std::move(spool));
  if (!rest) return std::move(rest.error());
  return EmitCompressed(sink, head.level, head.strict, std::move(rest->schemas),
                        {&head.frames, &rest->frames});
}

Status WriteStreamWith(ByteSink& sink, unsigned level, bool strict,
                       const std::function<Status(Writer&)>& encode,
                       std::shared_ptr<FrameSpool> spool) {
  if (Status failed = WriteHeader(sink, level)) return failed;

  if (level != 0) {
    auto body = CompressBody(level, strict, nullptr, encode, 0, 0, std::move(spool));
    if (!body) return std::move(body.error());
    return EmitCompressed(sink, level, strict, std::move(body->schemas), {&body->frames});
  }

  // A plain stream: the body is encoded once, into memory, on this thread;
  // the schema table it collected goes before it. Plain streams are the
  // small ones, whose runs on other threads cost more in wake-ups than
  // they save.
  BlockSink body;
  SchemaState schemas;
  {
    Writer w(&body, strict);
    if (Status failed = encode(w)) return failed;
    if (Status failed = w.Flush()) return failed;
    schemas = w.Schemas();
  }
  Writer table(&sink, strict);
  table.InstallSchemas(std::move(schemas));
  if (Status failed = table.WriteSchemaTable()) return failed;
  for (const std::vector<uint8_t>& block : body.blocks()) {
    if (Status failed = Emit(sink, block)) return failed;
  }
  return std::nullopt;
}

}  // namespace phpq::binser
