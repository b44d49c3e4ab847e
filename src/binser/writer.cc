#include "binser/writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

#include "binser/parallel.h"
#include "binser/records.h"
#include "binser/type_names.h"

namespace phpq::binser {

size_t NextRecordIndex() {
  static std::atomic<size_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

Writer::Writer(ByteSink* sink, bool strict)
    : sink_(sink), buffer_(new uint8_t[kBufferCapacity]), strict_(strict) {
  schema_blob_.reserve(4096);
  schema_blob_.push_back(kTagSchemaTable);
  ids_.reserve(64);
}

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

void Writer::WriteByte(uint8_t b) {
  if (!Room(1)) return;
  buffer_[used_++] = b;
}

void Writer::WriteU16(uint16_t v) { PutRaw(v); }
void Writer::WriteU32(uint32_t v) { PutRaw(v); }
void Writer::WriteI64(int64_t v) { PutRaw(static_cast<uint64_t>(v)); }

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

size_t Writer::EncodeRound(size_t next, size_t count,
                           const std::function<void(Writer&, size_t)>& encode) {
  // Runs of a fixed number of entries, a few per thread and round, so the
  // bytes held at once stay bounded.
  const size_t threads = static_cast<size_t>(ProcessorCount());
  const size_t per_run = std::clamp<size_t>((count - next) / (threads * 8), 16, 4096);
  struct Run {
    size_t first = 0;
    size_t last = 0;
    RunSink sink;
    SchemaState schemas;
    Status error;
  };
  std::vector<Run> runs;
  for (size_t at = next; at < count && runs.size() < 2 * threads; at += per_run) {
    Run& run = runs.emplace_back();
    run.first = at;
    run.last = std::min(count, at + per_run);
  }
  const SchemaState base = Schemas();
  RunParallel(runs.size(), [&](size_t r) {
    Run& run = runs[r];
    Writer w(&run.sink, strict_);
    w.InstallSchemas(base);
    for (size_t i = run.first; i < run.last && !w.error_; ++i) encode(w, i);
    run.error = w.Flush();
    run.schemas = w.Schemas();
  });
  for (Run& run : runs) {
    if (run.error) {
      Latch(std::move(*run.error));
      return count;
    }
    WriteBytes(run.sink.bytes_);
    if (run.schemas.next_id != base.next_id) {
      // New record types: IDs of the runs after this one may differ.
      InstallSchemas(std::move(run.schemas));
      return run.last;
    }
  }
  return runs.back().last;
}

void Writer::LatchTooLong(std::string_view what, size_t size, size_t limit) {
  Latch(base::Error(
      fmt::format("binser: {} of {} bytes or elements exceeds the limit of {}", what, size, limit),
      base::ErrorKind::kInvalidInput));
}

uint16_t Writer::AddSchema(size_t index, std::string_view name, std::span<const FieldName> fields) {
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

void Writer::PutCustom(std::type_index type, const void* value) {
  const EncodeFunc* encode = EncoderFor(type);
  if (encode == nullptr) {
    Latch(base::Error(fmt::format("binser: no codec registered for type {}", type.name())));
    return;
  }
  if (Status failed = (*encode)(*this, value)) Latch(std::move(*failed));
}

void Writer::PutType(const types::Type& type) {
  if (!type) {
    WriteByte(kTagNil);
    return;
  }
  const types::TypeKind kind = type.Kind();
  const int k = static_cast<int>(kind);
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
