#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/allocator_tuning.h"
#include "base/processor_count.h"
#include "base/sched/task_group.h"
#include "binser/sources.h"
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

// Bytes in pages of their own. A decompressed body gives its memory back to
// the system as decoding leaves it behind: the decoded values grow while it
// shrinks, instead of both being held whole at the end.
class BodyPages {
 public:
  static base::Result<std::unique_ptr<BodyPages>> Map(size_t size) {
    // A body of whole huge pages is mapped on a huge-page boundary and
    // faulted in 2 MiB at a time.
    const bool huge = size >= base::kHugePageBytes;
    const size_t length = huge ? (size + base::kHugePageBytes - 1) & ~(base::kHugePageBytes - 1)
                               : std::max<size_t>(size, 1);
    void* at = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) {
      return base::Fail(base::Error(fmt::format("binser: no memory for a body of {} bytes", size)));
    }
    const bool advised = huge && base::AdviseHugePages(at, length);
    return std::unique_ptr<BodyPages>(
        new BodyPages(static_cast<uint8_t*>(at), length, advised ? base::kHugePageBytes : 0));
  }
  ~BodyPages() { ::munmap(data_, length_); }
  BodyPages(const BodyPages&) = delete;
  BodyPages& operator=(const BodyPages&) = delete;

  uint8_t* data() const { return data_; }

  // Gives back the whole pages before `upto`. Any thread may call it.
  void Release(size_t upto) {
    static const size_t small_page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // Whole huge pages only: giving back part of one would split it.
    const size_t page = page_ != 0 ? page_ : small_page;
    const size_t end = std::min(upto, length_) / page * page;
    std::lock_guard lock(mu_);
    if (end <= released_) return;
    (void)::madvise(data_ + released_, end - released_, MADV_DONTNEED);
    released_ = end;
  }

 private:
  BodyPages(uint8_t* data, size_t length, size_t page)
      : data_(data), length_(length), page_(page) {}

  uint8_t* data_;
  size_t length_;
  size_t page_;  // the page size given back in, 0 for the system's
  std::mutex mu_;
  size_t released_ = 0;  // guarded by mu_
};

// The rest of `source`: as many bytes as it promises, fewer if it ends
// sooner. A file's are mapped: the page cache's own pages, not a copy in
// fresh memory. Other sources are read into pages of their own (huge ones
// for a large body, each faulted in at once instead of 512 times).
class Rest {
 public:
  static base::Result<Rest> Of(ByteSource& source) {
    Rest rest;
    if (auto* file = dynamic_cast<FileSource*>(&source)) {
      if (auto mapped = file->MapRest()) {
        rest.bytes_ = mapped->Rest();
        rest.mapped_ = std::move(*mapped);
        return rest;
      }
    }
    const size_t promised = static_cast<size_t>(source.Remaining());
    auto pages = BodyPages::Map(promised);
    if (!pages) return base::Fail(std::move(pages.error()));
    auto got = ReadFull(source, {(*pages)->data(), promised});
    if (!got) return base::Fail(std::move(got.error()));
    rest.bytes_ = {(*pages)->data(), *got};
    rest.pages_ = std::move(*pages);
    return rest;
  }

  std::span<const uint8_t> Bytes() const { return bytes_; }

  // Done with the bytes before `upto`: the whole pages among them leave
  // the process's memory. Any thread may call it.
  void Drop(size_t upto) {
    if (mapped_) {
      mapped_->file->Drop(mapped_->from + upto);
    } else if (pages_) {
      pages_->Release(upto);
    }
  }

  // Done with the bytes: their memory goes. Fails when the file lost bytes
  // while they were read: what was read of them is not the file's.
  Status Release() {
    const bool damaged = mapped_ && mapped_->file->Damaged();
    mapped_.reset();
    pages_.reset();
    bytes_ = {};
    if (damaged) return Invalid("binser: the file was cut short while it was read");
    return std::nullopt;
  }

 private:
  std::span<const uint8_t> bytes_;
  std::optional<FileSource::Mapped> mapped_;
  std::unique_ptr<BodyPages> pages_;
};

