/*
 * Turns values into tagged bytes that collect in a fixed buffer and pass to a sink, while each
 * record type met gets a numeric ID and an entry in a schema blob kept apart from the value. Large
 * collections are cut into runs that pool threads encode into memory with temporary writers; the
 * calling thread appends them in order, so the bytes match a serial encoding. The first failure is
 * latched and stops further output to the sink. The schema table is complete once the value has
 * been encoded, and it bypasses the buffer.
 */
#include "binser/writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "base/processor_count.h"
#include "base/sched/parallel.h"
#include "base/sched/task_group.h"
#include "binser/type_names.h"
#include "binser/type_records.h"

namespace phpq::binser {

// The counter is shared by the whole process, so an index is not a stream's schema ID; ids_ maps
// one to the other. Relaxed order suffices because no other data is published through it.
size_t NextRecordIndex() {
  static std::atomic<size_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

Writer::Writer(ByteSink* sink, bool strict)
    : sink_(sink), buffer_(new uint8_t[kBufferCapacity]), strict_(strict) {
  schema_blob_.reserve(4096);
  // The tag stays at position 0 for the writer's whole life; Schemas, InstallSchemas and
  // WriteSchemaTable all count on skipping exactly one byte.
  schema_blob_.push_back(kTagSchemaTable);
  ids_.reserve(64);
}

// used_ is reset even when the sink fails. Small writes after a latched error may still land in
// the buffer, but this function then returns early, so they never reach the sink, and Room refuses
// once the buffer is full.
void Writer::FlushBuffer() {
  if (error_ || used_ == 0) return;
  auto written = sink_->Write({buffer_.get(), used_});
  used_ = 0;
  if (!written) Latch(std::move(written.error()));
}

Status Writer::Flush() {
  FlushBuffer();
  return error_;
}

// A table of three texts opens with 10 03 03 00 00 00. A null entry is written as an empty text,
// so the positions of the texts after it do not shift.
void Writer::PutSharedTexts(const SharedTextTable& table) {
  if (table.texts.size() > UINT32_MAX) {
    return LatchTooLong("text table", table.texts.size(), UINT32_MAX);
  }
  if (!Room(6)) return;
  uint8_t* p = At();
  p[0] = kTagTypedArray;
  p[1] = kTagString;
  const uint32_t count = static_cast<uint32_t>(table.texts.size());
  std::memcpy(p + 2, &count, 4);
  used_ += 6;
  for (const SharedString& text : table.texts) {
    if (error_) return;
    WriteStringBytes(text != nullptr ? std::string_view(*text) : std::string_view());
  }
  // Set last, so from here on a shared string whose address is in the index is written as an int32
  // tag and its number instead of its text.
  shared_texts_ = &table.index;
}

void Writer::WriteStringBytes(std::string_view text) {
  if (text.size() > UINT32_MAX) return LatchTooLong("text", text.size(), UINT32_MAX);
  const uint32_t size = static_cast<uint32_t>(text.size());
  if (kBufferCapacity - used_ >= 4 + text.size()) {
    uint8_t* p = At();
    std::memcpy(p, &size, 4);
    // An empty view may have a null data pointer, which memcpy must not get.
    if (!text.empty()) std::memcpy(p + 4, text.data(), text.size());
    used_ += 4 + text.size();
    return;
  }
  // The text does not fit whole, so it is split over flushes. With 65000 bytes used and a text of
  // 100000, the length takes 4 bytes, then pieces of 532, 65536 and 33932 bytes follow.
  WriteU32(size);
  if (error_) return;
  while (!text.empty()) {
    if (used_ == kBufferCapacity) {
      FlushBuffer();
      if (error_) return;
    }
    size_t n = std::min(text.size(), kBufferCapacity - used_);
    std::memcpy(At(), text.data(), n);
    used_ += n;
    text.remove_prefix(n);
  }
}

void Writer::WriteBytes(std::span<const uint8_t> bytes) {
  if (error_) return;
  if (bytes.size() < kBufferCapacity) {
    if (!Room(bytes.size())) return;
    if (!bytes.empty()) std::memcpy(At(), bytes.data(), bytes.size());
    used_ += bytes.size();
    return;
  }
  // Spans of 65536 bytes or more skip the buffer; what it holds must go out first to keep the
  // stream in order.
  FlushBuffer();
  if (error_) return;
  auto written = sink_->Write(bytes);
  if (!written) Latch(std::move(written.error()));
}

namespace {

// Keeps a run's bytes.
class RunSink final : public ByteSink {
 public:
  base::Result<size_t> Write(std::span<const uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return bytes.size();
  }
  std::vector<uint8_t> bytes_;
};

}  // namespace

// Helpers and the caller claim runs in index order, and the caller alone appends them. Returns
// `count` when all is appended or an error is latched, otherwise the first entry of a run that
// must be encoded again, from which EncodeSplit calls this anew with the grown schemas.
size_t Writer::EncodeRuns(size_t next, size_t count,
                          const std::function<void(Writer&, size_t)>& encode) {
  // Runs of a fixed number of entries, at most a few per thread encoded
  // ahead of the one being appended, so the bytes held at once stay bounded.
  const size_t threads = static_cast<size_t>(base::ProcessorCount());
  // With 8 threads and 9999 entries left, 9999 / 64 gives runs of 156: 65 runs, the last holding
  // 15 entries.
  const size_t per_run = run_entries_ != 0
                             ? run_entries_
                             : std::clamp<size_t>((count - next) / (threads * 8), 16, 4096);
  const size_t ahead = 2 * threads;
  struct Run {
    size_t first = 0;
    size_t last = 0;
    RunSink sink;
    // The run's bytes as a frame when the sink made one of them.
    std::optional<Frame> frame;
    SchemaState schemas;
    Status error;
    bool new_types = false;
    bool done = false;
  };
  std::vector<Run> runs((count - next + per_run - 1) / per_run);
  for (size_t r = 0; r < runs.size(); ++r) {
    runs[r].first = next + r * per_run;
    runs[r].last = std::min(count, runs[r].first + per_run);
  }
  // A copy, because this writer's own schemas may be replaced below while helpers are still
  // starting runs from this state.
  const SchemaState base = Schemas();
  std::mutex mu;
  std::condition_variable done_cv;
  std::condition_variable room_cv;
  // mu guards these counters, the stop flag, the spare buffers and each run's done flag. The
  // vector of runs is never resized, so references into it stay valid.
  size_t claimed = 0;
  size_t appended = 0;
  bool stop = false;
  // Appended runs hand their buffers back: their pages are mapped already.
  std::vector<std::vector<uint8_t>> spare;

  // Claims the next run and encodes it; called and returning with mu held.
  auto encode_next = [&](std::unique_lock<std::mutex>& lock) {
    Run& run = runs[claimed++];
    if (!spare.empty()) {
      run.sink.bytes_ = std::move(spare.back());
      spare.pop_back();
    }
    lock.unlock();
    // This writer is not set parallel, so collections nested in a run are encoded serially and do
    // not split again.
    Writer w(&run.sink, strict_);
    w.InstallSchemas(base);
    w.shared_texts_ = shared_texts_;
    for (size_t i = run.first; i < run.last && !w.error_; ++i) encode(w, i);
    run.error = w.Flush();
    if (!run.error) {
      // Called without the lock, so several threads may be in the sink's FrameOf at once.
      auto frame = sink_->FrameOf(run.sink.bytes_);
      if (!frame) {
        run.error = std::move(frame.error());
      } else {
        run.frame = std::move(*frame);
      }
    }
    // Each new type advances next_id_, so comparing it suffices: from a base of 3, a run that
    // meets two new types ends at 5.
    if (w.next_id_ != base.next_id) {
      run.new_types = true;
      run.schemas = w.Schemas();
    }
    lock.lock();
    if (run.frame) {
      // Its bytes are in the frame: the buffer can serve the next run.
      run.sink.bytes_.clear();
      spare.push_back(std::move(run.sink.bytes_));
    }
    run.done = true;
    done_cv.notify_all();
  };
  auto work = [&] {
    std::unique_lock lock(mu);
    while (true) {
      // With 8 threads `ahead` is 16: after 3 appended runs, runs 0 to 18 may be claimed, and run
      // 19 waits for the next append.
      room_cv.wait(lock,
                   [&] { return stop || claimed == runs.size() || claimed < appended + ahead; });
      if (stop || claimed == runs.size()) return;
      encode_next(lock);
    }
  };
  // Helpers from the pool; the caller encodes a run itself when none has
  // taken it yet, so a busy pool only slows the write down.
  base::TaskGroup workers;
  for (size_t t = 1; t < std::min(threads, runs.size()); ++t) workers.Run(work);
  // Must run before every return once helpers are started, since they use this function's locals
  // by reference. Setting stop under the lock keeps a helper from missing it between its check and
  // its wait; a run already being encoded is finished first.
  auto finish = [&] {
    {
      std::lock_guard lock(mu);
      stop = true;
    }
    room_cv.notify_all();
    workers.Wait();
  };

  // Once a run brought record types, the runs after it that met none
  // still hold the bytes an encoding in order gives (every ID they use was
  // given before them, and IDs never change); the first that met some
  // again, or failed, is encoded again.
  bool schemas_grew = false;
  for (Run& run : runs) {
    {
      std::unique_lock lock(mu);
      while (!run.done) {
        // Runs are claimed in order, so this run is either the next unclaimed one or already in a
        // helper's hands.
        if (claimed < runs.size() && &runs[claimed] == &run) {
          encode_next(lock);
        } else {
          done_cv.wait(lock);
        }
      }
    }
    // Two runs started from the same base may have given one ID to different types. With runs of
    // 100 from entry 1, if runs 0 and 2 both met new types, run 0 is kept and 201 is returned;
    // later runs are dropped.
    if (schemas_grew && (run.new_types || run.error)) {
      finish();
      return run.first;
    }
    if (run.error) {
      finish();
      Latch(std::move(*run.error));
      return count;
    }
    if (run.frame) {
      AppendFrame(std::move(*run.frame));
    } else {
      AppendRun(run.sink.bytes_);
    }
    {
      std::lock_guard lock(mu);
      ++appended;
      // A framed run's buffer went back already.
      if (run.sink.bytes_.capacity() != 0) {
        run.sink.bytes_.clear();
        spare.push_back(std::move(run.sink.bytes_));
      }
    }
    room_cv.notify_all();
    if (error_) {
      finish();
      return count;
    }
    if (run.new_types) {
      // Replacing the whole state loses nothing: the run started from `base`, and had an earlier
      // run changed the schemas, the check above would have returned.
      InstallSchemas(std::move(run.schemas));
      schemas_grew = true;
    }
  }
  finish();
  return count;
}

// Buffered bytes precede the run, hence the flush. A sink that does not adopt the vector gets the
// bytes through WriteBytes instead.
void Writer::AppendRun(std::vector<uint8_t>& bytes) {
  if (error_) return;
  FlushBuffer();
  if (error_) return;
  auto adopted = sink_->Adopt(bytes);
  if (!adopted) return Latch(std::move(adopted.error()));
  if (!*adopted) WriteBytes(bytes);
}

void Writer::AppendFrame(Frame frame) {
  if (error_) return;
  FlushBuffer();
  if (error_) return;
  FrameList frames;
  frames.push_back(std::move(frame));
  auto adopted = sink_->AdoptFrames(frames);
  if (!adopted) return Latch(std::move(adopted.error()));
  // There is no fallback to raw bytes here: the run's buffer was cleared for reuse once the frame
  // existed.
  if (!*adopted) Latch(base::Error("binser: the sink refused a frame it made"));
}

void Writer::LatchTooLong(std::string_view what, size_t size, size_t limit) {
  Latch(base::Error(
      fmt::format("binser: {} of {} bytes or elements exceeds the limit of {}", what, size, limit),
      base::ErrorKind::kInvalidInput));
}

uint16_t Writer::AddSchema(size_t index, std::string_view name, std::span<const FieldName> fields) {
  // IDs run from 1 to 65535; giving out the last one wraps next_id_ to 0, which also means "none
  // yet" in ids_.
  if (next_id_ == 0) {
    Latch(base::Error("binser: more than 65535 record types in one stream"));
    return 0;
  }
  const uint16_t id = next_id_++;
  if (ids_.size() <= index) ids_.resize(index + 1, 0);
  ids_[index] = id;
  auto put16 = [this](size_t v) {
    schema_blob_.push_back(static_cast<uint8_t>(v));
    schema_blob_.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put_text = [&](std::string_view text) {
    put16(text.size());
    schema_blob_.insert(schema_blob_.end(), text.begin(), text.end());
  };
  // An entry is the ID, the name, the field count and the field names, with 16-bit little-endian
  // numbers and a length before each text. ID 1, "Pos" with the field "line" gives 01 00 03 00 Pos
  // 01 00 04 00 line.
  put16(id);
  put_text(name);
  put16(fields.size());
  for (const FieldName& field : fields) {
    std::string_view key = field.key;
    if (key.empty()) {
      if (strict_) {
        Latch(base::Error(fmt::format("binser: field {} of record type {} has no stored name",
                                      field.member, name),
                          base::ErrorKind::kInvalidInput));
        return 0;
      }
      key = field.member;
    }
    put_text(key);
  }
  return id;
}

// Indices beyond the shorter list count as 0, so ids {1, 0} and {1} are equal.
bool SameSchemas(const SchemaState& a, const SchemaState& b) {
  if (a.next_id != b.next_id || a.entries != b.entries) return false;
  const size_t n = std::max(a.ids.size(), b.ids.size());
  for (size_t i = 0; i < n; ++i) {
    if ((i < a.ids.size() ? a.ids[i] : 0) != (i < b.ids.size() ? b.ids[i] : 0)) return false;
  }
  return true;
}

// The frames already contain IDs fixed under `from`, so any other schemas here would make them
// name the wrong types. If the sink declines, the buffer has been flushed but the schemas are
// unchanged, and encoding can go on in this writer.
bool Writer::AppendFrames(const SchemaState& from, SchemaState to, FrameList& frames) {
  if (error_ || !SameSchemas(Schemas(), from)) return false;
  FlushBuffer();
  if (error_) return false;
  auto adopted = sink_->AdoptFrames(frames);
  if (!adopted) {
    Latch(std::move(adopted.error()));
    return false;
  }
  if (*adopted) InstallSchemas(std::move(to));
  return *adopted;
}

SchemaState Writer::Schemas() const {
  return SchemaState{std::vector<uint8_t>(schema_blob_.begin() + 1, schema_blob_.end()), ids_,
                     next_id_};
}

void Writer::InstallSchemas(SchemaState state) {
  schema_blob_.resize(1);
  schema_blob_.insert(schema_blob_.end(), state.entries.begin(), state.entries.end());
  ids_ = std::move(state.ids);
  next_id_ = state.next_id;
}

// Does not flush the buffer, so value bytes still held there reach the sink after the table.
// Without record types the output is 0D 00 00 00 00.
Status Writer::WriteSchemaTable() {
  if (error_) return error_;
  const size_t length = schema_blob_.size() - 1;
  if (length > UINT32_MAX) {
    LatchTooLong("schema table", length, UINT32_MAX);
    return error_;
  }
  const uint32_t length32 = static_cast<uint32_t>(length);
  uint8_t length_bytes[4];
  std::memcpy(length_bytes, &length32, 4);
  for (std::span<const uint8_t> part :
       {std::span<const uint8_t>(schema_blob_.data(), 1), std::span<const uint8_t>(length_bytes),
        std::span<const uint8_t>(schema_blob_.data() + 1, length)}) {
    if (part.empty()) continue;
    auto written = sink_->Write(part);
    if (!written) {
      Latch(std::move(written.error()));
      break;
    }
  }
  return error_;
}

// Nothing is written before the codec runs, not even a tag. A failure it returns is latched like
// one of the writer's own.
void Writer::PutCustom(std::type_index type, const void* value) {
  const EncodeFunc* encode = EncoderFor(type);
  if (encode == nullptr) {
    Latch(base::Error(fmt::format("binser: no codec registered for type {}", type.name())));
    return;
  }
  if (Status failed = (*encode)(*this, value)) Latch(std::move(*failed));
}

// A null type is the single byte 0B. Otherwise the output is 0E 03, the length and text of the
// kind's name, then the record itself, opening with 0C and its schema ID.
void Writer::PutType(const types::Type& type) {
  if (!type) {
    WriteByte(kTagNil);
    return;
  }
  const types::TypeKind kind = type.Kind();
  const int k = static_cast<int>(kind);
  // The name is looked up once per kind and writer; when none is registered, a strict writer fails
  // and others use the built-in kind name.
  if (!kind_name_known_[k]) {
    if (auto name = NameOfKind(kind)) {
      kind_names_[k] = std::move(*name);
    } else if (strict_) {
      Latch(base::Error(
          fmt::format("binser: type record {} has no registered name", types::KindName(kind)),
          base::ErrorKind::kInvalidInput));
      return;
    } else {
      kind_names_[k] = std::string(types::KindName(kind));
    }
    kind_name_known_[k] = true;
  }
  if (!Room(2)) return;
  At()[0] = kTagInterface;
  At()[1] = kTagString;
  used_ += 2;
  WriteStringBytes(kind_names_[k]);
  using types::TypeKind;
  switch (kind) {
    case TypeKind::kSimple:
      return PutRecord(*type.As<types::SimpleType>());
    case TypeKind::kClass:
      return PutRecord(*type.As<types::ClassType>());
    case TypeKind::kArray:
      return PutRecord(*type.As<types::ArrayType>());
    case TypeKind::kUnion:
      return PutRecord(*type.As<types::UnionType>());
    case TypeKind::kIntersection:
      return PutRecord(*type.As<types::IntersectionType>());
    case TypeKind::kNullable:
      return PutRecord(*type.As<types::NullableType>());
    case TypeKind::kCallable:
      return PutRecord(*type.As<types::CallableType>());
    case TypeKind::kUnknown:
      return PutRecord(*type.As<types::UnknownType>());
    case TypeKind::kTemplate:
      return PutRecord(*type.As<types::TemplateType>());
    case TypeKind::kGeneric:
      return PutRecord(*type.As<types::GenericType>());
    case TypeKind::kShape:
      return PutRecord(*type.As<types::ShapeType>());
  }
}

}  // namespace phpq::binser
