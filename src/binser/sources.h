#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/mapped_file.h"
#include "binser/sink.h"

namespace phpq::binser {

// Bytes held in memory by the caller.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  base::Result<size_t> Read(std::span<uint8_t> into) override;
  uint64_t Remaining() const override { return bytes_.size() - pos_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// An open file, read from its start; its size is taken when it is opened.
class FileSource final : public ByteSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size), left_(size) {}
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  base::Result<size_t> Read(std::span<uint8_t> into) override;
  uint64_t Remaining() const override { return left_; }

  // The bytes not read yet, mapped instead of read: Rest() of the result
  // holds them, and the source has none left. Fails, leaving the source as
  // it was, where the file cannot be mapped.
  struct Mapped {
    std::unique_ptr<base::MappedFile> file;
    size_t from = 0;
    std::span<const uint8_t> Rest() const { return file->Bytes().subspan(from); }
  };
  base::Result<Mapped> MapRest();

 private:
  int fd_;
  uint64_t size_;
  uint64_t left_;
};

// Opens a regular file for reading. A missing file fails with kNotFound.
base::Result<std::unique_ptr<FileSource>> OpenFileSource(std::string_view path);

}  // namespace phpq::binser