// A zstd block holds at most 128 KiB and takes at least 3 bytes of frame, so
// a frame cannot honestly promise more than this for its compressed size.
uint64_t MostContentOf(uint64_t compressed) { return (compressed / 3 + 1) * (uint64_t{1} << 17); }

// Bodies up to this size are decompressed into memory at once; a larger one
// (only a body that compresses extremely well) is read in passing, so a
// damaged size cannot claim much memory.
uint64_t MostInMemory(uint64_t compressed) { return (uint64_t{16} << 20) + 256 * compressed; }

// Window sizes above this are refused, bounding the decoder's memory; the
// writer's settings stay far below it.
constexpr int kWindowLogMax = 24;

constexpr uint8_t kFrameMagic[4] = {0x28, 0xB5, 0x2F, 0xFD};

// One zstd frame of a compressed body: where its bytes are, and where its
// content goes in the body.
struct Frame {
  size_t at = 0;
  size_t size = 0;
  uint64_t content_at = 0;
  uint64_t content = 0;
};

// The frames of a compressed body, each declaring its content size, which
// the reader then bounds every length by; a frame without one is not ours.
// Bytes after the last frame that do not open another are ignored, but for
// a trailer (WriteStreamTrailer), which goes to `trailer`.
base::Result<std::vector<Frame>> FramesOf(std::span<const uint8_t> in,
                                          std::vector<uint8_t>* trailer) {
  std::vector<Frame> frames;
  uint64_t total = 0;
  size_t at = 0;
  while (at < in.size()) {
    const std::span<const uint8_t> rest = in.subspan(at);
    if (!frames.empty() &&
        (rest.size() < 4 || !std::equal(kFrameMagic, kFrameMagic + 4, rest.data()))) {
      uint32_t head[2];
      if (trailer != nullptr && rest.size() >= sizeof head) {
        std::memcpy(head, rest.data(), sizeof head);
        if (head[0] == kTrailerMagic && rest.size() - sizeof head >= head[1]) {
          trailer->assign(rest.begin() + sizeof head, rest.begin() + sizeof head + head[1]);
        }
      }
      break;
    }
    const unsigned long long size = ZSTD_getFrameContentSize(rest.data(), rest.size());
    if (size == ZSTD_CONTENTSIZE_ERROR)
      return base::Fail(Invalid("binser: the body is not a zstd frame"));
    if (size == ZSTD_CONTENTSIZE_UNKNOWN) {
      return base::Fail(Invalid("binser: the compressed body does not declare its size"));
    }
    const size_t compressed = ZSTD_findFrameCompressedSize(rest.data(), rest.size());
    if (ZSTD_isError(compressed))
      return base::Fail(Invalid("binser: the compressed body is cut off"));
    if (size > MostContentOf(compressed)) {
      return base::Fail(
          Invalid(fmt::format("binser: the compressed body declares {} bytes, more than its {} "
                              "bytes can hold",
                              size, compressed)));
    }
    frames.push_back(Frame{at, compressed, total, size});
    total += size;
    at += compressed;
  }
  if (frames.empty()) return base::Fail(Invalid("binser: the body is not a zstd frame"));
  return frames;
}

Status ZstdFailure(size_t rc) {
  return Invalid(std::string("binser: decompressing: ") + ZSTD_getErrorName(rc));
}

// Frames of a body decompressed on several threads, and how much of the
// body is whole from its start: the reader waits for that to grow. A frame
// is decompressed only once the reader has asked for bytes less than
// kLookahead before its own, not counting frames it passes unread: the body
// then grows behind the reader instead of all at once, into pages the
// reader has already given back.
class Arrival {
 public:
  explicit Arrival(const std::vector<Frame>& frames)
      : frames_(frames),
        done_(frames.size(), false),
        taken_(frames.size(), false),
        passed_(frames.size(), false),
        failures_(frames.size()) {}

  // Threads worth decompressing on: as many as frames fit the lookahead,
  // a few at most, one at least.
  size_t Threads() const {
    uint64_t largest = 1;
    for (const Frame& f : frames_) largest = std::max(largest, f.content);
    const uint64_t fit = kLookahead / largest;
    return static_cast<size_t>(std::clamp<uint64_t>(
        std::min<uint64_t>(fit, static_cast<uint64_t>(base::ProcessorCount()) - 1), 1,
        kMostThreads));
  }

