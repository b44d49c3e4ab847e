#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/pool.h"

namespace phpq::types {

// A growable text buffer. Reset empties it and keeps its room.
class TextBuilder {
 public:
  TextBuilder() = default;
  explicit TextBuilder(size_t room) { buf_.reserve(room); }

  void Write(std::string_view bytes) { buf_.append(bytes); }
  void WriteString(std::string_view text) { buf_.append(text); }
  void WriteByte(char b) { buf_.push_back(b); }
  // Appends text lower-cased by the Unicode simple mapping; invalid UTF-8
  // bytes are written as U+FFFD.
  void WriteLower(std::string_view text);
  // Appends v in decimal, with "-" for negatives.
  void WriteInt(int64_t v);

  size_t Len() const { return buf_.size(); }
  size_t Cap() const { return buf_.capacity(); }
  void Reset() { buf_.clear(); }
  std::string String() const { return buf_; }
  std::string_view Bytes() const { return buf_; }
  // The underlying text, for printers that append to it directly.
  std::string& Str() { return buf_; }

 private:
  std::string buf_;
};

// Appends text to out lower-cased as TextBuilder::WriteLower does.
void AppendLower(std::string& out, std::string_view text);

// The formatting front's name for the same buffer.
using TextBuffer = TextBuilder;

// A shared free list of builders. Get hands out an empty builder; Put keeps a
// builder only while its room stays within the limit, so one huge text does
// not pin memory in the pool.
class BuilderPool {
 public:
  BuilderPool(size_t initial_room, size_t max_room);

  std::unique_ptr<TextBuilder> Get() { return pool_.Get(); }
  void Put(std::unique_ptr<TextBuilder> builder) { pool_.Put(std::move(builder)); }

  size_t MaxRoom() const { return max_room_; }

 private:
  const size_t max_room_;
  base::Pool<TextBuilder> pool_;
};

inline constexpr size_t kBuilderInitialRoom = 128;
inline constexpr size_t kBuilderMaxRoom = 65536;

// The process-wide pool of text builders (room 128, kept up to 64 KiB).
BuilderPool& TextBuilderPool();
// The pool of text buffers of doc-comment parsing and type-hint printing
// (same limits).
BuilderPool& TextBufferPool();

// A builder on loan from this thread's own spares, given back when the lease
// ends: no lock shared with other threads. Leases may nest; each holds its
// own builder. A builder that grew past kBuilderMaxRoom is dropped.
class LocalTextBuffer {
 public:
  LocalTextBuffer();
  ~LocalTextBuffer();
  LocalTextBuffer(const LocalTextBuffer&) = delete;
  LocalTextBuffer& operator=(const LocalTextBuffer&) = delete;

  TextBuilder& operator*() { return *buf_; }
  TextBuilder* operator->() { return buf_.get(); }

 private:
  std::unique_ptr<TextBuilder> buf_;
};

}  // namespace phpq::types