  // Takes the first frame no thread took yet once its turn came, or once
  // the reader passed all its bytes unread; false when every frame is
  // taken. `*whole` is then false: the frame need not be decompressed.
  bool Take(size_t* i, bool* whole) {
    std::unique_lock lock(mu_);
    for (;;) {
      while (cursor_ < frames_.size() && taken_[cursor_]) ++cursor_;
      if (cursor_ == frames_.size()) return false;
      if (passed_[cursor_] || ReadBefore(cursor_) < kLookahead) break;
      turn_.wait(lock);
    }
    *i = cursor_;
    *whole = !passed_[cursor_];
    taken_[cursor_++] = true;
    return true;
  }

  // What decompresses frame i (or, when `whole` is false, only counts it
  // done): the reader calls it for a frame it needs that no thread took.
  void SetDecompress(const std::function<void(size_t i, bool whole)>* decompress) {
    decompress_ = decompress;
  }

  // The reader passes body bytes [from, to) unread: the frames wholly
  // within them are not decompressed unless they are already. Their
  // checksums are then not checked either; nothing reads their bytes.
  void Pass(uint64_t from, uint64_t to) {
    {
      std::lock_guard lock(mu_);
      for (size_t i = 0; i < frames_.size(); ++i) {
        const Frame& f = frames_[i];
        if (f.content_at >= from && f.content_at + f.content <= to) passed_[i] = true;
      }
    }
    turn_.notify_all();
  }

  // The bytes between the furthest the reader has asked for and frame i
  // that it will read (the passed frames' bytes are not among them).
  uint64_t ReadBefore(size_t i) const {
    const uint64_t at = frames_[i].content_at;
    if (at <= asked_) return 0;
    uint64_t bytes = 0;
    for (size_t j = i; j-- > 0;) {
      const Frame& f = frames_[j];
      if (f.content_at + f.content <= asked_) break;
      if (!passed_[j]) bytes += f.content_at + f.content - std::max(f.content_at, asked_);
    }
    return bytes;
  }

  // Frame i is written, or failed (or passed). Returns how many of the
  // compressed bytes no frame needs any more: those of the frames done from
  // the first on.
  size_t Done(size_t i, Status failure) {
    size_t spent;
    {
      std::lock_guard lock(mu_);
      done_[i] = true;
      if (failure) {
        failures_[i] = std::move(failure);
        failed_ = true;
      }
      while (next_ < frames_.size() && done_[next_] && !failures_[next_]) {
        ready_ = frames_[next_].content_at + frames_[next_].content;
        ++next_;
      }
      spent = next_ < frames_.size() ? frames_[next_].at : frames_.back().at + frames_.back().size;
    }
    arrived_.notify_all();
    return spent;
  }

  // The whole bytes from the start once there are `want` of them, or all
  // there will be. A frame among them that no thread took yet the reader
  // decompresses itself rather than wait for one to come to it.
  size_t Await(size_t want) {
    std::unique_lock lock(mu_);
    if (want > asked_) {
      asked_ = want;
      turn_.notify_all();
    }
    for (;;) {
      if (ready_ >= want || next_ == frames_.size() || failed_) return ready_;
      size_t i = next_;
      while (i < frames_.size() && frames_[i].content_at < want && taken_[i]) ++i;
      if (decompress_ == nullptr || i == frames_.size() || frames_[i].content_at >= want) {
        arrived_.wait(lock);
        continue;
      }
      taken_[i] = true;
      const bool whole = !passed_[i];
      lock.unlock();
      (*decompress_)(i, whole);
      lock.lock();
    }
  }

  // The thread that decompressed frame i (or counted it done) no longer
  // touches what the read holds.
  void Leave() {
    {
      std::lock_guard lock(mu_);
      ++gone_;
    }
    arrived_.notify_all();
  }
  // Blocks until every frame's thread left.
  void AwaitAll() {
    std::unique_lock lock(mu_);
    arrived_.wait(lock, [&] { return gone_ == frames_.size(); });
  }

  // The body bytes whole from the start: no frame before them is still
  // being written.
  size_t Whole() {
    std::lock_guard lock(mu_);
    return ready_;
  }

  // The reader is done: the frames left go without waiting for it.
  void Finish() {
    {
      std::lock_guard lock(mu_);
      asked_ = std::numeric_limits<uint64_t>::max() - kLookahead;
    }
    turn_.notify_all();
  }

  // The failure of the first frame that failed; call once all are done.
  Status Failure() {
    for (Status& failed : failures_) {
      if (failed) return std::move(failed);
    }
    return std::nullopt;
  }

 private:
  // Enough for each decompressing thread to work on a frame or two ahead
  // of the reader: what is decompressed ahead of it sits in memory. The
  // decompressing threads are not pool workers, and the reader decompresses
  // a frame it needs that none took yet, so they keep up without a longer
  // head start.
  static constexpr uint64_t kLookahead = uint64_t{8} << 20;
  static constexpr uint64_t kMostThreads = 4;
  const std::vector<Frame>& frames_;
  std::mutex mu_;
  std::condition_variable arrived_;
  std::condition_variable turn_;
  std::vector<bool> done_;
  std::vector<bool> taken_;  // by a thread that decompresses it
  std::vector<bool> passed_;
  std::vector<Status> failures_;
  const std::function<void(size_t, bool)>* decompress_ = nullptr;
  size_t cursor_ = 0;   // no frame before it is left to take
  size_t gone_ = 0;     // frames whose threads left (Leave)
  size_t next_ = 0;     // the first frame not yet whole
  size_t ready_ = 0;    // body bytes whole from the start
  uint64_t asked_ = 0;  // the most bytes the reader has waited for
  bool failed_ = false;
};

// Decompression contexts for the frames of one body, each taken by one
// thread at a time and all freed with the pool: a body read once in a while
// keeps none between reads.
class Contexts {
 public:
  Contexts() = default;
  ~Contexts() {
    for (ZSTD_DCtx* ctx : free_) ZSTD_freeDCtx(ctx);
  }
  Contexts(const Contexts&) = delete;
  Contexts& operator=(const Contexts&) = delete;

  // Null when there is no memory for one.
  ZSTD_DCtx* Take() {
    {
      std::lock_guard lock(mu_);
      if (!free_.empty()) {
        ZSTD_DCtx* ctx = free_.back();
        free_.pop_back();
        return ctx;
      }
    }
    ZSTD_DCtx* ctx = ZSTD_createDCtx();
    if (ctx != nullptr &&
        ZSTD_isError(ZSTD_DCtx_setParameter(ctx, ZSTD_d_windowLogMax, kWindowLogMax))) {
      ZSTD_freeDCtx(ctx);
      return nullptr;
    }
    return ctx;
  }
  void Give(ZSTD_DCtx* ctx) {
    std::lock_guard lock(mu_);
    free_.push_back(ctx);
  }

 private:
  std::mutex mu_;
  std::vector<ZSTD_DCtx*> free_;  // guarded by mu_
};

// Decompresses frame f into the body.
Status DecompressFrame(Contexts& contexts, std::span<const uint8_t> in, const Frame& f,
                       uint8_t* body) {
  ZSTD_DCtx* ctx = contexts.Take();
  if (ctx == nullptr) return base::Error("binser: cannot create a decompression context");
  const size_t rc =
      ZSTD_decompressDCtx(ctx, body + f.content_at, f.content, in.data() + f.at, f.size);
  // A failed frame leaves nothing behind for the next one.
  if (ZSTD_isError(rc)) (void)ZSTD_DCtx_reset(ctx, ZSTD_reset_session_only);
  contexts.Give(ctx);
  if (ZSTD_isError(rc)) return ZstdFailure(rc);
  if (rc != f.content) return Invalid("binser: the compressed body is shorter than declared");
  return std::nullopt;
}

// Decompresses a body's frames as their turns come, in order, on the
// calling stage thread and a few stage threads beside it, until every frame
// is done with. They are not pool workers: the pool is busy decoding what
// they decompress, and a frame the reader waits for must not wait behind
// that.
void DecompressInTurn(Arrival& arrival, size_t threads,
                      const std::function<void(size_t, bool)>& decompress) {
  auto work = [&] {
    size_t i = 0;
    bool whole = false;
    while (arrival.Take(&i, &whole)) decompress(i, whole);
  };
  base::TaskGroup helpers;
  for (size_t t = 1; t < threads; ++t) helpers.RunLong(work);
  work();
  helpers.Wait();
  // The reader may still be decompressing a frame it took.
  arrival.AwaitAll();
}

// The decompressed body of a run of frames, read in passing, each frame
// held to the size it declares.
class FramesSource final : public ByteSource {
 public:
  FramesSource(std::span<const uint8_t> in, std::vector<Frame> frames)
      : in_(in), frames_(std::move(frames)), ctx_(ZSTD_createDCtx()) {
    for (const Frame& f : frames_) left_ += f.content;
    if (!frames_.empty()) frame_left_ = frames_[0].content;
  }
  ~FramesSource() override { ZSTD_freeDCtx(ctx_); }

  Status Start() {
    if (ctx_ == nullptr) return base::Error("binser: cannot create a decompression context");
    size_t rc = ZSTD_DCtx_setParameter(ctx_, ZSTD_d_windowLogMax, kWindowLogMax);
    if (ZSTD_isError(rc)) return Invalid(std::string("binser: ") + ZSTD_getErrorName(rc));
    return std::nullopt;
  }

  base::Result<size_t> Read(std::span<uint8_t> into) override {
    while (frame_ < frames_.size() && frame_left_ == 0) {
      if (Status failed = EndFrame()) return base::Fail(std::move(*failed));
    }
    const size_t want = static_cast<size_t>(std::min<uint64_t>(into.size(), frame_left_));
    if (want == 0) return 0;
    ZSTD_outBuffer out{into.data(), want, 0};
    const Frame& f = frames_[frame_];
    while (out.pos == 0) {
      ZSTD_inBuffer in{in_.data() + f.at, f.size, in_pos_};
      const size_t rc = ZSTD_decompressStream(ctx_, &out, &in);
      in_pos_ = in.pos;
      if (ZSTD_isError(rc)) return base::Fail(*ZstdFailure(rc));
      frame_done_ = rc == 0;
      if (out.pos == 0 && (rc == 0 || in_pos_ == f.size)) {
        return base::Fail(Invalid("binser: the compressed body is shorter than declared"));
      }
    }
    frame_left_ -= out.pos;
    left_ -= out.pos;
    return out.pos;
  }

  uint64_t Remaining() const override { return left_; }

  // Decompresses to the last frame's end, so a damaged body fails its
  // checksum even after the root value decoded; the bytes are dropped.
  Status Finish() {
    std::vector<uint8_t> scratch(ZSTD_DStreamOutSize());
    while (frame_ < frames_.size()) {
      auto got = Read(scratch);
      if (!got) return std::move(got.error());
    }
    return std::nullopt;
  }

 private:
  // Reads the current frame to its end (its checksum), which must add no
  // content, and moves to the next.
  Status EndFrame() {
    const Frame& f = frames_[frame_];
    uint8_t extra = 0;
    while (!frame_done_) {
      ZSTD_outBuffer out{&extra, 1, 0};
      ZSTD_inBuffer in{in_.data() + f.at, f.size, in_pos_};
      const size_t rc = ZSTD_decompressStream(ctx_, &out, &in);
      in_pos_ = in.pos;
      if (ZSTD_isError(rc)) return ZstdFailure(rc);
      if (out.pos != 0) return Invalid("binser: the compressed body is longer than declared");
      frame_done_ = rc == 0;
      if (!frame_done_ && in_pos_ == f.size) {
        return Invalid("binser: the compressed body is cut off");
      }
    }
    frame_done_ = false;
    ++frame_;
    in_pos_ = 0;
    frame_left_ = frame_ < frames_.size() ? frames_[frame_].content : 0;
    ZSTD_DCtx_reset(ctx_, ZSTD_reset_session_only);
    return std::nullopt;
  }

  std::span<const uint8_t> in_;
  std::vector<Frame> frames_;
  ZSTD_DCtx* ctx_;
  size_t frame_ = 0;
  bool frame_done_ = false;  // the current frame read to its end
  size_t in_pos_ = 0;
  uint64_t frame_left_ = 0;
  uint64_t left_ = 0;
};

Status DecodeBody(Reader& reader, const std::function<Status(Reader&)>& decode) {
  if (Status failed = reader.ReadSchemaTable()) {
    return base::Wrap(std::move(*failed), "binser: reading the schema table");
  }
  return decode(reader);
}

// Decodes a body held in memory, letting large collections use all cores.
Status DecodeInMemory(std::span<const uint8_t> body, bool strict,
                      const std::function<Status(Reader&)>& decode, BodyPages* pages = nullptr,
                      Arrival* arrival = nullptr) {
  Reader reader(body, strict);
  reader.SetParallel(true);
  if (arrival != nullptr) {
    reader.SetArriving([arrival](size_t want) { return arrival->Await(want); });
    reader.SetPassing([arrival](size_t from, size_t to) { arrival->Pass(from, to); });
  }
  if (pages != nullptr) {
    // Passed bytes may still be being written: their pages go once whole.
    reader.SetOnConsumed([pages, arrival](size_t upto) {
      pages->Release(arrival != nullptr ? std::min(upto, arrival->Whole()) : upto);
    });
  }
  return DecodeBody(reader, decode);
}

}  // namespace

Status ReadStreamWith(ByteSource& source, bool strict, const std::function<Status(Reader&)>& decode,
                      unsigned* level, std::vector<uint8_t>* trailer) {
  if (trailer != nullptr) trailer->clear();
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

  auto rest = Rest::Of(source);
  if (!rest) return base::Wrap(std::move(rest.error()), "binser: reading the body");
  // A body cut short while read fails as such, whatever decoding made of it.
  const auto released = [&](Status decoded) {
    Status lost = rest->Release();
    return lost ? std::move(lost) : std::move(decoded);
  };
  const std::span<const uint8_t> in = rest->Bytes();
  if ((mode & ~kModeBit) == 0) return released(DecodeInMemory(in, strict, decode));

  auto frames = FramesOf(in, trailer);
  if (!frames) return released(std::move(frames.error()));
  const uint64_t total = frames->back().content_at + frames->back().content;
  if (total <= MostInMemory(in.size())) {
    auto body = BodyPages::Map(static_cast<size_t>(total));
    if (!body) return released(std::move(body.error()));
    // Decoding starts on the first frames while the later ones are still
    // being decompressed; a frame that fails stops the reader at its start.
    Arrival arrival(*frames);
    const std::span<const uint8_t> compressed = rest->Bytes();
    uint8_t* const data = (*body)->data();
    Contexts contexts;
    // A frame's compressed bytes leave memory once it and all before it
    // are done: a mapped file's pages would otherwise stay until the last.
    const std::function<void(size_t, bool)> decompress = [&](size_t i, bool whole) {
      Status failed =
          whole ? DecompressFrame(contexts, compressed, (*frames)[i], data) : std::nullopt;
      rest->Drop(arrival.Done(i, std::move(failed)));
      arrival.Leave();
    };
    arrival.SetDecompress(&decompress);
    Status lost;
    // A stage of its own: its loop waits for the decoding below.
    base::TaskGroup decompressing;
    decompressing.RunLong([&] {
      DecompressInTurn(arrival, arrival.Threads(), decompress);
      // The compressed bytes are done with.
      lost = rest->Release();
    });
    Status decoded = DecodeInMemory({(*body)->data(), static_cast<size_t>(total)}, strict, decode,
                                    body->get(), &arrival);
    arrival.Finish();
    decompressing.Wait();
    if (lost) return lost;
    if (Status failed = arrival.Failure()) return failed;
    return decoded;
  }
  FramesSource body(in, std::move(*frames));
  if (Status failed = body.Start()) return released(std::move(failed));
  Reader reader(&body, strict);
  if (Status failed = DecodeBody(reader, decode)) return released(std::move(failed));
  return released(body.Finish());
}

}  // namespace phpq::binser
